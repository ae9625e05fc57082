#pragma once
// The one origin the program's pages are served from on Windows, and the
// answers the host gives for it. No WebView2 here: the rules are tested on
// their own.
//
// The origin is "https://pelmoran.localhost": a name under ".localhost" never
// leaves the machine, and an https origin is a secure context for the pages.
// The web view asks for every address under it and gets the embedded assets.
#include <optional>
#include <string>
#include <string_view>

namespace platform::win32::webview2 {

inline constexpr char kPageOrigin[] = "https://pelmoran.localhost";
// The web view's filter for the requests the host answers.
inline constexpr wchar_t kPageFilter[] = L"https://pelmoran.localhost/*";

// "https://pelmoran.localhost/index.html" for the page "index.html".
std::string page_url(std::string_view page);

// Whether an address belongs to the program's origin: the scheme and host
// exactly, no port, no user part, a path. Navigation elsewhere is refused and
// messages from elsewhere are dropped.
bool is_page_uri(std::string_view uri);

// The asset path ("/index.html") an address of the origin asks for, without
// its query or fragment; none for an address elsewhere.
std::optional<std::string> asset_path(std::string_view uri);

struct PageResponse {
  int status = 0;
  std::string reason;
  std::string headers;  // "Name: value" lines separated by CR LF
  std::string body;
};

// The answer to a request for `uri`: the embedded asset with its type, or 404
// for a path outside the table or an address of another origin.
PageResponse page_response(std::string_view uri);

// The Content-Type of an asset's MIME type: text is UTF-8.
std::string content_type(std::string_view mime);

}  // namespace platform::win32::webview2
