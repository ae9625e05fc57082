#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pelmoran {

// A note window's geometry: outer top-left corner and inner size, logical pixels.
struct Meta {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool open = false;
};

struct NotesStore {
  std::filesystem::path dir;
  std::filesystem::path meta_path;
  std::map<std::string, Meta> map;  // ids ascending byte by byte
};

struct NotesStoreSlot {
  std::mutex lock;
  std::optional<NotesStore> store;
};
extern NotesStoreSlot NOTES_STORE;

// The map of a notes.json text; none when any part of it is invalid.
std::optional<std::map<std::string, Meta>> parse_notes_meta(const std::string& text);

// Setup's load: creates the notes folder, reads the geometry file (an empty
// map when it is missing or invalid) and installs the store.
void load_notes_store(const std::filesystem::path& notes_dir, const std::filesystem::path& meta_path);

}  // namespace pelmoran
