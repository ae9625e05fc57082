// From the capture key to the editor taking input the screen shows the
// user's own screen, then the editor with the still over it: never a frame
// of one flat colour (the toolkit's window background, or the page's before
// it has drawn). Each frame is read as fast as the server gives them, over a
// wallpaper without any flat area; scripts/desktop-tests runs this bare,
// under openbox and under a compositor.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";

import { Pelmoran, VirtualDisplay, screenFramesPath, waitFor } from "./harness.mjs";

const TITLE = "Pelmoran Shot";

describe("the capture editor comes up over the screen itself", () => {
  let display;
  let app;

  before(async () => {
    display = await VirtualDisplay.start();
    await display.x(screenFramesPath, ["wallpaper"]);
    app = Pelmoran.start(display);
    await app.mainWindow();
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  // The frame watcher pressing `keys`; its lines as they come.
  function watch(keys) {
    const child = spawn(screenFramesPath, ["press", keys, TITLE, "120000"], {
      env: display.env(), stdio: ["pipe", "pipe", "pipe"],
    });
    const lines = [];
    let rest = "";
    child.stdout.on("data", (d) => {
      rest += d;
      const parts = rest.split("\n");
      rest = parts.pop();
      lines.push(...parts);
    });
    const ended = new Promise((resolve) => child.on("exit", resolve));
    return { child, lines, ended, said: (word) => lines.find((l) => l.startsWith(word + " ") || l === word) };
  }

  async function focusedWindow() {
    return Number((await display.x("xdotool", ["getwindowfocus"])).trim());
  }

  for (const [keys, painted] of [["ctrl+alt+s", true], ["ctrl+alt+o", true], ["ctrl+alt+p", false]]) {
    it(`${keys}: no flat frame until the editor takes input`, async () => {
      await display.movePointer(640, 400);
      const w = watch(keys);
      try {
        await waitFor("the key pressed", () => w.said("pressed"));
        const [editor] = await waitFor("the editor mapped", async () => {
          const ids = await display.windows(TITLE);
          return ids.length > 0 && ids;
        });
        // Seen, with the still drawn ("pick" shows it undimmed: nothing tells
        // it from the screen), and holding the keyboard.
        await waitFor("the editor seen", () => w.said("shown") && (!painted || w.said("painted")), { timeout: 60000 });
        await waitFor("the editor focused", async () => (await focusedWindow()) === editor);
      } finally {
        w.child.stdin.end();
        await w.ended;
      }
      const frames = w.lines.filter((l) => l.startsWith("frame ")).map((l) => {
        const [, ms, share, colour] = l.split(" ");
        return { ms: Number(ms), share: Number(share), colour };
      });
      assert.ok(frames.length >= 5, `only ${frames.length} frames: ${w.lines.join("\n")}`);
      const flat = frames.filter((f) => f.share > 0.5);
      assert.deepEqual(flat, [], `frames mostly of one colour (${w.lines.filter((l) => !l.startsWith("frame")).join(", ")})`);

      await display.key("Escape");
      await waitFor("the editor to close", async () => (await display.windows(TITLE)).length === 0, { timeout: 60000 });
      await app.mainWindow();
    });
  }
});
