// append_to_file: one write per call, sharing the file with other readers
// and writers, and holding nothing open afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/win32/handle.h"
#include "win32_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Handle;

// Each test writes pelmoran.log in a fresh temporary folder of its own, which the destructor
// removes with errors ignored.
class AppendToFileTest : public ::testing::Test {
 protected:
  AppendToFileTest() {
    dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-files");
    fs::create_directories(dir);
    file = dir / "pelmoran.log";
  }
  ~AppendToFileTest() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  static std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
  fs::path file;
};

// The first call makes the missing file; the second adds to its end instead of replacing it.
TEST_F(AppendToFileTest, CreatesThenAppends) {
  ASSERT_TRUE(platform::append_to_file(file, "one\n"));
  ASSERT_TRUE(platform::append_to_file(file, "two\n"));
  EXPECT_EQ(read_all(file), "one\ntwo\n");
}

TEST_F(AppendToFileTest, AppendsWhileAViewerHasTheFileOpen) {
  ASSERT_TRUE(platform::append_to_file(file, "start\n"));
  // A log viewer: reads, and lets others write and delete.
  Handle viewer(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(viewer);
  // The viewer shares writing and deletion, so append_to_file's own open is not refused.
  ASSERT_TRUE(platform::append_to_file(file, "more\n"));

  char buffer[64] = {};
  DWORD read = 0;
  // The viewer's handle still stands at offset 0, so one read returns both lines, the second
  // written while it was open; the 64-byte buffer holds the 11 bytes.
  ASSERT_TRUE(ReadFile(viewer.get(), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "start\nmore\n");

  // Nothing of ours keeps it: the file can be deleted (and moved aside) at once.
  EXPECT_TRUE(DeleteFileW(file.c_str())) << GetLastError();
}

TEST_F(AppendToFileTest, AppendsWhileAnotherWriterHasTheFileOpen) {
  // This handle appends and shares reading, writing and deletion, so append_to_file can open the
  // file beside it.
  Handle writer(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer.get(), "a\n", 2, &written, nullptr));
  ASSERT_TRUE(platform::append_to_file(file, "b\n"));
  ASSERT_TRUE(WriteFile(writer.get(), "c\n", 2, &written, nullptr));
  writer.reset();
  // Each write lands at the file's end at the time it is made, so the three lines come out in call
  // order: a, b, c.
  EXPECT_EQ(read_all(file), "a\nb\nc\n");
}

TEST_F(AppendToFileTest, FailsWhenTheFolderIsMissingOrTheFileIsLocked) {
  // A missing parent folder is not made: the append fails.
  EXPECT_FALSE(platform::append_to_file(dir / "missing" / "x.log", "x"));

  // A share mode of 0 denies every other open, so append_to_file cannot open the file and answers
  // false.
  Handle exclusive(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(exclusive);
  EXPECT_FALSE(platform::append_to_file(file, "x"));
}

}  // namespace
