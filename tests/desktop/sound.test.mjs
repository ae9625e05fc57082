// Sound on the Linux desktop, against a PulseAudio server of the test's own
// with a null sink and a null source.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { Pelmoran, VirtualDisplay, freshHome, outputDir, sleep, waitFor } from "./harness.mjs";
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

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    const home = freshHome("sound");
    pulse = await PulseServer.start(home);
    await pulse.pactl("set-sink-volume", PulseServer.SINK, "50%");
    app = Pelmoran.start(display, { home });
    main = await app.mainWindow();
    await waitFor("the mascot drawn", async () => {
      const [r, g, b] = (await display.pixels())(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
    await display.movePointer(main.x + 300, main.y + 300);
    await sleep(600);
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
    await display.movePointer(main.x + 75, main.y + 31);  // the first tool: the volume button
    await sleep(300);
    for (let i = 0; i < 5; ++i) {
      await display.click(4);  // wheel up: one step of 2 %
      await sleep(50);
    }
    await waitFor("the sink at 60 %", async () => (await pulse.volumePercent()) === 60, { timeout: 10000, interval: 100 });
    await display.screenshot(path.join(outputDir, "sound-volume.png"));
  });
});
