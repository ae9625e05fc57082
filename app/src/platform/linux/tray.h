#pragma once
// The tray icon through the desktop's status-notifier host (Ayatana
// application indicator). The indicator only offers its menu: it does not
// report clicks on the icon itself.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/linux/gobject.h"

typedef struct _AppIndicator AppIndicator;

namespace platform::linux_desktop {

class Tray {
 public:
  using MenuHandler = std::function<void(const std::string& item_id)>;

  // `icon_dir` receives the icon picture, which the indicator host reads by
  // its path.
  static host::Result<std::unique_ptr<Tray>> create(const std::string& indicator_id, const host::TrayIconSpec& spec,
                                                    const std::filesystem::path& icon_dir, MenuHandler on_menu);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  host::Status set_menu(const std::vector<host::TrayMenuItem>& items);
  GtkMenu* menu() const { return menu_.get(); }

 private:
  explicit Tray(MenuHandler on_menu) : on_menu_(std::move(on_menu)) {}
  static void on_activate(GtkMenuItem* item, gpointer self);
  void drop_menu();

  MenuHandler on_menu_;
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkMenu> menu_;
};

}  // namespace platform::linux_desktop
