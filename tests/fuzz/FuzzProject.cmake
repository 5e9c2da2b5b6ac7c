# Shared set-up of the clang fuzz projects (tests/*/fuzz): C++17 with Qt, the
# project's sources compiled with the fuzzer's coverage and the sanitizers, so
# a read outside a buffer or undefined behaviour stops a run with the input
# that caused it. Included after project(); ZelvoFuzz.cmake builds the projects.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_AUTOMOC ON)
# Debug keeps Qt's own bounds asserts in its inline containers; -O1 keeps it fast.
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Debug)
endif()
if(NOT ZELVO_SOURCE_DIR)
  get_filename_component(ZELVO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
endif()

set(ZELVO_FUZZ_COMPILE_OPTIONS -Wall -Wextra -O1 -fno-omit-frame-pointer -fno-sanitize-recover=all)

# zelvo_fuzz_library(<name> DIRS <folders relative to the tree>... | FILES <files>... [LIBS ...] [DEFINITIONS ...])
function(zelvo_fuzz_library name)
  cmake_parse_arguments(Z "" "" "DIRS;FILES;LIBS;DEFINITIONS" ${ARGN})
  set(_src)
  foreach(_d ${Z_DIRS})
    file(GLOB _g CONFIGURE_DEPENDS ${ZELVO_SOURCE_DIR}/${_d}/*.cpp ${ZELVO_SOURCE_DIR}/${_d}/*.h)
    list(APPEND _src ${_g})
  endforeach()
  foreach(_f ${Z_FILES})
    list(APPEND _src ${ZELVO_SOURCE_DIR}/${_f})
  endforeach()
  add_library(${name} STATIC ${_src})
  foreach(_d ${Z_DIRS})
    target_include_directories(${name} PUBLIC ${ZELVO_SOURCE_DIR}/${_d})
  endforeach()
  foreach(_f ${Z_FILES})
    get_filename_component(_d ${ZELVO_SOURCE_DIR}/${_f} DIRECTORY)
    target_include_directories(${name} PUBLIC ${_d})
  endforeach()
  target_compile_options(${name} PRIVATE ${ZELVO_FUZZ_COMPILE_OPTIONS} -fsanitize=fuzzer-no-link,address,undefined)
  target_compile_definitions(${name} PRIVATE ${Z_DEFINITIONS})
  target_link_libraries(${name} PUBLIC ${Z_LIBS})
endfunction()

# zelvo_fuzzer(<name> <harness sources>... [LIBS ...]): a libFuzzer executable
# that refuses to run outside the isolated namespace like every test binary.
function(zelvo_fuzzer name)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  add_executable(${name} ${Z_UNPARSED_ARGUMENTS} ${ZELVO_SOURCE_DIR}/tests/common/isolation_guard.cpp)
  target_include_directories(${name} PRIVATE ${ZELVO_SOURCE_DIR}/tests/fuzz)
  target_compile_options(${name} PRIVATE ${ZELVO_FUZZ_COMPILE_OPTIONS} -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${Z_LIBS})
endfunction()

# 64-bit file offsets, as the main build (cmake/Zelvo.cmake).
add_compile_definitions(_FILE_OFFSET_BITS=64)
