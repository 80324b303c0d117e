import { test } from "node:test";
import assert from "node:assert/strict";
import { id } from "./ids.js";

// Several refills of the random pool: no id may repeat and each keeps the UUID form.
test("ids are prefixed version-4 UUIDs and never repeat across refills of the random pool", () => {
  const seen = new Set();
  for (let index = 0; index < 2000; index += 1) {
    const value = id("card");
    assert.match(value, /^card_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    seen.add(value);
  }
  assert.equal(seen.size, 2000);
});
