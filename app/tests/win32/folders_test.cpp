// The user's folders resolve to existing absolute folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/known_folders.h"

namespace {

namespace fs = std::filesystem;

// Each of the four folders must resolve, be absolute and exist; local app data and documents must
// also be different folders.
TEST(KnownFoldersTest, ResolveToExistingFolders) {
  platform::win32::KnownFolders folders;
  const std::pair<const char*, std::optional<fs::path>> known[] = {
      {"local app data", folders.local_app_data()},
      {"documents", folders.documents()},
      {"pictures", folders.pictures()},
      {"desktop", folders.desktop()},
  };
  for (const auto& [name, path] : known) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute()) << path->string();
    EXPECT_TRUE(fs::is_directory(*path)) << path->string();
  }
  EXPECT_NE(*folders.local_app_data(), *folders.documents());
}

// A path ending in a backslash would fail the check on its last character; joining a name and
// taking the parent must give back the same path.
TEST(KnownFoldersTest, TempHasNoTrailingSeparator) {
  platform::win32::KnownFolders folders;
  const fs::path temp = folders.temp();
  EXPECT_TRUE(fs::is_directory(temp)) << temp.string();
  EXPECT_NE(temp.wstring().back(), L'\\');
  EXPECT_EQ((temp / "pelmoran").parent_path(), temp);
}

}  // namespace
