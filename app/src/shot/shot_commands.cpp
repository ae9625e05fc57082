/*
 * Serves the editor page's commands on the latest capture, all read from AppState through
 * last_shot, which copies the shared pointer under the state's lock so a shot stays alive for one
 * command even if a newer capture replaces it meanwhile. Pictures leave as PNG data URLs and come
 * back from the page the same way: decode_data_url strips the prefix, then the bytes go to the
 * clipboard after a header check, or to a timestamped file under Pictures or Desktop. Text reading
 * clamps the asked region to the raw RGBA pixels, prepares it, runs the platform recogniser and
 * copies the joined lines. Every error comes back as a host::fail text, exceptions included.
 */
#include "shot/shot_commands.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "base/base64.h"
#include "base/png.h"
#include "base/utf8.h"
#include "clip/image.h"
#include "host/panic.h"
#include "i18n/texts.h"
#include "core/app_state.h"
#include "log/log.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/text_recognition.h"
#include "shot/capture.h"
#include "shot/text_picture.h"

namespace pelmoran {

namespace {

constexpr const char* kBadBase64 = "invalid base64 in the image data";
constexpr const char* kBadPng = "invalid png";
constexpr const char* kUnsupportedPng = "unsupported png";
constexpr const char* kNoPictures = "the Pictures folder cannot be found";
constexpr const char* kNoDesktop = "the Desktop folder cannot be found";

// PNG colour types (the byte after the bit depth in IHDR).
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourRgba = 6;

// The lock is held only for the copy; callers then use the shot without it.
std::shared_ptr<const Shot> last_shot(AppState& state) {
  std::lock_guard lock(state.shot.lock);
  return state.shot.value;
}

// A path's name as UTF-8, ill-formed parts as U+FFFD: bytes (Linux) and UTF-16
// (Windows).
[[maybe_unused]] std::string native_text(const std::string& s) {
  // Valid UTF-8 passes through unchanged.
  if (is_valid_utf8(s)) return s;
  std::string out;  // a name that is not UTF-8 keeps its ASCII
  // Each byte maps on its own: ASCII stays and every other byte becomes one U+FFFD, so "a\xC3\xA9"
  // that failed validation as a whole gives "a" and two replacement characters.
  for (unsigned char c : s) append_utf8(out, c < 0x80 ? c : 0xFFFD);
  return out;
}
[[maybe_unused]] std::string native_text(const std::wstring& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = static_cast<char16_t>(s[i]);
    // A high surrogate joins only a low surrogate right after it; a high one at the end stays
    // alone.
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && static_cast<char16_t>(s[i + 1]) >= 0xDC00 &&
                      static_cast<char16_t>(s[i + 1]) < 0xE000;
    if (pair) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i consumes the
      // low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(s[++i]) - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      // A lone high or low surrogate becomes U+FFFD.
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
  return out;
}
std::string path_text(const std::filesystem::path& path) { return native_text(path.native()); }

Answer get_shot(CommandContext& ctx) {
  auto shot = last_shot(*ctx.state);
  // Fails both when nothing was captured and when the shot holds no encoded PNG.
  if (!shot || !shot->png) return host::fail("no screenshot");
  return host::Json(png_data_url(*shot->png));
}

Answer copy_image(CommandContext& ctx, std::string data_url) {
  auto bytes = decode_data_url(data_url);
  if (!bytes) return host::fail(bytes.error());
  // The header is read before anything is decoded: only 8- or 16-bit RGB and
  // RGBA are taken (16-bit samples come out scaled to 8 bits).
  if (!png_size(*bytes) || bytes->size() < 26) return host::fail(kBadPng);
  // Offset 25 is 8 signature bytes, the 4-byte chunk length, "IHDR", 4 bytes each of width and
  // height, then the bit depth; the size check above keeps the read in range.
  const uint8_t colour_type = (*bytes)[25];
  if (colour_type != kColourRgb && colour_type != kColourRgba) return host::fail(kUnsupportedPng);
  auto image = decode_png(*bytes, kClipPixelLimit);
  if (!image) return host::fail(kBadPng);
  if (colour_type == kColourRgb) {
    // The loop steps four bytes per pixel from index 3, setting every alpha byte so an RGB picture
    // lands fully opaque.
    for (size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
  }
  auto written = ctx.app->platform().clipboard.write_image(*image);
  if (!written) return host::fail(written.error());
  return host::Json();
}

Answer save_image(CommandContext& ctx, std::string data_url) {
  auto bytes = decode_data_url(data_url);
  if (!bytes) return host::fail(bytes.error());
  platform::Platform& p = ctx.app->platform();
  auto base = p.folders.pictures();
  // Pictures comes first; Desktop only when it is missing, and the failure names Desktop because
  // both were tried.
  if (!base) base = p.folders.desktop();
  if (!base) return host::fail(kNoDesktop);
  const auto dir = *base / kShotsFolder;
  if (auto made = p.files.make_dirs(dir); !made) return host::fail(made.error());
  // The name carries local time to the second, so saves within one second share a name.
  const auto file = dir / ("quab_" + p.clock.local_time_text("%Y-%m-%d_%H-%M-%S") + ".png");
  // The decoded bytes are written as received, with no PNG check, unlike copy_image.
  auto written = p.files.write_atomic(
      file, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!written) return host::fail(written.error());
  return host::Json(path_text(file));
}

Answer ocr_region(CommandContext& ctx, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  auto shot = last_shot(*ctx.state);
  // The size check guarantees width × height × 4 bytes, which prepare_text_picture indexes without
  // bounds checks.
  if (!shot || shot->raw.width == 0 || shot->raw.height == 0 ||
      shot->raw.rgba.size() != size_t{shot->raw.width} * shot->raw.height * 4) {
    return host::fail("görüntü yok");
  }
  platform::Platform& p = ctx.app->platform();
  // Example: a 100 × 50 shot and x = 120, w = 30 give x0 = 99 and w = min(30, 1) = 1.
  const Region region = clamp_region(shot->raw.width, shot->raw.height, {x, y, w, h});

  // Only a placeholder; recognize overwrites it unless preparation throws first.
  host::Result<std::vector<std::string>> lines = host::fail("");
  try {
    TextPicture input = prepare_text_picture(shot->raw.rgba, shot->raw.width, region, p.ocr.max_dimension());
    // Dropping this reference lets the raw capture be freed during the slow recognition if a newer
    // shot has replaced it.
    shot.reset();
    lines = p.ocr.recognize(input.bgra, input.width, input.height, current_lang());
  } catch (...) {
    return host::fail(host::describe(host::current_exception_info()));
  }
  if (!lines) {
    write_log("WARN", "OCR hatası: " + lines.error());
    return host::fail(tr("err.ocr") + " (" + lines.error() + ")");
  }
  std::string text;
  for (const auto& line : *lines) {
    text += line;
    text += '\n';
  }
  text = trim_white_space_end(text);
  // Empty text leaves the clipboard untouched and still succeeds with "".
  if (!text.empty()) {
    auto written = p.clipboard.write_text(text);
    if (!written) return host::fail(written.error());
  }
  return host::Json(text);
}

}  // namespace

host::Result<std::vector<uint8_t>> decode_data_url(std::string_view data_url) {
  const size_t comma = data_url.find(',');
  // "data:image/png;base64,AAAA" decodes "AAAA"; text without a comma is decoded whole.
  auto bytes = base64_decode(comma == std::string_view::npos ? data_url : data_url.substr(comma + 1));
  if (!bytes) return host::fail(kBadBase64);
  return std::move(*bytes);
}

Region clamp_region(uint32_t width, uint32_t height, Region r) {
  // x0 is at most width - 1, so width - x0 is at least 1; for width 0 both are 0 and the max below
  // still gives a width of 1.
  const uint32_t x0 = std::min(r.x, width == 0 ? 0 : width - 1);
  const uint32_t y0 = std::min(r.y, height == 0 ? 0 : height - 1);
  const uint32_t rw = std::max(1u, std::min(r.w, width - x0));
  const uint32_t rh = std::max(1u, std::min(r.h, height - y0));
  return {x0, y0, rw, rh};
}

host::Status open_shots_folder_in_explorer(host::App& app) {
  platform::Platform& p = app.platform();
  auto pictures = p.folders.pictures();
  if (!pictures) return host::fail(kNoPictures);
  auto dir = *pictures / kShotsFolder;
  (void)p.files.make_dirs(dir);
  // When it could not be made (or a file holds its name) the file manager
  // shows what it can: the nearest folder above it that is there. Only
  // folders are handed over, never a file that it would open.
  std::error_code ec;
  while (!std::filesystem::is_directory(dir, ec) && dir.has_relative_path()) dir = dir.parent_path();
  // dir stops at a folder that exists or at the path's root.
  return p.shell.open_folder(dir);
}

std::vector<CommandSpec> shot_commands() {
  return {
      command("get_shot", Mode::task, get_shot),
      command("copy_image", Mode::task, copy_image, arg<std::string>("dataUrl")),
      command("save_image", Mode::task, save_image, arg<std::string>("dataUrl")),
      command("open_shots_folder", Mode::task,
              [](CommandContext& ctx) -> Answer {
                auto opened = open_shots_folder_in_explorer(*ctx.app);
                if (!opened) return host::fail(opened.error());
                return host::Json();
              }),
      command("ocr_region", Mode::task, ocr_region, arg<uint32_t>("x"), arg<uint32_t>("y"), arg<uint32_t>("w"),
              arg<uint32_t>("h")),
  };
}

}  // namespace pelmoran
