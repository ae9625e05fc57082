#pragma once
// Text recognition with Tesseract and the language data installed on the
// system: the interface language first, then the other interface languages
// whose data is present.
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

// Tesseract's language names in reading order for the interface language
// `lang`, kept to those with a data file in `tessdata`.
std::vector<std::string> tesseract_languages(const std::string& lang, const std::filesystem::path& tessdata);

}  // namespace platform::linux_desktop
