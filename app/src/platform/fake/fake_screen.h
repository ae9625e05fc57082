#pragma once
// A screen of painted monitors and an OCR engine that answers what the test
// chose, both recording their calls.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/text_recognition.h"

namespace platform::fake {

class FakeScreen final : public ScreenCapture {
 public:
  struct Monitor {
    Rect rect;
    uint8_t b = 0, g = 0, r = 0;  // the colour every pixel of it shows (X = 0x11)
  };
  std::vector<Monitor> monitors{{{0, 0, 1920, 1080}, 0x30, 0x20, 0x10}};
  size_t primary = 0;
  bool fail_query = false;
  // Runs on the calling thread when the monitor is looked up (tests watch the
  // order of things from here).
  std::function<void()> on_query;
  // Runs on the calling thread before the screen is copied (it may throw).
  std::function<void()> on_copy;
  std::vector<Rect> copies;

  std::optional<Rect> monitor_at(host::Point p) override {
    if (on_query) on_query();
    if (fail_query) return std::nullopt;
    for (const auto& m : monitors) {
      if (p.x >= m.rect.left && p.x < m.rect.right && p.y >= m.rect.top && p.y < m.rect.bottom) return m.rect;
    }
    return monitors.at(primary).rect;
  }

  std::vector<uint8_t> copy_bgrx(const Rect& area) override {
    if (on_copy) on_copy();
    copies.push_back(area);
    const size_t w = static_cast<size_t>(area.right - area.left), h = static_cast<size_t>(area.bottom - area.top);
    std::vector<uint8_t> out(w * h * 4);
    const Monitor* paint = nullptr;
    for (const auto& m : monitors) {
      if (m.rect == area) paint = &m;
    }
    if (!paint) return out;
    for (size_t i = 0; i < out.size(); i += 4) {
      out[i] = paint->b;
      out[i + 1] = paint->g;
      out[i + 2] = paint->r;
      out[i + 3] = 0x11;
    }
    return out;
  }
};

class FakeTextRecognizer final : public TextRecognizer {
 public:
  std::optional<uint32_t> max = 10000;
  host::Result<std::vector<std::string>> answer = std::vector<std::string>{};
  struct Call {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
    std::string lang;
  };
  std::vector<Call> calls;

  std::optional<uint32_t> max_dimension() override { return max; }
  host::Result<std::vector<std::string>> recognize(std::span<const uint8_t> bgra, uint32_t width,
                                                   uint32_t height, const std::string& lang) override {
    calls.push_back({width, height, {bgra.begin(), bgra.end()}, lang});
    return answer;
  }
};

}  // namespace platform::fake
