/*
 * Checks that a panic run through host::run_guarded is written to the program's log as two lines,
 * location first and message second, including an exception thrown on another thread, and how a
 * panic without a message is described.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/panic.h"
#include "core/setup.h"
#include "log/log.h"
#include "support/fixture.h"

namespace {

class Panics : public test_support::ProgramTest {
 protected:
  void SetUp() override {
    pelmoran::set_log_path(root / "pelmoran.log");
    host::set_panic_hook(pelmoran::log_panic);
  }
  std::string log() { return test_support::read_file(root / "pelmoran.log"); }
};

}  // namespace

// Raises the panic "x" at line 10, column 5 of "app/src/core/example.cpp".
void raise_x();

TEST_F(Panics, APanicWritesTheTwoLineEntry) {
  host::run_guarded(raise_x);
  auto lines = test_support::lines_of(log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" [PANIC] panicked at app/src/core/example.cpp:10:5:"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].back(), ':');
  EXPECT_EQ(lines[1], "x");
}

TEST_F(Panics, AnyExceptionEscapingAThreadBodyIsLogged) {
  std::thread([] { host::run_guarded([] { throw std::runtime_error("boom"); }); }).join();
  auto lines = test_support::lines_of(log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[PANIC] panicked at <unknown>:"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "boom");
}

TEST(PanicDescription, WithoutMessageIsOneLine) {
  // With no message, the description stops after file:line:column, with no trailing colon and no
  // second line.
  host::PanicInfo info{"f.cpp", 3, 7, std::nullopt};
  EXPECT_EQ(host::describe(info), "panicked at f.cpp:3:7");
}
