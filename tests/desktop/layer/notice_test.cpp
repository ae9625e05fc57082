// A notice to the user: shown at once, not waited for, gone when answered.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include "layer_env.h"

namespace {

GtkWidget* notice_titled(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
    if (GTK_IS_MESSAGE_DIALOG(w->data) && t && title == t) found = GTK_WIDGET(w->data);
  }
  g_list_free(all);
  return found;
}

TEST(Notice, IsShownWithoutWaitingAndGoesWhenAnswered) {
  layer::backend().notify_user("Pelmoran", "needs 100% of the \"web view\"");
  GtkWidget* notice = notice_titled("Pelmoran");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(layer::pump_until([&] { return gtk_widget_get_mapped(notice); }));
  gchar* text = nullptr;
  g_object_get(notice, "text", &text, nullptr);
  EXPECT_STREQ(text, "needs 100% of the \"web view\"");
  g_free(text);

  gtk_dialog_response(GTK_DIALOG(notice), GTK_RESPONSE_OK);
  EXPECT_TRUE(layer::pump_until([] { return notice_titled("Pelmoran") == nullptr; }));
}

}  // namespace
