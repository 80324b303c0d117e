// Helpers of the stage-sync and conversation tests: an owner with a claimed server whose board
// holds Discord cards in the triage stages, a ticket channel with private threads, and moves of
// cards written as the page writes them.
import { callIntake, claimCode, discordServer, readWorkspace, runCommand, sim } from "./discord-support.mjs";
import { newUser } from "./stack.mjs";

export const STAGES = ["raw", "review", "info", "clean", "noise", "resolved"];

export function boardWith(cards, boardId = "board_1") {
  const stage = (id) => ({ id, name: id, cards: cards.filter((c) => (c.stage ?? "raw") === id).map(strip) });
  const strip = ({ stage: _stage, ...card }) => card;
  return {
    schemaVersion: 11,
    activeBoardId: boardId,
    boards: [
      {
        id: boardId,
        name: "Bugs",
        lists: [],
        triage: [...STAGES, "custom_triage_1"].map(stage),
        suggestions: [],
      },
    ],
  };
}

// A claimed server: forum (tags Bug, Tracked), ticket channel, the owner's forum connection.
export async function claimedOwner(connection = {}) {
  const server = await discordServer();
  server.forum = await sim("POST", `/guilds/${server.guild.id}/channels`, {
    type: 15,
    name: "reports",
    available_tags: ["Bug", "Tracked", "Resolved"],
  });
  const tickets = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "tickets" });
  const owner = await newUser("conversations");
  owner.token = owner.session.access_token;
  const { error } = await owner.supabase.from("board_states").insert({ user_id: owner.user.id, data: boardWith([]) });
  if (error) throw error;
  const { data, error: configError } = await owner.supabase
    .from("discord_channel_configs")
    .insert({
      user_id: owner.user.id,
      guild_id: server.guild.id,
      report_channel_id: `forum_import_${server.forum.id}`,
      ticket_channel_id: tickets.id,
      forum_channel_id: server.forum.id,
      board_id: "board_1",
      intake_mode: "forum_import",
      ...connection,
    })
    .select("id")
    .single();
  if (configError) throw configError;
  owner.configId = data.id;
  const refusal = await callIntake("/api/import-forum", owner.token, { configId: owner.configId, batchSize: 1 });
  await runCommand(server, server.admin, "tambry-link", { code: claimCode(refusal) });
  return { server, tickets, owner };
}

export const address = (server, id) => `https://discord.com/channels/${server.guild.id}/${id}`;

// A private ticket thread and a public forum post of `server`, as a card's Discord fields.
export async function discordThreads(server, tickets, title = "Crash on save", tags = ["Bug", "Tracked"]) {
  const ticket = await sim("POST", `/guilds/${server.guild.id}/channels`, {
    type: 12,
    name: title,
    parent_id: tickets.id,
  });
  const post = await sim("POST", `/channels/${server.forum.id}/posts`, {
    title,
    content: "It crashes.",
    tags,
  });
  return { ticket, post };
}

export async function writeCards(owner, cards) {
  const { error } = await owner.supabase
    .from("board_states")
    .update({ data: boardWith(cards) })
    .eq("user_id", owner.user.id);
  if (error) throw error;
}

// The stored workspace row as the page reads it.
export const storedState = readWorkspace;

// The card `id` and the id of the stage it sits in.
export function cardIn(state, id) {
  for (const stage of state.data.boards[0].triage) {
    const card = stage.cards.find((c) => c.id === id);
    if (card) return { card, stageId: stage.id };
  }
  return { card: null, stageId: null };
}

export async function botMessages(channelId) {
  const channel = await sim("GET", `/channels/${channelId}`);
  return channel.messages.filter((m) => m.author.bot);
}

export async function conversationRows(owner, cardId) {
  const { data, error } = await owner.supabase
    .from("discord_conversation_messages")
    .select("*")
    .eq("card_id", cardId)
    .order("created_at");
  if (error) throw error;
  return data;
}

// The owner's conversation rows as realtime delivers them to the page: `seen` fills with each new row.
export async function watchConversations(owner) {
  const seen = [];
  owner.supabase.realtime.setAuth(owner.token);
  const channel = owner.supabase.channel(`conversations-${owner.user.id}`).on(
    "postgres_changes",
    {
      event: "INSERT",
      schema: "public",
      table: "discord_conversation_messages",
      filter: `user_id=eq.${owner.user.id}`,
    },
    (change) => seen.push(change.new),
  );
  await new Promise((resolve, reject) =>
    channel.subscribe((status, err) =>
      status === "SUBSCRIBED"
        ? resolve()
        : ["CHANNEL_ERROR", "TIMED_OUT"].includes(status) && reject(err ?? new Error(status)),
    ),
  );
  return { seen, stop: () => owner.supabase.removeChannel(channel) };
}
