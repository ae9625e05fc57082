#pragma once
// Child processes. A program is started by its full path only (never looked
// up in the search path), with its own argument list, without a window, and
// with exactly the standard streams asked for: each one either a pipe to this
// process or the null device. The child inherits no other handle of ours, so
// processes started at the same time from other threads never hold each
// other's pipes.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/result.h"

namespace platform {

class Clock;

struct ProcessSpec {
  std::filesystem::path program;  // an absolute path
  std::vector<std::string> args;  // UTF-8, the program itself not included
  std::optional<std::filesystem::path> working_dir;  // none: this process's
  bool pipe_stdin = false;   // otherwise the null device
  bool pipe_stdout = false;
  bool pipe_stderr = false;
  // Windows: the child is ended when this program ends, however it ends (a
  // job object that kills its processes once its last handle closes). Other
  // systems leave it running.
  bool end_with_program = false;
  // kill() ends every process the child started too, not only the child: a
  // process group of its own on Linux, a job of its own on Windows.
  bool own_group = false;
};

enum class Stream { out, err };

struct ReadResult {
  enum class Kind { data, end, timeout };
  Kind kind = Kind::end;
  size_t size = 0;  // bytes placed in the buffer (data only)
};

// A started program. Standard output and error may be read at the same time
// from two threads; everything else is for one thread at a time.
// Destroying it closes this end of its pipes and leaves it running.
class Child {
 public:
  virtual ~Child() = default;

  // Writes all of `bytes` to its standard input (an error when that is no
  // pipe, was closed, or the child stopped reading).
  virtual host::Status write(std::string_view bytes) = 0;
  // Closes its standard input: the child reads the end of its input.
  virtual void close_stdin() = 0;
  // Reads what is there of one stream, up to the buffer's size, waiting at
  // most `timeout` for something to come (none: as long as it takes).
  virtual host::Result<ReadResult> read(Stream stream, std::span<char> buffer,
                                        std::optional<std::chrono::milliseconds> timeout) = 0;
  // Its exit code once it has ended, waiting at most `timeout` (none: as long
  // as it takes); none while it still runs.
  virtual host::Result<std::optional<int>> wait(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Ends it at once (with what it started, when the spec asked for its own
  // group); its pipes then report their end.
  virtual void kill() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual host::Result<std::unique_ptr<Child>> spawn(const ProcessSpec& spec) = 0;
};

struct Finished {
  int exit_code = 0;
  std::string out;  // empty when standard output was no pipe
  std::string err;  // empty when standard error was no pipe
};

// What is kept of each stream; the rest is read and dropped.
inline constexpr size_t kMaxCollected = size_t{1} << 20;

// Reads standard output and error to their ends at the same time (so a child
// that fills one pipe while we wait on the other cannot stall), then waits
// for its exit code. `out_piped` and `err_piped` say which streams are pipes.
host::Result<Finished> collect(Child& child, bool out_piped, bool err_piped);

// The same within a time limit on `clock`: when `deadline` passes before the
// child has ended and closed its streams, it is killed (with what it started,
// when it has its own group) and the answer is none. Streams that something
// outside its group still holds are given up a few seconds after the kill.
host::Result<std::optional<Finished>> collect_until(Child& child, bool out_piped, bool err_piped, Clock& clock,
                                                    std::chrono::steady_clock::time_point deadline);

// The same with the readers' threads started by `start_thread`: a thread that
// cannot start (std::system_error) ends the child and is the call's error.
using StartThread = std::function<std::thread(std::function<void()>)>;
host::Result<std::optional<Finished>> collect_until(Child& child, bool out_piped, bool err_piped, Clock& clock,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    const StartThread& start_thread);

}  // namespace platform
