// The main page's new note: the note button, Ctrl+Alt+N's quab://new-note and
// the more card's "note" all open a note beside the mascot.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const FHD = { name: "fhd", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };

const openMain = (anchor, handlers = {}) => openMainWindow(
  { set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, note_new: { value: "20260105-090000" }, ...handlers },
  { at: anchor, monitors: [FHD], stored: { anchor } },
);
const newNotes = async (pg) => (await pg.calls("note_new")).map((c) => c.args);

test("each way of asking opens a note beside the mascot, on the side the strip grows to", async () => {
  // [anchor, expected x, y]: right of the mascot (62 + 8) or left of it (240)
  const cases = [
    [{ x: 100, y: 14 }, 170, 84],
    [{ x: 1500, y: 40 }, 1260, 110],
  ];
  for (const [anchor, x, y] of cases) {
    const pg = await openMain(anchor);
    await pg.emitEvent("quab://new-note", null);
    await pg.flush();
    await pg.emitEvent("quab://action", "note");
    await pg.flush();
    await pg.emitEvent("quab://expand", null);
    await pg.flush();
    await pg.page.evaluate(() => document.getElementById("bNote").click());
    await pg.flush();
    assert.deepEqual(await newNotes(pg), [{ x, y }, { x, y }, { x, y }], JSON.stringify(anchor));
    assert.deepEqual(pg.errors, []);
    await pg.close();
  }
});

test("a note that cannot be made is said in a notice", async () => {
  const pg = await openMain({ x: 100, y: 14 }, { note_new: { error: "not oluşturulamadı" } });
  await pg.emitEvent("quab://new-note", null);
  await pg.flush();
  await pg.flush();
  assert.equal(await pg.page.evaluate(() => document.getElementById("pkTxt").textContent), "Couldn't create the note");
  assert.deepEqual(pg.errors, []);
  await pg.close();
});
