// A small valid board file for the tests of the validator, the preparation and the fuzzing:
// a main list, every stage, a custom triage list, a release, and cards that link to each other.
import { SUGGESTION_STAGES, TRIAGE_STAGES } from "../core/constants.js";

export function validBoardFile() {
  const stage = ({ id, name }) => ({ id, name, cards: [] });
  const triage = TRIAGE_STAGES.map(stage);
  triage[0].cards.push({ id: "card_bug", title: "Crash on save", targetReleaseId: "release_1" });
  triage.push({ id: "custom_triage_later", name: "Later", custom: true, cards: [] });
  const suggestions = SUGGESTION_STAGES.map(stage);
  suggestions[0].cards.push({ id: "card_idea", title: "Dark mode" });
  return {
    id: "board_source",
    name: "Mod work",
    schemaVersion: 11,
    theme: "azure",
    lists: [
      {
        id: "list_1",
        name: "Backlog",
        cards: [
          {
            id: "card_task",
            title: "Write <b>docs</b>",
            description: "Explain the setup",
            checklist: [{ id: "check_1", text: "outline", done: true }],
            linkedCards: [
              { cardId: "card_bug", type: "related" },
              { cardId: "card_elsewhere", type: "blocks" },
            ],
            attachments: [{ id: "attachment_1", label: "Shot", url: "https://example.com/a.png" }],
            coverAttachmentId: "attachment_1",
          },
        ],
      },
    ],
    triage,
    suggestions,
    releases: [{ id: "release_1", version: "1.2.0", name: "Spring" }],
    activeReleaseId: "release_1",
    revisions: [],
    exportFormat: "tambry-board",
    exportVersion: 2,
  };
}
