// The Windows pieces of dictation: typed text as SendInput records, the
// model's SHA-256 through BCrypt, file sizes and renames, the program's own
// and the system's program folders, and the default capture endpoint.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/digest.h"
#include "platform/file_system.h"
#include "platform/microphone.h"
#include "platform/win32/handle.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/known_folders.h"
#include "win32_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::KeyStroke;

TEST(DictationLayer, UnicodeKeysBecomeUnicodeInputRecords) {
  // The second field marks a key release and the third a Unicode stroke, as the expected flags
  // below show: {0xD83C, true, true} must become a Unicode key-up, and {17, true, false} a plain
  // virtual-key release.
  const KeyStroke strokes[] = {{0xD83C, false, true}, {0xD83C, true, true}, {'a', false, true}, {17, true, false}};
  // Each stroke becomes one INPUT record. A Unicode stroke carries its code in wScan with wVk left
  // at 0, and any other stroke carries it in wVk with wScan at 0.
  auto records = platform::win32::input_records(strokes);
  ASSERT_EQ(records.size(), 4u);
  struct Want {
    WORD vk, scan;
    DWORD flags;
  } want[] = {{0, 0xD83C, KEYEVENTF_UNICODE},
              {0, 0xD83C, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP},
              {0, 'a', KEYEVENTF_UNICODE},
              {17, 0, KEYEVENTF_KEYUP}};
  // Timestamp and extra info stay zero on every record.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].type, static_cast<DWORD>(INPUT_KEYBOARD)) << i;
    EXPECT_EQ(records[i].ki.wVk, want[i].vk) << i;
    EXPECT_EQ(records[i].ki.wScan, want[i].scan) << i;
    EXPECT_EQ(records[i].ki.dwFlags, want[i].flags) << i;
    EXPECT_EQ(records[i].ki.time, 0u) << i;
    EXPECT_EQ(records[i].ki.dwExtraInfo, 0u) << i;
  }
}

// Each test gets its own uniquely named folder under the temp directory, and everything in it is
// removed afterwards.
class DictationFiles : public ::testing::Test {
 protected:
  DictationFiles() {
    dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-dictation");
    fs::create_directories(dir);
  }
  ~DictationFiles() override {
    // The error_code overload of remove_all does not throw, so a leftover or locked file cannot
    // make the destructor throw.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

TEST_F(DictationFiles, DigestSizeAndRename) {
  // The non-ASCII letter in both names checks that wide paths reach the file calls intact.
  const auto part = dir / L"model ğ.bin.part", model = dir / L"model ğ.bin";
  // The temporary stream is closed at the end of the statement, so the file holds exactly the four
  // bytes before it is hashed.
  std::ofstream(part, std::ios::binary) << "GGML";
  auto digest = platform::sha256_file(part);
  ASSERT_TRUE(digest) << digest.error();
  // The digest comes back as 64 lowercase hex characters.
  EXPECT_EQ(*digest, "427506b5dae0f68e655de4feb96ed043ec839b954c8028103ff974bc9a52415a");
  EXPECT_FALSE(platform::sha256_file(dir / "missing"));

  auto& files = platform::system_file_system();
  // file_size returns a result that holds an optional. The outer value reports whether the call
  // worked, and the inner one is nullopt for a missing path or a directory, as the next lines
  // expect.
  auto size = files.file_size(part);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, std::optional<uint64_t>(4));
  EXPECT_EQ(*files.file_size(dir / "missing"), std::nullopt);
  EXPECT_EQ(*files.file_size(dir), std::nullopt);

  // An existing, longer target makes rename replace a file. The size of 4 afterwards shows that
  // the part file's contents won.
  std::ofstream(model, std::ios::binary) << "old model";
  ASSERT_TRUE(files.rename(part, model));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(*files.file_size(model), std::optional<uint64_t>(4));
  // The part file is gone by now, so this second rename must fail, and its message carries the OS
  // code 2 (file not found).
  auto moved = files.rename(part, model);
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("(os error 2)"), std::string::npos) << moved.error();
}

TEST(DictationLayer, ProgramFolders) {
  platform::win32::KnownFolders folders;
  auto resources = folders.resource_dir();
  ASSERT_TRUE(resources);
  wchar_t exe[MAX_PATH];
  // A null module handle gives the path of the running test executable.
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  EXPECT_EQ(*resources, fs::path(exe).parent_path());
  auto system = folders.system_programs();
  ASSERT_TRUE(system);
  EXPECT_TRUE(fs::exists(*system / "kernel32.dll"));
}

// Wine's default capture endpoint (a null device here) opens, reports a
// configuration the dictation takes, and records until the stream goes.
TEST(DictationLayer, DefaultCaptureEndpoint) {
  // With no default input device the test is skipped rather than failed.
  auto device = platform::system_microphone().default_input();
  if (!device) GTEST_SKIP() << "no capture endpoint under this Wine";
  auto config = device->default_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_GE(config->channels, 1);
  EXPECT_GT(config->rate, 0u);
  // The data callback adds to this counter while this thread polls it, so it is atomic.
  std::atomic<size_t> samples{0};
  // The second callback receives stream errors and ignores them here.
  auto stream = device->build_stream(
      *config, [&](const platform::SampleBlock& b) { samples += b.count; }, [](const std::string&) {});
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->start());
  // The loop waits at most 100 × 20 ms = 2 s for a first block.
  for (int i = 0; i < 100 && samples == 0; ++i) Sleep(20);
  // Dropping the stream must stop every callback. Otherwise the lambda would keep writing to
  // samples, which is checked below.
  stream->reset();
  const size_t after = samples;
  Sleep(100);
  EXPECT_EQ(samples, after) << "no block after the stream is gone";
}

}  // namespace

namespace {

// The transcriber built beside the program takes the program's command line:
// with a missing model it fails at loading the model, not at its arguments.
TEST(DictationLayer, WhisperCliAcceptsTheProgramsCommandLine) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const fs::path cli = fs::path(exe).parent_path() / "whisper" / "whisper-cli.exe";
  if (!fs::exists(cli)) GTEST_SKIP() << "whisper-cli.exe is not built in this build folder";
  const fs::path dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-whisper");
  fs::create_directories(dir);
  const fs::path wav = dir / "pelmoran_dictation-1.wav", err = dir / "err.txt";
  {
    // One second of silence, 16 kHz mono 16-bit.
    std::ofstream out(wav, std::ios::binary);
    // The 16000 samples at 2 bytes each give data = 32000. riff = 36 + 32000 counts "WAVE", the
    // 24-byte fmt chunk and the 8-byte data header. The byte rate is 16000 × 2 = 32000.
    const uint32_t n = 16000, data = 2 * n, riff = 36 + data, fmt = 16, rate = 16000, bytes = 32000;
    const uint16_t pcm = 1, mono = 1, frame = 2, bits = 16;
    out.write("RIFF", 4).write(reinterpret_cast<const char*>(&riff), 4).write("WAVEfmt ", 8);
    out.write(reinterpret_cast<const char*>(&fmt), 4).write(reinterpret_cast<const char*>(&pcm), 2);
    out.write(reinterpret_cast<const char*>(&mono), 2).write(reinterpret_cast<const char*>(&rate), 4);
    out.write(reinterpret_cast<const char*>(&bytes), 4).write(reinterpret_cast<const char*>(&frame), 2);
    out.write(reinterpret_cast<const char*>(&bits), 2).write("data", 4).write(reinterpret_cast<const char*>(&data), 4);
    // The payload is all zero bytes, which is silence in 16-bit PCM.
    out << std::string(data, '\0');
  }
  // The handle is made inheritable so the child process can write its stderr into err.txt.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  platform::win32::Handle err_file(CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(err_file);
  // The model path points into a models folder that is never created, so loading the model must
  // fail.
  std::wstring line = L"\"" + cli.wstring() + L"\" -m \"" + (dir / "models" / "ggml-small-q5_1.bin").wstring() +
                      L"\" -f \"" + wav.wstring() + L"\" -l tr -nt -np -t 4 -bs 3 -bo 3";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdError = err_file.get();
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to the command line, so it gets line.data() rather than a const
  // buffer. Handle inheritance is on and the working folder is the transcriber's own.
  ASSERT_TRUE(CreateProcessW(cli.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             cli.parent_path().c_str(), &si, &pi));
  platform::win32::Handle process(pi.hProcess), thread(pi.hThread);
  // The child is given at most 60 s.
  ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  // This closes the test's write handle before the file is read and the folder is removed.
  err_file.reset();
  std::ifstream in(err, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  // Exiting with nonzero status is expected, but the stderr text must show the model-loading
  // failure and no complaint about arguments.
  EXPECT_NE(code, 0u);
  EXPECT_EQ(text.find("unknown argument"), std::string::npos) << text;
  EXPECT_NE(text.find("error: failed to initialize whisper context"), std::string::npos) << text;
}

}  // namespace
