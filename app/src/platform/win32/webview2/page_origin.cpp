/*
 * Turns page names into URLs under kPageOrigin and answers requests for those URLs with an asset
 * from host::find_asset, or a 404. A URI is a page only when it starts with the origin and a
 * slash, and no response may be cached.
 */
#include "platform/win32/webview2/page_origin.h"

#include "host/assets.h"

namespace platform::win32::webview2 {

namespace {

std::string_view prefix() {
  static const std::string p = std::string(kPageOrigin) + "/";
  return p;
}

std::string headers_for(std::string_view mime) {
  // The pages come from the executable: a cached copy could outlive an update.
  return "Content-Type: " + content_type(mime) + "\r\nCache-Control: no-store";
}

}  // namespace

std::string page_url(std::string_view page) { return std::string(prefix()) + std::string(page); }

bool is_page_uri(std::string_view uri) { return uri.substr(0, prefix().size()) == prefix(); }

std::optional<std::string> asset_path(std::string_view uri) {
  if (!is_page_uri(uri)) return std::nullopt;
  // Starts one character early so the slash stays: "<origin>/app.js?v=2" gives "/app.js". With no
  // '?' or '#', npos keeps the whole rest.
  std::string_view path = uri.substr(prefix().size() - 1);
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

std::string content_type(std::string_view mime) {
  std::string type(mime);
  // "text/html" becomes "text/html; charset=utf-8"; "image/png" stays as it is.
  if (mime.substr(0, 5) == "text/") type += "; charset=utf-8";
  return type;
}

PageResponse page_response(std::string_view uri) {
  if (auto path = asset_path(uri)) {
    if (auto asset = host::find_asset(*path)) {
      return PageResponse{200, "OK", headers_for(asset->mime), std::move(asset->bytes)};
    }
  }
  return PageResponse{404, "Not Found", headers_for("text/plain"), "Not Found"};
}

}  // namespace platform::win32::webview2
