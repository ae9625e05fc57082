// The offline privacy text (privacy-policy.js).
import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage } from "./harness.mjs";

const LANGS = ["tr", "en", "fr", "es", "de", "id"];
const EN_HEADINGS = [
  "1. Developer, scope and contact",
  "2. Data processed",
  "3. Purposes and grounds for processing",
  "4. Microphone, camera and screen",
  "5. Storage on your computer and security",
  "6. Internet connections and third parties",
  "7. Advertising, analytics and support emails",
  "8. Retention, deletion and uninstalling",
  "9. Your rights and choices",
  "10. Children",
  "11. Changes and policy version",
];

test("the privacy record: six languages of eleven numbered sections, contacts and where the data lie", async () => {
  const pg = await openPage("privacy.html", {
    extra: { "/privacy.html": '<!doctype html><meta charset="utf-8"><script src="/privacy-policy.js"></script>' },
  });
  const record = await pg.page.evaluate(() => QUAB_PRIVACY);
  await pg.close();

  assert.equal(record.version, "1");
  assert.deepEqual(Object.keys(record.languages), LANGS);
  assert.match(record.email, /^[^@\s]+@[^@\s]+\.[a-z]+$/);
  assert.match(record.website, /^https:\/\//);
  assert.equal(record.languages.en.title, "Pelmoran Privacy Policy");
  assert.equal(record.languages.en.date, "Last updated: 16 November 2026 · Revision 1");
  assert.deepEqual(record.languages.en.sections.map((s) => s[0]), EN_HEADINGS);

  for (const lang of LANGS) {
    const { title, date, intro, sections } = record.languages[lang];
    for (const text of [title, date, intro]) assert.ok(text.trim().length > 0, lang);
    assert.match(date, /16.*2026.*1$/, lang);
    assert.equal(sections.length, 11, lang);
    sections.forEach(([heading, body], i) => {
      assert.ok(heading.startsWith(`${i + 1}. `), `${lang} ${heading}`);
      for (const paragraph of body.split("\n\n")) {
        assert.ok(paragraph.length > 0 && paragraph === paragraph.trim() && !paragraph.includes("\n"), `${lang} ${heading}`);
      }
    });
    const body = (n) => sections[n - 1][1];
    assert.ok(body(1).includes(record.email) && body(1).includes(record.website), `${lang}: contacts`);
    assert.ok(body(11).includes(record.website), `${lang}: web site`);
    // The speech model lives in the models folder of the local data folder.
    assert.ok(body(5).includes("%LOCALAPPDATA%\\com.pelmoran.toolbox\\models"), `${lang}: model folder`);
    for (const place of ["QuabNotes", "QuabShots", "%LOCALAPPDATA%\\com.pelmoran.toolbox"]) {
      assert.ok(body(5).includes(place), `${lang}: ${place}`);
    }
    assert.ok(body(4).includes("whisper.cpp") && body(6).includes("190"), lang);
  }
  assert.match(record.languages.id.sections[8][1], /Pelindungan Data Pribadi/);
});
