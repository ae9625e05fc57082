// The mascot under a window manager, as a user meets it on a 1920 × 1080
// screen: the window manager neither pushes the strip's window back on screen
// nor hands it the focus. Runs in the pass with a window manager
// (PELMORAN_TEST_WM); the drag and the restart run there too (mascot.test.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";

import { Pelmoran, VirtualDisplay, outputDir, sleep, waitFor, windowManager } from "./harness.mjs";

describe("the mascot under a window manager", { skip: !windowManager && "needs a window manager" }, () => {
  let display;
  let other;
  let otherId;
  let app;
  let main;

  before(async () => {
    display = await VirtualDisplay.start({ width: 1920, height: 1080 });
    // The user's window, active when the program starts.
    other = spawn("xev", ["-geometry", "600x400+200+300", "-name", "user-window", "-event", "button"], {
      env: display.env(),
      stdio: "ignore",
    });
    // A window mapped while the window manager is still starting is managed without the
    // focus; the user then clicks into it, which the activation request stands for.
    otherId = await waitFor("the user's window active", async () => {
      const [id] = await display.windows("user-window");
      if (!id) return false;
      if ((await display.activeWindow()) === id) return id;
      await display.x("xdotool", ["windowactivate", String(id)]).catch(() => undefined);
      return false;
    }, { interval: 500 });
    app = Pelmoran.start(display);
    main = await app.mainWindow();
    // The page widens the window into its strip once it runs.
    main = await waitFor("the strip's width", async () => {
      const g = await display.geometry(main.id);
      return g.width === 1040 && { id: main.id, ...g };
    }, { interval: 200 });
    await waitFor("the mascot drawn", async () => {
      const [r, g, b] = (await display.pixels())(960, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
  });

  after(async () => {
    other?.kill("SIGTERM");
    await app?.stop();
    await display?.stop();
  });

  it("keeps the mascot at the top centre with the strip growing right, past the screen's edge", async () => {
    await sleep(1000);  // a window manager that meant to move it would have
    const g = await display.geometry(main.id);
    const centre = g.x + 31;
    assert.ok(Math.abs(centre - 960) <= 2, `mascot centre at ${centre}`);
    assert.equal(g.y, 14);
    assert.equal(g.width, 1040);
    assert.ok(g.x + g.width > display.width, "the strip's window reaches past the right edge");
    await display.screenshot(path.join(outputDir, "window-manager-mascot.png"));
  });

  it("leaves the focus with the user's window, also when the mascot is clicked", async () => {
    assert.equal(await display.activeWindow(), otherId);
    await display.movePointer(960, main.y + 31);
    await sleep(400);
    await display.click();
    await sleep(500);
    assert.equal(await display.activeWindow(), otherId);
    const focus = Number((await display.x("xdotool", ["getwindowfocus"])).trim());
    assert.equal(focus, otherId, "the keyboard stays with the user's window");
    await display.movePointer(100, 900);
  });
});
