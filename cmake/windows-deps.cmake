# The C libraries of the Windows build are compiled with the mingw toolchain
# from Debian's source packages by scripts/build-windows-deps into this folder.
set(PELMORAN_WIN_DEPS "${CMAKE_SOURCE_DIR}/build/windows-deps" CACHE PATH "mingw-built dependencies")
foreach(lib brotlidec brotlicommon spng deflate)
  if(NOT EXISTS "${PELMORAN_WIN_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "Windows dependencies missing (lib${lib}.a): run scripts/build-windows-deps first")
  endif()
endforeach()

# nlohmann-json is header-only: the deps script links its headers in.
add_library(pelmoran_json INTERFACE)
target_include_directories(pelmoran_json SYSTEM INTERFACE "${PELMORAN_WIN_DEPS}/include")

add_library(pelmoran_brotlidec INTERFACE)
target_include_directories(pelmoran_brotlidec SYSTEM INTERFACE "${PELMORAN_WIN_DEPS}/include")
target_link_libraries(pelmoran_brotlidec INTERFACE
  "${PELMORAN_WIN_DEPS}/lib/libbrotlidec.a" "${PELMORAN_WIN_DEPS}/lib/libbrotlicommon.a")

# PNG decoding over the toolchain's zlib (libz-mingw-w64-dev). The library is
# static, which its header must be told.
find_library(PELMORAN_MINGW_ZLIB NAMES libz.a z REQUIRED)
add_library(pelmoran_spng INTERFACE)
target_include_directories(pelmoran_spng SYSTEM INTERFACE "${PELMORAN_WIN_DEPS}/include")
target_compile_definitions(pelmoran_spng INTERFACE SPNG_STATIC)
target_link_libraries(pelmoran_spng INTERFACE "${PELMORAN_WIN_DEPS}/lib/libspng.a" "${PELMORAN_MINGW_ZLIB}")

# Deflate for the PNG writer.
add_library(pelmoran_deflate INTERFACE)
target_include_directories(pelmoran_deflate SYSTEM INTERFACE "${PELMORAN_WIN_DEPS}/include")
target_link_libraries(pelmoran_deflate INTERFACE "${PELMORAN_WIN_DEPS}/lib/libdeflate.a")

# GoogleTest from Debian's source tree, built with the same toolchain.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# One static executable: only system DLLs are imported.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
