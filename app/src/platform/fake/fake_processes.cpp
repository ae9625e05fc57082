/*
 * Implements the scripted child processes: spawn records a shared FakeProcess and hands the
 * program a FakeChild that reads and writes that record under its mutex, while the test drives it
 * through add, finish and the reply function. Every change that a blocked read or wait could be
 * waiting on notifies `changed`, so those calls wake when the test adds output, finishes the
 * process or a reply arrives.
 */
#include "platform/fake/fake_processes.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {

void FakeProcess::add(Stream stream, const std::string& text) {
  std::lock_guard lock(mutex);
  (stream == Stream::out ? out : err) += text;
  changed.notify_all();
}

void FakeProcess::finish(int code) {
  std::lock_guard lock(mutex);
  out_ended = err_ended = true;
  exit_code = code;
  changed.notify_all();
}

std::string FakeProcess::input() {
  std::lock_guard lock(mutex);
  return written;
}

bool FakeProcess::was_killed() {
  std::lock_guard lock(mutex);
  return killed;
}

bool FakeProcess::was_released() {
  std::lock_guard lock(mutex);
  return released;
}

namespace {

class FakeChild final : public Child {
 public:
  explicit FakeChild(std::shared_ptr<FakeProcess> p) : p_(std::move(p)) {}
  // Dropping the child closes standard input and marks the record released; the record itself
  // lives on while the test still holds it through started().
  ~FakeChild() override {
    std::lock_guard lock(p_->mutex);
    p_->released = true;
    p_->stdin_closed = true;
  }

  host::Status write(std::string_view bytes) override {
    std::unique_lock lock(p_->mutex);
    if (!p_->spec.pipe_stdin) return host::fail("standard input is not a pipe");
    if (p_->write_failure) return host::fail(*p_->write_failure);
    if (p_->stdin_closed || p_->killed) return host::fail("The pipe is being closed.");
    p_->written.append(bytes);
    if (!p_->reply) return {};
    line_.append(bytes);
    // Each complete line, without its line feed, gets one reply call; a trailing partial line
    // stays in line_ until a later write ends it. For example, writing "a\nb" answers "a" and
    // keeps "b".
    for (size_t end; (end = line_.find('\n')) != std::string::npos;) {
      const std::string line = line_.substr(0, end);
      line_.erase(0, end + 1);
      // Once standard output has ended, later lines are still consumed but get no answer.
      if (p_->out_ended) continue;
      if (auto answer = p_->reply(line)) {
        p_->out += *answer;
      } else {
        // A reply of none ends standard output, so a read reports end once the text already
        // buffered is drained.
        p_->out_ended = true;
      }
    }
    p_->changed.notify_all();
    return {};
  }

  void close_stdin() override {
    std::lock_guard lock(p_->mutex);
    p_->stdin_closed = true;
  }

  host::Result<ReadResult> read(Stream stream, std::span<char> buffer,
                                std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock(p_->mutex);
    const bool piped = stream == Stream::out ? p_->spec.pipe_stdout : p_->spec.pipe_stderr;
    if (!piped) return host::fail("the stream is not a pipe");
    std::string& data = stream == Stream::out ? p_->out : p_->err;
    bool& ended = stream == Stream::out ? p_->out_ended : p_->err_ended;
    // With nothing buffered and the stream still open, a read with a time limit reports the
    // time-out at once; one without a limit waits for data or the end.
    if (data.empty() && !ended) {
      if (timeout) return ReadResult{ReadResult::Kind::timeout, 0};
      p_->changed.wait(lock, [&] { return !data.empty() || ended; });
    }
    // Text left when the stream ended is still handed out first; end is reported only once it is
    // drained.
    if (data.empty()) return ReadResult{ReadResult::Kind::end, 0};
    // Copies at most the buffer's size and keeps the rest for the next read: a 4-byte buffer over
    // "hello" returns "hell", then "o".
    const size_t n = std::min(buffer.size(), data.size());
    std::memcpy(buffer.data(), data.data(), n);
    data.erase(0, n);
    return ReadResult{ReadResult::Kind::data, n};
  }

  host::Result<std::optional<int>> wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock(p_->mutex);
    // With a time limit the current exit code is returned at once, none while the process still
    // runs.
    if (!p_->exit_code && !timeout) p_->changed.wait(lock, [&] { return p_->exit_code.has_value(); });
    return p_->exit_code;
  }

  void kill() override {
    std::lock_guard lock(p_->mutex);
    // A process that already exited keeps its code and is not marked killed.
    if (p_->exit_code) return;
    p_->killed = true;
    p_->out_ended = p_->err_ended = true;
    p_->exit_code = 1;
    p_->changed.notify_all();
  }

 private:
  std::shared_ptr<FakeProcess> p_;
  std::string line_;  // written, not yet a whole line
};

}  // namespace

std::vector<std::shared_ptr<FakeProcess>> FakeProcesses::started() {
  std::lock_guard lock(mutex_);
  return started_;
}

size_t FakeProcesses::count() {
  std::lock_guard lock(mutex_);
  return started_.size();
}

host::Result<std::unique_ptr<Child>> FakeProcesses::spawn(const ProcessSpec& spec) {
  if (spawn_failure) return host::fail(*spawn_failure);
  auto p = std::make_shared<FakeProcess>();
  p->spec = spec;
  // on_spawn runs before the process is recorded and without mutex_ held, so it may call started()
  // or count().
  if (on_spawn) on_spawn(*p);
  {
    std::lock_guard lock(mutex_);
    started_.push_back(p);
  }
  return std::unique_ptr<Child>(std::make_unique<FakeChild>(p));
}

}  // namespace platform::fake
