import assert from "node:assert/strict";
import test from "node:test";
import { attachmentView, inboxLine, messageMeta } from "./conversation-texts.js";

test("attachment links pass only as web addresses", () => {
  const signed = (item) => (item.storagePath === "ok" ? "https://files.example/signed" : "");
  const cases = [
    [
      { name: "log.txt", url: "https://cdn.example/log.txt" },
      { label: "↗ log.txt", href: "https://cdn.example/log.txt" },
    ],
    [{ name: "x", url: "javascript:alert(1)" }, { label: "x" }],
    [{ name: "x", url: "data:text/html,<b>" }, { label: "x" }],
    [{ url: "https://cdn.example/a" }, { label: "↗ Attachment", href: "https://cdn.example/a" }],
    [
      { name: "shot.png", storagePath: "ok" },
      { label: "↗ shot.png · Private copy", href: "https://files.example/signed" },
    ],
    [{ name: "shot.png", storagePath: "pending" }, { label: "shot.png · Preparing private copy…" }],
  ];
  for (const [item, expected] of cases) assert.deepEqual(attachmentView(item, signed), expected, JSON.stringify(item));
});

test("message lines name the conversation, direction and author", () => {
  assert.equal(messageMeta({ visibility: "private", direction: "inbound" }), "Private Discord · Received");
  assert.equal(messageMeta({ visibility: "public", direction: "outbound" }), "Public Discord · Sent");
  assert.equal(inboxLine({ author_name: " ", body: "" }), "Discord user: Attachment added");
  assert.equal(inboxLine({ author_name: "Ann", body: "<b>hi</b>" }), "Ann: <b>hi</b>");
  assert.equal(inboxLine({ body: "hi" }, "Viewer"), "Viewer: hi");
});
