#pragma once
// Reading the text in a picture (optical character recognition).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/result.h"

namespace platform {

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The longest side, in pixels, that the engine accepts; none when it has no
  // such limit or it cannot be told.
  virtual std::optional<uint32_t> max_dimension() = 0;
  // The text lines found in `bgra` (width × height pixels, 4 bytes each in the
  // order B, G, R, A, rows top-down), in the engine's reading order, UTF-8.
  // Blocks for as long as the engine needs (bounded by the backend); never
  // call it on the main thread. `lang` is the interface language ("tr",
  // "en", ...), which an engine without the user's own language list reads
  // first. The error is the system's error text.
  virtual host::Result<std::vector<std::string>> recognize(std::span<const uint8_t> bgra, uint32_t width,
                                                           uint32_t height, const std::string& lang) = 0;
};

// The system's engine (Windows OCR on Windows, Tesseract on Linux).
TextRecognizer& system_text_recognizer();

}  // namespace platform
