// A global shortcut that another program already holds.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";

import { Pelmoran, VirtualDisplay, holdShortcut, waitFor } from "./harness.mjs";

describe("shortcuts held by another program", () => {
  let display;
  let holder;
  let app;

  before(async () => {
    display = await VirtualDisplay.start();
    holder = await holdShortcut(display, "K");
    app = Pelmoran.start(display);
    await app.mainWindow();
  });

  after(async () => {
    await app?.stop();
    await holder?.stop();
    await display?.stop();
  });

  it("are logged once each, with the reason, and the start goes on", async () => {
    const warnings = await waitFor("the warning", () => {
      const w = app.logLines().filter((l) => l.includes("[WARN]"));
      return w.length > 0 && w;
    });
    assert.deepEqual(
      warnings.map((l) => l.replace(/^.*?\[WARN\] /, "")),
      [
        "kısayol kaydedilemedi Ctrl+Alt+K (başka bir program kullanıyor olabilir): " +
          "the key combination is taken by another program",
      ],
    );
    assert.ok(app.running);
  });
});
