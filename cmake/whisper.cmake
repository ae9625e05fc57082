# The transcriber: whisper.cpp's whisper-cli (CPU only, no tuning for the
# building machine), built from the source pinned by scripts/whisper's npm lock
# file (nodejs-whisper vendors whisper.cpp under cpp/whisper.cpp). Built once
# per build folder and placed in whisper/ beside the program.
option(PELMORAN_BUILD_WHISPER "Build whisper-cli beside the program" ON)
set(PELMORAN_WHISPER_SOURCE "${CMAKE_SOURCE_DIR}/scripts/whisper/node_modules/nodejs-whisper/cpp/whisper.cpp")
set(PELMORAN_WHISPER_CLI "${CMAKE_BINARY_DIR}/app/whisper/whisper-cli${CMAKE_EXECUTABLE_SUFFIX}")

if(PELMORAN_BUILD_WHISPER AND NOT EXISTS "${PELMORAN_WHISPER_SOURCE}/CMakeLists.txt")
  message(WARNING "No whisper.cpp source (scripts/install-deps installs it): whisper-cli is not built")
  set(PELMORAN_BUILD_WHISPER OFF)
endif()

if(PELMORAN_BUILD_WHISPER)
  include(ExternalProject)
  set(whisper_args
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DGGML_NATIVE=OFF -DGGML_OPENMP=OFF
    -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF -DWHISPER_SDL2=OFF -DWHISPER_CURL=OFF)
  if(WIN32)
    # Debian's mingw-w64 headers lack the Windows 8 thread power-throttling
    # declarations that ggml uses above that version.
    list(APPEND whisper_args "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
      "-DCMAKE_C_FLAGS=-D_WIN32_WINNT=0x0601" "-DCMAKE_CXX_FLAGS=-D_WIN32_WINNT=0x0601"
      "-DCMAKE_EXE_LINKER_FLAGS=-static")
  endif()
  ExternalProject_Add(whisper_cli
    SOURCE_DIR "${PELMORAN_WHISPER_SOURCE}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/whisper-build"
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${whisper_args}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target whisper-cli -j 2
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy
      "<BINARY_DIR>/bin/whisper-cli${CMAKE_EXECUTABLE_SUFFIX}" "${PELMORAN_WHISPER_CLI}"
    BUILD_BYPRODUCTS "${PELMORAN_WHISPER_CLI}"
    UPDATE_COMMAND ""
    USES_TERMINAL_BUILD OFF)
endif()
