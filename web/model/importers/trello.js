// A Trello board export (the board's JSON with its lists, cards, checklists, labels and
// actions) as a board file. Open lists become lists and open cards keep their order; archived
// ones are left out and counted. Attachments become links and are never fetched; comments
// become activity entries with their author and time.
import { isRecord } from "../../core/json.js";
import { safeExternalUrl } from "../../core/urls.js";
import { refuse } from "./import-refusal.js";
import { emptyBoardFile, fitCounter, fitNotes, foreignCard, isoTime } from "./foreign-board.js";

// Trello's colours on the nearest of Tambry's five labels; black has no near one.
const LABEL_FOR_COLOUR = {
  green: "green",
  lime: "green",
  yellow: "yellow",
  orange: "yellow",
  red: "red",
  pink: "red",
  purple: "purple",
  blue: "blue",
  sky: "blue",
};

export function nearestLabel(colour) {
  const base = String(colour ?? "").replace(/_(dark|light)$/, "");
  return Object.hasOwn(LABEL_FOR_COLOUR, base) ? LABEL_FOR_COLOUR[base] : "";
}

const byPosition = (a, b) => (Number(a.pos) || 0) - (Number(b.pos) || 0);
const records = (value) => (Array.isArray(value) ? value.filter(isRecord) : []);

function checkBoard(source) {
  if (!isRecord(source)) throw refuse("This is not a Trello board export: the file is not one board object.");
  for (const field of ["lists", "cards"]) {
    if (!Array.isArray(source[field]))
      throw refuse(`This is not a Trello board export: the field “${field}” is missing.`);
  }
  if (typeof source.name !== "string") throw refuse("This is not a Trello board export: the field “name” is missing.");
}

function commentsByCard(actions) {
  const comments = new Map();
  for (const action of records(actions)) {
    if (action.type !== "commentCard" || !isRecord(action.data) || typeof action.data.text !== "string") continue;
    const cardId = action.data.card?.id;
    const author = action.memberCreator?.fullName || action.memberCreator?.username || "Someone";
    const entry = { text: `Comment by ${author}: ${action.data.text}`, createdAt: isoTime(action.date) };
    if (!comments.has(cardId)) comments.set(cardId, []);
    comments.get(cardId).push(entry);
  }
  for (const entries of comments.values()) entries.sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  return comments;
}

function cardLabels(card, boardLabels) {
  const labels = records(card.labels).length
    ? records(card.labels)
    : (Array.isArray(card.idLabels) ? card.idLabels : []).map((labelId) => boardLabels.get(labelId)).filter(Boolean);
  return labels.map((label) => ({ name: String(label.name ?? ""), colour: nearestLabel(label.color) }));
}

function checklistItems(card, checklists) {
  const items = [];
  for (const checklist of checklists.filter((entry) => entry.idCard === card.id).sort(byPosition)) {
    for (const item of records(checklist.checkItems).sort(byPosition)) {
      items.push({ text: String(item.name ?? ""), done: item.state === "complete" });
    }
  }
  return items;
}

function attachmentLinks(card) {
  const links = [];
  let dropped = 0;
  for (const attachment of records(card.attachments)) {
    const url = safeExternalUrl(attachment.url);
    if (!url) {
      dropped += 1;
      continue;
    }
    links.push({ label: String(attachment.name || "Attachment"), url, isImage: false });
  }
  return { links, dropped };
}

// { board, report } for the parsed export `source`.
export function trelloBoardFile(source) {
  checkBoard(source);
  const board = emptyBoardFile(source.name.trim() || "Trello board");
  const fits = fitCounter();
  const boardLabels = new Map(records(source.labels).map((label) => [label.id, label]));
  const checklists = records(source.checklists);
  const comments = commentsByCard(source.actions);
  const openLists = records(source.lists)
    .filter((list) => !list.closed)
    .sort(byPosition);
  const listById = new Map();
  for (const list of openLists) {
    const entry = { id: `list-${board.lists.length + 1}`, name: String(list.name ?? ""), cards: [] };
    board.lists.push(entry);
    listById.set(list.id, entry);
  }
  const archivedListIds = new Set(
    records(source.lists)
      .filter((list) => list.closed)
      .map((list) => list.id),
  );
  const counts = {
    cards: 0,
    archivedCards: 0,
    inArchivedLists: 0,
    checklistItems: 0,
    links: 0,
    comments: 0,
    droppedLinks: 0,
    unplaced: 0,
  };
  let serial = 0;
  for (const card of records(source.cards).sort(byPosition)) {
    if (card.closed) {
      counts.archivedCards += 1;
      continue;
    }
    if (archivedListIds.has(card.idList)) {
      counts.inArchivedLists += 1;
      continue;
    }
    const list = listById.get(card.idList);
    if (!list) {
      counts.unplaced += 1;
      continue;
    }
    serial += 1;
    const labels = cardLabels(card, boardLabels);
    const checklist = checklistItems(card, checklists);
    const { links, dropped } = attachmentLinks(card);
    const activity = [...(comments.get(card.id) || [])];
    const due = isoTime(card.due);
    if (due && card.dueComplete) activity.push({ text: "Due date marked complete in Trello", createdAt: due });
    const labelNames = labels.map((label) => label.name).filter(Boolean);
    const imported = foreignCard(serial, card.name, card.desc, fits, {
      dueDate: due ? due.slice(0, 10) : "",
      label: labels.find((label) => label.colour)?.colour || "",
      checklist,
      attachments: links,
    });
    if (labelNames.length) imported.activity.push({ text: `Trello labels: ${labelNames.join(", ")}`, createdAt: "" });
    imported.activity.push(...activity);
    list.cards.push(imported);
    counts.cards += 1;
    counts.checklistItems += checklist.length;
    counts.links += links.length;
    counts.comments += comments.get(card.id)?.length || 0;
    counts.droppedLinks += dropped;
  }
  const cameOver = [
    `${counts.cards} cards in ${board.lists.length} lists`,
    `${counts.checklistItems} checklist items`,
    `${counts.links} attachments as links`,
    `${counts.comments} comments as activity`,
    ...fitNotes(fits),
  ];
  const leftOut = [];
  if (archivedListIds.size) leftOut.push(`${archivedListIds.size} archived lists`);
  if (counts.archivedCards) leftOut.push(`${counts.archivedCards} archived cards`);
  if (counts.inArchivedLists) leftOut.push(`${counts.inArchivedLists} cards in archived lists`);
  if (counts.unplaced) leftOut.push(`${counts.unplaced} cards whose list is not in the file`);
  if (counts.droppedLinks) leftOut.push(`${counts.droppedLinks} attachments without a web address`);
  return { board, report: { source: "Trello", cameOver, leftOut } };
}
