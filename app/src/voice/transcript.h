#pragma once
// What the transcriber is told and what is kept of its answer.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelmoran {

// The line trimmed of White_Space, or none when it is empty or a non-speech
// marker wholly inside brackets or parentheses ("[BLANK_AUDIO]", "(laughs)").
bool keep_transcript_line(std::string_view line, std::string& kept);

// The kept lines of the output, in order; lines end at LF, one CR before it removed.
std::vector<std::string> transcript_lines(std::string_view output);

// The kept lines joined with one blank, trimmed.
std::string transcript_of(std::string_view output);

// The last line of a stream (after its final line feed is dropped), or "".
std::string last_line(std::string_view text);

// The transcriber's threads for this many logical processors: 2..8; 4 when
// the system reports none.
unsigned whisper_threads(unsigned processors);

// The transcriber's arguments after its name.
std::vector<std::string> whisper_args(const std::filesystem::path& model, const std::filesystem::path& wav,
                                      const std::string& lang, unsigned threads);

}  // namespace pelmoran
