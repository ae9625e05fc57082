// The page text table and i18n.js: lookup, marked elements, the language
// chosen at load, the live switch and the flags.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join, extname } from "node:path";
import { openPage, ASSETS } from "./harness.mjs";

// keys: the table's keys in order; all: texts fixed in the six languages;
// trEn: texts fixed in Turkish and English.
const FIXED = JSON.parse(readFileSync(new URL("./fixtures/texts.json", import.meta.url), "utf8"));
const LANGS = ["tr", "en", "fr", "es", "de", "id"];

// A page with the text table and one element of every marking.
const PAGE = `<!doctype html><html><head><meta charset="utf-8"><script src="/i18n.js"></script></head><body>
<h1 id="title" data-i18n="set"></h1>
<div id="hint" data-i18n-html="ed.hint"></div>
<button id="del" data-i18n-title="del"></button>
<input id="search" data-i18n-ph="searchPh">
<span id="unknown" data-i18n="no.such.key"></span>
</body></html>`;
const open = (opts = {}) => openPage("texts.html", { extra: { "/texts.html": PAGE }, ...opts });

const marked = (pg) => pg.page.evaluate(() => ({
  lang: document.documentElement.lang,
  title: document.getElementById("title").textContent,
  hint: document.getElementById("hint").innerHTML,
  del: document.getElementById("del").title,
  search: document.getElementById("search").placeholder,
  unknown: document.getElementById("unknown").textContent,
}));

describe("the text table", () => {
  let table;
  before(async () => {
    const pg = await open();
    table = await pg.page.evaluate("QUAB_TEXTS");
    await pg.close();
  });

  test("every language has the 161 keys in the same order, none blank", () => {
    assert.deepEqual(Object.keys(table), LANGS);
    assert.equal(FIXED.keys.length, 161);
    for (const lang of LANGS) {
      assert.deepEqual(Object.keys(table[lang]), FIXED.keys, lang);
      for (const [key, text] of Object.entries(table[lang])) {
        assert.equal(typeof text, "string", `${lang} ${key}`);
        assert.notEqual(text.trim(), "", `${lang} ${key}`);
      }
    }
  });

  test("a key has the same placeholders in every language", () => {
    const names = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    for (const key of FIXED.keys) {
      for (const lang of LANGS) assert.deepEqual(names(table[lang][key]), names(table.tr[key]), `${lang} ${key}`);
    }
  });

  test("the texts whose form matters are exact", () => {
    for (const [key, texts] of Object.entries(FIXED.all)) {
      assert.deepEqual(LANGS.map((l) => table[l][key]), texts, key);
    }
    for (const [key, texts] of Object.entries(FIXED.trEn)) {
      assert.deepEqual([table.tr[key], table.en[key]], texts, key);
    }
  });

  test("shortcut hints keep their keys: German writes Strg, French Échap and Entrée", () => {
    const local = {
      de: (s) => s.replaceAll("Ctrl", "Strg"),
      fr: (s) => s.replace(/\bEsc\b/g, "Échap").replace(/\bEnter\b/g, "Entrée"),
    };
    for (const key of FIXED.keys) {
      const hint = /\([^()]*\)$/.exec(table.en[key]);
      if (!hint || !/^\((Ctrl|Esc|Enter|[A-Z]\))/.test(hint[0])) continue;
      for (const lang of LANGS) {
        const want = (local[lang] || ((s) => s))(hint[0]);
        assert.ok(table[lang][key].endsWith(want), `${lang} ${key}: ${table[lang][key]} should end with ${want}`);
      }
    }
    for (const [key, text] of Object.entries(table.de)) assert.doesNotMatch(text, /Ctrl/, `de ${key}`);
    for (const [key, text] of Object.entries(table.fr)) assert.doesNotMatch(text, /\b(Esc|Enter)\b/, `fr ${key}`);
  });

  test("only ed.hint holds markup", () => {
    for (const lang of LANGS) {
      for (const [key, text] of Object.entries(table[lang])) {
        if (key === "ed.hint") assert.match(text, /<b>[^<]+<\/b>/, lang);
        else assert.doesNotMatch(text, /[<>]/, `${lang} ${key}`);
      }
    }
  });

  test("every key a page names is in the table", () => {
    const root = join(ASSETS, "pages");
    const named = new Set();
    for (const name of readdirSync(root, { recursive: true })) {
      if (![".html", ".js"].includes(extname(name))) continue;
      const text = readFileSync(join(root, name), "utf8");
      for (const m of text.matchAll(/data-i18n(?:-html|-title|-ph)?\s*=\s*["']([^"']+)["']/g)) named.add(m[1]);
      for (const m of text.matchAll(/(?:^|[^\w$.]|quabI18n\.)t\(\s*(["'`])([^"'`$]+)\1/g)) named.add(m[2]);
    }
    const missing = [...named].filter((key) => !FIXED.keys.includes(key));
    assert.deepEqual(missing, []);
  });
});

describe("t", () => {
  let pg;
  before(async () => { pg = await open(); });
  after(() => pg.close());

  const lookup = (lang, key, values) => pg.page.evaluate(([lang, key, values]) => {
    quabI18n.setLang(lang);
    return values === undefined ? t(key) : t(key, values);
  }, [lang, key, values]);

  test("fills placeholders; values are inserted as they are", async () => {
    // [language, key, values, text]
    const cases = [
      ["tr", "battery", { n: 80 }, "Pil %80"],
      ["en", "battery", { n: 80 }, "Battery 80%"],
      ["fr", "battery", { n: 80 }, "Batterie 80 %"],
      ["tr", "charging", undefined, " (şarjda)"],
      ["en", "modelDl.sub", { mb: 12, total: 190 }, "12 / ~190 MB · one time only"],
      ["en", "lines", { n: 3 }, "3 lines"],
      ["en", "minAgo", undefined, "{n} min ago"],
      ["en", "minAgo", { mb: 5, n: null }, "{n} min ago"],
      ["en", "lines", { n: "$& $1 $$" }, "$& $1 $$ lines"],
      ["en", "modelDl.sub", { mb: "{total}", total: 190 }, "{total} / ~190 MB · one time only"],
      ["de", "lines", { n: "<b>x</b>" }, "<b>x</b> Zeilen"],
    ];
    for (const [lang, key, values, text] of cases) {
      assert.equal(await lookup(lang, key, values), text, `${lang} ${key} ${JSON.stringify(values)}`);
    }
  });

  test("falls back to English, then to the key; every occurrence is replaced", async () => {
    const got = await pg.page.evaluate(() => {
      delete QUAB_TEXTS.de.media;
      QUAB_TEXTS.en["test.twice"] = "{n} of {n}, again {n}";
      quabI18n.setLang("de");
      return [t("media"), t("test.twice", { n: 2 }), t("no.such.key"), t("no {n} here", { n: 1 })];
    });
    assert.deepEqual(got, ["Media", "2 of 2, again 2", "no.such.key", "no 1 here"]);
  });
});

describe("marked elements and the live switch", () => {
  test("texts fill at load, follow setLang and quab://setting; subscribers run in order", async () => {
    const pg = await open({ storage: { "quab.lang": '"tr"' } });
    assert.deepEqual(await marked(pg), {
      lang: "tr", title: "Ayarlar",
      hint: "Sürükleyerek alan seç · tıkla = tüm ekran · <b>Esc</b> iptal",
      del: "Sil", search: "Web'de ara veya adres yaz…", unknown: "no.such.key",
    });

    await pg.page.evaluate(() => {
      window.heard = [];
      quabI18n.onChange((code) => window.heard.push("first " + code));
      quabI18n.onChange(() => { throw new Error("subscriber broke"); });
      quabI18n.onChange((code) => window.heard.push("third " + code));
      quabI18n.setLang("fr");
      quabI18n.setLang("fr");    // the current one: nothing
      quabI18n.setLang("FR");    // not a code: nothing
      quabI18n.setLang("pt");
    });
    assert.deepEqual(await pg.page.evaluate(() => [window.heard, quabI18n.lang]), [["first fr", "third fr"], "fr"]);
    assert.ok(pg.consoleMessages.some((m) => m.type === "error" && m.text.includes("subscriber broke")));
    const fr = await marked(pg);
    assert.deepEqual([fr.lang, fr.title, fr.del], ["fr", "Paramètres", "Supprimer"]);
    assert.match(fr.hint, /<b>Échap<\/b>/);

    await pg.emitEvent("quab://setting", { key: "theme", value: "de" });
    await pg.emitEvent("quab://setting", { key: "lang", value: "es" });
    await pg.flush();
    assert.deepEqual(await pg.page.evaluate(() => [window.heard, quabI18n.lang]),
      [["first fr", "third fr", "first es", "third es"], "es"]);
    assert.equal((await marked(pg)).title, "Ajustes");

    // apply() on a part built later, its root included
    const later = await pg.page.evaluate(() => {
      const box = document.createElement("div");
      box.setAttribute("data-i18n-title", "privacy");
      box.innerHTML = '<span data-i18n="clipClear"></span>';
      quabI18n.apply(box);
      return [box.title, box.textContent];
    });
    assert.deepEqual(later, ["Privacidad", "Borrar todo"]);
    await pg.close();
  });

  test("the language at load: a stored code, else the browser's, else Turkish", async () => {
    // [stored quab.lang (raw text), browser locale, language]
    const cases = [
      ['"fr"', "en-US", "fr"],
      ["fr", "de-DE", "de"],         // not JSON
      ['"FR"', "es-ES", "es"],       // not one of the codes
      ["42", "id-ID", "id"],
      [undefined, "de-AT", "de"],
      [undefined, "pt-BR", "tr"],
      [undefined, "en-GB", "en"],
    ];
    for (const [stored, locale, lang] of cases) {
      const pg = await open({ locale, storage: stored === undefined ? undefined : { "quab.lang": stored } });
      const got = await pg.page.evaluate(() => [quabI18n.lang, document.documentElement.lang]);
      assert.deepEqual(got, [lang, lang], `${stored} ${locale}`);
      assert.deepEqual(pg.errors, []);
      await pg.close();
    }
  });
});

test("flags are drawn pictures, one per language", async () => {
  const pg = await open();
  const flags = await pg.page.evaluate(() => ["tr", "en", "fr", "es", "de", "id", "pt"].map((code) => {
    const box = document.createElement("div");
    box.innerHTML = quabI18n.flag(code);
    const svg = box.firstElementChild;
    return {
      code, count: box.children.length, tag: svg.tagName, cls: svg.getAttribute("class"),
      viewBox: svg.getAttribute("viewBox"), hidden: svg.getAttribute("aria-hidden"),
      shapes: svg.children.length, star: svg.querySelector("polygon")?.getAttribute("points") ?? null,
    };
  }));
  for (const f of flags) {
    assert.deepEqual([f.count, f.tag, f.cls, f.viewBox, f.hidden], [1, "svg", "flag", "0 0 30 20", "true"], f.code);
    assert.equal(f.shapes > 0, f.code !== "pt", f.code);
  }
  const star = flags[0].star.split(" ");
  assert.equal(star.length, 10);
  // the first point faces the crescent, the sixth is the inner one opposite it
  assert.deepEqual([star[0], star[4], star[5]], ["15.00,10.00", "18.98,8.71", "18.05,10.00"]);
  assert.deepEqual(await pg.page.evaluate(() => quabI18n.LANGS.map((l) => l.join(" "))),
    ["tr Türkçe", "en English", "fr Français", "es Español", "de Deutsch", "id Indonesia"]);
  await pg.close();
});
