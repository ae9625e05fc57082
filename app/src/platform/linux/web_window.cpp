#include "platform/linux/web_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/assets.h"
#include "host/page_protocol.h"
#include "host/panic.h"
#include "platform/linux/page_origin.h"
#include "platform/linux/x11.h"

namespace platform::linux_desktop {

namespace {

constexpr size_t kMaxHeld = 1024;

// X coordinates and sizes are 16-bit on the wire.
constexpr double kCoordMin = -32768;
constexpr double kCoordMax = 32767;

int logical_coord(double value, host::Unit unit, double scale) {
  const double v = unit == host::Unit::logical ? value : value / scale;
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, kCoordMin, kCoordMax)));
}

int logical_length(double value, host::Unit unit, double scale) {
  return std::max(1, logical_coord(value, unit, scale));
}

int32_t physical(int logical, double scale) { return static_cast<int32_t>(std::lround(logical * scale)); }

uint32_t physical_length(int logical, double scale) {
  return logical <= 0 ? 0u : static_cast<uint32_t>(std::lround(logical * scale));
}

GdkWMFunction allowed_functions(const host::WindowOptions& o) {
  unsigned f = GDK_FUNC_MOVE;
  if (o.resizable) f |= GDK_FUNC_RESIZE;
  if (o.minimizable) f |= GDK_FUNC_MINIMIZE;
  if (o.resizable && o.maximizable) f |= GDK_FUNC_MAXIMIZE;
  if (o.closable) f |= GDK_FUNC_CLOSE;
  return static_cast<GdkWMFunction>(f);
}

}  // namespace

WebWindow::WebWindow(host::WindowId id, const host::WindowOptions& options, WindowEvents& events)
    : id_(id), options_(options), events_(events) {}

std::unique_ptr<WebWindow> WebWindow::create(host::WindowId id, const host::WindowOptions& options,
                                             const PageContext& context, WebKitWebView* related,
                                             WindowEvents& events) {
  std::unique_ptr<WebWindow> window(new WebWindow(id, options, events));
  window->build(context, related);
  return window;
}

void WebWindow::build(const PageContext& context, WebKitWebView* related) {
  const auto& o = options_;
  // The toplevel list owns the window; this reference keeps the object valid
  // until this side lets go of it.
  window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* w = window_.get();
  gtk_window_set_title(w, o.title.c_str());
  gtk_window_set_decorated(w, o.decorations);
  gtk_window_set_deletable(w, o.closable);
  gtk_window_set_keep_above(w, o.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, o.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, o.skip_taskbar);
  gtk_window_set_focus_on_map(w, o.focused);
  gtk_window_set_accept_focus(w, o.focusable);
  // GTK keeps a window that is not resizable at the size its content asks
  // for; the program sizes its windows itself, so only the user's resizing
  // is withdrawn (through the window manager's functions, on realize).
  gtk_window_set_resizable(w, TRUE);

  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  gtk_window_set_default_size(w, logical_length(o.size.width, o.size.unit, scale),
                              logical_length(o.size.height, o.size.unit, scale));
  if (o.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = logical_length(o.min_size->width, o.min_size->unit, scale);
    geometry.min_height = logical_length(o.min_size->height, o.min_size->unit, scale);
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (o.position) {
    gtk_window_move(w, logical_coord(o.position->x, o.position->unit, scale),
                    logical_coord(o.position->y, o.position->unit, scale));
  } else if (o.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  if (o.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w)))) {
      gtk_widget_set_visual(GTK_WIDGET(w), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);
  }

  // The window's own still is drawn beneath the page (on_draw): GTK's
  // background must not cover it.
  if (o.backdrop) gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);

  content_ = adopt(webkit_user_content_manager_new());
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* bootstrap =
      webkit_user_script_new(host::page_bootstrap_script(o.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content_.get(), bootstrap);
  webkit_user_script_unref(bootstrap);
  // Each call's answer goes back as the reply to its message: the page gets
  // it as a value, where a script to run would have to be parsed first.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "pelmoran", nullptr);

  // Each view keeps its own content manager (its page's label and message
  // handler); a related view brings its process and its web context.
  gpointer view = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", context.settings(),
                                         "user-content-manager", content_.get(), nullptr)
                          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                         context.settings(), "user-content-manager", content_.get(), nullptr);
  web_view_ = retain(WEBKIT_WEB_VIEW(view));
  if (o.transparent || o.backdrop) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view_.get(), &clear);
  }
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(web_view_.get()));
  gtk_widget_show(GTK_WIDGET(web_view_.get()));
  // Keys typed into the window go to the page once the window has focus.
  gtk_widget_grab_focus(GTK_WIDGET(web_view_.get()));

  connect_signals();
  gtk_widget_realize(GTK_WIDGET(w));
  make_backdrop();
  webkit_web_view_load_uri(web_view_.get(), page_uri(o.page).c_str());
  if (o.visible) show();
}

// The still goes to the server once, as the X window's background: mapped,
// the window shows it before GTK or the page has drawn anything, with or
// without a compositor. GTK's drawing then copies it from there.
void WebWindow::make_backdrop() {
  if (!options_.backdrop) return;
  GtkWidget* w = GTK_WIDGET(window_.get());
  GdkVisual* visual = gtk_widget_get_visual(w);
  Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(w));
  const unsigned long window = xid();
  if (window == 0) return;
  backdrop_ = XBackdrop::create(display, window, gdk_x11_visual_get_xvisual(visual), gdk_visual_get_depth(visual),
                                *options_.backdrop);
  int width = 0, height = 0;
  gtk_window_get_size(window_.get(), &width, &height);
  fit_backdrop(width, height);
}

void WebWindow::fit_backdrop(int width, int height) {
  if (!backdrop_) return;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
  backdrop_->set_as_background(xid(), static_cast<unsigned>(std::max(0, width * scale)),
                               static_cast<unsigned>(std::max(0, height * scale)));
}

WebWindow::~WebWindow() {
  retire();
  gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void WebWindow::connect_signals() {
  GtkWidget* w = GTK_WIDGET(window_.get());
  g_signal_connect(w, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(w, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(content_.get(), "script-message-with-reply-received::pelmoran", G_CALLBACK(on_script_message),
                   this);
  WebKitWebView* view = web_view_.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  connected_ = true;
}

void WebWindow::disconnect_signals() {
  if (!connected_) return;
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  connected_ = false;
}

void WebWindow::retire() {
  disconnect_signals();
  gtk_widget_hide(GTK_WIDGET(window_.get()));
  held_.clear();
  replies_.clear();
}

unsigned long WebWindow::xid() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  return gdk ? GDK_WINDOW_XID(gdk) : 0;
}

// ---- State -------------------------------------------------------------------

void WebWindow::show() {
  GtkWindow* w = window_.get();
  if (hidden_at_) gtk_window_move(w, hidden_at_->x, hidden_at_->y);
  hidden_at_.reset();
  gtk_widget_show(GTK_WIDGET(w));
}

void WebWindow::hide() {
  GtkWindow* w = window_.get();
  if (!gtk_widget_get_visible(GTK_WIDGET(w))) return;
  GdkPoint at{};
  gtk_window_get_position(w, &at.x, &at.y);
  hidden_at_ = at;
  gtk_widget_hide(GTK_WIDGET(w));
}

void WebWindow::set_focus() {
  GtkWindow* w = window_.get();
  // A hidden window is not shown by being focused.
  if (!gtk_widget_get_visible(GTK_WIDGET(w))) return;
  gtk_widget_grab_focus(GTK_WIDGET(web_view_.get()));
  // Asked for outside any input event: the server's time stands for it, or
  // window managers that prevent focus stealing would refuse.
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  if (time == GDK_CURRENT_TIME && gdk) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(w, time);
}

bool WebWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_.get())); }

bool WebWindow::is_focused() const { return gtk_window_is_active(window_.get()); }

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())); }

// ---- Geometry ----------------------------------------------------------------
// GTK speaks logical pixels; the program physical ones unless it says
// otherwise. A window that is not on screen answers with what it was asked.

host::Point WebWindow::outer_position() const {
  int x = 0;
  int y = 0;
  if (hidden_at_) {
    x = hidden_at_->x;
    y = hidden_at_->y;
  } else {
    gtk_window_get_position(window_.get(), &x, &y);
  }
  const double s = scale_factor();
  return {physical(x, s), physical(y, s)};
}

host::Point WebWindow::inner_position() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) return outer_position();
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  const double s = scale_factor();
  return {physical(x, s), physical(y, s)};
}

host::Size WebWindow::inner_size() const {
  int w = 0;
  int h = 0;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (gdk && gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) {
    w = gdk_window_get_width(gdk);
    h = gdk_window_get_height(gdk);
  } else {
    gtk_window_get_size(window_.get(), &w, &h);
  }
  const double s = scale_factor();
  return {physical_length(w, s), physical_length(h, s)};
}

host::Size WebWindow::outer_size() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const double s = scale_factor();
  return {physical_length(frame.width, s), physical_length(frame.height, s)};
}

void WebWindow::set_position(host::Position p) {
  const double s = scale_factor();
  const int x = logical_coord(p.x, p.unit, s);
  const int y = logical_coord(p.y, p.unit, s);
  if (hidden_at_) hidden_at_ = GdkPoint{x, y};
  gtk_window_move(window_.get(), x, y);
}

void WebWindow::set_size(host::Extent size) {
  const double s = scale_factor();
  const int width = logical_length(size.width, size.unit, s), height = logical_length(size.height, size.unit, s);
  // Before the server maps it at that size, so that its first frame is black
  // beyond the still.
  fit_backdrop(width, height);
  gtk_window_resize(window_.get(), width, height);
}

// Where the pointer is now (logical, on the root): the drag starts from
// there, as from the press that asked for it.
GdkPoint WebWindow::pointer() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  GdkPoint at{};
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &at.x, &at.y);
  return at;
}

host::Status WebWindow::start_dragging() {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) return host::fail("the window is not shown");
  const GdkPoint at = pointer();
  gtk_window_begin_move_drag(window_.get(), GDK_BUTTON_PRIMARY, at.x, at.y, gtk_get_current_event_time());
  return {};
}

host::Status WebWindow::start_resize_east() {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) return host::fail("the window is not shown");
  const GdkPoint at = pointer();
  gtk_window_begin_resize_drag(window_.get(), GDK_WINDOW_EDGE_EAST, GDK_BUTTON_PRIMARY, at.x, at.y,
                               gtk_get_current_event_time());
  return {};
}

host::Status WebWindow::set_ignore_cursor_events(bool ignore) {
  const unsigned long window = xid();
  if (window == 0) return host::fail("the window has no X window");
  Display* display = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(window_.get())));
  if (ignore) {
    // An empty input region: the pointer falls through to what is below.
    XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  } else {
    XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
  }
  // Done when this returns: the next click already goes where it should.
  XSync(display, False);
  return {};
}

// ---- The page ----------------------------------------------------------------

void WebWindow::post(const std::string& json) {
  if (!page_ready_) {
    // A page that never comes up must not hold the program's memory.
    if (held_.size() >= kMaxHeld) held_.erase(held_.begin());
    held_.push_back(json);
    return;
  }
  webkit_web_view_evaluate_javascript(web_view_.get(), deliver_script(json).c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebWindow::answer(double call_id, const std::string& json) {
  auto it = replies_.find(call_id);
  if (it == replies_.end()) return;
  ScriptReplyPtr reply = std::move(it->second);
  replies_.erase(it);
  auto value = adopt(jsc_value_new_string(reply_context_.get(), json.c_str()));
  webkit_script_message_reply_return_value(reply.get(), value.get());
}

void WebWindow::hold_reply(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto call = host::protocol::parse_call(text);
  if (!call) return;  // not a call: nothing will answer it
  if (reply_context_.get() != context) reply_context_ = retain(context);
  // A second call under the same id takes the place of the first, which then
  // hears nothing (the page interface never sends one).
  replies_[call->id] = ScriptReplyPtr(webkit_script_message_reply_ref(reply));
}

void WebWindow::page_ready() {
  if (page_ready_) return;
  page_ready_ = true;
  auto held = std::move(held_);
  held_.clear();
  for (const auto& json : held) post(json);
}

void WebWindow::report_geometry() {
  const host::Point position = outer_position();
  const host::Size size = inner_size();
  if (last_position_ != position) {
    last_position_ = position;
    events_.window_moved(id_, position);
  }
  if (last_size_ != size) {
    last_size_ = size;
    events_.window_resized(id_, size);
  }
}

// ---- Signals -----------------------------------------------------------------

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  host::run_guarded([&] {
    w->fit_backdrop(event->width, event->height);
    w->report_geometry();
  });
  return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  host::run_guarded([&] { w->events_.window_focus(w->id_, true); });
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  host::run_guarded([&] { w->events_.window_focus(w->id_, false); });
  return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  host::run_guarded([&] { w->events_.window_close_requested(w->id_); });
  return TRUE;  // the owner destroys it
}

void WebWindow::on_realize(GtkWidget* widget, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  gdk_window_set_functions(gtk_widget_get_window(widget), allowed_functions(w->options_));
  // The geometry it starts with is not a change.
  w->last_position_ = w->outer_position();
  w->last_size_ = w->inner_size();
}

// Beneath the children: the web view draws the page over it.
gboolean WebWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (w->backdrop_) w->backdrop_->paint(cr, gtk_widget_get_scale_factor(widget));
  return FALSE;
}

// Until the page says it is ready, nothing of the page may hear Escape (its
// script may still be loading, or may have failed before it set up its
// keys): the window closes itself, as the page would.
gboolean WebWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (!w->options_.escape_closes_while_loading || w->page_hears_keys_ || event->keyval != GDK_KEY_Escape) return FALSE;
  host::run_guarded([&] { w->events_.window_close_requested(w->id_); });
  return TRUE;
}

// A message left without an answer here is answered with nothing once WebKit
// lets go of its reply.
gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // The sender is this window's web view; it counts only while that shows a
  // page of the program.
  const char* uri = webkit_web_view_get_uri(w->web_view_.get());
  if (!uri || !is_page_uri(uri)) return TRUE;
  if (!jsc_value_is_string(value)) return TRUE;
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return TRUE;
  host::run_guarded([&] {
    // Held before the call runs: an answer may come before this returns.
    w->hold_reply(text.get(), reply, jsc_value_get_context(value));
    w->page_ready();
    w->events_.page_message(w->id_, text.get());
  });
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_page_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    w->page_ready_ = false;
    w->page_hears_keys_ = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    w->replies_.clear();  // the page that asked is gone
  } else if (event == WEBKIT_LOAD_FINISHED) {
    host::run_guarded([&] { w->page_ready(); });
  }
}

// No browser menu (reload, back) over the program's pages, unless the
// inspector was asked for.
gboolean WebWindow::on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) {
  return !webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->replies_.clear();
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: w->events_.page_process_ended(w->id_, "the web process crashed", true); break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      w->events_.page_process_ended(w->id_, "the web process exceeded its memory limit", true);
      break;
    default: w->events_.page_process_ended(w->id_, "the web process was ended", false); break;
  }
}

void WebWindow::reload() { webkit_web_view_reload(web_view_.get()); }

}  // namespace platform::linux_desktop
