// Helpers of the Discord integration tests: the simulated Discord's control API, calls to the two
// intake instances of the running dev stack, and an owner with a synced board and a forum import
// connection. Every test makes its own guild and channels, so files can run side by side.
import { intake, intakeUrls, newUser, stack } from "./stack.mjs";

export { intakeUrls };
const simUrl = stack.simDiscord.url;

export async function sim(method, path, body) {
  const response = await fetch(`${simUrl}/_sim${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`sim ${method} ${path}: ${response.status} ${JSON.stringify(answer)}`);
  return answer;
}

// A POST as the owner of `token`; `instance` counts on, alternating between the two instances.
export async function callIntake(path, token, body, instance = 0) {
  const answer = await intake(path, { token, body, instance: instance % intakeUrls.length });
  return { status: answer.status, body: answer.body ?? {} };
}

export function workspaceWith(boardId) {
  return {
    schemaVersion: 11,
    activeBoardId: boardId,
    boards: [{ id: boardId, name: "Bugs", lists: [], triage: [{ id: "raw", name: "Raw Intake", cards: [] }] }],
  };
}

export async function readWorkspace(owner) {
  const { data, error } = await owner.supabase
    .from("board_states")
    .select("data,updated_at")
    .eq("user_id", owner.user.id)
    .single();
  if (error) throw error;
  return data;
}

export function rawCards(workspace, boardId = "board_1") {
  const board = workspace.data.boards.find((b) => b.id === boardId);
  return board.triage.find((s) => s.id === "raw").cards;
}

// A Discord server with an administrator, a plain member and a forum.
export async function discordServer(name = "Server") {
  const guild = await sim("POST", "/guilds", { name });
  const admin = await sim("POST", `/guilds/${guild.id}/members`, { username: "admin", admin: true });
  const member = await sim("POST", `/guilds/${guild.id}/members`, { username: "member" });
  const forum = await sim("POST", `/guilds/${guild.id}/channels`, {
    type: 15,
    name: "bugs",
    available_tags: ["Bug", "Resolved"],
  });
  return { guild, admin: admin.user, member: member.user, forum };
}

// A signed-in owner whose synced workspace holds board_1 and a forum import connection to `server`.
export async function ownerOf(server, connection = {}) {
  const owner = await newUser("discord");
  const token = owner.session.access_token;
  const { error } = await owner.supabase
    .from("board_states")
    .insert({ user_id: owner.user.id, data: workspaceWith("board_1") });
  if (error) throw error;
  const forumId = server.forum.id;
  const { data, error: configError } = await owner.supabase
    .from("discord_channel_configs")
    .insert({
      user_id: owner.user.id,
      guild_id: server.guild.id,
      report_channel_id: `forum_import_${forumId}`,
      ticket_channel_id: forumId,
      forum_channel_id: forumId,
      board_id: "board_1",
      intake_mode: "forum_import",
      import_all: true,
      auto_import_enabled: true,
      ...connection,
    })
    .select("id")
    .single();
  if (configError) throw configError;
  return { ...owner, token, configId: data.id };
}

export function runCommand(server, user, command, options = {}, extra = {}) {
  return sim("POST", "/interactions", {
    guild_id: server.guild.id,
    channel_id: server.forum.id,
    user_id: user.id,
    command,
    options,
    ...extra,
  });
}

// The one-time code in a discord_unverified refusal.
export function claimCode(refusal) {
  const match = /run \/tambry-link ([A-Z0-9]+) in/.exec(refusal.body.error || "");
  return match ? match[1] : "";
}

// Claims the server for the owner as its administrator.
export async function claimServer(owner, server) {
  const refusal = await callIntake("/api/import-forum", owner.token, {
    configId: owner.configId,
    batchSize: 50,
    scanCursor: "",
  });
  const delivered = await runCommand(server, server.admin, "tambry-link", { code: claimCode(refusal) });
  if (!/now linked/.test(delivered.body?.data?.content || ""))
    throw new Error(`claim failed: ${JSON.stringify(delivered)}`);
}

// Runs the import loop the page runs, alternating between the two instances.
export async function importAll(owner, body = {}) {
  const rounds = [];
  let cursor = "";
  for (let round = 0; round < 100; round += 1) {
    const answer = await callIntake(
      "/api/import-forum",
      owner.token,
      { configId: owner.configId, batchSize: 50, scanCursor: cursor, ...body },
      round,
    );
    if (answer.status !== 200)
      throw new Error(`import round ${round}: ${answer.status} ${JSON.stringify(answer.body)}`);
    rounds.push(answer.body);
    if (!answer.body.hasMore) break;
    cursor = answer.body.nextCursor;
  }
  return rounds;
}
