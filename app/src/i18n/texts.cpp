/*
 * Holds the core's interface texts for six languages and looks them up by key in the language the
 * pages last stored. LANG is a mutex-guarded code, and current_lang copies it out under the lock,
 * reading "tr" while it is empty. tr turns that code into a column index by its position in
 * kLanguages and picks that column from the matching kTexts row. Each row stores its six texts in
 * kLanguages order.
 */
#include "i18n/texts.h"

#include <array>
#include <mutex>

namespace pelmoran {

// The global declared extern in the header; its code starts empty.
LangSlot LANG;

namespace {

struct Row {
  const char* key;
  std::array<const char*, 6> text;  // in the order of kLanguages
};

// The core's own texts. Blanks are part of the texts.
constexpr Row kTexts[] = {
    {"tray.toggle", {"Göster / Gizle   (Ctrl+Alt+D)", "Show / Hide   (Ctrl+Alt+D)", "Afficher / Masquer   (Ctrl+Alt+D)", "Mostrar / Ocultar   (Ctrl+Alt+D)", "Anzeigen / Ausblenden   (Strg+Alt+D)", "Tampilkan / Sembunyikan   (Ctrl+Alt+D)"}},
    {"tray.shot", {"Ekran görüntüsü (Ctrl+Alt+S)", "Screenshot (Ctrl+Alt+S)", "Capture d'écran (Ctrl+Alt+S)", "Captura de pantalla (Ctrl+Alt+S)", "Screenshot (Strg+Alt+S)", "Tangkapan layar (Ctrl+Alt+S)"}},
    {"tray.center", {"Ördeği ortala", "Center the quab", "Centrer le canard", "Centrar el pato", "Ente zentrieren", "Tengahkan bebek"}},
    {"tray.folder", {"QuabShots klasörü", "QuabShots folder", "Dossier QuabShots", "Carpeta QuabShots", "Ordner QuabShots", "Folder QuabShots"}},
    {"tray.log", {"Log dosyasını aç", "Open log file", "Ouvrir le journal", "Abrir registro", "Logdatei öffnen", "Buka file log"}},
    {"tray.quit", {"Çıkış", "Quit", "Quitter", "Salir", "Beenden", "Keluar"}},
    {"err.dl", {"Model indirilemedi (internet bağlantısını kontrol et)", "Model download failed (check your internet connection)", "Échec du téléchargement (vérifie ta connexion)", "No se pudo descargar el modelo (revisa tu conexión)", "Modell-Download fehlgeschlagen (Internet prüfen)", "Gagal mengunduh model (periksa koneksi internet)"}},
    {"err.dlpart", {"İndirilen model eksik", "Downloaded model is incomplete", "Modèle téléchargé incomplet", "El modelo descargado está incompleto", "Heruntergeladenes Modell unvollständig", "Model yang diunduh tidak lengkap"}},
    {"err.micopen", {"Mikrofon açılamadı", "Couldn't open the microphone", "Impossible d'ouvrir le micro", "No se pudo abrir el micrófono", "Mikrofon konnte nicht geöffnet werden", "Mikrofon gagal dibuka"}},
    {"err.nomic", {"Mikrofon bulunamadı", "No microphone found", "Aucun micro trouvé", "No se encontró micrófono", "Kein Mikrofon gefunden", "Mikrofon tidak ditemukan"}},
    {"err.rec", {"Kayıt alınamadı", "Recording failed", "Enregistrement impossible", "No se pudo grabar", "Aufnahme fehlgeschlagen", "Gagal merekam"}},
    {"err.ocr", {"OCR çalışmadı. Windows Ayarlar > Dil'den bir dil paketi kontrol et.", "Text recognition failed. Check a language pack in Windows Settings > Language.", "La reconnaissance de texte a échoué. Vérifie un module linguistique dans Paramètres Windows > Langue.", "Falló el reconocimiento de texto. Revisa un paquete de idioma en Configuración de Windows > Idioma.", "Texterkennung fehlgeschlagen. Prüfe ein Sprachpaket unter Windows-Einstellungen > Sprache.", "Pengenalan teks gagal. Periksa paket bahasa di Pengaturan Windows > Bahasa."}},};

}  // namespace

// Returns a copy, so the caller holds no lock while using the code.
std::string current_lang() {
  std::lock_guard lock(LANG.lock);
  return LANG.code.empty() ? std::string("tr") : LANG.code;
}

// The comparison is exact and case-sensitive: "EN" or "en-US" is not known.
bool is_known_lang(std::string_view code) {
  for (const char* l : kLanguages) {
    if (code == l) return true;
  }
  return false;
}

// Stores the code as given, without checking it against kLanguages; tr then falls back to English
// for an unknown one.
void store_lang(const std::string& code) {
  std::lock_guard lock(LANG.lock);
  LANG.code = code;
}

std::string tr(std::string_view key) {
  const std::string lang = current_lang();
  size_t column = 1;  // English for a language outside the table
  // The loop has no break, but the codes are distinct, so at most one index matches; for example,
  // "de" is index 4 and selects the German text.
  for (size_t i = 0; i < std::size(kLanguages); ++i) {
    if (lang == kLanguages[i]) column = i;
  }
  // A linear search over the rows; a key that is not found falls through and is returned
  // unchanged.
  for (const auto& row : kTexts) {
    if (key == row.key) return row.text[column];
  }
  return std::string(key);
}

}  // namespace pelmoran
