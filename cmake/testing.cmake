# GoogleTest: Debian's build natively; built from Debian's sources with the toolchain for Windows.
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# The Windows tests share one Wine session (prefix, virtual display, server), opened before the
# first and closed after the last, so that nothing started for them outlives the run.
if(WIN32)
  add_test(NAME wine_session_start COMMAND "${CMAKE_SOURCE_DIR}/cmake/wine-session" start "${CMAKE_BINARY_DIR}")
  add_test(NAME wine_session_stop COMMAND "${CMAKE_SOURCE_DIR}/cmake/wine-session" stop "${CMAKE_BINARY_DIR}")
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine LABELS windows TIMEOUT 300)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)
endif()

# parivex_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One test program per component. Under the Windows build CTest runs it through the Wine
# wrapper (CMAKE_CROSSCOMPILING_EMULATOR); the label "windows" marks those runs.
function(parivex_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  parivex_warnings(${name})
  target_compile_definitions(${name} PRIVATE
    PARIVEX_TESTDATA="${PARIVEX_TESTDATA}" PARIVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels windows)
  else()
    list(APPEND labels native)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}")
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
