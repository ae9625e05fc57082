#pragma once
// One window of the program: a GTK top-level window holding a web view that
// shows one of the program's pages. Everything here runs on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/backend.h"
#include "platform/linux/backdrop.h"
#include "platform/linux/gobject.h"
#include "platform/linux/web_context.h"

namespace platform::linux_desktop {

// Holds one reference of a script message's reply. The last one let go
// without an answer answers with nothing.
struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    if (reply) webkit_script_message_reply_unref(reply);
  }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// What a window reports to its owner.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void window_moved(host::WindowId id, host::Point outer_position) = 0;
  virtual void window_resized(host::WindowId id, host::Size inner_size) = 0;
  virtual void window_focus(host::WindowId id, bool focused) = 0;
  // The user asked to close it (the window manager's close button).
  virtual void window_close_requested(host::WindowId id) = 0;
  // A message of the window's own page, already checked to come from the
  // program's origin.
  virtual void page_message(host::WindowId id, const std::string& text) = 0;
  // The page's web process ended, for the reason `why`; `reload` when the
  // page is to be loaded again (a crash, not the program's own ending of it).
  virtual void page_process_ended(host::WindowId id, const std::string& why, bool reload) = 0;
};

class WebWindow {
 public:
  // A window whose page runs in the web process of `related` when given
  // (one process for all the program's pages), else in a new one.
  static std::unique_ptr<WebWindow> create(host::WindowId id, const host::WindowOptions& options,
                                           const PageContext& context, WebKitWebView* related,
                                           WindowEvents& events);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Hides the window and stops every report from it; the widget itself goes
  // with this object, which its owner releases outside the signal that may be
  // running (a page message can destroy its own window).
  void retire();

  GtkWindow* gtk_window() const { return window_.get(); }
  WebKitWebView* web_view() const { return web_view_.get(); }
  void reload();
  unsigned long xid() const;

  void show();
  void hide();
  void set_focus();
  bool is_visible() const;
  bool is_focused() const;
  double scale_factor() const;
  host::Point inner_position() const;
  host::Point outer_position() const;
  host::Size inner_size() const;
  host::Size outer_size() const;
  void set_position(host::Position position);
  void set_size(host::Extent size);
  host::Status start_dragging();
  host::Status start_resize_east();
  host::Status set_ignore_cursor_events(bool ignore);
  // Hands a JSON text to the page interface; held back until the page can
  // take it (its interface script has run).
  void post(const std::string& json);
  // Sends the answer to the page's call `call_id` back through that call's
  // message; dropped when the page that asked is gone.
  void answer(double call_id, const std::string& json);
  bool awaits_answer(double call_id) const { return replies_.contains(call_id); }
  // The page says it is ready: its script runs and hears the keys itself.
  void page_says_ready() { page_hears_keys_ = true; }

 private:
  WebWindow(host::WindowId id, const host::WindowOptions& options, WindowEvents& events);
  void build(const PageContext& context, WebKitWebView* related);
  void connect_signals();
  void disconnect_signals();
  void page_ready();
  void hold_reply(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* context);
  void report_geometry();
  void make_backdrop();
  // The backdrop covers the window at `width` × `height` logical pixels.
  void fit_backdrop(int width, int height);
  GdkPoint pointer() const;

  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);

  const host::WindowId id_;
  const host::WindowOptions options_;
  WindowEvents& events_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> web_view_;
  bool connected_ = false;
  std::unique_ptr<XBackdrop> backdrop_;
  bool page_ready_ = false;
  bool page_hears_keys_ = false;  // since the page said it is ready
  std::vector<std::string> held_;  // messages waiting for the page
  // The page's calls waiting for their answer, by the page's call id; let go
  // (the page then hears nothing) when the page goes.
  std::map<double, ScriptReplyPtr> replies_;
  GObjectPtr<JSCContext> reply_context_;  // where answers are made into values
  std::optional<host::Point> last_position_;
  std::optional<host::Size> last_size_;
  // Where a hidden window comes back (logical): a shown window is placed by
  // the window manager unless the position is given again.
  std::optional<GdkPoint> hidden_at_;
};

}  // namespace platform::linux_desktop
