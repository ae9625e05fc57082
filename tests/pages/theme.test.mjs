// theme.js (the theme chosen at load and its live switch) and theme.css (the
// eight palettes and the rotating edge of "modern-dark").
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { openPage } from "./harness.mjs";

// base: the default palette; themes: each other theme's overrides.
const PALETTES = JSON.parse(readFileSync(new URL("./fixtures/palettes.json", import.meta.url), "utf8"));
const THEMES = ["quab-yellow", ...Object.keys(PALETTES.themes)];
const EDGE_VARS = Object.keys(PALETTES.themes["modern-dark"]).filter((name) => !(name in PALETTES.base));

const head = `<meta charset="utf-8"><link rel="stylesheet" href="/theme.css">`;
const rootState = (pg) => pg.page.evaluate(() => ({
  theme: document.documentElement.getAttribute("data-theme"),
  family: document.documentElement.getAttribute("data-family"),
  swap: document.documentElement.classList.contains("theme-swap"),
}));

describe("theme.js", () => {
  const page = `<!doctype html><html><head>${head}<script src="/theme.js"></script></head><body></body></html>`;
  const open = (opts) => openPage("themed.html", { extra: { "/themed.html": page }, ...opts });

  test("the stored theme is applied at load, the default when absent or unreadable", async () => {
    // [stored quab.theme (raw text), theme, family]
    const cases = [
      [undefined, "quab-yellow", "quab"],
      ['"modern-dark"', "modern-dark", "modern"],
      ['"cloud-sunset"', "cloud-sunset", "cloud"],
      ["cloud-night", "quab-yellow", "quab"],    // not JSON
      ["42", "quab-yellow", "quab"],
    ];
    for (const [stored, theme, family] of cases) {
      const pg = await open({ storage: stored === undefined ? undefined : { "quab.theme": stored } });
      assert.deepEqual(await rootState(pg), { theme, family, swap: false }, String(stored));
      assert.deepEqual(pg.errors, []);
      await pg.close();
    }
  });

  test("quab://setting with the theme key switches at once and marks the swap for 500 ms", async () => {
    const pg = await open({ clock: true });
    await pg.emitEvent("quab://setting", { key: "lang", value: "modern-dark" });
    await pg.flush();
    assert.deepEqual(await rootState(pg), { theme: "quab-yellow", family: "quab", swap: false });

    await pg.emitEvent("quab://setting", { key: "theme", value: "cloud-night" });
    await pg.flush();
    assert.deepEqual(await rootState(pg), { theme: "cloud-night", family: "cloud", swap: true });
    await pg.clock.runFor(499);
    assert.equal((await rootState(pg)).swap, true);
    await pg.clock.runFor(1);
    assert.deepEqual(await rootState(pg), { theme: "cloud-night", family: "cloud", swap: false });
    await pg.close();
  });
});

describe("theme.css", () => {
  let pg;
  before(async () => {
    pg = await openPage("palette.html", {
      extra: { "/palette.html": `<!doctype html><html><head>${head}</head><body>
        <div id="edge" class="ai-edge" style="width:120px;height:40px;border-radius:12px"></div></body></html>` },
    });
  });
  after(() => pg.close());

  // var() references resolved the way the root computes them (--a is registered, 0deg at the root).
  function resolved(vars) {
    const all = { "--a": "0deg", ...vars };
    const out = {};
    for (const [name, value] of Object.entries(vars)) {
      let v = value, prev;
      do {
        prev = v;
        v = v.replace(/var\((--[\w-]+)(?:,\s*([^()]*))?\)/g, (_, ref, fallback) => all[ref] ?? fallback ?? "");
      } while (v !== prev);
      out[name] = v;
    }
    return out;
  }

  test("every variable has its theme's value or the base value", async () => {
    const names = [...Object.keys(PALETTES.base), ...EDGE_VARS];
    const cases = [[null, "base"], ["no-such-theme", "base"], ...THEMES.map((id) => [id, id])];
    for (const [attr, palette] of cases) {
      const got = await pg.page.evaluate(([attr, names]) => {
        const root = document.documentElement;
        if (attr === null) root.removeAttribute("data-theme"); else root.setAttribute("data-theme", attr);
        const style = getComputedStyle(root);
        return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
      }, [attr, names]);
      const want = Object.fromEntries(names.map((n) => [n, ""]));
      Object.assign(want, resolved({ ...PALETTES.base, ...(PALETTES.themes[palette] || {}) }));
      assert.deepEqual(got, want, String(attr));
    }
  });

  test("only modern-dark draws the turning edge, and it turns once every 5 s", async () => {
    const edge = (theme) => pg.page.evaluate((theme) => {
      document.documentElement.setAttribute("data-theme", theme);
      const el = document.getElementById("edge");
      const [before, after] = [getComputedStyle(el, "::before"), getComputedStyle(el, "::after")];
      return {
        animation: getComputedStyle(el).animationName,
        running: el.getAnimations().length,
        before: before.content, after: after.content,
      };
    }, theme);
    for (const theme of THEMES) {
      assert.deepEqual(await edge(theme), theme === "modern-dark"
        ? { animation: "aiSpin", running: 1, before: '""', after: '""' }
        : { animation: "none", running: 0, before: "none", after: "none" }, theme);
    }

    const turned = await pg.page.evaluate(() => {
      document.documentElement.setAttribute("data-theme", "modern-dark");
      const el = document.getElementById("edge");
      const [spin] = el.getAnimations();
      spin.pause();
      spin.currentTime = 1250;
      const [line, glow] = [getComputedStyle(el, "::before"), getComputedStyle(el, "::after")];
      return {
        duration: spin.effect.getComputedTiming().duration,
        iterations: spin.effect.getComputedTiming().iterations,
        easing: getComputedStyle(el).animationTimingFunction,
        angle: getComputedStyle(el).getPropertyValue("--a"),
        lineImage: line.backgroundImage.slice(0, 30),
        glowImage: glow.backgroundImage.slice(0, 30),
        line: [line.position, line.inset, line.paddingTop, line.pointerEvents, line.zIndex, line.borderRadius],
        glow: [glow.paddingTop, glow.filter, glow.opacity],
        mask: line.maskComposite || line.webkitMaskComposite,
      };
    });
    assert.deepEqual(turned, {
      duration: 5000, iterations: Infinity, easing: "linear", angle: "90deg",
      lineImage: "conic-gradient(from 90deg, rgb", glowImage: "conic-gradient(from 90deg, rgb",
      line: ["absolute", "0px", "1.3px", "none", "0", "12px"],
      glow: ["7px", "blur(9px)", "0.42"],
      mask: turned.mask,
    });
    assert.match(turned.mask, /exclude|xor/);

    // Leaving modern-dark takes the edge away at once.
    assert.deepEqual(await edge("modern-light"), { animation: "none", running: 0, before: "none", after: "none" });
  });
});

// A sample of the themed parts of the pages: strip bar, card, note, with the
// mascot of the theme's family, drawn once per theme for a look by eye.
const SAMPLE = `<!doctype html><html><head>${head}<script src="/theme.js"></script><script src="/i18n.js"></script>
<style>
  body { margin: 0; padding: 18px; font: 12px "Segoe UI", system-ui, sans-serif; color: var(--ink);
    background: linear-gradient(135deg, #7d8da3, #313c4d); }
  .row { display: flex; gap: 18px; align-items: flex-start; }
  .bar { display: flex; align-items: center; gap: 3px; width: max-content; height: 46px; padding: 0 10px 0 4px;
    margin-bottom: 16px; border-radius: 23px; background: var(--bar-bg); box-shadow: var(--bar-shadow); }
  .bar > *, .card > *, .note > * { position: relative; z-index: 1; }
  .bubble { width: 40px; height: 40px; border-radius: 50%; overflow: hidden; display: grid; place-items: center;
    background: var(--bubble-bg); box-shadow: var(--bubble-shadow); }
  .mascot { width: 26px; height: 26px; border-radius: 50%; }
  [data-family="quab"] .mascot { background: radial-gradient(circle at 40% 35%, var(--qb-b1), var(--qb-b2));
    box-shadow: inset -5px -3px 0 var(--qb-wing), 0 0 0 3px var(--qb-belly); }
  [data-family="quab"] .mascot::after { content: ""; display: block; width: 10px; height: 6px; margin: 11px 0 0 18px;
    border-radius: 3px; background: linear-gradient(var(--qb-beak1), var(--qb-beak2)); }
  [data-family="modern"] .mascot { background: conic-gradient(var(--orb1), var(--orb2), var(--orb3), var(--orb1)); filter: blur(2px); }
  [data-family="cloud"] .mascot { border-radius: 13px 13px 9px 9px; background: var(--cl-body);
    box-shadow: inset 0 -6px 0 var(--cl-shade); }
  .tool { width: 36px; height: 36px; border-radius: 10px; display: grid; place-items: center; }
  .tool i { width: 16px; height: 16px; border-radius: 5px; background: currentColor; }
  .tool.on { background: var(--quab); } .tool.hover { background: var(--hover-bg); }
  .sep { width: 1px; height: 26px; margin: 0 3px; background: var(--sep-c); }
  .ring { width: 30px; height: 30px; border-radius: 50%; margin-left: 6px;
    background: radial-gradient(closest-side, transparent 70%, #0000 71%), conic-gradient(var(--water) 0 130deg, var(--ring-track) 130deg); }
  .card { width: 300px; padding: 12px; border-radius: 18px; background: var(--card-bg); box-shadow: var(--card-shadow); }
  h1 { margin: 0; font-size: 13px; } .sub { margin-bottom: 8px; font-size: 10.5px; color: var(--ink-2); }
  .item { display: flex; justify-content: space-between; align-items: center; margin: 5px 0; padding: 7px 9px;
    border-radius: 10px; background: var(--item-bg); }
  .item.hover { background: var(--item-hover); } .item b { color: var(--beak); }
  .sw { width: 30px; height: 17px; border-radius: 9px; background: var(--sw-off); }
  .sw::after { content: ""; display: block; width: 13px; height: 13px; margin: 2px; border-radius: 50%; background: #fff; }
  .sw.on { background: var(--sw-on); } .sw.on::after { margin-left: 15px; }
  .slider { height: 6px; margin: 10px 0; border-radius: 3px; background: var(--track); }
  .slider b { display: block; width: 60%; height: 100%; border-radius: 3px; background: var(--fill); }
  .slider.sun { background: var(--track-sun); } .slider.sun b { width: 35%; background: var(--fill-sun); }
  .val { font-weight: 700; color: var(--water-d); }
  input { width: 100%; box-sizing: border-box; padding: 7px; border: 0; border-radius: 9px; background: var(--input-bg); color: var(--ink); }
  .langs { display: grid; grid-template-columns: repeat(3, 1fr); gap: 4px; margin-top: 8px; }
  .langs span { display: flex; gap: 5px; align-items: center; font-size: 11px; }
  .flag { width: 18px; height: 12px; border-radius: 2px; }
  .waves { display: flex; gap: 4px; margin-top: 8px; } .waves i { width: 24px; height: 6px; border-radius: 3px; }
  .note { width: 200px; border-radius: 14px; background: var(--note-bg);
    box-shadow: 0 10px 22px -10px rgba(0,0,0,.45), 0 0 0 1px var(--note-edge) inset; }
  .nbar { display: flex; align-items: center; height: 26px; padding-left: 9px; border-radius: 14px 14px 0 0;
    background: var(--note-bar); font-size: 10.5px; font-weight: 700; color: var(--ink-2); }
  .note p { margin: 0; padding: 7px 11px 10px; font-size: 13px; line-height: 1.45; }
</style></head><body>
<div class="bar ai-edge">
  <div class="bubble"><div class="mascot"></div></div>
  <div class="tool" style="color: var(--g-sound)"><i></i></div>
  <div class="tool hover" style="color: var(--g-light)"><i></i></div>
  <div class="sep"></div>
  <div class="tool on" style="color: var(--g-voice)"><i></i></div>
  <div class="tool" style="color: var(--g-screen)"><i></i></div>
  <div class="sep"></div>
  <div class="tool" style="color: var(--g-tools)"><i></i></div>
  <div class="tool" style="color: var(--ink-2)"><i></i></div>
  <div class="ring"></div>
</div>
<div class="row">
  <div class="card ai-edge">
    <h1 data-i18n="set"></h1><div class="sub" id="name"></div>
    <div class="item"><span data-i18n="autostart"></span><span class="sw on"></span></div>
    <div class="item hover"><span data-i18n="sfx"></span><span class="sw"></span></div>
    <div class="item"><span><b>●</b> <span data-i18n="vol"></span></span><span class="val">60</span></div>
    <div class="slider"><b></b></div>
    <div class="slider sun"><b></b></div>
    <input data-i18n-ph="searchPh">
    <div class="langs" id="langs"></div>
    <div class="waves"><i style="background: var(--wave1)"></i><i style="background: var(--wave2)"></i><i style="background: var(--wave3)"></i></div>
  </div>
  <div class="note ai-edge"><div class="nbar" data-i18n="noteTitle"></div><p>Süt, ekmek, yumurta…<br>Çarşamba 14:00 toplantı</p></div>
</div>
<script>
  document.getElementById("name").textContent = t("th." + document.documentElement.dataset.theme);
  const langs = document.getElementById("langs");
  for (const [code, name] of quabI18n.LANGS) {
    const item = document.createElement("span");
    item.innerHTML = quabI18n.flag(code);
    item.append(name);
    langs.append(item);
  }
</script></body></html>`;

test("a sample card per theme, for a look by eye (build/page-shots/theme-*.png)", async () => {
  for (const id of THEMES) {
    const pg = await openPage("sample.html", {
      extra: { "/sample.html": SAMPLE },
      storage: { "quab.theme": JSON.stringify(id), "quab.lang": '"tr"' },
      viewport: { width: 580, height: 420 },
    });
    await pg.screenshot(`theme-${id}.png`);
    assert.deepEqual(pg.errors, []);
    await pg.close();
  }
});
