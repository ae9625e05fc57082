// The capture editor page: selections, annotations, text reading and colour
// picking over a still made by the test, against the recording stand-in and a
// paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { deflateSync } from "node:zlib";
import { readFileSync } from "node:fs";
import { openPage } from "./harness.mjs";

// ---- a PNG of the test's own pixels ----

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// `pixel(x, y)` gives [r, g, b]; an opaque RGB picture as a data URL.
function pngUrl(w, h, pixel) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const [r, g, b] = pixel(x, y);
      raw.set([r, g, b], y * (w * 3 + 1) + 1 + x * 3);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0)),
  ]);
  return "data:image/png;base64," + png.toString("base64");
}

const GREY = () => [90, 90, 90];

// Opens the editor over a W × H picture in a window of W / scale × H / scale
// page pixels and waits until the picture is shown.
async function openEditor({ mode = "shot", w = 400, h = 300, scale = 1, pixel = GREY, handlers = {} } = {}) {
  const viewport = { width: Math.round(w / scale), height: Math.round(h / scale) };
  const pg = await openPage("editor.html", {
    label: "editor",
    clock: true,
    viewport,
    handlers: {
      shot_mode: { value: mode }, get_shot: { value: pngUrl(w, h, pixel) },
      copy_image: { value: null }, save_image: { value: "/p/QuabShots/quab.png" }, copy_text: { value: null },
      ocr_region: { value: "" }, log_js: { value: null },
      ...handlers,
    },
    windowState: { scaleFactor: scale, innerSize: { width: w, height: h }, outerSize: { width: w, height: h } },
  });
  await pg.page.waitForFunction(() => document.getElementById("cv").classList.contains("ready"));
  await pg.flush();
  return pg;
}

const state = (pg) => pg.page.evaluate(() => JSON.parse(JSON.stringify(window.__editor.state)));
const events = async (pg, name) =>
  (await pg.calls("host:event.emit")).filter((c) => c.args.event === name).map((c) => c.args.payload);
const toast = (pg) => pg.page.evaluate(() => document.getElementById("toast").textContent);

async function drag(pg, from, to, { shift = false } = {}) {
  const m = pg.page.mouse;
  await m.move(from.x, from.y);
  await m.down();
  if (shift) await pg.page.keyboard.down("Shift");
  await m.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await m.move(to.x, to.y);
  await m.up();
  if (shift) await pg.page.keyboard.up("Shift");
  await pg.flush();
}
async function click(pg, x, y) {
  await pg.page.mouse.click(x, y);
  await pg.flush();
}
async function done(pg) {
  assert.deepEqual(pg.errors, []);
  await pg.close();
}

describe("selecting", () => {
  test("a click or a selection thinner than 6 pixels takes the whole picture", async () => {
    for (const [from, to] of [[{ x: 50, y: 50 }, { x: 50, y: 50 }], [{ x: 20, y: 20 }, { x: 220, y: 25 }]]) {
      const pg = await openEditor();
      await drag(pg, from, to);
      const s = await state(pg);
      assert.deepEqual(s.sel, { x: 0, y: 0, w: 400, h: 300 });
      assert.equal(s.phase, "edit");
      assert.equal(await pg.page.evaluate(() => document.getElementById("bar").classList.contains("on")), true);
      await done(pg);
    }
  });

  test("at a scale of 1.5, 100 page pixels are 150 picture pixels", async () => {
    const pg = await openEditor({ mode: "ocr", w: 600, h: 450, scale: 1.5 });
    await drag(pg, { x: 10, y: 20 }, { x: 110, y: 120 });
    assert.deepEqual((await pg.calls("ocr_region")).map((c) => c.args), [{ x: 15, y: 30, w: 150, h: 150 }]);
    await done(pg);
  });

  test("a selection dragged past the picture's edges is kept inside it", async () => {
    const pg = await openEditor({ mode: "ocr" });
    await drag(pg, { x: 350, y: 250 }, { x: 470, y: 390 });
    await drag(pg, { x: 30, y: 40 }, { x: -60, y: -80 });
    assert.deepEqual((await pg.calls("ocr_region")).map((c) => c.args), [{ x: 350, y: 250, w: 50, h: 50 }]);
    await done(pg);
  });
});

describe("annotating", () => {
  test("Shift snaps an arrow to 45° steps keeping its length, and boxes to squares", async () => {
    const pg = await openEditor();
    await drag(pg, { x: 10, y: 10 }, { x: 390, y: 290 });
    await drag(pg, { x: 100, y: 100 }, { x: 200, y: 130 }, { shift: true });
    await pg.page.keyboard.press("b");
    await drag(pg, { x: 100, y: 200 }, { x: 150, y: 180 }, { shift: true });
    await pg.page.keyboard.press("e");
    await drag(pg, { x: 300, y: 100 }, { x: 301, y: 101 });  // too short: dropped
    const [arrow, box, ...rest] = (await state(pg)).shapes;
    assert.equal(arrow.t, "arrow");
    assert.ok(Math.abs(arrow.x2 - (100 + Math.hypot(100, 30))) < 1e-6 && Math.abs(arrow.y2 - 100) < 1e-6, JSON.stringify(arrow));
    assert.deepEqual([box.t, box.x2, box.y2], ["rect", 150, 150]);
    assert.deepEqual(rest, []);
    await done(pg);
  });

  test("badges count 1, 2, 3; undo takes 3 back and the next badge is 3 again", async () => {
    const pg = await openEditor();
    await drag(pg, { x: 10, y: 10 }, { x: 390, y: 290 });
    await pg.page.keyboard.press("n");
    for (const x of [50, 100, 150]) await click(pg, x, 100);
    await pg.page.keyboard.press("Control+z");
    await click(pg, 200, 100);
    const s = await state(pg);
    assert.deepEqual(s.shapes.map((b) => b.n), [1, 2, 3]);
    assert.equal(s.numCounter, 4);
    for (let i = 0; i < 5; i++) await pg.page.keyboard.press("Control+z");
    assert.equal((await state(pg)).numCounter, 1);
    await done(pg);
  });
});

describe("text reading", () => {
  test("the answer's line count is reported, and an empty answer is no text", async () => {
    for (const [answer, notice, shown] of [
      ["", { ok: false, error: "No text found in this area" }, "No text found"],
      ["one\ntwo\nthree", { ok: true, lines: 3 }, "Text copied"],
    ]) {
      const pg = await openEditor({ mode: "ocr", handlers: { ocr_region: { value: answer } } });
      await drag(pg, { x: 10, y: 10 }, { x: 100, y: 60 });
      assert.deepEqual(await events(pg, "quab://ocr"), [notice]);
      assert.equal(await toast(pg), shown);
      assert.equal((await state(pg)).phase, "select");  // no toolbar in this mode
      await pg.clock.runFor(700 + 180);
      assert.deepEqual((await pg.windowOps()).map((o) => o.op).filter((op) => op === "close"), ["close"]);
      await done(pg);
    }
  });

  test("a failed reading reports the command's error and closes anyway", async () => {
    const pg = await openEditor({ mode: "ocr", handlers: { ocr_region: { error: "görüntü yok" } } });
    await drag(pg, { x: 10, y: 10 }, { x: 100, y: 60 });
    assert.deepEqual(await events(pg, "quab://ocr"), [{ ok: false, error: "görüntü yok" }]);
    await pg.clock.runFor(900);
    assert.equal((await pg.windowState()).closed, true);
    await done(pg);
  });

  test("O pressed twice, or O then Enter, reads once", async () => {
    const pg = await openEditor({ handlers: { ocr_region: { value: "x", delay: 500 } } });
    await drag(pg, { x: 10, y: 10 }, { x: 100, y: 60 });
    await pg.page.keyboard.press("o");
    await pg.page.keyboard.press("o");
    await pg.page.keyboard.press("Enter");
    await pg.clock.runFor(600);
    await pg.flush();
    assert.equal((await pg.calls("ocr_region")).length, 1);
    assert.equal((await pg.calls("copy_image")).length, 0);
    await done(pg);
  });
});

describe("copy and save", () => {
  test("copy sends the selection as a PNG of its own size", async () => {
    const pg = await openEditor();
    await drag(pg, { x: 10, y: 20 }, { x: 110, y: 70 });
    await pg.page.keyboard.press("Enter");
    const [call] = await pg.waitForCall("copy_image");
    const size = await pg.page.evaluate((url) => new Promise((r) => {
      const im = new Image();
      im.onload = () => r([im.naturalWidth, im.naturalHeight]);
      im.src = url;
    }), call.args.dataUrl);
    assert.deepEqual(size, [100, 50]);
    await pg.flush();
    assert.equal(await toast(pg), "Copied");
    await done(pg);
  });

  test("after a save, 'saved and copied' only when the copy succeeded too", async () => {
    for (const [copy, shown] of [[{ value: null }, "Saved and copied"], [{ error: "clipboard held" }, "Couldn't copy"]]) {
      const pg = await openEditor({ handlers: { copy_image: copy } });
      await drag(pg, { x: 10, y: 20 }, { x: 110, y: 70 });
      await pg.page.keyboard.press("Control+s");
      await pg.waitForCall("copy_image");
      await pg.flush();
      await pg.flush();
      const [saved] = await pg.calls("save_image");
      const [copied] = await pg.calls("copy_image");
      assert.equal(saved.args.dataUrl, copied.args.dataUrl);
      assert.equal(await toast(pg), shown);
      await done(pg);
    }
  });

  test("a failed save stays open", async () => {
    const pg = await openEditor({ handlers: { save_image: { error: "disk full" } } });
    await drag(pg, { x: 10, y: 20 }, { x: 110, y: 70 });
    await pg.page.keyboard.press("Control+s");
    await pg.waitForCall("save_image");
    await pg.flush();
    await pg.flush();
    assert.equal(await toast(pg), "Couldn't save");
    assert.equal((await pg.calls("copy_image")).length, 0);
    await pg.clock.runFor(2000);
    assert.notEqual((await pg.windowState()).closed, true);
    await done(pg);
  });
});

describe("colour picking", () => {
  // Left column pink, the rest a gradient, so edge cells are told apart.
  const PICK = (x, y) => (x === 0 ? [255, 0, 128] : [x % 256, y % 256, 40]);

  test("a pick copies the colour's hex text and tells the main page", async () => {
    const pg = await openEditor({ mode: "pick", pixel: PICK });
    await click(pg, 0, 150);
    assert.deepEqual((await pg.calls("copy_text")).map((c) => c.args), [{ text: "#FF0080" }]);
    assert.deepEqual(await events(pg, "quab://color"), [{ hex: "#FF0080" }]);
    await pg.clock.runFor(260 + 180);
    assert.equal((await pg.windowState()).closed, true);
    await done(pg);
  });

  test("the loupe repeats the edge pixel beyond the picture's edge", async () => {
    const pg = await openEditor({ mode: "pick", pixel: PICK });
    await pg.page.mouse.move(0, 0);
    await pg.clock.runFor(50);
    const cell = (i, j) => pg.page.evaluate(([i, j]) =>
      Array.from(document.getElementById("lc").getContext("2d").getImageData(i * 12 + 6, j * 12 + 6, 1, 1).data), [i, j]);
    // Cells 0..4 lie left of and above the picture: all the corner pixel.
    assert.deepEqual(await cell(0, 0), [255, 0, 128, 255]);
    assert.deepEqual(await cell(4, 2), [255, 0, 128, 255]);
    assert.deepEqual(await cell(7, 1), [2, 0, 40, 255]);  // picture pixel (2, 0)
    assert.equal(await pg.page.evaluate(() => document.getElementById("ltx").textContent), "#FF0080");
    await done(pg);
  });
});

// The window shows the still beneath the page: the page stays transparent over
// it until its canvas holds the still and has faded in, and only then paints
// its black background.
const backgrounds = (pg) => pg.page.evaluate(() =>
  [document.documentElement, document.body].map((e) => getComputedStyle(e).backgroundColor));
const CLEAR = ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"];

test("the page is transparent over the window's still until its canvas has faded in", async () => {
  const loading = await openPage("editor.html", {
    label: "editor",
    clock: true,
    handlers: { shot_mode: { value: "shot" }, get_shot: { hold: true }, log_js: { value: null } },
  });
  await loading.waitForCall("get_shot");
  await loading.flush();
  assert.deepEqual(await backgrounds(loading), CLEAR);
  await done(loading);

  const pg = await openEditor();
  await pg.animationsEnded();  // faded in
  await pg.flush();
  assert.deepEqual(await backgrounds(pg), ["rgb(0, 0, 0)", "rgb(0, 0, 0)"]);
  await done(pg);
});

test("a picture that cannot be had closes the editor", async () => {
  const pg = await openPage("editor.html", {
    label: "editor",
    clock: true,
    handlers: { shot_mode: { value: "shot" }, get_shot: { error: "no screenshot" }, log_js: { value: null } },
  });
  await pg.waitForCall("get_shot");
  await pg.flush();
  await pg.clock.runFor(200);
  assert.equal((await pg.windowState()).closed, true);
  assert.deepEqual(await backgrounds(pg), CLEAR);
  await done(pg);
});

describe("the text tool", () => {
  // Opens a text box at (x, y) inside the selection; it takes the focus on the next turn.
  async function openBox(pg, x, y) {
    await click(pg, x, y);
    await pg.clock.runFor(10);
    await pg.flush();
    assert.equal(await pg.page.evaluate(() => document.activeElement.className), "tbox");
  }
  const texts = async (pg) => (await state(pg)).shapes.filter((s) => s.t === "text").map((s) => s.text);

  test("Enter finishes, Shift+Enter starts a line, Escape discards, losing the focus finishes", async () => {
    const pg = await openEditor();
    await drag(pg, { x: 10, y: 10 }, { x: 390, y: 290 });
    await pg.page.keyboard.press("t");
    const kb = pg.page.keyboard;

    // Above the toolbar, which this selection puts at its bottom.
    await openBox(pg, 60, 60);
    await kb.type("Hi");
    await kb.press("Enter");
    await openBox(pg, 60, 100);
    await kb.type("ab");  // the tools' keys type text here
    await kb.press("Shift+Enter");
    await kb.type("c");
    await kb.press("Enter");
    await openBox(pg, 60, 140);
    await kb.type("gone");
    await kb.press("Escape");
    await pg.flush();
    assert.equal((await state(pg)).closing, false, "Escape only discarded the text");
    await openBox(pg, 60, 180);
    await kb.type("blurred");
    await pg.page.evaluate(() => document.activeElement.blur());
    await pg.flush();

    assert.deepEqual(await texts(pg), ["Hi", "ab\nc", "blurred"]);
    const [first] = (await state(pg)).shapes;
    assert.deepEqual([first.x, first.y, first.fs, first.color], [64, 62, 12 + 6 * 2.2, "#FF4D2E"]);
    assert.equal((await state(pg)).tool, "text");
    assert.equal(await pg.page.locator(".tbox").count(), 0);
    await done(pg);
  });

  test("a right click while typing ends the typing and keeps the text; the next one undoes", async () => {
    const pg = await openEditor();
    await drag(pg, { x: 10, y: 10 }, { x: 390, y: 290 });
    await pg.page.keyboard.press("t");
    await openBox(pg, 100, 100);
    await pg.page.keyboard.type("Keep");
    await pg.page.mouse.click(200, 200, { button: "right" });
    await pg.flush();
    assert.deepEqual(await texts(pg), ["Keep"]);
    assert.equal(await pg.page.locator(".tbox").count(), 0);
    await pg.page.mouse.click(200, 200, { button: "right" });
    await pg.flush();
    assert.deepEqual(await texts(pg), []);
    assert.equal((await state(pg)).closing, false);
    await done(pg);
  });
});

test("the select tool moves the selection, kept inside the picture", async () => {
  const pg = await openEditor();
  await drag(pg, { x: 10, y: 10 }, { x: 110, y: 60 });
  await pg.page.keyboard.press("r");
  await drag(pg, { x: 50, y: 30 }, { x: 80, y: 50 });
  assert.deepEqual((await state(pg)).sel, { x: 40, y: 30, w: 100, h: 50 });
  await drag(pg, { x: 60, y: 40 }, { x: 395, y: 295 });
  const s = await state(pg);
  assert.deepEqual(s.sel, { x: 300, y: 250, w: 100, h: 50 });
  assert.deepEqual([s.phase, s.shapes], ["edit", []]);
  assert.equal(await pg.page.evaluate(() => document.getElementById("bar").classList.contains("on")), true);
  await done(pg);
});

test("the export is the picture under the selection with its annotations, without dimming or frame", async () => {
  // Red up to x 60, blue beyond.
  const RED = [200, 40, 40, 255], BLUE = [40, 40, 200, 255], GREEN = [0x2e, 0xcc, 0x71, 255];
  const pg = await openEditor({ pixel: (x) => (x < 60 ? RED.slice(0, 3) : BLUE.slice(0, 3)) });
  await drag(pg, { x: 20, y: 10 }, { x: 100, y: 70 });
  await pg.page.keyboard.press("p");
  await pg.page.evaluate(() => {
    document.querySelector('.sw[data-color="#2ECC71"]').click();
    document.querySelector('.sz[data-size="12"]').click();
  });
  await drag(pg, { x: 30, y: 40 }, { x: 90, y: 40 });
  await pg.page.keyboard.press("Control+c");
  const [call] = await pg.waitForCall("copy_image");
  const pixels = await pg.page.evaluate((url) => new Promise((resolve) => {
    const im = new Image();
    im.onload = () => {
      const c = document.createElement("canvas");
      c.width = im.naturalWidth;
      c.height = im.naturalHeight;
      const g = c.getContext("2d");
      g.drawImage(im, 0, 0);
      const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
      resolve({ size: [c.width, c.height], corner: at(0, 0), inside: at(5, 5), right: at(79, 59), stroke: at(40, 30) });
    };
    im.src = url;
  }), call.args.dataUrl);
  assert.deepEqual(pixels, { size: [80, 60], corner: RED, inside: RED, right: BLUE, stroke: GREEN });
  await done(pg);
});

describe("the look", () => {
  test("the hint shows below the mascot's band at the top of the monitor, in every mode", async () => {
    const BAND = 14 + 62;  // where the mascot window shows over the editor
    for (const mode of ["shot", "ocr", "pick"]) {
      const pg = await openEditor({ mode });
      await pg.clock.runFor(200);
      await pg.page.waitForFunction(() => document.getElementById("hint").classList.contains("in"));
      // Until its slide-in has ended (it runs on real time).
      const top = await pg.page.evaluate(async () => {
        const hint = document.getElementById("hint");
        await Promise.all(hint.getAnimations().map((a) => a.finished));
        return hint.getBoundingClientRect().top;
      });
      assert.ok(top > BAND, `${mode}: the hint's top at ${top}`);
      await done(pg);
    }
  });

  test("the selected colour's swatch keeps its colour", async () => {
    const pg = await openEditor();
    const selected = () => pg.page.evaluate(() => getComputedStyle(document.querySelector(".sw.on")).backgroundColor);
    assert.equal(await selected(), "rgb(255, 77, 46)");
    await pg.page.evaluate(() => document.querySelector('.sw[data-color="#FFCF2E"]').click());
    assert.equal(await selected(), "rgb(255, 207, 46)");
    await done(pg);
  });
});

describe("the window's keys", () => {
  // Until the page says it is ready, the window itself closes on Escape.
  test("the page says it is ready once its keys are its own; a script that fails before that never does", async () => {
    const pg = await openEditor();
    assert.equal((await pg.calls("host:window.ready")).length, 1);
    await done(pg);

    // An editor page whose script stops at its first lines (its canvas is missing).
    const html = readFileSync(new URL("../../src/editor.html", import.meta.url), "utf8").replace('<canvas id="cv"></canvas>', "");
    const broken = await openPage("editor.html", {
      label: "editor",
      extra: { "/editor.html": html },
      handlers: { shot_mode: { value: "shot" }, get_shot: { value: pngUrl(4, 4, GREY) }, log_js: { value: null } },
    });
    await broken.page.waitForFunction(() => document.readyState === "complete");
    await broken.flush();
    assert.equal(broken.errors.length, 1, broken.errors.join("\n"));
    assert.deepEqual(await broken.calls("host:window.ready"), []);
    await broken.close();
  });
});
