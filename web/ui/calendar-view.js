// The calendar: a six-week month grid of due dates from the Sunday on or before the first,
// with the cards the board filters leave as chips that open the editor. Moving between months
// redraws only the calendar. The shown month lasts for the life of the page.
import { labelColor } from "../core/constants.js";
import { activeBoard } from "../model/lookups.js";
import { calendarGrid, cardsByDueDay, monthValue, parseMonthValue, shiftMonth, shownMonth } from "../model/calendar.js";
import { byId, element } from "./dom.js";
import { announceFilterResult, filterResult } from "./filters.js";
import { hiddenCardsNotice } from "./hidden-cards-notice.js";
import { openCard } from "./open-card.js";
import { restoreViewScroll } from "./view-scroll.js";

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

// The first day of the month shown; null until the user moves, meaning the current month.
let calendarViewMonth = null;
let monthTitleFormat = null;

function goTo(month) {
  calendarViewMonth = month;
  const main = byId("mainContent");
  const focused = document.activeElement?.id;
  const board = activeBoard();
  if (board) renderCalendar(main, board);
  if (focused) byId(focused)?.focus();
}

function navButton(id, text, label, onClick) {
  return element("button", {
    className: "button calendar-nav",
    text,
    attrs: { id, type: "button", "aria-label": label, title: label },
    on: { click: onClick },
  });
}

function chip(card) {
  return element("button", {
    className: "calendar-chip",
    userText: card.title,
    attrs: { type: "button", title: card.title, style: `--chip-color:${labelColor(card.label)}` },
    dataset: { cardId: card.id },
    on: { click: () => openCard(card.id) },
  });
}

function dayCell(day, cards) {
  const classes = ["calendar-day"];
  if (!day.inMonth) classes.push("muted");
  if (day.today) classes.push("today");
  return element(
    "td",
    { className: classes.join(" "), attrs: { "aria-current": day.today ? "date" : null }, dataset: { date: day.key } },
    [
      element("div", { className: "calendar-day-body" }, [
        element("span", { className: "calendar-day-number", text: String(day.day) }),
        ...cards.map(chip),
      ]),
    ],
  );
}

export function renderCalendar(main, board) {
  const month = shownMonth(calendarViewMonth);
  const dated = filterResult(board, "dated");
  const cards = dated.entries.map((entry) => entry.card);
  const byDay = cardsByDueDay(cards);
  monthTitleFormat ??= new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric" });
  const monthField = element("input", {
    attrs: {
      id: "calendarMonthInput",
      type: "month",
      value: monthValue(month),
      "aria-label": "Jump to month",
      title: "Jump to month",
    },
    on: {
      change: (event) => {
        const chosen = parseMonthValue(event.target.value);
        if (chosen) goTo(chosen);
      },
    },
  });
  const days = calendarGrid(month);
  const weeks = Array.from({ length: days.length / WEEKDAYS.length }, (_, week) =>
    days.slice(week * WEEKDAYS.length, (week + 1) * WEEKDAYS.length),
  );
  // A real table: assistive technology reads each day with its weekday and moves by week.
  const grid = element("div", { className: "calendar-frame" }, [
    element("table", { className: "calendar-grid", attrs: { "aria-labelledby": "calendarTitle" } }, [
      element("thead", {}, [
        element(
          "tr",
          {},
          WEEKDAYS.map((name) => element("th", { className: "calendar-weekday", text: name, attrs: { scope: "col" } })),
        ),
      ]),
      element(
        "tbody",
        {},
        weeks.map((week) =>
          element(
            "tr",
            {},
            week.map((day) => dayCell(day, byDay.get(day.key) || [])),
          ),
        ),
      ),
    ]),
  ]);
  main.replaceChildren(
    element("div", { className: "calendar-view" }, [
      element("header", { className: "view-header calendar-header" }, [
        element("div", {}, [
          element("h2", { text: monthTitleFormat.format(month), attrs: { id: "calendarTitle" } }),
          element("p", { className: "hint", text: "Cards appear on their due date" }),
        ]),
        element("div", { className: "calendar-controls" }, [
          navButton("calendarPrevButton", "‹", "Previous month", () => goTo(shiftMonth(month, -1))),
          monthField,
          element("button", {
            className: "button",
            text: "Today",
            attrs: { id: "calendarTodayButton", type: "button" },
            on: { click: () => goTo(shownMonth(null)) },
          }),
          navButton("calendarNextButton", "›", "Next month", () => goTo(shiftMonth(month, 1))),
        ]),
      ]),
      hiddenCardsNotice(board, dated),
      grid,
    ]),
  );
  restoreViewScroll(main, "calendar");
  announceFilterResult(board, cards.length);
}

export const calendarFeature = { id: "calendar-view", views: [{ id: "calendar", render: renderCalendar }] };
