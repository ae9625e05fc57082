// The main page's screen tools: the screenshot, text and colour buttons start
// a capture in their mode, and the capture editor's reports become notices.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const FHD = { name: "fhd", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
const ANCHOR = { x: 100, y: 14 };

const openMain = (handlers = {}) => openMainWindow(
  { set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, take_screenshot: OK, log_js: OK, ...handlers },
  { at: ANCHOR, monitors: [FHD], stored: { anchor: ANCHOR } },
);
const notice = (pg) => pg.page.evaluate(() => ({
  text: document.getElementById("pkTxt").textContent,
  icon: document.querySelector("#pkIcon use").getAttribute("href"),
  color: document.getElementById("pkIcon").style.color,
}));

test("each screen tool captures in its own mode, from its button or the more card", async () => {
  const pg = await openMain();
  for (const id of ["bShot", "bOcr", "bPick"]) {
    await pg.page.evaluate((b) => document.getElementById(b).click(), id);
    await pg.flush();
  }
  await pg.emitEvent("quab://action", "ocr");
  await pg.flush();
  assert.deepEqual((await pg.calls("take_screenshot")).map((c) => c.args.mode), ["shot", "ocr", "pick", "ocr"]);
  assert.deepEqual(pg.errors, []);
  await pg.close();
});

test("a capture that cannot start says so, by tool", async () => {
  for (const [id, said] of [["bShot", "Couldn't take the screenshot"], ["bPick", "Couldn't capture the screen"]]) {
    const pg = await openMain({ take_screenshot: { error: "no thread" } });
    await pg.page.evaluate((b) => document.getElementById(b).click(), id);
    await pg.flush();
    await pg.flush();
    assert.equal((await notice(pg)).text, said);
    await pg.close();
  }
});

test("the editor's colour and text reports are shown as notices", async () => {
  const pg = await openMain();
  await pg.emitEvent("quab://color", { hex: "#FF0080" });
  await pg.flush();
  assert.deepEqual(await notice(pg), { text: "#FF0080  copied", icon: "#i-drop", color: "rgb(255, 0, 128)" });
  const cases = [
    [{ ok: true, lines: 3 }, "Text copied  3 lines", "#i-check"],
    [{ ok: false, error: "No text found in this area" }, "No text found in this area", "#i-warn"],
    [{ ok: false }, "No text found", "#i-warn"],
  ];
  for (const [payload, text, icon] of cases) {
    await pg.emitEvent("quab://ocr", payload);
    await pg.flush();
    assert.deepEqual(await notice(pg), { text, icon, color: "" });
  }
  assert.deepEqual(pg.errors, []);
  await pg.close();
});
