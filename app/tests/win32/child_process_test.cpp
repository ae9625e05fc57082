/*
 * Starts a helper test executable as a child through the Win32 process layer and checks what comes
 * back: exact argument quoting, the exit code, handle inheritance, draining both output pipes, the
 * working folder, read timeouts, kill, and ending a child's whole group at a deadline. ChildMode
 * sets environment variables that select the child's behaviour, and each test spawns through the
 * ChildProcesses fixture or its own Win32Processes, then collects or reads the output.
 * ChildJob.EndsWithTheProgramOnlyWhenAsked starts this same test executable again, filtered to
 * ChildJob.Helper. The helper spawns a child that writes its process id to a file, and the outer
 * test reads that file with take_process to see whether the child outlived the helper.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/win32/process.h"
#include "process_support.h"

namespace {

using namespace std::chrono_literals;
using win32_test::running_under_wine;

// Sets an environment variable for the children started while it lives.
class ChildMode {
 public:
  // The variable is set in this process's environment, which the tests rely on children spawned
  // afterwards seeing. Only the name pointer is kept, so the name must outlive the object.
  ChildMode(const char* name, const char* value) : name_(name) { SetEnvironmentVariableA(name, value); }
  // Passing nullptr deletes the variable, so children started later no longer see it.
  ~ChildMode() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

// Spec for the helper child executable in the build folder, with both output streams piped so
// collect can capture them; callers change fields before spawning.
platform::ProcessSpec child_spec(std::vector<std::string> args = {}) {
  platform::ProcessSpec spec;
  spec.program = win32_test::build_folder() / "pelmoran_test_child.exe";
  spec.args = std::move(args);
  spec.pipe_stdout = true;
  spec.pipe_stderr = true;
  return spec;
}

// The process whose id a child wrote to `pid_file` (none when it has gone);
// the file goes.
platform::win32::Handle take_process(const std::filesystem::path& pid_file) {
  // If the file is empty or unreadable, the extraction fails and pid stays 0, which gives an empty
  // handle below.
  std::ifstream in(pid_file);
  DWORD pid = 0;
  in >> pid;
  // Closed before the removal so the open stream doesn't keep the file from being deleted;
  // removing it lets the next run start without a stale id.
  in.close();
  std::filesystem::remove(pid_file);
  // Only SYNCHRONIZE and PROCESS_TERMINATE are requested: enough to wait on the process and to end
  // it if it outlives the check. OpenProcess returns null for a process that has gone, which gives
  // an empty Handle.
  return platform::win32::Handle(pid ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid) : nullptr);
}

class ChildProcesses : public ::testing::Test {
 protected:
  // Spawns, then collects until exit. A failure at either step is recorded as a non-fatal
  // expectation and a default Finished is returned, so the calling test's own checks then fail on
  // empty output.
  platform::Finished run(const platform::ProcessSpec& spec) {
    auto child = processes.spawn(spec);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    if (!child) return {};
    // Reads only the streams the spec piped.
    auto done = platform::collect(**child, spec.pipe_stdout, spec.pipe_stderr);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    return done ? *done : platform::Finished{};
  }
  platform::win32::Win32Processes processes;
};

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  using platform::win32::command_line;
  // Each case pairs arguments with the expected full command line. Non-empty arguments with no
  // space or quote stay bare, even with a trailing backslash; an empty one becomes a pair of
  // quotes. An embedded quote gets a backslash, and backslashes are doubled only when a quote
  // follows them, including the closing quote added by wrapping. For example, two backslashes
  // before a quote become four, plus one more for the quote itself.
  const std::vector<std::pair<std::vector<std::wstring>, std::wstring>> cases = {
      {{L"plain", L"-x"}, L"C:\\p.exe plain -x"},
      {{L"a b", L""}, L"C:\\p.exe \"a b\" \"\""},
      {{L"x\"y"}, L"C:\\p.exe \"x\\\"y\""},
      {{L"dir\\ name\\"}, L"C:\\p.exe \"dir\\ name\\\\\""},
      {{L"back\\\\\"q"}, L"C:\\p.exe \"back\\\\\\\\\\\"q\""},
      {{L"no\\space\\"}, L"C:\\p.exe no\\space\\"},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(command_line(L"C:\\p.exe", args), expected);
}

TEST_F(ChildProcesses, ArgumentsArriveExactlyAndTheExitCodeComesBack) {
  ChildMode mode("PELMORAN_TEST_CHILD", "args");
  // The arguments cover the quoting cases above, plus a percent-wrapped name that must arrive
  // unexpanded and a non-ASCII character that must arrive as the same UTF-8 bytes.
  auto done = run(child_spec({"a b", "", "x\"y", "dir\\ name\\", "back\\\\\"q", "%PATH%", "é"}));
  EXPECT_EQ(done.out, "[a b][][x\"y][dir\\ name\\][back\\\\\"q][%PATH%][é]");
  EXPECT_EQ(done.exit_code, 3);
}

TEST_F(ChildProcesses, OnlyAFullPathStarts) {
  SetCurrentDirectoryW(win32_test::build_folder().c_str());  // where a bare name would be found
  platform::ProcessSpec spec = child_spec();
  spec.program = "pelmoran_test_child.exe";
  // A relative program name is refused even though that file exists in the current folder.
  EXPECT_FALSE(processes.spawn(spec));
  spec.program = win32_test::build_folder() / "missing.exe";
  auto missing = processes.spawn(spec);
  ASSERT_FALSE(missing);
  // A full path to a file that doesn't exist fails with the HRESULT form of ERROR_FILE_NOT_FOUND,
  // carried in parentheses in the error text.
  EXPECT_NE(missing.error().find("(0x80070002)"), std::string::npos) << missing.error();
}

TEST_F(ChildProcesses, TheChildInheritsOnlyItsOwnHandles) {
  // The event is made inheritable on purpose. The child is given its numeric value and reports
  // whether it can use it, and the spawn must still pass on only the child's own handles.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  platform::win32::Handle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  ChildMode mode("PELMORAN_TEST_CHILD", "handle");
  auto done = run(child_spec({std::to_string(reinterpret_cast<uintptr_t>(event.get()))}));
  if (done.out != "not inherited" && running_under_wine()) {
    GTEST_SKIP() << "Wine hands a child every inheritable handle: it has no handle lists";
  }
  EXPECT_EQ(done.out, "not inherited");
}

TEST_F(ChildProcesses, BothStreamsDrainTogetherAndTheFolderIsSet) {
  {
    // Flood mode writes a million bytes to each stream. If the streams were read one after the
    // other, the child would block on a full pipe and collection would never finish.
    ChildMode mode("PELMORAN_TEST_CHILD", "flood");
    auto done = run(child_spec());
    EXPECT_EQ(done.out.size(), 1000000u);
    EXPECT_EQ(done.err.size(), 1000000u);
  }
  ChildMode mode("PELMORAN_TEST_CHILD", "cwd");
  platform::ProcessSpec spec = child_spec();
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  spec.working_dir = std::filesystem::path(temp);
  // Only stdout carries the folder the child prints, so stderr is left unpiped.
  spec.pipe_stderr = false;
  auto done = run(spec);
  // GetTempPathW gives a path ending in a backslash, and parent_path drops that trailing separator
  // so it matches the folder the child prints.
  EXPECT_EQ(std::filesystem::path(done.out), std::filesystem::path(temp).parent_path());
}

TEST_F(ChildProcesses, AReadWaitsOnlyAsLongAsAskedAndAKilledChildEnds) {
  ChildMode mode("PELMORAN_TEST_CHILD", "hang");
  platform::ProcessSpec spec = child_spec();
  // Hang mode is started with piped stdin; after the line written below, it stays alive without
  // writing to stdout.
  spec.pipe_stdin = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child);
  platform::Child& c = **child;
  ASSERT_TRUE(c.write("g\n"));
  char buffer[64];
  // With nothing to read, the read must give up after about 100 ms with a timeout result rather
  // than block.
  auto got = c.read(platform::Stream::out, buffer, 100ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, platform::ReadResult::Kind::timeout);
  // A zero wait only polls: the child is still running, so there is no exit code yet.
  EXPECT_EQ(*c.wait(0ms), std::nullopt);
  c.kill();
  EXPECT_EQ(*c.wait(5000ms), std::optional<int>(1));
  // Once the child is gone, its end of the pipe closes, so the read should report end of stream
  // instead of timing out.
  got = c.read(platform::Stream::out, buffer, 10000ms);
  ASSERT_TRUE(got);
  // A console child under Wine starts a headless console host of its own that
  // inherits the child's standard handles (Wine has no handle lists) and at
  // times outlives a killed child, keeping the pipe open.
  if (got->kind == platform::ReadResult::Kind::timeout && running_under_wine()) {
    GTEST_SKIP() << "Wine's console host of the killed child still holds its output";
  }
  EXPECT_EQ(got->kind, platform::ReadResult::Kind::end);
}

TEST_F(ChildProcesses, PastItsDeadlineAChildOfItsOwnGroupEndsWithWhatItStarted) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The name includes this process's id so separate test runs don't share it, and any leftover
  // from an earlier run is removed first.
  const auto pid_file = std::filesystem::path(temp) / ("pelmoran-grandchild-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove(pid_file);
  ChildMode mode("PELMORAN_TEST_CHILD", "parent");
  ChildMode file("PELMORAN_TEST_PID_FILE", pid_file.string().c_str());
  platform::ProcessSpec spec = child_spec();
  // With own_group the child gets a group of its own, which the deadline below must end together
  // with the grandchild it started.
  spec.own_group = true;
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child) << child.error();
  // Parent mode starts a grandchild and writes its id to the file named by the second variable.
  ASSERT_TRUE(win32_test::wait_until([&] { return std::filesystem::exists(pid_file); }));
  platform::win32::Handle grandchild = take_process(pid_file);
  ASSERT_TRUE(grandchild);

  auto& clock = platform::system_clock();
  // The child doesn't exit by itself, so collection reaches the 300 ms deadline; it must succeed
  // but hold no Finished value.
  auto done = platform::collect_until(**child, true, true, clock, clock.now() + 300ms);
  // The grandchild must end within 10 seconds as a consequence. If it doesn't, it is terminated
  // here, before any assertion can return early, so it doesn't outlive the test.
  const bool ended = WaitForSingleObject(grandchild.get(), 10000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(grandchild.get(), 1);
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(*done);
  EXPECT_TRUE(ended);
}

}  // namespace

namespace {

// Run as a process of its own by the test below (PELMORAN_TEST_JOB_HELPER set):
// starts a child that waits forever, ending with this program or not, and
// ends as soon as the child has written its process id. "group": that child
// also has a job of its own, started after another child that ends with the
// program, so the program's job already holds a process outside that job.
TEST(ChildJob, Helper) {
  // Set only in the copy of this executable that the outer test starts; in a normal run the helper
  // skips.
  const char* ends = std::getenv("PELMORAN_TEST_JOB_HELPER");
  if (!ends) GTEST_SKIP() << "started by ChildJob.EndsWithTheProgramOnlyWhenAsked";
  platform::win32::Win32Processes processes;
  // Holds the first child until the helper returns, so that child is still running when the second
  // one spawns.
  host::Result<std::unique_ptr<platform::Child>> first = host::fail("none");
  if (std::string(ends) == "group") {
    ChildMode mode("PELMORAN_TEST_CHILD", "hang");  // waits for its input
    platform::ProcessSpec spec = child_spec();
    spec.pipe_stdin = true;
    spec.end_with_program = true;
    first = processes.spawn(spec);
    ASSERT_TRUE(first) << first.error();
  }
  ChildMode mode("PELMORAN_TEST_CHILD", "pid");
  platform::ProcessSpec spec = child_spec();
  spec.pipe_stdout = spec.pipe_stderr = false;
  // In "no" mode end_with_program is off; "yes" and "group" turn it on, and only "group" also
  // gives the child a group of its own.
  spec.end_with_program = std::string(ends) != "no";
  spec.own_group = std::string(ends) == "group";
  auto child = processes.spawn(spec);
  ASSERT_TRUE(child) << child.error();
  const std::filesystem::path pid_file = std::getenv("PELMORAN_TEST_PID_FILE");
  // The helper returns once the id is written, so the outer test sees this program exit while the
  // child still waits.
  ASSERT_TRUE(win32_test::wait_until([&] { return std::filesystem::exists(pid_file); }));
}

TEST(ChildJob, EndsWithTheProgramOnlyWhenAsked) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Each mode runs the helper as a separate process, because ending with the program can only be
  // seen after that program has exited.
  for (const char* ends : {"no", "yes", "group"}) {
    SCOPED_TRACE(ends);
    const auto pid_file = std::filesystem::path(temp) / ("pelmoran-job-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove(pid_file);
    ChildMode helper("PELMORAN_TEST_JOB_HELPER", ends);
    ChildMode file("PELMORAN_TEST_PID_FILE", pid_file.string().c_str());
    auto program = win32_test::ChildProcess::start(win32_test::build_folder() / "pelmoran_win32_tests.exe",
                                                   L"--gtest_filter=ChildJob.Helper");
    ASSERT_TRUE(program.started());
    // The helper must exit with 0 within 30 seconds. A skipped helper also exits 0, but it writes
    // no pid file, which the next check catches.
    ASSERT_EQ(program.wait(30000), std::optional<DWORD>(0));
    ASSERT_TRUE(std::filesystem::exists(pid_file));
    platform::win32::Handle child = take_process(pid_file);
    // A child that has already gone gives an empty handle and counts as ended. Where the child
    // should end it gets 10 seconds; in "no" mode it gets only 1 second, which it must survive.
    const bool ended = !child || WaitForSingleObject(child.get(), std::string(ends) != "no" ? 10000 : 1000) == WAIT_OBJECT_0;
    // A child that survived is terminated so no waiting process is left behind.
    if (child && !ended) TerminateProcess(child.get(), 1);
    EXPECT_EQ(ended, std::string(ends) != "no");
  }
}

}  // namespace
