// The main page's dictation: the voice button, what each quab://voice stage
// shows, the level polling and wave while recording, and the auto-stop;
// against the recording stand-in for the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow, answersArrived } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, get_media: OK,
  drag_begin: OK, drag_step: OK, drag_end: OK, open_pop: OK,
  get_volume: { value: { level: 0.5, muted: false } }, get_mic_mute: { value: false },
  get_brightness: { value: 50 }, get_cam_blocked: { value: false },
  sys_stats: { value: { cpu: 0.2, ram: 0.4, battery: null, charging: false } },
  voice_toggle: OK, voice_level: { value: 0.5 },
};

const openMain = (handlers = {}) => openMainWindow({ ...CORE, ...handlers });
async function voice(pg, payload) {
  await pg.emitEvent("quab://voice", payload);
  await answersArrived(pg);
}

const look = (pg) => pg.page.evaluate(() => ({
  mode: ["circle", "peek", "open"].find((m) => dock.classList.contains("mode-" + m)),
  recording: dock.classList.contains("recording"),
  listening: dock.classList.contains("listening"),
  levelRing: quab.classList.contains("show-level"),
  label: bVoice.querySelector(".lb").textContent,
  tooltip: bVoice.title,
  icon: pkIcon.firstElementChild.getAttribute("href"),
  notice: pkTxt.textContent,
}));
const toggles = async (pg) => (await pg.calls("voice_toggle")).length;
const levelPolls = async (pg) => (await pg.calls("voice_level")).length;

async function done(pg, logged = []) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

const IDLE = { recording: false, levelRing: false, label: "Dictate", tooltip: "Voice typing, works offline (Ctrl+Alt+V)" };

describe("dictation stages", () => {
  test("each quab://voice state shows its notice and look", async () => {
    const pg = await openMain();
    // [payload, expected look (partial)]
    const steps = [
      [{ state: "rec" }, { mode: "peek", recording: true, listening: true, levelRing: true, label: "Stop",
        tooltip: "Stop recording and transcribe (Ctrl+Alt+V)", icon: "#i-dictate",
        notice: "Listening…  press again when you're done" }],
      [{ state: "busy" }, { ...IDLE, listening: true, icon: "#i-dictate", notice: "Transcribing…" }],
      [{ state: "done", text: "Merhaba. nasılsın?" }, { ...IDLE, listening: false, icon: "#i-check", notice: "Typed  Merhaba. nasılsın?" }],
      [{ state: "dl", mb: 12, total: 190 }, { icon: "#i-down", notice: "Downloading the voice model  12 / ~190 MB · one time only" }],
      [{ state: "ready" }, { icon: "#i-check", notice: "Voice model ready  press again to dictate" }],
      [{ state: "rec" }, { recording: true, listening: true }],
      [{ state: "empty" }, { ...IDLE, listening: false, icon: "#i-warn", notice: "No speech heard" }],
      [{ state: "rec" }, { recording: true }],
      [{ state: "error", text: "No microphone found" }, { ...IDLE, listening: false, icon: "#i-warn", notice: "No microphone found" }],
      [{ state: "error" }, { icon: "#i-warn", notice: "Dictation error" }],
    ];
    for (const [payload, expected] of steps) {
      await voice(pg, payload);
      const got = await look(pg);
      for (const [k, v] of Object.entries(expected)) assert.equal(got[k], v, `${JSON.stringify(payload)}: ${k}`);
    }
    await done(pg);
  });

  test("notices last as long as their stage says", async () => {
    const pg = await openMain();
    // [payload, still shown just before, gone at]
    const cases = [
      [{ state: "done", text: "x" }, 2599, 2600],
      [{ state: "empty" }, 2199, 2200],
      [{ state: "ready" }, 3499, 3500],
      [{ state: "error", text: "x" }, 3999, 4000],
      [{ state: "dl", mb: 1, total: 190 }, 599999, 600000],
    ];
    for (const [payload, before, at] of cases) {
      await voice(pg, payload);
      await pg.clock.runFor(before);
      assert.equal((await look(pg)).mode, "peek", JSON.stringify(payload));
      await pg.clock.runFor(at - before);
      assert.equal((await look(pg)).mode, "circle", JSON.stringify(payload));
    }
    await done(pg);
  });

  test("the button toggles dictation; a failed call says so", async () => {
    const pg = await openMain({ voice_toggle: { error: "no" } });
    await pg.page.evaluate(() => bVoice.click());
    await answersArrived(pg);
    assert.equal(await toggles(pg), 1);
    const got = await look(pg);
    assert.equal(got.icon, "#i-warn");
    assert.equal(got.notice, "Couldn't start dictation");
    await pg.clock.runFor(2500);
    assert.equal((await look(pg)).mode, "circle");
    await done(pg, ["[index] voice_toggle başarısız: no"]);
  });
});

describe("while recording", () => {
  test("the level is polled every 60 ms into the ring and the wave, and stops with the recording", async () => {
    const pg = await openMain();
    await voice(pg, { state: "rec" });
    const before = await levelPolls(pg);
    await pg.clock.runFor(600);
    await answersArrived(pg);
    const polled = (await levelPolls(pg)) - before;
    assert.ok(polled >= 9 && polled <= 10, `${polled} polls in 600 ms`);
    const drawn = await pg.page.evaluate(() => ({
      ring: Number(lvRing.style.getPropertyValue("--p")),
      lv: Number(quab.style.getPropertyValue("--lv")),
    }));
    assert.equal(drawn.ring, 0.5);
    assert.ok(drawn.lv > 0.4 && drawn.lv <= 0.5, `wave level ${drawn.lv} moves halfway each poll`);

    await voice(pg, { state: "busy" });
    const stopped = await levelPolls(pg);
    await pg.clock.runFor(600);
    await answersArrived(pg);
    assert.equal(await levelPolls(pg), stopped);
    assert.equal(await pg.page.evaluate(() => Number(quab.style.getPropertyValue("--lv"))), 0);
    await done(pg);
  });

  test("a recording nobody stops is stopped once at 120 s", async () => {
    const pg = await openMain();
    await voice(pg, { state: "rec" });
    await voice(pg, { state: "rec" });  // a second report of the same recording moves nothing
    await pg.clock.runFor(119999);
    await answersArrived(pg);
    assert.equal(await toggles(pg), 0);
    await pg.clock.runFor(1);
    await answersArrived(pg);
    assert.equal(await toggles(pg), 1);
    await pg.clock.runFor(240000);
    await answersArrived(pg);
    assert.equal(await toggles(pg), 1);
    await done(pg);
  });

  test("busy, done, empty and error cancel the auto-stop", async () => {
    for (const end of [{ state: "busy" }, { state: "done", text: "x" }, { state: "empty" }, { state: "error", text: "x" }]) {
      const pg = await openMain();
      await voice(pg, { state: "rec" });
      await pg.clock.runFor(1000);
      await voice(pg, end);
      await pg.clock.runFor(200000);
      await answersArrived(pg);
      assert.equal(await toggles(pg), 0, end.state);
      assert.equal((await look(pg)).recording, false, end.state);
      await done(pg);
    }
  });
});
