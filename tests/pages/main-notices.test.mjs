// The main page's notices against the pointer: how long a notice stays, what
// follows it, and the strip it replaced; against the recording stand-in for
// the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow, answersArrived } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, get_media: OK, open_pop: OK,
  drag_begin: OK, drag_step: OK, drag_end: OK,
  get_volume: { value: { level: 0.5, muted: false } }, get_mic_mute: { value: false },
  get_brightness: { value: 50 }, get_cam_blocked: { value: false }, set_cam_blocked: OK,
  sys_stats: { value: { cpu: 0.2, ram: 0.4, battery: null, charging: false } },
  voice_toggle: OK, voice_level: { value: 0.5 }, note_new: { value: "20260105-090000" },
};

const openMain = (handlers = {}) => openMainWindow({ ...CORE, ...handlers });
async function emit(pg, event, payload) {
  await pg.emitEvent(event, payload);
  await answersArrived(pg);
}
async function hover(pg, inside) {
  await emit(pg, "quab://hover", inside);
}
async function press(pg, id) {
  await pg.page.evaluate((id) => document.getElementById(id).click(), id);
  await answersArrived(pg);
}

const look = (pg) => pg.page.evaluate(() => ({
  mode: ["circle", "peek", "open"].find((m) => dock.classList.contains("mode-" + m)),
  pinned: dock.classList.contains("pinned"),
  notice: pkTxt.textContent,
}));
async function expectLook(pg, expected, what) {
  const got = await look(pg);
  for (const [k, v] of Object.entries(expected)) assert.equal(got[k], v, `${what}: ${k}`);
}

async function done(pg, logged = []) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

const CAM_OFF = "Camera off  apps can't use it";

describe("a notice whose time is up", () => {
  test("closes a strip it replaced, pinned or not, and the next hover opens one that closes on leaving", async () => {
    const pg = await openMain();
    await emit(pg, "quab://expand");
    await expectLook(pg, { mode: "open", pinned: true }, "clicked open");
    await emit(pg, "quab://cam", true);
    await expectLook(pg, { mode: "peek", notice: CAM_OFF }, "the camera switched by its shortcut");
    await pg.clock.runFor(3000);
    await expectLook(pg, { mode: "circle", pinned: false }, "the notice ran out with the pointer away");

    await hover(pg, true);
    await pg.clock.runFor(300);
    await expectLook(pg, { mode: "open", pinned: false }, "hovered");
    await hover(pg, false);
    await pg.clock.runFor(1000);
    await expectLook(pg, { mode: "circle" }, "left");

    // Hovering while the notice still shows opens a strip that is not pinned either.
    await emit(pg, "quab://expand");
    await emit(pg, "quab://cam", false);
    await hover(pg, true);
    await pg.clock.runFor(300);
    await expectLook(pg, { mode: "open", pinned: false }, "hovered over the notice");
    await hover(pg, false);
    await pg.clock.runFor(1000);
    await expectLook(pg, { mode: "circle" }, "left again");
    await done(pg);
  });

  test("gives way to the strip while the pointer rests on it, and leaving then closes it", async () => {
    // [case, how the strip was opened]
    const cases = [
      ["pinned strip", async (pg) => {
        await emit(pg, "quab://expand");
        await hover(pg, true);
      }],
      ["strip opened by hovering", async (pg) => {
        await hover(pg, true);
        await pg.clock.runFor(300);
      }],
    ];
    for (const [name, open] of cases) {
      const pg = await openMain();
      await open(pg);
      await expectLook(pg, { mode: "open" }, name);
      await emit(pg, "quab://cam", true);
      await expectLook(pg, { mode: "peek", notice: CAM_OFF }, name);
      await pg.clock.runFor(3000);
      await expectLook(pg, { mode: "open", pinned: false }, `${name}: the time ran out under the pointer`);
      await hover(pg, false);
      await pg.clock.runFor(1000);
      await expectLook(pg, { mode: "circle" }, `${name}: left`);
      await done(pg);
    }
  });

  test("gives way to the closed mascot when a click closed the strip under the pointer", async () => {
    const pg = await openMain();
    await emit(pg, "quab://expand");
    await hover(pg, true);
    await pg.page.mouse.move(31, 31);
    await pg.page.mouse.down();
    await pg.page.mouse.up();
    await answersArrived(pg);
    await expectLook(pg, { mode: "circle" }, "closed by a click");
    await emit(pg, "quab://cam", false);
    await pg.clock.runFor(3000);
    await expectLook(pg, { mode: "circle", pinned: false }, "the pointer has not left since the click");
    await done(pg);
  });
});

describe("a notice lasts its time", () => {
  test("after the pointer leaves the bar that shrank to it", async () => {
    const pg = await openMain();
    await hover(pg, true);
    await pg.clock.runFor(300);
    await press(pg, "bCam");
    await expectLook(pg, { mode: "peek", notice: CAM_OFF }, "the camera button");
    await hover(pg, false);  // the bar is now only as wide as the notice
    await pg.clock.runFor(1000);
    await expectLook(pg, { mode: "peek", notice: CAM_OFF }, "well after the leave's 450 ms");
    await pg.clock.runFor(1600);
    await expectLook(pg, { mode: "circle" }, "past its 2200 ms");
    await done(pg);
  });

  test("while dictation listens, leaving the strip shows the listening notice again", async () => {
    const pg = await openMain();
    await emit(pg, "quab://voice", { state: "rec" });
    const listening = "Listening…  press again when you're done";
    await expectLook(pg, { mode: "peek", notice: listening }, "recording");
    await hover(pg, true);
    await pg.clock.runFor(300);
    await expectLook(pg, { mode: "open" }, "hovered over the notice");
    await hover(pg, false);
    await pg.clock.runFor(1000);
    await expectLook(pg, { mode: "peek", notice: listening }, "left");
    await pg.clock.runFor(60000);
    await expectLook(pg, { mode: "peek", notice: listening }, "a minute later");
    await done(pg);
  });
});

test("a new note that fails from the open strip's note button says so", async () => {
  const pg = await openMain({ note_new: { error: "not oluşturulamadı" } });
  await emit(pg, "quab://expand");
  await press(pg, "bNote");
  await expectLook(pg, { mode: "peek", notice: "Couldn't create the note" }, "the note button");
  await done(pg, ["[index] note_new başarısız: not oluşturulamadı"]);
});

test("a notice updated while it shows changes its text in place; another notice pops in", async () => {
  const pg = await openMain();
  // Counts every start of the notice's pop-in.
  await pg.page.evaluate(() => {
    window.pops = 0;
    const classes = document.getElementById("peek").classList;
    classes.add = function (...names) {
      if (names.includes("pop")) window.pops++;
      return DOMTokenList.prototype.add.apply(this, names);
    };
  });
  const pops = () => pg.page.evaluate(() => window.pops);
  await emit(pg, "quab://voice", { state: "dl", mb: 10, total: 190 });
  assert.equal(await pops(), 1);
  for (const mb of [20, 30]) {
    await emit(pg, "quab://voice", { state: "dl", mb, total: 190 });
    await expectLook(pg, { mode: "peek", notice: `Downloading the voice model  ${mb} / ~190 MB · one time only` }, `${mb} MB`);
  }
  assert.equal(await pops(), 1, "the progress did not replay the pop-in");
  await emit(pg, "quab://voice", { state: "ready" });
  assert.equal(await pops(), 2, "a new notice pops in");
  await done(pg);
});
