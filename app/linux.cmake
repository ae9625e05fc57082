# Linux services without a desktop (files, time), used by the tests too.
add_library(pelmoran_platform_linux STATIC
  src/platform/linux/file_system.cpp
  src/platform/linux/backlight.cpp
  src/platform/linux/files.cpp
  src/platform/linux/digest.cpp
  src/platform/linux/process.cpp
  src/platform/linux/system_figures.cpp
)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(pelmoran_platform_linux PUBLIC pelmoran_core PRIVATE OpenSSL::Crypto pelmoran_warnings)

# The desktop: GTK 3 windows with WebKitGTK pages, X11 services, the tray,
# global shortcuts, single instance and start at login. Its headers come in
# as system headers (imported targets), so their warnings are not ours.
pkg_check_modules(LINUX_DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 cairo-xlib webkit2gtk-4.1 ayatana-appindicator3-0.1 x11 xext xfixes xtst xi libpulse xrandr tesseract ddcutil)
add_library(pelmoran_linux_desktop STATIC
  src/platform/linux/autostart.cpp
  src/platform/linux/backdrop.cpp
  src/platform/linux/brightness.cpp
  src/platform/linux/clipboard.cpp
  src/platform/linux/gtk_backend.cpp
  src/platform/linux/hotkeys.cpp
  src/platform/linux/keyboard.cpp
  src/platform/linux/main_queue.cpp
  src/platform/linux/monitors.cpp
  src/platform/linux/mpris.cpp
  src/platform/linux/page_origin.cpp
  src/platform/linux/pointer_presses.cpp
  src/platform/linux/pulse_audio.cpp
  src/platform/linux/pulse_capture.cpp
  src/platform/linux/single_instance.cpp
  src/platform/linux/system.cpp
  src/platform/linux/system_shell.cpp
  src/platform/linux/tray.cpp
  src/platform/linux/web_context.cpp
  src/platform/linux/web_window.cpp
  src/platform/linux/x11_desktop.cpp
  src/platform/linux/x11_screen.cpp
  src/platform/linux/tesseract_ocr.cpp
  src/platform/linux/x_connection.cpp
  src/platform/linux/x_watch.cpp
  src/platform/linux/xdg_folders.cpp
)
# gomp: the OpenMP runtime of Tesseract, told to run its parallel parts alone.
target_link_libraries(pelmoran_linux_desktop PUBLIC pelmoran_core PkgConfig::LINUX_DESKTOP gomp PRIVATE pelmoran_warnings)

# The core and the desktop call each other: the linker looks through the
# group until both sides are resolved. The pages' objects (pelmoran_assets)
# are linked in whole, so they need no place in it.
add_executable(pelmoran src/main.cpp)
target_link_libraries(pelmoran PRIVATE
  "$<LINK_GROUP:RESCAN,pelmoran_core,pelmoran_linux_desktop>"
  pelmoran_assets pelmoran_platform_linux pelmoran_warnings)

# The fake desktop the tests run the program against.
add_library(pelmoran_fake STATIC
  src/platform/fake/fake_audio.cpp
  src/platform/fake/fake_backend.cpp
  src/platform/fake/fake_file_system.cpp
  src/platform/fake/fake_processes.cpp
)
target_link_libraries(pelmoran_fake PUBLIC pelmoran_core PRIVATE pelmoran_warnings)

file(GLOB unit_test_sources CONFIGURE_DEPENDS tests/unit/*.cpp tests/support/*.cpp)
add_executable(pelmoran_unit_tests ${unit_test_sources})
target_link_libraries(pelmoran_unit_tests PRIVATE
  pelmoran_core pelmoran_assets pelmoran_fake pelmoran_platform_linux pelmoran_warnings
  GTest::gtest GTest::gmock GTest::gtest_main)
target_include_directories(pelmoran_unit_tests PRIVATE tests)

enable_testing()
add_test(NAME unit COMMAND pelmoran_unit_tests)

# Writes every embedded asset, decompressed, into a folder: the page tests
# serve the pages from exactly what the program embeds.
add_executable(pelmoran_dump_assets tools/dump_assets.cpp)
target_link_libraries(pelmoran_dump_assets PRIVATE pelmoran_assets pelmoran_warnings)
target_compile_definitions(pelmoran_unit_tests PRIVATE PELMORAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Tests of the Linux layer against a real X server (scripts/desktop-tests runs
# them on a display of their own).
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
file(GLOB linux_layer_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/desktop/layer/*.cpp)
add_executable(pelmoran_linux_tests ${linux_layer_test_sources})
target_link_libraries(pelmoran_linux_tests PRIVATE
  "$<LINK_GROUP:RESCAN,pelmoran_core,pelmoran_linux_desktop,pelmoran_platform_linux>"
  pelmoran_assets PkgConfig::XTST pelmoran_warnings GTest::gtest)

# Stands in for another program that holds a global shortcut (desktop tests).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
add_executable(pelmoran_hold_key ${CMAKE_SOURCE_DIR}/tests/desktop/tools/hold_key.cpp)
target_link_libraries(pelmoran_hold_key PRIVATE PkgConfig::X11 pelmoran_warnings)
# Another program's window that pastes the clipboard on Ctrl+V (desktop tests).
add_executable(pelmoran_paste_target ${CMAKE_SOURCE_DIR}/tests/desktop/tools/paste_target.cpp)
target_link_libraries(pelmoran_paste_target PRIVATE PkgConfig::X11 pelmoran_warnings)
add_dependencies(pelmoran_linux_tests pelmoran_paste_target)
# The window manager's focus keeping, for displays without one (desktop tests).
add_executable(pelmoran_focus_keeper ${CMAKE_SOURCE_DIR}/tests/desktop/tools/focus_keeper.cpp)
target_link_libraries(pelmoran_focus_keeper PRIVATE PkgConfig::X11 pelmoran_warnings)

# What is drawn on a display, reported as it is drawn (desktop tests).
pkg_check_modules(XDAMAGE REQUIRED IMPORTED_TARGET xdamage)
add_executable(pelmoran_frame_watch ${CMAKE_SOURCE_DIR}/tests/desktop/tools/frame_watch.cpp)
target_link_libraries(pelmoran_frame_watch PRIVATE PkgConfig::XDAMAGE PkgConfig::X11 pelmoran_warnings)

# The windows under the pointer, as the server has them (desktop tests).
add_executable(pelmoran_pointer_window ${CMAKE_SOURCE_DIR}/tests/desktop/tools/pointer_window.cpp)
target_link_libraries(pelmoran_pointer_window PRIVATE PkgConfig::X11 pelmoran_warnings)

# A media player on the session bus (MPRIS) for the desktop tests.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(pelmoran_mpris_player ${CMAKE_SOURCE_DIR}/tests/desktop/tools/mpris_player.cpp)
target_link_libraries(pelmoran_mpris_player PRIVATE PkgConfig::GIO pelmoran_warnings)

# The unit tests run the whisper-cli built beside the program with the
# program's own command line.
if(PELMORAN_BUILD_WHISPER)
  target_compile_definitions(pelmoran_unit_tests PRIVATE PELMORAN_WHISPER_CLI="${PELMORAN_WHISPER_CLI}")
  add_dependencies(pelmoran_unit_tests whisper_cli)
endif()

# Another program's window that prints what is typed into it (desktop tests).
add_executable(pelmoran_type_target ${CMAKE_SOURCE_DIR}/tests/desktop/tools/type_target.cpp)
target_link_libraries(pelmoran_type_target PRIVATE PkgConfig::X11 pelmoran_warnings)

# Watches the screen frame by frame around a key press (desktop tests and
# scripts/capture-latency).
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
add_executable(pelmoran_screen_frames ${CMAKE_SOURCE_DIR}/tests/desktop/tools/screen_frames.cpp)
target_link_libraries(pelmoran_screen_frames PRIVATE PkgConfig::X11 PkgConfig::XEXT PkgConfig::XTST pelmoran_warnings)

# Reading screen text with Tesseract, end to end (a benchmark; not run by ./test).
add_executable(pelmoran_text_bench ${CMAKE_SOURCE_DIR}/bench/text_reading_bench.cpp)
target_include_directories(pelmoran_text_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/desktop/layer)
target_link_libraries(pelmoran_text_bench PRIVATE
  "$<LINK_GROUP:RESCAN,pelmoran_core,pelmoran_linux_desktop,pelmoran_platform_linux>"
  pelmoran_assets pelmoran_warnings benchmark::benchmark)
