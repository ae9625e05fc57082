#pragma once
// Files the program keeps for the user (history, notes, geometry): whole-file
// reads and writes, where a write never leaves a half-written file behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace platform {

struct DirEntry {
  std::string name;       // the file name alone, UTF-8
  bool is_file = false;   // a regular file (not a folder or anything else)
  int64_t modified = 0;   // last write, Unix seconds
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole file; none when it does not exist.
  virtual host::Result<std::optional<std::string>> read(const std::filesystem::path& path) = 0;
  // Replaces the file in one step: the bytes go to a temporary file beside it,
  // are flushed to disk and the temporary file is renamed over the old one.
  // On failure the old file is left as it was and no temporary file remains.
  virtual host::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) = 0;
  // Creates a new file with these bytes; false when the name is taken (the
  // existing file is left alone).
  virtual host::Result<bool> create_exclusive(const std::filesystem::path& path, std::string_view bytes) = 0;
  // Deletes a file; one that does not exist counts as deleted.
  virtual host::Status remove(const std::filesystem::path& path) = 0;
  // The entries of a folder, in no particular order.
  virtual host::Result<std::vector<DirEntry>> list(const std::filesystem::path& dir) = 0;
  // Creates a folder and the folders above it; an existing folder is success.
  virtual host::Status make_dirs(const std::filesystem::path& dir) = 0;
  // The size of a regular file in bytes; none when there is no such file.
  virtual host::Result<std::optional<uint64_t>> file_size(const std::filesystem::path& path) = 0;
  // Moves a file to another name in the same folder, replacing a file there.
  virtual host::Status rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The real file system of the system the program was built for.
FileSystem& system_file_system();

}  // namespace platform
