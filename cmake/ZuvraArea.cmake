# One static library per area of the tree. Sources are picked up from the
# area's folder (tests/, tools/, fixtures/ and plugins/ excepted), so adding a
# file needs no edit here; the test executable is built from every tests/
# folder inside the area, at any depth (<area>/<sub>/tests/).

set(ZUVRA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# GCC 12's flow-based bounds and initialisation checks fire on standard
# library code (std::string concatenation, std::regex, std::optional) at -O2
# and under the sanitizers; they are known false positives there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ZUVRA_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-maybe-uninitialized)
endif()
if(ZUVRA_WERROR)
  list(APPEND ZUVRA_WARNINGS -Werror)
endif()

set(ZUVRA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(ZUVRA_SANITIZE)
  add_compile_options(${ZUVRA_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer cannot share a process with AddressSanitizer.
if(ZUVRA_TSAN)
  if(ZUVRA_SANITIZE)
    message(FATAL_ERROR "ZUVRA_TSAN and ZUVRA_SANITIZE exclude each other; build them in separate trees")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Headers every translation unit of an area uses and that are expensive to
# parse again and again.
set(ZUVRA_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view>
  <thread> <unordered_map> <utility> <vector>)

function(zuvra_target_defaults target)
  target_compile_options(${target} PRIVATE ${ZUVRA_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()

# zuvra_area(<name> [DEPS targets...] [PCH headers...] [TEST_DEPS targets...]
#            [SKIP paths...] [AUTOMOC] [TEST_MAIN target] [TEST_ENV VAR=value...])
#   builds zuvra_<name> and, when the area has tests, <name>_tests.
#   SKIP: files or folders (relative to the area, plain names) left out of
#     the library, for what another target of the area's CMakeLists.txt
#     builds.
#   AUTOMOC: run moc over the area's Qt classes (library and tests).
#   TEST_MAIN: the library that provides main() of the test executable,
#     instead of GoogleTest's own (ui/ and app/ tests need an application
#     object).
#   TEST_ENV: environment of every test of the area.
function(zuvra_area name)
  cmake_parse_arguments(A "AUTOMOC" "TEST_MAIN" "DEPS;PCH;TEST_DEPS;SKIP;TEST_ENV" ${ARGN})
  # Paths relative to the area, so that folder names above it never match.
  file(GLOB_RECURSE files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(skip ${A_SKIP})
    string(REGEX REPLACE "/$" "" skip "${skip}")
    list(FILTER files EXCLUDE REGEX "^${skip}(/|$)")
  endforeach()
  set(sources ${files})
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|tools|fixtures|plugins)/")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(lib zuvra_${name})
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(${lib} STATIC ${sources})
    zuvra_target_defaults(${lib})
    target_link_libraries(${lib} PUBLIC ${A_DEPS} Threads::Threads)
    target_precompile_headers(${lib} PRIVATE ${ZUVRA_PCH_STD} ${A_PCH})
    if(A_AUTOMOC)
      set_target_properties(${lib} PROPERTIES AUTOMOC ON)
    endif()
  else()
    # An area that has only headers so far.
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${lib} INTERFACE ${A_DEPS} Threads::Threads)
  endif()

  if(ZUVRA_BUILD_TESTS)
    set(tests ${files})
    list(FILTER tests INCLUDE REGEX "(^|/)tests/[^/]*\\.(cpp|h)$")
    list(TRANSFORM tests PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    if(tests)
      set(exe ${name}_tests)
      set(test_main GTest::gtest_main)
      if(A_TEST_MAIN)
        set(test_main ${A_TEST_MAIN})
      endif()
      add_executable(${exe} ${tests})
      zuvra_target_defaults(${exe})
      target_link_libraries(${exe} PRIVATE ${lib} ${A_TEST_DEPS} zuvra_testing GTest::gtest GTest::gmock ${test_main})
      target_precompile_headers(${exe} PRIVATE ${ZUVRA_PCH_STD} ${A_PCH} <gtest/gtest.h>)
      if(A_AUTOMOC)
        set_target_properties(${exe} PROPERTIES AUTOMOC ON)
      endif()
      zuvra_discover_tests(${exe} ${A_TEST_ENV})
    endif()
  endif()
endfunction()

# Registers the GoogleTest cases of `exe` with CTest, discovered at test time
# (further arguments: VAR=value pairs of the tests' environment)
# so that the build never has to run a test binary. Cases instantiated with
# the prefix "Slow" (INSTANTIATE_TEST_SUITE_P(Slow, ...)) get the label
# "slow": `ctest -LE slow` is the everyday run, `ctest -L slow` the rest.
function(zuvra_discover_tests exe)
  set(env "ZUVRA_TEST_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" ${ARGN})
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-Slow/*"
    TEST_LIST ${exe}_FAST_TESTS PROPERTIES ENVIRONMENT "${env}")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "Slow/*"
    TEST_LIST ${exe}_SLOW_TESTS PROPERTIES ENVIRONMENT "${env}" LABELS slow)
endfunction()

# zuvra_tool(<name> SOURCES ... [DEPS ...]): a small executable of ours that
# the build or the tests run.
function(zuvra_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  zuvra_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()
