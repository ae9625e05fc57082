# Embeds the pages into the program, each compressed with brotli at build time.
set(PELMORAN_ASSETS
  /index.html /app.js /style.css
  /pop.html /pop.js /pop.css
  /note.html
  /editor.html /editor.js /editor.css
  /i18n.js /theme.js /theme.css /log.js /common.js /icons.js /privacy-policy.js
  /quab.png)

find_program(BROTLI_TOOL brotli REQUIRED)

function(pelmoran_generate_assets out_cpp)
  set(inputs "")
  set(deps "")
  foreach(p IN LISTS PELMORAN_ASSETS)
    list(APPEND inputs "${p}=${CMAKE_SOURCE_DIR}/src${p}")
    list(APPEND deps "${CMAKE_SOURCE_DIR}/src${p}")
  endforeach()
  set(script "${CMAKE_SOURCE_DIR}/app/src/host/page_interface.js")
  list(APPEND deps "${script}" "${CMAKE_SOURCE_DIR}/cmake/embed.cmake")
  string(REPLACE ";" "|" inputs_arg "${inputs}")
  add_custom_command(
    OUTPUT "${out_cpp}"
    COMMAND ${CMAKE_COMMAND} -DBROTLI=${BROTLI_TOOL} "-DINPUTS=${inputs_arg}" -DSCRIPT=${script}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/assets -DOUT=${out_cpp} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${deps}
    COMMENT "Compressing and embedding the pages"
    VERBATIM)
endfunction()
