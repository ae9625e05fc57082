// The main page: the mascot, its strip and the window around them, against the
// recording stand-in for the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK,
  drag_begin: OK, drag_step: OK, drag_end: OK, open_pop: OK,
  get_media: OK,
  get_volume: { value: { level: 0.5, muted: false } }, set_volume: OK, get_mic_mute: { value: false }, set_mic_mute: OK,
  sys_stats: { value: { cpu: 0.2, ram: 0.4, battery: null, charging: false } }, get_cam_blocked: { value: false },
  get_brightness: { value: 50 }, set_brightness: OK, set_cam_blocked: OK,
};
const W = 1040;

const monitor = (x, y, width, height, scaleFactor = 1) =>
  ({ name: `${x},${y}`, position: { x, y }, size: { width, height }, scaleFactor });
const FHD = monitor(0, 0, 1920, 1080);
const CENTRE = { x: 929, y: 14 };  // where setup puts the 62 x 62 window on FHD

// Opens the main page with its window at `at` (logical) and waits for its
// start-up to finish. `stored` holds local-storage settings by name, as
// values (or as raw text when `raw`).
const openMain = ({ at = CENTRE, monitors = [FHD], handlers = {}, ...rest } = {}) =>
  openMainWindow({ ...CORE, ...handlers }, { at, monitors, ...rest });

// The strip's tools load their states on their own; the frame's tests leave them out.
const TOOL_LOADS = new Set(["get_media", "get_volume", "get_mic_mute", "sys_stats", "get_cam_blocked", "get_brightness"]);
// The page's commands to the core, without the host's window queries and the tools' loads.
const commands = async (pg) => (await pg.calls()).filter((c) => !c.cmd.startsWith("host:") && !TOOL_LOADS.has(c.cmd));
const lastHot = async (pg) => (await pg.calls("set_hot")).at(-1).args.rects;
const lastBounds = async (pg) => (await pg.calls("set_bounds")).at(-1).args;
const mode = (pg) => pg.page.evaluate(() => ["circle", "peek", "open"].find((m) => dock.classList.contains("mode-" + m)));
const barWidth = (pg) => pg.page.evaluate(() => parseFloat(bar.style.width));
// The laid-out width of a row of the bar, in whole pixels.
const rowWidth = (pg, id) => pg.page.evaluate((id) => Math.ceil(parseFloat(getComputedStyle(document.getElementById(id)).width)), id);
const storedAnchor = (pg) => pg.page.evaluate(() => JSON.parse(localStorage.getItem("quab.anchor")));
const setWindow = (pg, x, y) => pg.page.evaluate(([x, y]) => { window.__PELMORAN_TEST__.windowState.outerPosition = { x, y }; }, [x, y]);
const click = (pg, id) => pg.page.evaluate((id) => document.getElementById(id).click(), id);

// Closes the page once it has shown no script error and reported nothing to the log.
async function done(pg, { logged = [] } = {}) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

// Presses the primary button on the mascot, moves by (dx, dy) and releases.
async function pressMoveRelease(pg, dx, dy, { x = 31, y = 31 } = {}) {
  await pg.page.mouse.move(x, y);
  await pg.page.mouse.down();
  if (dx || dy) await pg.page.mouse.move(x + dx, y + dy);
  await pg.page.mouse.up();
  await pg.flush();
}

describe("start-up", () => {
  test("tells the core its settings, then places the window at the right anchor", async () => {
    // [case, window at, scale, monitors, stored settings, raw settings, expected set_fs_hide, set_bounds x, y, mascot x]
    const cases = [
      ["nothing stored", CENTRE, 1, [FHD], {}, {}, true, 929, 14, 7],
      ["stored anchor and fsHide off", CENTRE, 1, [FHD], { anchor: { x: 100, y: 40 }, fsHide: false }, {}, false, 100, 40, 7],
      ["anchor on the right half grows left", CENTRE, 1, [FHD], { anchor: { x: 1500, y: 14 } }, {}, true, 1500 + 62 - W, 14, 985],
      ["anchor 10 px past the corner still counts", CENTRE, 1, [FHD], { anchor: { x: 1868, y: -10 } }, {}, true, 1868 + 62 - W, -10, 985],
      ["anchor 11 px past the edge is ignored", CENTRE, 1, [FHD], { anchor: { x: 1869, y: 14 } }, {}, true, 929, 14, 7],
      ["anchor on a monitor no longer present", CENTRE, 1, [FHD], { anchor: { x: 2500, y: 300 } }, {}, true, 929, 14, 7],
      ["unreadable settings give the defaults", CENTRE, 1, [FHD], {}, { anchor: "{oops", fsHide: "yes" }, true, 929, 14, 7],
      ["physical pixels at scale 1.5", { x: 1000, y: 20 }, 1.5, [monitor(0, 0, 2880, 1620, 1.5)], {}, {}, true, 1000 + 62 - W, 20, 985],
    ];
    for (const [name, at, scale, monitors, stored, raw, fsHide, x, y, mascotX] of cases) {
      const pg = await openMain({ at, scale, monitors, stored, raw });
      const lang = await pg.page.evaluate(() => quabI18n.lang);
      assert.equal(lang, "en", name);
      assert.deepEqual(await commands(pg), [
        { cmd: "set_fs_hide", args: { on: fsHide } },
        { cmd: "set_lang", args: { lang } },
        { cmd: "set_bounds", args: { x, y, w: W, h: 62 } },
        { cmd: "set_hot", args: { rects: [[mascotX, 7, 48, 48]] } },
      ], name);
      // The window and the monitors are read after the core is told and before the window is placed.
      const order = (await pg.calls()).map((c) => c.cmd);
      const at_ = (cmd) => order.indexOf(cmd);
      assert.ok(at_("set_lang") < at_("host:window.outer_position") && at_("host:window.outer_position") < at_("set_bounds"), name);
      assert.ok(at_("host:monitor.available") < at_("set_bounds"), name);
      await done(pg);
    }
  });

  test("without a monitor list the strip grows right and fits the window", async () => {
    const pg = await openMain({ at: { x: 1500, y: 14 }, handlers: { "host:monitor.available": { error: "no displays" } } });
    assert.deepEqual(await lastBounds(pg), { x: 1500, y: 14, w: W, h: 62 });
    await pg.emitEvent("quab://expand");
    const cls = await pg.page.evaluate(() => dock.className);
    assert.ok(!cls.includes("compact") && !cls.includes("dir-left"), cls);
    assert.deepEqual(await lastHot(pg), [[7, 7, 48, 48], [7, 8, await barWidth(pg), 46]]);
    await done(pg);
  });
});

describe("hover, click and drag", () => {
  test("hovering opens the strip after 110 ms and leaving closes it after 450 ms", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(109);
    assert.equal(await mode(pg), "circle");
    await pg.clock.runFor(1);
    assert.equal(await mode(pg), "open");
    assert.equal((await lastHot(pg)).length, 2);

    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(449);
    assert.equal(await mode(pg), "open");
    await pg.clock.runFor(1);
    assert.equal(await mode(pg), "circle");
    assert.deepEqual(await lastHot(pg), [[7, 7, 48, 48]]);

    // A pass that leaves within 110 ms opens nothing; coming back cancels the close.
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(100);
    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(1000);
    assert.equal(await mode(pg), "circle");
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(110);
    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(300);
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(2000);
    assert.equal(await mode(pg), "open");
    await done(pg);
  });

  test("a click pins the strip; a closing click keeps hover from reopening it until the pointer has left", async () => {
    const pg = await openMain();
    await pressMoveRelease(pg, 0, 0);
    assert.equal(await mode(pg), "open");
    assert.deepEqual((await commands(pg)).slice(4).map((c) => c.cmd), ["drag_begin", "drag_end", "set_hot"]);
    await pg.emitEvent("quab://hover", true);
    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(2000);
    assert.equal(await mode(pg), "open", "pinned: leaving does not close");

    await pressMoveRelease(pg, 0, 0);
    assert.equal(await mode(pg), "circle");
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(1000);
    assert.equal(await mode(pg), "circle", "no reopening right after the closing click");
    await pg.emitEvent("quab://hover", false);
    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(110);
    assert.equal(await mode(pg), "open");
    await done(pg);
  });

  test("moving more than 4 screen pixels makes a drag, anything less a click", async () => {
    for (const [dx, dy, drag] of [[4, 0, false], [0, -4, false], [5, 0, true], [3, 3, true]]) {
      const pg = await openMain();
      await pressMoveRelease(pg, dx, dy);
      const steps = (await pg.calls("drag_step")).length;
      assert.equal(steps > 0, drag, `(${dx},${dy})`);
      if (drag) {
        assert.equal((await pg.calls("drag_end")).length, 0, "drag_end waits for the last step");
        await pg.clock.runFor(40);
        assert.equal(await mode(pg), "circle", `(${dx},${dy})`);
      } else {
        assert.equal(await mode(pg), "open", `(${dx},${dy})`);
      }
      assert.equal((await pg.calls("drag_end")).length, 1, `(${dx},${dy})`);
      await done(pg);
    }
  });

  test("a slow drag_step has at most one more queued behind it", async () => {
    const pg = await openMain({ handlers: { drag_step: { value: null, delay: 500 } } });
    const steps = async () => (await pg.calls("drag_step")).length;
    await pg.page.mouse.move(31, 31);
    await pg.page.mouse.down();
    for (let i = 1; i <= 20; i++) await pg.page.mouse.move(31 + 5 + i, 31);
    await pg.flush();
    assert.equal(await steps(), 1);
    await pg.clock.runFor(499);
    assert.equal(await steps(), 1);
    await pg.clock.runFor(1);
    assert.equal(await steps(), 2, "the queued step follows the first");
    await pg.clock.runFor(500);
    assert.equal(await steps(), 2, "twenty moves queue one step, not twenty");

    await pg.page.mouse.up();
    await pg.flush();
    assert.equal(await steps(), 3, "the release asks for a last step");
    await pg.clock.runFor(40);
    const cmds = (await commands(pg)).map((c) => c.cmd);
    assert.deepEqual(cmds.slice(cmds.indexOf("drag_begin")), ["drag_begin", "drag_step", "drag_step", "drag_step", "drag_end", "set_bounds", "set_hot", "set_hot"]);
    await done(pg);
  });

  test("after a drag the anchor is stored and the strip grows towards the wider side", async () => {
    // [case, start anchor (stored), scale, window left/top after the drag (logical), anchor, set_bounds x, mascot x]
    const cases = [
      ["to the right half", CENTRE, 1, [1500, 40], { x: 1500, y: 40 }, 1500 + 62 - W, 985],
      ["back to the left half", { x: 1500, y: 14 }, 1, [-700, 40], { x: -700 + W - 62, y: 40 }, 278, 7],
      ["within the right half", { x: 1500, y: 14 }, 1, [600, 30], { x: 600 + W - 62, y: 30 }, 600, 985],
      ["at scale 1.5", CENTRE, 1.5, [1500, 40], { x: 1500, y: 40 }, 1500 + 62 - W, 985],
    ];
    for (const [name, start, scale, [left, top], anchor, x, mascotX] of cases) {
      const monitors = [monitor(0, 0, 1920 * scale, 1080 * scale, scale)];
      const pg = await openMain({ stored: { anchor: start }, scale, monitors });
      await pg.page.mouse.move(start.x > 1000 ? 1009 : 31, 31);
      await pg.page.mouse.down();
      await pg.page.mouse.move(200, 31);
      await setWindow(pg, left * scale, top * scale);  // where the core has moved the window
      await pg.page.mouse.up();
      await pg.clock.runFor(40);
      await pg.flush();
      assert.deepEqual(await storedAnchor(pg), anchor, name);
      assert.deepEqual(await lastBounds(pg), { x, y: anchor.y, w: W, h: 62 }, name);
      assert.deepEqual(await lastHot(pg), [[mascotX, 7, 48, 48]], name);
      assert.equal(await pg.page.evaluate(() => dock.classList.contains("dir-left")), mascotX === 985, name);
      await done(pg);
    }
  });

  test("the anchor follows a window that was moved once it rests for 180 ms", async () => {
    const pg = await openMain({ stored: { anchor: { x: 1500, y: 14 } } });
    await setWindow(pg, 400, 60);
    await pg.emitEvent("window://moved", { x: 400, y: 60 });
    await pg.clock.runFor(100);
    await pg.emitEvent("window://moved", { x: 400, y: 60 });
    await pg.clock.runFor(179);
    assert.deepEqual(await storedAnchor(pg), { x: 1500, y: 14 });
    await pg.clock.runFor(1);
    assert.deepEqual(await storedAnchor(pg), { x: 400 + W - 62, y: 60 }, "the window's right end holds the mascot");
    await done(pg);
  });
});

describe("hot rectangles and fitting the strip", () => {
  test("one rectangle in circle mode, the bar's added when open or showing a notice, on either side", async () => {
    for (const [side, anchor, mascotX] of [["right", CENTRE, 7], ["left", { x: 1500, y: 14 }, 985]]) {
      const pg = await openMain({ stored: { anchor } });
      assert.deepEqual(await lastHot(pg), [[mascotX, 7, 48, 48]], side);

      await pg.emitEvent("quab://expand");
      const w = await barWidth(pg);
      // The bar holds the mascot's end, the strip as laid out and the far padding.
      assert.equal(w, 48 + 4 + (await rowWidth(pg, "track")) + 8, side);
      assert.deepEqual(await lastHot(pg), [[mascotX, 7, 48, 48], [side === "left" ? W - 7 - w : 7, 8, w, 46]], side);

      await pg.page.evaluate(() => quabMain.peek("i-check", "Saved", "", 2300, true));
      const pw = await barWidth(pg);
      assert.equal(pw, 48 + 4 + (await rowWidth(pg, "peek")) + 8, side);
      assert.deepEqual(await lastHot(pg), [[mascotX, 7, 48, 48], [side === "left" ? W - 7 - pw : 7, 8, pw, 46]], side);
      await pg.clock.runFor(2300);
      assert.deepEqual(await lastHot(pg), [[mascotX, 7, 48, 48]], side);
      await done(pg);
    }
  });

  test("the strip is plain when it fits, loses its labels when that helps, else scrolls", async () => {
    // Each mascot sits centred on its monitor; the room is up to the monitor's edge less 8.
    // [monitor width, expected classes, expected bar width or null for "as laid out"]
    const cases = [
      [1920, "", null],
      [1200, "compact", null],
      [900, "compact row-scroll", (900 - 419 - 8) - 14],  // avail - 74 + 60
      [300, "compact row-scroll", 52 + 120 + 8],          // never narrower than 120
    ];
    for (const [width, classes, expected] of cases) {
      const at = { x: width / 2 - 31, y: 14 };
      const pg = await openMain({ at, monitors: [monitor(0, 0, width, 800)] });
      await pg.emitEvent("quab://expand");
      const got = await pg.page.evaluate(() => ["compact", "row-scroll"].filter((c) => dock.classList.contains(c)).join(" "));
      assert.equal(got, classes, `monitor ${width}`);
      const w = await barWidth(pg);
      const room = width - at.x - 8;
      assert.ok(14 + w <= Math.max(room, 14 + 180), `monitor ${width}: bar ${w} within ${room}`);
      if (expected) assert.equal(w, expected, `monitor ${width}`);
      else assert.equal(w, 60 + (await rowWidth(pg, "track")), `monitor ${width}`);
      assert.deepEqual(await lastHot(pg), [[7, 7, 48, 48], [7, 8, w, 46]], `monitor ${width}`);
      await done(pg);
    }
  });

  test("the wheel scrolls a scrolling strip away from the mascot, except over the level buttons", async () => {
    // [side, anchor on a 900 wide monitor, where the wheel turns]
    for (const [side, anchor, sign] of [["right", { x: 419, y: 14 }, 1], ["left", { x: 450, y: 14 }, -1]]) {
      const pg = await openMain({ at: anchor, monitors: [monitor(0, 0, 900, 800)] });
      await pg.emitEvent("quab://expand");
      await pg.animationsEnded();  // the strip's buttons have come up
      assert.ok(await pg.page.evaluate(() => dock.classList.contains("row-scroll")), side);
      const scrolled = () => pg.page.evaluate(() => track.scrollLeft);
      const room = await pg.page.evaluate(() => track.scrollWidth - track.clientWidth);
      assert.ok(room > 40, `${side}: room for more than the microphone's turn (${room})`);
      await pg.page.evaluate(() => {
        window.scrollEnds = 0;
        track.addEventListener("scrollend", () => window.scrollEnds++);
      });
      const over = async (id, dy) => {
        const r = await pg.page.evaluate((id) => document.getElementById(id).getBoundingClientRect().toJSON(), id);
        await pg.page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
        await pg.page.mouse.wheel(0, dy);
      };
      // The volume button takes its turn as a step of the level; the strip then
      // scrolls by the microphone's turn alone, once its (smooth) scroll ends
      // (one by the volume button's turn would have gone further, or ended first).
      await over("bVol", 120);
      await pg.waitForCall("set_volume");
      await over("bMic", 40);
      for (const end = Date.now() + 10000; !(await pg.page.evaluate(() => window.scrollEnds));) {
        if (Date.now() > end) throw new Error(`${side}: no scroll ended; at ${await scrolled()}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      assert.equal(await scrolled(), sign * 40, side);
      await done(pg);
    }
  });
});

describe("notices", () => {
  test("outside text in a notice is shown as text, never as markup", async () => {
    const pg = await openMain();
    const title = '<img src=x onerror="window.pwned=1">Song & <b>Dance</b>';
    await pg.page.evaluate((s) => quabMain.peek("i-note", s, "<i>Artist</i>"), title);
    await pg.flush();
    const got = await pg.page.evaluate(() => ({
      text: pkTxt.textContent,
      elements: Array.from(pkTxt.querySelectorAll("*")).map((e) => e.tagName + "." + e.className),
      pwned: window.pwned,
    }));
    assert.deepEqual(got, { text: title + "  <i>Artist</i>", elements: ["SPAN.pk-sub"], pwned: undefined });
    assert.equal(await mode(pg), "peek");
    await done(pg);
  });

  test("a notice shows over the open strip only when forced, and when its time is up gives way to what the pointer asks", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://expand");
    await pg.page.evaluate(() => quabMain.peek("i-mic", "Microphone on", "", 1500));
    assert.equal(await mode(pg), "open");
    await pg.emitEvent("quab://toggle");

    await pg.emitEvent("quab://hover", true);
    await pg.clock.runFor(110);
    await pg.page.evaluate(() => quabMain.peek("i-warn", "No speech", "", 2200, true));
    assert.equal(await mode(pg), "peek");
    await pg.clock.runFor(2200);
    assert.equal(await mode(pg), "open", "the cursor is on it");
    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(449);
    assert.equal(await mode(pg), "open");
    await pg.clock.runFor(1);
    assert.equal(await mode(pg), "circle");

    await pg.page.evaluate(() => quabMain.peek("i-check", "Copied", "", 1000));
    await pg.clock.runFor(999);
    assert.equal(await mode(pg), "peek");
    await pg.clock.runFor(1);
    assert.equal(await mode(pg), "circle");
    await done(pg);
  });
});

describe("cards", () => {
  test("a card opens below the mascot, or above it, lined up with it and 6 px inside the monitor", async () => {
    const left = monitor(-2880, 0, 2880, 1620, 1.5);  // logical -1920, 0, 1920 x 1080
    // [case, monitors, window scale, anchor, hidden tools, how it is opened, expected open_pop]
    const cases = [
      ["clip below", [FHD], 1, CENTRE, [], "bClip", { view: "clip", x: 929, y: 78, w: 300, h: 410 }],
      ["search, strip growing left", [FHD], 1, { x: 1500, y: 14 }, [], "bWeb", { view: "search", x: 1500 + 62 - 440, y: 78, w: 440, h: 62 }],
      ["settings above when below is short", [FHD], 1, { x: 929, y: 600 }, [], "bSet", { view: "settings", x: 929, y: 98, w: 330, h: 500 }],
      ["mixer at the left edge", [FHD], 1, { x: -8, y: 14 }, [], "bMix", { view: "sound", x: 6, y: 78, w: 310, h: 420 }],
      ["above but kept off the top", [monitor(0, 0, 1280, 600)], 1, { x: 609, y: 300 }, [], "bSet", { view: "settings", x: 609, y: 6, w: 330, h: 500 }],
      ["at the right edge of a narrow monitor", [monitor(0, 0, 400, 1080)], 1, { x: 150, y: 14 }, [], "bSet", { view: "settings", x: 64, y: 78, w: 330, h: 500 }],
      ["search from the more card", [FHD], 1, CENTRE, ["web"], "action:web", { view: "search", x: 929, y: 78, w: 440, h: 62 }],
      ["notes on a monitor at scale 1.5", [FHD, left], 1.5, { x: -1925, y: 14 }, [], "notes-list", { view: "notes", x: -1914, y: 78, w: 280, h: 350 }],
      ["more: media, vol and one more hidden", [FHD], 1, CENTRE, ["media", "vol", "mic"], "bMore", { view: "more", x: 929, y: 78, w: 300, h: 214 }],
      ["more: only bri hidden, raised to 110", [FHD], 1, CENTRE, ["bri"], "bMore", { view: "more", x: 929, y: 78, w: 300, h: 110 }],
      ["more: five tools hidden", [FHD], 1, CENTRE, ["mic", "cam", "shot", "ocr", "pick"], "bMore", { view: "more", x: 929, y: 78, w: 300, h: 194 }],
      ["more: everything hidden", [FHD], 1, CENTRE,
        ["media", "vol", "bri", "mix", "voice", "mic", "cam", "shot", "ocr", "pick", "clip", "note", "web"], "bMore",
        { view: "more", x: 929, y: 78, w: 300, h: 386 }],
    ];
    for (const [name, monitors, scale, anchor, hidden, how, expected] of cases) {
      const pg = await openMain({ monitors, scale, at: anchor, stored: { anchor, hidden } });
      await pg.emitEvent("quab://expand");
      if (how === "notes-list") await pg.emitEvent("quab://notes-list");
      else if (how.startsWith("action:")) await pg.emitEvent("quab://action", how.slice(7));
      else await click(pg, how);
      await pg.flush();
      assert.deepEqual((await pg.calls("open_pop")).map((c) => c.args), [expected], name);
      await done(pg);
    }
  });

  test("asking for the card already shown, or one that just closed itself, closes it", async () => {
    const pg = await openMain();
    const opened = async () => (await pg.calls("open_pop")).map((c) => c.args.view);
    const closes = async () => (await pg.calls("host:event.emit")).filter((c) => c.args.event === "pop://close").length;
    await pg.emitEvent("quab://expand");

    await click(pg, "bClip");
    await pg.flush();
    await pg.emitEvent("pop://state", "clip");
    await click(pg, "bClip");
    await pg.flush();
    assert.deepEqual([await opened(), await closes()], [["clip"], 1], "the open card closes");

    await click(pg, "bMix");
    await pg.flush();
    await pg.emitEvent("pop://state", "sound");
    assert.deepEqual(await opened(), ["clip", "sound"], "another card opens in its place");

    // The card hides itself when it loses the focus, which a click on its button takes.
    await pg.emitEvent("pop://state", null);
    await pg.clock.runFor(349);
    await click(pg, "bMix");
    await pg.flush();
    assert.deepEqual([await opened(), await closes()], [["clip", "sound"], 2], "349 ms after: still the closing click");

    await pg.emitEvent("pop://state", "sound");
    await pg.emitEvent("pop://state", null);
    await pg.clock.runFor(350);
    await click(pg, "bMix");
    await pg.flush();
    assert.deepEqual([await opened(), await closes()], [["clip", "sound", "sound"], 2], "350 ms after: opens again");
    await done(pg);
  });

  test("a card window that cannot be opened shows the window-failure notice", async () => {
    const error = "açılır pencere oluşturulamadı";
    const pg = await openMain({ handlers: { open_pop: { error } } });
    await pg.emitEvent("quab://expand");
    await click(pg, "bClip");
    await pg.flush();
    assert.equal(await mode(pg), "peek");
    assert.equal(await pg.page.evaluate(() => pkTxt.textContent), await pg.page.evaluate(() => t("winFail")));
    assert.notEqual(await pg.page.evaluate(() => pkTxt.textContent), "winFail");
    await done(pg, { logged: ["[index] open_pop başarısız: " + error] });
  });
});

describe("the strip's contents", () => {
  // The displayed items of the strip in order, a separator as "|".
  const shown = (pg) => pg.page.evaluate(() => Array.from(track.children)
    .filter((el) => getComputedStyle(el).display !== "none")
    .map((el) => (el.classList.contains("sep") ? "|" : el.id)).join(" "));
  const ALL = "bVol slVol bBri slBri bMix | bVoice bMic bCam | bShot bOcr bPick | bClip bNote bWeb | bSet";

  test("hidden tools leave the strip, and so do separators with nothing on one side", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://expand");
    assert.equal(await shown(pg), ALL, "the more button only shows when something is hidden");
    const full = await barWidth(pg);

    // [hidden list, media session known, expected strip]
    const cases = [
      [["shot", "ocr", "pick"], false, "bVol slVol bBri slBri bMix | bVoice bMic bCam | bClip bNote bWeb | bMore bSet"],
      [["voice", "mic", "cam"], true, "mThumb bPrev bPlay bNext | bVol slVol bBri slBri bMix | bShot bOcr bPick | bClip bNote bWeb | bMore bSet"],
      [["media", "vol", "bri", "mix"], true, "bVoice bMic bCam | bShot bOcr bPick | bClip bNote bWeb | bMore bSet"],
      [["vol", "bri", "mix", "voice", "mic", "cam", "shot", "ocr", "pick", "clip", "note", "web"], false, "bMore bSet"],
      [[], false, ALL],
    ];
    for (const [hidden, media, expected] of cases) {
      await pg.page.evaluate((m) => dock.classList.toggle("has-media", m), media);
      await pg.emitEvent("quab://setting", { key: "hidden", value: hidden });
      assert.equal(await shown(pg), expected, hidden.join());
      const w = await barWidth(pg);
      assert.deepEqual((await lastHot(pg))[1], [7, 8, w, 46], "re-laid out: " + hidden.join());
    }
    assert.equal(await barWidth(pg), full);
    await done(pg);
  });

  test("a language switch tells the core and lays the strip out again for the new labels", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://expand");
    const hotBefore = (await pg.calls("set_hot")).length;
    await pg.emitEvent("quab://setting", { key: "lang", value: "de" });
    assert.deepEqual((await pg.calls("set_lang")).at(-1).args, { lang: "de" });
    await pg.clock.runFor(30);
    const after = await barWidth(pg);
    assert.ok((await pg.calls("set_hot")).length > hotBefore, "laid out again");
    assert.equal(after, 60 + (await rowWidth(pg, "track")));
    assert.deepEqual((await lastHot(pg))[1], [7, 8, after, 46]);
    await done(pg);
  });

  test("no sound while sounds are off", async () => {
    const pg = await openMain({ stored: { sfx: false } });
    await pg.page.evaluate(() => {
      window.contexts = 0;
      window.AudioContext = class extends AudioContext { constructor() { super(); window.contexts++; } };
    });
    await pressMoveRelease(pg, 0, 0);
    await click(pg, "bSet");
    await pg.flush();
    assert.equal(await pg.page.evaluate(() => window.contexts), 0);
    await pg.emitEvent("quab://setting", { key: "sfx", value: true });
    await pressMoveRelease(pg, 0, 0);
    assert.equal(await pg.page.evaluate(() => window.contexts), 1);
    await done(pg);
  });

  test("the theme family picks the mascot drawing, and anything unknown shows the quab", async () => {
    const variant = (pg) => pg.page.evaluate(() => Array.from(document.querySelectorAll(".variant"))
      .filter((el) => getComputedStyle(el).display !== "none").map((el) => el.classList[1]));
    for (const [theme, expected] of [[undefined, "v-quab"], ["quab-blue", "v-quab"], ["modern-dark", "v-orb"],
      ["cloud-night", "v-cloud"], ["sepia-old", "v-quab"], [42, "v-quab"]]) {
      const pg = await openMain({ stored: theme === undefined ? {} : { theme } });
      assert.deepEqual(await variant(pg), [expected], String(theme));
      await done(pg);
    }
    const pg = await openMain();
    await pg.emitEvent("quab://setting", { key: "theme", value: "cloud-sky" });
    assert.deepEqual(await variant(pg), ["v-cloud"], "live switch");
    await done(pg);
  });
});

describe("events and the page at rest", () => {
  test("toggle, expand and center", async () => {
    const second = monitor(1920, 0, 2560, 1440, 1.25);  // logical 1536, 0, 2048 x 1152
    const pg = await openMain({ monitors: [FHD, second], stored: { anchor: { x: 2000, y: 300 } } });
    await pg.emitEvent("quab://toggle");
    assert.equal(await mode(pg), "open");
    await pg.emitEvent("quab://hover", true);
    await pg.emitEvent("quab://hover", false);
    await pg.clock.runFor(1000);
    assert.equal(await mode(pg), "open", "toggle opens pinned");
    await pg.emitEvent("quab://toggle");
    assert.equal(await mode(pg), "circle");
    await pg.emitEvent("quab://expand");
    await pg.emitEvent("quab://expand");
    assert.equal(await mode(pg), "open");

    await pg.emitEvent("quab://center");
    await pg.flush();
    assert.equal(await mode(pg), "circle");
    const centre = { x: 1536 + 1024 - 31, y: 14 };
    assert.deepEqual(await storedAnchor(pg), centre);
    assert.deepEqual(await lastBounds(pg), { ...centre, w: W, h: 62 }, "exactly centred grows right");
    await done(pg);
  });

  test("nothing animates while the mascot rests closed", async () => {
    const running = (pg) => pg.page.evaluate(() => document.getAnimations()
      .filter((a) => a.playState === "running").map((a) => a.animationName || a.transitionProperty));
    const pg = await openMain({ stored: { theme: "modern-dark" } });
    await pg.emitEvent("quab://expand");
    await pg.animationsEnded();  // what ends has ended (CSS runs on real time)
    assert.ok((await running(pg)).includes("aiSpin"), "the dark theme's edge turns while the strip is open");

    await pg.emitEvent("quab://toggle");
    await pg.clock.runFor(400);
    await pg.animationsEnded();
    assert.deepEqual(await running(pg), []);
    await done(pg);
  });

  test("no context menu and no text selection", async () => {
    const pg = await openMain();
    const got = await pg.page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.getElementById("bClip").dispatchEvent(e);
      return { menu: !e.defaultPrevented, select: getComputedStyle(document.getElementById("pkTxt")).userSelect };
    });
    assert.deepEqual(got, { menu: false, select: "none" });
    await done(pg);
  });
});

test("screenshots: the mascot at rest and its open strip", async () => {
  for (const theme of ["quab-yellow", "modern-dark", "cloud-night"]) {
    const pg = await openMain({ stored: { theme }, deviceScaleFactor: 2 });
    const suffix = theme === "quab-yellow" ? "" : "-" + theme;
    await pg.animationsEnded();
    await pg.screenshot(`main-closed${suffix}.png`, { omitBackground: true, clip: { x: 0, y: 0, width: 120, height: 62 } });
    await pg.emitEvent("quab://expand");
    await pg.animationsEnded();
    await pg.screenshot(`main-open${suffix}.png`, { omitBackground: true });
    await done(pg);
  }
});
