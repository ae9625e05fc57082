#pragma once
// The Windows clipboard: Unicode text, pictures from the registered "PNG"
// format or a device-independent bitmap, and the content that clipboard
// monitors are asked to leave alone.
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clipboard.h"
#include "platform/win32/hidden_window.h"

namespace platform::win32 {

class SystemClipboard final : public Clipboard {
 public:
  SystemClipboard() = default;
  ~SystemClipboard() override;
  SystemClipboard(const SystemClipboard&) = delete;
  SystemClipboard& operator=(const SystemClipboard&) = delete;

  uint32_t sequence_number() override;
  bool is_private() override;
  std::optional<std::string> read_text() override;
  std::optional<pelmoran::RgbaImage> read_image(uint64_t pixel_limit) override;
  host::Status write_text(const std::string& text) override;
  host::Status write_image(const pelmoran::RgbaImage& image) override;

 private:
  // The message-only window that owns what the program writes; it lives on a
  // thread of its own that serves its messages. Null when it cannot be made.
  HWND owner();

  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool created_ = false;
  HWND owner_ = nullptr;
  DWORD owner_thread_id_ = 0;
  std::thread owner_thread_;
};

}  // namespace platform::win32
