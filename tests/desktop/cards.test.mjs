// The cards window as a user meets it: the settings button of the strip opens
// it beside the mascot, a theme picked there changes the mascot, and Escape or
// a click on another window puts it away.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";

import { Pelmoran, VirtualDisplay, outputDir, sleep, waitFor } from "./harness.mjs";

// Where the settings card's controls lie, from its top-left corner (logical
// pixels; see pop.css): the theme grid's second row starts with "modern-dark".
const DARK_THEME = { x: 52, y: 177 };

describe("cards window", () => {
  let display;
  let app;
  let main;
  let other;

  const nonBlack = ([r, g, b]) => r + g + b > 0;
  // The right end of the open bar on the mascot's row (the window's
  // transparent parts show black without a compositor), or 0.
  const barEnd = async () => {
    const pixel = await display.pixels();
    for (let x = main.x + main.width - 1; x > main.x + 62; x--) {
      if (nonBlack(pixel(x, main.y + 31))) return x;
    }
    return 0;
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
  const mascotPixels = async () => {
    const pixel = await display.pixels();
    const out = [];
    for (let y = main.y + 7; y < main.y + 55; y += 2) {
      for (let x = main.x + 7; x < main.x + 55; x += 2) out.push(pixel(x, y).join());
    }
    return out;
  };

  // Points at the mascot, waits for the strip and clicks its last button, the settings.
  async function openSettings() {
    await display.movePointer(main.x + 300, main.y + 300);
    await sleep(300);
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", async () => (await barEnd()) > main.x + 300, { timeout: 10000, interval: 100 });
    // The bar's width settles (it overshoots, and may turn compact to fit).
    let end = 0;
    await waitFor("the strip at rest", async () => {
      const was = end;
      await sleep(300);
      end = await barEnd();
      return end === was;
    }, { timeout: 10000, interval: 0 });
    await display.movePointer(end - 28, main.y + 31);
    await sleep(200);
    await display.click();
    const card = await waitFor("the cards window", cardsWindow, { timeout: 15000, interval: 100 });
    await waitFor("the card drawn", async () => nonBlack((await display.pixels())(card.x + 165, card.y + 30)), { interval: 200 });
    await sleep(800);  // the card's pop-in
    return card;
  }

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    other = spawn("xev", ["-geometry", "300x200+960+560", "-name", "other"], { env: display.env(), stdio: "ignore" });
    await waitFor("the other window", async () => (await display.windows("other")).length > 0);
    app = Pelmoran.start(display);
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
    await app?.stop();
    await display?.stop();
  });

  it("opens the settings card beside the mascot; a theme picked there changes the mascot", async () => {
    const card = await openSettings();
    assert.deepEqual([card.x, card.y, card.width, card.height], [main.x, main.y + 64, 330, 500]);
    await display.movePointer(card.x + 200, card.y + 480);  // off the strip: it rolls up
    await sleep(900);
    const before = await mascotPixels();
    await display.screenshot(path.join(outputDir, "cards-settings.png"));

    await display.movePointer(card.x + DARK_THEME.x, card.y + DARK_THEME.y);
    await sleep(200);
    await display.click();
    await waitFor("the mascot in the new theme", async () => {
      const now = await mascotPixels();
      return now.filter((p, i) => p !== before[i]).length > before.length / 4;
    }, { timeout: 10000, interval: 200 });
    await sleep(800);
    await display.screenshot(path.join(outputDir, "cards-settings-theme.png"));
    assert.ok(await cardsWindow(), "the card stays open");
  });

  it("hides the card on Escape", async () => {
    assert.ok(await cardsWindow());
    await display.key("Escape");
    await waitFor("the card hidden", async () => !(await cardsWindow()), { timeout: 10000, interval: 100 });
  });

  it("hides the card when another window is clicked", async () => {
    await openSettings();
    await display.movePointer(1100, 660);
    await sleep(200);
    await display.click();
    await waitFor("the card hidden", async () => !(await cardsWindow()), { timeout: 10000, interval: 100 });
    assert.ok(app.running);
  });
});
