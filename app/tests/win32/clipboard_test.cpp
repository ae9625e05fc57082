// The Windows clipboard layer against the system's clipboard: round trips,
// what other programs put there, private content and a held clipboard; and
// the keyboard layer's windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/dib.h"
#include "base/png.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/text.h"
#include "win32_test_support.h"

namespace {

using platform::win32::SystemClipboard;
using pelmoran::RgbaImage;

// Limit passed to every image read and decode. A 65535 × 65535 image, about 4.3 billion pixels,
// exceeds it whether the limit counts pixels or bytes.
constexpr uint64_t kLimit = 40'000'000;

// w × h RGBA pixels, with byte i set to i * 29 + 3 mod 256, so neighbouring bytes differ and
// channel-order mistakes show: byte 1 is 32 and byte 9 is 8. The size is computed in 64 bits.
RgbaImage pattern(uint32_t w, uint32_t h) {
  RgbaImage image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 29 + 3);
  return image;
}

// Another program's window, which puts formats on the clipboard directly.
class OtherProgram {
 public:
  OtherProgram() {
    // A message-only window is enough to open and own the clipboard, and nothing is shown on
    // screen.
    window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~OtherProgram() { DestroyWindow(window_); }

  // Empties the clipboard and puts these formats on it.
  bool put(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& formats) {
    if (!OpenClipboard(window_)) return false;
    // Emptying drops every format already there, so only the given formats remain.
    EmptyClipboard();
    bool ok = true;
    for (const auto& [format, bytes] : formats) {
      // On success, SetClipboardData takes ownership of the memory, so the memory is not freed
      // here.
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
      std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
      GlobalUnlock(memory);
      // ok is and-ed after the call, so every format is still tried after one fails.
      ok = SetClipboardData(format, memory) != nullptr && ok;
    }
    CloseClipboard();
    return ok;
  }
  // The bytes of one format now on the clipboard.
  std::vector<uint8_t> get(UINT format) {
    std::vector<uint8_t> out;
    if (!OpenClipboard(window_)) return out;
    if (HANDLE h = GetClipboardData(format)) {
      const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
      // GlobalSize gives the allocation's size, which the system may round up beyond what was
      // written.
      out.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
  }

 private:
  HWND window_ = nullptr;
};

std::vector<uint8_t> utf16(const std::wstring& text) {
  // Includes the terminating NUL and any embedded ones: (size + 1) * 2 bytes, so L"ab" gives 6
  // bytes.
  std::vector<uint8_t> out((text.size() + 1) * 2);
  std::memcpy(out.data(), text.c_str(), out.size());
  return out;
}

// The four bytes of a DWORD in memory order, as the marker formats below are given.
std::vector<uint8_t> dword(DWORD value) {
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}

// Registering an existing name returns the same id, so this finds the format other programs use
// under that name.
UINT format(const wchar_t* name) { return RegisterClipboardFormatW(name); }

TEST(Clipboard, TextRoundTripMovesTheSequenceNumber) {
  SystemClipboard clipboard;
  const std::string text = "Gülüm, şu \"metin\"\r\n😀 tab\t";
  const uint32_t before = clipboard.sequence_number();
  ASSERT_TRUE(clipboard.write_text(text).ok());
  EXPECT_NE(clipboard.sequence_number(), before);
  EXPECT_EQ(clipboard.read_text(), text);
  OtherProgram other;
  // Another program sees UTF-16 with a terminating NUL, and the line break and tab are kept
  // unchanged.
  EXPECT_EQ(other.get(CF_UNICODETEXT), utf16(platform::win32::widen(text)));
  // Writing text leaves no image format behind and doesn't mark the content private.
  EXPECT_FALSE(clipboard.read_image(kLimit));
  EXPECT_FALSE(clipboard.is_private());
}

TEST(Clipboard, TextOfAnotherProgramIsCutAtItsFirstNul) {
  SystemClipboard clipboard;
  OtherProgram other;
  const uint32_t before = clipboard.sequence_number();
  // The five characters a, b, NUL, c, d go on the clipboard, and the read stops at the NUL.
  ASSERT_TRUE(other.put({{CF_UNICODETEXT, utf16(std::wstring(L"ab\0cd", 5))}}));
  EXPECT_NE(clipboard.sequence_number(), before);
  EXPECT_EQ(clipboard.read_text(), "ab");
  // Lone surrogates are not UTF-16: each becomes U+FFFD.
  ASSERT_TRUE(other.put({{CF_UNICODETEXT, utf16(std::wstring{L'a', wchar_t(0xD800), L'b', wchar_t(0xDC00)})}}));
  // Expected: a, then U+FFFD as the UTF-8 bytes EF BF BD, then b, then U+FFFD again.
  EXPECT_EQ(clipboard.read_text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Clipboard, ImageRoundTripAsBitmapAndPng) {
  SystemClipboard clipboard;
  const RgbaImage image = pattern(5, 3);
  const uint32_t before = clipboard.sequence_number();
  ASSERT_TRUE(clipboard.write_image(image).ok());
  EXPECT_NE(clipboard.sequence_number(), before);
  auto back = clipboard.read_image(kLimit);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 5u);
  EXPECT_EQ(back->height, 3u);
  EXPECT_EQ(back->pixels, image.pixels);
  EXPECT_FALSE(clipboard.read_text());

  // What other programs find: a V5 bitmap and a PNG file of the same pixels.
  OtherProgram other;
  auto dib = pelmoran::decode_dib(other.get(CF_DIBV5), kLimit);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->pixels, image.pixels);
  // The PNG copy is under the registered format named PNG.
  auto png = pelmoran::decode_png(other.get(format(L"PNG")), kLimit);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels, image.pixels);
}

TEST(Clipboard, BitmapOfAnotherProgramIsRead) {
  SystemClipboard clipboard;
  OtherProgram other;
  // 2 × 2, 24 bits, bottom-up, rows padded to 8 bytes: blue white / red green.
  std::vector<uint8_t> dib(40);
  const int32_t w = 2, h = 2;
  const uint32_t header = 40;
  std::memcpy(&dib[0], &header, 4);
  std::memcpy(&dib[4], &w, 4);
  std::memcpy(&dib[8], &h, 4);
  // Planes = 1 at offset 12 and bit count = 24 at offset 14; compression and the remaining header
  // fields stay zero.
  dib[12] = 1;
  dib[14] = 24;
  // Bytes are B, G, R per pixel: each row has 6 bytes of pixels plus 2 of padding. Because the
  // image is bottom-up, the first row here is the lower one: blue, then white.
  dib.insert(dib.end(), {0xff, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0, 0xff, 0, 0, 0});
  ASSERT_TRUE(other.put({{CF_DIB, dib}}));
  auto image = clipboard.read_image(kLimit);
  ASSERT_TRUE(image);
  // Read back top-down as RGBA with opaque alpha: red, green on top, then blue, white.
  EXPECT_EQ(image->pixels, (std::vector<uint8_t>{0xff, 0, 0, 255, 0, 0xff, 0, 255, 0, 0, 0xff, 255, 0xff, 0xff, 0xff, 255}));

  // A bitmap header that claims 65535 × 65535 pixels is refused.
  std::vector<uint8_t> huge = dib;
  const int32_t big = 65535;
  std::memcpy(&huge[4], &big, 4);
  std::memcpy(&huge[8], &big, 4);
  ASSERT_TRUE(other.put({{CF_DIB, huge}}));
  // Only the header claims the size; the pixel data is still the 4 pixels above, and the read must
  // fail on the limit.
  EXPECT_FALSE(clipboard.read_image(kLimit));
}

TEST(Clipboard, PrivateContentIsNotRead) {
  SystemClipboard clipboard;
  OtherProgram other;
  const auto secret = utf16(L"hunter2");
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, std::vector<uint8_t>>> formats;
    bool is_private;
  };
  // Each monitor marker with the value 0 marks the content private; the history marker does so
  // with 0 but not with 1.
  const Case cases[] = {
      {"plain text", {{CF_UNICODETEXT, secret}}, false},
      {"excluded from monitors",
       {{CF_UNICODETEXT, secret}, {format(L"ExcludeClipboardContentFromMonitorProcessing"), dword(0)}},
       true},
      {"ignored by viewers", {{CF_UNICODETEXT, secret}, {format(L"Clipboard Viewer Ignore"), dword(0)}}, true},
      {"kept out of the history", {{CF_UNICODETEXT, secret}, {format(L"CanIncludeInClipboardHistory"), dword(0)}}, true},
      {"allowed in the history", {{CF_UNICODETEXT, secret}, {format(L"CanIncludeInClipboardHistory"), dword(1)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(other.put(c.formats));
    EXPECT_EQ(clipboard.is_private(), c.is_private);
    // Private content is also withheld from read_text.
    EXPECT_EQ(clipboard.read_text().has_value(), !c.is_private);
  }
}

TEST(Clipboard, AHeldClipboardGivesItsErrorAndKeepsItsContent) {
  SystemClipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("before").ok());
  std::atomic<bool> holding = false, release = false;
  // Another thread opens the clipboard and keeps it open until released, so every write below
  // finds it taken.
  std::thread holder([&] {
    HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (OpenClipboard(w)) {
      holding = true;
      while (!release) Sleep(1);
      CloseClipboard();
    }
    DestroyWindow(w);
  });
  while (!holding) Sleep(1);
  auto written = clipboard.write_text("after");
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.error(), platform::kClipboardHeld);
  // Image writes report the same error.
  EXPECT_EQ(clipboard.write_image(pattern(2, 2)).error(), platform::kClipboardHeld);
  release = true;
  holder.join();
  // The failed writes left the earlier text in place.
  EXPECT_EQ(clipboard.read_text(), "before");
}

TEST(Keyboard, WindowsAndTheirProcess) {
  platform::win32::SystemKeyboard keyboard;
  HWND w = CreateWindowExW(0, L"STATIC", L"target", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  // The keyboard layer takes windows as integer handles.
  const auto native = reinterpret_cast<uintptr_t>(w);
  EXPECT_TRUE(keyboard.is_window(native));
  EXPECT_EQ(keyboard.window_process(native), GetCurrentProcessId());
  EXPECT_EQ(keyboard.own_process(), GetCurrentProcessId());
  keyboard.bring_to_front(native);
  // The foreground change takes effect only after the pending messages are pumped.
  win32_test::pump_messages();
  EXPECT_EQ(keyboard.foreground_window(), native);
  DestroyWindow(w);
  EXPECT_FALSE(keyboard.is_window(native));
  EXPECT_FALSE(keyboard.is_window(0));
  // A destroyed or null handle is not a window, and its process id is 0.
  EXPECT_EQ(keyboard.window_process(native), 0u);
}

TEST(Keyboard, KeystrokesReachTheWindowInFront) {
  platform::win32::SystemKeyboard keyboard;
  // Static so that the capture-free lambda used as the window procedure can reach it.
  static std::vector<std::pair<UINT, WPARAM>> keys;
  keys.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_KEYDOWN || m == WM_KEYUP) keys.emplace_back(m, wp);
    return DefWindowProcW(h, m, wp, lp);
  };
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PelmoranKeyTarget";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"keys", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  SetForegroundWindow(w);
  SetFocus(w);
  win32_test::pump_messages();
  // A press and then a release of V; the second field is true for the release.
  const platform::KeyStroke strokes[] = {{'V', false}, {'V', true}};
  keyboard.send(strokes);
  // Waits up to about one second (200 × 5 ms) for both messages, pumping so they reach the window
  // procedure.
  for (int i = 0; i < 200 && keys.size() < 2; ++i) {
    Sleep(5);
    win32_test::pump_messages();
  }
  EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'V'}, {WM_KEYUP, 'V'}}));
  DestroyWindow(w);
}

}  // namespace
