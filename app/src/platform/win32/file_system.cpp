/*
 * Implements FileSystem over the Win32 file API as one static instance. Where an operation allows
 * it, a missing file or folder gives an empty result or success rather than an error. write_atomic
 * writes a randomly named sibling, flushes it and moves it over the target, so the target is
 * replaced only after the new bytes are on disk. create_exclusive writes in place, but only when
 * no file exists yet. Errors carry the system's text and the path.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <random>

#include "platform/win32/handle.h"
#include "platform/win32/listing.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

using win32::Handle;

// win32::last_error reads the thread's last error, so it must run before any other system call can
// change it.
host::Error last_error(const std::string& what, const std::filesystem::path& path) {
  return win32::last_error(what + " " + win32::narrow(path.native()));
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // Chunks of at most 1 GiB keep each length within a DWORD; a partial write advances by the
    // bytes written and loops.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::wstring temp_suffix() {
  // Each thread seeds its own generator once, so concurrent writers share no state. If two names
  // ever clash, CREATE_NEW fails rather than overwrite.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  wchar_t buf[24];
  swprintf(buf, 24, L".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return buf;
}

int64_t unix_seconds(const FILETIME& ft) {
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // 100 ns ticks since 1601-01-01.
  return static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
}

class Win32FileSystem final : public FileSystem {
 public:
  host::Result<std::optional<std::string>> read(const std::filesystem::path& path) override {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD err = GetLastError();
      // A missing file or folder is an empty optional, not an error. Other codes are put back with
      // SetLastError so last_error reports the original one.
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::optional<std::string>{};
      SetLastError(err);
      return last_error("cannot open", path);
    }
    std::string out;
    char buf[65536];
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return last_error("cannot read", path);
      if (n == 0) break;
      out.append(buf, n);
    }
    return std::optional<std::string>(std::move(out));
  }

  host::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) override {
    const std::wstring temp = path.native() + temp_suffix();
    {
      // Share mode 0 with CREATE_NEW keeps anyone else from opening the temporary file while it is
      // written.
      Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) return last_error("cannot create", temp);
      if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
        auto error = last_error("cannot write", temp);
        // The error text is captured first; the handle is then closed so DeleteFileW can remove a
        // file that was opened without delete sharing.
        file = Handle();
        DeleteFileW(temp.c_str());
        return error;
      }
    }
    // MOVEFILE_REPLACE_EXISTING overwrites the target; MOVEFILE_WRITE_THROUGH returns only after
    // the move has been flushed.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      auto error = last_error("cannot replace", path);
      DeleteFileW(temp.c_str());
      return error;
    }
    return host::Status::success();
  }

  host::Result<bool> create_exclusive(const std::filesystem::path& path, std::string_view bytes) override {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      // An existing file gives false, not an error.
      if (GetLastError() == ERROR_FILE_EXISTS) return false;
      return last_error("cannot create", path);
    }
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get())) {
      auto error = last_error("cannot write", path);
      file = Handle();
      // A file that could not be fully written is deleted, so a later call can create it afresh.
      DeleteFileW(path.c_str());
      return error;
    }
    return true;
  }

  host::Status remove(const std::filesystem::path& path) override {
    if (!DeleteFileW(path.c_str())) {
      const DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return host::Status::success();
      SetLastError(err);
      return last_error("cannot delete", path);
    }
    return host::Status::success();
  }

  host::Result<std::vector<DirEntry>> list(const std::filesystem::path& dir) override {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = (dir / L"*").native();
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      // ERROR_FILE_NOT_FOUND means nothing matched, which gives an empty list; any other failure
      // is an error.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};
      return last_error("cannot list", dir);
    }
    std::vector<DirEntry> out;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      out.push_back(DirEntry{win32::narrow(name), win32::listed_as_file(data.dwFileAttributes),
                             unix_seconds(data.ftLastWriteTime)});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return out;
  }

  host::Status make_dirs(const std::filesystem::path& dir) override {
    std::error_code ec;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(dir, ec);
    if (ec) return host::fail("cannot create " + win32::narrow(dir.native()) + ": " + ec.message());
    return host::Status::success();
  }

  host::Result<std::optional<uint64_t>> file_size(const std::filesystem::path& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD err = GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::optional<uint64_t>{};
      SetLastError(err);
      return last_error("cannot read", path);
    }
    // A folder has no file size and is reported as absent.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::optional<uint64_t>{};
    // The two 32-bit halves are joined: a high part of 1 and a low part of 0 give 4294967296.
    return std::optional<uint64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }

  host::Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return last_error("cannot rename", from);
    }
    return host::Status::success();
  }
};

}  // namespace

FileSystem& system_file_system() {
  // A function-local static is built on first use and shared by every caller.
  static Win32FileSystem files;
  return files;
}

}  // namespace platform
