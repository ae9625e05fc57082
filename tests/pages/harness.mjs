// Page test harness: serves the embedded pages to headless Chromium on one
// origin, with a recording stand-in for the host behind the page interface.
//
//   const pg = await openPage("index.html", { handlers: { clip_list: { value: [] } } });
//   await pg.waitForCall("clip_list");
//   await pg.emitEvent("quab://setting", { key: "theme", value: "modern-dark" });
//   assert.deepEqual(await pg.calls("log_js"), [...]);
//
// The pages and the page interface script come from the folder that
// pelmoran_dump_assets writes (PELMORAN_PAGE_ASSETS, else build/page-assets),
// so the tests see exactly what the program embeds. Nothing leaves the
// machine: the origin below is answered from that folder, every other request
// is aborted and recorded in `blocked`.
import { after } from "node:test";
import { readFileSync, readdirSync, statSync, mkdirSync } from "node:fs";
import { join, dirname, resolve, isAbsolute, extname, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ORIGIN = "http://pelmoran.localhost";
const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const ASSETS = resolve(process.env.PELMORAN_PAGE_ASSETS || join(REPO, "build/page-assets"));
const SHOTS = resolve(process.env.PELMORAN_PAGE_SHOTS || join(REPO, "build/page-shots"));
const CHROMIUM = process.env.PELMORAN_CHROMIUM || "/usr/bin/chromium";

// The same types the program serves them with.
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export const DEFAULT_MONITORS = [
  { name: "\\\\.\\DISPLAY1", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
];
export const DEFAULT_WINDOW = {
  scaleFactor: 1,
  outerPosition: { x: 100, y: 100 },
  innerPosition: { x: 100, y: 100 },
  outerSize: { width: 400, height: 300 },
  innerSize: { width: 400, height: 300 },
  visible: true,
  focused: true,
};

// --- the served table ---------------------------------------------------------

let table;  // "/index.html" -> file
function assetTable() {
  if (table) return table;
  const root = join(ASSETS, "pages");
  let names;
  try {
    names = readdirSync(root, { recursive: true });
  } catch {
    throw new Error(`no page assets in ${ASSETS}: run scripts/page-tests, or pelmoran_dump_assets ${ASSETS}`);
  }
  table = new Map();
  for (const name of names) {
    const file = join(root, name);
    if (statSync(file).isFile()) table.set("/" + relative(root, file).split(sep).join("/"), file);
  }
  return table;
}

let interfaceScript;
export function pageInterfaceScript() {
  interfaceScript ??= readFileSync(join(ASSETS, "page-interface.js"), "utf8");
  return interfaceScript;
}

// --- the browser --------------------------------------------------------------

// Headless, Chromium hides every scroll bar; a page that must show one is
// opened in a second browser that draws them, as the web view does.
const browsers = { plain: null, scrollbars: null };
function browser(scrollbars = false) {
  const kind = scrollbars ? "scrollbars" : "plain";
  browsers[kind] ??= chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--disable-default-apps", "--disable-extensions", "--disable-crash-reporter",
      "--host-resolver-rules=MAP * ~NOTFOUND",
    ],
    ...(scrollbars ? { ignoreDefaultArgs: ["--hide-scrollbars"] } : {}),
  });
  return browsers[kind];
}

after(async () => {
  for (const b of Object.values(browsers)) if (b) await (await b).close();
});

// --- the stand-in for the host, as it runs in the page --------------------------
//
// Records every message the page sends, answers each call from the handler
// table (or from its own window and monitor model for the host's operations)
// and delivers events. Answers come in a microtask, or after `delay` ms of the
// page's clock (the fake one when installed).
function standIn(config) {
  const records = { sent: [], calls: [], fromNode: 0 };  // fromNode: answers awaited from Node
  const handlers = config.handlers;
  const win = config.windowState;
  let deliver = null;

  const send = (obj) => deliver && deliver(JSON.stringify(obj));
  const emit = (event, payload) => send({ t: "event", event, payload: payload === undefined ? null : payload });
  const scale = (unit) => (unit === "logical" ? win.scaleFactor : 1);

  // The monitor holding the centre of the window's outer rectangle.
  function holdsCentre(m) {
    const c = { x: win.outerPosition.x + win.outerSize.width / 2, y: win.outerPosition.y + win.outerSize.height / 2 };
    return c.x >= m.position.x && c.x < m.position.x + m.size.width &&
      c.y >= m.position.y && c.y < m.position.y + m.size.height;
  }

  // The host's own operations; a handler entry of the same name replaces one.
  const host = {
    "window.scale_factor": () => win.scaleFactor,
    "window.inner_position": () => win.innerPosition,
    "window.outer_position": () => win.outerPosition,
    "window.inner_size": () => win.innerSize,
    "window.outer_size": () => win.outerSize,
    "window.is_visible": () => win.visible,
    "window.is_focused": () => win.focused,
    "window.show": () => { win.visible = true; return null; },
    "window.hide": () => { win.visible = false; return null; },
    "window.close": () => { win.closed = true; return null; },
    "window.destroy": () => { win.closed = true; return null; },
    "window.set_focus": () => {
      if (!win.focused) { win.focused = true; Promise.resolve().then(() => emit("window://focus", true)); }
      return null;
    },
    "window.ready": () => { win.ready = true; return null; },
    "window.start_dragging": () => null,
    "window.start_resize_east": () => null,
    "window.set_position": (a) => {
      const x = Math.round(a.x * scale(a.unit)), y = Math.round(a.y * scale(a.unit));
      win.innerPosition = { x: win.innerPosition.x + x - win.outerPosition.x, y: win.innerPosition.y + y - win.outerPosition.y };
      win.outerPosition = { x, y };
      Promise.resolve().then(() => emit("window://moved", win.outerPosition));
      return null;
    },
    "window.set_size": (a) => {
      const w = Math.round(a.width * scale(a.unit)), h = Math.round(a.height * scale(a.unit));
      win.outerSize = { width: win.outerSize.width + w - win.innerSize.width, height: win.outerSize.height + h - win.innerSize.height };
      win.innerSize = { width: w, height: h };
      Promise.resolve().then(() => emit("window://resized", win.innerSize));
      return null;
    },
    "monitor.available": () => config.monitors,
    "monitor.primary": () => config.monitors[0] || null,
    "monitor.current": () => config.monitors.find(holdsCentre) || null,
    "event.emit": (a) => { Promise.resolve().then(() => emit(a.event, a.payload)); return null; },
  };

  async function answer(cmd, args) {
    const h = Object.hasOwn(handlers, cmd) && handlers[cmd];
    if (h) {
      if (h.delay) await new Promise((r) => setTimeout(r, h.delay));
      if (h.hold) return new Promise(() => {});
      if (h.node) {  // a function of the test, run in Node
        records.fromNode++;
        try {
          return await window.__pelmoranHandle(cmd, args);
        } finally {
          records.fromNode--;
        }
      }
      if ("error" in h) throw h.error;
      return h.value === undefined ? null : h.value;
    }
    const op = cmd.startsWith("host:") && cmd.slice(5);
    if (op && Object.hasOwn(host, op)) return host[op](args || {});
    throw "Command " + cmd + " not found";
  }

  window.__PELMORAN_INIT__ = { label: config.label };
  window.__PELMORAN_TRANSPORT__ = {
    send(text) {
      records.sent.push(text);
      let msg;
      try { msg = JSON.parse(text); } catch { return; }
      if (!msg || msg.t !== "invoke") return;
      records.calls.push({ cmd: msg.cmd, args: msg.args });
      answer(msg.cmd, msg.args).then(
        (value) => send({ t: "answer", id: msg.id, ok: true, value: value === undefined ? null : value }),
        (error) => send({ t: "answer", id: msg.id, ok: false, error: String(error && error.message ? error.message : error) }),
      );
    },
    onMessage(cb) { deliver = cb; },
  };
  window.__PELMORAN_TEST__ = {
    records, handlers, windowState: win,
    emit,
    deliver: (text) => deliver && deliver(text),
  };
}

// --- opening a page ---------------------------------------------------------------

// Opens ORIGIN/<path> in a fresh context (own storage, own clock) and waits for
// its load event. The records live in the page: a reload starts them afresh.
// Options:
//   label        the window label the page gets (default "main")
//   handlers     { cmd: { value } | { error } | { hold: true } | fn(args, cmd) , ... }, an entry
//                may add `delay` (ms of the page clock); fn runs in Node, returns the value or
//                throws (its message is the error text). Unlisted commands reject with
//                "Command <cmd> not found"; "host:..." entries replace the stand-in's own.
//   monitors     the monitor list (first = primary); windowState: merged over DEFAULT_WINDOW.
//                The stand-in answers host:window.* from that state; set_position/set_size
//                change it (logical units times scaleFactor) and send window://moved or
//                window://resized; monitor.current is the monitor holding the window's centre;
//                host:event.emit comes back to the page as the event (the sender hears it too)
//   clock        true or { time }: Playwright's fake clock, paused at `time` from before the
//                page loads; drive it with pg.clock.runFor(ms) / fastForward(ms) / resume()
//   storage      { key: text } put into the origin's local storage before load
//   locale, timezone, viewport, deviceScaleFactor: of the browser context (en-US, UTC, 800x600, 1)
//   scrollbars   true: scroll bars are drawn (headless Chromium hides them otherwise)
//   extra        { "/test.html": "<markup>" } pages of the test itself, served beside the table
//                (typed by their extension as the program types assets; text/html otherwise)
//   transport    false: no stand-in and no label, as a page opened outside the program
export async function openPage(path, opts = {}) {
  const b = await browser(opts.scrollbars === true);
  const context = await b.newContext({
    locale: opts.locale || "en-US",
    timezoneId: opts.timezone || "UTC",
    viewport: opts.viewport || { width: 800, height: 600 },
    deviceScaleFactor: opts.deviceScaleFactor || 1,
    serviceWorkers: "block",
    storageState: {
      cookies: [],
      origins: opts.storage
        ? [{ origin: ORIGIN, localStorage: Object.entries(opts.storage).map(([name, value]) => ({ name, value })) }]
        : [],
    },
  });
  const blocked = [];
  const assets = assetTable();
  const extra = opts.extra || {};
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      blocked.push(route.request().url());
      return route.abort("blockedbyclient");
    }
    const path = decodeURIComponent(url.pathname);
    if (path in extra) return route.fulfill({ status: 200, contentType: MIME[extname(path)] || "text/html", body: extra[path] });
    const file = assets.get(path);
    if (!file) return route.fulfill({ status: 404, contentType: "text/plain", body: "not found" });
    return route.fulfill({ status: 200, contentType: MIME[extname(file)] || "application/octet-stream", body: readFileSync(file) });
  });

  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  const consoleMessages = [];  // { type, text } of every console call of the page
  page.on("console", (m) => consoleMessages.push({ type: m.type(), text: m.text() }));

  const nodeHandlers = {};
  const handlers = {};
  for (const [cmd, h] of Object.entries(opts.handlers || {})) handlers[cmd] = describe(cmd, h, nodeHandlers);
  await context.exposeBinding("__pelmoranHandle", async (_source, cmd, args) => {
    const fn = nodeHandlers[cmd];
    if (!fn) throw new Error("Command " + cmd + " not found");
    return await fn(args, cmd);
  });

  if (opts.clock) {
    // Paused from the start: the page reads exactly `time` until the test moves the clock.
    const time = new Date(opts.clock.time ?? Date.UTC(2026, 0, 5, 9, 0, 0)).getTime();
    // Well before: on a loaded machine the page may take seconds to get here.
    await page.clock.install({ time: time - 600000 });
    await page.clock.pauseAt(time);
  }
  if (opts.transport !== false) {
    const config = {
      label: opts.label ?? "main",
      handlers,
      monitors: opts.monitors || DEFAULT_MONITORS,
      windowState: { ...structuredClone(DEFAULT_WINDOW), ...(opts.windowState || {}) },
    };
    // The host injects the label and then the page interface before any page script.
    await context.addInitScript({
      content: `(${standIn})(${JSON.stringify(config)});\n${pageInterfaceScript()}`,
    });
  }

  const response = await page.goto(ORIGIN + "/" + path.replace(/^\//, ""));

  const test = (fn, arg) => page.evaluate(fn, arg);
  return {
    page, context, response, errors, blocked, consoleMessages,
    clock: page.clock,
    // Every call the page made, in order: [{ cmd, args }], only those of `cmd` when given.
    calls: (cmd) => test((c) => window.__PELMORAN_TEST__.records.calls.filter((x) => c == null || x.cmd === c), cmd ?? null),
    // The host's window operations: [{ op: "set_position", args }].
    windowOps: () => test(() => window.__PELMORAN_TEST__.records.calls
      .filter((x) => x.cmd.startsWith("host:window."))
      .map((x) => ({ op: x.cmd.slice("host:window.".length), args: x.args }))),
    // Every text the page sent, as sent.
    sent: () => test(() => window.__PELMORAN_TEST__.records.sent.slice()),
    windowState: () => test(() => window.__PELMORAN_TEST__.windowState),
    // Lets the page run what is queued (promise callbacks, the stand-in's
    // immediate answers and the events they cause) through one task of its own,
    // which the fake clock does not hold back.
    flush: () => test(() => new Promise((r) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => r();
      ch.port2.postMessage(0);
    })),
    // Waits until nothing on the page moves: every animation and transition
    // that ends has ended (with those it started). They run in real time,
    // whatever the page clock says: a box measured or pressed before that may
    // still be on its way. A page that keeps starting them fails after
    // `timeout` ms, naming them.
    async animationsEnded(timeout = 10000) {
      const end = Date.now() + timeout;
      for (;;) {
        const moving = await test(() => document.getAnimations()
          .filter((a) => a.playState === "running" && a.effect && a.effect.getComputedTiming().endTime !== Infinity)
          .map((a) => {
            const t = a.effect.target;
            const name = a.animationName || a.transitionProperty || a.id || a.constructor.name;
            return t ? `${name} on ${t.id ? "#" + t.id : t.localName + (t.className ? "." + String(t.className).split(" ").join(".") : "")}` : name;
          }));
        if (!moving.length) return;
        const left = end - Date.now();
        if (left <= 0) throw new Error(`animations still running after ${timeout} ms: ${moving.join(", ")}`);
        let timer;
        const ended = test(() => Promise.all(document.getAnimations()
          .filter((a) => a.playState === "running" && a.effect && a.effect.getComputedTiming().endTime !== Infinity)
          .map((a) => a.finished.catch(() => null))))
          .catch(() => null);  // a page closed meanwhile answers nothing
        await Promise.race([ended, new Promise((r) => (timer = setTimeout(r, left)))]);
        clearTimeout(timer);
      }
    },
    // Waits until every call answered by a function of the test (in Node) has
    // its answer, but the `held` ones the test keeps waiting on purpose, then
    // lets the page run what the answers cause.
    async answered(timeout = 5000, held = 0) {
      const end = Date.now() + timeout;
      while (await test(() => window.__PELMORAN_TEST__.records.fromNode) > held) {
        if (Date.now() > end) throw new Error("answers from Node still awaited after " + timeout + " ms");
        await new Promise((r) => setTimeout(r, 10));
      }
      await this.flush();
      await this.flush();
    },
    // Waits (in real time, whatever the page clock) until `cmd` was called `count` times.
    async waitForCall(cmd, count = 1, timeout = 5000) {
      const end = Date.now() + timeout;
      for (;;) {
        const got = await this.calls(cmd);
        if (got.length >= count) return got;
        if (Date.now() > end) throw new Error(`${cmd} called ${got.length} times, waited for ${count}`);
        await new Promise((r) => setTimeout(r, 10));
      }
    },
    // An event from the host, as the page would get it.
    emitEvent: (event, payload) => test(([e, p]) => window.__PELMORAN_TEST__.emit(e, p), [event, payload]),
    // A raw text from the host (for malformed messages).
    deliver: (text) => test((t) => window.__PELMORAN_TEST__.deliver(t), text),
    async setHandler(cmd, h) {
      const spec = describe(cmd, h, nodeHandlers);
      await test(([c, s]) => { window.__PELMORAN_TEST__.handlers[c] = s; }, [cmd, spec]);
    },
    // A picture of the page; a relative name lands in build/page-shots.
    async screenshot(file, options = {}) {
      const out = isAbsolute(file) ? file : join(SHOTS, file);
      mkdirSync(dirname(out), { recursive: true });
      await page.screenshot({ path: out, ...options });
      return out;
    },
    close: () => context.close(),
  };
}

// Where to press on a slider's track (`box` from getBoundingClientRect or
// boundingBox) near `f` of its width, and the level of `steps` that gives
// (the page's round(fraction × steps)): the whole pixel whose place lies
// nearest the middle of a step. The level is then the same on every machine,
// whatever sub-pixel place the layout gives the track; a press at a fraction
// of the width may land on the edge between two steps.
export function pressAt(box, f, steps = 100) {
  const y = Math.round((box.y ?? box.top) + box.height / 2);
  const left = box.x ?? box.left;
  let best = null;
  for (let d = -2; d <= 2; ++d) {
    const x = Math.round(left + box.width * f) + d;
    const exact = ((x - left) / box.width) * steps;
    const off = Math.abs(exact - Math.round(exact));
    if (!best || off < best.off) best = { x, y, level: Math.round(exact), off };
  }
  return { x: best.x, y: best.y, level: best.level };
}

// A handler entry as the page-side table holds it: functions stay in Node.
function describe(cmd, h, nodeHandlers) {
  if (typeof h !== "function") return h;
  nodeHandlers[cmd] = h;
  return { node: true };
}
