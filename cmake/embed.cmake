# parivex_embed(<target> <symbol> <file> [MIN_SIZE n])
# Adds to <target> a generated source defining
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>Size;
# with the bytes of <file>. A missing file, or one shorter than MIN_SIZE, embeds zero bytes:
# the build goes on and the code that needs the data reports it missing at run time.
function(parivex_embed target symbol file)
  cmake_parse_arguments(ARG "" "MIN_SIZE" "" ${ARGN})
  if(NOT ARG_MIN_SIZE)
    set(ARG_MIN_SIZE 0)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  set(depends "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake")
  if(EXISTS "${file}")
    list(APPEND depends "${file}")
  endif()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -DMIN_SIZE=${ARG_MIN_SIZE} -P "${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS ${depends}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
