// The page interface script, as embedded, over the harness's stand-in transport
// and over the two real transports (the WebView2 and WebKit message channels).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { openPage, pageInterfaceScript } from "./harness.mjs";

const messages = JSON.parse(readFileSync(new URL("../protocol/messages.json", import.meta.url), "utf8"));

// A page of the test's own, with no script of the program's that could call the host.
const BLANK = { "/blank.html": "<!doctype html><meta charset=utf-8><title>blank</title>" };
const open = (opts = {}) => openPage("blank.html", { extra: BLANK, ...opts });

// In the page: starts `n` calls of `cmd` and records how each settles in window.settled[id].
function startCalls(pg, n, cmd = "held") {
  return pg.page.evaluate(([n, cmd]) => {
    window.settled = {};
    for (let id = 1; id <= n; id++) {
      window.__PELMORAN__.core.invoke(cmd).then(
        (value) => { window.settled[id] = { resolve: { id, value } }; },
        (error) => { window.settled[id] = { reject: { id, error } }; });
    }
  }, [n, cmd]);
}

// In the page: records every event of the given names in window.heard.
function hear(pg, names) {
  return pg.page.evaluate(async (names) => {
    window.heard = [];
    for (const name of names) await window.__PELMORAN__.event.listen(name, (e) => window.heard.push(e));
  }, names);
}

describe("messages to the host", () => {
  test("core.invoke sends the texts of the shared examples, ids counting from 1", async () => {
    const pg = await open();
    const examples = messages.page_to_host.filter((m) => m.invoke);
    await pg.page.evaluate((list) => {
      for (const m of list) {
        const p = "args" in m ? window.__PELMORAN__.core.invoke(m.cmd, m.args) : window.__PELMORAN__.core.invoke(m.cmd);
        p.catch(() => {});
      }
    }, examples.map((m) => m.invoke));
    assert.deepEqual(await pg.sent(), examples.map((m) => m.text));
    await pg.close();
  });

  test("the framework's operations go out as host: commands", async () => {
    const pg = await open();
    // [call made in the page, command, arguments]
    const cases = [
      ["w.setPosition({ x: 10, y: -20 }, 'logical')", "host:window.set_position", { x: 10, y: -20, unit: "logical" }],
      ["w.setPosition({ x: 10.5, y: 20 }, 'physical')", "host:window.set_position", { x: 10.5, y: 20, unit: "physical" }],
      ["w.setPosition({ x: 1, y: 2 })", "host:window.set_position", { x: 1, y: 2, unit: "physical" }],
      ["w.setSize({ width: 300, height: 200 }, 'logical')", "host:window.set_size", { width: 300, height: 200, unit: "logical" }],
      ["w.setSize({ width: 640, height: 480 })", "host:window.set_size", { width: 640, height: 480, unit: "physical" }],
      ["w.scaleFactor()", "host:window.scale_factor", {}],
      ["w.innerPosition()", "host:window.inner_position", {}],
      ["w.outerPosition()", "host:window.outer_position", {}],
      ["w.innerSize()", "host:window.inner_size", {}],
      ["w.outerSize()", "host:window.outer_size", {}],
      ["w.isVisible()", "host:window.is_visible", {}],
      ["w.isFocused()", "host:window.is_focused", {}],
      ["w.show()", "host:window.show", {}],
      ["w.hide()", "host:window.hide", {}],
      ["w.close()", "host:window.close", {}],
      ["w.destroy()", "host:window.destroy", {}],
      ["w.setFocus()", "host:window.set_focus", {}],
      ["w.ready()", "host:window.ready", {}],
      ["w.startDragging()", "host:window.start_dragging", {}],
      ["w.startResizeDragging('East')", "host:window.start_resize_east", {}],
      ["P.monitor.available()", "host:monitor.available", {}],
      ["P.monitor.current()", "host:monitor.current", {}],
      ["P.monitor.primary()", "host:monitor.primary", {}],
      ["P.event.emit('quab://setting', { key: 'theme', value: 'cloud-night' })", "host:event.emit",
        { event: "quab://setting", payload: { key: "theme", value: "cloud-night" } }],
      ["P.event.emit('quab://refresh')", "host:event.emit", { event: "quab://refresh", payload: null }],
    ];
    for (const [code, cmd, args] of cases) {
      const before = (await pg.calls()).length;
      await pg.page.evaluate(`{ const P = window.__PELMORAN__, w = P.window.getCurrent(); ${code}; }`);
      assert.deepEqual((await pg.calls()).slice(before), [{ cmd, args }], code);
    }
    await pg.close();
  });

  test("resizing from another edge than East is refused without a message", async () => {
    const pg = await open();
    const error = await pg.page.evaluate(() =>
      window.__PELMORAN__.window.getCurrent().startResizeDragging("West").then(() => "resolved", (e) => e));
    assert.equal(error, "unsupported resize edge");
    assert.deepEqual(await pg.sent(), []);
    await pg.close();
  });

  test("a transport that fails to send rejects the call with its error text", async () => {
    const pg = await open({ handlers: { ping: { value: "pong" } } });
    const result = await pg.page.evaluate(async () => {
      const t = window.__PELMORAN_TRANSPORT__, send = t.send;
      t.send = () => { throw new Error("web view closed"); };
      const failed = await window.__PELMORAN__.core.invoke("ping").then(() => "resolved", (e) => e);
      t.send = send;
      return [failed, await window.__PELMORAN__.core.invoke("ping")];
    });
    assert.deepEqual(result, ["web view closed", "pong"]);
    await pg.close();
  });
});

describe("messages from the host", () => {
  const pending = Math.max(...messages.host_to_page.map((m) => m.page?.resolve?.id ?? m.page?.reject?.id ?? 1));
  const names = [...new Set(messages.host_to_page.map((m) => m.page?.event?.event).filter(Boolean))];

  // One page for the examples, loaded afresh for each.
  let pg;
  before(async () => { pg = await open({ handlers: { held: { hold: true } } }); });
  after(() => pg.close());

  for (const m of messages.host_to_page) {
    test(`${m.page ? "takes" : "ignores"} ${m.name}: ${m.text.slice(0, 60)}`, async () => {
      await pg.page.reload();
      await startCalls(pg, pending);
      await hear(pg, names);
      await pg.deliver(m.text);
      await pg.flush();
      const outcome = await pg.page.evaluate(() => [...Object.values(window.settled), ...window.heard.map((event) => ({ event }))]);
      assert.deepEqual(outcome, m.page ? [m.page] : []);
      if (!m.page) {
        // The interface still works after it.
        await pg.deliver('{"t":"answer","id":1,"ok":true,"value":"after"}');
        await pg.flush();
        assert.deepEqual(await pg.page.evaluate(() => window.settled[1]), { resolve: { id: 1, value: "after" } });
      }
    });
  }

  test("answers settle the call of their id, in whatever order they come, once", async () => {
    const pg = await open({ handlers: { held: { hold: true } } });
    await startCalls(pg, 3);
    const settled = () => pg.page.evaluate(() => window.settled);
    await pg.deliver('{"t":"answer","id":3,"ok":true,"value":"third"}');
    await pg.deliver('{"t":"answer","id":1,"ok":false,"error":"first failed"}');
    await pg.flush();
    assert.deepEqual(await settled(), {
      1: { reject: { id: 1, error: "first failed" } },
      3: { resolve: { id: 3, value: "third" } },
    });
    await pg.deliver('{"t":"answer","id":3,"ok":true,"value":"again"}');
    await pg.deliver('{"t":"answer","id":2,"ok":true,"value":{"n":2}}');
    await pg.flush();
    assert.deepEqual(await settled(), {
      1: { reject: { id: 1, error: "first failed" } },
      2: { resolve: { id: 2, value: { n: 2 } } },
      3: { resolve: { id: 3, value: "third" } },
    });
    await pg.close();
  });

  test("a slow answer stays pending while a later call is answered", async () => {
    const pg = await open({ clock: true, handlers: { slow: { value: "slow", delay: 500 }, fast: { value: "fast" } } });
    await pg.page.evaluate(() => {
      window.order = [];
      const { invoke } = window.__PELMORAN__.core;
      invoke("slow").then((v) => window.order.push(v));
      invoke("fast").then((v) => window.order.push(v));
    });
    await pg.flush();
    assert.deepEqual(await pg.page.evaluate(() => window.order), ["fast"]);
    await pg.clock.runFor(500);
    assert.deepEqual(await pg.page.evaluate(() => window.order), ["fast", "slow"]);
    await pg.close();
  });

  test("answers resolve with the value and reject with the error text", async () => {
    const pg = await open({
      handlers: {
        clip_list: { value: [{ id: 1, kind: "text", text: "a<b>" }] },
        set_hot: { error: "invalid args `{}` for command `set_hot`: missing field `rects`" },
        from_node: (args) => ({ twice: args.n * 2 }),
        fails_in_node: () => { throw new Error("disk full"); },
      },
    });
    const got = await pg.page.evaluate(async () => {
      const run = (p) => p.then((value) => ({ value }), (error) => ({ error, isText: typeof error === "string" }));
      const { invoke } = window.__PELMORAN__.core;
      return [
        await run(invoke("clip_list")),
        await run(invoke("set_hot", {})),
        await run(invoke("from_node", { n: 21 })),
        await run(invoke("fails_in_node")),
        await run(invoke("no_such_command")),
      ];
    });
    assert.deepEqual(got, [
      { value: [{ id: 1, kind: "text", text: "a<b>" }] },
      { error: "invalid args `{}` for command `set_hot`: missing field `rects`", isText: true },
      { value: { twice: 42 } },
      { error: "disk full", isText: true },
      { error: "Command no_such_command not found", isText: true },
    ]);
    await pg.close();
  });
});

describe("events", () => {
  test("an event reaches every listener of its name and no other", async () => {
    const pg = await open();
    await pg.page.evaluate(async () => {
      const { listen } = window.__PELMORAN__.event;
      window.heard = [];
      await listen("quab://hover", (e) => window.heard.push(["first", e]));
      await listen("quab://hover", (e) => window.heard.push(["second", e]));
      await listen("quab://other", (e) => window.heard.push(["other", e]));
    });
    await pg.emitEvent("quab://hover", { over: true });
    const e = { event: "quab://hover", payload: { over: true } };
    assert.deepEqual(await pg.page.evaluate(() => window.heard), [["first", e], ["second", e]]);
    await pg.close();
  });

  test("unlisten stops one registration, also from inside a delivery", async () => {
    const pg = await open();
    await pg.page.evaluate(async () => {
      const { listen } = window.__PELMORAN__.event;
      window.log = [];
      const cb = (e) => window.log.push("cb " + e.payload);
      window.offA = await listen("tick", cb);
      await listen("tick", cb);  // the same function twice: two registrations
      // The first listener of "stop" removes the second before it runs.
      let offLater;
      await listen("stop", () => { window.log.push("remover"); offLater(); });
      offLater = await listen("stop", () => window.log.push("removed one ran"));
    });
    await pg.emitEvent("tick", 1);
    await pg.page.evaluate(() => window.offA());
    await pg.emitEvent("tick", 2);
    await pg.page.evaluate(() => window.offA());  // twice is harmless
    await pg.emitEvent("tick", 3);
    await pg.emitEvent("stop", null);
    assert.deepEqual(await pg.page.evaluate(() => window.log), ["cb 1", "cb 1", "cb 2", "cb 3", "remover"]);
    await pg.close();
  });

  test("a listener that throws is reported as a page error and the others still run", async () => {
    const pg = await open();
    await pg.page.evaluate(async () => {
      const { listen } = window.__PELMORAN__.event;
      window.after = [];
      await listen("boom", () => { throw new Error("listener broke"); });
      await listen("boom", (e) => window.after.push(e.payload));
    });
    await pg.emitEvent("boom", 7);
    assert.deepEqual(await pg.page.evaluate(() => window.after), [7]);
    await pg.flush();
    assert.deepEqual(pg.errors, ["listener broke"]);
    await pg.close();
  });
});

describe("the page's window", () => {
  test("getCurrent().label is the label the host gave the page", async () => {
    for (const label of ["main", "note-20260105-090000_2"]) {
      const pg = await open({ label });
      assert.equal(await pg.page.evaluate(() => window.__PELMORAN__.window.getCurrent().label), label);
      await pg.close();
    }
  });

  test("onMoved, onResized and onFocusChanged get their own window events", async () => {
    const pg = await open();
    await pg.page.evaluate(async () => {
      const w = window.__PELMORAN__.window.getCurrent();
      window.got = [];
      await w.onMoved((e) => window.got.push(["moved", e]));
      await w.onResized((e) => window.got.push(["resized", e]));
      await w.onFocusChanged((e) => window.got.push(["focus", e]));
    });
    await pg.emitEvent("window://moved", { x: -1280, y: 40 });
    await pg.emitEvent("window://resized", { width: 360, height: 96 });
    await pg.emitEvent("window://focus", false);
    await pg.emitEvent("window://other", 1);
    assert.deepEqual(await pg.page.evaluate(() => window.got), [
      ["moved", { event: "window://moved", payload: { x: -1280, y: 40 } }],
      ["resized", { event: "window://resized", payload: { width: 360, height: 96 } }],
      ["focus", { event: "window://focus", payload: false }],
    ]);
    await pg.close();
  });
});

describe("transports", () => {
  test("with no transport the page has no page interface", async () => {
    const pg = await open({ transport: false });
    assert.equal(await pg.page.evaluate(() => typeof window.__PELMORAN__), "undefined");
    await pg.close();
  });

  // The real channels, faked in a page opened without the stand-in: what the
  // interface posts, and how the host's texts are handed to it.
  const channels = {
    "WebView2, string messages": `
      const sent = [], listeners = [];
      window.chrome.webview = { postMessage: (t) => sent.push(t), addEventListener: (n, cb) => listeners.push(cb) };
      window.channel = { sent, deliver: (text) => listeners.forEach((cb) => cb({ data: text })) };`,
    "WebView2, JSON messages": `
      const sent = [], listeners = [];
      window.chrome.webview = { postMessage: (t) => sent.push(t), addEventListener: (n, cb) => listeners.push(cb) };
      window.channel = { sent, deliver: (text) => listeners.forEach((cb) => cb({ data: JSON.parse(text) })) };`,
    "WebKit script message handler": `
      const sent = [];
      window.webkit = { messageHandlers: { pelmoran: { postMessage: (t) => sent.push(t) } } };
      window.channel = { sent, deliver: (text) => window.__PELMORAN_DELIVER__(text) };`,
    "WebKit script message handler with replies": `
      const sent = [], replies = new Map();
      const postMessage = (t) => {
        sent.push(t);
        return new Promise((resolve) => replies.set(JSON.parse(t).id, resolve));
      };
      window.webkit = { messageHandlers: { pelmoran: { postMessage } } };
      window.channel = { sent, deliver: (text) => {
        const m = JSON.parse(text);
        if (m.t === "answer") replies.get(m.id)(text);
        else window.__PELMORAN_DELIVER__(text);
      } };`,
  };
  for (const [name, setup] of Object.entries(channels)) {
    test(`${name}: a call and an event make the round trip`, async () => {
      const pg = await open({ transport: false });
      await pg.page.evaluate(`window.__PELMORAN_INIT__ = { label: "main" }; ${setup}`);
      await pg.page.evaluate(pageInterfaceScript());
      const result = await pg.page.evaluate(async () => {
        const P = window.__PELMORAN__;
        const heard = [];
        await P.event.listen("quab://hover", (e) => heard.push(e));
        const call = P.core.invoke("get_lang", { x: 1 });
        window.channel.deliver('{"t":"event","event":"quab://hover","payload":false}');
        window.channel.deliver('{"t":"answer","id":1,"ok":true,"value":"tr"}');
        return { sent: window.channel.sent, value: await call, heard, label: P.window.getCurrent().label };
      });
      assert.deepEqual(result, {
        sent: ['{"t":"invoke","id":1,"cmd":"get_lang","args":{"x":1}}'],
        value: "tr",
        heard: [{ event: "quab://hover", payload: false }],
        label: "main",
      });
      await pg.close();
    });
  }

  test("WebKit replies: one let go or failed leaves its call waiting, and nothing is raised", async () => {
    const pg = await open({ transport: false });
    const errors = [];
    pg.page.on("pageerror", (e) => errors.push(e.message));
    await pg.page.evaluate(`
      const outcomes = [(resolve) => resolve(undefined), (resolve, reject) => reject(new Error("gone")),
                        (resolve) => resolve('{"t":"answer","id":3,"ok":true,"value":"third"}')];
      let n = 0;
      window.webkit = { messageHandlers: { pelmoran: { postMessage: () => new Promise(outcomes[n++]) } } };`);
    await pg.page.evaluate(pageInterfaceScript());
    const settled = await pg.page.evaluate(async () => {
      const settled = [];
      for (const cmd of ["a", "b", "c"]) {
        window.__PELMORAN__.core.invoke(cmd).then((v) => settled.push(cmd + " " + v), (e) => settled.push(cmd + " failed " + e));
      }
      await new Promise((r) => setTimeout(r, 0));  // every reply has settled by then
      return settled;
    });
    assert.deepEqual(settled, ["c third"]);
    assert.deepEqual(errors, []);
    await pg.close();
  });
});

describe("the harness's stand-in host", () => {
  test("answers window and monitor queries from its model and follows moves", async () => {
    const monitors = [
      { name: "left", position: { x: -1920, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
      { name: "right", position: { x: 0, y: 0 }, size: { width: 2560, height: 1440 }, scaleFactor: 1.5 },
    ];
    const pg = await open({ monitors, windowState: { scaleFactor: 1.5, outerPosition: { x: 10, y: 10 } } });
    const got = await pg.page.evaluate(async () => {
      const P = window.__PELMORAN__, w = P.window.getCurrent();
      const moved = [];
      await w.onMoved((e) => moved.push(e.payload));
      const before = (await P.monitor.current()).name;
      await w.setPosition({ x: -1000, y: 100 }, "logical");
      return { before, after: (await P.monitor.current()).name, pos: await w.outerPosition(), moved,
        primary: (await P.monitor.primary()).name, all: (await P.monitor.available()).length };
    });
    assert.deepEqual(got, { before: "right", after: "left", pos: { x: -1500, y: 150 }, moved: [{ x: -1500, y: 150 }], primary: "left", all: 2 });
    assert.deepEqual(await pg.windowOps(), [
      { op: "set_position", args: { x: -1000, y: 100, unit: "logical" } },
      { op: "outer_position", args: {} },
    ]);
    await pg.close();
  });

  test("serves the embedded pages on one origin and lets nothing else out", async () => {
    const pg = await open();
    const fetched = await pg.page.evaluate(() => Promise.all([
      fetch("/index.html").then((r) => [r.status, r.headers.get("content-type")]),
      fetch("/app.js").then((r) => [r.status, r.headers.get("content-type")]),
      fetch("/no-such-page.html").then((r) => r.status),
      fetch("/../../etc/passwd").then((r) => r.status),
      fetch("http://example.com/").then(() => "reached", () => "blocked"),
    ]));
    assert.deepEqual(fetched, [[200, "text/html"], [200, "text/javascript"], 404, 404, "blocked"]);
    assert.deepEqual(pg.blocked, ["http://example.com/"]);
    await pg.close();
  });
});
