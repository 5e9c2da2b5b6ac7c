# Example correction-stream entries: deployment settings kept out of the
# sources, shared by the option-file writers and the controller, which puts the
# example path on a module whose newest correction entry is unset.
set(ZELVO_RTCM_EXAMPLE_PASSWORD "quorel82" CACHE STRING "Password of the example correction-stream paths")
set(ZELVO_RTCM_EXAMPLE_CASTER "caster.zelvo.example" CACHE STRING "Address of the maker's example correction caster")
set(ZELVO_RTCM_EXAMPLE_OTHER_PATH "MyUser:MyPassword@ntrip.provider.example:2101/MOUNTPOINT"
    CACHE STRING "Example correction-stream path of another provider")

# One static library per folder: every .cpp/.h/.qrc in the folder belongs to it.
function(zelvo_library name)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT _src)
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_l ${Z_LIBS})
    if(TARGET ${_l} OR _l MATCHES "::")
      target_link_libraries(${name} PUBLIC ${_l})
    endif()
  endforeach()
endfunction()

# Registers a test that runs COMMAND with an empty private HOME, the sanitizer
# options and offscreen Qt (ENV adds to or overrides that environment).
# The default time limit leaves room for a machine whose cores are all busy,
# where the longest page tests take several times their usual 3 to 4 minutes.
set(ZELVO_TEST_TIMEOUT_S 1800)

function(zelvo_add_test name)
  cmake_parse_arguments(Z "" "TIMEOUT" "COMMAND;ENV;PROPERTIES" ${ARGN})
  if(NOT Z_TIMEOUT)
    set(Z_TIMEOUT ${ZELVO_TEST_TIMEOUT_S})
  endif()
  set(_home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env HOME=${_home} XDG_CONFIG_HOME=${_home}/.config
                   XDG_DATA_HOME=${_home}/.local/share XDG_RUNTIME_DIR=${_home}/run
                   ${ZELVO_SOURCE_DIR}/scripts/fresh-home ${_home} ${Z_COMMAND})
  set(_env "QT_QPA_PLATFORM=offscreen" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1" "ZELVO_SOURCE_DIR=${ZELVO_SOURCE_DIR}"
           "ZELVO_BINARY_DIR=${CMAKE_BINARY_DIR}"
           # Qt Test's own watchdog (5 min a test function) within the same room.
           "QTEST_FUNCTION_TIMEOUT=1200000" ${Z_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT} ENVIRONMENT "${_env}" ${Z_PROPERTIES})
endfunction()

# Every tst_<topic>.cpp in the calling folder becomes its own test binary; the
# other .cpp/.h files of the folder are shared helpers linked into each.
# Every binary gets the isolation guard, offscreen Qt and a private HOME.
function(zelvo_test_folder)
  cmake_parse_arguments(Z "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT Z_TIMEOUT)
    set(Z_TIMEOUT ${ZELVO_TEST_TIMEOUT_S})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _helpers EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    add_executable(${_name} ${_t} ${_helpers} ${ZELVO_SOURCE_DIR}/tests/common/isolation_guard.cpp)
    target_include_directories(${_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    foreach(_l ${Z_LIBS})
      if(TARGET ${_l})
        target_link_libraries(${_name} PRIVATE ${_l})
      endif()
    endforeach()
    target_link_libraries(${_name} PRIVATE Qt5::Test)
    zelvo_add_test(${_name} TIMEOUT ${Z_TIMEOUT} COMMAND $<TARGET_FILE:${_name}>)
  endforeach()
endfunction()

# 64-bit file offsets for every target: solution logs pass 2 GiB, and on
# 32-bit Linux (armhf, i386) neither the C library nor Qt chooses them.
add_compile_definitions(_FILE_OFFSET_BITS=64)
