// notes.json and the headings of note texts: what is read writes back to a
// text that reads the same; a heading of UTF-8 text is UTF-8.
#include "base/utf8.h"
#include "fuzz.h"
#include "notes/note_commands.h"
#include "notes/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = text_of(data, size);
  if (const auto meta = pelmoran::parse_notes_meta(text)) {
    const std::string written = pelmoran::notes_json_text(meta->map);
    const auto again = pelmoran::parse_notes_meta(written);
    FUZZ_CHECK(again && again->map == meta->map && again->dropped == 0);
  }
  const auto heading = pelmoran::note_heading(text);
  if (pelmoran::is_valid_utf8(text)) {
    FUZZ_CHECK(pelmoran::is_valid_utf8(heading.title) && pelmoran::is_valid_utf8(heading.preview));
  }
  return 0;
}
