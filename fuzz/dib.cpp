// Clipboard bitmaps: whatever the header says, the reader answers a picture
// or none, and the program's own V5 bitmap of that picture reads back the same.
#include "base/dib.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image = pelmoran::decode_dib(std::span(data, size), 1u << 20);
  if (!image) return 0;
  FUZZ_CHECK(image->pixels.size() == uint64_t{image->width} * image->height * 4);
  const auto dib = pelmoran::encode_dibv5(*image);
  const auto back = pelmoran::decode_dib(dib, 1u << 20);
  FUZZ_CHECK(back && back->width == image->width && back->height == image->height);
  // A picture whose alpha is 0 everywhere reads back opaque.
  bool any_alpha = false;
  for (size_t i = 3; i < image->pixels.size(); i += 4) any_alpha |= image->pixels[i] != 0;
  if (any_alpha) FUZZ_CHECK(back->pixels == image->pixels);
  return 0;
}
