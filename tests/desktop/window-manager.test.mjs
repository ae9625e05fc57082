// The mascot under a window manager, as a user meets it on a 1920 × 1080
// screen: the window manager neither pushes the strip's window back on screen
// nor hands it the focus. Runs in the pass with a window manager
// (PELMORAN_TEST_WM); the drag and the restart run there too (mascot.test.mjs).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";

import { Pelmoran, VirtualDisplay, outputDir, pinnedOutlineAt, waitFor, windowManager } from "./harness.mjs";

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

  // A round trip through the window manager: it moves the user's window on
  // request (some pixels to and fro: its frame may take up a pixel's
  // difference). It handles its requests in turn, so by then it has handled
  // everything the mascot's window asked before (and what that window's map
  // and resizes told it).
  let nudge = 20;
  const windowManagerRoundTrip = async () => {
    const was = await display.geometry(otherId);
    nudge = -nudge;
    await display.x("xdotool", ["windowmove", String(otherId), String(was.x + nudge), String(was.y)]);
    await waitFor("the window manager's answer", async () => (await display.geometry(otherId)).x !== was.x);
  };

  after(async () => {
    other?.kill("SIGTERM");
    await app?.stop();
    await display?.stop();
  });

  it("keeps the mascot at the top centre with the strip growing right, past the screen's edge", async () => {
    await windowManagerRoundTrip();  // a window manager that meant to move it has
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
    // The strip opens once the program has seen the pointer on the mascot:
    // from then on the window takes the click.
    await waitFor("the strip open", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 130, main.y + 31);
      return r + g + b > 0;
    }, { timeout: 10000 });
    await display.click();
    // The page has taken the click: the mascot, grown under the pointer,
    // wears the pinned outline.
    await waitFor("the mascot pinned", () => pinnedOutlineAt(display, main, 4), { timeout: 10000 });
    // Whatever the window manager made of the click it has done by now.
    await windowManagerRoundTrip();
    assert.equal(await display.activeWindow(), otherId);
    const focus = Number((await display.x("xdotool", ["getwindowfocus"])).trim());
    assert.equal(focus, otherId, "the keyboard stays with the user's window");
    await display.movePointer(100, 900);
  });
});
