# Helpers shared by every CMakeLists.txt of the project.

# Strict warnings for our own code only; third-party headers come in as
# system includes and stay quiet.
function(morvane_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endfunction()

# Each function and object in a section of its own, so that the client's link can leave out
# what no call reaches (morvane_client).
set(MORVANE_SECTION_PER_FUNCTION -ffunction-sections -fdata-sections)

# The client program's link. It exports one symbol only, which GnuTLS looks up in it (main.cpp):
# the dynamic linker would otherwise search and page in a table of thousands of names at every
# start (crash records name functions from the full symbol table). Code and data no call reaches
# are left out: the kernel maps a program's code in blocks, so unused code beside used code costs memory.
function(morvane_client target)
  target_compile_options(${target} PRIVATE ${MORVANE_SECTION_PER_FUNCTION})
  target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=_gnutls_global_init_skip" "LINKER:--gc-sections")
endfunction()

# morvane_library(name SOURCES ... [LIBS ...] [PRECOMPILE <header>...]) declares
# the static library of one src/ area, named morvane_<name>, with the src/ folder
# as include root. PRECOMPILE names the headers most of its files parse (Asio,
# Qt): they are compiled once for the library instead of once per file.
function(morvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRECOMPILE" ${ARGN})
  add_library(morvane_${name} STATIC ${ARG_SOURCES})
  target_include_directories(morvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(morvane_${name} PUBLIC ${ARG_LIBS})
  morvane_strict_warnings(morvane_${name})
  target_compile_options(morvane_${name} PRIVATE ${MORVANE_SECTION_PER_FUNCTION})
  if(ARG_PRECOMPILE)
    target_precompile_headers(morvane_${name} PRIVATE ${ARG_PRECOMPILE})
  endif()
endfunction()

# morvane_test(area SOURCES ... [LIBS ...] [PRECOMPILE <header>...]) builds one
# GoogleTest program per tests/ folder (the area's sub-folders included); every
# test is registered with CTest as "<area>.<Suite>.<Test>" so `ctest -R <area>`
# selects an area's suites. GoogleTest and the common standard headers are
# precompiled for every suite, PRECOMPILE's headers in addition.
function(morvane_test area)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRECOMPILE" ${ARGN})
  set(target test_${area})
  add_executable(${target} ${ARG_SOURCES})
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <chrono> <thread> <optional> <fstream> ${ARG_PRECOMPILE})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} morvane_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  morvane_strict_warnings(${target})
  # Discovery splits list-valued properties, so each variable travels in a property of its own.
  gtest_discover_tests(${target} TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "MORVANE_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# morvane_bench(name SOURCES ... [LIBS ...]) builds one Google Benchmark program.
function(morvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY MORVANE_BENCHES bench_${name})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
