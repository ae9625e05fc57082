// The X11 screen copy and Tesseract's setup on a real X server: a window of a
// known colour copied with its monitor, the part of a rectangle off the
// screen black, and a reader without language data failing with the reason.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <thread>

#include "layer_env.h"
#include "platform/linux/tesseract_ocr.h"
#include "platform/linux/x11_screen.h"
#include "shot/capture.h"

namespace {

using platform::Rect;
using platform::linux_desktop::TesseractRecognizer;
using platform::linux_desktop::X11Screen;

TEST(X11Screen, AWindowOfAKnownColourIsCopiedAndTheScreensEdgeIsBlack) {
  Display* d = layer::x();
  const unsigned long colour = 0xD04020;  // 24-bit TrueColor: R D0, G 40, B 20
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 50, 120, 80, 0, 0, colour);
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &attrs);
  XMapRaised(d, w);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  X11Screen screen;
  auto monitor = screen.monitor_at({100, 90});
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->left, 0);
  EXPECT_EQ(monitor->top, 0);
  EXPECT_EQ(screen.monitor_at({-5000, -5000}), monitor);  // on no monitor: the primary one

  const Rect area{30, 40, 60, 60};  // 30 × 20 over the window's top-left corner
  auto pixels = screen.copy_bgrx(area);
  ASSERT_EQ(pixels.size(), 30u * 20 * 4);
  pelmoran::bgrx_to_rgba(pixels);
  const auto at = [&](int x, int y) {
    const size_t o = (static_cast<size_t>(y - area.top) * 30 + (x - area.left)) * 4;
    return std::vector<uint8_t>(pixels.begin() + o, pixels.begin() + o + 4);
  };
  EXPECT_EQ(at(45, 55), (std::vector<uint8_t>{0xD0, 0x40, 0x20, 255}));
  EXPECT_NE(at(31, 41), (std::vector<uint8_t>{0xD0, 0x40, 0x20, 255}));  // the root beside it

  const int sw = DisplayWidth(d, DefaultScreen(d));
  auto edge = screen.copy_bgrx(Rect{sw - 2, 0, sw + 2, 1});  // two pixels past the right edge
  ASSERT_EQ(edge.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(edge.begin() + 8, edge.end()), std::vector<uint8_t>(8, 0));
  XDestroyWindow(d, w);
  XSync(d, False);
}

TEST(Tesseract, LanguagesStartWithTheInterfaceLanguageAndMissingDataIsAnError) {
  const auto dir = std::filesystem::temp_directory_path() / ("pelmoran-tessdata-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"eng", "deu", "tur"}) std::ofstream(dir / (std::string(name) + ".traineddata")) << "x";
  EXPECT_EQ(platform::linux_desktop::tesseract_languages("de", dir), (std::vector<std::string>{"deu", "eng"}));
  EXPECT_EQ(platform::linux_desktop::tesseract_languages("en", dir), (std::vector<std::string>{"eng"}));
  EXPECT_EQ(platform::linux_desktop::tesseract_languages("fr", dir), (std::vector<std::string>{"eng"}));
  std::filesystem::remove(dir / "eng.traineddata");
  EXPECT_EQ(platform::linux_desktop::tesseract_languages("fr", dir), (std::vector<std::string>{"tur", "deu"}));

  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("TESSDATA_PREFIX", dir.c_str(), 1);
  TesseractRecognizer reader;
  std::vector<uint8_t> white(16 * 16 * 4, 255);
  auto read = reader.recognize(white, 16, 16, "tr");
  unsetenv("TESSDATA_PREFIX");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "no Tesseract language data in " + dir.string());
  std::filesystem::remove_all(dir);
}

}  // namespace
