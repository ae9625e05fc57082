/*
 * Builds the notification-area icon. create makes a hidden top-level window whose messages reach
 * on_message, then loads the icon and menu. It then hands add, delete and retry-timer callbacks to
 * a TrayPresence, which decides when the icon goes in. Mouse input on the icon arrives as
 * kIconMessage and is reported to the icon handler; a right-button release, or a left one when the
 * spec asks, opens the popup menu. The menu's chosen command number maps back to an item id. A
 * TaskbarCreated broadcast reloads the icon and lets the presence add it again.
 */
#include "platform/win32/tray.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/resources/resource_ids.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"Pelmoran.Tray";
// WM_APP + 1 lies in the range kept for the application, so it cannot clash with the system
// messages the hidden window also receives.
constexpr UINT kIconMessage = WM_APP + 1;
// The shell tells icons apart by window and this id, so the add and the delete must carry the same
// value.
constexpr UINT kIconId = 1;

template <size_t N>
void copy_text(wchar_t (&to)[N], const std::string& from) {
  const std::wstring wide = widen(from);
  // Clipping to N - 1 leaves room for the terminator: szTip's 128 units hold at most 127
  // characters of tooltip.
  const size_t n = std::min(wide.size(), N - 1);
  wide.copy(to, n);
  to[n] = L'\0';
}

}  // namespace

host::Result<std::unique_ptr<Tray>> Tray::create(const host::TrayIconSpec& spec, Handlers handlers) {
  if (!handlers.shell) handlers.shell = [](DWORD message, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(message, data); };
  std::unique_ptr<Tray> tray(new Tray(std::move(handlers)));
  tray->spec_ = spec;
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // The callbacks capture this raw pointer. It stays valid for them because the window and the
  // presence are members of the tray and are destroyed with it.
  Tray* self = tray.get();
  auto window = HiddenWindow::create(kClassName, HiddenWindow::Kind::top_level,
                                     [self](UINT m, WPARAM w, LPARAM l) { return self->on_message(m, w, l); });
  if (!window) return host::fail(window.error());
  tray->window_ = std::move(*window);
  // A process of lower integrity than Explorer's still hears that it restarted.
  ChangeWindowMessageFilterEx(tray->hwnd(), tray->taskbar_created_, MSGFLT_ALLOW, nullptr);

  if (auto icon = tray->load_icon(); !icon) return host::fail(icon.error());
  if (auto menu = tray->set_menu(spec.menu); !menu) return host::fail(menu.error());

  // The presence is made last, once the window, icon and menu exist, because start may add the
  // icon at once through notify.
  tray->presence_ = std::make_unique<host::TrayPresence>(host::TrayPresence::Shell{
      [self] { return self->notify(NIM_ADD); },
      [self] { return self->notify(NIM_DELETE); },
      [self](std::optional<std::chrono::milliseconds> delay) {
        if (delay) {
          // A delay arms a window timer with id kRetryTimer, whose WM_TIMER comes back through
          // on_message; no delay cancels the timer.
          SetTimer(self->hwnd(), kRetryTimer, static_cast<UINT>(delay->count()), nullptr);
        } else {
          KillTimer(self->hwnd(), kRetryTimer);
        }
      }});
  tray->presence_->start();
  return tray;
}

Tray::~Tray() {
  // Stopping the presence in the destructor body runs before any member is destroyed, so the
  // delete still has a live window handle and icon.
  if (presence_) presence_->stop();
}

host::Status Tray::load_icon() {
  // At the small-icon size of the current display scale, the program's own
  // icon or else the system's default one.
  HICON icon = nullptr;
  // LIM_SMALL picks the small-icon size for the current scale; the resource is looked up in the
  // executable's own module.
  HRESULT hr = LoadIconMetric(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PELMORAN_ICON), LIM_SMALL, &icon);
  if (FAILED(hr)) hr = LoadIconMetric(nullptr, IDI_APPLICATION, LIM_SMALL, &icon);
  if (FAILED(hr)) return host::fail("cannot load the tray icon: " + hresult_text(hr));
  // The earlier icon is replaced only after a new one has loaded, so a failed reload keeps the
  // icon already shown.
  icon_.reset(icon);
  return {};
}

NOTIFYICONDATAW Tray::icon_data() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd();
  data.uID = kIconId;
  // Each flag makes the shell read its matching field: NIF_MESSAGE reads uCallbackMessage,
  // NIF_ICON reads hIcon and NIF_TIP reads szTip.
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_.get();
  copy_text(data.szTip, spec_.tooltip);
  return data;
}

bool Tray::notify(DWORD message) {
  NOTIFYICONDATAW data = icon_data();
  // Tells the presence whether the shell accepted the add or the delete.
  return handlers_.shell(message, &data) != FALSE;
}

host::Status Tray::set_menu(const std::vector<host::TrayMenuItem>& items) {
  MenuHandle menu(CreatePopupMenu());
  if (!menu) return last_error("cannot create the tray menu");
  // The ids are collected apart from the members, so a failure partway leaves menu_, menu_ids_ and
  // spec_.menu as they were.
  std::vector<std::string> ids;
  for (const auto& item : items) {
    BOOL appended = FALSE;
    if (item.separator()) {
      appended = AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      ids.push_back(item.id);
      const UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
      // The command id is the item's 1-based position among the items that are not separators: A,
      // separator, B give ids 1 and 2. Id 0 stays free because TrackPopupMenu returns 0 when
      // nothing is chosen.
      appended = AppendMenuW(menu.get(), flags, ids.size(), widen(item.label).c_str());
    }
    if (!appended) return last_error("cannot build the tray menu");
  }
  // The new menu, its ids and the spec's items are stored only after every item has been appended.
  menu_ = std::move(menu);
  menu_ids_ = std::move(ids);
  spec_.menu = items;
  return {};
}

std::optional<LRESULT> Tray::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kIconMessage) {
    // In the callback form used here, with no version set on the icon, the low word of lparam is
    // the mouse message.
    on_icon_message(LOWORD(lparam));
    return 0;
  }
  // RegisterWindowMessageW returns 0 on failure. The second test stops message 0, WM_NULL, which
  // open_menu posts, from counting as a shell restart.
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // The shell started or restarted, or the display scale changed: the icon
    // goes in again, at the size of the scale now.
    (void)load_icon();
    if (presence_) presence_->shell_announced();
    return 0;
  }
  if (message == WM_TIMER && wparam == kRetryTimer) {
    // The timer is one-shot: it is killed before the presence retries, and the retry may arm it
    // again.
    KillTimer(hwnd(), kRetryTimer);
    if (presence_) presence_->retry();
    return 0;
  }
  return std::nullopt;
}

void Tray::on_icon_message(UINT mouse_message) {
  using host::MouseButton;
  using host::TrayIconEvent;
  auto report = [this](TrayIconEvent event, MouseButton button, bool up) {
    if (handlers_.icon) handlers_.icon(event, button, up);
  };
  switch (mouse_message) {
    case WM_LBUTTONDOWN: report(TrayIconEvent::click, MouseButton::left, false); break;
    case WM_LBUTTONUP:
      report(TrayIconEvent::click, MouseButton::left, true);
      if (spec_.menu_on_left_click) open_menu();
      break;
    case WM_RBUTTONDOWN: report(TrayIconEvent::click, MouseButton::right, false); break;
    case WM_RBUTTONUP:
      report(TrayIconEvent::click, MouseButton::right, true);
      open_menu();
      break;
    case WM_MBUTTONDOWN: report(TrayIconEvent::click, MouseButton::middle, false); break;
    case WM_MBUTTONUP: report(TrayIconEvent::click, MouseButton::middle, true); break;
    case WM_LBUTTONDBLCLK: report(TrayIconEvent::double_click, MouseButton::left, false); break;
    // Move events carry left only to fill the button argument, and are never reported as a button
    // release.
    case WM_MOUSEMOVE: report(TrayIconEvent::move, MouseButton::left, false); break;
    default: break;
  }
}

void Tray::open_menu() {
  // With no menu, or only separators, there is no command to pick.
  if (!menu_ || menu_ids_.empty()) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without the foreground the menu would not close when clicked away from;
  // the null message after it is the documented companion of this.
  SetForegroundWindow(hwnd());
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND; TPM_NONOTIFY
  // suppresses the menu's notification messages.
  const UINT command = TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x,
                                      cursor.y, 0, hwnd(), nullptr);
  PostMessageW(hwnd(), WM_NULL, 0, 0);
  // 0 means the menu was dismissed; an id past the end of the list is ignored.
  if (command == 0 || command > menu_ids_.size()) return;
  // The id is copied before the handler runs, because the handler may call set_menu and replace
  // menu_ids_.
  const std::string id = menu_ids_[command - 1];
  if (handlers_.menu) handlers_.menu(id);
}

}  // namespace platform::win32
