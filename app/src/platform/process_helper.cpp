/*
 * Runs a line-based exchange with a child process: send writes one request line to its standard
 * input, and read_line builds answer lines from its standard output in buffer_. Bytes past the
 * last handed-out line stay in buffer_ for the next call, including across a timeout. kill ends
 * the child and waits briefly for it, while destruction only closes its input.
 */
#include "platform/process_helper.h"

#include <array>

namespace platform {

ProcessHelper::~ProcessHelper() {
  // The end of its input ends the helper's loop; it then exits by itself.
  if (child_) child_->close_stdin();
}

host::Status ProcessHelper::send(const std::string& request) { return child_->write(request + "\n"); }

host::Result<LineRead> ProcessHelper::read_line(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::array<char, kBufferSize> chunk;
  for (;;) {
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      LineRead line{LineRead::Kind::line, buffer_.substr(0, end + 1)};
      buffer_.erase(0, end + 1);
      return line;
    }
    // Each read asks only for the room left (kBufferSize - buffer_.size()), so buffer_ never grows
    // past kBufferSize; once it holds 8192 bytes with no newline, the line can never complete.
    if (buffer_.size() >= kBufferSize) return host::fail("the answer line is too long");
    // The deadline is fixed once per call, so several partial reads share one bound; once it has
    // passed, reads poll with a zero wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto got = child_->read(Stream::out, std::span<char>(chunk.data(), kBufferSize - buffer_.size()),
                            std::max(left, std::chrono::milliseconds(0)));
    if (!got) return host::fail(got.error());
    switch (got->kind) {
      case ReadResult::Kind::timeout:
        return LineRead{LineRead::Kind::timeout, {}};
      case ReadResult::Kind::end:
        // At the end of output the unfinished remainder is handed out and the buffer cleared; it
        // may be empty and has no '\n'.
        return LineRead{LineRead::Kind::end, std::exchange(buffer_, {})};
      case ReadResult::Kind::data:
        buffer_.append(chunk.data(), got->size);
        break;
    }
  }
}

void ProcessHelper::kill() {
  child_->kill();
  (void)child_->wait(std::chrono::milliseconds(2000));
}

host::Result<std::unique_ptr<PanelHelper>> start_process_helper(Processes& processes,
                                                                const std::filesystem::path& program,
                                                                const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  spec.pipe_stdin = true;
  spec.pipe_stdout = true;
  auto child = processes.spawn(spec);
  if (!child) return host::fail(child.error());
  return std::unique_ptr<PanelHelper>(std::make_unique<ProcessHelper>(std::move(*child)));
}

}  // namespace platform
