#pragma once
// One running instance per identifier: a named mutex says whether one runs,
// and the dispatcher window titled with the identifier is where a later start
// tells it (WM_COPYDATA).
#include <windows.h>

#include <string>

#include "platform/win32/handle.h"

namespace platform::win32 {

// own_window: this process's dispatcher window, titled with the identifier
// here so that a later start finds it, and open to its WM_COPYDATA also when
// this process runs elevated and the later one does not. Returns the mutex when this is the
// first instance; an empty handle when another instance runs (it has been told).
Handle claim_single_instance(HWND own_window, const wchar_t* window_class, const std::string& identifier);

// The call that opens the window to a later start of lower integrity; tests
// stand in for it.
using MessageFilterFn = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
inline MessageFilterFn change_message_filter = &ChangeWindowMessageFilterEx;

// Whether a WM_COPYDATA is a later start of the same identifier.
bool is_second_instance_message(const COPYDATASTRUCT& data, const std::string& identifier);

}  // namespace platform::win32
