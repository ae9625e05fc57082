#pragma once
// A window whose page was lost (its web process crashed, hung or was ended).
#include <string>

#include "host/app.h"

namespace pelmoran {

// Logs which window lost its page and why, and sets the window back to a
// state its page, loaded again, can start from.
void on_page_lost(host::App& app, const std::string& label, const std::string& why);

}  // namespace pelmoran
