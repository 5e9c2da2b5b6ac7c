# libFuzzer targets, when clang with the libFuzzer runtime is here. Each fuzz
# folder is a clang project of its own (the rest of the tree stays on g++),
# built as an external project; its targets run under CTest for a bounded time
# (ZELVO_FUZZ_SECONDS each), starting from a fresh corpus of seed inputs.
# Without clang the tests are simply not there; the random-input Qt tests
# stand alone. `make fuzz` runs the same tests for long.
#
#   zelvo_fuzz_project(<name> SOURCE_DIR <dir> TARGETS <fuzzer>...)
#   zelvo_fuzz_target(<fuzzer> PROJECT <name>
#                     [SEED_COMMAND <cmd>...]  # run with the corpus folder appended
#                     [SEED_DIR <dir>]         # or: copy these files
#                     [ARGS <libFuzzer options>...])
set(ZELVO_FUZZ_SECONDS 25 CACHE STRING "Seconds each libFuzzer target runs under CTest")

find_program(ZELVO_CLANGXX NAMES clang++ clang++-14)
if(ZELVO_CLANGXX AND NOT ZELVO_FUZZER_LINKS_CHECKED STREQUAL ZELVO_CLANGXX)
  set(_probe ${CMAKE_BINARY_DIR}/fuzz-probe)
  file(WRITE ${_probe}/probe.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${ZELVO_CLANGXX} -fsanitize=fuzzer,address,undefined probe.cpp -o probe
                  WORKING_DIRECTORY ${_probe} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(ZELVO_FUZZER_LINKS ON CACHE INTERNAL "clang links -fsanitize=fuzzer")
  else()
    set(ZELVO_FUZZER_LINKS OFF CACHE INTERNAL "clang links -fsanitize=fuzzer")
  endif()
  set(ZELVO_FUZZER_LINKS_CHECKED ${ZELVO_CLANGXX} CACHE INTERNAL "clang the fuzzer check used")
endif()

# `cmake --build <dir> --target fuzzers` builds every fuzzer and seeds program
# (nothing without clang's libFuzzer).
if(NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
if(ZELVO_CLANGXX AND ZELVO_FUZZER_LINKS)
  set(ZELVO_FUZZING ON)
  include(ExternalProject)
else()
  set(ZELVO_FUZZING OFF)
  message(STATUS "No libFuzzer (clang++ with -fsanitize=fuzzer): the fuzz targets are left out")
endif()

function(zelvo_fuzz_project name)
  if(NOT ZELVO_FUZZING)
    return()
  endif()
  cmake_parse_arguments(Z "" "SOURCE_DIR" "TARGETS" ${ARGN})
  set(_bin ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(_products)
  foreach(_t ${Z_TARGETS})
    list(APPEND _products ${_bin}/${_t})
  endforeach()
  ExternalProject_Add(${name}
    SOURCE_DIR ${Z_SOURCE_DIR}
    BINARY_DIR ${_bin}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${ZELVO_CLANGXX} -DZELVO_SOURCE_DIR=${ZELVO_SOURCE_DIR} -DQt5_DIR=${Qt5_DIR}
    # The sub-build tracks its own sources; always asking it is cheap.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_products}
    INSTALL_COMMAND "")
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL PROPERTY ZELVO_FUZZ_BIN_${name} ${_bin})
endfunction()

function(zelvo_fuzz_target name)
  if(NOT ZELVO_FUZZING)
    return()
  endif()
  cmake_parse_arguments(Z "" "PROJECT;SEED_DIR" "SEED_COMMAND;ARGS" ${ARGN})
  get_property(_bin GLOBAL PROPERTY ZELVO_FUZZ_BIN_${Z_PROJECT})
  # A crashing input is kept in artifacts/ as crash-<hash> (or leak-,
  # timeout-, oom-); the corpus folder starts afresh from the seeds each run.
  set(_work ${_bin}/run/${name})
  set(_corpus ${_work}/corpus)
  if(Z_SEED_COMMAND)
    set(_seed ${Z_SEED_COMMAND} ${_corpus})
  else()
    set(_seed ${CMAKE_COMMAND} -DFROM=${Z_SEED_DIR} -DTO=${_corpus} -P ${ZELVO_SOURCE_DIR}/tests/fuzz/fresh_corpus.cmake)
  endif()
  zelvo_add_test(${name}_seeds TIMEOUT 60 COMMAND ${_seed}
                 PROPERTIES FIXTURES_SETUP ${name}_corpus LABELS fuzz)
  math(EXPR _timeout "${ZELVO_FUZZ_SECONDS} + 120")
  zelvo_add_test(${name} TIMEOUT ${_timeout}
                 COMMAND sh ${ZELVO_SOURCE_DIR}/tests/fuzz/run_fuzzer.sh ${name} ${_bin}/${name} ${_work}
                         ${ZELVO_FUZZ_SECONDS} ${CMAKE_BINARY_DIR}/fuzz-summary ${Z_ARGS}
                 PROPERTIES FIXTURES_REQUIRED ${name}_corpus LABELS fuzz)
endfunction()
