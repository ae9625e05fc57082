#pragma once
// The CLIPBOARD selection, through GTK on the main thread: text as
// UTF8_STRING (or another text target), pictures as image/png, and KDE's
// password-manager hint. Its change count comes from XWatch.
#include <mutex>
#include <optional>
#include <utility>

#include "platform/clipboard.h"

namespace platform::linux_desktop {

class SelectionClipboard final : public Clipboard {
 public:
  uint32_t sequence_number() override;
  // The owner is asked once per change of the content: the answer is kept
  // for the reads that follow (an owner that never answers costs one wait).
  bool is_private() override;
  std::optional<std::string> read_text() override;
  std::optional<pelmoran::RgbaImage> read_image(uint64_t pixel_limit) override;
  host::Status write_text(const std::string& text) override;
  host::Status write_image(const pelmoran::RgbaImage& image) override;

 private:
  std::mutex mutex_;
  std::optional<std::pair<uint32_t, bool>> private_;  // change count, answer
};

}  // namespace platform::linux_desktop
