// The note page: loading, saving, the fitted height, the geometry report and
// leaving, against the recording stand-in for the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openPage } from "./harness.mjs";

const ID = "20260105-090000";
const monitor = (x, y, width, height, scaleFactor = 1) =>
  ({ name: `${x},${y}`, position: { x, y }, size: { width, height }, scaleFactor });

// Opens the note page of ID with `text` stored and waits until it has read it.
async function openNote({ text = "", handlers = {}, scale = 1, at = { x: 300, y: 200 }, monitors, ...rest } = {}) {
  const size = { width: 220 * scale, height: 96 * scale };
  const position = { x: at.x * scale, y: at.y * scale };
  const pg = await openPage("note.html", {
    label: "note-" + ID,
    clock: true,
    viewport: { width: 220, height: 96 },
    monitors: monitors || [monitor(0, 0, 1920 * scale, 1080 * scale, scale)],
    handlers: {
      note_read: { value: text }, note_write: { value: null }, note_geom: { value: null },
      note_close: { value: null }, note_new: { value: "x" }, ...handlers,
    },
    windowState: { scaleFactor: scale, outerPosition: position, innerPosition: position, outerSize: size, innerSize: size },
    ...rest,
  });
  await pg.waitForCall("note_read");
  await pg.flush();
  await pg.flush();
  return pg;
}

const writes = async (pg) => (await pg.calls("note_write")).map((c) => c.args.text);
const heights = async (pg) => (await pg.windowOps()).filter((o) => o.op === "set_size").map((o) => o.args.height);
const classes = (pg) => pg.page.evaluate(() => document.getElementById("note").className);
async function typeText(pg, s) {
  await pg.page.focus("#ta");
  await pg.page.keyboard.type(s);
  await pg.flush();
}

// Puts a long text in at once, as a paste would.
async function appendText(pg, s) {
  await pg.page.evaluate((s) => {
    const ta = document.getElementById("ta");
    ta.value += s;
    ta.dispatchEvent(new Event("input"));
  }, s);
  await pg.flush();
}

async function done(pg, { logged = [] } = {}) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

describe("loading", () => {
  test("reads its own note and titles it by the first line that is not blank", async () => {
    const cases = [
      ["\n  \n  Shopping  \nmilk", "Shopping"],
      ["   \n\t", "Note"],
      ["", "Note"],
    ];
    for (const [text, title] of cases) {
      const pg = await openNote({ text });
      assert.deepEqual((await pg.calls("note_read")).map((c) => c.args), [{ id: ID }]);
      assert.equal(await pg.page.evaluate(() => document.getElementById("title").textContent), title);
      assert.equal(await pg.page.evaluate(() => document.getElementById("ta").value), text);
      // Only an empty note takes the focus; every note read is open for typing
      // (the core answers "" for a note whose file is gone).
      assert.equal(await pg.page.evaluate(() => document.activeElement.id), text === "" ? "ta" : "", JSON.stringify(text));
      assert.equal(await pg.page.evaluate(() => document.getElementById("ta").readOnly), false);
      await done(pg);
    }
  });

  test("a note that cannot be read says so, stays read-only and is never written", async () => {
    const pg = await openNote({ handlers: { note_read: { error: "not okunamadı: metin UTF-8 değil" } } });
    assert.match(await classes(pg), /\bunread\b/);
    assert.equal(await pg.page.evaluate(() => document.getElementById("ta").readOnly), true);
    await pg.page.keyboard.press("Control+s");
    await pg.page.evaluate(() => document.getElementById("close").click());
    await pg.clock.runFor(1000);
    await pg.flush();
    assert.deepEqual(await writes(pg), []);
    assert.deepEqual((await pg.calls("note_close")).map((c) => c.args), [{ id: ID }]);
    await done(pg, { logged: ["[note] note_read başarısız: not okunamadı: metin UTF-8 değil"] });
  });
});

describe("saving", () => {
  test("writes 400 ms after typing stops", async () => {
    const pg = await openNote({ text: "a" });
    await typeText(pg, "b");
    await pg.clock.runFor(300);
    await typeText(pg, "c");
    await pg.clock.runFor(399);
    assert.deepEqual(await writes(pg), []);
    await pg.clock.runFor(1);
    await pg.flush();
    assert.deepEqual((await pg.calls("note_write")).map((c) => c.args), [{ id: ID, text: "abc" }]);
    assert.match(await pg.page.evaluate(() => document.getElementById("saved").className), /\bshow\b/);
    await pg.clock.runFor(900);
    assert.doesNotMatch(await pg.page.evaluate(() => document.getElementById("saved").className), /\bshow\b/);
    await done(pg);
  });

  test("Ctrl+S and Ctrl+Shift+S save at once; S alone types", async () => {
    const pg = await openNote({ text: "x" });
    await pg.page.focus("#ta");
    await pg.page.keyboard.press("End");
    await pg.page.keyboard.press("Control+s");
    await pg.flush();
    assert.deepEqual(await writes(pg), ["x"]);
    await pg.page.keyboard.press("Control+Shift+S");
    await pg.flush();
    assert.deepEqual(await writes(pg), ["x", "x"]);
    await pg.page.keyboard.type("s");
    assert.equal(await pg.page.evaluate(() => document.getElementById("ta").value), "xs");
    await done(pg);
  });

  test("one write at a time: a save answered late is followed by the newest text, never overtaken", async () => {
    const seen = [];
    const gates = [];
    const pg = await openNote({
      handlers: {
        note_write: (args) => {
          seen.push(args.text);
          return new Promise((resolve) => gates.push(() => resolve(null)));
        },
      },
    });
    await typeText(pg, "one");
    await pg.page.keyboard.press("Control+s");
    await typeText(pg, " two");
    await pg.page.keyboard.press("Control+s");
    await typeText(pg, " three");
    await pg.clock.runFor(400);
    await pg.flush();
    assert.deepEqual(seen, ["one"]);
    gates.shift()();
    for (const end = Date.now() + 5000; seen.length < 2 && Date.now() < end;) await pg.flush();
    assert.deepEqual(seen, ["one", "one two three"]);
    gates.shift()();
    await pg.flush();
    await pg.clock.runFor(1000);
    assert.deepEqual(seen, ["one", "one two three"]);
    await done(pg);
  });

  test("closing writes first; a failed write keeps the note open and shown as unsaved", async () => {
    const pg = await openNote({ text: "keep", handlers: { note_write: { error: "Access is denied." } } });
    await typeText(pg, "!");
    await pg.page.evaluate(() => document.getElementById("close").click());
    await pg.flush();
    await pg.clock.runFor(1000);
    assert.deepEqual(await writes(pg), ["keep!"]);
    assert.deepEqual(await pg.calls("note_close"), []);
    assert.match(await classes(pg), /\bunsaved\b/);
    assert.doesNotMatch(await classes(pg), /\bout\b/);

    await pg.setHandler("note_write", { value: null });
    await pg.page.evaluate(() => document.getElementById("close").click());
    await pg.flush();
    assert.deepEqual(await writes(pg), ["keep!", "keep!"]);
    assert.match(await classes(pg), /\bout\b/);
    assert.doesNotMatch(await classes(pg), /\bunsaved\b/);
    await pg.clock.runFor(199);
    assert.deepEqual(await pg.calls("note_close"), []);
    await pg.clock.runFor(1);
    assert.deepEqual((await pg.calls("note_close")).map((c) => c.args), [{ id: ID }]);
    await done(pg, { logged: ["[note] note_write başarısız: Access is denied."] });
  });
});

describe("the window", () => {
  test("is as tall as its text: one line, more lines taller, 460 at most and then scrolls", async () => {
    const pg = await openNote();
    const [one] = await heights(pg);
    assert.ok(one >= 68 && one < 76, `one line: ${one}`);
    await typeText(pg, "a\nb\nc");
    const three = (await heights(pg)).at(-1);
    assert.ok(three > one + 30, `three lines: ${three}`);
    await appendText(pg, "\nx".repeat(30));
    assert.equal((await heights(pg)).at(-1), 460);
    assert.deepEqual(await pg.page.evaluate(() => {
      const ta = document.getElementById("ta");
      return [ta.style.height, ta.classList.contains("scroll")];
    }), ["426px", true]);
    // More text past the limit asks for no new size.
    const asked = (await heights(pg)).length;
    await typeText(pg, "\ny");
    assert.equal((await heights(pg)).length, asked);
    await done(pg);
  });

  test("growing near the bottom moves it up, but never above the monitor's top + 8", async () => {
    // [window y (logical), scale, expected y after growing to 30 lines, or null: not moved]
    const cases = [
      [100, 1, null],
      [900, 1, 1080 - 52 - 460],
      [900, 1.5, 1080 - 52 - 460],
    ];
    for (const [y, scale, expected] of cases) {
      const pg = await openNote({ at: { x: 300, y }, scale });
      await appendText(pg, "\nx".repeat(30));
      await pg.flush();
      const moves = (await pg.windowOps()).filter((o) => o.op === "set_position").map((o) => o.args);
      if (expected === null) assert.deepEqual(moves, [], `y ${y}`);
      else assert.deepEqual(moves.at(-1), { x: 300, y: expected, unit: "logical" }, `y ${y} scale ${scale}`);
      await done(pg);
    }
    const low = await openNote({ at: { x: 0, y: 10 }, monitors: [monitor(0, 0, 800, 400)] });
    await appendText(low, "\nx".repeat(30));
    await low.flush();
    const moves = (await low.windowOps()).filter((o) => o.op === "set_position").map((o) => o.args);
    assert.deepEqual(moves.at(-1), { x: 0, y: 8, unit: "logical" });
    await done(low);
  });

  test("reports its geometry 300 ms after the last move, in logical pixels", async () => {
    const pg = await openNote({ text: "x", scale: 1.5 });
    await pg.clock.runFor(1000);
    await pg.flush();
    const before = (await pg.calls("note_geom")).length;
    await pg.page.evaluate(() => {
      const st = window.__PELMORAN_TEST__.windowState;
      st.outerPosition = { x: 600, y: 300 };
    });
    await pg.emitEvent("window://moved", { x: 600, y: 300 });
    await pg.clock.runFor(200);
    await pg.emitEvent("window://moved", { x: 600, y: 300 });
    await pg.clock.runFor(299);
    assert.equal((await pg.calls("note_geom")).length, before);
    await pg.clock.runFor(1);
    await pg.flush();
    const geom = (await pg.calls("note_geom")).slice(before).map((c) => c.args);
    const h = (await pg.windowState()).innerSize.height / 1.5;
    assert.deepEqual(geom, [{ id: ID, x: 400, y: 200, w: 220, h }]);
    await done(pg);
  });

  test("the new button opens a note 24 px right of and below this one", async () => {
    const pg = await openNote({ text: "x", scale: 2, at: { x: 100, y: 50 } });
    await pg.page.evaluate(() => document.getElementById("new").click());
    await pg.flush();
    assert.deepEqual((await pg.calls("note_new")).map((c) => c.args), [{ x: 124, y: 74 }]);
    await done(pg);
  });

  test("note://bye for another id is ignored; for its own it leaves and is destroyed 220 ms later", async () => {
    const pg = await openNote({ text: "x" });
    await pg.emitEvent("note://bye", "20260105-090000_2");
    await pg.clock.runFor(1000);
    assert.doesNotMatch(await classes(pg), /\bout\b/);
    assert.equal((await pg.windowState()).closed, undefined);

    await typeText(pg, "y");
    await pg.emitEvent("note://bye", ID);
    assert.match(await classes(pg), /\bout\b/);
    await pg.clock.runFor(219);
    assert.equal((await pg.windowState()).closed, undefined);
    await pg.clock.runFor(1);
    await pg.flush();
    assert.equal((await pg.windowState()).closed, true);
    // The pending save of a deleted note never goes out.
    assert.deepEqual(await writes(pg), []);
    await done(pg);
  });

  test("the list button asks the main page for the notes card", async () => {
    const pg = await openNote({ text: "x" });
    await pg.page.evaluate(() => document.getElementById("list").click());
    await pg.flush();
    const emitted = (await pg.calls("host:event.emit")).map((c) => c.args);
    assert.deepEqual(emitted, [{ event: "quab://notes-list", payload: null }]);
    await done(pg);
  });
});

describe("the look", () => {
  test("a long text shows the text area's scroll bar", async () => {
    const pg = await openNote({ text: "line\n".repeat(40), scrollbars: true });
    const bar = await pg.page.evaluate(() => {
      const ta = document.getElementById("ta");
      return { scroll: ta.classList.contains("scroll"), room: ta.offsetWidth - ta.clientWidth };
    });
    assert.equal(bar.scroll, true);
    assert.ok(bar.room > 0, `the scroll bar takes ${bar.room} px`);
    await done(pg);
  });

  test("a language change retitles only an empty note", async () => {
    for (const [text, before, after] of [["Shopping\nmilk", "Shopping", "Shopping"], ["", "Note", "Not"]]) {
      const pg = await openNote({ text });
      const title = () => pg.page.evaluate(() => document.getElementById("title").textContent);
      assert.equal(await title(), before);
      await pg.emitEvent("quab://setting", { key: "lang", value: "tr" });
      await pg.flush();
      assert.equal(await title(), after, JSON.stringify(text));
      await done(pg);
    }
  });

  test("under modern-dark the edge turns while the note grows in and while it leaves", async () => {
    const pg = await openNote({ text: "x", storage: { "quab.theme": '"modern-dark"' } });
    const names = () => pg.page.evaluate(() => getComputedStyle(document.getElementById("note")).animationName.split(", ").sort());
    assert.deepEqual(await names(), ["aiSpin", "noteIn"]);
    await pg.emitEvent("note://bye", ID);
    await pg.flush();
    assert.deepEqual(await names(), ["aiSpin", "noteOut"]);
    await done(pg);
  });
});
