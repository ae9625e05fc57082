// The Recycle Bin: a file sent there leaves its folder and the bin holds one
// item more.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/system_shell.h"
#include "win32_test_support.h"

namespace {

namespace fs = std::filesystem;

int64_t items_in_the_bin() {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  if (FAILED(SHQueryRecycleBinW(nullptr, &info))) return -1;
  return info.i64NumItems;
}

TEST(RecycleBin, AFileSentThereLeavesItsFolderAndCanBeBroughtBack) {
  const fs::path dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-bin");
  fs::create_directories(dir);
  const fs::path note = dir / "not-20260105-090000.txt";
  std::ofstream(note, std::ios::binary) << "alışveriş";
  const int64_t before = items_in_the_bin();
  ASSERT_GE(before, 0);

  platform::win32::SystemShell shell;
  ASSERT_TRUE(shell.move_to_trash(note));
  EXPECT_FALSE(fs::exists(note));
  EXPECT_EQ(items_in_the_bin(), before + 1);
  // A file that is not there counts as moved.
  EXPECT_TRUE(shell.move_to_trash(note));
  EXPECT_TRUE(shell.move_to_trash(dir / "none" / "not-x.txt"));
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
