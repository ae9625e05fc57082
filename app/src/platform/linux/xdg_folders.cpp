#include "platform/linux/xdg_folders.h"

#include <glib.h>

namespace platform::linux_desktop {

namespace {

std::optional<std::filesystem::path> resolved(const gchar* path) {
  if (!path || !*path) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> XdgFolders::local_app_data() { return resolved(g_get_user_data_dir()); }

// A user folder that the user-dirs configuration does not name is not
// resolvable (GLib falls back to the home folder only for the desktop).
std::optional<std::filesystem::path> XdgFolders::documents() {
  return resolved(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
}

std::optional<std::filesystem::path> XdgFolders::pictures() {
  return resolved(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
}

std::optional<std::filesystem::path> XdgFolders::desktop() {
  return resolved(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
}

std::filesystem::path XdgFolders::temp() { return g_get_tmp_dir(); }

std::optional<std::filesystem::path> XdgFolders::resource_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> XdgFolders::system_programs() { return std::filesystem::path("/usr/bin"); }

}  // namespace platform::linux_desktop
