/*
 * Provides the program's FileSystem through POSIX calls, as one shared PosixFileSystem that
 * system_file_system returns. Failures become host errors that carry the strerror text and the
 * errno number. Writes that must survive a crash are fsynced before they count. write_atomic goes
 * through a randomly named temporary file beside the target and then a rename, and both kinds of
 * rename sync the destination folder afterwards. Absence is an ordinary answer: read and file_size
 * give none, create_exclusive gives false and remove succeeds.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/linux/fd.h"

namespace platform {

namespace {

host::Error errno_error(const std::string& what, int err) {
  return host::fail(what + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")");
}

// Loops because a write may take only part of the bytes, and retries a call that a signal
// interrupted.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string temp_suffix() {
  // Each thread has its own generator, seeded once, so threads share no state. The name is "."
  // plus 16 hex digits plus ".tmp", 21 characters, which fits buf.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[24];
  std::snprintf(buf, sizeof buf, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  return buf;
}

// Makes a rename in `dir` durable.
void sync_dir(const std::filesystem::path& dir) {
  // A bare file name has an empty parent, which stands for the current folder. A failure to open
  // or sync the folder is ignored.
  linux_desktop::Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) ::fsync(d.get());
}

class PosixFileSystem final : public FileSystem {
 public:
  host::Result<std::optional<std::string>> read(const std::filesystem::path& path) override {
    linux_desktop::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
      // A missing file is not an error: it reads as none, while an empty file reads as an empty
      // string.
      if (errno == ENOENT) return std::optional<std::string>{};
      return errno_error("cannot open " + path.string(), errno);
    }
    std::string out;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno_error("cannot read " + path.string(), errno);
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return std::optional<std::string>(std::move(out));
  }

  host::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) override {
    // The temporary file sits beside the target so the rename stays on one file system. O_EXCL
    // keeps it from opening a file that already exists.
    const auto temp = std::filesystem::path(path.string() + temp_suffix());
    {
      linux_desktop::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (!fd) return errno_error("cannot create " + temp.string(), errno);
      // The data is synced before the rename, so the target never names unwritten data. errno is
      // saved first because unlink may change it.
      if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return errno_error("cannot write " + temp.string(), err);
      }
    }
    // rename replaces any existing target in one step, so readers see either the old content or
    // the new one, never a mix of both.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      return errno_error("cannot replace " + path.string(), err);
    }
    sync_dir(path.parent_path());
    return host::Status::success();
  }

  host::Result<bool> create_exclusive(const std::filesystem::path& path, std::string_view bytes) override {
    linux_desktop::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) {
      if (errno == EEXIST) return false;
      return errno_error("cannot create " + path.string(), errno);
    }
    // On a failed write, the half-written file is removed so that a later create can claim the
    // name.
    if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
      const int err = errno;
      ::unlink(path.c_str());
      return errno_error("cannot write " + path.string(), err);
    }
    return true;
  }

  host::Status remove(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno_error("cannot delete " + path.string(), errno);
    return host::Status::success();
  }

  host::Result<std::vector<DirEntry>> list(const std::filesystem::path& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errno_error("cannot list " + dir.string(), errno);
    std::vector<DirEntry> out;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // The stat follows symbolic links, so a link to a regular file counts as a file. An entry
      // removed after readdir listed it is skipped.
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;  // gone meanwhile
      out.push_back(DirEntry{name, S_ISREG(st.st_mode), static_cast<int64_t>(st.st_mtim.tv_sec)});
    }
    ::closedir(d);
    return out;
  }

  host::Status make_dirs(const std::filesystem::path& dir) override {
    std::error_code ec;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) return host::fail("cannot create " + dir.string() + ": " + ec.message());
    return host::Status::success();
  }

  host::Result<std::optional<uint64_t>> file_size(const std::filesystem::path& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return std::optional<uint64_t>{};
      return errno_error("cannot read " + path.string(), errno);
    }
    // A folder or any other non-regular file reports no size, just like a missing one.
    if (!S_ISREG(st.st_mode)) return std::optional<uint64_t>{};
    return std::optional<uint64_t>(static_cast<uint64_t>(st.st_size));
  }

  host::Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error("cannot rename " + from.string(), errno);
    // Only the destination's folder is synced.
    sync_dir(to.parent_path());
    return host::Status::success();
  }
};

}  // namespace

FileSystem& system_file_system() {
  static PosixFileSystem files;
  return files;
}

}  // namespace platform
