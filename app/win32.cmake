# The Windows layer: Win32 services and the desktop backend.
file(GLOB win32_sources CONFIGURE_DEPENDS src/platform/win32/*.cpp src/platform/win32/webview2/*.cpp
  src/platform/win32/winrt/*.cpp src/platform/win32/audio/*.cpp)
add_library(pelmoran_platform_win32 STATIC ${win32_sources})
target_link_libraries(pelmoran_platform_win32 PUBLIC pelmoran_core PRIVATE pelmoran_warnings)
target_link_libraries(pelmoran_platform_win32 PUBLIC
  ole32 oleaut32 uuid shell32 shlwapi shcore user32 gdi32 advapi32 dwmapi runtimeobject comctl32 bcrypt dxva2)

# Icon, version information and the manifest (per-monitor DPI awareness).
set(win32_resources src/platform/win32/resources/pelmoran.rc)
set_property(SOURCE ${win32_resources} APPEND PROPERTY OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/resources/pelmoran.ico"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/resources/pelmoran.manifest"
  "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/resources/resource_ids.h")

add_executable(pelmoran WIN32 src/main.cpp ${win32_resources})
target_link_libraries(pelmoran PRIVATE pelmoran_core pelmoran_assets pelmoran_platform_win32 pelmoran_warnings)
# The executable ships without debug information or symbols: they go to
# pelmoran.debug beside it, which the executable names (a debuglink), for
# reading the addresses of a crash.
add_custom_command(TARGET pelmoran POST_BUILD
  COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:pelmoran>" "$<TARGET_FILE_DIR:pelmoran>/pelmoran.debug"
  COMMAND "${CMAKE_OBJCOPY}" --strip-all "--add-gnu-debuglink=$<TARGET_FILE_DIR:pelmoran>/pelmoran.debug"
          "$<TARGET_FILE:pelmoran>"
  VERBATIM)

# Tests of the Windows layer, run under Wine (scripts/wine-tests). They carry
# the program's resources, so they run with its manifest and icon.
file(GLOB win32_test_sources CONFIGURE_DEPENDS tests/win32/*.cpp)
add_executable(pelmoran_win32_tests ${win32_test_sources} ${win32_resources})
target_link_libraries(pelmoran_win32_tests PRIVATE
  pelmoran_core pelmoran_assets pelmoran_platform_win32 pelmoran_spng pelmoran_deflate pelmoran_warnings
  gtest gtest_main)

# A stand-in for the WebView2 runtime's library, which the tests install in a
# fake runtime folder (tests/win32/fake_runtime).
add_library(pelmoran_fake_webview2_runtime SHARED tests/win32/fake_runtime/embedded_browser.cpp)
target_link_libraries(pelmoran_fake_webview2_runtime PRIVATE pelmoran_warnings)
set_target_properties(pelmoran_fake_webview2_runtime PROPERTIES
  OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fake-webview2-runtime")
add_dependencies(pelmoran_win32_tests pelmoran_fake_webview2_runtime)

# Tools of the tests that run as other processes beside the program: one holds
# a global hot key, the other reads the program's tray menu from inside it.
add_executable(pelmoran_test_hotkey_holder tests/win32/tools/hold_hotkey.cpp)
target_link_libraries(pelmoran_test_hotkey_holder PRIVATE pelmoran_warnings)
add_library(pelmoran_test_menu_probe SHARED tests/win32/tools/menu_probe.cpp)
target_include_directories(pelmoran_test_menu_probe PRIVATE src)
target_link_libraries(pelmoran_test_menu_probe PRIVATE pelmoran_warnings)
set_target_properties(pelmoran_test_menu_probe PROPERTIES PREFIX "")
# A child process of the process layer's tests, and PowerShell's stand-in.
add_executable(pelmoran_test_child tests/win32/tools/test_child.cpp)
target_link_libraries(pelmoran_test_child PRIVATE pelmoran_warnings shell32)
# The tests start the program itself too.
add_dependencies(pelmoran_win32_tests pelmoran pelmoran_test_hotkey_holder pelmoran_test_menu_probe
  pelmoran_test_child)

# The package tests' hands and eyes on the installer's windows (scripts/package-tests).
add_library(pelmoran_test_wizard_probe SHARED tests/win32/tools/wizard_probe.cpp)
target_include_directories(pelmoran_test_wizard_probe PRIVATE src)
target_link_libraries(pelmoran_test_wizard_probe PRIVATE pelmoran_warnings)
set_target_properties(pelmoran_test_wizard_probe PROPERTIES PREFIX "")
add_executable(pelmoran_test_wizard tests/win32/tools/wizard.cpp)
target_include_directories(pelmoran_test_wizard PRIVATE src)
target_link_libraries(pelmoran_test_wizard PRIVATE pelmoran_warnings advapi32)
add_dependencies(pelmoran_test_wizard pelmoran_test_wizard_probe)
