// The program started as a user starts it: the start line, the mascot at the
// top centre of the screen, one instance only.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { Pelmoran, VirtualDisplay, outputDir, waitFor } from "./harness.mjs";

describe("start", () => {
  let display;
  let app;
  let main;

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    app = Pelmoran.start(display);
    main = await app.mainWindow();
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  it("writes the start line as the log's first line", async () => {
    const lines = await waitFor("the start line", () => app.logLines().length > 0 && app.logLines());
    assert.match(lines[0], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO\] Pelmoran 1\.2\.0 başladı$/);
  });

  it("shows the mascot window, 62 × 62, at the top centre", () => {
    assert.equal(main.x, Math.trunc((display.width - 62) / 2));
    assert.equal(main.y, 14);
    assert.equal(main.height, 62);
    // Once its page runs, the main page widens the window to the right into
    // its strip (1040); the mascot's 62 × 62 cell stays where it was.
    assert.ok([62, 1040].includes(main.width), `width ${main.width}`);
    assert.equal(main.depth, 32, "a window with an alpha channel");
  });

  it("draws the mascot and nothing around it", async () => {
    const black = ([r, g, b]) => r + g + b === 0;
    // The page paints a moment after the window maps.
    await waitFor("the mascot drawn", async () => !black((await display.pixels())(main.x + 31, main.y + 31)), {
      interval: 200,
    });
    const file = await display.screenshot(path.join(outputDir, "start-screenshot.png"));
    // Without a compositor a transparent pixel shows as black; an opaque page
    // background would be white.
    const pixel = await display.pixels();
    for (const [x, y] of [[main.x + 1, main.y + 1], [main.x + 1, main.y + 60]]) {
      assert.deepEqual(pixel(x, y), [0, 0, 0], `${x},${y} outside the mascot is not drawn (${file})`);
    }
  });

  it("hands a second start over to the running one, which stays", async () => {
    const second = Pelmoran.start(display, { home: app.home });
    const ended = await second.ended();
    assert.deepEqual([ended.code, ended.signal], [0, null], second.output);
    assert.ok(app.running, "the first one still runs");
    assert.deepEqual(await display.windows("Pelmoran"), [main.id], "still one mascot, the same one");
    const starts = app.logLines().filter((l) => l.includes("başladı"));
    assert.equal(starts.length, 1, "the second start wrote nothing");
  });
});
