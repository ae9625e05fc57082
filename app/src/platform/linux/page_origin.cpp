#include "platform/linux/page_origin.h"

#include "host/json.h"

namespace platform::linux_desktop {

namespace {
constexpr std::string_view kPrefix = "pelmoran://app/";
}

std::string page_uri(const std::string& page) { return std::string(kPrefix) + page; }

bool is_page_uri(std::string_view uri) { return uri.substr(0, kPrefix.size()) == kPrefix; }

std::string deliver_script(const std::string& json) {
  // A JSON string is a JavaScript string literal; escaping everything outside
  // ASCII leaves no line separator to end it early.
  const std::string literal = host::Json(json).dump(-1, ' ', true, host::Json::error_handler_t::replace);
  return "window.__PELMORAN_DELIVER__ && window.__PELMORAN_DELIVER__(" + literal + ");";
}

}  // namespace platform::linux_desktop
