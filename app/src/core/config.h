#pragma once
#include "host/app.h"
#include "version.h"

namespace pelmoran {

inline constexpr const char* kIdentifier = "com.pelmoran.toolbox";
inline constexpr const char* kProductName = "Pelmoran";
inline constexpr const char* kVersion = PELMORAN_VERSION;

// Shown once when the system's web view is missing and no page can be shown.
inline constexpr const char* kWebViewMissingNotice =
    "Pelmoran'ın pencerelerini gösterebilmesi için Microsoft Edge WebView2 Runtime gerekiyor.\n"
    "Pelmoran needs the Microsoft Edge WebView2 Runtime to show its windows.\n\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// The compiled-in configuration: identity and the main window.
host::AppConfig app_config();

}  // namespace pelmoran
