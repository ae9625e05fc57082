/*
 * Implements the note commands on the shared NOTES_STORE. Each note is a file "not-<id>.txt" in
 * the store's folder, and the store's map holds each note's geometry and open flag, which is saved
 * to the meta file after each change. Every command checks the id first, does its store and file
 * work under NOTES_STORE.lock, and leaves logging and window work until after the lock is
 * released. New ids come from the local time, with a numeric suffix when that id is taken. Deleted
 * ids are remembered for the session, so reads and writes for them fail and note_new never reuses
 * them. notes_list builds its rows from the files on disk, newest first.
 */
#include "notes/note_commands.h"

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "host/app.h"
#include "log/log.h"
#include "notes/note_window.h"
#include "notes/store.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace pelmoran {

// Stops after two non-blank lines or at the end of the text: "\n  Shop \r\nmilk\nbread" gives the
// title "Shop" and the preview "milk".
NoteHeading note_heading(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The trailing '\r' is dropped here only when a '\n' follows it.
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    line = trim_white_space(line);
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string::npos || lines.size() == 2) break;
    start = end + 1;
  }
  NoteHeading out;
  out.title = lines.empty() ? "Boş not" : utf8_prefix(lines[0], 40);
  if (lines.size() > 1) out.preview = utf8_prefix(lines[1], 60);
  return out;
}

namespace {

using host::Json;

platform::FileSystem& files_of(CommandContext& ctx) { return ctx.app->platform().files; }

std::string label_of(const std::string& id) { return "note-" + id; }

// The id the note file's name holds: "not-" + id + ".txt"; none otherwise.
std::optional<std::string> id_of_file(const std::string& name) {
  const std::string prefix = "not-", suffix = ".txt";
  // The name must be longer than prefix plus suffix, so "not-.txt" with its empty id is rejected.
  if (name.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  std::string id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (!valid_note_id(id)) return std::nullopt;
  return id;
}

Answer note_new(CommandContext& ctx, std::optional<double> x, std::optional<double> y) {
  auto& files = files_of(ctx);
  // A time stamp in the %Y%m%d-%H%M%S layout. The valid_note_id check below fails the command when
  // the clock text is unusable.
  const std::string base = ctx.app->platform().clock.local_time_text("%Y%m%d-%H%M%S");
  std::string id;
  host::Status saved;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (!NOTES_STORE.store) return host::fail("not oluşturulamadı");
    auto& store = *NOTES_STORE.store;
    if (!valid_note_id(base)) return host::fail("not oluşturulamadı: saat okunamadı");
    // The folder is made before any file is created in it.
    if (auto made = files.make_dirs(store.dir); !made) return host::fail("not oluşturulamadı: " + made.error());
    // The suffix always goes on the base id: base, base_2, base_3, ...
    std::string candidate = base;
    // Ids that are in the map or in deleted are skipped without touching the disk. A
    // create_exclusive answer of false means the file exists and the next suffix is tried, while
    // an error aborts. For example, if base is taken and base_2 is deleted, the new id is base_3.
    for (int n = 2;; ++n) {
      if (!store.map.count(candidate) && !store.deleted.count(candidate)) {
        // Created only when no file of that name exists, so nothing is ever truncated.
        auto created = files.create_exclusive(note_file_path(store.dir, candidate), "");
        if (!created) return host::fail("not oluşturulamadı: " + created.error());
        if (*created) break;
      }
      candidate = base + "_" + std::to_string(n);
    }
    id = candidate;
    // A new note sits at the given point, or at 240, 240, measures 220 by 96, and is open. The
    // meta file is saved while the lock is still held.
    store.map[id] = Meta{x.value_or(240.0), y.value_or(240.0), 220.0, 96.0, true};
    saved = save_note_geometry(files, store);
  }
  log_unsaved_geometry(saved);
  // Called after the lock is released: open_note_window takes NOTES_STORE.lock itself, and
  // std::mutex is not recursive.
  auto opened = open_note_window(*ctx.app, id, true);
  if (!opened) return host::fail(opened.error());
  return Json(id);
}

Answer note_open(CommandContext& ctx, std::string id) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  auto opened = open_note_window(*ctx.app, id, true);
  if (!opened) return host::fail(opened.error());
  return Json();
}

Answer note_close(CommandContext& ctx, std::string id) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  // The note is marked closed in the store before its window is destroyed.
  set_note_open(files_of(ctx), id, false);
  if (auto w = ctx.app->get_window(label_of(id))) (void)w->destroy();
  return Json();
}

void destroy_note_later(host::App& app, const std::string& label) {
  app.spawn_thread([&app, label] {
    app.platform().clock.sleep_for(std::chrono::milliseconds(500));
    if (auto w = app.get_window(label)) (void)w->destroy();
  });
}

Answer note_delete(CommandContext& ctx, std::string id) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  auto& files = files_of(ctx);
  host::Status saved;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    // Without a store, nothing is trashed, yet the command still closes any open window and
    // answers success.
    if (NOTES_STORE.store) {
      auto& store = *NOTES_STORE.store;
      // Into the wastebasket, so that one click never loses the text for
      // good. A file that stays would come back in the list: nothing is
      // forgotten then.
      auto removed = ctx.app->platform().shell.move_to_trash(note_file_path(store.dir, id));
      // A failed move returns before the map changes, so the note stays listed.
      if (!removed) return host::fail("not silinemedi: " + removed.error());
      store.map.erase(id);
      // Recording the id in deleted makes note_read and note_write fail for it, keeps note_new
      // from reusing it, and makes set_note_open ignore it.
      store.deleted.insert(id);
      saved = save_note_geometry(files, store);
    }
  }
  log_unsaved_geometry(saved);
  const std::string label = label_of(id);
  if (ctx.app->get_window(label)) {
    ctx.app->emit("note://bye", Json(id));
    destroy_note_later(*ctx.app, label);
  }
  return Json();
}

// The note's text; an error when it cannot be read, so that the page never
// takes a note it could not read for an empty one and writes over it. A
// missing file is an empty note: there is nothing to write over.
Answer note_read(CommandContext& ctx, std::string id) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  std::lock_guard lock(NOTES_STORE.lock);
  if (!NOTES_STORE.store) return host::fail("not deposu yok");
  const auto& store = *NOTES_STORE.store;
  // A deleted id fails even if its file is still on disk.
  if (store.deleted.count(id)) return host::fail("not okunamadı: not silindi");
  auto read = files_of(ctx).read(note_file_path(store.dir, id));
  if (!read) return host::fail("not okunamadı: " + read.error());
  // An empty optional means the file is missing, which counts as an empty note.
  if (!*read) return Json("");
  if (!is_valid_utf8(**read)) return host::fail("not okunamadı: metin UTF-8 değil");
  return Json(std::move(**read));
}

Answer note_write(CommandContext& ctx, std::string id, std::string text) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  auto& files = files_of(ctx);
  host::Status written;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (!NOTES_STORE.store) return host::fail("not deposu yok");
    const auto& store = *NOTES_STORE.store;
    if (store.deleted.count(id)) return host::fail("not silindi");
    // The folder may have been removed meanwhile.
    written = files.make_dirs(store.dir);
    if (written) written = files.write_atomic(note_file_path(store.dir, id), text);
  }
  if (!written) {
    write_log("WARN", "not kaydedilemedi (" + id + "): " + written.error());
    return host::fail(written.error());
  }
  return Json();
}

Answer note_geom(CommandContext& ctx, std::string id, double x, double y, double w, double h) {
  if (!valid_note_id(id)) return host::fail(kInvalidNote);
  std::optional<host::Status> saved;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    // Geometry for an unknown note, or when there is no store, is dropped and still answers
    // success.
    if (!NOTES_STORE.store) return Json();
    auto& store = *NOTES_STORE.store;
    auto it = store.map.find(id);
    if (it == store.map.end()) return Json();
    it->second.x = x;
    it->second.y = y;
    it->second.w = w;
    it->second.h = h;
    saved = save_note_geometry(files_of(ctx), store);
  }
  // saved is always set here, since both early returns come before the assignment.
  log_unsaved_geometry(*saved);
  return Json();
}

Answer notes_list(CommandContext& ctx) {
  auto& files = files_of(ctx);
  struct Row {
    Json summary;
    int64_t modified;
  };
  std::vector<Row> rows;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (!NOTES_STORE.store) return Json::array();
    const auto& store = *NOTES_STORE.store;
    auto listed = files.list(store.dir);
    // A folder that cannot be listed gives an empty list, not an error.
    if (!listed) return Json::array();
    for (const auto& entry : *listed) {
      if (!entry.is_file) continue;
      auto id = id_of_file(entry.name);
      if (!id) continue;
      std::string text;
      // A file that cannot be read or is not valid UTF-8 is listed with empty text, and so gets
      // the title "Boş not".
      if (auto read = files.read(store.dir / entry.name); read && *read && is_valid_utf8(**read)) text = **read;
      const NoteHeading heading = note_heading(text);
      // Negative times are clamped to 0 before the unsigned conversion.
      const int64_t modified = std::max<int64_t>(entry.modified, 0);
      auto it = store.map.find(*id);
      Json summary = Json::object();
      summary["id"] = *id;
      summary["title"] = heading.title;
      summary["preview"] = heading.preview;
      summary["modified"] = static_cast<uint64_t>(modified);
      // A note is open only when the map holds it and its flag is set; a file without an entry
      // shows as closed.
      summary["open"] = it != store.map.end() && it->second.open;
      rows.push_back({std::move(summary), modified});
    }
  }
  // The sort is stable, so notes with equal times keep the order in which the folder was listed.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.modified > b.modified; });
  Json out = Json::array();
  for (auto& row : rows) out.push_back(std::move(row.summary));
  return out;
}

Answer open_notes_folder(CommandContext& ctx) {
  std::filesystem::path dir;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (!NOTES_STORE.store) return host::fail("klasör yok");
    // The path is copied, so the shell call runs without the lock.
    dir = NOTES_STORE.store->dir;
  }
  (void)files_of(ctx).make_dirs(dir);
  auto opened = ctx.app->platform().shell.open_folder(dir);
  if (!opened) return host::fail(opened.error());
  return Json();
}

}  // namespace

std::vector<CommandSpec> note_commands() {
  return {
      command("note_new", Mode::task, note_new, arg<std::optional<double>>("x"), arg<std::optional<double>>("y")),
      command("note_open", Mode::task, note_open, arg<std::string>("id")),
      command("note_close", Mode::task, note_close, arg<std::string>("id")),
      command("note_delete", Mode::task, note_delete, arg<std::string>("id")),
      command("note_read", Mode::task, note_read, arg<std::string>("id")),
      command("note_write", Mode::task, note_write, arg<std::string>("id"), arg<std::string>("text")),
      command("note_geom", Mode::task, note_geom, arg<std::string>("id"), arg<double>("x"), arg<double>("y"),
              arg<double>("w"), arg<double>("h")),
      command("notes_list", Mode::task, notes_list),
      command("open_notes_folder", Mode::task, open_notes_folder),
  };
}

}  // namespace pelmoran
