// The main page's sound tools: the volume button and slider, the mini
// sliders' pointer and wheel handling, the microphone switch and their polling.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, drag_begin: OK, drag_step: OK, drag_end: OK,
  get_volume: { value: { level: 0.5, muted: false } }, set_volume: OK, set_brightness: OK,
  get_mic_mute: { value: false }, set_mic_mute: OK, get_media: OK,
  get_brightness: { value: 50 }, get_cam_blocked: { value: false },
  sys_stats: { value: { cpu: 0.2, ram: 0.4, battery: null, charging: false } },
};

async function openMain(handlers = {}) {
  const pg = await openMainWindow({ ...CORE, ...handlers });
  await pg.waitForCall("get_mic_mute");
  await pg.flush();
  return pg;
}

const looks = (pg) => pg.page.evaluate(() => ({
  muted: dock.classList.contains("muted"),
  p: getComputedStyle(slVol).getPropertyValue("--p").trim(),
  number: slVol.querySelector(".sl-num").textContent,
  micMuted: dock.classList.contains("mic-muted"),
}));
const args = async (pg, cmd) => (await pg.calls(cmd)).map((c) => c.args);
const click = (pg, id) => pg.page.evaluate((id) => document.getElementById(id).click(), id);

// A pointer on a slider's track at `f` (0..1) of its width.
function pointer(pg, id, type, f) {
  return pg.page.evaluate(([id, type, f]) => {
    const track = document.getElementById(id).querySelector(".sl-track");
    const r = track.getBoundingClientRect();
    track.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 7, button: 0, clientX: r.left + f * r.width, clientY: r.top + 3 }));
  }, [id, type, f]);
}
function wheel(pg, id, deltaY) {
  return pg.page.evaluate(([id, deltaY]) => {
    document.getElementById(id).dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaY }));
  }, [id, deltaY]);
}

async function done(pg, logged = []) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

describe("volume", () => {
  test("draws the muted look when muted or at a level of at most 0.001", async () => {
    // [answer of get_volume, muted look, slider position, number]
    const cases = [
      [{ level: 0.4, muted: true }, true, "0", "0"],
      [{ level: 0.0005, muted: false }, true, "0.0005", "0"],
      [{ level: 0.001, muted: false }, true, "0.001", "0"],
      [{ level: 0.002, muted: false }, false, "0.002", "0"],
      [{ level: 0.46, muted: false }, false, "0.46", "46"],
    ];
    for (const [answer, muted, p, number] of cases) {
      const pg = await openMain({ get_volume: { value: answer } });
      assert.deepEqual(await looks(pg), { muted, p, number, micMuted: false }, JSON.stringify(answer));
      await done(pg);
    }
  });

  test("a slider drag after muting unmutes; every move is sent", async () => {
    const pg = await openMain({ get_volume: { value: { level: 0.4, muted: true } } });
    await pg.emitEvent("quab://expand");
    await click(pg, "bVol");
    assert.ok(await pg.page.evaluate(() => slVol.classList.contains("open") && !slBri.classList.contains("open")));
    await pointer(pg, "slVol", "pointerdown", 0.25);
    assert.ok(await pg.page.evaluate(() => slVol.classList.contains("drag") && quabMain.S.dragging));
    await pointer(pg, "slVol", "pointermove", 0.5);
    await pointer(pg, "slVol", "pointermove", 1.4);
    await pointer(pg, "slVol", "pointerup", 1.4);
    await pg.flush();
    assert.deepEqual(await args(pg, "set_volume"), [{ level: 0.25 }, { level: 0.5 }, { level: 1 }]);
    assert.deepEqual(await looks(pg), { muted: false, p: "1", number: "100", micMuted: false });
    assert.ok(await pg.page.evaluate(() => !slVol.classList.contains("drag") && !quabMain.S.dragging));
    // A second click on the button closes its slider.
    await click(pg, "bVol");
    assert.ok(await pg.page.evaluate(() => !slVol.classList.contains("open")));
    await done(pg);
  });

  test("the wheel steps volume by 0.02 and brightness by 0.05, over the slider or its button", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://expand");
    await wheel(pg, "slVol", -100);
    await wheel(pg, "bVol", -100);
    await wheel(pg, "bVol", 100);
    await wheel(pg, "bBri", 100);
    await wheel(pg, "slBri", -100);
    await wheel(pg, "slBri", -100);
    await pg.flush();
    const volume = (await args(pg, "set_volume")).map((a) => Math.round(a.level * 1000) / 1000);
    assert.deepEqual(volume, [0.52, 0.54, 0.52]);
    assert.deepEqual(await args(pg, "set_brightness"), [{ level: 45 }, { level: 50 }, { level: 55 }]);
    assert.equal(await pg.page.evaluate(() => slBri.querySelector(".sl-num").textContent), "55");
    await done(pg);
  });

  test("a read begun before a step, or while one is on its way, does not undo it; later reads count", async () => {
    const LATE = { value: { level: 0.5, muted: false }, delay: 100 };
    // [case, handlers, what starts the read]
    const cases = [
      ["begun before", { get_volume: LATE }, () => null],
      ["begun while on its way", { set_volume: { value: null, delay: 100 } }, (pg) => pg.page.evaluate(() => quabMain.sound.loadVol())],
    ];
    for (const [name, handlers, read] of cases) {
      const pg = await openMain();
      for (const [cmd, h] of Object.entries(handlers)) await pg.setHandler(cmd, h);
      await pg.emitEvent("quab://expand");  // reads the level
      await wheel(pg, "bVol", -100);
      await read(pg);
      await pg.flush();
      await pg.clock.runFor(100);  // every answer is in
      await pg.flush();
      assert.equal((await looks(pg)).number, "52", name);
      await wheel(pg, "bVol", -100);
      await pg.clock.runFor(100);
      const levels = (await args(pg, "set_volume")).map((a) => Math.round(a.level * 100));
      assert.deepEqual(levels, [52, 54], name);
      await pg.setHandler("get_volume", { value: { level: 0.3, muted: false } });
      await pg.page.evaluate(() => quabMain.sound.loadVol());
      await pg.flush();
      assert.equal((await looks(pg)).number, "30", name);
      await done(pg);
    }
  });

  test("a step the core refuses, or leaves unanswered for 5 s, holds reads back no longer", async () => {
    // [case, set_volume, page time after the step while reads are still left out]
    const cases = [
      ["refused", { error: "no device" }, 0],
      ["unanswered", { hold: true }, 4900],
    ];
    for (const [name, handler, held] of cases) {
      const pg = await openMain({ set_volume: handler });
      await pg.emitEvent("quab://expand");
      await wheel(pg, "bVol", -100);
      await pg.flush();
      await pg.setHandler("get_volume", { value: { level: 0.3, muted: false } });
      const read = async () => {
        await pg.page.evaluate(() => quabMain.sound.loadVol());
        await pg.flush();
        return (await looks(pg)).number;
      };
      if (held) {
        await pg.clock.runFor(held);
        assert.equal(await read(), "52", name);
      }
      await pg.clock.runFor(200);
      assert.equal(await read(), "30", name);
      await done(pg, name === "refused" ? ["[index] set_volume başarısız: no device"] : []);
    }
  });
});

describe("microphone", () => {
  test("a click flips the switch and sends it; a failure is not undone", async () => {
    for (const failing of [false, true]) {
      const pg = await openMain(failing ? { set_mic_mute: { error: "Access is denied. (0x80070005)" } } : {});
      await pg.emitEvent("quab://expand");
      await click(pg, "bMic");
      await pg.flush();
      assert.deepEqual(await args(pg, "set_mic_mute"), [{ muted: true }]);
      assert.equal((await looks(pg)).micMuted, true);
      await click(pg, "bMic");
      await pg.flush();
      assert.deepEqual(await args(pg, "set_mic_mute"), [{ muted: true }, { muted: false }]);
      assert.equal((await looks(pg)).micMuted, false);
      await done(pg, failing ? ["[index] set_mic_mute başarısız: Access is denied. (0x80070005)"] : []);
    }
  });

  test("quab://mic shows the new state in a notice while the strip is closed", async () => {
    const pg = await openMain();
    await pg.emitEvent("quab://mic", true);
    await pg.flush();
    assert.equal((await looks(pg)).micMuted, true);
    assert.equal(await pg.page.evaluate(() => pkIcon.firstElementChild.getAttribute("href")), "#i-mic-off");
    assert.ok(await pg.page.evaluate(() => dock.classList.contains("mode-peek")));
    await pg.clock.runFor(1500);
    assert.ok(await pg.page.evaluate(() => dock.classList.contains("mode-circle")));
    await done(pg);
  });
});

describe("polling", () => {
  test("volume and microphone every 2 s only while open and no slider is dragged", async () => {
    const pg = await openMain();
    const counts = async () => [(await pg.calls("get_volume")).length, (await pg.calls("get_mic_mute")).length];
    assert.deepEqual(await counts(), [1, 1]);  // at start
    await pg.clock.runFor(6000);
    assert.deepEqual(await counts(), [1, 1], "closed");
    await pg.emitEvent("quab://expand");
    await pg.flush();
    assert.deepEqual(await counts(), [2, 2], "on entering open");
    await pg.clock.runFor(2000);
    assert.deepEqual(await counts(), [3, 3]);
    await click(pg, "bVol");
    await pointer(pg, "slVol", "pointerdown", 0.3);
    await pg.clock.runFor(6000);
    assert.deepEqual(await counts(), [3, 3], "dragging");
    await pointer(pg, "slVol", "pointerup", 0.3);
    await pg.clock.runFor(2000);
    assert.deepEqual(await counts(), [4, 4]);
    await done(pg);
  });
});
