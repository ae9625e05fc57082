/*
 * Runs inside the process that owns a Pelmoran dialog, where the WH_GETMESSAGE hook loads it, and
 * turns that dialog into the JSON the wizard tool reads. When the hook sees the registered probe
 * message leave the queue, answer builds the description with describe. describe walks every
 * visible descendant control and, through text_room and measure, gives the size each text needs in
 * the control's own font beside the room the control offers. The JSON goes into the asking
 * process's named file mapping, and then its event is set, so the asker must create both under its
 * own id before posting the message.
 */
#include "wizard_probe.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace {

using platform::win32::Handle;

// An explicit length means no NUL is counted and nothing needs trimming; an empty text returns
// early because a zero length would make the conversion fail.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string json_string(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring text_of(HWND hwnd) {
  // The extra character holds the NUL that GetWindowTextW writes; the resize trims to the count
  // actually copied, 0 for a window without text.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring class_of(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

struct Size {
  LONG w;
  LONG h;
};

// The size `text` takes when drawn with `flags` in the control's own font,
// wrapped (with DT_WORDBREAK) at `width`.
Size measure(HWND control, const std::wstring& text, UINT flags, LONG width) {
  HDC dc = GetDC(control);
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // WM_GETFONT answers null for a control drawing in the system font; DEFAULT_GUI_FONT is measured
  // then.
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  RECT rect{0, 0, width, 0};
  // With DT_CALCRECT nothing is drawn: DT_WORDBREAK keeps the given width and sets the height of
  // the wrapped lines, while DT_SINGLELINE sets the width to the text's own.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// What the text of a control needs and the room the control gives it, for
// the controls that draw a text of their own (labels, check boxes, radio
// buttons, push buttons and links); false for the others.
bool text_room(HWND control, const RECT& client, int dpi, Size& need, Size& room) {
  const std::wstring cls = class_of(control);
  const std::wstring text = text_of(control);
  if (text.empty()) return false;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  // GetClientRect's rectangle starts at 0,0, so its right and bottom are the client width and
  // height.
  room = {client.right, client.bottom};
  if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    const DWORD type = style & SS_TYPEMASK;
    const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    // Icons, bitmaps, frames and the other static types draw no text.
    if (!wraps && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) return false;
    UINT flags = DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE);
    if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
    if (style & SS_EDITCONTROL) flags |= DT_EDITCONTROL;
    need = measure(control, text, flags, room.w);
    return true;
  }
  if (_wcsicmp(cls.c_str(), L"Button") != 0) return false;
  const DWORD type = style & BS_TYPEMASK;
  const UINT wrap = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      // The box and the gap after it, as the button draws them.
      room.w -= MulDiv(13 + 4, dpi, 96);
      need = measure(control, text, wrap, room.w);
      return true;
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      // The frame on either side.
      room.w -= MulDiv(2 * 2, dpi, 96);
      need = measure(control, text, wrap, room.w);
      return true;
    case BS_OWNERDRAW:
      // A link: one line of text, wrapped at the control's width.
      need = measure(control, text, DT_WORDBREAK, room.w);
      return true;
    default:
      return false;
  }
}

std::string rect_json(const RECT& r) {
  char text[64];
  // Width and height, not right and bottom: RECT {10,20,110,45} becomes [10,20,100,25].
  std::snprintf(text, sizeof text, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return text;
}

std::string describe(HWND window) {
  HDC screen = GetDC(window);
  // The scale that text_room multiplies its button insets by; 96 means 100%.
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window, screen);
  RECT frame{};
  GetWindowRect(window, &frame);
  // GetWindowRect gives screen coordinates here and for each control, so a control's place in the
  // dialog is its rect minus the dialog's.
  std::string out = "{\"title\":" + json_string(text_of(window)) + ",\"rect\":" + rect_json(frame) +
                    ",\"dpi\":" + std::to_string(dpi) + ",\"controls\":[";
  // EnumChildWindows also walks children of children, so controls inside a child page are listed
  // too.
  std::vector<HWND> controls;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  bool first = true;
  for (HWND control : controls) {
    // IsWindowVisible is also false under a hidden parent, so the controls of a hidden page are
    // left out.
    if (!IsWindowVisible(control)) continue;
    RECT client{};
    GetClientRect(control, &client);
    RECT at{};
    GetWindowRect(control, &at);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    if (!first) out += ",";
    first = false;
    out += "{\"id\":" + std::to_string(GetDlgCtrlID(control)) + ",\"class\":" + json_string(class_of(control)) +
           ",\"text\":" + json_string(text_of(control)) + ",\"rect\":" + rect_json(at) +
           ",\"enabled\":" + (IsWindowEnabled(control) ? "true" : "false") +
           ",\"hscroll\":" + ((style & WS_HSCROLL) ? "true" : "false");
    if (_wcsicmp(class_of(control).c_str(), L"Button") == 0) {
      out += ",\"checked\":";
      out += SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "true" : "false";
    }
    Size need{};
    Size room{};
    // When need is wider or taller than room, e.g. need [120,16] in room [100,16], the text does
    // not fit its control.
    if (text_room(control, client, dpi, need, room)) {
      char sizes[96];
      std::snprintf(sizes, sizeof sizes, ",\"need\":[%ld,%ld],\"room\":[%ld,%ld]", need.w, need.h, room.w, room.h);
      out += sizes;
    }
    out += "}";
  }
  return out + "]}";
}

void answer(DWORD asker, HWND window) {
  const std::string json = describe(window);
  // If the asker's mapping or event can no longer be opened, nothing is written, and the asker's
  // wait runs out.
  Handle mapping(OpenFileMappingW(FILE_MAP_WRITE, FALSE, wizard_probe_mapping(asker).c_str()));
  Handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, wizard_probe_ready(asker).c_str()));
  if (!mapping || !ready) return;
  auto* view = static_cast<char*>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return;
  // One byte stays free for the NUL the asker reads up to, so at most 262143 bytes of JSON are
  // copied.
  const size_t n = json.size() < kWizardProbeBytes - 1 ? json.size() : kWizardProbeBytes - 1;
  json.copy(view, n);
  view[n] = '\0';
  UnmapViewOfFile(view);
  // Signalled last, once the string and its NUL are in place.
  SetEvent(ready.get());
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK wizard_probe_hook(int code, WPARAM wparam, LPARAM lparam) {
  // RegisterWindowMessageW gives the same number in every process for the same name, which is how
  // the asker's posted message is recognised here.
  static const UINT probe = RegisterWindowMessageW(kWizardProbeMessage);
  const auto* message = reinterpret_cast<const MSG*>(lparam);
  // A WH_GETMESSAGE hook also sees messages that are peeked and left in the queue; acting only on
  // PM_REMOVE answers each posted probe once. wParam carries the asker's process id.
  if (code == HC_ACTION && wparam == PM_REMOVE && message && message->message == probe) {
    answer(static_cast<DWORD>(message->wParam), message->hwnd);
  }
  // Passed on in every case, so the window still receives its messages, the probe message
  // included.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
