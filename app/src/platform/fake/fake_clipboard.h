#pragma once
// A clipboard in memory. Other programs' copies are made with copy(); every
// call is recorded, and any operation fails with the text put in `fail`.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/dib.h"
#include "platform/clipboard.h"

namespace platform::fake {

class FakeClipboard final : public Clipboard {
 public:
  // ---- test controls ----
  // Another program puts this on the clipboard (the number moves once).
  void copy(std::optional<std::string> text, std::optional<pelmoran::RgbaImage> image = std::nullopt,
            bool marked_private = false) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    image_ = std::move(image);
    bitmap_.reset();
    private_ = marked_private;
    ++sequence_;
  }
  // Another program puts a device-independent bitmap (CF_DIB bytes) there;
  // read_image decodes it as the system clipboard's does.
  void copy_bitmap(std::vector<uint8_t> dib) {
    std::lock_guard lock(mutex_);
    text_.reset();
    image_.reset();
    bitmap_ = std::move(dib);
    private_ = false;
    ++sequence_;
  }
  // Operation name ("read_text", "write_image", ...) -> error text. A failing
  // read gives none, a failing write this text.
  std::map<std::string, std::string> fail;
  // Runs in the middle of each write, after the clipboard was emptied and
  // before the new content is in (a poll landing inside a write).
  std::function<void()> during_write;

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::optional<std::string> text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::optional<pelmoran::RgbaImage> image() {
    std::lock_guard lock(mutex_);
    return image_;
  }

  // ---- Clipboard ----
  uint32_t sequence_number() override {
    std::lock_guard lock(mutex_);
    return sequence_;
  }
  bool is_private() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("is_private");
    return !fail.count("is_private") && private_;
  }
  std::optional<std::string> read_text() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("read_text");
    if (fail.count("read_text") || private_) return std::nullopt;
    return text_;
  }
  std::optional<pelmoran::RgbaImage> read_image(uint64_t pixel_limit) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("read_image");
    if (fail.count("read_image") || private_) return std::nullopt;
    if (bitmap_) return pelmoran::decode_dib(*bitmap_, pixel_limit);
    if (!image_) return std::nullopt;
    if (!pelmoran::within_pixel_limit(image_->width, image_->height, pixel_limit)) return std::nullopt;
    return image_;
  }
  host::Status write_text(const std::string& text) override { return write("write_text", text, std::nullopt); }
  host::Status write_image(const pelmoran::RgbaImage& image) override {
    return write("write_image", std::nullopt, image);
  }

 private:
  host::Status write(const std::string& op, std::optional<std::string> text,
                     std::optional<pelmoran::RgbaImage> image) {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(op);
      if (auto it = fail.find(op); it != fail.end()) return host::fail(it->second);
      text_.reset();
      image_.reset();
      bitmap_.reset();
      private_ = false;
      ++sequence_;  // emptied
      hook = during_write;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    image_ = std::move(image);
    ++sequence_;  // filled
    return {};
  }

  std::mutex mutex_;
  uint32_t sequence_ = 1;
  std::optional<std::string> text_;
  std::optional<pelmoran::RgbaImage> image_;
  std::optional<std::vector<uint8_t>> bitmap_;
  bool private_ = false;
  std::vector<std::string> calls_;
};

}  // namespace platform::fake
