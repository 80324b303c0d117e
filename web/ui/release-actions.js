// What the Releases view does to releases: create, activate for new cards, edit the version,
// delete an unused draft, publish (freezing the changelog and opening the next draft), and copy
// or export a changelog. Each change goes through the commit path; a refusal only tells.
import { commit, tell } from "../app/commit.js";
import { featureHooks } from "../app/features.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { id } from "../core/ids.js";
import { boardById } from "../model/lookups.js";
import {
  generateChangelog,
  nextAvailableVersion,
  releaseChangelog,
  releaseEntries,
  suggestedNextVersion,
  versionMode,
  versionTaken,
} from "../model/releases.js";
import { session, state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { promptText, requestConfirmation } from "./messages.js";

const VERSION_EXISTS = "That version already exists";

function activeBoardNow() {
  return boardById(state.activeBoardId);
}

function releaseOf(board, releaseId) {
  return (Array.isArray(board?.releases) ? board.releases : []).find((release) => release?.id === releaseId) || null;
}

function newDraft(version) {
  return { id: id("release"), version, status: "draft", createdAt: new Date().toISOString() };
}

export function createRelease() {
  const board = activeBoardNow();
  if (!board) return;
  const suggested = versionMode(board) === "manual" ? "" : suggestedNextVersion(board);
  promptText("Create a release", "Version number", suggested, "Create release", (version) => {
    if (!boardById(board.id)) return;
    if (versionTaken(board, version)) {
      tell(VERSION_EXISTS, { error: true });
      return;
    }
    commit({
      change: () => {
        const release = newDraft(version);
        board.releases.push(release);
        board.activeReleaseId = release.id;
        session.releaseViewId = release.id;
      },
      message: `Release ${version} created`,
    });
  });
}

function activateRelease(board, release) {
  commit({
    change: () => {
      board.activeReleaseId = release.id;
      session.releaseViewId = release.id;
    },
    message: `New cards will target ${release.version}`,
  });
}

function editReleaseVersion(board, release) {
  promptText("Edit version number", "Version number", release.version, "Save version", (version) => {
    if (!releaseOf(boardById(board.id), release.id)) return;
    if (versionTaken(board, version, release.id)) {
      tell(VERSION_EXISTS, { error: true });
      return;
    }
    commit({
      change: () => {
        release.version = version;
      },
      message: "Version updated",
    });
  });
}

// Why a release cannot be deleted, or "" when it can.
function deleteRefusal(board, release) {
  if (release.status === "published") return "Published releases stay in history";
  if (board.activeReleaseId === release.id) return "Choose another active release first";
  if (releaseEntries(board, release.id).length) return "Move its cards before deleting this release";
  return "";
}

async function deleteDraft(board, release) {
  const refusal = deleteRefusal(board, release);
  if (refusal) {
    tell(refusal);
    return;
  }
  const confirmed = await requestConfirmation({
    title: "Delete release draft?",
    warning: `Draft ${release.version} will be deleted.`,
    confirmLabel: "Delete draft",
  });
  // The board may have changed while the question was open.
  if (!confirmed || !releaseOf(boardById(board.id), release.id) || deleteRefusal(board, release)) return;
  commit({
    change: () => {
      board.releases.splice(board.releases.indexOf(release), 1);
      if (session.releaseViewId === release.id) session.releaseViewId = null;
    },
    save: { revisionChanges: [`Deleted unused draft ${release.version}`] },
    message: `Draft ${release.version} deleted`,
  });
}

// Tells the features that follow published releases (the reporter notifications of the intake
// service) about one; only a signed-in user's releases are announced.
function announcePublished(board, release) {
  if (!isSignedIn()) return;
  const published = { boardId: board.id, releaseId: release.id, version: release.version };
  for (const hook of featureHooks("releasePublished")) {
    Promise.resolve()
      .then(() => hook(published))
      .catch((error) =>
        recordDiagnostic("Discord release notifications", "error", error?.message || "Reporter notifications failed"),
      );
  }
}

// Freezes the release's changelog, publishes it and opens the next draft as the active release.
export function publishRelease(board, release, nextVersion) {
  if (versionTaken(board, nextVersion)) {
    tell("That next version already exists", { error: true });
    return false;
  }
  const published = commit({
    change: () => {
      release.changelog = generateChangelog(board, release.id);
      release.status = "published";
      release.publishedAt = new Date().toISOString();
      const draft = newDraft(nextVersion);
      board.releases.push(draft);
      board.activeReleaseId = draft.id;
      session.releaseViewId = draft.id;
    },
    message: `${release.version} published. ${nextVersion} is ready next.`,
  });
  if (published) announcePublished(board, release);
  return published;
}

async function confirmPublish(board, release) {
  const confirmed = await requestConfirmation({
    title: `Publish ${release.version}?`,
    intro: "This freezes the generated changelog and moves the version into release history.",
    confirmLabel: "Publish release",
    danger: false,
  });
  if (!confirmed || release.status !== "draft" || !releaseOf(boardById(board.id), release.id)) return;
  if (versionMode(board) !== "manual") {
    publishRelease(board, release, nextAvailableVersion(board, release.version));
    return;
  }
  promptText(
    "Choose the next release",
    "Next version number",
    nextAvailableVersion(board, release.version, "patch"),
    "Publish release",
    (nextVersion) => {
      if (release.status === "draft" && releaseOf(boardById(board.id), release.id))
        publishRelease(board, release, nextVersion);
    },
  );
}

// action: "activate", "edit", "delete" or "publish"; a release the board does not have does
// nothing.
export function handleReleaseAction(action, releaseId) {
  const board = activeBoardNow();
  const release = releaseOf(board, releaseId);
  if (!release) return;
  if (action === "activate") activateRelease(board, release);
  else if (action === "edit") editReleaseVersion(board, release);
  else if (action === "delete") deleteDraft(board, release);
  else if (action === "publish") confirmPublish(board, release);
}

/* ---------- copying and exporting the changelog ---------- */

export async function copyReleaseChangelog(releaseId) {
  const board = activeBoardNow();
  const release = releaseOf(board, releaseId);
  if (!release) return;
  try {
    await navigator.clipboard.writeText(releaseChangelog(board, release));
    tell("Changelog copied");
  } catch {
    tell("Could not copy the changelog", { error: true });
  }
}

export function changelogFileName(version) {
  const safe = String(version)
    .replace(/[^A-Za-z0-9._-]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return `Changelog-${safe || "release"}.md`;
}

function downloadText(fileName, text) {
  const address = URL.createObjectURL(new Blob([text], { type: "text/markdown;charset=utf-8" }));
  const link = document.createElement("a");
  link.href = address;
  link.download = fileName;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 0);
}

// Through the desktop host's save dialog when the bridge is there, else as a download.
export async function exportReleaseChangelog(releaseId) {
  const board = activeBoardNow();
  const release = releaseOf(board, releaseId);
  if (!release) return;
  const text = releaseChangelog(board, release);
  const fileName = changelogFileName(release.version);
  const desktop = globalThis.TambryDesktop;
  try {
    if (typeof desktop?.saveTextFile === "function") {
      if (!(await desktop.saveTextFile(fileName, text))) return;
    } else {
      downloadText(fileName, text);
    }
    tell("Changelog exported");
  } catch (error) {
    tell(error?.message || "Changelog export failed", { error: true });
  }
}
