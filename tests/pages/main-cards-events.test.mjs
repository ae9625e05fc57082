// The main page's reactions to the settings and actions of the cards page,
// against the recording stand-in and a paused page clock. The strip's tools
// are stood in for by recorders on the page's tool hooks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const CORE = { set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, open_pop: OK, drag_begin: OK, drag_end: OK };

async function openMain({ stored = {} } = {}) {
  const pg = await openMainWindow(CORE, { stored });
  // Every tool hook records its calls (buttons by id).
  await pg.page.evaluate(() => {
    window.hooked = [];
    const tools = quabMain.tools;
    for (const name of Object.keys(tools)) {
      if (typeof tools[name] !== "function") continue;
      tools[name] = (...args) => window.hooked.push([name, ...args.map((a) => (a instanceof Element ? "#" + a.id : a))]);
    }
    // Squish replays mark the mascot; the mark is taken off when seen.
    new MutationObserver(() => {
      if (quab.classList.contains("squish")) window.hooked.push(["squish"]);
    }).observe(quab, { attributes: true, attributeFilter: ["class"] });
  });
  return pg;
}
const hooked = (pg) => pg.page.evaluate(() => window.hooked.splice(0));
const mode = (pg) => pg.page.evaluate(() => ["circle", "peek", "open"].find((m) => dock.classList.contains("mode-" + m)));

test("settings from the cards page", async () => {
  const pg = await openMain();
  const dock = () => pg.page.evaluate(() => ({ ringOff: dock.classList.contains("ring-off"), lowBatt: dock.classList.contains("low-batt"), title: quab.title, sfx: quabMain.S.sfx }));

  await pg.emitEvent("quab://setting", { key: "sfx", value: false });
  assert.equal((await dock()).sfx, false);
  await pg.emitEvent("quab://setting", { key: "sfx", value: true });
  assert.equal((await dock()).sfx, true);
  assert.deepEqual(await hooked(pg), [["setting", "sfx", false], ["setting", "sfx", true]]);

  // Ring off: the battery look and the statistics tooltip go; on: the statistics load at once.
  await pg.page.evaluate(() => { dock.classList.add("low-batt"); quab.title = "Battery 15% · CPU 3% · RAM 40%"; });
  await pg.emitEvent("quab://setting", { key: "ring", value: false });
  assert.deepEqual(await dock(), { ringOff: true, lowBatt: false, title: "Pelmoran", sfx: true });
  await pg.emitEvent("quab://setting", { key: "ring", value: true });
  assert.equal((await dock()).ringOff, false);
  assert.deepEqual(await hooked(pg), [["setting", "ring", false], ["loadStats"], ["setting", "ring", true]]);

  // Theme: 60 ms later the statistics (ring on), the theme colours and a quack.
  await pg.emitEvent("quab://setting", { key: "theme", value: "cloud-sky" });
  assert.deepEqual(await hooked(pg), [["setting", "theme", "cloud-sky"]]);
  await pg.clock.runFor(59);
  assert.deepEqual(await hooked(pg), []);
  await pg.clock.runFor(1);
  assert.deepEqual(await hooked(pg), [["loadStats"], ["themed"], ["squish"]]);

  // Language: the core at once, the strip and the statistics 30 ms later; with the ring off, no statistics.
  await pg.emitEvent("quab://setting", { key: "ring", value: false });
  await hooked(pg);
  await pg.emitEvent("quab://setting", { key: "lang", value: "fr" });
  await pg.flush();
  assert.deepEqual((await pg.calls("set_lang")).at(-1).args, { lang: "fr" });
  await pg.clock.runFor(30);
  assert.deepEqual(await hooked(pg), [["setting", "lang", "fr"]]);
  await pg.emitEvent("quab://setting", { key: "theme", value: "quab-blue" });
  await pg.clock.runFor(60);
  assert.deepEqual(await hooked(pg), [["setting", "theme", "quab-blue"], ["themed"], ["squish"]]);

  // Quit: unpinned, closed, a quack. An unknown key does nothing.
  await pg.emitEvent("quab://expand");
  assert.equal(await mode(pg), "open");
  await hooked(pg);
  await pg.emitEvent("quab://setting", { key: "quit", value: true });
  assert.equal(await mode(pg), "circle");
  assert.equal(await pg.page.evaluate(() => quabMain.S.pinned), false);
  assert.deepEqual(await hooked(pg), [["setting", "quit", true], ["squish"]]);
  await pg.emitEvent("quab://setting", { key: "volume", value: 3 });
  await pg.emitEvent("quab://setting", "theme");
  await pg.clock.runFor(100);
  assert.deepEqual(await hooked(pg), []);
  assert.deepEqual(pg.errors, []);
  await pg.close();
});

test("the ring setting stored off is drawn off at start", async () => {
  const pg = await openMain({ stored: { ring: false } });
  assert.equal(await pg.page.evaluate(() => dock.classList.contains("ring-off")), true);
  await pg.close();
});

test("actions from the more card", async () => {
  const pg = await openMain({ stored: { hidden: ["media", "voice", "mic", "cam", "shot", "ocr", "pick", "note", "mix", "clip", "web"] } });
  await hooked(pg);
  const cases = [
    ["prev", [["media", "prev", "#bPlay"]]],
    ["toggle", [["media", "toggle", "#bPlay"]]],
    ["next", [["media", "next", "#bPlay"]]],
    ["voice", [["press", "voice", "#bVoice"]]],
    ["mic", [["press", "mic", "#bMic"]]],
    ["cam", [["press", "cam", "#bCam"]]],
    ["shot", [["press", "shot", "#bShot"]]],
    ["ocr", [["press", "ocr", "#bOcr"]]],
    ["pick", [["press", "pick", "#bPick"]]],
    ["note", [["press", "note", "#bNote"]]],
    ["vol", []], ["bri", []], ["media", []], ["quit", []], ["toString", []], [42, []],
  ];
  for (const [key, want] of cases) {
    await pg.emitEvent("quab://action", key);
    await pg.flush();
    assert.deepEqual(await hooked(pg), want, String(key));
  }
  assert.deepEqual(await pg.calls("open_pop"), []);
  for (const key of ["mix", "clip", "web"]) {
    await pg.emitEvent("quab://action", key);
    await pg.flush();
    await pg.emitEvent("pop://state", null);
  }
  assert.deepEqual((await pg.calls("open_pop")).map((c) => c.args.view), ["sound", "clip", "search"]);
  assert.deepEqual(await hooked(pg), []);
  assert.deepEqual(pg.errors, []);
  await pg.close();
});

test("the strip's tools hook only into the frame's own hooks", async () => {
  const pg = await openMain();
  const hooks = await pg.page.evaluate(() => Object.keys(quabMain.tools).filter((k) => typeof quabMain.tools[k] === "function"));
  assert.deepEqual(hooks.sort(), ["drawLevels", "loadStates", "loadStats", "media", "opened", "press", "setting", "startTimers", "themed"]);
  assert.deepEqual(pg.errors, []);
  await pg.close();
});
