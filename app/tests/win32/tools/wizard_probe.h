#pragma once
// The wizard probe: a hook library that the package tests place on the thread
// of an installer's window (or of its message box), to read what that window
// shows as a user would see it: each visible control's text, its size and the
// size its text needs in the control's own font (a font can be used only in
// its own process).
//
// Placed with SetWindowsHookExW(WH_GETMESSAGE, wizard_probe_hook, ...), it
// answers the registered message kWizardProbeMessage, posted to the window
// with the asking process's id as wParam: it writes a JSON object describing
// that window (UTF-8, NUL-terminated) into the asker's file mapping
// wizard_probe_mapping(id), then sets its event wizard_probe_ready(id).
#include <windows.h>

#include <string>

inline constexpr wchar_t kWizardProbeMessage[] = L"Pelmoran.Test.WizardProbe";
inline constexpr char kWizardProbeHook[] = "wizard_probe_hook";
inline constexpr DWORD kWizardProbeBytes = 1 << 18;

inline std::wstring wizard_probe_mapping(DWORD asker) {
  return L"Local\\pelmoran-test-wizard-probe-" + std::to_wstring(asker);
}
inline std::wstring wizard_probe_ready(DWORD asker) { return wizard_probe_mapping(asker) + L"-ready"; }
