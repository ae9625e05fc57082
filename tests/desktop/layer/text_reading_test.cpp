// Screen text read back exactly: lines drawn in the sizes screens use
// (10-14 px, monospace and sans), prepared as the capture editor's text
// reading prepares a region, and read by Tesseract with the interface
// language Turkish (Turkish and English data).
#include <gtest/gtest.h>

#include "platform/linux/tesseract_ocr.h"
#include "rendered_text.h"
#include "shot/shot_commands.h"
#include "shot/text_picture.h"

namespace {

std::string read_back(const layer::RenderedText& picture) {
  platform::linux_desktop::TesseractRecognizer reader;
  const auto prepared = pelmoran::prepare_text_picture(picture.rgba, picture.width,
                                                       {0, 0, picture.width, picture.height}, reader.max_dimension());
  auto lines = reader.recognize(prepared.bgra, prepared.width, prepared.height, "tr");
  if (!lines) return "error: " + lines.error();
  std::string text;
  for (const auto& line : *lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

TEST(TextReading, ScreenTextIsReadExactly) {
  struct Case {
    const char* family;
    int px;
    const char* text;
    uint32_t ink = 0x000000;
    uint32_t ground = 0xFFFFFF;
  } cases[] = {
      {"DejaVu Sans Mono", 11, "invoice #4521 due 2025-03-14"},
      {"DejaVu Sans Mono", 10, "total 1.284,50 TL paid 14.03.2025"},
      {"DejaVu Sans Mono", 12, "Işık ağır şişe İzmir", 0xD0D0D0, 0x1E1E1E},  // a dark terminal
      {"DejaVu Sans", 11, "the quick brown fox jumps over the lazy dog at 09:41"},
      {"DejaVu Sans", 12, "Quiet harbour 2047\nInvoice total: $1,299.99\nDue date: 2025-03-14"},
      {"DejaVu Sans", 10, "Çağrı Gündoğdu ödedi: 42,00 TL"},
      {"DejaVu Sans", 14, "Kısa süreli iş ilanı, İstanbul\nReference 8130-4469-2275"},
      {"DejaVu Sans", 13, "Meeting moved to 16:30 on 2026-12-15", 0x202124, 0xF6F5F4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.px) + " px");
    EXPECT_EQ(read_back(layer::render_text(c.text, c.family, c.px, c.ink, c.ground)), c.text);
  }
}

}  // namespace
