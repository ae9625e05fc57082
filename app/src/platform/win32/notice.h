#pragma once
// A notice to the user that nothing waits for.
#include <string>

namespace platform::win32 {

// A warning message box with an OK button, kept above other windows and
// owned by none of the program's, shown from a thread of its own: the caller
// returns at once, and the box neither blocks the program's windows nor keeps
// the process alive once the program ends.
void show_notice(const std::string& title, const std::string& text);

}  // namespace platform::win32
