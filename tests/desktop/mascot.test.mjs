// The mascot window as a user meets it: clicks beside the mascot reach the
// window below, the pointer on the mascot unrolls the strip, a click on it
// reaches the page, and a second start reveals it.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { Pelmoran, VirtualDisplay, holdsFor, outputDir, pinnedOutlineAt, waitFor } from "./harness.mjs";

// A plain X window that reports the clicks it gets on its standard output.
function clickRecorder(display, geometry) {
  const child = spawn("xev", ["-geometry", geometry, "-event", "button", "-name", "below"], {
    env: display.env(),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  let ended = null;
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  child.on("exit", (code, signal) => (ended = `xev ended (${code ?? signal}): ${err}`));
  return {
    ended: () => ended,
    presses: () => (out.match(/ButtonPress/g) || []).length,
    stop: () => child.kill("SIGTERM"),
  };
}

describe("mascot window", () => {
  let display;
  let app;
  let main;
  let below;
  let pixel;

  // Without a compositor the transparent parts of the window show black; the
  // open strip's bar does not.
  const barShown = async () => {
    pixel = await display.pixels();
    const [r, g, b] = pixel(main.x + 130, main.y + 31);
    return r + g + b > 0;
  };
  const outlineAt = (row) => pinnedOutlineAt(display, main, row);

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    // Mapped first, so that it lies below the mascot: this display has no
    // window manager to keep the mascot above it.
    below = clickRecorder(display, "700x300+540+0");
    await waitFor("the window below", async () => {
      if (below.ended()) throw new Error(below.ended());
      return (await display.windows("below")).length > 0;
    }, { timeout: 60000 });
    app = Pelmoran.start(display);
    main = await app.mainWindow();
    // The page has loaded and sent its hot rectangles once the mascot is drawn.
    await waitFor("the mascot drawn", async () => {
      const p = await display.pixels();
      const [r, g, b] = p(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
    // The page has given the window its strip's width: until then what
    // shows right of the mascot is not the window's.
    main = await waitFor("the window 1040 wide", async () => {
      const g = await display.geometry(main.id);
      return g.width === 1040 && { id: main.id, ...g };
    });
    await display.movePointer(main.x + 300, main.y + 200);
  });

  after(async () => {
    below?.stop();
    await app?.stop();
    await display?.stop();
  });

  it("lets a click beside the mascot through to the window below", async () => {
    const before = below.presses();
    const [belowId] = await display.windows("below");
    await display.movePointer(main.x + 300, main.y + 30);
    // The program sets the window's input region within a hover period
    // (25 ms) of seeing the pointer: read back over many periods, that place
    // stays the window's below.
    await holdsFor("the window below under the pointer", async () => (await display.windowsUnderPointer()).includes(belowId), 600);
    await display.click();
    await waitFor("the click below", () => below.presses() > before, { timeout: 10000 });
    assert.equal(await barShown(), false, "the strip stays closed");
  });

  it("unrolls the strip when the pointer reaches the mascot, and rolls it up after it leaves", async () => {
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", barShown, { timeout: 10000, interval: 100 });
    await display.screenshot(path.join(outputDir, "mascot-strip-open.png"));
    await display.movePointer(main.x + 300, main.y + 200);
    await waitFor("the strip closed", async () => !(await barShown()), { timeout: 10000, interval: 100 });
  });

  it("gives a click on the mascot to the page, which pins the strip open", async () => {
    const before = below.presses();
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", barShown, { timeout: 10000, interval: 100 });
    await display.click();
    await waitFor("the mascot pinned", () => outlineAt(4), { timeout: 10000 });
    await display.movePointer(main.x + 300, main.y + 200);
    await waitFor("the pinned mascot at rest", () => outlineAt(6), { timeout: 10000 });
    // The observation window of a negative check: a strip that is not pinned
    // starts rolling up 450 ms after the pointer leaves.
    await holdsFor("the strip pinned open", barShown, 1500);
    assert.equal(below.presses(), before, "nothing reached the window below");
    // A second click on the pinned mascot closes it again, once it has grown
    // under the pointer: the window takes the click there again.
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the mascot under the pointer", () => outlineAt(4), { timeout: 10000 });
    await display.click();
    await display.movePointer(main.x + 300, main.y + 200);
    await waitFor("the strip closed", async () => !(await barShown()), { timeout: 10000, interval: 100 });
  });

  it("reveals the mascot's strip on a second start", async () => {
    const second = Pelmoran.start(display, { home: app.home });
    const ended = await second.ended();
    assert.deepEqual([ended.code, ended.signal], [0, null], second.output);
    await waitFor("the strip open", barShown, { timeout: 10000, interval: 100 });
  });
});

describe("dragging the mascot", () => {
  let display;
  let app;

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  it("moves the window, and the new place survives a restart", async () => {
    app = Pelmoran.start(display);
    let main = await app.mainWindow();
    await waitFor("the mascot drawn", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
    await display.movePointer(main.x + 31, main.y + 31);
    // The strip unrolls once the program has seen the pointer over the mascot:
    // from then on the window takes the press instead of letting it through.
    await waitFor("the strip open", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 130, main.y + 31);
      return r + g + b > 0;
    }, { timeout: 10000, interval: 100 });
    await display.x("xdotool", ["mousedown", "1"]);
    // The host takes the drag's origin from the pointer when the page's
    // drag_begin reaches it, so the pointer stays put until the page has taken
    // the press, as a hand does: the mascot shrinks to 92 %, and 24 px above
    // its centre, inside its edge at rest and under the pointer, shows the
    // black of the transparent window between its edge and its ring.
    await waitFor("the mascot pressed", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 31, main.y + 31 - 24);
      return r + g + b <= 30;
    }, { timeout: 10000 });
    // A step at a time as a hand would, each once the window has followed
    // the last.
    const followed = (i) => async () => {
      const g = await display.geometry(main.id);
      return g.x === main.x - 20 * i && g.y === main.y + 15 * i && g;
    };
    for (let i = 1; i <= 10; ++i) {
      await display.movePointer(main.x + 31 - 20 * i, main.y + 31 + 15 * i);
      await waitFor(`the window at step ${i}`, followed(i), { timeout: 10000 });
    }
    await display.x("xdotool", ["mouseup", "1"]);
    const moved = await waitFor("the window moved", followed(10), { timeout: 10000, interval: 100 });
    // The page has stored the new place (in WebKit's local storage, SQLite and its log).
    const anchor = JSON.stringify({ x: moved.x, y: moved.y });
    await waitFor("the new place stored", () => {
      const dir = path.join(app.dataDir, "webkit", "localstorage");
      return fs.readdirSync(dir).some((name) => {
        const data = fs.readFileSync(path.join(dir, name));
        return data.includes(Buffer.from(anchor, "utf16le")) || data.includes(Buffer.from(anchor, "utf8"));
      });
    }, { timeout: 20000, interval: 100 });
    await app.stop();

    app = Pelmoran.start(display, { home: app.home });
    main = await app.mainWindow();
    await waitFor("the mascot back at its new place", async () => {
      const g = await display.geometry(main.id);
      return g.x === moved.x && g.y === moved.y;
    }, { timeout: 20000, interval: 200 });
  });
});
