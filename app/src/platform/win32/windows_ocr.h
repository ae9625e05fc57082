#pragma once
// Text recognition with the Windows OCR engine of the user's profile
// languages, through the Windows Runtime.
#include "platform/text_recognition.h"

namespace platform::win32 {

class WindowsOcr final : public TextRecognizer {
 public:
  std::optional<uint32_t> max_dimension() override;
  host::Result<std::vector<std::string>> recognize(std::span<const uint8_t> bgra, uint32_t width, uint32_t height,
                                                   const std::string& lang) override;
};

}  // namespace platform::win32
