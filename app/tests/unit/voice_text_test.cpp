// What the transcriber is told and what is kept of its answer; the events
// the pages hear.
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "voice/transcript.h"
#include "voice/voice_event.h"

namespace {

// Each case pairs raw transcriber output with the transcript kept from it. Lines are trimmed of
// Unicode white space and empty lines vanish. A line that opens with a bracket and closes with
// one, as "(a) b (c)" or "[BLANK_AUDIO]", is dropped even with words between. A bracket at one end
// only, as "(laughs) hello", keeps the line. The kept lines are joined by single spaces.
TEST(Transcript, KeepsSpeechLinesOnly) {
  struct Case {
    const char* output;
    const char* transcript;
  } cases[] = {
      {" Merhaba.\n (gülüşmeler)\n nasılsın? \n", "Merhaba. nasılsın?"},
      {"(laughs) hello\n", "(laughs) hello"},
      {"(a) b (c)\n", ""},
      {"[BLANK_AUDIO]\n", ""},
      {"[a] b\r\n\r\n c [d]\r\n", "[a] b c [d]"},
      {"one\rtwo\n", "one\rtwo"},  // a carriage return inside a line stays
      {"\xC2\xA0 hi \xE3\x80\x80\nlast", "hi last"},  // Unicode White_Space, no final line feed
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pelmoran::transcript_of(c.output), c.transcript) << c.output;
  // transcript_lines returns the kept lines themselves, trimmed, before they are joined.
  EXPECT_EQ(pelmoran::transcript_lines(" a \n(b)\n c"), (std::vector<std::string>{"a", "c"}));
}

// A final line feed or CR LF ends the last line instead of starting an empty one. So "a\n\n"
// yields the empty line before the last feed.
TEST(Transcript, LastLineOfStandardError) {
  EXPECT_EQ(pelmoran::last_line("load\na\nb\n"), "b");
  EXPECT_EQ(pelmoran::last_line("a\r\nb\r\n"), "b");
  EXPECT_EQ(pelmoran::last_line("only"), "only");
  EXPECT_EQ(pelmoran::last_line(""), "");
  EXPECT_EQ(pelmoran::last_line("a\n\n"), "");
}

// Valid UTF-8 passes through unchanged, four-byte sequences included. An invalid byte becomes
// U+FFFD, written as EF BF BD.
TEST(Transcript, LossyUtf8) {
  EXPECT_EQ(pelmoran::utf8_lossy("ağ \xF0\x9F\x8E\xA4"), "ağ \xF0\x9F\x8E\xA4");
  EXPECT_EQ(pelmoran::utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // A cut sequence is one replacement; a surrogate's bytes are three.
  EXPECT_EQ(pelmoran::utf8_lossy("\xE2\x82" "x"), "\xEF\xBF\xBDx");
  // An encoded surrogate is not a valid prefix, so each of its three bytes is replaced on its own.
  // A four-byte sequence cut after three bytes gives a single replacement.
  EXPECT_EQ(pelmoran::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(pelmoran::utf8_lossy("\xF0\x9F\x8E"), "\xEF\xBF\xBD");
}

TEST(Transcriber, CommandLine) {
  // Each pair maps a processor count to the thread count passed on: 0 gives 4, 1 rises to 2, and
  // anything above 8 is held at 8.
  const std::pair<unsigned, unsigned> threads[] = {{0, 4}, {1, 2}, {2, 2}, {6, 6}, {8, 8}, {64, 8}};
  for (auto [processors, expected] : threads) EXPECT_EQ(pelmoran::whisper_threads(processors), expected) << processors;
  // The arguments come in this fixed order: model, audio file, language, the two bare flags, the
  // thread count as text, then 3 for both -bs and -bo.
  EXPECT_EQ(pelmoran::whisper_args("/m/ggml-small-q5_1.bin", "/t/rec.wav", "tr", 4),
            (std::vector<std::string>{"-m", "/m/ggml-small-q5_1.bin", "-f", "/t/rec.wav", "-l", "tr", "-nt", "-np",
                                      "-t", "4", "-bs", "3", "-bo", "3"}));
}

TEST(VoiceEventTest, CompactWithSortedKeys) {
  using pelmoran::VoiceEvent;
  struct Case {
    VoiceEvent event;
    const char* json;
  } cases[] = {
      {VoiceEvent::busy(), R"({"state":"busy"})"},
      {VoiceEvent::rec(), R"({"state":"rec"})"},
      {VoiceEvent::dl(12'345'678), R"({"mb":12,"state":"dl","total":190})"},
      {VoiceEvent::dl(999'999), R"({"mb":0,"state":"dl","total":190})"},
      {VoiceEvent::ready(), R"({"state":"ready"})"},
      {VoiceEvent::empty(), R"({"state":"empty"})"},
      {VoiceEvent::done("Merhaba."), R"({"state":"done","text":"Merhaba."})"},
      {VoiceEvent::error("Mikrofon bulunamadı"), R"({"state":"error","text":"Mikrofon bulunamadı"})"},
  };
  // to_json dumps compact JSON with keys in sorted order. dl divides its byte count by 1,000,000
  // and drops the fraction: 12,345,678 gives 12 and 999,999 gives 0. Its total is always 190.
  for (const auto& c : cases) EXPECT_EQ(c.event.to_json().dump(), c.json);
}

}  // namespace
