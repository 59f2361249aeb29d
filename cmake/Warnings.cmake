# Every target of ours compiles with warnings as errors.
add_library(tavolyn_warnings INTERFACE)
target_compile_options(tavolyn_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow=local -Wnon-virtual-dtor -Wformat=2 -Wimplicit-fallthrough)

# Debug information is much of a build's disk: compressed as it is linked, a
# third of it, at a second or two a link; gdb, addr2line and the sanitizers'
# symbolizers read it. zstd packs tighter, but the symbolizer of the sanitizer
# build reads only zlib. The compile flags stay as they are, so the compiler
# cache keeps serving a clone's objects.
include(CheckLinkerFlag)
if(TAVOLYN_SANITIZE)
  # Without the null and alignment checks of the undefined-behaviour
  # sanitizer. They share one record per member access and reference binding,
  # which the address sanitizer guards as a global of its own: five sixths of
  # the libraries' data and of the program's 28 million relocations, so that
  # each process of this build (a test program, each program a road test
  # starts) wrote 1.3 GB of its own before its first line. Ten tests at once
  # left a 23 GB machine 4 GB. A null pointer that is used still stops a
  # test: the address sanitizer reports the read or write.
  set(TAVOLYN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize=null,alignment
                             -fno-sanitize-recover=undefined)
  add_compile_options(${TAVOLYN_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  # Linked as a fixed-address program, a sanitizer test program sheds a third
  # of its size: the undefined-behaviour checks' data otherwise carries a
  # dynamic relocation for every pointer in it. A shared library cannot be.
  add_link_options(-fsanitize=address,undefined
                   $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  set(tavolyn_debug_compression zlib)
else()
  set(tavolyn_debug_compression zstd)
endif()
check_linker_flag(CXX "-Wl,--compress-debug-sections=${tavolyn_debug_compression}" TAVOLYN_LINKER_COMPRESSES_${tavolyn_debug_compression})
if(TAVOLYN_LINKER_COMPRESSES_${tavolyn_debug_compression})
  add_link_options(-Wl,--compress-debug-sections=${tavolyn_debug_compression})
endif()

# A unit listed as HEAVY_SOURCES takes up to twice the memory of most (the
# full-sync bundle's codecs, the import, the WebSocket transport and the tests
# that include them: 1.4-2.0 GB against about 1 GB). Such units compile in the
# pool tavolyn_heavy, a few at a time (top-level CMakeLists.txt), so that -j
# can count the light ones. A target whose units are all heavy says HEAVY. As
# Ninja pools are set per target, the heavy units go into an object library
# of their own, and the owner takes its objects.
#
# Those object libraries are defined at the end of the top-level directory,
# whose targets come first in the build file. Ninja starts the ready units in
# the order of that file, a pool's too: defined beside their owners, after the
# commands', the heavy units started three to five minutes into a build that
# their pool sets the length of.
function(tavolyn_heavy_objects owner)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;DEPS" ${ARGN})
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tavolyn_define_heavy_objects
       [[${owner}]] [[${sources}]] [[${ARG_INCLUDES}]] [[${ARG_DEPS}]])")
  target_sources(${owner} PRIVATE $<TARGET_OBJECTS:${owner}_heavy>)
endfunction()

function(tavolyn_define_heavy_objects owner sources includes deps)
  add_library(${owner}_heavy OBJECT ${sources})
  set_target_properties(${owner}_heavy PROPERTIES JOB_POOL_COMPILE tavolyn_heavy)
  target_include_directories(${owner}_heavy PRIVATE ${includes})
  target_link_libraries(${owner}_heavy PRIVATE ${deps} tavolyn_warnings)
endfunction()

# tavolyn_library(NAME [HEAVY] SOURCES... [HEAVY_SOURCES...] DEPS ...)
# declares one library per area of src/.
function(tavolyn_library name)
  cmake_parse_arguments(ARG "HEAVY" "" "SOURCES;HEAVY_SOURCES;DEPS" ${ARGN})
  if(ARG_HEAVY)
    list(APPEND ARG_HEAVY_SOURCES ${ARG_SOURCES})
    set(ARG_SOURCES)
  endif()
  if(TAVOLYN_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tavolyn_warnings)
  if(ARG_HEAVY_SOURCES)
    tavolyn_heavy_objects(${name} SOURCES ${ARG_HEAVY_SOURCES} INCLUDES ${PROJECT_SOURCE_DIR}/src DEPS ${ARG_DEPS})
  endif()
endfunction()

# The program's own settings from the environment, for the tests that start
# the program itself (ENVIRONMENT_MODIFICATION of such a test): a developer's
# shell that sets one (the sample accounts' sign-in, the log level, a port,
# the sync token) must not change what the test sees.
set(TAVOLYN_TEST_CLEARED_ENVIRONMENT
  TAVOLYN_DEMO_OWNER_PASSWORD=unset: TAVOLYN_DEMO_STAFF_PASSWORD=unset: TAVOLYN_DEMO_PINS=unset:
  TAVOLYN_LOG=unset: TAVOLYN_SYNC_TOKEN=unset: TAVOLYN_WEB_PORT=unset: TAVOLYN_HOST_KEY=unset:
  TAVOLYN_DISCOVERY=unset: TAVOLYN_FRONTEND_DIR=unset: TAVOLYN_LEGACY_AUDIT_KEY=unset:)

# tavolyn_test(NAME [NETWORK_NAMESPACE] [HEAVY] [ONE_TEST_PER_PROCESS]
# SOURCES... [HEAVY_SOURCES...] DEPS ...) declares one GoogleTest suite. Each
# suite clears the program's settings from its environment as it starts
# (tests/testing/own_environment.cpp), whoever runs it. NETWORK_NAMESPACE
# runs each process of its tests in a private network of its own
# (tests/testing/in_network_namespace.sh). CMake 3.25 has no test launcher of
# its own; the test discovery starts the listing and every test through the
# target's emulator, so the wrapper goes there.
function(tavolyn_test name)
  cmake_parse_arguments(ARG "NETWORK_NAMESPACE;HEAVY;ONE_TEST_PER_PROCESS" "" "SOURCES;HEAVY_SOURCES;DEPS" ${ARGN})
  if(ARG_HEAVY)
    list(APPEND ARG_HEAVY_SOURCES ${ARG_SOURCES})
    set(ARG_SOURCES)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NETWORK_NAMESPACE)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                          ${PROJECT_SOURCE_DIR}/tests/testing/in_network_namespace.sh)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tavolyn_testing tavolyn_testing_environment GTest::gtest
                                        GTest::gmock tavolyn_warnings)
  if(ARG_HEAVY_SOURCES)
    tavolyn_heavy_objects(${name} SOURCES ${ARG_HEAVY_SOURCES}
      INCLUDES ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src
      DEPS ${ARG_DEPS} tavolyn_testing GTest::gtest GTest::gmock)
  endif()
  if(ARG_ONE_TEST_PER_PROCESS)
    tavolyn_discover_tests(${name} TESTS_PER_PROCESS 1)
  else()
    tavolyn_discover_tests(${name} TESTS_PER_PROCESS ${TAVOLYN_TESTS_PER_PROCESS})
  endif()
endfunction()

# A test program's process costs much of what its tests do: one test alone
# takes 1.3-2.2 s, most of it the start (the sanitizer build's libraries
# carry some 19 million relocations, and its leak check scans their data at
# exit) and the first fixture's work, while the same test among others takes
# a third of a second. So CTest runs TAVOLYN_TESTS_PER_PROCESS of a
# program's tests per process, in the order the program lists them; at 1,
# each test runs alone, under its own name, as gtest_discover_tests adds it.
# A batch is named <program>:<n>/<batches>; its output names each test. A
# program whose tests cannot share a process (ONE_TEST_PER_PROCESS: GTK
# keeps the display of its first window for the life of the process, and
# each window test starts an X server of its own) runs them one by one.
set(TAVOLYN_TESTS_PER_PROCESS 8 CACHE STRING "Tests of one program that CTest runs in one process")
function(tavolyn_discover_tests name)
  cmake_parse_arguments(ARG "" "TESTS_PER_PROCESS" "" ${ARGN})
  set(environment "TAVOLYN_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAVOLYN_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
  if(ARG_TESTS_PER_PROCESS LESS_EQUAL 1)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_batches.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_batches_include.cmake")
  get_property(executor TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${ctest_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${name} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
            -D TEST_EXECUTOR=${executor} -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D TESTS_PER_PROCESS=${ARG_TESTS_PER_PROCESS} -D CTEST_FILE=${ctest_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/TestBatchesAdd.cmake
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "  if(${name}_BATCHES)\n"
    "    set_tests_properties(\${${name}_BATCHES} PROPERTIES\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] ENVIRONMENT [==[${environment}]==])\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
