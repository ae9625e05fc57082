#include "platform/linux/tesseract_ocr.h"

#include <omp.h>
#include <tesseract/capi.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "base/utf8.h"

namespace platform::linux_desktop {

namespace {

// A recognition that has not ended by then is given up. Reading with all six
// languages is slow on a busy machine: the bound is wider than Windows' 10 s.
constexpr int kDeadlineMs = 20'000;
// Tesseract refuses pictures with a side of 32,767 pixels or more.
constexpr uint32_t kMaxSide = 32'000;

constexpr std::pair<const char*, const char*> kNames[] = {{"tr", "tur"}, {"en", "eng"}, {"fr", "fra"},
                                                          {"es", "spa"}, {"de", "deu"}, {"id", "ind"}};

std::filesystem::path tessdata_dir() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"}) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  return "/usr/share/tesseract-ocr/5/tessdata";
}

struct ApiFree {
  void operator()(TessBaseAPI* api) const {
    TessBaseAPIEnd(api);
    TessBaseAPIDelete(api);
  }
};
struct IteratorFree {
  void operator()(TessResultIterator* it) const { TessResultIteratorDelete(it); }
};
struct MonitorFree {
  void operator()(ETEXT_DESC* m) const { TessMonitorDelete(m); }
};
struct TextFree {
  void operator()(char* text) const { TessDeleteText(text); }
};

}  // namespace

std::vector<std::string> tesseract_languages(const std::string& lang, const std::filesystem::path& tessdata) {
  const auto present = [&](const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(tessdata / (name + ".traineddata"), ec);
  };
  // The interface language and English: every further language slows each
  // reading down by as much again. Without either, whatever data there is.
  std::vector<std::string> out;
  for (const auto& [code, name] : kNames) {
    if (lang == code && present(name)) out.push_back(name);
  }
  if (out.empty() || out.front() != "eng") {
    if (present("eng")) out.push_back("eng");
  }
  if (out.empty()) {
    for (const auto& [code, name] : kNames) {
      if (present(name)) out.push_back(name);
    }
  }
  return out;
}

std::optional<uint32_t> TesseractRecognizer::max_dimension() { return kMaxSide; }

host::Result<std::vector<std::string>> TesseractRecognizer::recognize(std::span<const uint8_t> bgra, uint32_t width,
                                                                      uint32_t height, const std::string& lang) {
  if (width == 0 || height == 0 || bgra.size() != size_t{width} * height * 4) return host::fail("empty picture");
  const auto dir = tessdata_dir();
  const auto languages = tesseract_languages(lang, dir);
  if (languages.empty()) return host::fail("no Tesseract language data in " + dir.string());
  std::string joined;
  for (const auto& name : languages) joined += (joined.empty() ? "" : "+") + name;

  // Tesseract splits its work over OpenMP threads, which wait for each other
  // spinning: on a busy machine two lines took seconds, and long ones passed
  // the deadline. On this thread every parallel part runs alone.
  omp_set_max_active_levels(0);
  std::unique_ptr<TessBaseAPI, ApiFree> api(TessBaseAPICreate());
  if (!api) return host::fail("Tesseract could not start");
  if (TessBaseAPIInit3(api.get(), dir.c_str(), joined.c_str()) != 0) {
    return host::fail("Tesseract could not load the languages " + joined + " from " + dir.string());
  }
  // Tesseract reads 3 bytes a pixel as R, G, B.
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (size_t i = 0, o = 0; i < bgra.size(); i += 4, o += 3) {
    rgb[o] = bgra[i + 2];
    rgb[o + 1] = bgra[i + 1];
    rgb[o + 2] = bgra[i];
  }
  TessBaseAPISetImage(api.get(), rgb.data(), static_cast<int>(width), static_cast<int>(height), 3,
                      static_cast<int>(width * 3));
  std::unique_ptr<ETEXT_DESC, MonitorFree> monitor(TessMonitorCreate());
  TessMonitorSetDeadlineMSecs(monitor.get(), kDeadlineMs);
  const auto started = std::chrono::steady_clock::now();
  if (TessBaseAPIRecognize(api.get(), monitor.get()) != 0) {
    if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(kDeadlineMs)) {
      return host::fail("Tesseract did not finish within " + std::to_string(kDeadlineMs / 1000) + " s");
    }
    return host::fail("Tesseract could not read the picture");
  }

  std::vector<std::string> lines;
  std::unique_ptr<TessResultIterator, IteratorFree> it(TessBaseAPIGetIterator(api.get()));
  if (!it) return lines;
  do {
    std::unique_ptr<char, TextFree> text(TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_TEXTLINE));
    if (!text) continue;
    std::string line = pelmoran::trim_white_space_end(text.get());
    if (!line.empty()) lines.push_back(std::move(line));
  } while (TessResultIteratorNext(it.get(), tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace platform::linux_desktop
