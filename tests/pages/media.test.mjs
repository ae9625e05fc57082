// The main page's media controls: polling the current media session, what is
// drawn and said about it, and the transport buttons; against the recording
// stand-in for the host and a paused page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openMainWindow, answersArrived } from "./main-window.mjs";

const OK = { value: null };
const CORE = {
  set_bounds: OK, set_hot: OK, set_fs_hide: OK, set_lang: OK,
  drag_begin: OK, drag_step: OK, drag_end: OK, open_pop: OK, media_cmd: { value: true },
  get_volume: { value: { level: 0.5, muted: false } }, get_mic_mute: { value: false },
  get_brightness: { value: 50 }, get_cam_blocked: { value: false },
  sys_stats: { value: { cpu: 0.2, ram: 0.4, battery: null, charging: false } },
};

const track = (over = {}) => ({
  title: "Song", artist: "Band", app: "Spotify.exe", playing: true, position: 30.5, duration: 215.0, thumb: null,
  ...over,
});
// A 1 x 1 PNG.
const PIXEL = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Opens the main page with `get_media` answering `session.now` (change it
// between polls) and waits for the start-up's first load.
async function openWithSession(session, { handlers = {}, ...rest } = {}) {
  const pg = await openMainWindow({ ...CORE, get_media: () => session.now, ...handlers }, rest);
  await pg.waitForCall("get_media", 1, 30000);
  await answersArrived(pg);
  return pg;
}
// One poll period of the page clock and the answer it brings.
async function poll(pg) {
  const before = (await pg.calls("get_media")).length;
  await pg.clock.runFor(1500);
  await pg.waitForCall("get_media", before + 1);
  await pg.answered();
}

const mode = (pg) => pg.page.evaluate(() => ["circle", "peek", "open"].find((m) => dock.classList.contains("mode-" + m)));
const notice = (pg) => pg.page.evaluate(() => ({
  icon: pkIcon.firstElementChild.getAttribute("href"),
  text: pkTxt.textContent,
  elements: pkTxt.querySelectorAll("*:not(.pk-sub)").length,
}));
const drawn = (pg) => pg.page.evaluate(() => ({
  hasMedia: dock.classList.contains("has-media"),
  playing: dock.classList.contains("playing"),
  tooltip: mThumb.title,
  art: mThumb.classList.contains("art") ? mArt.getAttribute("src") : null,
}));

async function done(pg) {
  assert.deepEqual(pg.errors, []);
  assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), []);
  await pg.close();
}

describe("media session", () => {
  test("the first load draws the session without a notice; polls follow every 1.5 s", async () => {
    const session = { now: track({ thumb: PIXEL }) };
    const pg = await openWithSession(session);
    assert.deepEqual(await drawn(pg), { hasMedia: true, playing: true, tooltip: "Song · Band · Spotify", art: PIXEL });
    assert.equal(await mode(pg), "circle", "no notice at start");

    session.now = null;
    await poll(pg);
    assert.deepEqual(await drawn(pg), { hasMedia: false, playing: false, tooltip: "Song · Band · Spotify", art: PIXEL });
    assert.equal(await mode(pg), "circle");
    await done(pg);
  });

  test("an answer that differs only in position or duration redraws nothing and says nothing", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session);
    // A redraw would set the tooltip again.
    await pg.page.evaluate(() => { mThumb.title = "untouched"; });
    session.now = track({ position: 99.25, duration: 300.0 });
    await poll(pg);
    assert.equal(await pg.page.evaluate(() => mThumb.title), "untouched");
    assert.equal(await mode(pg), "circle");
    await done(pg);
  });

  test("a new track and a changed play state are told once each; an empty title is an unknown track", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session);

    session.now = track({ title: "Other", artist: "Singer" });
    await poll(pg);
    assert.equal(await mode(pg), "peek");
    assert.deepEqual(await notice(pg), { icon: "#i-note", text: "Other  Singer", elements: 0 });

    await pg.clock.runFor(2300);
    assert.equal(await mode(pg), "circle");
    session.now = track({ title: "Other", artist: "Singer", playing: false });
    await poll(pg);
    assert.deepEqual(await notice(pg), { icon: "#i-pause", text: "Paused  Other", elements: 0 });
    assert.equal((await drawn(pg)).playing, false);

    await pg.clock.runFor(2300);
    session.now = track({ title: "", artist: "Singer", playing: false });
    await poll(pg);
    assert.deepEqual(await notice(pg), { icon: "#i-note", text: "Unknown track  Singer", elements: 0 });
    await done(pg);
  });

  test("no notice while dictation listens, nor over the open strip", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session);
    await pg.page.evaluate(() => { quabMain.tools.listening = true; });
    session.now = track({ title: "Two" });
    await poll(pg);
    assert.equal(await mode(pg), "circle");
    await pg.page.evaluate(() => { quabMain.tools.listening = false; });

    await pg.emitEvent("quab://expand");
    session.now = track({ title: "Three" });
    await poll(pg);
    assert.equal(await mode(pg), "open");
    assert.equal((await drawn(pg)).tooltip, "Three · Band · Spotify");
    await done(pg);
  });

  test("titles and artists from other programs are shown as text, never as markup", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session);
    const title = '<img src=x onerror="window.pwned=1">Song & <b>Dance</b>';
    session.now = track({ title, artist: "<i>Band</i>", app: "<svg onload=alert(1)>" });
    await poll(pg);
    assert.deepEqual(await notice(pg), { icon: "#i-note", text: title + "  <i>Band</i>", elements: 0 });
    assert.equal((await drawn(pg)).tooltip, title + " · <i>Band</i> · <svg onload=alert(1)>");
    assert.equal(await pg.page.evaluate(() => window.pwned), undefined);
    await done(pg);
  });

  test("the application's name comes from the session's source id", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session);
    const cases = [
      ["Microsoft.ZuneMusic_8wekyb3d8bbwe!Microsoft.ZuneMusic", "Media Player"],  // "zune" before "music"
      ["AppleInc.AppleMusicWin_nzyj5cx40ttqa!App", "Music"],                      // "music" before "apple"
      ["MSEdge", "Edge"],
      ["org.mpris.MediaPlayer2.vlc", "VLC"],
      ["Some.Vendor_abc!Player", "Player"],
      ["C:\\Program Files\\foobar2000\\foobar2000.EXE", "foobar2000"],
      ["Vendor!Dir\\Tool.exe.exe", "Tool.exe"],
      ["", "Media"],
      ["Vendor!", "Media"],
      ["a".repeat(30) + ".exe", "a".repeat(24)],
      ["ğ".repeat(25), "ğ".repeat(24)],
    ];
    let n = 0;
    for (const [app, name] of cases) {
      // The title changes too: a new application alone redraws nothing.
      session.now = track({ title: `Song ${++n}`, app });
      await poll(pg);
      assert.equal((await drawn(pg)).tooltip, `Song ${n} · Band · ${name}`, app);
    }
    await done(pg);
  });

  test("the transport buttons and the more card's actions steer the session", async () => {
    const session = { now: track({ playing: false }) };
    const pg = await openWithSession(session);
    await pg.emitEvent("quab://expand");

    await pg.page.evaluate(() => bPlay.click());
    assert.equal((await drawn(pg)).playing, true, "flipped at once");
    await pg.flush();
    assert.deepEqual((await pg.calls("media_cmd")).map((c) => c.args), [{ cmd: "toggle" }]);
    const loads = (await pg.calls("get_media")).length;
    await pg.clock.runFor(349);
    assert.equal((await pg.calls("get_media")).length, loads);
    await pg.clock.runFor(1);
    await pg.waitForCall("get_media", loads + 1);
    await pg.clock.runFor(850);
    await pg.waitForCall("get_media", loads + 2);
    await pg.answered();
    assert.equal((await drawn(pg)).playing, false, "the session's own answer wins");

    await pg.page.evaluate(() => bNext.click());
    await pg.emitEvent("quab://action", "prev");
    await pg.flush();
    assert.deepEqual((await pg.calls("media_cmd")).map((c) => c.args.cmd), ["toggle", "next", "prev"]);
    assert.ok(await pg.page.evaluate(() => bPlay.classList.contains("flash")), "the more card's action flashes play");
    await done(pg);
  });

  test("without a session a toggle flips nothing, and the media controls stay hidden", async () => {
    const session = { now: null };
    const pg = await openWithSession(session);
    await pg.emitEvent("quab://action", "toggle");
    await pg.flush();
    assert.deepEqual(await drawn(pg), { hasMedia: false, playing: false, tooltip: "", art: null });
    assert.deepEqual((await pg.calls("media_cmd")).map((c) => c.args.cmd), ["toggle"]);
    await done(pg);
  });

  test("a failed load keeps what was drawn", async () => {
    const session = { now: track() };
    const pg = await openWithSession(session, { handlers: {} });
    await pg.setHandler("get_media", { error: "boom" });
    await poll(pg);
    assert.equal((await drawn(pg)).hasMedia, true);
    assert.equal(await mode(pg), "circle");
    assert.deepEqual(pg.errors, []);
    await pg.close();
  });
});

describe("overlapping loads", () => {
  // From now on every get_media waits until the test answers it: answer(i, value)
  // settles the i-th of them (0 = the first after this call).
  async function holdLoads(pg) {
    const held = [];
    await pg.setHandler("get_media", () => new Promise((resolve) => held.push(resolve)));
    const asked = async (n) => {
      for (const end = Date.now() + 5000; held.length < n;) {
        if (Date.now() > end) throw new Error(`get_media asked ${held.length} times, waited for ${n}`);
        await new Promise((r) => setTimeout(r, 10));
      }
    };
    return {
      asked,
      async answer(i, value) {
        await asked(i + 1);
        held[i](value);
        held[i] = null;
        await answersArrived(pg, held.filter(Boolean).length);
      },
    };
  }

  test("an older answer that comes after a newer one is dropped", async () => {
    const session = { now: track({ title: "Old" }) };
    const pg = await openWithSession(session);
    const loads = await holdLoads(pg);
    await pg.clock.runFor(1600);   // the poll asks and waits
    await pg.emitEvent("quab://expand");
    await loads.asked(2);          // so does the load on opening the strip
    await pg.emitEvent("quab://toggle");
    await loads.answer(1, track({ title: "New" }));
    await loads.answer(0, track({ title: "Old" }));
    assert.equal((await drawn(pg)).tooltip, "New · Band · Spotify");
    assert.deepEqual(await notice(pg), { icon: "#i-note", text: "New  Band", elements: 0 });
    await done(pg);
  });

  test("answers slower than the poll still show each new track", async () => {
    const session = { now: track({ title: "Start" }) };
    const pg = await openWithSession(session);
    // Each answer comes 2 s after its question, after the next poll has asked.
    // Three periods per title: at least one of its answers is in by their end,
    // and the last answer in is one of its own.
    for (const title of ["One", "Two", "Three"]) {
      await pg.setHandler("get_media", { value: track({ title }), delay: 2000 });
      for (let i = 0; i < 3; i++) {
        await pg.clock.runFor(1500);
        await pg.flush();
      }
      assert.equal((await drawn(pg)).tooltip, `${title} · Band · Spotify`);
    }
    await done(pg);
  });

  test("an answer asked for before play/pause does not undo its flip", async () => {
    const session = { now: track({ playing: true }) };
    const pg = await openWithSession(session);
    const loads = await holdLoads(pg);
    await pg.clock.runFor(1600);   // a poll is waiting for the session
    await pg.page.evaluate(() => bPlay.click());
    assert.equal((await drawn(pg)).playing, false, "flipped at once");
    await loads.answer(0, track({ playing: true }));
    assert.equal((await drawn(pg)).playing, false, "the poll's answer came from before the command");
    assert.equal(await mode(pg), "circle", "and says nothing");
    await pg.clock.runFor(400);    // the reload after the command
    await loads.answer(1, track({ playing: false }));
    assert.equal((await drawn(pg)).playing, false);
    assert.equal(await mode(pg), "circle");
    await done(pg);
  });
});
