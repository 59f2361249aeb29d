# tavolyn_embed_text(<target> <symbol> <file>): compiles the text of <file> into
# <target> as `extern const std::string_view <symbol>` in namespace tavolyn::embedded.
function(tavolyn_embed_text target symbol file)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedWrite.cmake
    DEPENDS ${abs} ${PROJECT_SOURCE_DIR}/cmake/EmbedWrite.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
