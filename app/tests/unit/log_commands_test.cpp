#include <gtest/gtest.h>

#include "log/log.h"
#include "support/fixture.h"

namespace {

class LogCommands : public test_support::ProgramTest {
 protected:
  std::filesystem::path file() const { return root / "pelmoran.log"; }
  std::string last_line() {
    auto lines = test_support::lines_of(test_support::read_file(file()));
    return lines.empty() ? "" : lines.back();
  }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST_F(LogCommands, LevelsAndTheCutInCharacters) {
  pelmoran::set_log_path(file());
  struct Case {
    std::string level;
    std::string msg;
    std::string expected_tail;
  };
  const Case cases[] = {
      {"error", "boom", "[JS-ERROR] boom"},
      {"Error", "boom", "[JS] boom"},
      {"ERROR", "boom", "[JS] boom"},
      {"warn", "w", "[JS] w"},
      {"", "", "[JS] "},
      {"error", repeat("ş", 2500), "[JS-ERROR] " + repeat("ş", 2000)},
      {"info", repeat("a", 2000), "[JS] " + repeat("a", 2000)},
      {"info", repeat("😀", 2001), "[JS] " + repeat("😀", 2000)},
  };
  for (const auto& c : cases) {
    auto out = invoke("log_js", {{"level", c.level}, {"msg", c.msg}});
    ASSERT_TRUE(*out.ok);
    EXPECT_TRUE(out.value.is_null());
    const auto line = last_line();
    ASSERT_GE(line.size(), c.expected_tail.size());
    EXPECT_EQ(line.substr(20), c.expected_tail) << c.level;
  }
}

TEST_F(LogCommands, AMissingMessageWritesNothing) {
  pelmoran::set_log_path(file());
  auto out = invoke("log_js", {{"level", "error"}});
  EXPECT_FALSE(*out.ok);
  EXPECT_EQ(out.value, "invalid args `msg` for command `log_js`: command log_js missing required key msg");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LogCommands, OpenLogNeedsThePathButNotTheFile) {
  auto out = invoke("open_log", host::Json());
  EXPECT_FALSE(*out.ok);
  EXPECT_EQ(out.value, "log yok");
  pelmoran::set_log_path(file());
  out = invoke("open_log", host::Json());
  EXPECT_TRUE(*out.ok);
  EXPECT_EQ(shell.opened, std::vector<std::string>{"text " + file().string()});
  shell.failures["open_text_file"] = "The system cannot find the file specified. (0x80070002)";
  out = invoke("open_log", host::Json());
  EXPECT_EQ(out.value, "The system cannot find the file specified. (0x80070002)");
}
