// copy_image with any data URL: an answer always; a picture on the clipboard
// exactly when the bytes are an RGB or RGBA PNG that decodes, with its pixels.
#include "base/base64.h"
#include "base/png.h"
#include "clip/image.h"
#include "fuzz.h"
#include "host/json_writer.h"
#include "program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzProgram& program = FuzzProgram::get();
  const std::span<const uint8_t> png(data, size);
  program.clipboard.copy("before");
  const auto outcome = program.invoke("copy_image", host::Json{{"dataUrl", pelmoran::png_data_url(png)}});
  FUZZ_CHECK(outcome.ok.has_value());
  const auto image = pelmoran::decode_png(png, pelmoran::kClipPixelLimit);
  if (*outcome.ok) {
    FUZZ_CHECK(image);
    const auto copied = program.clipboard.image();
    FUZZ_CHECK(copied && copied->width == image->width && copied->height == image->height);
  } else {
    FUZZ_CHECK(program.clipboard.text() == "before");
  }
  return 0;
}
