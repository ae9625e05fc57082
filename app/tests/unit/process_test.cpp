#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/fake/fake_processes.h"
#include "platform/linux/process.h"
#include "support/fixture.h"

namespace {

using namespace std::chrono_literals;
using platform::ProcessSpec;

ProcessSpec shell(const std::string& script, std::vector<std::string> args = {}) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", script, "sh"};
  for (auto& a : args) spec.args.push_back(std::move(a));
  spec.pipe_stdout = true;
  spec.pipe_stderr = true;
  return spec;
}

class Processes : public ::testing::Test {
 protected:
  platform::Finished run(const ProcessSpec& spec) {
    auto child = processes.spawn(spec);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    if (!child) return {};
    auto done = platform::collect(**child, spec.pipe_stdout, spec.pipe_stderr);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    return done ? *done : platform::Finished{};
  }
  platform::linux_desktop::LinuxProcesses processes;
};

TEST_F(Processes, ArgumentsArriveExactlyAndTheExitCodeComesBack) {
  auto done = run(shell(R"(for a; do printf '[%s]' "$a"; done; echo oops >&2; exit 3)",
                        {"a b", "", "x\"y", "$HOME", "*", "é;|&"}));
  EXPECT_EQ(done.out, "[a b][][x\"y][$HOME][*][é;|&]");
  EXPECT_EQ(done.err, "oops\n");
  EXPECT_EQ(done.exit_code, 3);
}

TEST_F(Processes, OnlyAFullPathStarts) {
  for (const char* program : {"sh", "./sh", "/nonexistent/program"}) {
    ProcessSpec spec;
    spec.program = program;
    EXPECT_FALSE(processes.spawn(spec)) << program;
  }
}

TEST_F(Processes, TheChildGetsOnlyItsStandardDescriptors) {
  // A descriptor of ours that was opened without close-on-exec.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  // "[" is the shell's own: /proc/self is the child itself.
  auto done = run(shell(R"(for fd in 0 1 2 $1; do [ -e /proc/self/fd/$fd ] && printf '%s ' $fd; done)",
                        {std::to_string(leaky)}));
  ::close(leaky);
  EXPECT_EQ(done.out, "0 1 2 ");
}

TEST_F(Processes, StreamsThatAreNoPipeAreTheNullDeviceAndTheFolderIsSet) {
  ProcessSpec spec = shell("cat; pwd; echo gone >&2");
  spec.pipe_stderr = false;
  spec.working_dir = "/tmp";
  auto done = run(spec);  // cat reads the end of its input at once
  EXPECT_EQ(done.out, "/tmp\n");
  EXPECT_EQ(done.err, "");
}

TEST_F(Processes, BothStreamsDrainTogether) {
  // 1 MB on each stream, error first: more than either pipe holds.
  auto done = run(shell("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero"));
  EXPECT_EQ(done.out.size(), 1000000u);
  EXPECT_EQ(done.err.size(), 1000000u);
  EXPECT_EQ(done.exit_code, 0);
}

TEST_F(Processes, ADroppedHelperEndsWhenItsInputCloses) {
  ProcessSpec spec = shell("while read l; do echo ok; done; echo bye >&2");
  spec.pipe_stdin = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  platform::Child& c = **child;
  c.close_stdin();
  auto done = platform::collect(c, true, true);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->err, "bye\n");
  EXPECT_EQ(c.wait(0ms)->value_or(-1), 0);
}

}  // namespace
