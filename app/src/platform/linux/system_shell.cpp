#include "platform/linux/system_shell.h"

#include <gio/gio.h>

#include "platform/linux/gobject.h"

namespace platform::linux_desktop {

namespace {

// xdg-open with the target as its one argument; does not wait for it.
host::Status xdg_open(const std::string& target, const std::string& what) {
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
  GError* raw = nullptr;
  const gboolean started = g_spawn_async(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (!started) return host::fail("cannot open " + what + ": " + (error ? error->message : "xdg-open did not start"));
  return {};
}

// The handler the desktop associates with the address; xdg-open when GIO
// knows none.
host::Status open_uri(const std::string& uri, const std::string& fallback_target, const std::string& what) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return {};
  GErrorPtr error(raw);
  return xdg_open(fallback_target, what);
}

}  // namespace

host::Status SystemShell::open_text_file(const std::filesystem::path& file) {
  // The plain text editor, whatever the file's own type (a log is text/x-log).
  if (auto editor = adopt(g_app_info_get_default_for_type("text/plain", FALSE))) {
    auto target = adopt(g_file_new_for_path(file.c_str()));
    GList files{target.get(), nullptr, nullptr};
    GError* raw = nullptr;
    if (g_app_info_launch(editor.get(), &files, nullptr, &raw)) return {};
    GErrorPtr error(raw);
  }
  return xdg_open(std::filesystem::absolute(file).string(), "the text file");
}

host::Status SystemShell::open_url(const std::string& url) {
  // Only web addresses: anything else could name a program or a file to run.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return host::fail("not a web address: " + url);
  return open_uri(url, url, "the address");
}

host::Status SystemShell::open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return host::fail("not a folder: " + folder.string());
  GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(folder).c_str(), nullptr, nullptr));
  if (!uri) return host::fail("not a folder: " + folder.string());
  return open_uri(uri.get(), std::filesystem::absolute(folder).string(), "the folder");
}

host::Status SystemShell::move_to_trash(const std::filesystem::path& file) {
  auto target = adopt(g_file_new_for_path(file.c_str()));
  GError* raw = nullptr;
  if (g_file_trash(target.get(), nullptr, &raw)) return {};
  GErrorPtr error(raw);
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return {};
  // Only a file whose place has no trash is deleted outright.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    GError* deleting = nullptr;  // GLib writes only into an empty slot
    if (g_file_delete(target.get(), nullptr, &deleting)) return {};
    error.reset(deleting);
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) return {};
  }
  return host::fail("cannot move " + file.string() + " to the trash: " + error->message);
}

}  // namespace platform::linux_desktop
