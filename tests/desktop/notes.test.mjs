// Sticky notes as a user meets them: Ctrl+Alt+N opens a note beside the
// mascot, what is typed into it lands in its file in Documents/QuabNotes, and
// after a restart the note opens again at its place with its text.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { Pelmoran, VirtualDisplay, freshHome, outputDir, settled, waitFor } from "./harness.mjs";

describe("sticky notes", () => {
  let display;
  let app;
  let home;
  let notesDir;

  // The note window once it is on screen.
  const noteWindow = () =>
    waitFor("the note window", async () => {
      for (const id of await display.windows("Pelmoran Not")) {
        const g = await display.geometry(id).catch(() => null);
        if (g?.viewable) return { id, ...g };
      }
      return null;
    }, { timeout: 60000, interval: 200 });
  const noteFiles = () => {
    try {
      return fs.readdirSync(notesDir).filter((n) => /^not-.+\.txt$/.test(n));
    } catch {
      return [];
    }
  };
  const mascotDrawn = async () => {
    const main = await app.mainWindow();
    await waitFor("the mascot drawn", async () => {
      const p = await display.pixels();
      const [r, g, b] = p(main.x + 31, main.y + 31);
      return r + g + b > 0;
    }, { interval: 200 });
    return main;
  };
  // Clicks after the note's text and types once the caret blinks there.
  // This display has no window manager to give a clicked window the
  // keyboard: the test does.
  const typeInto = async (note, text) => {
    // The note has grown in: its title bar is at rest.
    await settled("the note at rest", () => display.area(note.x + 12, note.y + 12, note.width - 24, 16));
    const line = () => display.area(note.x + 8, note.y + 34, note.width - 16, 24);
    const unfocused = await line();
    await display.x("xdotool", ["windowfocus", String(note.id)]);
    // Right of the one line of text: the caret goes to its end.
    await display.movePointer(note.x + 180, note.y + 46);
    await display.click();
    await waitFor("the caret in the text", async () => (await line()) !== unfocused);
    await display.type(text);
  };

  before(async () => {
    display = await VirtualDisplay.start({ width: 1280, height: 800 });
    home = freshHome("notes");
    // A Documents folder the user-dirs configuration names, as desktops set up.
    fs.writeFileSync(path.join(home, "config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    notesDir = path.join(home, "home", "Documents", "QuabNotes");
  });

  after(async () => {
    await app?.stop();
    await display?.stop();
  });

  it("Ctrl+Alt+N opens a note beside the mascot, and its text is saved to its file", async () => {
    app = Pelmoran.start(display, { home });
    // The main page listens for the shortcut once it has placed the mascot.
    const main = await mascotDrawn();
    await display.key("ctrl+alt+n");
    const note = await noteWindow();
    // Right of the mascot's 62 px cell and below it, 8 px apart; the strip grows right from the centre.
    assert.ok(Math.abs(note.x - (main.x + 70)) <= 1 && Math.abs(note.y - (main.y + 70)) <= 1,
      `note at ${note.x},${note.y}, mascot at ${main.x},${main.y}`);
    const [file] = await waitFor("the note file", () => noteFiles().length === 1 && noteFiles());
    // Built 96 high; the page fits it to its one empty line once it has read the note.
    await waitFor("the page fitted", async () => (await display.geometry(note.id)).height < 96, { timeout: 60000, interval: 200 });
    await typeInto(note, "hello note");
    await waitFor("the typed text in the file",
      () => fs.readFileSync(path.join(notesDir, file), "utf8") === "hello note", { timeout: 20000 });
    await display.screenshot(path.join(outputDir, "notes-typed.png"));
    assert.ok(fs.existsSync(path.join(app.dataDir, "notes.json")));
  });

  it("after a restart the note opens again at its place with its text", async () => {
    const before = await noteWindow();
    await app.stop();
    await waitFor("the windows gone", async () => (await display.windows("Pelmoran Not")).length === 0);
    app = Pelmoran.start(display, { home });
    // Setup opens the note before it shows the mascot.
    await mascotDrawn();
    const note = await noteWindow();
    assert.deepEqual([note.x, note.y, note.width], [before.x, before.y, before.width]);
    // Its page is drawn (the bar is not the black of an empty transparent window).
    await waitFor("the note drawn", async () => {
      const p = await display.pixels();
      const [r, g, b] = p(note.x + 20, note.y + 12);
      return r + g + b > 0;
    }, { interval: 200 });
    // The page has read the text back: it shows in the note's dark ink (the
    // place-holder of an empty or unread note is paler), and typing at its
    // end keeps it.
    await waitFor("the text read back", async () => {
      const p = await display.pixels();
      for (let y = note.y + 38; y < note.y + 56; y++) {
        for (let x = note.x + 8; x < note.x + 150; x++) {
          const [r, g, b] = p(x, y);
          if (r + g + b < 200) return true;
        }
      }
      return false;
    }, { interval: 200 });
    await typeInto(note, " again");
    const [file] = noteFiles();
    await waitFor("the longer text in the file",
      () => fs.readFileSync(path.join(notesDir, file), "utf8") === "hello note again", { timeout: 20000 });
    await display.screenshot(path.join(outputDir, "notes-restarted.png"));
    // The test machine has no sound server: the strip's sound reads fail and are logged.
    const soundRead = / \[index\] (get_volume|get_mic_mute) başarısız: /;
    assert.deepEqual(app.logLines().filter((l) => (l.includes("[WARN]") || l.includes("[JS")) && !soundRead.test(l)), []);
  });
});
