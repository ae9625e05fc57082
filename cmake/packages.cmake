# What a Windows user downloads, both made from one staged folder:
#   Pelmoran-<version>-setup.exe  the per-user installer and its uninstaller (NSIS)
#   Pelmoran-<version>-win64.zip  the same files to run from any folder
# The staged folder holds pelmoran.exe, whisper\whisper-cli.exe and the
# licence notices of the code built into them.
if(NOT PELMORAN_BUILD_WHISPER OR NOT EXISTS "${PELMORAN_WHISPER_SOURCE}/CMakeLists.txt")
  message(WARNING "whisper-cli is not built: the Windows packages are not made")
  return()
endif()
find_program(PELMORAN_MAKENSIS makensis)
if(NOT PELMORAN_MAKENSIS)
  message(WARNING "makensis (Debian's nsis) is missing: the Windows packages are not made")
  return()
endif()

set(package_name "Pelmoran-${PROJECT_VERSION}")
set(package_stage "${CMAKE_BINARY_DIR}/package-stage")
set(package_setup "${CMAKE_BINARY_DIR}/${package_name}-setup.exe")
set(package_zip "${CMAKE_BINARY_DIR}/${package_name}-win64.zip")
set(package_script "${PROJECT_SOURCE_DIR}/packaging/windows/pelmoran.nsi")

# name=file pairs: licenses\<name>.txt is made from <file>.
set(package_licenses
  "whisper.cpp=${PELMORAN_WHISPER_SOURCE}/LICENSE"
  "brotli=/usr/share/doc/brotli/copyright"
  "libspng=/usr/share/doc/libspng-dev/copyright"
  "libdeflate=/usr/share/doc/libdeflate-dev/copyright"
  "nlohmann-json=/usr/share/doc/nlohmann-json3-dev/copyright"
  "zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"
  "mingw-w64-runtime=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
  "gcc-runtime=/usr/share/doc/gcc-mingw-w64-base/copyright")
string(JOIN "|" package_license_arg ${package_licenses})
set(license_files "")
foreach(pair IN LISTS package_licenses)
  string(REGEX REPLACE "^[^=]*=" "" file "${pair}")
  list(APPEND license_files "${file}")
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/package-lists.cmake")

add_custom_command(
  OUTPUT "${package_setup}" "${package_zip}"
  COMMAND "${CMAKE_COMMAND}" "-DSTAGE=${package_stage}" "-DPROGRAM=$<TARGET_FILE:pelmoran>"
          "-DWHISPER_CLI=${PELMORAN_WHISPER_CLI}" "-DLICENSES=${package_license_arg}"
          -P "${PROJECT_SOURCE_DIR}/cmake/stage-package.cmake"
  COMMAND "${PELMORAN_MAKENSIS}" -V2 -WX "-DVERSION=${PROJECT_VERSION}" "-DSTAGE=${package_stage}"
          "-DOUTFILE=${package_setup}" "-DLISTS=${package_lists}"
          "-DICON=${PROJECT_SOURCE_DIR}/app/src/platform/win32/resources/pelmoran.ico" "${package_script}"
  COMMAND "${CMAKE_COMMAND}" -E rm -f "${package_zip}"
  COMMAND "${CMAKE_COMMAND}" -E chdir "${package_stage}"
          "${CMAKE_COMMAND}" -E tar cf "${package_zip}" --format=zip pelmoran.exe whisper licenses
  DEPENDS pelmoran whisper_cli "${PELMORAN_WHISPER_CLI}" "${package_script}" "${PROJECT_SOURCE_DIR}/packaging/windows/strings.nsh"
          "${package_lists}"
          "${PROJECT_SOURCE_DIR}/cmake/stage-package.cmake" ${license_files}
  COMMENT "Making ${package_name}-setup.exe and ${package_name}-win64.zip"
  VERBATIM)
add_custom_target(pelmoran_packages ALL DEPENDS "${package_setup}" "${package_zip}")
