/*
 * Builds whisper-cli's command line and reduces its standard output to the text that gets typed.
 * The output is split into lines at line feeds, and each line is trimmed and dropped when it is
 * empty or wholly bracketed. The remaining lines are joined with single blanks. last_line gives
 * the stderr line shown on failure.
 */
#include "voice/transcript.h"

#include <algorithm>

#include "base/utf8.h"

namespace {
// Copies the u8string bytes, so a non-ASCII path reaches the arguments as UTF-8.
std::string utf8_path(const std::filesystem::path& p) {
  const auto u = p.u8string();
  return std::string(u.begin(), u.end());
}
}  // namespace

namespace pelmoran {

namespace {

// Splits at line feeds, one carriage return before each removed; a final
// line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // "a\r\nb\n" gives "a" and "b"; "a\n\nb" gives "a", "" and "b".
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Only a CR right before an LF goes; a last line without an LF keeps its CR.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace

bool keep_transcript_line(std::string_view line, std::string& kept) {
  kept = trim_white_space(line);
  if (kept.empty()) return false;
  const char first = kept.front(), last = kept.back();
  // Only the first and last characters are checked, so "(yes) and (no)" is dropped as well as
  // "[BLANK_AUDIO]".
  if ((first == '(' && last == ')') || (first == '[' && last == ']')) return false;
  return true;
}

std::vector<std::string> transcript_lines(std::string_view output) {
  std::vector<std::string> out;
  std::string kept;
  for (auto line : split_lines(output)) {
    if (keep_transcript_line(line, kept)) out.push_back(kept);
  }
  return out;
}

std::string transcript_of(std::string_view output) {
  std::string joined;
  for (const auto& line : transcript_lines(output)) {
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  return trim_white_space(joined);
}

std::string last_line(std::string_view text) {
  auto lines = split_lines(text);
  // "x\nerr\n" gives "err"; empty text gives "".
  return lines.empty() ? std::string() : std::string(lines.back());
}

unsigned whisper_threads(unsigned processors) {
  if (processors == 0) return 4;
  // 1 processor gives 2 threads, 6 gives 6, and 16 gives 8.
  return std::clamp(processors, 2u, 8u);
}

std::vector<std::string> whisper_args(const std::filesystem::path& model, const std::filesystem::path& wav,
                                      const std::string& lang, unsigned threads) {
  return {"-m", utf8_path(model), "-f", utf8_path(wav), "-l", lang, "-nt", "-np",
          "-t", std::to_string(threads), "-bs", "3", "-bo", "3"};
}

}  // namespace pelmoran
