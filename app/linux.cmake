# Linux services without a desktop (files, time), used by the tests too.
add_library(pelmoran_platform_linux STATIC
  src/platform/linux/files.cpp
)
target_link_libraries(pelmoran_platform_linux PUBLIC pelmoran_core PRIVATE pelmoran_warnings)

# The in-memory desktop the tests run the program against.
add_library(pelmoran_fake STATIC
  src/platform/fake/fake_backend.cpp
  src/platform/fake/fake_folders.cpp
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
