/*
 * Reads and writes the Windows clipboard for text and images. Each operation opens the clipboard
 * for itself through OpenClipboardScope and reads locked global memory through LockedGlobal; both
 * are released on return. read_text and read_image return nothing for content marked private.
 * Writes are owned by a message-only window that owner() creates on first use, on a thread of its
 * own. The destructor ends that thread with WM_QUIT and joins it.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <span>

#include "base/dib.h"
#include "base/png.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {

// Opens the clipboard for one operation: six attempts 5 ms apart.
class OpenClipboardScope {
 public:
  // OpenClipboard fails while another program holds the clipboard; after about 25 ms of retries
  // the scope stays closed.
  explicit OpenClipboardScope(HWND owner) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (attempt > 0) Sleep(5);
      if (OpenClipboard(owner)) {
        open_ = true;
        return;
      }
    }
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// The bytes of a global memory object while it is locked.
class LockedGlobal {
 public:
  // A null handle, or one that cannot be locked, leaves data_ null and the size 0. GlobalSize
  // reports the whole allocation, which can be larger than the bytes written into it.
  explicit LockedGlobal(HANDLE memory) : memory_(memory) {
    if (!memory_) return;
    data_ = GlobalLock(memory_);
    if (data_) size_ = GlobalSize(memory_);
  }
  ~LockedGlobal() {
    if (data_) GlobalUnlock(memory_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data_), size_}; }
  const void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  HANDLE memory_ = nullptr;
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Movable global memory with these bytes; null when it cannot be had. The
// system owns it once SetClipboardData takes it.
HGLOBAL global_copy(const void* bytes, size_t size) {
  // SetClipboardData takes movable global memory; zero-filling means any slack beyond size reads
  // as zeros.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// On failure the memory is still the caller's, so it is freed here; on success the system owns it
// and it must not be freed again.
bool set_data(UINT format, HGLOBAL memory) {
  if (!memory) return false;
  if (SetClipboardData(format, memory)) return true;
  GlobalFree(memory);
  return false;
}

// Registering a name that already exists returns its existing number, so repeated lookups give the
// same value; 0 means registration failed.
UINT registered(const wchar_t* name) { return RegisterClipboardFormatW(name); }

// While the clipboard is open: whether its content asks not to be recorded.
bool content_is_private() {
  // The mere presence of either marker format makes the content private.
  for (const wchar_t* marker : {L"ExcludeClipboardContentFromMonitorProcessing", L"Clipboard Viewer Ignore"}) {
    const UINT format = registered(marker);
    if (format && IsClipboardFormatAvailable(format)) return true;
  }
  const UINT history = registered(L"CanIncludeInClipboardHistory");
  if (history && IsClipboardFormatAvailable(history)) {
    LockedGlobal value(GetClipboardData(history));
    // The history flag defaults to allowed; only a stored DWORD of 0 marks the content private.
    DWORD allowed = 1;
    if (value && value.size() >= sizeof allowed) std::memcpy(&allowed, value.data(), sizeof allowed);
    if (allowed == 0) return true;
  }
  return false;
}

std::optional<pelmoran::RgbaImage> image_from(UINT format, uint64_t pixel_limit, bool png) {
  if (!format || !IsClipboardFormatAvailable(format)) return std::nullopt;
  LockedGlobal data(GetClipboardData(format));
  if (!data) return std::nullopt;
  // PNG bytes go to the PNG decoder and both bitmap formats to the DIB decoder, each bounded by
  // pixel_limit.
  return png ? pelmoran::decode_png(data.bytes(), pixel_limit) : pelmoran::decode_dib(data.bytes(), pixel_limit);
}

}  // namespace

SystemClipboard::~SystemClipboard() {
  // The lock guards started_; it is released before the join because the owner thread takes the
  // same mutex while starting up.
  std::unique_lock lock(mutex_);
  if (!owner_thread_.joinable()) return;
  // A WM_QUIT posted to the thread makes GetMessageW return 0, which ends its loop.
  PostThreadMessageW(owner_thread_id_, WM_QUIT, 0, 0);
  lock.unlock();
  owner_thread_.join();
}

HWND SystemClipboard::owner() {
  std::unique_lock lock(mutex_);
  if (!started_) {
    started_ = true;
    owner_thread_ = std::thread([this] {
      MSG message;
      // PostThreadMessageW fails for a thread that has no message queue. Creating the queue before
      // the thread id is published means the destructor's WM_QUIT cannot be lost.
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
      auto window = HiddenWindow::create(L"PelmoranClipboardOwner", HiddenWindow::Kind::message_only,
                                         [](UINT, WPARAM, LPARAM) { return std::optional<LRESULT>(); });
      {
        std::lock_guard inner(mutex_);
        owner_thread_id_ = GetCurrentThreadId();
        owner_ = window ? (*window)->hwnd() : nullptr;
        created_ = true;
      }
      ready_.notify_all();
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
  }
  // Every caller, first or later, waits until the thread has published owner_, which is null if
  // the window could not be made.
  ready_.wait(lock, [this] { return created_; });
  return owner_;
}

uint32_t SystemClipboard::sequence_number() { return GetClipboardSequenceNumber(); }

bool SystemClipboard::is_private() {
  OpenClipboardScope open(nullptr);
  return open && content_is_private();
}

std::optional<std::string> SystemClipboard::read_text() {
  OpenClipboardScope open(nullptr);
  if (!open || content_is_private() || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
  LockedGlobal data(GetClipboardData(CF_UNICODETEXT));
  if (!data) return std::nullopt;
  // Another program's text may hold lone surrogates: each becomes U+FFFD.
  std::wstring_view wide(static_cast<const wchar_t*>(data.data()), data.size() / 2);
  if (auto nul = wide.find(L'\0'); nul != std::wstring_view::npos) wide = wide.substr(0, nul);
  return narrow(wide);
}

std::optional<pelmoran::RgbaImage> SystemClipboard::read_image(uint64_t pixel_limit) {
  OpenClipboardScope open(nullptr);
  if (!open || content_is_private()) return std::nullopt;
  // PNG is tried first, then DIBV5, then plain DIB. A PNG that fails to decode returns empty
  // without falling back to the bitmaps.
  if (IsClipboardFormatAvailable(registered(L"PNG"))) return image_from(registered(L"PNG"), pixel_limit, true);
  if (auto image = image_from(CF_DIBV5, pixel_limit, false)) return image;
  return image_from(CF_DIB, pixel_limit, false);
}

host::Status SystemClipboard::write_text(const std::string& text) {
  std::wstring wide = widen(text);
  HWND window = owner();
  OpenClipboardScope open(window);
  if (!open) return host::fail(kClipboardHeld);
  HGLOBAL memory = global_copy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  if (!memory) return host::fail(kClipboardTextRefused);
  // EmptyClipboard makes the window passed to OpenClipboard the owner. It runs only once the
  // memory is ready, so a failed copy leaves the old content in place.
  EmptyClipboard();
  if (!set_data(CF_UNICODETEXT, memory)) return host::fail(kClipboardTextRefused);
  return {};
}

host::Status SystemClipboard::write_image(const pelmoran::RgbaImage& image) {
  // Encoded before the clipboard is opened: other programs wait while it is.
  const std::vector<uint8_t> dib = pelmoran::encode_dibv5(image);
  const auto png = pelmoran::encode_png(image);
  if (dib.empty() || !png) return host::fail(kClipboardImageRefused);
  HWND window = owner();
  OpenClipboardScope open(window);
  if (!open) return host::fail(kClipboardHeld);
  // Both copies are made before the clipboard is emptied, so a failure here leaves the old content
  // untouched.
  HGLOBAL dib_memory = global_copy(dib.data(), dib.size());
  HGLOBAL png_memory = global_copy(png->data(), png->size());
  if (!dib_memory || !png_memory) {
    if (dib_memory) GlobalFree(dib_memory);
    if (png_memory) GlobalFree(png_memory);
    return host::fail(kClipboardImageRefused);
  }
  EmptyClipboard();
  const bool dib_set = set_data(CF_DIBV5, dib_memory);
  // If the DIB was refused, the PNG memory was never handed over and is freed here; a refused PNG
  // is freed inside set_data.
  if (!dib_set) GlobalFree(png_memory);
  if (!dib_set || !set_data(registered(L"PNG"), png_memory)) return host::fail(kClipboardImageRefused);
  return {};
}

}  // namespace platform::win32
