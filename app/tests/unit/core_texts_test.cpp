/*
 * Checks how text lookup follows the stored language and its fallbacks, how set_lang accepts or
 * refuses codes, and how it rebuilds the tray menu that start() creates. The language is
 * process-wide state: store_lang and set_lang write it, while tr and current_lang read it. An
 * empty stored value reads as "tr", and that is also the state the refusal test expects.
 */
#include <gtest/gtest.h>

#include "i18n/texts.h"
#include "core/tray.h"
#include "support/fixture.h"

namespace {

class CoreTexts : public test_support::ProgramTest {};

// A separator becomes "---" and every other item becomes "id=label", so a single list comparison
// checks ids, texts and order.
std::vector<std::string> labels(const std::vector<host::TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(item.separator() ? "---" : item.id + "=" + item.label);
  return out;
}

}  // namespace

// An empty language reads the default texts, and a code outside the table reads English. An
// unknown key comes back unchanged in any language, and an empty key gives an empty text.
TEST_F(CoreTexts, LookupByLanguageWithFallbacks) {
  struct Case {
    const char* lang;  // "" leaves the language unset
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"", "tray.quit", "Çıkış"},
      {"", "tray.toggle", "Göster / Gizle   (Ctrl+Alt+D)"},
      {"en", "tray.folder", "QuabShots folder"},
      {"de", "tray.toggle", "Anzeigen / Ausblenden   (Strg+Alt+D)"},
      {"de", "tray.shot", "Screenshot (Strg+Alt+S)"},
      {"fr", "tray.shot", "Capture d'écran (Ctrl+Alt+S)"},
      {"id", "err.nomic", "Mikrofon tidak ditemukan"},
      {"es", "err.ocr", "Falló el reconocimiento de texto. Revisa un paquete de idioma en Configuración de Windows > Idioma."},
      {"xx", "tray.quit", "Quit"},  // a language outside the table reads English
      {"", "no.such.key", "no.such.key"},
      {"fr", "no.such.key", "no.such.key"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    pelmoran::store_lang(c.lang);
    EXPECT_EQ(pelmoran::tr(c.key), c.text) << c.lang << " " << c.key;
  }
  // Storing "" restores the default, which current_lang reports as "tr".
  pelmoran::store_lang("");
  EXPECT_EQ(pelmoran::current_lang(), "tr");
}

TEST_F(CoreTexts, SetLangRefusesUnknownCodes) {
  // Codes must match exactly: a change of case, a trailing space, a region suffix, an empty code
  // and the unlisted "pt" are all refused, with the code added to the message. The language stays
  // "tr".
  for (const char* code : {"EN", "pt", "", "fr ", "tr-TR"}) {
    auto out = invoke("set_lang", {{"lang", code}});
    ASSERT_TRUE(out.ok.has_value());
    EXPECT_FALSE(*out.ok);
    EXPECT_EQ(out.value, std::string("unknown language ") + code);
  }
  EXPECT_EQ(pelmoran::current_lang(), "tr");
}

TEST_F(CoreTexts, SetLangRebuildsTheTrayMenu) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(backend.tray);
  EXPECT_EQ(backend.tray->id, "quab");
  EXPECT_EQ(backend.tray->tooltip, "Pelmoran");
  EXPECT_FALSE(backend.tray->menu_on_left_click);
  EXPECT_EQ(labels(backend.tray->menu).front(), "toggle=Göster / Gizle   (Ctrl+Alt+D)");

  auto out = invoke("set_lang", {{"lang", "fr"}});
  EXPECT_TRUE(*out.ok);
  EXPECT_EQ(labels(backend.tray->menu),
            (std::vector<std::string>{"toggle=Afficher / Masquer   (Ctrl+Alt+D)", "shot=Capture d'écran (Ctrl+Alt+S)",
                                      "center=Centrer le canard", "folder=Dossier QuabShots",
                                      "log=Ouvrir le journal", "---", "quit=Quitter"}));

  // A menu that cannot be set is reported, and the language has changed all the same.
  backend.failures["set_tray_menu"] = "menu gone";
  // When the menu cannot be set, the error text is returned as the value. The language still
  // switches to "de", while the menu keeps its French labels.
  out = invoke("set_lang", {{"lang", "de"}});
  EXPECT_FALSE(*out.ok);
  EXPECT_EQ(out.value, "menu gone");
  EXPECT_EQ(pelmoran::current_lang(), "de");
  EXPECT_EQ(backend.tray->menu.back().label, "Quitter");
}

TEST_F(CoreTexts, SetLangBeforeTheTrayExistsStillAnswers) {
  // Without start() there is no tray, yet set_lang still answers ok and the new language takes
  // effect.
  auto out = invoke("set_lang", {{"lang", "es"}});
  EXPECT_TRUE(*out.ok);
  EXPECT_EQ(pelmoran::tr("tray.quit"), "Salir");
}

TEST_F(CoreTexts, ATrayFailureEndsSetup) {
  // When the tray cannot be created, start() fails and returns the backend's error text unchanged.
  backend.failures["set_tray"] = "no notification area";
  auto done = start();
  EXPECT_FALSE(done);
  EXPECT_EQ(done.error(), "no notification area");
}
