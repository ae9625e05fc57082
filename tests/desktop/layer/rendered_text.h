/*
 * Measures the text on a throwaway 1×1 surface, then draws it on an image sized to the measured
 * text plus the margin and unpacks that image into RGBA bytes. The layout made on the probe is
 * reused for the real drawing, so the font options and size set once apply to both the measuring
 * and the drawing. The caller owns nothing Cairo or Pango, because every object is freed before
 * returning.
 */
#pragma once
// Lines of text drawn as a screen draws them (grey anti-aliasing, slight
// hinting, whole-pixel metrics), for reading them back.
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace layer {

struct RenderedText {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top-down, alpha 255
};

// `text` (lines joined by "\n") in `family` at `px` pixels, `ink` on `ground`
// (0xRRGGBB), with a margin of 8 pixels.
inline RenderedText render_text(const std::string& text, const char* family, int px, uint32_t ink = 0x000000,
                                uint32_t ground = 0xFFFFFF) {
  // Takes one byte of a 0xRRGGBB value as a fraction for Cairo; for example, 0xD0D0D0 with shift
  // 16 gives 0xD0 = 208, so 208 / 255 ≈ 0.816.
  const auto channel = [](uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
  // The final size is not known yet, so a layout has to be made on some context first just to be
  // measured.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(probe);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  PangoFontDescription* font = pango_font_description_from_string(family);
  // Absolute size means `px` counts device pixels, not points, so the result does not depend on a
  // DPI setting; Pango counts PANGO_SCALE units per pixel.
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  const int margin = 8;
  // With a layout of 200 × 14 pixels, the image becomes 216 × 30.
  RenderedText out{static_cast<uint32_t>(w + 2 * margin), static_cast<uint32_t>(h + 2 * margin), {}};

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(out.width),
                                                        static_cast<int>(out.height));
  cairo_t* draw = cairo_create(surface);
  cairo_set_source_rgb(draw, channel(ground, 16), channel(ground, 8), channel(ground, 0));
  cairo_paint(draw);
  cairo_set_source_rgb(draw, channel(ink, 16), channel(ink, 8), channel(ink, 0));
  cairo_move_to(draw, margin, margin);
  // The layout was made on the probe's context; this brings it in line with the drawing context
  // before showing.
  pango_cairo_update_layout(draw, layout);
  pango_cairo_show_layout(draw, layout);
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (uint32_t y = 0; y < out.height; ++y) {
    // Rows start at multiples of the stride, which may be wider than width × 4 bytes.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (uint32_t x = 0; x < out.width; ++x) {
      // RGB24 keeps each pixel as a native 32-bit word with red in bits 16–23 and the top byte
      // unused, so alpha is set to 255 here.
      out.rgba.insert(out.rgba.end(), {static_cast<uint8_t>(row[x] >> 16), static_cast<uint8_t>(row[x] >> 8),
                                       static_cast<uint8_t>(row[x]), 255});
    }
  }
  cairo_destroy(draw);
  cairo_surface_destroy(surface);
  pango_font_description_free(font);
  cairo_font_options_destroy(options);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  return out;
}

}  // namespace layer
