import { test } from "node:test";
import assert from "node:assert/strict";
import { TRIAGE_PROSE_CHAR_LIMIT, triageProseText } from "./triage-prose.js";

test("prose keeps what the reporter wrote and drops pasted material", () => {
  const cases = [
    [
      "plain prose stays as it is",
      "The map crashes when I open it.\nIt worked before.",
      "The map crashes when I open it.\nIt worked before.",
    ],
    ["numbers in prose stay", "Crash on Windows 10 with 2 tabs", "Crash on Windows 10 with 2 tabs"],
    [
      "fenced code block",
      "Build fails:\n```\nmake[2]: *** [libxul.so] Error 1\nld: undefined symbol\n```\nSince today.",
      "Build fails:\nSince today.",
    ],
    ["unclosed fence drops the rest", "Log below\n~~~\nanything here", "Log below"],
    [
      "java and js stack frames",
      "Crash\n  at org.example.Map.open(Map.java:42)\n  at Object.run (app.js:3:1)",
      "Crash",
    ],
    ["native frames", "Hang\n#0  0x00007f3a in poll () from /lib/libc.so.6\n#1 nsThread::Run in libxul", "Hang"],
    [
      "log lines",
      "Freeze\n2024-03-01 12:00:01 INFO started\n[12:00:02] loading\nERROR: out of memory\n[warn] slow",
      "Freeze",
    ],
    ["lines ending like code", "Script error\nvar x = document.body;\nfunction f() {", "Script error"],
    [
      "user-agent strings",
      "User Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0\nTabs vanish",
      "Tabs vanish",
    ],
    ["file listings", "Extra files:\nsrc/python/build/lib.linux-x86_64/_psutil.so\nsrc/python/tmp/x.o", "Extra files:"],
    [
      "addresses inside prose",
      "See https://example.com/a?b=1 and mail me@example.org at 0xdeadbeef in C:\\Temp\\x.log or /usr/lib/x/y.so now",
      "See and mail at in or now",
    ],
    ["empty and absent", undefined, ""],
  ];
  for (const [name, text, expected] of cases) {
    assert.equal(triageProseText(text).replace(/ +/g, " "), expected, name);
  }
});

test("prose is bounded at whole words, however long the report", () => {
  const word = "lantern ";
  const bounded = triageProseText(word.repeat(1500).slice(0, 12000));
  assert.ok(bounded.length <= TRIAGE_PROSE_CHAR_LIMIT, String(bounded.length));
  assert.ok(bounded.length > TRIAGE_PROSE_CHAR_LIMIT - word.length);
  assert.deepEqual(new Set(bounded.split(" ")), new Set(["lantern"]));
  const name = (at) => String.fromCharCode(97 + (at % 26), 97 + Math.floor(at / 26));
  const lines = Array.from({ length: 200 }, (_, at) => `Line ${at} says the ${name(at)} light flickers`).join("\n");
  assert.ok(triageProseText(lines).length <= TRIAGE_PROSE_CHAR_LIMIT);
  assert.ok(triageProseText(lines).startsWith("Line 0 says"));
});

test("lines a loop printed, numbers aside, are dropped however plain their words", () => {
  const loop = Array.from({ length: 300 }, (_, at) => `Loaded shader ${at} for the water surface in ${at % 7} ms`);
  const cases = [
    [
      ["The boat sinks near the harbour", ...loop, "It started after the update"],
      "The boat sinks near the harbour\nIt started after the update",
    ],
    [["Open the map", "Open the map", "The compass spins"], "Open the map\nOpen the map\nThe compass spins"],
    [
      ["Step 1 open the map", "Step 2 open the map", "Step 3 open the map"],
      "Step 1 open the map\nStep 2 open the map\nStep 3 open the map",
    ],
  ];
  for (const [input, prose] of cases) assert.equal(triageProseText(input.join("\n")), prose, input[0]);
});
