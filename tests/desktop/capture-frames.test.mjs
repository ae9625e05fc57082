// From the capture key to the editor taking input the screen shows the
// user's own screen, then the editor with the still, which the window shows
// itself from the moment it is mapped, then the page's dimming over it:
// every frame shows the still (as it is, dimmed, or between the two while
// the page fades in), never one of a flat colour (the toolkit's window
// background, or the page's before it has drawn). Also when the pages' web
// process is held back from the key on, so that the page can draw only long
// after the window is up. Each frame is read as fast as the server gives
// them, over a wallpaper without any flat area; scripts/desktop-tests runs
// this bare, under openbox and under a compositor.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";

import { Pelmoran, VirtualDisplay, screenFramesPath, waitFor, webProcesses } from "./harness.mjs";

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
    const said = (word) => lines.find((l) => l.startsWith(word + " ") || l === word);
    const at = (word) => Number(said(word)?.split(" ")[1]);
    return { child, lines, ended, said, at };
  }

  async function focusedWindow() {
    return Number((await display.x("xdotool", ["getwindowfocus"])).trim());
  }

  const CASES = [["ctrl+alt+s", true], ["ctrl+alt+o", true], ["ctrl+alt+p", false]].flatMap(([keys, painted]) =>
    [false, true].map((held) => ({ keys, painted, held })));

  for (const { keys, painted, held } of CASES) {
    it(`${keys}${held ? ", its page held back" : ""}: every frame shows the still until the editor takes input`, async () => {
      await display.movePointer(640, 400);
      const w = watch(keys);
      let stopped = [];
      try {
        await waitFor("the key pressed", () => w.said("pressed"));
        if (held) {
          stopped = await webProcesses(app.pid);
          assert.ok(stopped.length > 0, "the program's web process");
          for (const pid of stopped) process.kill(pid, "SIGSTOP");
        }
        const [editor] = await waitFor("the editor mapped", async () => {
          const ids = await display.windows(TITLE);
          return ids.length > 0 && ids;
        }, { timeout: 60000 });
        if (held) {
          // The window is up and has been seen for a few frames while its page
          // could draw nothing at all.
          await waitFor("frames of the editor without its page", () =>
            w.said("still") && w.said("shown") &&
            w.lines.filter((l) => l.startsWith("frame ") && Number(l.split(" ")[1]) > w.at("shown")).length >= 5,
          { timeout: 60000 });
          assert.equal(w.said("painted"), undefined, "the page drew while held back");
          for (const pid of stopped.splice(0)) process.kill(pid, "SIGCONT");
        }
        // Seen, with the still drawn ("pick" shows it undimmed: nothing tells
        // it from the screen), and holding the keyboard.
        await waitFor("the editor seen", () => w.said("shown") && (!painted || w.said("painted")), { timeout: 60000 });
        await waitFor("the editor focused", async () => (await focusedWindow()) === editor);
      } finally {
        for (const pid of stopped) process.kill(pid, "SIGCONT");
        w.child.stdin.end();
        await w.ended;
      }
      const frames = w.lines.filter((l) => l.startsWith("frame ")).map((l) => {
        const [, ms, share, colour, still] = l.split(" ");
        return { ms: Number(ms), share: Number(share), colour, still: still === "1" };
      });
      const notes = w.lines.filter((l) => !l.startsWith("frame")).join(", ");
      assert.ok(frames.length >= 5, `only ${frames.length} frames: ${w.lines.join("\n")}`);
      assert.deepEqual(frames.filter((f) => f.share > 0.5), [], `frames mostly of one colour (${notes})`);
      assert.deepEqual(frames.filter((f) => !f.still), [], `frames without the still (${notes})`);
      assert.ok(w.said("still"), `the still after the map (${notes})`);

      await display.key("Escape");
      await waitFor("the editor to close", async () => (await display.windows(TITLE)).length === 0, { timeout: 60000 });
      await app.mainWindow();
    });
  }
});
