// Sound on the Linux desktop, against a PulseAudio server of the test's own
// with a null sink and a null source.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { Pelmoran, VirtualDisplay, freshHome, outputDir, waitFor } from "./harness.mjs";
import { PulseServer } from "./pulse.mjs";

describe("sound", () => {
  let display;
  let pulse;
  let app;
  let main;

  // Without a compositor the transparent parts of the window show black; the bar does not.
  const barShown = async () => {
    const [r, g, b] = (await display.pixels())(main.x + 130, main.y + 31);
    return r + g + b > 0;
  };
  // The volume button's level ring (style.css .lvl), from the window's top-left
  // corner: 25 px across, a band 2 px wide at its rim, filled clockwise from
  // the top in the sound colour (blue) over a pale track. Whether it is filled
  // at `f` of its turn.
  const RING = { x: 80, y: 26.5, r: 11.5 };
  const ringFilled = async (f) => {
    const a = f * 2 * Math.PI;
    const [r, , b] = (await display.pixels())(Math.round(main.x + RING.x + RING.r * Math.sin(a)),
      Math.round(main.y + RING.y - RING.r * Math.cos(a)));
    return b > r + 10;
  };

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    const home = freshHome("sound");
    pulse = await PulseServer.start(home);
    // Not the 50 % the page shows until it has read the sink.
    await pulse.pactl("set-sink-volume", PulseServer.SINK, "20%");
    app = Pelmoran.start(display, { home });
    main = await app.mainWindow();
    await waitFor("the mascot drawn", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
  });

  after(async () => {
    await app?.stop();
    await pulse?.stop();
    await display?.stop();
  });

  it("Ctrl+Alt+M mutes the microphone and unmutes it again", async () => {
    assert.equal(await pulse.muted("source", PulseServer.SOURCE), false);
    await display.key("ctrl+alt+m");
    await waitFor("the source muted", () => pulse.muted("source", PulseServer.SOURCE), { timeout: 10000 });
    await display.screenshot(path.join(outputDir, "sound-mic-muted.png"));
    await display.key("ctrl+alt+m");
    await waitFor("the source unmuted", async () => !(await pulse.muted("source", PulseServer.SOURCE)), { timeout: 10000 });
  });

  it("the wheel over the strip's volume button changes the sink's volume", async () => {
    await display.movePointer(main.x + 31, main.y + 31);
    await waitFor("the strip open", barShown, { timeout: 10000, interval: 100 });
    // The page has read the sink's level: its ring shows 20 %, not 50 %.
    await waitFor("the volume ring at 20 %", async () => (await ringFilled(0.1)) && !(await ringFilled(0.35)),
      { timeout: 10000, interval: 100 });
    await display.movePointer(main.x + RING.x, main.y + 31);  // the first tool: the volume button
    for (let i = 0; i < 5; ++i) await display.click(4);  // wheel up: five steps of 2 %
    await waitFor("the sink at 30 %", async () => (await pulse.volumePercent()) === 30, { timeout: 10000, interval: 100 });
    await display.screenshot(path.join(outputDir, "sound-volume.png"));
  });
});
