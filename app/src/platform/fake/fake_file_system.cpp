/*
 * Wraps a real FileSystem so each operation first passes through enter, which logs "op path" and
 * returns the injected error for that op; with an error the real call is skipped and the disk is
 * left untouched, otherwise the call is forwarded unchanged.
 */
#include "platform/fake/fake_file_system.h"

#include <fstream>

namespace platform::fake {

std::optional<std::string> FakeFileSystem::enter(const char* op, const std::filesystem::path& path) {
  // Both calls and fail are touched only under this lock.
  std::lock_guard guard(lock);
  calls.push_back(std::string(op) + " " + path.string());
  auto it = fail.find(op);
  if (it == fail.end()) return std::nullopt;
  return it->second;
}

host::Result<std::optional<std::string>> FakeFileSystem::read(const std::filesystem::path& path) {
  if (auto error = enter("read", path)) return host::fail(*error);
  return real_.read(path);
}

host::Status FakeFileSystem::write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (auto error = enter("write_atomic", path)) return host::fail(*error);
  bool halfway;
  {
    std::lock_guard guard(lock);
    // Consumed under the lock, so one setting makes only one write_atomic fail halfway.
    halfway = std::exchange(fail_halfway, false);
  }
  if (halfway) {
    // What a crash leaves: a partial temporary file beside the untouched one.
    std::ofstream(path.string() + ".partial.tmp", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    return host::fail("No space left on device");
  }
  return real_.write_atomic(path, bytes);
}

host::Result<bool> FakeFileSystem::create_exclusive(const std::filesystem::path& path, std::string_view bytes) {
  if (auto error = enter("create_exclusive", path)) return host::fail(*error);
  return real_.create_exclusive(path, bytes);
}

host::Status FakeFileSystem::remove(const std::filesystem::path& path) {
  if (auto error = enter("remove", path)) return host::fail(*error);
  return real_.remove(path);
}

host::Result<std::vector<DirEntry>> FakeFileSystem::list(const std::filesystem::path& dir) {
  if (auto error = enter("list", dir)) return host::fail(*error);
  return real_.list(dir);
}

host::Status FakeFileSystem::make_dirs(const std::filesystem::path& dir) {
  if (auto error = enter("make_dirs", dir)) return host::fail(*error);
  return real_.make_dirs(dir);
}

host::Result<std::optional<uint64_t>> FakeFileSystem::file_size(const std::filesystem::path& path) {
  if (auto error = enter("file_size", path)) return host::fail(*error);
  return real_.file_size(path);
}

host::Status FakeFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Logged and matched by the source path only.
  if (auto error = enter("rename", from)) return host::fail(*error);
  return real_.rename(from, to);
}

}  // namespace platform::fake
