// The main page as its tests open it: the window where setup puts it on a
// 1920 x 1080 monitor, the page clock paused.
import { openPage } from "./harness.mjs";

// Opens index.html with `handlers` and waits until it has placed its window
// and the answers of its start-up have arrived.
export async function openMainWindow(handlers, opts = {}) {
  const pg = await openPage("index.html", {
    clock: true,
    viewport: { width: 1040, height: 62 },
    handlers,
    windowState: {
      outerPosition: { x: 929, y: 14 }, innerPosition: { x: 929, y: 14 },
      outerSize: { width: 62, height: 62 }, innerSize: { width: 62, height: 62 },
    },
    ...opts,
  });
  await pg.waitForCall("set_hot", 1, 30000);
  await settle(pg);
  return pg;
}

// Lets the answers in flight (some come from Node, but the `held` ones the
// test keeps back) and the events they cause arrive.
export async function settle(pg, held = 0) {
  await pg.answered(5000, held);
  for (let i = 0; i < 3; i++) await pg.flush();
}
