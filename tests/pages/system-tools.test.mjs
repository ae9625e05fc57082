// The main page's brightness, camera and system-ring tools, against the
// recording stand-in for the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { pressAt } from "./harness.mjs";
import { openMainWindow } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK, open_pop: OK,
  get_cam_blocked: { value: false }, sys_stats: { value: { cpu: 0.25, ram: 0.5, battery: null, charging: false } },
  get_brightness: { value: 50 }, set_brightness: OK, set_cam_blocked: OK,
  get_media: OK, get_volume: { value: { level: 0.5, muted: false } }, get_mic_mute: { value: false },
};
const FHD = { name: "fhd", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
const AT = { x: 929, y: 14 };

const openMain = ({ handlers = {}, stored = {} } = {}) => openMainWindow({ ...CORE, ...handlers }, { at: AT, monitors: [FHD], stored });

const count = async (pg, cmd) => (await pg.calls(cmd)).length;
const expand = async (pg) => { await pg.emitEvent("quab://expand", null); await pg.flush(); await pg.flush(); };
const collapse = async (pg) => { await pg.emitEvent("quab://toggle", null); await pg.flush(); };
const el = (pg, id, fn) => pg.page.evaluate(([id, fn]) => new Function("e", "return " + fn)(document.getElementById(id)), [id, fn]);
const docked = (pg, cls) => pg.page.evaluate((c) => dock.classList.contains(c), cls);
const notice = (pg) => pg.page.evaluate(() => pkTxt.textContent);

async function done(pg, { logged = [] } = {}) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), logged);
  await pg.close();
}

describe("brightness", () => {
  test("is read on entering the strip at most once per 15 s from the call's start, failures included", async () => {
    const pg = await openMain({ handlers: { get_brightness: { value: 37, delay: 1000 } } });
    assert.equal(await count(pg, "get_brightness"), 0);  // not at start
    await expand(pg);
    assert.equal(await count(pg, "get_brightness"), 1);
    await pg.clock.runFor(1000);  // the answer
    await pg.flush();
    assert.equal(await el(pg, "slBri", "e.querySelector('.sl-num').textContent"), "37");
    await collapse(pg);
    await pg.clock.runFor(13999);  // 14.999 s after the call began, 13.999 after its answer
    await expand(pg);
    assert.equal(await count(pg, "get_brightness"), 1);
    await collapse(pg);
    await pg.setHandler("get_brightness", { error: "worker gone" });
    await pg.clock.runFor(1);
    await expand(pg);
    assert.equal(await count(pg, "get_brightness"), 2);
    await collapse(pg);
    await pg.clock.runFor(10000);
    await expand(pg);
    assert.equal(await count(pg, "get_brightness"), 2);  // the failed call counted too
    assert.equal(await el(pg, "bBri", "e.classList.contains('na')"), true);
    await done(pg, { logged: ["[index] get_brightness başarısız: worker gone"] });
  });

  test("null disables the button with its own tooltip; a number enables it again", async () => {
    const pg = await openMain({ handlers: { get_brightness: { value: null } } });
    assert.equal(await el(pg, "bBri", "e.title"), "Screen brightness, scroll to adjust");
    await expand(pg);
    assert.equal(await el(pg, "bBri", "e.classList.contains('na')"), true);
    assert.equal(await el(pg, "bBri", "e.title"), "This display has no brightness control");
    assert.equal(await el(pg, "bBri", "getComputedStyle(e).pointerEvents"), "none");
    assert.equal(await el(pg, "slBri", "e.querySelector('.sl-num').textContent"), "50");  // level kept
    await collapse(pg);
    await pg.setHandler("get_brightness", { value: 80 });
    await pg.clock.runFor(15000);
    await expand(pg);
    assert.equal(await el(pg, "bBri", "e.classList.contains('na')"), false);
    assert.equal(await el(pg, "bBri", "e.title"), "Screen brightness, scroll to adjust");
    assert.equal(await el(pg, "slBri", "e.querySelector('.sl-num').textContent"), "80");
    await done(pg);
  });

  test("the button opens its slider, whose drag and wheel set the level", async () => {
    const pg = await openMain();
    await expand(pg);
    await pg.page.evaluate(() => document.getElementById("bBri").click());
    await pg.flush();
    assert.equal(await el(pg, "slBri", "e.classList.contains('open')"), true);
    assert.equal(await el(pg, "slVol", "e.classList.contains('open')"), false);
    await pg.animationsEnded();  // the slider has opened and the strip stands still
    const box = await el(pg, "slBri", "e.querySelector('.sl-track').getBoundingClientRect().toJSON()");
    const [quarter, most] = [pressAt(box, 0.25), pressAt(box, 0.8)];
    await pg.page.mouse.move(quarter.x, quarter.y);
    await pg.page.mouse.down();
    assert.equal(await docked(pg, "mode-open"), true);
    await pg.page.mouse.move(most.x, most.y);
    await pg.page.mouse.move(box.right + box.width, most.y);  // past the end
    await pg.page.mouse.up();
    await pg.flush();
    const levels = (await pg.calls("set_brightness")).map((c) => c.args.level);
    assert.deepEqual(levels, [quarter.level, most.level, 100]);
    await pg.page.evaluate(() => document.getElementById("bBri")
      .dispatchEvent(new WheelEvent("wheel", { deltaY: 100, bubbles: true, cancelable: true })));
    assert.equal((await pg.calls("set_brightness")).at(-1).args.level, 95);
    await pg.page.evaluate(() => document.getElementById("bBri").click());
    await pg.flush();
    assert.equal(await el(pg, "slBri", "e.classList.contains('open')"), false);
    await done(pg);
  });

  test("a read answered after a wheel step does not undo it", async () => {
    const pg = await openMain({ handlers: { get_brightness: { value: 50, delay: 100 } } });
    await expand(pg);  // reads the level
    await pg.page.evaluate(() => document.getElementById("bBri")
      .dispatchEvent(new WheelEvent("wheel", { deltaY: 100, bubbles: true, cancelable: true })));
    await pg.clock.runFor(100);
    await pg.flush();
    assert.equal(await el(pg, "slBri", "e.querySelector('.sl-num').textContent"), "45");
    assert.deepEqual((await pg.calls("set_brightness")).map((c) => c.args.level), [45]);
    await done(pg);
  });
});

describe("camera", () => {
  test("is loaded at start; a click flips it and shows the new state", async () => {
    const pg = await openMain({ handlers: { get_cam_blocked: { value: true } } });
    assert.equal(await docked(pg, "cam-off"), true);
    await pg.page.evaluate(() => document.getElementById("bCam").click());
    await pg.flush();
    assert.deepEqual((await pg.calls("set_cam_blocked")).map((c) => c.args), [{ blocked: false }]);
    assert.equal(await docked(pg, "cam-off"), false);
    assert.equal(await notice(pg), "Camera on");
    await pg.emitEvent("quab://cam", true);
    await pg.flush();
    assert.equal(await docked(pg, "cam-off"), true);
    assert.match(await notice(pg), /^Camera off/);
    await done(pg);
  });

  test("a failed write rolls the switch back with its notice", async () => {
    const pg = await openMain({ handlers: { set_cam_blocked: { error: "Access is denied. (0x80070005)" } } });
    assert.equal(await docked(pg, "cam-off"), false);
    await pg.page.evaluate(() => document.getElementById("bCam").click());
    await pg.flush();
    await pg.flush();
    assert.equal(await docked(pg, "cam-off"), false);
    assert.equal(await notice(pg), "Couldn't change the camera setting");
    await done(pg, { logged: ["[index] set_cam_blocked başarısız: Access is denied. (0x80070005)"] });
  });
});

describe("system ring", () => {
  // The segments of the drawn gradient: [colour, from, to] of each coloured stop.
  const segments = (pg) => pg.page.evaluate(() => {
    const g = document.getElementById("sysRing").style.getPropertyValue("--ring-grad");
    const out = [];
    for (const m of g.matchAll(/(#[0-9a-f]{6}) ([\d.]+)deg ([\d.]+)deg/g)) out.push([m[1], +m[2], +m[3]]);
    return { from: /from (-?\d+)deg/.exec(g)?.[1], stops: out };
  });
  const loadWith = async (pg, stats) => {
    await pg.setHandler("sys_stats", { value: stats });
    await pg.page.evaluate(() => window.quabMain.tools.loadStats());
    await pg.flush();
  };

  test("colours and segments follow the figures", async () => {
    const pg = await openMain();
    const RED = "#e2481f";
    // [case, stats, colours in order, low battery]
    const cases = [
      ["battery 20 % not charging is low", { cpu: 0.1, ram: 0.2, battery: 20, charging: false }, [RED, "#ff9a2e", "#3ba6e5"], true],
      ["battery 21 % is not", { cpu: 0.1, ram: 0.2, battery: 21, charging: false }, ["#4cbb6c", "#ff9a2e", "#3ba6e5"], false],
      ["charging at 5 %", { cpu: 0.1, ram: 0.2, battery: 5, charging: true }, ["#2ecc71", "#ff9a2e", "#3ba6e5"], false],
      ["CPU 0.85 and RAM 0.9 stay", { cpu: 0.85, ram: 0.9, battery: null, charging: false }, ["#ff9a2e", "#3ba6e5"], false],
      ["CPU 0.851 and RAM 0.91 turn red", { cpu: 0.851, ram: 0.91, battery: null, charging: false }, [RED, RED], false],
    ];
    for (const [name, stats, colours, low] of cases) {
      await loadWith(pg, stats);
      const { stops } = await segments(pg);
      assert.deepEqual(stops.map((s) => s[0]), colours, name);
      assert.equal(await docked(pg, "low-batt"), low, name);
    }
    await done(pg);
  });

  test("three segments of 120° or, without a battery, two of 180°, each with a 7° gap", async () => {
    const pg = await openMain();
    await loadWith(pg, { cpu: 0.5, ram: 0.5, battery: 100, charging: true });
    let g = await segments(pg);
    assert.equal(g.from, "-60");
    assert.deepEqual(g.stops, [["#2ecc71", 3.5, 116.5], ["#ff9a2e", 123.5, 180], ["#3ba6e5", 243.5, 300]]);
    assert.equal(await pg.page.evaluate(() => quab.title), "Battery 100% (charging) · CPU %50 · RAM %50");
    await loadWith(pg, { cpu: 0, ram: 0.37, battery: null, charging: false });
    g = await segments(pg);
    assert.deepEqual(g.stops, [["#ff9a2e", 3.5, 3.5], ["#3ba6e5", 183.5, 247.51]]);
    assert.equal(await pg.page.evaluate(() => quab.title), "CPU %0 · RAM %37");
    assert.equal(await pg.page.evaluate(() => quab.classList.contains("show-ring")), true);
    await pg.setHandler("sys_stats", { error: "gone" });
    await pg.page.evaluate(() => window.quabMain.tools.loadStats());
    await pg.flush();
    assert.equal((await segments(pg)).stops.length, 2);  // a failed call changes nothing
    await done(pg, { logged: ["[index] sys_stats başarısız: gone"] });
  });

  test("is asked at start, 600 ms later and every 2 s while on; never while off", async () => {
    let pg = await openMain();
    assert.equal(await count(pg, "sys_stats"), 1);
    await pg.clock.runFor(600);
    assert.equal(await count(pg, "sys_stats"), 2);
    await pg.clock.runFor(2000 * 3 - 600);
    assert.equal(await count(pg, "sys_stats"), 5);
    await done(pg);

    pg = await openMain({ stored: { ring: false } });
    await pg.clock.runFor(10000);
    assert.equal(await count(pg, "sys_stats"), 0);
    assert.equal(await docked(pg, "ring-off"), true);
    await done(pg);
  });
});
