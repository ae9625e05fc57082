// The file system's whole-file operations on Windows: replacing a file in one
// step, creating without overwriting, listing and deleting.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_system.h"
#include "platform/win32/handle.h"
#include "platform/win32/listing.h"
#include "win32_test_support.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the system temporary folder, named by unique_name; the
// destructor removes it and ignores any error, so a file still held open cannot fail the teardown.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  Win32FileSystemTest() {
    dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-fs");
    fs::create_directories(dir);
  }
  ~Win32FileSystemTest() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Reads the file as raw bytes, so no newline translation alters what is compared.
  static std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts only the entries directly in the test folder; the tests use it to show that no
  // temporary file stayed beside the target.
  size_t entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

  fs::path dir;
  platform::FileSystem& files = platform::system_file_system();
};

TEST_F(Win32FileSystemTest, WriteAtomicReplacesAnOpenFileAndLeavesNoTemporaryFile) {
  // The name holds a letter outside ASCII, so the write is checked with a wide-character path.
  const fs::path target = dir / L"clip ı.json";
  std::ofstream(target, std::ios::binary) << "old";
  ASSERT_TRUE(files.write_atomic(target, "new"));
  EXPECT_EQ(read_all(target), "new");
  // One entry: the replacement left nothing behind beside the target.
  EXPECT_EQ(entries(), 1u);

  // A reader that does not share deletion holds the old file: the write fails
  // and the old bytes stay, with no temporary file left behind.
  platform::win32::Handle reader(
      CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  EXPECT_FALSE(files.write_atomic(target, "newer"));
  reader.reset();
  EXPECT_EQ(read_all(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Win32FileSystemTest, ReadCreateListRemove) {
  // The outer result holds when the read itself worked; for an absent file its inner value is
  // empty.
  auto missing = files.read(dir / "none.txt");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  // The inner bool tells whether this call made the file; the second call with the same name
  // answers false and leaves "one" in place, as the read below checks.
  auto created = files.create_exclusive(dir / "not-1.txt", "one");
  ASSERT_TRUE(created);
  EXPECT_TRUE(*created);
  auto again = files.create_exclusive(dir / "not-1.txt", "two");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  auto read = files.read(dir / "not-1.txt");
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, "one");

  // make_dirs makes both levels, but the listing shows only "sub", so the folder holds two
  // entries: the file and "sub".
  ASSERT_TRUE(files.make_dirs(dir / "sub" / "deeper"));
  auto listed = files.list(dir);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  for (const auto& e : *listed) {
    // Only the file entry is marked as a file; the folder is not.
    EXPECT_EQ(e.is_file, e.name == "not-1.txt") << e.name;
    // Each entry carries a modification time; a time left at zero would fail this bound.
    EXPECT_GT(e.modified, 1'600'000'000);
  }
  // Removing a file that is already gone still answers true, as the second call shows.
  EXPECT_TRUE(files.remove(dir / "not-1.txt"));
  EXPECT_TRUE(files.remove(dir / "not-1.txt"));
  // Listing a folder that does not exist fails rather than answering an empty list.
  EXPECT_FALSE(files.list(dir / "none"));
}

// Any attribute set counts as a file unless it has the directory or the device bit: hidden,
// read-only and reparse-point files and placeholders all count as files.
TEST(Win32Listing, CountsEverythingButFoldersAndDevicesAsFiles) {
  // Cloud placeholders (files on demand) are reparse points that stay offline
  // until they are read.
  constexpr DWORD kRecallOnDataAccess = 0x00400000, kPinned = 0x00080000;
  constexpr DWORD kPlaceholder = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE | kRecallOnDataAccess;
  const std::pair<DWORD, bool> cases[] = {
      {FILE_ATTRIBUTE_NORMAL, true},
      {FILE_ATTRIBUTE_ARCHIVE, true},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_ATTRIBUTE_REPARSE_POINT, true},
      {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE | kPinned, true},
      {kPlaceholder, true},
      {FILE_ATTRIBUTE_DIRECTORY, false},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},  // a junction or a synced folder
      {FILE_ATTRIBUTE_DEVICE, false},
  };
  for (const auto& [attributes, file] : cases) {
    // On failure the attributes are printed in hex to show which case it was.
    EXPECT_EQ(platform::win32::listed_as_file(attributes), file) << std::hex << attributes;
  }
}

}  // namespace
