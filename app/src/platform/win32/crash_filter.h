#pragma once

namespace platform::win32 {

// A structured exception that nothing handles (an access violation, ...) is
// reported as a panic, "unhandled exception 0xC0000005 at 0x...", and ends
// the process with the exception code as its exit code.
void install_crash_filter();

}  // namespace platform::win32
