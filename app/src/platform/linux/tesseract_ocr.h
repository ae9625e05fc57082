#pragma once
// Text recognition with Tesseract and the language data installed on the
// system: the interface language, then English.
#include <filesystem>
#include <vector>

#include "platform/text_recognition.h"

namespace platform::linux_desktop {

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::optional<uint32_t> max_dimension() override;
  host::Result<std::vector<std::string>> recognize(std::span<const uint8_t> bgra, uint32_t width, uint32_t height,
                                                   const std::string& lang) override;
};

// Tesseract's language names for the interface language `lang`: its own and
// English, those with a data file in `tessdata`; when neither has one, every
// interface language that has.
std::vector<std::string> tesseract_languages(const std::string& lang, const std::filesystem::path& tessdata);

}  // namespace platform::linux_desktop
