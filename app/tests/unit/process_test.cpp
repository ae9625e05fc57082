/*
 * Runs real /bin/sh children through the Linux process spawner and the helpers built on it. The
 * tests check exact argument passing, exit codes, which descriptors the child inherits,
 * null-device and piped streams, draining two streams at once, deadlines that kill a whole process
 * group, and the mebibyte cap on kept output. They also drive a line-based helper that can time
 * out and be killed. shell() builds the spec most tests share. The fixture's run() spawns a child
 * and then collects it, turning any failure into a test failure with an empty Finished. The last
 * two tests use the fake process table to force failures a real child cannot produce on demand.
 */
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/clock.h"

#include "platform/fake/fake_processes.h"
#include "platform/linux/process.h"
#include "platform/process_helper.h"
#include "support/fixture.h"

namespace {

using namespace std::chrono_literals;
using platform::ProcessSpec;

ProcessSpec shell(const std::string& script, std::vector<std::string> args = {}) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  // With -c, the word after the script becomes $0, so "sh" fills that slot and the extra arguments
  // arrive as $1, $2 and so on; without it the first extra argument would be swallowed as $0.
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
    // Returning an empty Finished lets the caller's later expectations report the mismatch instead
    // of dereferencing an error.
    if (!child) return {};
    auto done = platform::collect(**child, spec.pipe_stdout, spec.pipe_stderr);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    return done ? *done : platform::Finished{};
  }
  platform::linux_desktop::LinuxProcesses processes;
};

TEST_F(Processes, ArgumentsArriveExactlyAndTheExitCodeComesBack) {
  // Each argument is printed inside brackets, so an empty one shows as [] and any splitting,
  // quoting, variable or glob expansion would change the text; exit 3 checks the code comes back
  // unchanged.
  auto done = run(shell(R"(for a; do printf '[%s]' "$a"; done; echo oops >&2; exit 3)",
                        {"a b", "", "x\"y", "$HOME", "*", "é;|&"}));
  EXPECT_EQ(done.out, "[a b][][x\"y][$HOME][*][é;|&]");
  EXPECT_EQ(done.err, "oops\n");
  EXPECT_EQ(done.exit_code, 3);
}

TEST_F(Processes, OnlyAFullPathStarts) {
  // A bare name and a relative path must both fail, so spawn does no PATH search; an absolute path
  // that does not exist fails too.
  for (const char* program : {"sh", "./sh", "/nonexistent/program"}) {
    ProcessSpec spec;
    spec.program = program;
    EXPECT_FALSE(processes.spawn(spec)) << program;
  }
}

TEST_F(Processes, TheChildGetsOnlyItsStandardDescriptors) {
  // A descriptor of ours that was opened without close-on-exec.
  const int leaky = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are taken, so a fresh one is at least 3 and cannot be mistaken for a
  // standard stream.
  ASSERT_GE(leaky, 3);
  // "[" is the shell's own: /proc/self is the child itself.
  auto done = run(shell(R"(for fd in 0 1 2 $1; do [ -e /proc/self/fd/$fd ] && printf '%s ' $fd; done)",
                        {std::to_string(leaky)}));
  ::close(leaky);
  // The leaky descriptor, passed as $1, must not exist in the child even though it lacks
  // close-on-exec.
  EXPECT_EQ(done.out, "0 1 2 ");
}

TEST_F(Processes, StreamsThatAreNoPipeAreTheNullDeviceAndTheFolderIsSet) {
  ProcessSpec spec = shell("cat; pwd; echo gone >&2");
  spec.pipe_stderr = false;
  spec.working_dir = "/tmp";
  auto done = run(spec);  // cat reads the end of its input at once
  // stderr is not piped here, so "gone" goes nowhere and err stays empty, while pwd shows the
  // working folder was applied.
  EXPECT_EQ(done.out, "/tmp\n");
  EXPECT_EQ(done.err, "");
}

TEST_F(Processes, BothStreamsDrainTogether) {
  // 1 MB on each stream, error first: more than either pipe holds.
  auto done = run(shell("head -c 1000000 /dev/zero >&2; head -c 1000000 /dev/zero"));
  // Reading one stream to its end before the other would deadlock: the child blocks on a full
  // stderr pipe while the reader waits on stdout.
  EXPECT_EQ(done.out.size(), 1000000u);
  EXPECT_EQ(done.err.size(), 1000000u);
  EXPECT_EQ(done.exit_code, 0);
}

TEST_F(Processes, AHelperAnswersLineByLineAndAHungOneIsKilled) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  // Each line is echoed back with a leading space and CRLF; "hang" replaces the shell with a long
  // sleep that never answers.
  spec.args = {"-c", R"(while read l; do if [ "$l" = hang ]; then exec sleep 30; fi; printf ' %s\r\n' "$l"; done)"};
  spec.pipe_stdin = true;
  spec.pipe_stdout = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  platform::ProcessHelper helper(std::move(*child));
  for (const char* request : {"g", "37"}) {
    ASSERT_TRUE(helper.send(request));
    auto line = helper.read_line(5s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, platform::LineRead::Kind::line);
    EXPECT_EQ(line->bytes, std::string(" ") + request + "\r\n");
  }
  ASSERT_TRUE(helper.send("hang"));
  // A short wait reports a timeout kind rather than an error, leaving the helper usable until it
  // is killed.
  auto line = helper.read_line(50ms);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->kind, platform::LineRead::Kind::timeout);
  helper.kill();
  // Once the child is killed its output pipe closes, so the read reports end.
  line = helper.read_line(5s);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->kind, platform::LineRead::Kind::end);
  EXPECT_FALSE(helper.send("g"));  // nobody reads any more
}

TEST_F(Processes, ADroppedHelperEndsWhenItsInputCloses) {
  ProcessSpec spec = shell("while read l; do echo ok; done; echo bye >&2");
  spec.pipe_stdin = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  platform::Child& c = **child;
  // Closing stdin ends the read loop, so the shell writes bye and exits 0; collect then reads both
  // streams to their ends.
  c.close_stdin();
  auto done = platform::collect(c, true, true);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->err, "bye\n");
  // value_or(-1) makes a missing exit code fail the comparison.
  EXPECT_EQ(c.wait(0ms)->value_or(-1), 0);
}

TEST_F(Processes, ACollectPastItsDeadlineEndsTheChildAndWhatItStarted) {
  const auto pid_file = std::filesystem::path(testing::TempDir()) / ("pelmoran-grandchild-" + std::to_string(::getpid()));
  std::filesystem::remove(pid_file);
  // The shell's own child holds both streams open after the shell is gone.
  ProcessSpec spec = shell(R"(sleep 1000 & echo $! > "$1.tmp"; mv "$1.tmp" "$1"; wait)", {pid_file.string()});
  // Giving the child its own group lets the deadline kill reach the background sleep as well as
  // the shell.
  spec.own_group = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  // Polls up to about 10 s; the script writes a .tmp file and renames it, so once the file exists
  // it already holds the whole pid.
  for (int i = 0; i < 1000 && !std::filesystem::exists(pid_file); ++i) std::this_thread::sleep_for(10ms);
  auto& clock = platform::system_clock();
  auto done = platform::collect_until(**child, true, true, clock, clock.now() + 300ms);
  ASSERT_TRUE(done) << done.error();
  // A result holding no Finished means the deadline passed; an error would have meant the call
  // itself failed.
  EXPECT_FALSE(*done);
  // Its streams ended, so the sleep that held them has ended too (an orphan
  // nobody reaps stays a zombie).
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  ASSERT_TRUE(in >> grandchild);
  std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
  std::string pid, name, state;
  if (stat >> pid >> name >> state) {
    // If /proc has no entry for the grandchild it is already gone and the check is skipped.
    EXPECT_EQ(state, "Z");
  }
  std::filesystem::remove(pid_file);

  // Within its time a collect answers as the plain one does.
  auto quick = processes.spawn(shell("echo out; echo err >&2; exit 4"));
  ASSERT_TRUE(quick);
  auto finished = platform::collect_until(**quick, true, true, clock, clock.now() + 60s);
  ASSERT_TRUE(finished && *finished);
  EXPECT_EQ((*finished)->out, "out\n");
  EXPECT_EQ((*finished)->err, "err\n");
  EXPECT_EQ((*finished)->exit_code, 4);
}

// A daemon the child started in a session of its own outlives the kill and
// keeps both streams open: the call still ends a few seconds after its deadline.
TEST_F(Processes, StreamsHeldOutsideTheGroupAreGivenUpAfterTheDeadline) {
  const auto pid_file = std::filesystem::path(testing::TempDir()) / ("pelmoran-daemon-" + std::to_string(::getpid()));
  std::filesystem::remove(pid_file);
  // setsid puts the inner shell in a new session, outside the group the kill reaches; exec sleep
  // keeps the pid that was written to the file.
  ProcessSpec spec = shell(R"(setsid sh -c 'echo $$ > "$1.tmp"; mv "$1.tmp" "$1"; exec sleep 1000' sh "$1" & wait)",
                           {pid_file.string()});
  spec.own_group = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  for (int i = 0; i < 1000 && !std::filesystem::exists(pid_file); ++i) std::this_thread::sleep_for(10ms);
  pid_t daemon = 0;
  ASSERT_TRUE(std::ifstream(pid_file) >> daemon);
  auto& clock = platform::system_clock();
  auto done = platform::collect_until(**child, true, true, clock, clock.now() + 300ms);
  ::kill(daemon, SIGKILL);
  std::filesystem::remove(pid_file);
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(*done);
}

TEST_F(Processes, OnlyTheFirstMebibyteOfAStreamIsKeptAndTheRestIsDrained) {
  // The child can only end once everything it wrote was read.
  auto done = run(shell("head -c 3000000 /dev/zero; echo end >&2; exit 5"));
  EXPECT_EQ(done.out.size(), platform::kMaxCollected);
  EXPECT_EQ(done.err, "end\n");
  EXPECT_EQ(done.exit_code, 5);
}

TEST(Collect, AReaderThatCannotStartIsTheCallsError) {
  platform::fake::FakeProcesses fake;
  ProcessSpec spec = shell("");
  auto child = fake.spawn(spec);
  ASSERT_TRUE(child);
  int started = 0;
  // Thread starter handed to collect_until: the first reader starts normally and the second throws
  // the error std::thread raises when no thread can be made.
  auto second_fails = [&](std::function<void()> body) {
    if (++started == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  auto& clock = platform::system_clock();
  auto done = platform::collect_until(**child, true, true, clock, clock.now() + 60s, second_fails);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().rfind("cannot read the program's output: ", 0), 0u) << done.error();
  // A reader that cannot start does not leave the child running: it is killed.
  EXPECT_TRUE(fake.started()[0]->was_killed());
}

TEST(ProcessHelper, AnswerLinesThatNeverEndAreRefused) {
  platform::fake::FakeProcesses fake;
  // Every request is answered with 9000 bytes and no newline, so the answer line never ends.
  fake.on_spawn = [](platform::fake::FakeProcess& p) { p.reply = [](const std::string&) { return std::string(9000, 'x'); }; };
  auto helper = platform::start_process_helper(fake, "/x/helper", {"-a"});
  ASSERT_TRUE(helper);
  ASSERT_TRUE((*helper)->send("g"));
  // An answer line that never ends yields no value at all, rather than a line or a timeout.
  EXPECT_FALSE((*helper)->read_line(1s));
  auto started = fake.started();
  ASSERT_EQ(started.size(), 1u);
  // The helper pipes stdin and stdout only, and send adds the newline seen in input().
  EXPECT_TRUE(started[0]->spec.pipe_stdin && started[0]->spec.pipe_stdout && !started[0]->spec.pipe_stderr);
  EXPECT_EQ(started[0]->input(), "g\n");
  // Resetting the owning pointer releases the process.
  helper->reset();
  EXPECT_TRUE(started[0]->was_released());
}

}  // namespace
