#pragma once
// The one origin the program's pages are served from, and the texts the
// host builds for them. No GTK here: the rules are tested on their own.
#include <string>
#include <string_view>

namespace platform::linux_desktop {

inline constexpr const char* kPageScheme = "pelmoran";
inline constexpr const char* kPageOrigin = "pelmoran://app";

// "pelmoran://app/index.html" for the page "index.html".
std::string page_uri(const std::string& page);

// Whether an address belongs to the program's own origin: the scheme and
// host exactly, no port, no user part.
bool is_page_uri(std::string_view uri);

// The script that hands one message (a JSON text) to the page interface.
std::string deliver_script(const std::string& json);

}  // namespace platform::linux_desktop
