// log.js: quabInvoke, the error reporter and its repeat filter, and the
// shared parts on a page opened outside the program.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openPage } from "./harness.mjs";

const withLog = (body = "") =>
  `<!doctype html><html><head><meta charset="utf-8"></head><body>${body}<script src="/log.js"></script></body></html>`;

// Calls `cmd` through quabInvoke in the page; answers how the caller saw it settle.
const invoke = (pg, cmd) => pg.page.evaluate((cmd) =>
  quabInvoke(cmd, { a: 1 }).then((v) => ({ value: v }), (e) => ({ error: e })), cmd);
const logged = async (pg) => (await pg.calls("log_js")).map((c) => c.args);

describe("quabInvoke", () => {
  test("passes answers through; a rejection is logged with the page name and still reaches the caller", async () => {
    // [path served, page name in the log]
    const cases = [["/", "index"], ["/pop.html", "pop"], ["/windows/note.html", "note"], ["/editor", "editor"]];
    for (const [path, name] of cases) {
      const pg = await openPage(path, {
        extra: { [path]: withLog() },
        handlers: { clip_list: { value: [1] }, clip_paste: { error: "kayıt bulunamadı" } },
      });
      assert.deepEqual(await invoke(pg, "clip_list"), { value: [1] });
      assert.deepEqual(await invoke(pg, "clip_paste"), { error: "kayıt bulunamadı" });
      await pg.flush();
      assert.deepEqual(await pg.calls("clip_paste"), [{ cmd: "clip_paste", args: { a: 1 } }]);
      assert.deepEqual(await logged(pg), [{ level: "error", msg: `[${name}] clip_paste başarısız: kayıt bulunamadı` }], path);
      await pg.close();
    }
  });
});

describe("the reporter", () => {
  test("the same report is sent again only 60,000 ms after the last sent copy", async () => {
    const pg = await openPage("pop.html", {
      extra: { "/pop.html": withLog() },
      clock: true,
      handlers: { set_volume: { error: "boom" }, set_mute: { error: "boom" } },
    });
    const step = async (ms, cmd) => {
      if (ms) await pg.clock.fastForward(ms);
      await invoke(pg, cmd);
      await pg.flush();
      return (await logged(pg)).length;
    };
    assert.equal(await step(0, "set_volume"), 1);
    assert.equal(await step(59_999, "set_volume"), 1);   // dropped
    assert.equal(await step(0, "set_mute"), 2);          // another message
    assert.equal(await step(1, "set_volume"), 3);        // 60,000 ms after the first
    assert.equal(await step(59_999, "set_volume"), 3);
    assert.equal(await step(1, "set_volume"), 4);
    assert.deepEqual((await logged(pg)).map((a) => a.msg), [
      "[pop] set_volume başarısız: boom", "[pop] set_mute başarısız: boom",
      "[pop] set_volume başarısız: boom", "[pop] set_volume başarısız: boom",
    ]);
    await pg.close();
  });

  test("uncaught errors and unhandled rejections are reported", async () => {
    const pg = await openPage("note.html", {
      extra: { "/note.html": withLog(), "/boom.js": "\n\nnull.missing();\n" },
      handlers: {},
    });
    await pg.page.evaluate(() => {
      const s = document.createElement("script");
      s.src = "/boom.js";
      document.body.append(s);
      Promise.reject("ses cihazı yok");
      Promise.reject(new TypeError("bad value"));
      Promise.reject({ code: 7 });
    });
    const msgs = (await pg.waitForCall("log_js", 4)).map((c) => c.args.msg).sort();
    assert.deepEqual(msgs, [
      "[note] Uncaught TypeError: Cannot read properties of null (reading 'missing') (boom.js:3)",
      '[note] yakalanmamış: {"code":7}',
      "[note] yakalanmamış: TypeError: bad value",
      "[note] yakalanmamış: ses cihazı yok",
    ].sort());
    assert.ok((await logged(pg)).every((a) => a.level === "error"));
    await pg.close();
  });

  test("a failing log_js is not reported again", async () => {
    const pg = await openPage("editor.html", {
      extra: { "/editor.html": withLog() },
      handlers: { log_js: { error: "log down" }, copy_image: { error: "boom" } },
    });
    await invoke(pg, "copy_image");
    await pg.waitForCall("log_js");
    await new Promise((r) => setTimeout(r, 300));
    await pg.flush();
    assert.equal((await logged(pg)).length, 1);
    assert.deepEqual(pg.errors, []);
    await pg.close();
  });
});

test("outside the program the shared parts apply texts and theme, report nothing and throw nothing", async () => {
  const page = `<!doctype html><html><head><meta charset="utf-8">
    <link rel="stylesheet" href="/theme.css"><script src="/theme.js"></script>
    <script src="/i18n.js"></script><script src="/privacy-policy.js"></script></head>
    <body><p id="p" data-i18n="quit"></p><script src="/log.js"></script></body></html>`;
  const pg = await openPage("alone.html", {
    extra: { "/alone.html": page },
    transport: false,
    storage: { "quab.theme": '"cloud-night"', "quab.lang": '"de"' },
  });
  const state = await pg.page.evaluate(() => ({
    invoke: typeof window.quabInvoke,
    iface: typeof window.__PELMORAN__,
    theme: document.documentElement.dataset.theme,
    text: document.getElementById("p").textContent,
    privacy: QUAB_PRIVACY.languages.de.title,
  }));
  assert.deepEqual(state, {
    invoke: "undefined", iface: "undefined", theme: "cloud-night", text: "Beenden",
    privacy: "Datenschutzerklärung von Pelmoran",
  });
  await pg.page.evaluate(() => {
    setTimeout(() => { throw new Error("own error"); });
    Promise.reject("own rejection");
    quabI18n.setLang("en");
  });
  for (const end = Date.now() + 5000; pg.errors.length < 2 && Date.now() < end;) await new Promise((r) => setTimeout(r, 20));
  await pg.flush();
  assert.deepEqual(pg.errors.sort(), ["own error", "own rejection"]);
  assert.equal(await pg.page.evaluate(() => document.getElementById("p").textContent), "Quit");
  await pg.close();
});
