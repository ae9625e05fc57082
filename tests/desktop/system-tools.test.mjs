// The system ring and the brightness slider on the real program, which reads
// /proc and /sys from a folder of the test's own (PELMORAN_SYSTEM_ROOT): the
// ring shows its CPU and memory figures, and the slider writes its backlight.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { Pelmoran, VirtualDisplay, freshHome, outputDir, waitFor } from "./harness.mjs";

// Ticks of user, nice, system, idle: 400 more of which 200 idle gives CPU 0.5.
const stat = (busy, idle) => `cpu  ${busy} 0 0 ${idle} 0 0 0 0 0 0\n`;

// The strip from the mascot window's left edge (style.css): the brightness
// button's centre 124 px in (40 px buttons with 2 px gaps, the closed volume
// slider between it and the volume button). With its slider open the strip no
// longer fits beside the centred mascot and turns compact (32 px buttons): the
// slider's 62 px track starts 133 px in, with a white knob 14 px across at the
// level.
const BRIGHTNESS_BUTTON = 124;
const TRACK = { from: 133, width: 62 };

describe("system tools", () => {
  let display, app, main, sys, backlight;
  const level = () => Number(fs.readFileSync(path.join(backlight, "brightness"), "utf8").trim());
  // Whether the brightness slider's knob covers the track at `p` (0..1).
  const knobAt = async (p) => {
    const pixel = await display.pixels();
    return pixel(Math.round(main.x + TRACK.from + TRACK.width * p), main.y + 31).every((c) => c >= 250);
  };

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    const home = freshHome("system");
    sys = path.join(home, "system-root");
    backlight = path.join(sys, "sys/class/backlight/test_backlight");
    fs.mkdirSync(path.join(sys, "proc"), { recursive: true });
    fs.mkdirSync(backlight, { recursive: true });
    fs.writeFileSync(path.join(sys, "proc/stat"), stat(1000, 1000));
    fs.writeFileSync(path.join(sys, "proc/meminfo"), "MemTotal: 1000000 kB\nMemAvailable: 400000 kB\n");
    fs.writeFileSync(path.join(backlight, "max_brightness"), "1200\n");
    fs.writeFileSync(path.join(backlight, "brightness"), "240\n");  // 20 %, not the page's own 50 %
    app = Pelmoran.start(display, { home, env: { PELMORAN_SYSTEM_ROOT: sys } });
    main = await app.mainWindow();
    // The first figures are in: from now on the processor has been half busy.
    await waitFor("the mascot drawn", async () => {
      const p = await display.pixels();
      const [r, g, b] = p(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
    fs.writeFileSync(path.join(sys, "proc/stat"), stat(1200, 1200));
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  // The ring's colour at an angle of its gradient (0 at its start, -60° from
  // the top, clockwise), 28 px from the mascot's centre.
  const ringAt = async (deg) => {
    const a = ((deg - 60) * Math.PI) / 180;
    const p = await display.pixels();
    return p(Math.round(main.x + 31 + 28 * Math.sin(a)), Math.round(main.y + 31 - 28 * Math.cos(a)));
  };

  it("draws the processor and memory load around the mascot", async () => {
    // Two segments without a battery: CPU from 3.5° to 90° in orange, RAM from 183.5° to 287.3° in blue.
    await waitFor("the CPU segment", async () => {
      const [r, g, b] = await ringAt(45);
      return r > 150 && g > 80 && b < 80;
    }, { timeout: 20000, interval: 200 });
    await display.screenshot(path.join(outputDir, "system-ring.png"));
    for (const deg of [200, 260]) {
      const [r, g, b] = await ringAt(deg);
      assert.ok(b > 150 && g > 100 && r < 100, `RAM segment at ${deg}°: ${[r, g, b]}`);
    }
    const track = await ringAt(330);  // past the memory load: the faint track
    assert.ok(track[2] < 100, `track ${track}`);
  });

  it("sets the panel's backlight from the brightness slider", async () => {
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 130, main.y + 31);
      return r + g + b > 0;
    }, { timeout: 10000, interval: 100 });
    await display.movePointer(main.x + BRIGHTNESS_BUTTON, main.y + 31);
    await display.click(1);  // opens the slider beside it
    // The page has read the panel's level: the knob shows 20 %, not its own 50 %.
    await waitFor("the slider open at 20 %", () => knobAt(0.2), { timeout: 10000, interval: 100 });
    await display.movePointer(main.x + TRACK.from + TRACK.width / 2, main.y + 31);
    await display.click(5);  // the wheel over the slider lowers it one step of 5 %
    await waitFor("the backlight at 15 %", () => level() === 180, { timeout: 10000 });
    // Press at the track's start and drag past its end: 100 %.
    const y = main.y + 31;
    await display.movePointer(main.x + TRACK.from + 6, y);
    await display.x("xdotool", ["mousedown", "1"]);
    for (const dx of [30, 60, 120]) await display.movePointer(main.x + TRACK.from + dx, y);
    await display.x("xdotool", ["mouseup", "1"]);
    await waitFor("the full level", () => level() === 1200, { timeout: 10000 });
    await display.screenshot(path.join(outputDir, "brightness-slider.png"));
    assert.deepEqual(app.logLines().filter((l) => l.includes("parlaklık")), []);
  });
});
