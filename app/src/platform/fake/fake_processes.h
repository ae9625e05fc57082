#pragma once
// Scripted child processes: every start is recorded, each child's output is
// what the test (or its reply function) puts there, and nothing really runs.
// A read with a time limit on a stream that has nothing and has not ended
// reports the time-out at once.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::fake {

struct FakeProcess {
  ProcessSpec spec;

  // Answers each line written to standard input (without its line feed):
  // the text is added to standard output; none ends standard output.
  // Unset: written lines get no answer (the child hangs).
  std::function<std::optional<std::string>(const std::string& line)> reply;

  // Everything below is guarded by `mutex`; the helpers take it themselves.
  std::mutex mutex;
  std::condition_variable changed;
  std::string written;        // all bytes written to standard input
  bool stdin_closed = false;
  std::string out, err;       // not yet read
  bool out_ended = false, err_ended = false;
  std::optional<int> exit_code;
  bool killed = false;
  bool released = false;      // the program dropped its Child
  std::optional<std::string> write_failure;  // error text of every write

  void add(Stream stream, const std::string& text);
  // Ends both streams and the process with `code`.
  void finish(int code);
  std::string input();
  bool was_killed();
  bool was_released();
};

class FakeProcesses final : public Processes {
 public:
  // Called for every start before the child is handed out: set its reply or
  // its output there. Unset: children start with nothing to say.
  std::function<void(FakeProcess&)> on_spawn;
  std::optional<std::string> spawn_failure;  // every start fails with this text

  std::vector<std::shared_ptr<FakeProcess>> started();
  size_t count();

  host::Result<std::unique_ptr<Child>> spawn(const ProcessSpec& spec) override;

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeProcess>> started_;
};

}  // namespace platform::fake
