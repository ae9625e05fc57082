/*
 * Shows the tray icon as an Ayatana application indicator with a GTK menu whose items pass their
 * ids to a handler. create writes the icon picture first, because the indicator is given a folder
 * and an icon name, then builds the indicator and its menu and makes it active. set_menu may
 * replace the menu later; each item keeps its id as object data and reaches on_activate with the
 * Tray as user data. drop_menu cuts those links before destroying a menu, so no callback reaches
 * the Tray afterwards.
 */
#include "platform/linux/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <fstream>

#include "host/assets.h"
#include "host/panic.h"

namespace platform::linux_desktop {

namespace {

constexpr const char* kIconName = "pelmoran-tray";
constexpr const char* kItemKey = "pelmoran-item-id";

host::Status write_icon(const std::filesystem::path& dir) {
  auto picture = host::find_asset("/quab.png");
  if (!picture) return host::fail("the tray picture is missing from the program");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The file name must be the icon name plus .png for the indicator to find it in the folder;
  // trunc replaces an older picture.
  std::ofstream out(dir / (std::string(kIconName) + ".png"), std::ios::binary | std::ios::trunc);
  out.write(picture->bytes.data(), static_cast<std::streamsize>(picture->bytes.size()));
  // A failed open, write or folder creation all show up here.
  if (!out.flush()) return host::fail("cannot write the tray picture into " + dir.string());
  return {};
}

}  // namespace

host::Result<std::unique_ptr<Tray>> Tray::create(const std::string& indicator_id, const host::TrayIconSpec& spec,
                                                 const std::filesystem::path& icon_dir, MenuHandler on_menu) {
  if (auto written = write_icon(icon_dir); !written) return host::fail(written.error());
  std::unique_ptr<Tray> tray(new Tray(std::move(on_menu)));
  tray->indicator_ = adopt(app_indicator_new_with_path(indicator_id.c_str(), kIconName,
                                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str()));
  if (!tray->indicator_) return host::fail("the tray icon cannot be made");
  app_indicator_set_title(tray->indicator_.get(), spec.tooltip.c_str());
  // set_menu uses indicator_, so it must come after the null check.
  if (auto made = tray->set_menu(spec.menu); !made) return host::fail(made.error());
  app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

Tray::~Tray() {
  // Passive hides the icon before the indicator is released; the menu goes only after that.
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  indicator_.reset();
  drop_menu();
}

void Tray::drop_menu() {
  if (!menu_) return;
  gtk_container_foreach(
      GTK_CONTAINER(menu_.get()),
      [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); }, this);
  gtk_widget_destroy(GTK_WIDGET(menu_.get()));
  menu_.reset();
}

host::Status Tray::set_menu(const std::vector<host::TrayMenuItem>& items) {
  // sink takes over the new menu's floating reference.
  auto menu = sink(GTK_MENU(gtk_menu_new()));
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.separator()) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      // The id is copied and freed with the item, so the items vector need not outlive this call.
      g_object_set_data_full(G_OBJECT(widget), kItemKey, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), widget);
  }
  // The new menu is attached before the old one is destroyed, so the indicator never holds a
  // destroyed menu.
  app_indicator_set_menu(indicator_.get(), menu.get());
  drop_menu();
  menu_ = std::move(menu);
  return {};
}

void Tray::on_activate(GtkMenuItem* item, gpointer self) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemKey));
  if (!id) return;
  const std::string item_id(id);
  // The id was copied first, since the handler may call set_menu and destroy this item and its
  // data.
  host::run_guarded([&] { static_cast<Tray*>(self)->on_menu_(item_id); });
}

}  // namespace platform::linux_desktop
