// The main page as its tests open it: the 62 x 62 window where setup puts it,
// the page clock paused.
import { openPage } from "./harness.mjs";

// Opens index.html with `handlers` and waits until it has placed its window
// and the answers of its start-up have arrived. Options:
//   at       the window's place in logical pixels (default where setup puts it
//            on a 1920 x 1080 monitor)
//   scale    the window's scale factor (its place and size are times that)
//   stored   settings put into local storage before load, as JSON; raw: as given
//   the rest goes to openPage (monitors, locale, deviceScaleFactor...)
export async function openMainWindow(handlers, { at = { x: 929, y: 14 }, scale = 1, stored = {}, raw = {}, ...opts } = {}) {
  const storage = {};
  for (const [k, v] of Object.entries(stored)) storage["quab." + k] = JSON.stringify(v);
  for (const [k, v] of Object.entries(raw)) storage["quab." + k] = v;
  const size = { width: 62 * scale, height: 62 * scale };
  const position = { x: at.x * scale, y: at.y * scale };
  const pg = await openPage("index.html", {
    clock: true,
    viewport: { width: 1040, height: 62 },
    handlers,
    storage,
    windowState: { scaleFactor: scale, outerPosition: position, innerPosition: position, outerSize: size, innerSize: size },
    ...opts,
  });
  await pg.waitForCall("set_hot", 1, 30000);
  await answersArrived(pg);
  return pg;
}

// Lets the answers in flight (some come from Node, but the `held` ones the
// test keeps back) and the events they cause arrive.
export async function answersArrived(pg, held = 0) {
  await pg.answered(5000, held);
  for (let i = 0; i < 3; i++) await pg.flush();
}
