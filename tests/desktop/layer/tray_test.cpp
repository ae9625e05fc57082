// The tray icon's menu: items as given, their choice reported by id, and a
// new menu in place of the old one.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/app.h"
#include "host/assets.h"
#include "core/config.h"
#include "core/tray.h"
#include "platform/system.h"
#include "layer_env.h"

namespace {

using layer::backend;
using layer::sink;

// One menu item as the user sees it: its label and whether it can be chosen.
struct Shown {
  std::string label;  // "-" for a separator
  bool enabled;
};

// Takes the tray menu's children in their order. Only the list is freed, not the widgets, so the
// pointers are good only while that menu lives.
std::vector<GtkWidget*> items() {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(backend().tray()->menu()));
  for (GList* c = children; c; c = c->next) out.push_back(GTK_WIDGET(c->data));
  g_list_free(children);
  return out;
}

std::vector<Shown> shown() {
  std::vector<Shown> out;
  for (GtkWidget* item : items()) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      // Separators are recorded as "-" and counted as enabled, whatever their sensitivity.
      out.push_back({"-", true});
    } else {
      out.push_back({gtk_menu_item_get_label(GTK_MENU_ITEM(item)), static_cast<bool>(gtk_widget_get_sensitive(item))});
    }
  }
  return out;
}

TEST(Tray, MenuChoicesAreReportedByIdAndANewMenuReplacesTheOld) {
  host::TrayIconSpec spec;
  spec.id = "quab";
  spec.tooltip = "Pelmoran";
  // The entry with an empty id and label is expected back as a separator at index 1.
  spec.menu = {{"toggle", "Göster / Gizle", true}, {"", "", true}, {"quit", "Çıkış", false}};
  ASSERT_TRUE(backend().set_tray(spec));
  // The indicator host reads the picture by its path: the program's own.
  std::string icon;
  // Looks through the whole cache folder for the written icon; if more than one file has that
  // name, the last one read is kept.
  for (const auto& f : std::filesystem::recursive_directory_iterator(layer::scratch() / "cache")) {
    if (f.path().filename() == "pelmoran-tray.png") {
      std::ifstream in(f.path(), std::ios::binary);
      icon.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  // A missing asset compares as empty bytes instead of failing to produce a value.
  EXPECT_EQ(icon, host::find_asset("/quab.png").value_or(host::Asset{}).bytes);

  const auto first = shown();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].label, "Göster / Gizle");
  EXPECT_TRUE(first[0].enabled);
  EXPECT_EQ(first[1].label, "-");
  EXPECT_EQ(first[2].label, "Çıkış");
  EXPECT_FALSE(first[2].enabled);

  sink().clear();
  GtkWidget* old_toggle = items()[0];
  // The extra reference keeps the old item alive after the new menu replaces it, so activating it
  // later does not touch freed memory.
  g_object_ref(old_toggle);
  gtk_menu_item_activate(GTK_MENU_ITEM(old_toggle));
  // Nothing is pumped before this check, so the choice has to be reported during the activate call
  // itself.
  ASSERT_EQ(sink().of("tray").size(), 1u);
  EXPECT_EQ(sink().of("tray")[0].text, "toggle");

  ASSERT_TRUE(backend().set_tray_menu({{"log", "Günlük", true}}));
  ASSERT_EQ(shown().size(), 1u);
  sink().clear();
  gtk_menu_item_activate(GTK_MENU_ITEM(items()[0]));
  gtk_menu_item_activate(GTK_MENU_ITEM(old_toggle));  // gone with its menu
  g_object_unref(old_toggle);
  // A single report shows that only "log" reached the sink and the old item's activation gave
  // none.
  ASSERT_EQ(sink().of("tray").size(), 1u);
  EXPECT_EQ(sink().of("tray")[0].text, "log");
}

TEST(Tray, TheProgramsMenuShowsItsSevenEntriesInTurkishAtFirst) {
  host::ThreadPoolRunner runner;
  host::App app(pelmoran::app_config(), backend(), platform::system_platform(), runner);
  // The menu is built from a full App, so its labels come from the program's own configuration and
  // starting language.
  auto menu = pelmoran::build_tray_menu(app);
  ASSERT_TRUE(menu);
  ASSERT_TRUE(backend().set_tray(host::TrayIconSpec{"quab", "Pelmoran", *menu, false}));
  std::vector<std::string> labels;
  for (const auto& item : shown()) labels.push_back(item.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Göster / Gizle   (Ctrl+Alt+D)", "Ekran görüntüsü (Ctrl+Alt+S)",
                                              "Ördeği ortala", "QuabShots klasörü", "Log dosyasını aç", "-",
                                              "Çıkış"}));
}

}  // namespace
