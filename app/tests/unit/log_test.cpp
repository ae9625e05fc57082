/*
 * Checks the program's log through its public calls: nothing is written until set_log_path names a
 * file, each write_log call becomes a line with a timestamp and its level in brackets, and lines
 * written by eight threads at once arrive whole. move_large_log_aside is driven through an
 * injected rename, so each way a rename can fail is tried without a real file system refusing it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "log/log.h"
#include "support/fixture.h"

namespace {

// Each test logs into ProgramTest's root folder; lines reads the whole file back and splits it, so
// a test sees every line written so far.
class Log : public test_support::ProgramTest {
 protected:
  std::filesystem::path file() const { return root / "pelmoran.log"; }
  std::vector<std::string> lines() { return test_support::lines_of(test_support::read_file(file())); }
};

}  // namespace

TEST_F(Log, NothingIsWrittenBeforeThePathIsSet) {
  // Written before any path is set, this message must leave no file behind; the later count of 1
  // shows it was not held back and written afterwards either.
  pelmoran::write_log("INFO", "early");
  EXPECT_FALSE(std::filesystem::exists(file()));
  pelmoran::set_log_path(file());
  pelmoran::write_log("INFO", "late");
  ASSERT_EQ(lines().size(), 1u);
}

TEST_F(Log, LineFormatAndEmbeddedLineFeeds) {
  pelmoran::set_log_path(file());
  // The embedded line feed goes through as is, so the text after it becomes a line of its own with
  // no timestamp or level.
  pelmoran::write_log("WARN", "first\nsecond");
  auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  // Date, time to the second, the level in square brackets, then the message.
  EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[WARN\] first)"))) << l[0];
  EXPECT_EQ(l[1], "second");
}

TEST_F(Log, LinesOfManyThreadsStayWhole) {
  pelmoran::set_log_path(file());
  std::vector<std::thread> writers;
  // 8 threads of 1000 lines each must give exactly 8000 lines, each matching the whole format; a
  // split or merged line would fail the count or the match.
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) pelmoran::write_log("INFO", "thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& t : writers) t.join();
  auto l = lines();
  ASSERT_EQ(l.size(), 8000u);
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO\] thread \d line \d+)");
  for (const auto& line : l) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

// When the log cannot be moved aside, the older copy is removed only where
// the file system refuses to rename over it; otherwise both stay.
TEST_F(Log, ALargeLogIsMovedAsideOrLeftWithTheOlderCopy) {
  // refusal is the error the first rename returns, none meaning it succeeds; moved says whether
  // the large log should end up as the older copy.
  struct Case {
    const char* name;
    std::optional<std::errc> refusal;  // how the first rename fails, none: it works
    bool moved;
  };
  const Case cases[] = {
      {"renamed over the older copy", std::nullopt, true},
      {"the file system refuses to rename over a file", std::errc::file_exists, true},
      {"the log is held open without delete sharing", std::errc::permission_denied, false},
      {"the log is busy", std::errc::device_or_resource_busy, false},
  };
  // One byte past kLogRotateBytes, so the log counts as large.
  const std::string big(pelmoran::kLogRotateBytes + 1, 'x');
  const auto old = root / "pelmoran.old.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::write_file(file(), big);
    test_support::write_file(old, "older");
    // Counts rename calls so that only the first one fails with the case's error; any later call,
    // such as a retry after the older copy is removed, goes to the real rename_file.
    int renames = 0;
    auto rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) -> std::error_code {
      if (renames++ == 0 && c.refusal) return std::make_error_code(*c.refusal);
      return pelmoran::rename_file(from, to);
    };
    pelmoran::move_large_log_aside(file(), rename);
    // Moved: the older copy now holds the large log and the log path is gone. Not moved: both
    // files keep their contents.
    EXPECT_EQ(test_support::read_file(old), c.moved ? big : "older");
    EXPECT_EQ(std::filesystem::exists(file()), !c.moved);
    if (!c.moved) {
      EXPECT_EQ(test_support::read_file(file()), big);
    }
  }
}
