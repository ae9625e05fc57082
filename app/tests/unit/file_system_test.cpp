#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/fake/fake_file_system.h"
#include "platform/file_system.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

class FileSystemTest : public ::testing::Test {
 protected:
  FileSystemTest() {
    dir = fs::temp_directory_path() / ("pelmoran-fs-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
  }
  ~FileSystemTest() override { fs::remove_all(dir); }
  size_t entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

  fs::path dir;
  platform::FileSystem& files = platform::system_file_system();
};

TEST_F(FileSystemTest, ReadTellsAMissingFileFromAnEmptyOne) {
  auto missing = files.read(dir / "none");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  write_file(dir / "empty", "");
  auto empty = files.read(dir / "empty");
  ASSERT_TRUE(empty && empty->has_value());
  EXPECT_EQ(**empty, "");
}

TEST_F(FileSystemTest, WriteAtomicReplacesAndLeavesNoTemporaryFile) {
  write_file(dir / "a.json", "old");
  ASSERT_TRUE(files.write_atomic(dir / "a.json", "new"));
  EXPECT_EQ(read_file(dir / "a.json"), "new");
  EXPECT_EQ(entries(), 1u);
  // Into a folder that does not exist: an error, nothing left behind.
  EXPECT_FALSE(files.write_atomic(dir / "gone" / "a.json", "x"));
}

TEST_F(FileSystemTest, AWriterKilledMidWriteLeavesTheOldFileWhole) {
  const std::string old(1000, 'o');
  write_file(dir / "clip.json", old);
  const std::string big(64 << 20, 'n');
  pid_t child = fork();
  if (child == 0) {
    (void)platform::system_file_system().write_atomic(dir / "clip.json", big);
    _exit(0);
  }
  usleep(2000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::string now = read_file(dir / "clip.json");
  EXPECT_TRUE(now == old || now == big) << now.size();
}

TEST_F(FileSystemTest, CreateExclusiveNeverTouchesAnExistingFile) {
  auto first = files.create_exclusive(dir / "n.txt", "one");
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto second = files.create_exclusive(dir / "n.txt", "two");
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(read_file(dir / "n.txt"), "one");
}

TEST_F(FileSystemTest, RemoveListAndMakeDirs) {
  ASSERT_TRUE(files.make_dirs(dir / "a" / "b"));
  ASSERT_TRUE(files.make_dirs(dir / "a" / "b"));
  write_file(dir / "a" / "f.txt", "x");
  auto listed = files.list(dir / "a");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  for (const auto& e : *listed) {
    EXPECT_EQ(e.is_file, e.name == "f.txt");
    EXPECT_GT(e.modified, 1'600'000'000);
  }
  EXPECT_TRUE(files.remove(dir / "a" / "f.txt"));
  EXPECT_TRUE(files.remove(dir / "a" / "f.txt"));  // already gone
  EXPECT_FALSE(files.list(dir / "none"));
}

TEST_F(FileSystemTest, TheFakeFailsOnDemandAndHalfwayKeepsTheOldFile) {
  platform::fake::FakeFileSystem fake(files);
  write_file(dir / "n.json", "old");
  fake.fail_halfway = true;
  EXPECT_FALSE(fake.write_atomic(dir / "n.json", "new text"));
  EXPECT_EQ(read_file(dir / "n.json"), "old");
  EXPECT_TRUE(fake.write_atomic(dir / "n.json", "new text"));  // only the next write fails
  fake.fail["read"] = "locked";
  auto read = fake.read(dir / "n.json");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "locked");
  EXPECT_EQ(fake.calls.back(), "read " + (dir / "n.json").string());
}

}  // namespace
