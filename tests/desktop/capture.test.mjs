// Screen capture on the Linux desktop: Ctrl+Alt+S covers the screen with the
// capture editor, and Ctrl+Alt+O over a window showing printed text puts that
// text on the clipboard.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

import { Pelmoran, VirtualDisplay, freshHome, outputDir, settled, waitFor, webProcesses } from "./harness.mjs";

const run = promisify(execFile);
const TEXT = "Pelmoran okur 2026";

describe("screen capture", () => {
  let display;
  let app;
  let shown;
  let text;  // where the picture of the text is on screen (a window manager frames its window)

  before(async () => {
    display = await VirtualDisplay.start();
    app = Pelmoran.start(display);
    await app.mainWindow();
    // A window of the test's own with the text printed large, at a known place.
    const home = freshHome("capture-text");
    const picture = path.join(home, "text.png");
    await run("convert", ["-background", "white", "-fill", "black", "-pointsize", "56", `label:${TEXT}`,
      "-bordercolor", "white", "-border", "30", picture]);
    shown = spawn("display", ["-title", "printed-text", "-geometry", "+200+300", picture], {
      env: display.env(), stdio: "ignore",
    });
    const [id] = await waitFor("the text window", async () => {
      const ids = await display.windows("printed-text");
      return ids.length > 0 && ids;
    });
    // Placed and drawn: its white corner and the black of the text, which the
    // capture must hold.
    text = await waitFor("the text drawn", async () => {
      const g = await display.geometry(id);
      const pixel = await display.pixels();
      if (!pixel(g.x + 10, g.y + 10).every((c) => c === 255)) return false;
      for (let x = g.x; x < g.x + g.width; x += 2) {
        if (pixel(x, g.y + Math.round(g.height / 2)).every((c) => c < 60)) return g;
      }
      return false;
    }, { interval: 200 });
  });

  after(async () => {
    shown?.kill();
    await app?.stop();
    await display?.stop();
  });

  async function editor() {
    return waitFor("the capture editor", async () => {
      for (const id of await display.windows("Pelmoran Shot")) {
        const g = await display.geometry(id).catch(() => null);
        if (g?.viewable) return { id, ...g };
      }
      return false;
    });
  }
  // The editor's page has drawn the still: the white of the text window
  // shows dimmed (white half over rgba(10, 20, 40)).
  async function stillShown() {
    await waitFor("the still in the editor", async () => {
      const [r, g, b] = (await display.pixels())(text.x + 10, text.y + 10);
      return Math.abs(r - 132) < 8 && Math.abs(g - 137) < 8 && Math.abs(b - 147) < 8;
    }, { timeout: 60000, interval: 250 });
  }
  async function editorGone() {
    await waitFor("the editor to close", async () => (await display.windows("Pelmoran Shot")).length === 0,
      { timeout: 60000 });
  }

  it("Ctrl+Alt+S opens the editor over the whole screen", async () => {
    await display.key("ctrl+alt+s");
    const g = await editor();
    assert.deepEqual([g.x, g.y, g.width, g.height], [0, 0, display.width, display.height]);
    await stillShown();
    // The hint slides down below the mascot's band, at the top centre, in
    // yellow over the dimmed still; then it comes to rest.
    await waitFor("the hint shown", async () => {
      const pixel = await display.pixels();
      for (let x = display.width / 2 - 200; x < display.width / 2 + 200; x++) {
        const [r, g, b] = pixel(x, 100);
        if (r > 220 && g > 190 && b < 200) return true;
      }
      return false;
    }, { interval: 100 });
    await settled("the hint at rest", () => display.area(display.width / 2 - 300, 0, 600, 200));
    await display.screenshot(path.join(outputDir, "capture-editor.png"));
    await display.movePointer(640, 400);
    await display.key("Escape");
    await editorGone();
  });

  it("Ctrl+Alt+O over printed text copies the text", async () => {
    await display.movePointer(640, 400);
    await display.key("ctrl+alt+o");
    await editor();
    await stillShown();
    // Drag a selection over the printed text, inside the white of its
    // picture, a step at a time as a hand would: each move once the
    // selection shows the last. Inside it the still is no longer dimmed;
    // the picture's white border shows where it reaches.
    const at = (dx, dy) => ["mousemove", "--sync", String(text.x + dx), String(text.y + dy)];
    const white = async (dx, dy) => (await display.pixels())(text.x + dx, text.y + dy).every((c) => c === 255);
    await display.x("xdotool", at(5, 5));
    await display.x("xdotool", ["mousedown", "1"]);
    await display.x("xdotool", at(280, 60));
    await waitFor("the selection to the middle", () => white(140, 15));
    await display.x("xdotool", at(555, 125));
    await waitFor("the selection over the text", async () => (await white(450, 15)) && white(15, 100));
    await display.x("xdotool", ["mouseup", "1"]);
    await display.screenshot(path.join(outputDir, "capture-ocr-selection.png"));
    const copied = await waitFor("the recognised text on the clipboard", async () => {
      try {
        const text = await display.x("xclip", ["-o", "-selection", "clipboard"]);
        return text.includes("2026") && text;
      } catch {
        return false;
      }
    }, { timeout: 90000, interval: 250 }).catch((e) => {
      throw new Error(`${e.message}\n${app.log()}`);
    });
    assert.equal(copied.trim(), TEXT, app.log());
    await editorGone();
  });

  // A page that has not loaded cannot hear the keys: the window itself takes
  // Escape then, so the user is never held under a still screen.
  it("Escape closes an editor whose page has not loaded yet", async () => {
    await display.movePointer(640, 400);
    const web = await webProcesses(app.pid);
    assert.ok(web.length > 0, "the program's web process");
    for (const pid of web) process.kill(pid, "SIGSTOP");
    try {
      await display.key("ctrl+alt+s");
      const g = await editor();
      await waitFor("the editor focused", async () =>
        Number((await display.x("xdotool", ["getwindowfocus"])).trim()) === g.id);
      await display.key("Escape");
      await editorGone();
    } finally {
      for (const pid of web) process.kill(pid, "SIGCONT");
    }
    await app.mainWindow();
  });

  // The pages' web process dies under an open editor: the log says which
  // windows lost their page and why, the editor closes as a cancelled
  // capture does, and the next capture works.
  it("an editor whose web process crashes closes, and the next capture opens", async () => {
    await display.movePointer(640, 400);
    await display.key("ctrl+alt+s");
    await editor();
    await stillShown();
    const web = await webProcesses(app.pid);
    assert.ok(web.length > 0, "the program's web process");
    for (const pid of web) process.kill(pid, "SIGKILL");
    await editorGone();
    await waitFor("the crash in the log", () => /\[WARN\] sayfa süreci bitti \(editor\): the web process crashed/
      .test(app.log()));
    assert.match(app.log(), /\[WARN\] sayfa süreci bitti \(main\): the web process crashed/);
    assert.ok(app.running);

    await display.key("ctrl+alt+s");
    const g = await editor();
    assert.deepEqual([g.x, g.y, g.width, g.height], [0, 0, display.width, display.height]);
    await stillShown();
    await display.key("Escape");
    await editorGone();
  });
});
