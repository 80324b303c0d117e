// The calendar month as plain rules: which month a field value or stored choice names, moving
// by months, and the six-week grid of days that starts on the Sunday on or before the first.
import { toDateKey } from "./format.js";

export const CALENDAR_DAYS = 42;
const MONTH_VALUE = /^(\d{4})-(\d{2})$/;

export function firstOfMonth(date) {
  return new Date(date.getFullYear(), date.getMonth(), 1);
}

// The month a "YYYY-MM" value names, or null for anything else (a month out of range included).
export function parseMonthValue(value) {
  const match = MONTH_VALUE.exec(String(value ?? ""));
  if (!match) return null;
  const month = Number(match[2]);
  if (month < 1 || month > 12) return null;
  const date = new Date(Number(match[1]), month - 1, 1);
  date.setFullYear(Number(match[1]));
  return date;
}

export function monthValue(date) {
  return `${String(date.getFullYear()).padStart(4, "0")}-${String(date.getMonth() + 1).padStart(2, "0")}`;
}

// The shown month: the stored choice when it is a valid date, else the month of `today`.
export function shownMonth(choice, today = new Date()) {
  const valid = choice instanceof Date && !Number.isNaN(choice.getTime());
  return firstOfMonth(valid ? choice : today);
}

export function shiftMonth(month, delta) {
  return new Date(month.getFullYear(), month.getMonth() + delta, 1);
}

// 42 days: { key, day, inMonth, today } from the Sunday on or before the first of the month.
export function calendarGrid(month, today = new Date()) {
  const first = firstOfMonth(month);
  const todayKey = toDateKey(today);
  const days = [];
  for (let offset = 0; offset < CALENDAR_DAYS; offset += 1) {
    // Built from the date parts, not by adding milliseconds, so daylight-saving days count once.
    const date = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay() + offset);
    const key = toDateKey(date);
    days.push({ key, day: date.getDate(), inMonth: date.getMonth() === first.getMonth(), today: key === todayKey });
  }
  return days;
}

// The cards of each day key, in the order given.
export function cardsByDueDay(cards) {
  const byDay = new Map();
  for (const card of cards) {
    if (!card?.dueDate) continue;
    const day = byDay.get(card.dueDate);
    if (day) day.push(card);
    else byDay.set(card.dueDate, [card]);
  }
  return byDay;
}
