// The cards window as a user meets it: the strip's buttons open it beside the
// mascot; a theme picked on the settings card changes the mascot; the
// clipboard card pastes a text copied before into the window in front; the
// notes card opens a note; the sound card steers a sound server of the test's
// own; Escape or a click on another window puts it away.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { Pelmoran, VirtualDisplay, buildDir, freshHome, outputDir, settled, waitFor, windowManager } from "./harness.mjs";
import { PulseServer } from "./pulse.mjs";

// Centres of the strip's buttons, back from the open bar's right end: the
// tool buttons are 40 px wide with 2 px between them and a 7 px separator
// between groups. With no tool moved off the strip there is no "more" button.
const SETTINGS_BUTTON = 28;
const CLIP_BUTTON = SETTINGS_BUTTON + 51 + 42 + 42;  // settings | search, note, clipboard
// Where the cards' controls lie, from the window's top-left corner (logical
// pixels; see pop.css): the theme grid's second row starts with "modern-dark";
// the list cards' first and second rows (one line of text each); the settings
// card's "my notes" button once the card is scrolled to its end.
const DARK_THEME = { x: 52, y: 177 };
const FIRST_ROW = { x: 100, y: 72 };
const SECOND_ROW = { x: 100, y: 120 };
const MY_NOTES = { x: 89, y: 381 };
// The mixer button, the third tool from the mascot (the media buttons show
// only while a player plays), and the sound card's second output row, its
// master slider (61 to 251) and the first application's slider (149 to 249).
const MIXER_BUTTON = 167;
const SECOND_OUTPUT = { x: 131, y: 106 };
const MASTER_AT_30 = { x: 61 + 0.3 * 190, y: 150 };
const APP_AT_50 = { x: 149 + 0.5 * 100, y: 220 };

describe("cards window", () => {
  let display;
  let app;
  let main;
  let other;
  let pulse;
  const helpers = [];

  const nonBlack = ([r, g, b]) => r + g + b > 0;
  // The right end of the open bar on the mascot's row (the window's
  // transparent parts show black without a compositor), or 0.
  const barEndIn = (pixel) => {
    for (let x = main.x + main.width - 1; x > main.x + 62; x--) {
      if (nonBlack(pixel(x, main.y + 31))) return x;
    }
    return 0;
  };
  const barEnd = async () => barEndIn(await display.pixels());
  // The colours around a strip button's centre at `x`.
  const buttonIn = (pixel, x) => {
    const out = [];
    for (let y = main.y + 27; y < main.y + 36; y++) {
      for (let dx = -4; dx <= 4; dx++) out.push(pixel(x + dx, y).join());
    }
    return out.join(" ");
  };
  // The cards window while it is on screen.
  const cardsWindow = async () => {
    for (const id of await display.windows("Pelmoran")) {
      if (id === main.id) continue;
      const g = await display.geometry(id).catch(() => null);
      if (g?.viewable) return { id, ...g };
    }
    return null;
  };
  // The inside of a window, clear of its edge (which turns for good in
  // the "modern-dark" theme): unchanged twice in a row once it has popped in
  // or scrolled.
  const inside = (w, margin = 40) => display.area(w.x + margin, w.y + margin, w.width - 2 * margin, w.height - 2 * margin);
  const mascotPixels = async () => {
    const pixel = await display.pixels();
    const out = [];
    for (let y = main.y + 7; y < main.y + 55; y += 2) {
      for (let x = main.x + 7; x < main.x + 55; x += 2) out.push(pixel(x, y).join());
    }
    return out;
  };

  // Points at the mascot, waits for the strip and clicks the button `fromEnd`
  // pixels back from the bar's end (or on from the mascot's left edge); gives
  // the cards window once its card shows. The pointer comes from off the
  // strip (a card, another window), so the program sees it arrive.
  async function openCard(fromEnd, { fromMascot = false } = {}) {
    // The button's hover colour is drawn once the window takes the pointer:
    // the bar's end in that frame tells whether the pointer is where the
    // button stays. A bar taken as at rest during a long pause in drawing
    // (see settled()) shows another end there; that alone is tried again.
    const seen = [];
    let x = 0;
    while (!x) {
      if (seen.length === 3) throw new Error(`the strip moved under the pointer each time: [bar's end at rest, in the hover frame] ${JSON.stringify(seen)}`);
      await display.movePointer(main.x + 31, main.y + 31);
      await waitFor("the strip open", async () => (await barEnd()) > main.x + 300, { interval: 100 });
      const end = await settled("the strip at rest", barEnd, { display, area: main });
      const at = fromMascot ? main.x + fromEnd : end - fromEnd;
      const idle = buttonIn(await display.pixels(), at);
      await display.movePointer(at, main.y + 31);
      // The window takes the pointer there once the page's newest hot area has
      // reached it; the button then shows its hover colour.
      const shown = await waitFor("the button under the pointer", async () => {
        const pixel = await display.pixels();
        return buttonIn(pixel, at) !== idle && barEndIn(pixel);
      }, { interval: 100 });
      if (shown === end) x = at;
      else seen.push([end, shown]);
    }
    await display.click();
    const card = await waitFor("the cards window", cardsWindow, { interval: 100 });
    await waitFor("the card drawn", async () => nonBlack((await display.pixels())(card.x + 165, card.y + 30)), { interval: 200 });
    await settled("the card popped in", () => inside(card), { display, area: card });
    return card;
  }
  const openSettings = () => openCard(SETTINGS_BUTTON);

  // Waits until a list card shows a row at `at` (its colour is not the card's own).
  const rowShown = (card, at) =>
    waitFor("the row drawn", async () => {
      const pixel = await display.pixels();
      return pixel(card.x + 200, card.y + at.y).join() !== pixel(card.x + 200, card.y + 320).join();
    }, { interval: 200 });
  const clickAt = async (card, at) => {
    await display.movePointer(card.x + at.x, card.y + at.y);
    await display.click();
  };
  // A program of the test's own, ended after the tests.
  const helper = (name) => {
    const child = spawn(path.join(buildDir, "app", name), [], { env: display.env(), stdio: ["ignore", "pipe", "inherit"] });
    child.output = "";
    child.stdout.on("data", (d) => (child.output += d));
    helpers.push(child);
    return child;
  };

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    // Pasting back asks the window manager to bring the window that was in
    // front back to the front: on a bare display the focus keeper does it.
    if (!windowManager) {
      const keeper = helper("pelmoran_focus_keeper");
      await waitFor("the focus keeper", () => keeper.output.includes("ready"));
    }
    other = spawn("xev", ["-geometry", "300x200+960+560", "-name", "other"], { env: display.env(), stdio: "ignore" });
    await waitFor("the other window", async () => (await display.windows("other")).length > 0);
    const home = freshHome("cards");
    pulse = await PulseServer.start(home);
    app = Pelmoran.start(display, { home });
    main = await app.mainWindow();
    await waitFor("the mascot drawn", async () => nonBlack((await display.pixels())(main.x + 31, main.y + 31)), { interval: 200 });
    // The page has given the window its strip's width.
    main = await waitFor("the window 1040 wide", async () => {
      const g = await display.geometry(main.id);
      return g.width === 1040 && { id: main.id, ...g };
    });
  });

  after(async () => {
    other?.kill("SIGTERM");
    for (const child of helpers) child.kill("SIGTERM");
    await app?.stop();
    await pulse?.stop();
    await display?.stop();
  });

  it("opens the settings card beside the mascot; a theme picked there changes the mascot", async () => {
    const card = await openSettings();
    assert.deepEqual([card.x, card.y, card.width, card.height], [main.x, main.y + 64, 330, 500]);
    await display.movePointer(card.x + 200, card.y + 480);  // off the strip: it rolls up
    await waitFor("the strip rolling up", async () => (await barEnd()) < main.x + 130, { interval: 100 });
    await settled("the strip rolled up", barEnd, { display, area: main });
    const before = await settled("the mascot at rest", mascotPixels, { display, area: main });
    await display.screenshot(path.join(outputDir, "cards-settings.png"));

    await clickAt(card, DARK_THEME);
    await waitFor("the mascot in the new theme", async () => {
      const now = await mascotPixels();
      return now.filter((p, i) => p !== before[i]).length > before.length / 4;
    }, { interval: 200 });
    // The card has taken the new theme too and come to rest: had the click
    // put the card away, it would be gone by now.
    await settled("the card in the new theme", () => inside(card), { display, area: card });
    await display.screenshot(path.join(outputDir, "cards-settings-theme.png"));
    assert.ok(await cardsWindow(), "the card stays open");
  });

  it("hides the card on Escape", async () => {
    assert.ok(await cardsWindow());
    await display.key("Escape");
    await waitFor("the card hidden", async () => !(await cardsWindow()), { interval: 100 });
  });

  it("hides the card when another window is clicked", async () => {
    await openSettings();
    await display.movePointer(1100, 660);
    await display.click();
    await waitFor("the card hidden", async () => !(await cardsWindow()), { interval: 100 });
    assert.ok(app.running);
  });

  it("the clipboard card lists the texts copied before; a click pastes one into the window in front", async () => {
    const texts = ["ilk kopya ğüş\nikinci satır", "son kopya"];
    for (const text of texts) {
      // Another program copies; it owns the selection until the next copy takes it.
      const copy = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], { env: display.env(), stdio: ["pipe", "ignore", "ignore"] });
      helpers.push(copy);
      copy.stdin.end(text);
      await waitFor("the copy recorded", () => {
        try {
          return JSON.parse(fs.readFileSync(path.join(app.dataDir, "clip.json"), "utf8")).some((r) => r.text === text);
        } catch {
          return false;
        }
      }, { interval: 100 });
    }
    // Another program's window in front, clear of the card and of the other window.
    const target = helper("pelmoran_paste_target");
    const targetId = await waitFor("the paste target", () => target.output.match(/^ready (\d+)$/m)?.[1]);
    await display.x("xdotool", ["windowmove", targetId, "700", "600"]);
    // Named the active window, as the program reads it. Nothing shows when
    // the program has noted it; it stays in front until the card takes the
    // focus, and the paste landing in it shows that the program knew it.
    await waitFor("the paste target active", async () => (await display.activeWindow()) === Number(targetId));

    const card = await openCard(CLIP_BUTTON);
    assert.deepEqual([card.x, card.y, card.width, card.height], [main.x, main.y + 64, 300, 410]);
    await rowShown(card, SECOND_ROW);
    await display.screenshot(path.join(outputDir, "cards-clipboard.png"));
    // Newest first: the second row is the first text copied.
    await clickAt(card, SECOND_ROW);
    await waitFor("the paste", () => target.output.includes("pasted"), { interval: 100 });
    assert.match(target.output, /^pasted ilk kopya ğüş\\nikinci satır$/m);
    assert.equal(await cardsWindow(), null);
  });

  it("the notes card lists a note made and opens its window", async () => {
    const noteWindow = async () => {
      for (const id of await display.windows("Pelmoran Not")) {
        const g = await display.geometry(id).catch(() => null);
        if (g?.viewable) return { id, ...g };
      }
      return null;
    };
    await display.key("ctrl+alt+n");
    const note = await waitFor("the note window", noteWindow, { timeout: 60000, interval: 200 });
    await waitFor("the note drawn", async () => nonBlack((await display.pixels())(note.x + 20, note.y + 12)), { interval: 200 });
    // Its page has read the note and fitted the window to its one line
    // (built 96 high), and the note has grown in: the ink of its title bar
    // (its title and buttons) no longer moves. The edge's glow, which turns
    // for good in "modern-dark", shifts the colours under it only a little;
    // below the bar the caret blinks.
    const fitted = await waitFor("the page fitted", async () => {
      const g = await display.geometry(note.id);
      return g.height < 96 && { id: note.id, ...g };
    }, { interval: 200 });
    const barInk = async () => {
      const pixel = await display.pixels();
      let ink = "";
      for (let y = fitted.y + 12; y < fitted.y + 28; y++) {
        for (let x = fitted.x + 12; x < fitted.x + fitted.width - 12; x++) ink += pixel(x, y).reduce((a, b) => a + b) > 384 ? 1 : 0;
      }
      return ink;
    };
    await settled("the note at rest", barInk, { display, area: fitted });
    // Its close button, at the right end of its title bar.
    await clickAt(fitted, { x: fitted.width - 18, y: 17 });
    await waitFor("the note closed", async () => !(await noteWindow()), { interval: 100 });

    // Settings, scrolled to its end, then "my notes".
    const card = await openSettings();
    await display.movePointer(card.x + 150, card.y + 300);
    const top = await inside(card);
    for (let i = 0; i < 30; ++i) await display.click(5);
    await waitFor("the card scrolling", async () => (await inside(card)) !== top, { interval: 100 });
    await settled("the card scrolled to its end", () => inside(card), { display, area: card });
    await clickAt(card, MY_NOTES);
    await rowShown(card, FIRST_ROW);
    await display.screenshot(path.join(outputDir, "cards-notes.png"));
    await clickAt(card, FIRST_ROW);
    const opened = await waitFor("the note open again", noteWindow, { interval: 200 });
    assert.deepEqual([opened.x, opened.y], [note.x, note.y]);
    assert.equal(await cardsWindow(), null);
  });

  it("the sound card lists the outputs and a playing application; its sliders set the server's levels", async () => {
    await pulse.pactl("load-module", "module-null-sink", "sink_name=pelmoran_second",
      "sink_properties=device.description=Kulaklik");
    await pulse.pactl("set-sink-volume", PulseServer.SINK, "100%");
    pulse.play("pelmoran-player");
    const streamVolume = async () => Number((await pulse.pactl("list", "sink-inputs")).match(/Volume:[^\n]*?(\d+)%/)?.[1]);
    await waitFor("the player's stream", async () => Number.isFinite(await streamVolume()));

    const card = await openCard(MIXER_BUTTON, { fromMascot: true });
    assert.deepEqual([card.width, card.height], [310, 420]);
    await rowShown(card, { y: APP_AT_50.y });
    await display.screenshot(path.join(outputDir, "cards-sound.png"));

    await clickAt(card, SECOND_OUTPUT);
    await waitFor("the second output the default",
      async () => (await pulse.pactl("get-default-sink")).trim() === "pelmoran_second", { interval: 100 });
    // The master slider steers the default output, now the second one.
    await clickAt(card, MASTER_AT_30);
    await waitFor("the output at about 30 %", async () => {
      const v = await pulse.volumePercent("sink", "pelmoran_second");
      return v >= 25 && v <= 35;
    }, { interval: 100 });
    await clickAt(card, APP_AT_50);
    await waitFor("the player at about 50 %", async () => {
      const v = await streamVolume();
      return v >= 45 && v <= 55;
    }, { interval: 100 });
    assert.equal(await pulse.volumePercent(), 100, "the first output keeps its level");
  });
});
