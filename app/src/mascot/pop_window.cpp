#include "mascot/pop_window.h"

#include "core/app_state.h"
#include "base/numbers.h"
#include "log/log.h"
#include "platform/platform.h"
#include "platform/shell.h"

#ifndef PELMORAN_SEARCH_HOST
// Used only when the build does not define PELMORAN_SEARCH_HOST.
#define PELMORAN_SEARCH_HOST "www.google.com"
#endif

namespace pelmoran {

const char* search_engine_host() { return PELMORAN_SEARCH_HOST; }

host::Result<host::Window> ensure_pop_window(host::App& app) {
  // An existing window is returned as it is, so the options below apply only to the first build.
  if (auto w = app.get_window("pop")) return *w;
  host::WindowOptions o;
  o.label = "pop";
  o.page = "pop.html";
  o.title = "Pelmoran";
  o.size = {host::Unit::logical, 300, 300};
  o.resizable = false;
  o.visible = false;
  o.transparent = true;
  o.decorations = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.shadow = false;
  // Built hidden and unfocused; open_pop shows and focuses it later.
  o.focused = false;
  // Setup builds it while the main thread serves page calls: an open_pop
  // made then joins that build.
  auto w = app.ensure_window(o);
  // A failure is both logged here and returned to the caller.
  if (!w) write_log("WARN", "açılır pencere oluşturulamadı: " + w.error());
  return w;
}

namespace {

// Unicode white space, as UTF-8 sequences.
constexpr const char* kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

size_t white_prefix(const std::string& s, size_t at) {
  // The candidates are tried in table order. The first match returns its byte length, so a
  // multi-byte space is skipped whole, and 0 means no white space at that position. trim calls
  // this only with at below s.size().
  for (const char* w : kWhiteSpace) {
    const std::string_view ws(w);
    if (s.compare(at, ws.size(), ws) == 0) return ws.size();
  }
  return 0;
}

size_t white_suffix(const std::string& s, size_t end) {
  for (const char* w : kWhiteSpace) {
    const std::string_view ws(w);
    // The end >= ws.size() test keeps end - ws.size() from wrapping below zero.
    if (end >= ws.size() && s.compare(end - ws.size(), ws.size(), ws) == 0) return ws.size();
  }
  return 0;
}

std::string trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  // The front is trimmed first, and the back stops at begin, so a string made only of white space
  // yields "".
  while (begin < end) {
    const size_t n = white_prefix(s, begin);
    if (!n) break;
    begin += n;
  }
  while (end > begin) {
    const size_t n = white_suffix(s, end);
    if (!n) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

// Unreserved characters are kept, a space becomes '+', and every other byte becomes %XX in
// upper-case hex, one UTF-8 byte at a time: "a b&" becomes "a+b%26".
std::string form_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void place_pop(CommandContext& ctx, const host::Window& pop, double x, double y, double w, double h) {
  // The main page reckons in the logical pixels of its own monitor: the card
  // goes to the monitor that holds that point and takes that monitor's scale.
  std::optional<double> scale;
  if (auto monitors = pop.available_monitors()) {
    // The caller's scale, or 1.0 when it cannot be read, is passed to monitor_at_logical.
    double preferred = 1.0;
    if (auto caller = ctx.app->get_window(ctx.window)) preferred = caller->scale_factor().value_or(1.0);
    if (auto m = host::monitor_at_logical(*monitors, x, y, preferred)) scale = m->scale_factor;
  }
  // Without a monitor list or a matching monitor, logical bounds go to the window and the backend
  // applies its own scale.
  if (!scale) {
    (void)pop.set_bounds(host::Position{host::Unit::logical, x, y}, host::Extent{host::Unit::logical, w, h});
    return;
  }
  // At scale 2, x = 100 and w = 300 become 200 and 600 physical pixels.
  const double s = *scale;
  (void)pop.set_bounds(host::Position{host::Unit::physical, static_cast<double>(round_to_i32(x * s)),
                                      static_cast<double>(round_to_i32(y * s))},
                       host::Extent{host::Unit::physical, static_cast<double>(round_to_i32(w * s)),
                                    static_cast<double>(round_to_i32(h * s))});
}

}  // namespace

std::string search_address(const std::string& q, const std::string& engine_host) {
  const std::string text = trim(q);
  // Text made only of white space gives "", and web_search then opens nothing.
  if (text.empty()) return "";
  if ((text.size() >= 7 && text.rfind("http://", 0) == 0) || (text.size() > 7 && text.rfind("https://", 0) == 0)) {
    return text;
  }
  if (text.find(' ') == std::string::npos && text.find('.') != std::string::npos && text.back() != '.') {
    return "https://" + text;
  }
  return "https://" + engine_host + "/search?q=" + form_encode(text);
}

std::vector<CommandSpec> pop_commands() {
  return {
      command(
          "open_pop", Mode::task,
          [](CommandContext& ctx, std::string view, double x, double y, double w, double h) -> Answer {
            {
              std::lock_guard lock(ctx.state->requested_view.lock);
              ctx.state->requested_view.value = view;
            }
            auto pop = ensure_pop_window(*ctx.app);
            if (!pop) return host::fail(pop.error());
            place_pop(ctx, *pop, x, y, w, h);
            // Emitted before show, so the page learns the view before the window appears.
            ctx.app->emit("pop://view", host::Json(view));
            (void)pop->show();
            // The click that asked for the card went to the web view's own
            // process: the system may keep the keyboard with the application in
            // front. Only a refusal counts: where the focus comes with a later
            // event (X11), the window is not focused yet at this point.
            if (!pop->set_focus()) write_log("WARN", "açılır pencere klavye odağını alamadı");
            return host::Json();
          },
          arg<std::string>("view"), arg<double>("x"), arg<double>("y"), arg<double>("w"), arg<double>("h")),
      command("pop_view", Mode::task,
              [](CommandContext& ctx) -> Answer {
                std::lock_guard lock(ctx.state->requested_view.lock);
                return host::Json(ctx.state->requested_view.value);
              }),
      command(
          "web_search", Mode::task,
          [](CommandContext& ctx, std::string q) -> Answer {
            const std::string address = search_address(q, search_engine_host());
            // The open result is ignored, and the command always answers success.
            if (!address.empty()) (void)ctx.app->platform().shell.open_url(address);
            return host::Json();
          },
          arg<std::string>("q")),
  };
}

}  // namespace pelmoran
