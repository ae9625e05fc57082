/*
 * Starts a program by its absolute path with posix_spawn. Each standard stream is either a pipe,
 * when the spec asks for one, or /dev/null. Descriptors 3 and up are closed, SIGPIPE is reset to
 * its default, the signal mask is emptied, and a new process group is made when requested. The
 * resulting LinuxChild owns the parent ends of the pipes and a pidfd. Its mutex guards the reaped
 * state, so kill never signals a pid after it has been collected and possibly reused.
 */
#include "platform/linux/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/linux/fd.h"

extern char** environ;

namespace platform::linux_desktop {

namespace {

host::Error os_error(const std::string& what, int code) { return host::fail(what + ": " + std::strerror(code)); }

// None means wait forever (-1). Other values are clamped to [0, INT32_MAX], so a negative timeout
// polls once and returns, and 5e9 ms becomes INT32_MAX.
int poll_timeout(std::optional<std::chrono::milliseconds> timeout) {
  if (!timeout) return -1;
  return static_cast<int>(std::clamp<int64_t>(timeout->count(), 0, INT32_MAX));
}

// Follows the shell convention: a normal exit 3 gives 3, a death by SIGKILL (9) gives 137, and
// anything else gives -1.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class LinuxChild final : public Child {
 public:
  LinuxChild(pid_t pid, bool own_group, Fd in, Fd out, Fd err, Fd pidfd)
      : pid_(pid),
        own_group_(own_group),
        in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)),
        pidfd_(std::move(pidfd)) {}

  // The pipes are closed first, so a child reading its input sees end of file instead of waiting
  // forever. If the child has not exited, a detached thread blocks in waitpid for it. The thread
  // captures only the pid, never this object.
  ~LinuxChild() override {
    in_.reset();
    out_.reset();
    err_.reset();
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
    // It runs on: someone must collect its exit status, or it stays a zombie.
    std::thread([pid = pid_] {
      int s = 0;
      while (::waitpid(pid, &s, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  // Partial writes are continued until every byte is written. Because spawn ignores SIGPIPE, a
  // child that has closed its input gives an error here instead of a signal.
  host::Status write(std::string_view bytes) override {
    if (!in_) return host::fail("standard input is not open");
    while (!bytes.empty()) {
      const ssize_t n = ::write(in_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error("cannot write to the program", errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  void close_stdin() override { in_.reset(); }

  host::Result<ReadResult> read(Stream stream, std::span<char> buffer,
                                std::optional<std::chrono::milliseconds> timeout) override {
    Fd& fd = stream == Stream::out ? out_ : err_;
    if (!fd) return host::fail("the stream is not a pipe");
    // The deadline is fixed once, so retries after an interrupt do not stretch the total wait. A
    // zero timeout polls once, and no timeout blocks until the stream is readable.
    const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    for (;;) {
      pollfd p{fd.get(), POLLIN, 0};
      std::optional<std::chrono::milliseconds> left;
      if (timeout) {
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left->count() < 0) left = std::chrono::milliseconds(0);
      }
      const int ready = ::poll(&p, 1, poll_timeout(left));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return os_error("cannot wait for the program's output", errno);
      }
      // Three outcomes: timeout when poll saw nothing, end when read returns 0 (the child closed
      // the stream), and otherwise data with the number of bytes read.
      if (ready == 0) return ReadResult{ReadResult::Kind::timeout, 0};
      const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_error("cannot read the program's output", errno);
      }
      if (n == 0) return ReadResult{ReadResult::Kind::end, 0};
      return ReadResult{ReadResult::Kind::data, static_cast<size_t>(n)};
    }
  }

  host::Result<std::optional<int>> wait(std::optional<std::chrono::milliseconds> timeout) override {
    // The lock is held through the poll and the waitpid, so kill and the destructor on other
    // threads wait until this returns.
    std::lock_guard lock(mutex_);
    if (reaped_) return std::optional<int>(code_);
    // The pidfd becomes readable when the child exits, which lets a timeout actually wait. Without
    // a pidfd, a timeout turns into a single WNOHANG check.
    if (timeout && pidfd_) {
      pollfd p{pidfd_.get(), POLLIN, 0};
      int ready;
      while ((ready = ::poll(&p, 1, poll_timeout(timeout))) < 0 && errno == EINTR) {
      }
      if (ready == 0) return std::optional<int>();
    }
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, timeout ? WNOHANG : 0)) < 0 && errno == EINTR) {
    }
    if (got < 0) return os_error("cannot wait for the program", errno);
    // 0 means the child is still running.
    if (got == 0) return std::optional<int>();
    // The status is cached because after reaping the pid may belong to another process; repeated
    // waits return the same code.
    reaped_ = true;
    code_ = exit_code_of(status);
    return std::optional<int>(code_);
  }

  void kill() override {
    std::lock_guard lock(mutex_);
    // Not yet collected, so the id (and the group named after it) is still its own.
    if (!reaped_) ::kill(own_group_ ? -pid_ : pid_, SIGKILL);
  }

 private:
  const pid_t pid_;
  const bool own_group_;  // the leader of a process group of its own
  Fd in_, out_, err_, pidfd_;
  std::mutex mutex_;  // the exit status
  bool reaped_ = false;
  int code_ = 0;
};

struct Pipe {
  Fd parent, child;
};

// Both ends are close-on-exec. The child gets its end only through dup2, whose copy does not
// inherit that flag, so no stray pipe ends leak into the child.
host::Result<Pipe> make_pipe(bool parent_reads) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return os_error("cannot create a pipe", errno);
  Fd read_end(fds[0]), write_end(fds[1]);
  if (parent_reads) return Pipe{std::move(read_end), std::move(write_end)};
  return Pipe{std::move(write_end), std::move(read_end)};
}

// The pipe of one standard stream, when the spec asks for one.
host::Status open_pipe(bool asked, bool parent_reads, std::optional<Pipe>& pipe) {
  // When no pipe is asked for, the optional stays empty and the stream falls back to /dev/null.
  if (!asked) return {};
  auto p = make_pipe(parent_reads);
  if (!p) return host::fail(p.error());
  pipe = std::move(*p);
  return {};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttr {
 public:
  SpawnAttr() { posix_spawnattr_init(&attr_); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

host::Result<std::unique_ptr<Child>> LinuxProcesses::spawn(const ProcessSpec& spec) {
  // posix_spawn, unlike posix_spawnp, does not search PATH, so only an absolute path is accepted.
  if (!spec.program.is_absolute()) return host::fail("not a full path: " + spec.program.string());
  // A child that stops reading must give our write an error, not end us.
  static std::once_flag sigpipe;
  // This is process-wide and set only once, on the first spawn.
  std::call_once(sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });

  // Opened read-write so the one descriptor can serve as input and as output.
  Fd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device) return os_error("cannot open /dev/null", errno);
  std::optional<Pipe> in, out, err;
  if (auto s = open_pipe(spec.pipe_stdin, false, in); !s) return host::fail(s.error());
  if (auto s = open_pipe(spec.pipe_stdout, true, out); !s) return host::fail(s.error());
  if (auto s = open_pipe(spec.pipe_stderr, true, err); !s) return host::fail(s.error());

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), in ? in->child.get() : null_device.get(), 0);
  posix_spawn_file_actions_adddup2(actions.get(), out ? out->child.get() : null_device.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), err ? err->child.get() : null_device.get(), 2);
  // Descriptors some library opened without close-on-exec stay ours too.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (spec.working_dir) posix_spawn_file_actions_addchdir_np(actions.get(), spec.working_dir->c_str());

  SpawnAttr attr;
  // An ignored signal stays ignored across exec, so SIGPIPE is reset to its default for the child.
  // The empty mask stops the calling thread's blocked signals from being inherited.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(attr.get(), &defaults);
  posix_spawnattr_setsigmask(attr.get(), &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.own_group) {
    // Group 0 makes the child leader of a new group whose id is its pid, which is the group kill()
    // signals.
    posix_spawnattr_setpgroup(attr.get(), 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(attr.get(), flags);

  // argv[0] is the program path. The strings must stay alive until posix_spawn returns; argv holds
  // pointers into them.
  std::vector<std::string> strings;
  strings.push_back(spec.program.string());
  for (const auto& a : spec.args) strings.push_back(a);
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself rather than setting errno.
  const int failed = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), attr.get(), argv.data(), environ);
  if (failed != 0) return os_error("cannot start " + spec.program.string(), failed);

  // Opened before any wait, so the pid still names this child and cannot have been reused.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // The child ends are closed when the Pipe optionals go out of scope at return. After that only
  // the child holds the write ends, so the parent sees end of file once the child closes them.
  return std::unique_ptr<Child>(std::make_unique<LinuxChild>(pid, spec.own_group, in ? std::move(in->parent) : Fd(),
                                                             out ? std::move(out->parent) : Fd(),
                                                             err ? std::move(err->parent) : Fd(), std::move(pidfd)));
}

}  // namespace platform::linux_desktop
