// The cards page against the recording stand-in for the host and a paused
// page clock.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openPage, pressAt } from "./harness.mjs";

const NOW = Date.UTC(2026, 0, 5, 9, 0, 0);  // the page clock at load
const NOW_S = NOW / 1000;
const CORE = {
  pop_view: { value: "" },
  clip_list: { value: [] }, clip_delete: { value: null }, clip_paste: { value: null }, clip_clear: { value: null },
  notes_list: { value: [] }, note_open: { value: null }, note_delete: { value: null }, note_new: { value: null },
  open_notes_folder: { value: null },
  get_volume: { value: { level: 0.5, muted: false } }, set_volume: { value: null }, set_mute: { value: null },
  audio_outputs: { value: [] }, set_output: { value: null }, app_volumes: { value: [] }, set_app_volume: { value: null },
  get_brightness: { value: 70 }, set_brightness: { value: null },
  get_autostart: { value: false }, set_autostart: { value: null }, set_fs_hide: { value: null },
  open_log: { value: null }, open_shots_folder: { value: null }, quit_app: { value: null }, web_search: { value: null },
  log_js: { value: null },
};

// Opens the cards page in its window "pop"; `stored` holds settings by name.
async function openPop({ handlers = {}, stored = {}, ...rest } = {}) {
  const storage = {};
  for (const [k, v] of Object.entries(stored)) storage["quab." + k] = JSON.stringify(v);
  const pg = await openPage("pop.html", {
    label: "pop",
    clock: { time: NOW },
    viewport: { width: 330, height: 500 },
    storage,
    handlers: { ...CORE, ...handlers },
    ...rest,
  });
  await pg.waitForCall("pop_view", 1, 30000);
  await pg.flush();
  return pg;
}

// The payloads the page emitted under `name`, in order.
const emitted = async (pg, name) =>
  (await pg.calls("host:event.emit")).filter((c) => c.args.event === name).map((c) => c.args.payload);
const commands = async (pg) => (await pg.calls()).map((c) => c.cmd).filter((c) => c !== "log_js");
const visible = (pg) => pg.windowState().then((w) => w.visible);
const shownView = (pg) => pg.page.evaluate(() => Array.from(document.querySelectorAll(".view.on")).map((v) => v.id));
async function showCard(pg, view) {
  await pg.emitEvent("pop://view", view);
  await pg.flush();
  await pg.flush();
}
// Lets the pop-out run its 160 ms and the window hide.
async function settleHide(pg) {
  await pg.clock.runFor(160);
  await pg.flush();
  await pg.flush();
}
const click = (pg, selector) => pg.page.evaluate((s) => document.querySelector(s).click(), selector);
const textOf = (pg, selector) => pg.page.evaluate((s) => document.querySelector(s).textContent, selector);

async function done(pg) {
  assert.deepEqual(pg.errors, []);
  await pg.close();
}

describe("showing and hiding", () => {
  test("a card shows on pop://view and hides once, 160 ms after the focus is lost", async () => {
    const pg = await openPop();
    assert.deepEqual(await shownView(pg), []);
    await showCard(pg, "clip");
    assert.deepEqual(await shownView(pg), ["v-clip"]);
    assert.deepEqual(await emitted(pg, "pop://state"), ["clip"]);
    assert.equal((await pg.calls("clip_list")).length, 1);

    // The host reports the lost activation; Escape and pop://close meanwhile add nothing.
    await pg.emitEvent("window://focus", false);
    await pg.page.keyboard.press("Escape");
    await pg.emitEvent("pop://close");
    await pg.clock.runFor(159);
    await pg.flush();
    assert.equal(await visible(pg), true);
    await settleHide(pg);
    assert.equal(await visible(pg), false);
    assert.deepEqual((await pg.windowOps()).filter((o) => o.op === "hide").length, 1);
    assert.deepEqual(await emitted(pg, "pop://state"), ["clip", null]);

    // The hidden window's own focus loss and a later pop://close do nothing.
    await pg.emitEvent("window://focus", false);
    await pg.emitEvent("pop://close");
    await settleHide(pg);
    assert.deepEqual(await emitted(pg, "pop://state"), ["clip", null]);
    await done(pg);
  });

  test("Escape hides; a card asked for during the pop-out keeps the window", async () => {
    const pg = await openPop();
    await showCard(pg, "clip");
    await pg.page.keyboard.press("Escape");
    await pg.clock.runFor(100);
    // The main page asked for the mixer while the clipboard card was leaving.
    await showCard(pg, "sound");
    await settleHide(pg);
    assert.equal(await visible(pg), true);
    assert.deepEqual(await emitted(pg, "pop://state"), ["clip", "sound"]);
    assert.deepEqual(await shownView(pg), ["v-sound"]);
    await pg.page.keyboard.press("Escape");
    await settleHide(pg);
    assert.deepEqual(await emitted(pg, "pop://state"), ["clip", "sound", null]);
    await done(pg);
  });

  test("at load the page catches up with the card asked for while it was loading", async () => {
    for (const [asked, shown] of [["notes", ["v-notes"]], ["", []]]) {
      const pg = await openPop({ handlers: { pop_view: { value: asked } } });
      await pg.flush();
      assert.deepEqual(await shownView(pg), shown, asked);
      assert.deepEqual(await emitted(pg, "pop://state"), asked ? [asked] : [], asked);
      await done(pg);
    }
  });

  test("the context menu is suppressed", async () => {
    const pg = await openPop();
    const prevented = await pg.page.evaluate(() => !document.body.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    assert.equal(prevented, true);
    await done(pg);
  });
});

test("relative times", async () => {
  const pg = await openPop();
  const cases = [
    [59, "just now"], [60, "1 min ago"], [3599, "59 min ago"], [3600, "1 h ago"], [86399, "23 h ago"],
    [86400, new Date((NOW_S - 86400) * 1000).toLocaleDateString("en")], [-30, "just now"],
  ];
  for (const [age, want] of cases) {
    assert.equal(await pg.page.evaluate((t) => quabPop.ago(t), NOW_S - age), want, String(age));
  }
  await done(pg);
});

describe("clipboard card", () => {
  const ITEMS = [
    { id: 7, kind: "text", text: "<b>bold</b>\n<img src=x onerror=\"window.pwned=1\">", thumb: null, w: 0, h: 0, time: NOW_S - 120 },
    { id: 6, kind: "image", text: null, thumb: "data:image/png;base64,iVBORw0KGgo=", w: 640, h: 480, time: NOW_S - 7200 },
  ];

  test("rows show texts literally and images with their size; a click hides before pasting", async () => {
    const pg = await openPop({ handlers: { clip_list: { value: ITEMS } } });
    await showCard(pg, "clip");
    const rows = await pg.page.evaluate(() => Array.from(document.querySelectorAll("#clipList .row")).map((r) => ({
      text: r.querySelector(".clip-text")?.textContent ?? null,
      meta: r.querySelector(".meta").textContent,
      imgs: r.querySelectorAll("img").length,
      bold: r.querySelectorAll("b").length,
    })));
    assert.deepEqual(rows, [
      { text: ITEMS[0].text, meta: "2 min ago", imgs: 0, bold: 0 },
      { text: null, meta: "Image · 640×480 · 2 h ago", imgs: 1, bold: 0 },
    ]);
    assert.equal(await pg.page.evaluate(() => window.pwned), undefined);

    await click(pg, "#clipList .row:nth-child(2)");
    await pg.flush();
    assert.deepEqual(await pg.calls("clip_paste"), []);
    await settleHide(pg);
    const order = await commands(pg);
    assert.ok(order.lastIndexOf("host:window.hide") < order.indexOf("clip_paste"), order.join(" "));
    assert.deepEqual((await pg.calls("clip_paste")).map((c) => c.args), [{ id: 6 }]);
    await done(pg);
  });

  test("delete reloads after 220 ms, clear after 320 ms; an empty list says so", async () => {
    const pg = await openPop({ handlers: { clip_list: { value: ITEMS } } });
    await showCard(pg, "clip");
    await click(pg, "#clipList .row:first-child .row-del");
    await pg.flush();
    assert.deepEqual((await pg.calls("clip_delete")).map((c) => c.args), [{ id: 7 }]);
    assert.deepEqual(await pg.calls("clip_paste"), []);
    await pg.clock.runFor(219);
    assert.equal((await pg.calls("clip_list")).length, 1);
    await pg.clock.runFor(1);
    assert.equal((await pg.calls("clip_list")).length, 2);

    await pg.setHandler("clip_list", { value: [] });
    await click(pg, "#clipClear");
    await pg.flush();
    assert.equal((await pg.calls("clip_clear")).length, 1);
    await pg.clock.runFor(319);
    assert.equal((await pg.calls("clip_list")).length, 2);
    await pg.clock.runFor(1);
    await pg.flush();
    assert.equal((await pg.calls("clip_list")).length, 3);
    assert.equal(await textOf(pg, "#clipList"), "Nothing copied yet");
    assert.equal(await visible(pg), true);
    await done(pg);
  });
});

describe("sound card", () => {
  test("outputs: headphones matched in any case, a click marks the row at once; empty and failed lists", async () => {
    const names = ["Kulaklık (Realtek)", "HEADSET", "AirPods Pro", "Galaxy Buds2", "KABLOSUZ", "Hoparlör <i>x</i>"];
    const outs = names.map((name, i) => ({ id: "dev" + i, name, default: i === 5 }));
    const pg = await openPop({ handlers: { audio_outputs: { value: outs } } });
    await showCard(pg, "sound");
    const rows = await pg.page.evaluate(() => Array.from(document.querySelectorAll("#outList .out")).map((r) => ({
      icon: r.querySelector(".dev use").getAttribute("href"), name: r.textContent, title: r.title, on: r.classList.contains("on"),
    })));
    assert.deepEqual(rows, names.map((name, i) => ({ icon: i < 5 ? "#i-head" : "#i-speaker", name, title: name, on: i === 5 })));
    await click(pg, "#outList .out:nth-child(2)");
    assert.deepEqual(await pg.page.evaluate(() => Array.from(document.querySelectorAll("#outList .out.on")).map((r) => r.title)), ["HEADSET"]);
    assert.deepEqual((await pg.calls("set_output")).map((c) => c.args), [{ id: "dev1" }]);
    await done(pg);

    for (const [handler, want] of [[{ value: [] }, "No output device found"], [{ error: "E_FAIL" }, "Couldn't read the audio devices"]]) {
      const p = await openPop({ handlers: { audio_outputs: handler } });
      await showCard(p, "sound");
      assert.equal(await textOf(p, "#outList"), want);
      await p.close();
    }
  });

  test("the mixer polls every 1500 ms while shown and keeps application rows by process id", async () => {
    const apps = [
      { pid: 10, name: "spotify", level: 0.4, muted: false },
      { pid: 20, name: "Çay <b>app</b>", level: 1, muted: true },
    ];
    const pg = await openPop({ handlers: { app_volumes: { value: apps }, get_volume: { value: { level: 0.8, muted: true } } } });
    await showCard(pg, "sound");
    // Muted master: slider and value at 0.
    assert.equal(await textOf(pg, "#masterNum"), "0");
    const appRows = () => pg.page.evaluate(() => Array.from(document.querySelectorAll("#appList .app")).map((r) => ({
      avatar: r.querySelector(".avatar").textContent,
      colour: r.querySelector(".avatar").style.background,
      name: r.querySelector(".app-name").textContent,
      muted: r.classList.contains("muted"),
      p: r.querySelector(".psl").dataset.p,
    })));
    const colour = (name) => {
      const palette = ["rgb(255, 154, 46)", "rgb(59, 166, 229)", "rgb(76, 187, 108)", "rgb(226, 72, 31)",
        "rgb(155, 107, 223)", "rgb(242, 169, 0)", "rgb(31, 111, 178)", "rgb(217, 72, 143)"];
      let sum = 0;
      for (let i = 0; i < name.length; i++) sum += name.charCodeAt(i);
      return palette[sum % 8];
    };
    assert.deepEqual(await appRows(), [
      { avatar: "S", colour: colour("spotify"), name: "spotify", muted: false, p: "0.4" },
      { avatar: "Ç", colour: colour(apps[1].name), name: apps[1].name, muted: true, p: "1" },
    ]);
    assert.equal((await pg.calls("audio_outputs")).length, 1);

    // A quiet refresh: volume and applications, not the outputs; gone rows leave, new ones come.
    await pg.setHandler("app_volumes", { value: [{ pid: 20, name: "Çay <b>app</b>", level: 0.2, muted: false }, { pid: 30, name: "vlc", level: 1, muted: false }] });
    await pg.clock.runFor(1500);
    await pg.flush();
    await pg.flush();
    assert.deepEqual((await appRows()).map((r) => [r.name, r.p, r.muted]), [["Çay <b>app</b>", "0.2", false], ["vlc", "1", false]]);
    assert.equal((await pg.calls("audio_outputs")).length, 1);
    assert.equal((await pg.calls("get_volume")).length, 2);

    // No applications: the text, once; switching cards stops the poll.
    await pg.setHandler("app_volumes", { value: [] });
    await pg.clock.runFor(3000);
    await pg.flush();
    assert.equal(await textOf(pg, "#appList"), "No app is playing sound right now");
    await showCard(pg, "clip");
    const polls = (await pg.calls("app_volumes")).length;
    await pg.clock.runFor(6000);
    assert.equal((await pg.calls("app_volumes")).length, polls);
    await done(pg);
  });

  test("outputs that answer slower than the poll are still drawn; the poll waits for them", async () => {
    const pg = await openPop({ handlers: { audio_outputs: { value: [{ id: "a", name: "Speakers", default: true }], delay: 4000 } } });
    await showCard(pg, "sound");
    await pg.clock.runFor(3100);
    await pg.flush();
    assert.equal((await pg.calls("app_volumes")).length, 0);
    await pg.clock.runFor(1000);
    await pg.flush();
    await pg.flush();
    assert.equal(await textOf(pg, "#outList"), "Speakers");
    assert.equal((await pg.calls("app_volumes")).length, 1);
    await pg.clock.runFor(1500);
    await pg.flush();
    assert.equal((await pg.calls("app_volumes")).length, 2);
    assert.equal((await pg.calls("audio_outputs")).length, 1);
    await done(pg);
  });

  test("sliders and mute buttons set what they show", async () => {
    const pg = await openPop({ handlers: { app_volumes: { value: [{ pid: 10, name: "a", level: 0.5, muted: false }] } } });
    await showCard(pg, "sound");
    await pg.animationsEnded();  // the card has popped in
    // Press at three quarters of the master track, then the wheel.
    const box = await pg.page.locator("#masterSl .psl-track").boundingBox();
    const most = pressAt(box, 0.75);
    await pg.page.mouse.click(most.x, most.y);
    assert.equal(await textOf(pg, "#masterNum"), String(most.level));
    await pg.page.mouse.move(box.x + box.width / 2, most.y);
    await pg.page.mouse.wheel(0, -100);
    await pg.flush();
    const levels = (await pg.calls("set_volume")).map((c) => Math.round(c.args.level * 100));
    assert.deepEqual(levels, [most.level, most.level + 3]);
    await click(pg, "#masterMute");
    await click(pg, "#appList .mute");
    await pg.flush();
    assert.deepEqual((await pg.calls("set_mute")).map((c) => c.args), [{ muted: true }]);
    assert.deepEqual((await pg.calls("set_app_volume")).map((c) => c.args), [{ pid: 10, muted: true }]);
    assert.equal(await textOf(pg, "#masterNum"), "0");
    await done(pg);
  });
});

describe("notes card", () => {
  const NOTES = [
    { id: "20260105-085900", title: "Shopping", preview: "<script>window.pwned=1</script>milk", modified: NOW_S - 30, open: true },
    { id: "20260104-120000", title: "Old", preview: "", modified: NOW_S - 3 * 86400, open: false },
  ];

  test("rows, opening after the hide, new note beside the window, folder, delete", async () => {
    const pg = await openPop({
      handlers: { notes_list: { value: NOTES } },
      windowState: { scaleFactor: 2, outerPosition: { x: 600, y: 400 } },
    });
    await showCard(pg, "notes");
    const rows = await pg.page.evaluate(() => Array.from(document.querySelectorAll("#notesList .row")).map((r) => ({
      title: r.querySelector(".note-title").textContent, meta: r.querySelector(".meta").textContent,
      dot: !!r.querySelector(".dot"), scripts: r.querySelectorAll("script").length,
    })));
    assert.deepEqual(rows, [
      { title: "Shopping", meta: "<script>window.pwned=1</script>milk · just now", dot: true, scripts: 0 },
      { title: "Old", meta: new Date((NOW_S - 3 * 86400) * 1000).toLocaleDateString("en"), dot: false, scripts: 0 },
    ]);

    await click(pg, "#notesList .row:first-child");
    await pg.flush();
    assert.deepEqual(await pg.calls("note_open"), []);
    await settleHide(pg);
    assert.deepEqual((await pg.calls("note_open")).map((c) => c.args), [{ id: NOTES[0].id }]);

    // New note: 20 logical pixels inside the window's corner, after the hide.
    await showCard(pg, "notes");
    await click(pg, "#notesNew");
    await pg.flush();
    await settleHide(pg);
    assert.deepEqual((await pg.calls("note_new")).map((c) => c.args), [{ x: 320, y: 220 }]);
    const order = await commands(pg);
    assert.ok(order.lastIndexOf("host:window.hide") < order.indexOf("note_new"));

    await showCard(pg, "notes");
    await click(pg, "#notesFolder");
    await settleHide(pg);
    assert.equal((await pg.calls("open_notes_folder")).length, 1);

    await showCard(pg, "notes");
    const loads = (await pg.calls("notes_list")).length;
    await click(pg, "#notesList .row:last-child .row-del");
    await pg.clock.runFor(219);
    assert.equal((await pg.calls("notes_list")).length, loads);
    await pg.clock.runFor(1);
    assert.equal((await pg.calls("notes_list")).length, loads + 1);
    assert.deepEqual((await pg.calls("note_delete")).map((c) => c.args), [{ id: NOTES[1].id }]);
    await done(pg);
  });
});

describe("settings card", () => {
  test("theme and language clicks change this page at once and reach the other pages", async () => {
    const pg = await openPop({ stored: { theme: "quab-blue" } });
    await showCard(pg, "settings");
    const marked = (sel, attr) => pg.page.evaluate(([s, a]) => Array.from(document.querySelectorAll(s + ".on")).map((b) => b.dataset[a]), [sel, attr]);
    assert.deepEqual(await marked(".pick-theme", "theme"), ["quab-blue"]);
    assert.deepEqual(await marked(".pick-lang", "lang"), ["en"]);
    assert.equal(await pg.page.locator(".pick-theme").count(), 8);

    await click(pg, '.pick-theme[data-theme="cloud-night"]');
    assert.equal(await pg.page.evaluate(() => document.documentElement.dataset.theme), "cloud-night");
    assert.equal(await pg.page.evaluate(() => document.documentElement.dataset.family), "cloud");
    assert.deepEqual(await marked(".pick-theme", "theme"), ["cloud-night"]);

    await click(pg, '.pick-lang[data-lang="de"]');
    assert.equal(await pg.page.evaluate(() => quabI18n.lang), "de");
    // The card is built again in the new language.
    assert.deepEqual(await marked(".pick-lang", "lang"), ["de"]);
    assert.equal(await textOf(pg, '.pick-theme[data-theme="cloud-night"] .nm'), "Wolke Nacht");
    // The current language again: nothing.
    await click(pg, '.pick-lang[data-lang="de"]');
    await pg.flush();

    assert.deepEqual(await emitted(pg, "quab://setting"), [{ key: "theme", value: "cloud-night" }, { key: "lang", value: "de" }]);
    const storage = await pg.page.evaluate(() => [localStorage.getItem("quab.theme"), localStorage.getItem("quab.lang")]);
    assert.deepEqual(storage, ['"cloud-night"', '"de"']);
    await done(pg);
  });

  test("switches: the general ones act, autostart flips back when its call fails", async () => {
    const pg = await openPop({ handlers: { get_autostart: { value: true }, set_autostart: { error: "Access is denied. (0x80070005)", delay: 10 } } });
    await showCard(pg, "settings");
    await pg.flush();
    const on = (i) => pg.page.evaluate((i) => document.querySelectorAll(".sec:nth-child(3) .sw-row")[i].classList.contains("on"), i);
    const flip = (i) => pg.page.evaluate((i) => document.querySelectorAll(".sec:nth-child(3) .sw-row")[i].click(), i);
    assert.deepEqual([await on(0), await on(1), await on(2), await on(3)], [true, true, true, true]);

    await flip(0);
    assert.equal(await on(0), false);  // at once
    await pg.clock.runFor(10);
    await pg.flush();
    assert.equal(await on(0), true);   // and back when the call fails
    assert.deepEqual((await pg.calls("set_autostart")).map((c) => c.args), [{ enabled: false }]);

    await flip(1);
    await flip(2);
    await flip(3);
    await pg.flush();
    assert.deepEqual(await emitted(pg, "quab://setting"), [{ key: "sfx", value: false }, { key: "ring", value: false }]);
    assert.deepEqual((await pg.calls("set_fs_hide")).map((c) => c.args), [{ on: false }]);
    const stored = await pg.page.evaluate(() => ["sfx", "fsHide", "ring"].map((k) => localStorage.getItem("quab." + k)));
    assert.deepEqual(stored, ["false", "false", "false"]);
    // The failed autostart call was logged by the invoke wrapper.
    assert.deepEqual((await pg.calls("log_js")).map((c) => c.args.msg), ["[pop] set_autostart başarısız: Access is denied. (0x80070005)"]);
    await done(pg);
  });

  test("strip switches emit the hidden list in the tool list's order", async () => {
    const pg = await openPop({ stored: { hidden: ["bri"] } });
    await showCard(pg, "settings");
    for (const key of ["web", "media", "bri", "cam"]) await click(pg, `.sw-row[data-key="${key}"]`);
    const lists = (await emitted(pg, "quab://setting")).filter((s) => s.key === "hidden").map((s) => s.value);
    assert.deepEqual(lists, [["bri", "web"], ["media", "bri", "web"], ["media", "web"], ["media", "cam", "web"]]);
    assert.equal(await pg.page.evaluate(() => localStorage.getItem("quab.hidden")), '["media","cam","web"]');
    await done(pg);
  });

  test("the buttons: notes and privacy views, folders and log after the hide, quit", async () => {
    const pg = await openPop();
    await showCard(pg, "settings");
    await click(pg, '[data-act="myNotes"]');
    assert.deepEqual(await shownView(pg), ["v-notes"]);
    await showCard(pg, "settings");
    await click(pg, '[data-act="privacy"]');
    assert.deepEqual(await shownView(pg), ["v-privacy"]);
    await click(pg, "#privBack");
    assert.deepEqual(await shownView(pg), ["v-settings"]);

    for (const [act, cmd] of [["shots", "open_shots_folder"], ["log", "open_log"]]) {
      await showCard(pg, "settings");
      await click(pg, `[data-act="${act}"]`);
      await pg.flush();
      assert.deepEqual(await pg.calls(cmd), [], act);
      await settleHide(pg);
      assert.equal((await pg.calls(cmd)).length, 1, act);
    }

    await showCard(pg, "settings");
    await click(pg, '[data-act="quit"]');
    await pg.flush();
    assert.deepEqual((await emitted(pg, "quab://setting")).at(-1), { key: "quit", value: true });
    await pg.clock.runFor(419);
    assert.deepEqual(await pg.calls("quit_app"), []);
    assert.equal(await visible(pg), false);
    await pg.clock.runFor(1);
    assert.equal((await pg.calls("quit_app")).length, 1);
    await done(pg);
  });
});

describe("privacy card", () => {
  test("eleven sections in the page language, paragraphs split at blank lines", async () => {
    const pg = await openPop({ stored: { lang: "fr" } });
    await showCard(pg, "privacy");
    const view = await pg.page.evaluate(() => ({
      title: document.getElementById("privTitle").textContent,
      headings: document.querySelectorAll("#privBody h3").length,
      paragraphs: document.querySelectorAll("#privBody p").length,
      want: 1 + QUAB_PRIVACY.languages.fr.sections.reduce((n, s) => n + s[1].split("\n\n").length, 0),
    }));
    assert.equal(view.title, "Politique de confidentialité de Pelmoran");
    assert.equal(view.headings, 11);
    assert.equal(view.paragraphs, view.want);
    await done(pg);
  });

  test("a language without a text falls back to English", async () => {
    const record = { version: "1", email: "a@b.c", website: "https://b.c", languages: {
      en: { title: "Privacy", date: "d", intro: "i", sections: Array.from({ length: 11 }, (_, i) => [`${i + 1}. H`, "a\n\nb"]) },
    } };
    const pg = await openPop({ stored: { lang: "tr" }, extra: { "/privacy-policy.js": `window.QUAB_PRIVACY = ${JSON.stringify(record)};` } });
    await showCard(pg, "privacy");
    assert.equal(await textOf(pg, "#privTitle"), "Privacy");
    assert.equal(await pg.page.locator("#privBody h3").count(), 11);
    assert.equal(await pg.page.locator("#privBody p").count(), 23);
    await done(pg);
  });
});

describe("more card", () => {
  test("hidden bri and mix: a brightness slider and a grid; card tools act without hiding, others hide first", async () => {
    const pg = await openPop({ stored: { hidden: ["shot", "bri", "web", "mix", "clip"] } });
    await showCard(pg, "more");
    await pg.flush();
    const grid = await pg.page.evaluate(() => Array.from(document.querySelectorAll("#moreBody .tool-btn")).map((b) => b.dataset.key));
    assert.deepEqual(grid, ["mix", "shot", "clip", "web"]);
    assert.equal(await textOf(pg, "#moreBri .num"), "70");
    assert.equal(await pg.page.locator("#moreVol, .media-row").count(), 0);

    for (const key of ["mix", "clip", "web"]) await click(pg, `.tool-btn[data-key="${key}"]`);
    await pg.flush();
    assert.deepEqual(await emitted(pg, "quab://action"), ["mix", "clip", "web"]);
    assert.equal(await visible(pg), true);

    await click(pg, '.tool-btn[data-key="shot"]');
    await pg.flush();
    assert.deepEqual(await emitted(pg, "quab://action"), ["mix", "clip", "web"]);
    await settleHide(pg);
    assert.equal(await visible(pg), false);
    assert.deepEqual(await emitted(pg, "quab://action"), ["mix", "clip", "web", "shot"]);

    // The brightness slider sends whole percents.
    await showCard(pg, "more");
    await pg.flush();
    await pg.animationsEnded();  // the card has popped in
    const third = pressAt(await pg.page.locator("#moreBri .psl-track").boundingBox(), 1 / 3);
    await pg.page.mouse.click(third.x, third.y);
    assert.deepEqual((await pg.calls("set_brightness")).map((c) => c.args), [{ level: third.level }]);
    await done(pg);
  });

  test("media and volume rows; nothing hidden says so", async () => {
    const pg = await openPop({ stored: { hidden: ["vol", "media"] }, handlers: { get_volume: { value: { level: 0.9, muted: true } } } });
    await showCard(pg, "more");
    await pg.flush();
    assert.equal(await textOf(pg, "#moreVol .num"), "0");
    for (const act of ["prev", "toggle", "next"]) await click(pg, `.media-row [data-action="${act}"]`);
    await pg.flush();
    assert.deepEqual(await emitted(pg, "quab://action"), ["prev", "toggle", "next"]);
    assert.equal(await visible(pg), true);
    assert.equal(await pg.page.locator(".tool-btn").count(), 0);
    await done(pg);

    const empty = await openPop();
    await showCard(empty, "more");
    assert.equal(await textOf(empty, "#moreBody"), "All tools are on the strip");
    await done(empty);
  });
});

test("search: Enter hides, then a blank text calls nothing and any other goes as typed", async () => {
  const pg = await openPop();
  for (const [typed, want] of [["   ", []], ["  hello world ", [{ q: "  hello world " }]]]) {
    await showCard(pg, "search");
    await pg.clock.runFor(30);
    assert.equal(await pg.page.evaluate(() => document.activeElement.id), "searchIn");
    await pg.page.keyboard.type(typed);
    await pg.page.keyboard.press("Enter");
    await pg.flush();
    assert.deepEqual(await pg.calls("web_search"), []);
    await settleHide(pg);
    assert.equal(await visible(pg), false);
    assert.deepEqual((await pg.calls("web_search")).map((c) => c.args), want, JSON.stringify(typed));
    await pg.page.evaluate(() => window.__PELMORAN_TEST__.windowState.visible = true);
  }
  await done(pg);
});

test("screenshots: every card", async () => {
  const SIZES = { clip: [300, 410], sound: [310, 420], notes: [280, 350], settings: [330, 500], privacy: [330, 500], more: [300, 214], search: [440, 62] };
  const handlers = {
    clip_list: { value: [
      { id: 3, kind: "text", text: "Meeting moved to 3 pm,\nroom 4B", thumb: null, w: 0, h: 0, time: NOW_S - 40 },
      { id: 2, kind: "text", text: "https://example.com/a/very/long/address/that/does/not/fit/on/one/line/of/the/card", thumb: null, w: 0, h: 0, time: NOW_S - 600 },
    ] },
    audio_outputs: { value: [{ id: "a", name: "Speakers (Realtek Audio)", default: true }, { id: "b", name: "Kulaklık (WH-1000XM4)", default: false }] },
    app_volumes: { value: [{ pid: 1, name: "Spotify", level: 0.7, muted: false }, { pid: 2, name: "Firefox", level: 0.35, muted: true }] },
    notes_list: { value: [{ id: "n1", title: "Groceries", preview: "milk, eggs, bread", modified: NOW_S - 300, open: true }] },
  };
  const shots = [...Object.keys(SIZES).map((v) => [v, "quab-yellow"]), ["settings", "modern-dark"], ["search", "modern-dark"]];
  for (const [view, theme] of shots) {
    {
      const [w, h] = SIZES[view];
      const pg = await openPop({ handlers, stored: { theme, hidden: ["media", "bri", "mic", "shot"] }, viewport: { width: w, height: h }, deviceScaleFactor: 2 });
      await showCard(pg, view);
      await pg.flush();
      await pg.animationsEnded();
      await pg.screenshot(`pop-${view}${theme === "quab-yellow" ? "" : "-" + theme}.png`, { omitBackground: true });
      await done(pg);
    }
  }
});

describe("settings that fail and a language change under a card", () => {
  test("a failed full-screen switch flips back and keeps the stored value; a failed autostart read shows off", async () => {
    const pg = await openPop({
      stored: { fsHide: true },
      handlers: { get_autostart: { error: "registry closed" }, set_fs_hide: { error: "no watcher", delay: 10 } },
    });
    await showCard(pg, "settings");
    await pg.flush();
    const switches = () => pg.page.evaluate(() => Array.from(document.querySelectorAll(".sec:nth-child(3) .sw-row"))
      .map((r) => r.classList.contains("on")));
    assert.deepEqual(await switches(), [false, true, true, true], "autostart, sfx, fsHide, ring");

    await pg.page.evaluate(() => document.querySelectorAll(".sec:nth-child(3) .sw-row")[2].click());
    assert.equal((await switches())[2], false, "flipped at once");
    assert.equal(await pg.page.evaluate(() => localStorage.getItem("quab.fsHide")), "false");
    await pg.clock.runFor(50);
    await pg.flush();
    assert.equal((await switches())[2], true, "back when the core refused");
    assert.equal(await pg.page.evaluate(() => localStorage.getItem("quab.fsHide")), "true");
    assert.deepEqual((await pg.calls("set_fs_hide")).map((c) => c.args), [{ on: false }]);
    await done(pg);
  });

  test("the more and privacy cards follow a language change while shown", async () => {
    const pg = await openPop({ stored: { hidden: ["shot", "ocr"] } });
    const names = () => pg.page.evaluate(() => Array.from(document.querySelectorAll("#moreBody .tool-btn .nm")).map((n) => n.textContent));
    await showCard(pg, "more");
    assert.deepEqual(await names(), ["Capture", "Text"]);
    await pg.emitEvent("quab://setting", { key: "lang", value: "de" });
    await pg.flush();
    assert.deepEqual(await names(), ["Screenshot", "Text"]);

    await showCard(pg, "privacy");
    assert.equal(await textOf(pg, "#privTitle"), "Datenschutzerklärung von Pelmoran");
    await pg.emitEvent("quab://setting", { key: "lang", value: "fr" });
    await pg.flush();
    assert.equal(await textOf(pg, "#privTitle"), "Politique de confidentialité de Pelmoran");
    await done(pg);
  });
});

test("under modern-dark the card pops in and out while its edge turns", async () => {
  for (const [theme, edge] of [["modern-dark", ["aiSpin"]], ["quab-yellow", []]]) {
    const pg = await openPop({ stored: { theme } });
    // Read in the same turn as the change: the pop-in's class goes when it ends.
    const names = (step) => pg.page.evaluate((step) => {
      if (step === "show") quabPop.show("clip");
      else quabPop.hide();
      return getComputedStyle(document.getElementById("card")).animationName.split(", ").sort();
    }, step);
    assert.deepEqual(await names("show"), ["cardIn", ...edge].sort(), theme);
    assert.deepEqual(await names("hide"), ["cardOut", ...edge].sort(), theme);
    await done(pg);
  }
});
