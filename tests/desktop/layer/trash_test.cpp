// The desktop's trash through GIO: a file sent there leaves its folder and
// can be brought back from the trash of the test's own data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "layer_env.h"
#include "platform/linux/system_shell.h"

namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Trash, AFileGoesToTheTrashOfTheDataFolder) {
  const auto folder = layer::scratch() / "home" / "Documents" / "QuabNotes";
  std::filesystem::create_directories(folder);
  const auto note = folder / "not-20260105-090000.txt";
  std::ofstream(note, std::ios::binary) << "alışveriş\nsüt";

  platform::linux_desktop::SystemShell shell;
  ASSERT_TRUE(shell.move_to_trash(note));
  EXPECT_FALSE(std::filesystem::exists(note));
  const auto trash = layer::scratch() / "data" / "Trash";
  EXPECT_EQ(read_all(trash / "files" / note.filename()), "alışveriş\nsüt");
  // Where it came from, for the desktop's "restore".
  const std::string info = read_all(trash / "info" / (note.filename().string() + ".trashinfo"));
  EXPECT_NE(info.find("Path=" + note.string()), std::string::npos) << info;

  // A file that is not there counts as moved.
  EXPECT_TRUE(shell.move_to_trash(note));
}

// A place with no trash where the file cannot be removed either (a mount
// the system keeps for itself): the deletion's error comes back.
TEST(Trash, AFileThatCanBeNeitherTrashedNorDeletedAnswersWhy) {
  platform::linux_desktop::SystemShell shell;
  auto moved = shell.move_to_trash("/proc/version");
  ASSERT_FALSE(moved);
  // The rest is GLib's own text, in the desktop's language.
  const std::string prefix = "cannot move /proc/version to the trash: ";
  EXPECT_EQ(moved.error().substr(0, prefix.size()), prefix);
  EXPECT_GT(moved.error().size(), prefix.size());
  EXPECT_TRUE(std::filesystem::exists("/proc/version"));
}

}  // namespace
