# Header-only libraries come from Debian packages. The Windows build must never see
# /usr/include (its C headers break mingw), so each library's folder is linked into an
# include folder of the build, which both builds use the same way.
set(PARIVEX_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")
file(MAKE_DIRECTORY "${PARIVEX_THIRD_PARTY_INCLUDE}")
foreach(lib toml++ nlohmann stb)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup")
  endif()
  file(CREATE_LINK "/usr/include/${lib}" "${PARIVEX_THIRD_PARTY_INCLUDE}/${lib}" SYMBOLIC)
endforeach()

add_library(parivex_third_party INTERFACE)
target_include_directories(parivex_third_party SYSTEM INTERFACE "${PARIVEX_THIRD_PARTY_INCLUDE}")
