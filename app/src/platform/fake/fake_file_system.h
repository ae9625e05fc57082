#pragma once
// The file system as the tests see it: the real one underneath (the tests'
// own temporary folders), every call recorded, any operation made to fail.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform::fake {

class FakeFileSystem final : public FileSystem {
 public:
  explicit FakeFileSystem(FileSystem& real) : real_(real) {}

  // Operation name ("read", "write_atomic", "create_exclusive", "remove", "list",
  // "make_dirs", "file_size", "rename") -> error text. Guarded by `lock`.
  std::map<std::string, std::string> fail;
  // The next write_atomic writes half of its temporary file and then fails,
  // as a full disk or a crash would; the file itself keeps its old bytes.
  bool fail_halfway = false;
  std::vector<std::string> calls;  // "op path" in call order
  std::mutex lock;

  host::Result<std::optional<std::string>> read(const std::filesystem::path& path) override;
  host::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) override;
  host::Result<bool> create_exclusive(const std::filesystem::path& path, std::string_view bytes) override;
  host::Status remove(const std::filesystem::path& path) override;
  host::Result<std::vector<DirEntry>> list(const std::filesystem::path& dir) override;
  host::Status make_dirs(const std::filesystem::path& dir) override;
  host::Result<std::optional<uint64_t>> file_size(const std::filesystem::path& path) override;
  host::Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override;

 private:
  // Records the call; the injected error when the operation is set to fail.
  std::optional<std::string> enter(const char* op, const std::filesystem::path& path);
  FileSystem& real_;
};

}  // namespace platform::fake
