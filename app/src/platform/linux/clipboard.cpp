#include "platform/linux/clipboard.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/png.h"
#include "platform/linux/x_watch.h"

namespace platform::linux_desktop {

namespace {

using namespace std::chrono_literals;

// A selection owner that does not answer is given up on after this long.
constexpr auto kAnswerLimit = 5s;
// How long a write waits for the X server to report the new owner.
constexpr auto kOwnerLimit = 2s;

// An answer that a GTK callback on the main thread hands to a waiting thread.
template <class T>
struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  T value{};

  void answer(T v) {
    {
      std::lock_guard lock(mutex);
      if (answered) return;
      value = std::move(v);
      answered = true;
    }
    done.notify_all();
  }
};

// Runs `start` on the main thread; it hands its answer to the Pending, and
// the caller waits for it.
template <class T>
T ask_main(const std::function<void(std::shared_ptr<Pending<T>>)>& start, T fallback) {
  auto pending = std::make_shared<Pending<T>>();
  auto* task = new std::function<void()>([start, pending] { start(pending); });
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // No loop runs in another thread (this is the main thread, or the loop has
  // not started): run the context here until the answer comes.
  if (g_main_context_acquire(nullptr)) {
    const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
    for (;;) {
      {
        std::lock_guard lock(pending->mutex);
        if (pending->answered || std::chrono::steady_clock::now() > end) break;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    g_main_context_release(nullptr);
    std::lock_guard lock(pending->mutex);
    return pending->answered ? pending->value : fallback;
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->done.wait_for(lock, kAnswerLimit, [&] { return pending->answered; })) return fallback;
  return pending->value;
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

using Bytes = std::optional<std::vector<uint8_t>>;

// The content of one target, none when the owner does not offer it.
Bytes contents(const char* target) {
  return ask_main<Bytes>(
      [target = std::string(target)](std::shared_ptr<Pending<Bytes>> pending) {
        auto* hold = new std::shared_ptr<Pending<Bytes>>(std::move(pending));
        gtk_clipboard_request_contents(
            clipboard(), gdk_atom_intern(target.c_str(), FALSE),
            [](GtkClipboard*, GtkSelectionData* data, gpointer user) {
              std::unique_ptr<std::shared_ptr<Pending<Bytes>>> p(static_cast<std::shared_ptr<Pending<Bytes>>*>(user));
              const gint length = gtk_selection_data_get_length(data);
              const guchar* bytes = gtk_selection_data_get_data(data);
              if (length < 0 || !bytes) return (*p)->answer(std::nullopt);
              (*p)->answer(std::vector<uint8_t>(bytes, bytes + length));
            },
            hold);
      },
      std::nullopt);
}

// Makes the program the clipboard's owner with `take` (on the main thread);
// false when GTK reports a failure or the X server reports no new owner.
bool take_clipboard(std::function<bool()> take) {
  XWatch& watch = XWatch::get();
  const uint32_t before = watch.clipboard_changes();
  const bool taken = ask_main<bool>([take](std::shared_ptr<Pending<bool>> pending) { pending->answer(take()); },
                                    false);
  return taken && watch.wait_for_change(before, kOwnerLimit) != before;
}

}  // namespace

uint32_t SelectionClipboard::sequence_number() { return XWatch::get().clipboard_changes(); }

bool SelectionClipboard::is_private() {
  const uint32_t change = sequence_number();
  {
    std::lock_guard lock(mutex_);
    if (private_ && private_->first == change) return private_->second;
  }
  auto hint = contents("x-kde-passwordManagerHint");
  const bool secret = hint && std::string(hint->begin(), hint->end()) == "secret";
  std::lock_guard lock(mutex_);
  private_ = std::pair(change, secret);
  return secret;
}

std::optional<std::string> SelectionClipboard::read_text() {
  if (is_private()) return std::nullopt;
  using Text = std::optional<std::string>;
  return ask_main<Text>(
      [](std::shared_ptr<Pending<Text>> pending) {
        auto* hold = new std::shared_ptr<Pending<Text>>(std::move(pending));
        gtk_clipboard_request_text(
            clipboard(),
            [](GtkClipboard*, const gchar* text, gpointer user) {
              std::unique_ptr<std::shared_ptr<Pending<Text>>> p(static_cast<std::shared_ptr<Pending<Text>>*>(user));
              (*p)->answer(text ? Text(text) : std::nullopt);
            },
            hold);
      },
      std::nullopt);
}

std::optional<pelmoran::RgbaImage> SelectionClipboard::read_image(uint64_t pixel_limit) {
  if (is_private()) return std::nullopt;
  auto png = contents("image/png");
  if (!png) return std::nullopt;
  return pelmoran::decode_png(*png, pixel_limit);
}

host::Status SelectionClipboard::write_text(const std::string& text) {
  // GTK offers every text target and converts for each.
  const bool taken = take_clipboard([text] {
    gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
    return true;
  });
  if (!taken) return host::fail(kClipboardTextRefused);
  return {};
}

host::Status SelectionClipboard::write_image(const pelmoran::RgbaImage& image) {
  auto png = pelmoran::encode_png(image);
  if (!png) return host::fail(kClipboardImageRefused);
  using Bytes = std::vector<uint8_t>;
  auto* held = new Bytes(std::move(*png));
  const bool taken = take_clipboard([held] {
    static GtkTargetEntry png_target{const_cast<char*>("image/png"), 0, 0};
    const gboolean ok = gtk_clipboard_set_with_data(
        clipboard(), &png_target, 1,
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer user) {
          const auto& b = *static_cast<Bytes*>(user);
          gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, b.data(), static_cast<gint>(b.size()));
        },
        [](GtkClipboard*, gpointer user) { delete static_cast<Bytes*>(user); }, held);
    if (!ok) delete held;
    return ok != FALSE;
  });
  if (!taken) return host::fail(kClipboardImageRefused);
  return {};
}

}  // namespace platform::linux_desktop
