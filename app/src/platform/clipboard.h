#pragma once
// The system clipboard. Every operation opens it and closes it again; where
// the system lets one program hold it (Windows), opening is tried six times
// 5 ms apart. Called from any thread but the main one.
#include <cstdint>
#include <optional>
#include <string>

#include "base/image.h"
#include "host/result.h"

namespace platform {

// The error texts of a write.
inline constexpr const char* kClipboardHeld =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr const char* kClipboardTextRefused =
    "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard";
inline constexpr const char* kClipboardImageRefused =
    "Unknown error while interacting with the clipboard: Could not place the specified image to the clipboard";

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // A number that moves with every change of the clipboard's content (the
  // system's sequence number). Costs no round trip to the system.
  virtual uint32_t sequence_number() = 0;

  // Whether the current content is marked as not to be recorded (by a
  // password manager). False when it cannot be told.
  virtual bool is_private() = 0;

  // The clipboard's text, UTF-8, cut at its first NUL. None when it holds
  // no text, cannot be read, or its content is marked private.
  virtual std::optional<std::string> read_text() = 0;

  // The clipboard's picture as RGBA. A picture not within `pixel_limit`
  // (base/image.h) is refused from its header, before it is decoded. None
  // also when it holds no picture, cannot be read, or is marked private.
  virtual std::optional<pelmoran::RgbaImage> read_image(uint64_t pixel_limit) = 0;

  // Replace the clipboard's content. When a write returns, sequence_number()
  // already counts the change. Errors: kClipboardHeld, or the Refused text.
  virtual host::Status write_text(const std::string& text) = 0;
  virtual host::Status write_image(const pelmoran::RgbaImage& image) = 0;
};

}  // namespace platform
