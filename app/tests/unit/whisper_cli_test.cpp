// The transcriber built beside the program takes the program's exact command
// line: with a missing model it fails at loading the model, not at its
// arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/fixture.h"
#include "voice/audio.h"
#include "voice/transcript.h"

namespace {

TEST(WhisperCli, AcceptsTheProgramsCommandLine) {
#ifndef PELMORAN_WHISPER_CLI
  GTEST_SKIP() << "whisper-cli is not built in this build folder";
#else
  const auto dir = std::filesystem::temp_directory_path() / ("pelmoran-whisper-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "pelmoran_dictation-1.wav";
  test_support::write_file(wav, pelmoran::wav_bytes(std::vector<float>(16000, 0.0f)));

  std::string command = "cd '" + std::filesystem::path(PELMORAN_WHISPER_CLI).parent_path().string() + "' && '" +
                        PELMORAN_WHISPER_CLI + "'";
  for (const auto& arg : pelmoran::whisper_args(dir / "models" / "ggml-small-q5_1.bin", wav, "tr", 4)) {
    command += " '" + arg + "'";
  }
  command += " 2>&1 >/dev/null";  // standard error only
  FILE* run = popen(command.c_str(), "r");
  ASSERT_TRUE(run);
  std::string err;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) err.append(buffer, n);
  const int status = pclose(run);
  std::filesystem::remove_all(dir);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(err.find("unknown argument"), std::string::npos) << err;
  EXPECT_EQ(pelmoran::last_line(err), "error: failed to initialize whisper context") << err;
#endif
}

}  // namespace
