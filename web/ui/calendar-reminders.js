// Tells the desktop bridge about cards due today or tomorrow, shortly after start and then
// every 15 minutes. In a plain browser there is no bridge and nothing is sent.
import { forEachBoardCard } from "../core/containers.js";
import { toDateKey } from "../model/format.js";
import { state } from "../model/state.js";

export const CALENDAR_REMINDER_DELAY_MS = 2000;
export const CALENDAR_REMINDER_INTERVAL_MS = 15 * 60 * 1000;

export function upcomingCalendarCards(now = new Date()) {
  const today = toDateKey(now);
  const tomorrow = toDateKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
  const due = [];
  for (const board of state.boards) {
    if (!board) continue;
    forEachBoardCard(board, (card) => {
      if (card.dueDate !== today && card.dueDate !== tomorrow) return;
      due.push({
        id: String(card.id),
        title: card.title || "Upcoming card",
        dueDate: card.dueDate,
        boardName: board.name || "Tambry",
      });
    });
  }
  return due;
}

function sendCalendarReminders() {
  if (!window.TambryDesktop) return;
  const cards = upcomingCalendarCards();
  if (cards.length) window.dispatchEvent(new CustomEvent("tambry:upcoming-calendar", { detail: cards }));
}

export function scheduleCalendarReminders() {
  setTimeout(() => {
    sendCalendarReminders();
    setInterval(sendCalendarReminders, CALENDAR_REMINDER_INTERVAL_MS);
  }, CALENDAR_REMINDER_DELAY_MS);
}
