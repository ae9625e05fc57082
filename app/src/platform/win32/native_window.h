#pragma once
// One top-level window of the program, created from its options.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/backend.h"
#include "platform/win32/backdrop_picture.h"
#include "platform/win32/owned.h"
#include "platform/win32/web_view_host.h"

namespace platform::win32 {

// What a window reports to its owner, on the main thread.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void window_moved(host::WindowId id, host::Point outer_position) = 0;
  virtual void window_resized(host::WindowId id, host::Size inner_size) = 0;
  virtual void window_focus(host::WindowId id, bool focused) = 0;
  // A message of the window's page, called from inside the web view's own
  // event: the owner hands it on later, from its loop.
  virtual void page_message(host::WindowId id, const std::string& text) = 0;
  // The page's process failed, called from inside the web view's own event.
  virtual void page_failed(host::WindowId id, PageFailure failure) = 0;
  virtual void window_destroyed(host::WindowId id) = 0;
  // The window handle is gone (its last message); the object may be released
  // but not while this call is on the stack.
  virtual void window_gone(host::WindowId id) = 0;
};

class NativeWindow {
 public:
  // The window alone: its page comes later (page_coming, page_arrived).
  static host::Result<std::unique_ptr<NativeWindow>> create(host::WindowId id, const host::WindowOptions& options,
                                                            WindowEvents& events);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  HWND hwnd() const { return window_.get(); }
  // What a web view for this window's page is made from; its stored data
  // goes into `web_data`.
  WebViewRequest page_request(const std::filesystem::path& web_data);
  // The page's web view is on its way: the one there is closed, and one
  // still on its way given up.
  void page_coming(std::unique_ptr<WebViewCreation> creation);
  // The page's web view is there; none when no page can be shown.
  void page_arrived(std::unique_ptr<WebView> web_view);
  bool page_pending() const { return creation_ != nullptr; }
  // None until the page's web view exists, when no page can be shown, and
  // again once the window is destroyed.
  WebView* web_view() { return web_view_.get(); }
  // Closes the page's web view, or gives up the one on its way; the window
  // stands without it.
  void drop_page();
  // Loads the page again (its renderer failed): it is not ready until it says so.
  void reload_page();
  // The page says its own key handling is in place.
  void page_ready() { page_ready_ = true; }

  host::Status show();
  host::Status hide();
  host::Status close();
  host::Status set_focus();
  bool is_visible() const;
  bool is_focused() const;
  double scale_factor() const;
  host::Point inner_position() const;
  host::Point outer_position() const;
  host::Size inner_size() const;
  host::Size outer_size() const;
  host::Status set_position(host::Position position);
  host::Status set_size(host::Extent size);
  // One SetWindowPos; logical values at the scale of the monitor the window is on.
  host::Status set_bounds(host::Position position, host::Extent size);
  host::Status start_dragging();
  host::Status start_resize_east();
  host::Status set_ignore_cursor_events(bool ignore);

 private:
  NativeWindow(host::WindowId id, const host::WindowOptions& options, WindowEvents& events);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The outer size that gives `inner` physical pixels of client area at `dpi`.
  SIZE outer_for_inner(SIZE inner, UINT dpi) const;
  host::Status start_system_drag(WPARAM hit_test);
  void paint_backdrop();
  // Escape was pressed: closes the window while its page is not ready, when
  // its options ask for it. True when it did.
  bool close_on_escape();

  const host::WindowId id_;
  const host::WindowOptions options_;
  WindowEvents& events_;
  std::unique_ptr<WebView> web_view_;
  std::unique_ptr<WebViewCreation> creation_;  // the page's web view on its way
  // Set while set_bounds places the window: the bounds it gives are already
  // those of the monitor the window lands on, and a scale change on the way
  // must not scale them again.
  bool placing_ = false;
  // Drawn in the window's own painting; none without a backdrop.
  std::optional<BackdropPicture> backdrop_;
  bool painting_ = false;  // within BeginPaint
  // Its page has said it is ready: its script runs and hears the keys itself.
  bool page_ready_ = false;
  WindowHandle window_;
};

}  // namespace platform::win32
