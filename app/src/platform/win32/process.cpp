/*
 * Starts child processes with chosen standard streams and optional job membership, and wraps each
 * one in a Child that writes to it, reads from it, waits for it and kills it. spawn opens the null
 * device and the pipes it is asked for, and limits inheritance to the three standard handles
 * through an attribute list. It then builds the quoted command line and creates the process,
 * suspended when it must join jobs. It assigns the process to the outer job first and then resumes
 * it. The resulting Win32Child keeps the process handle, its own job if any, and the parent ends
 * of the pipes.
 */
#include "platform/win32/process.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

// Appends one argument quoted so that the C runtime's splitting gives it back unchanged. For
// example, a\"b becomes "a\\\"b", and say "hi" becomes "say \"hi\"".
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // Bare only when non-empty and free of whitespace and quotes. An empty argument must still
  // appear as "" to count as one.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

class Win32Child final : public Child {
 public:
  Win32Child(Handle process, Handle group, Handle in, Handle out, Handle err)
      : process_(std::move(process)),
        group_(std::move(group)),
        in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)) {}

  // Writes in pieces of at most 1 MiB and advances by the count actually written. It blocks while
  // the pipe is full and the child is not reading.
  host::Status write(std::string_view bytes) override {
    if (!in_) return host::fail("standard input is not open");
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(in_.get(), bytes.data(), n, &written, nullptr)) {
        return host::fail("cannot write to the program: " + hresult_text(HRESULT_FROM_WIN32(GetLastError())));
      }
      bytes.remove_prefix(written);
    }
    return {};
  }

  // Closing the parent's write end lets the child see the end of its input.
  void close_stdin() override { in_.reset(); }

  // Returns data with a count, end on a broken pipe or a zero-byte read, or timeout. With no
  // timeout, ReadFile blocks until some data arrives.
  host::Result<ReadResult> read(Stream stream, std::span<char> buffer,
                                std::optional<std::chrono::milliseconds> timeout) override {
    const Handle& pipe = stream == Stream::out ? out_ : err_;
    if (!pipe) return host::fail("the stream is not a pipe");
    // Capped at 1 MiB so the size fits a DWORD.
    DWORD size = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 20));
    if (timeout) {
      // Anonymous pipes have no waitable reads: look until data is there.
      const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max<int64_t>(timeout->count(), 0));
      for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
          const DWORD code = GetLastError();
          if (code == ERROR_BROKEN_PIPE) return ReadResult{ReadResult::Kind::end, 0};
          return host::fail("cannot read the program's output: " + hresult_text(HRESULT_FROM_WIN32(code)));
        }
        if (available > 0) {
          // Reading no more than is available keeps ReadFile from blocking. For example, a
          // 4096-byte buffer with 100 bytes waiting reads 100.
          size = std::min(size, available);
          break;
        }
        if (GetTickCount64() >= deadline) return ReadResult{ReadResult::Kind::timeout, 0};
        // Polls every 5 ms until data arrives or the deadline passes.
        Sleep(5);
      }
    }
    DWORD got = 0;
    if (!ReadFile(pipe.get(), buffer.data(), size, &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return ReadResult{ReadResult::Kind::end, 0};
      return host::fail("cannot read the program's output: " + hresult_text(HRESULT_FROM_WIN32(code)));
    }
    if (got == 0) return ReadResult{ReadResult::Kind::end, 0};
    return ReadResult{ReadResult::Kind::data, got};
  }

  host::Result<std::optional<int>> wait(std::optional<std::chrono::milliseconds> timeout) override {
    // Clamped below INFINITE so a huge timeout can never turn into an endless wait. No timeout
    // waits forever.
    const DWORD ms = timeout ? static_cast<DWORD>(std::clamp<int64_t>(timeout->count(), 0, INFINITE - 1)) : INFINITE;
    const DWORD waited = WaitForSingleObject(process_.get(), ms);
    if (waited == WAIT_TIMEOUT) return std::optional<int>();
    if (waited != WAIT_OBJECT_0) return last_error("cannot wait for the program");
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return last_error("cannot read the program's exit code");
    // An empty optional means the wait timed out. Exit codes above INT_MAX, such as 0xC0000005,
    // come out negative.
    return std::optional<int>(static_cast<int>(code));
  }

  // Ending the child's own job also ends everything it started. TerminateProcess still covers a
  // child with no job of its own.
  void kill() override {
    if (group_) TerminateJobObject(group_.get(), 1);
    TerminateProcess(process_.get(), 1);
  }

 private:
  Handle process_;
  Handle group_;  // its own job, holding it and everything it starts
  Handle in_, out_, err_;
};

// The parent keeps one end, and the child inherits the other.
struct Pipe {
  Handle parent, child;
};

host::Result<Pipe> make_pipe(bool parent_reads) {
  // Both ends are created non-inheritable.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return last_error("cannot create a pipe");
  // For stdin the child reads, so the parent keeps the write end. For stdout and stderr it is the
  // other way round.
  Pipe p = parent_reads ? Pipe{Handle(read_end), Handle(write_end)} : Pipe{Handle(write_end), Handle(read_end)};
  // Only the child's end is inheritable, and only the child named in the
  // handle list below receives it.
  if (!SetHandleInformation(p.child.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return last_error("cannot prepare a pipe");
  }
  return p;
}

// The pipe of one standard stream, when the spec asks for one.
host::Status open_pipe(bool asked, bool parent_reads, std::optional<Pipe>& pipe) {
  if (!asked) return {};
  auto p = make_pipe(parent_reads);
  if (!p) return host::fail(p.error());
  pipe = std::move(*p);
  return {};
}

// Follows the two-call pattern: the first call only reports the size to allocate. A null list_
// means initialization failed, and spawn checks for it. storage_ owns the memory the list lives
// in.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, count, 0, &size)) list_ = nullptr;
  }
  ~AttributeList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The job of the children that end with the program. Its handle is never
// closed: the system closes it when this process ends, and the job then ends
// every process in it.
host::Result<HANDLE> program_job() {
  // Created once, on the first call. A failure is kept too, so later calls fail at once without
  // trying again.
  static const HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);
    if (!h) return h;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(h);
      return HANDLE(nullptr);
    }
    return h;
  }();
  if (!job) return host::fail("cannot create the job of the program's children");
  return job;
}

}  // namespace

// For example, C:\Program Files\x.exe with the arguments a and an empty one gives "C:\Program
// Files\x.exe" a "".
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line;
  append_quoted(line, program);
  for (const auto& a : args) {
    line += L' ';
    append_quoted(line, a);
  }
  return line;
}

host::Result<std::unique_ptr<Child>> Win32Processes::spawn(const ProcessSpec& spec) {
  // The path is also passed as the application name, so the system never searches for the program.
  if (!spec.program.is_absolute()) return host::fail("not a full path: " + narrow(spec.program.wstring()));

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Opened inheritable because the handle list accepts only inheritable handles. It fills every
  // standard stream that is not piped.
  Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_device) return last_error("cannot open the null device");
  std::optional<Pipe> in, out, err;
  if (auto s = open_pipe(spec.pipe_stdin, false, in); !s) return host::fail(s.error());
  if (auto s = open_pipe(spec.pipe_stdout, true, out); !s) return host::fail(s.error());
  if (auto s = open_pipe(spec.pipe_stderr, true, err); !s) return host::fail(s.error());

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in ? in->child.get() : null_device.get();
  startup.StartupInfo.hStdOutput = out ? out->child.get() : null_device.get();
  startup.StartupInfo.hStdError = err ? err->child.get() : null_device.get();

  // The list may not name a handle twice.
  std::vector<HANDLE> handles;
  // With no pipes, all three streams are the null device, so the list holds one handle.
  for (HANDLE h : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError}) {
    if (std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
  }
  // One attribute: the handle list.
  AttributeList attributes(1);
  if (!attributes.get()) return last_error("cannot prepare the process attributes");
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                 handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return last_error("cannot prepare the process attributes");
  }
  startup.lpAttributeList = attributes.get();

  std::vector<std::wstring> wide_args;
  for (const auto& a : spec.args) wide_args.push_back(widen(a));
  const std::wstring program = spec.program.wstring();
  // CreateProcessW may modify the command-line buffer, so it gets a mutable copy.
  std::wstring line = command_line(program, wide_args);
  // With no working directory a null pointer is passed, and the child starts in this process's
  // current directory.
  const std::wstring dir = spec.working_dir ? spec.working_dir->wstring() : std::wstring();

  // Outermost first, as nested jobs require: a process joins the parent job
  // before the job nested in it, so that the inner job always holds a subset
  // of the outer one's processes. The program's job, which holds the
  // children of other calls too, is the outer one; the child's own is nested in it.
  std::vector<HANDLE> jobs;
  if (spec.end_with_program) {
    auto made = program_job();
    if (!made) return host::fail(made.error());
    jobs.push_back(*made);
  }
  Handle group;
  if (spec.own_group) {
    // Without the kill-on-close limit: closing our handle leaves it running.
    group = Handle(CreateJobObjectW(nullptr, nullptr));
    if (!group) return last_error("cannot create the job of " + narrow(program));
    jobs.push_back(group.get());
  }

  PROCESS_INFORMATION info{};
  // A child put in a job starts suspended, so it runs nothing (and starts no
  // process of its own) before it is in the job.
  const DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                      (jobs.empty() ? 0 : CREATE_SUSPENDED);
  // Inheritance must be on for the handle list to apply. Only the listed handles are inherited.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      spec.working_dir ? dir.c_str() : nullptr, &startup.StartupInfo, &info)) {
    return host::fail("cannot start " + narrow(program) + ": " +
                      hresult_text(HRESULT_FROM_WIN32(GetLastError())));
  }
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  bool placed = true;
  // After the first failed assignment no further job is tried, so the last error still belongs to
  // the failing call.
  for (HANDLE job : jobs) placed = placed && AssignProcessToJobObject(job, process.get());
  if (!placed || (!jobs.empty() && ResumeThread(thread.get()) == static_cast<DWORD>(-1))) {
    // Saved before TerminateProcess, which could overwrite it. The process is ended so that a
    // suspended or half-placed child does not remain.
    const DWORD code = GetLastError();
    TerminateProcess(process.get(), 1);
    return host::fail("cannot start " + narrow(program) + ": " + hresult_text(HRESULT_FROM_WIN32(code)));
  }
  // A stream without a pipe gets an empty Handle, which read and write report as not open.
  return std::unique_ptr<Child>(std::make_unique<Win32Child>(std::move(process), std::move(group),
                                                             in ? std::move(in->parent) : Handle(),
                                                             out ? std::move(out->parent) : Handle(),
                                                             err ? std::move(err->parent) : Handle()));
}

}  // namespace platform::win32
