// The transcriber's output: the kept lines are trimmed UTF-8 from UTF-8
// output, and the transcript is them joined.
#include "base/utf8.h"
#include "fuzz.h"
#include "voice/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string output = text_of(data, size);
  const auto lines = pelmoran::transcript_lines(output);
  const std::string transcript = pelmoran::transcript_of(output);
  std::string joined;
  for (const auto& line : lines) {
    FUZZ_CHECK(!line.empty() && line.find('\n') == std::string::npos);
    joined += (joined.empty() ? "" : " ") + line;
  }
  FUZZ_CHECK(transcript == pelmoran::trim_white_space(joined));
  if (pelmoran::is_valid_utf8(output)) FUZZ_CHECK(pelmoran::is_valid_utf8(transcript));
  const std::string last = pelmoran::last_line(output);
  FUZZ_CHECK(last.find('\n') == std::string::npos);
  return 0;
}
