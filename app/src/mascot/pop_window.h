#pragma once
#include <string>
#include <vector>

#include "host/app.h"
#include "core/command.h"

namespace pelmoran {

// The cards window, built hidden once and then reused.
host::Result<host::Window> ensure_pop_window(host::App& app);

// What a typed text opens: the text itself when it is an http(s) address,
// "https://" + text when it looks like a host name, else the search page.
std::string search_address(const std::string& text, const std::string& engine_host);

// The engine used for searches (a build setting).
const char* search_engine_host();

std::vector<CommandSpec> pop_commands();

}  // namespace pelmoran
