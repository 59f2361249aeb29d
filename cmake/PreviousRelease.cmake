# The program of the previous release, built from its commit in this
# repository's history, for the road tests of terminals upgraded in place
# beside terminals that still run it (tests/sync/upgrade_road_test.cpp).
#
# The commit's tree is taken with `git archive` into the build folder and
# built there as a project of its own: its program alone (no tests, no
# benchmarks), without its front end (a placeholder page; its commands answer
# through the browser host all the same), through the compiler cache like
# this tree. TAVOLYN_PREVIOUS_RELEASE_PROGRAM names the program once built,
# and is empty where the commit is not in the history (a shallow clone, a
# tarball): the road test then fails and says so.

set(TAVOLYN_PREVIOUS_RELEASE_COMMIT 6c49aab73b2e3277d4699f5118bcc5ab41c87a7f CACHE STRING
    "The commit of the previous release, which the upgrade road test runs beside this one")
# The nested build runs beside this one's jobs: as many as the heavy units'
# pool, twice over (the Makefile sets that pool from the memory free).
math(EXPR tavolyn_previous_release_default_jobs "${TAVOLYN_HEAVY_COMPILE_JOBS} * 2")
set(TAVOLYN_PREVIOUS_RELEASE_JOBS ${tavolyn_previous_release_default_jobs} CACHE STRING
    "Compile jobs of the previous release's build")

set(TAVOLYN_PREVIOUS_RELEASE_PROGRAM "")
set(TAVOLYN_PREVIOUS_RELEASE_MISSING "")
find_package(Git QUIET)
if(NOT GIT_FOUND)
  set(TAVOLYN_PREVIOUS_RELEASE_MISSING "git is not installed")
else()
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} cat-file -e "${TAVOLYN_PREVIOUS_RELEASE_COMMIT}^{commit}"
                  RESULT_VARIABLE tavolyn_previous_release_absent OUTPUT_QUIET ERROR_QUIET)
  if(tavolyn_previous_release_absent)
    set(TAVOLYN_PREVIOUS_RELEASE_MISSING
        "commit ${TAVOLYN_PREVIOUS_RELEASE_COMMIT} is not in this checkout's history (a shallow clone?)")
  endif()
endif()

if(TAVOLYN_PREVIOUS_RELEASE_MISSING)
  message(STATUS "Previous release not built: ${TAVOLYN_PREVIOUS_RELEASE_MISSING}")
else()
  include(ExternalProject)
  set(tavolyn_previous_release_dir ${CMAKE_BINARY_DIR}/previous-release)
  set(tavolyn_previous_release_launcher "")
  if(CCACHE_PROGRAM)
    set(tavolyn_previous_release_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
                                          -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM})
  endif()
  ExternalProject_Add(tavolyn_previous_release
    PREFIX ${tavolyn_previous_release_dir}
    STAMP_DIR ${tavolyn_previous_release_dir}/stamp
    TMP_DIR ${tavolyn_previous_release_dir}/tmp
    SOURCE_DIR ${tavolyn_previous_release_dir}/tree
    BINARY_DIR ${tavolyn_previous_release_dir}/build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E rm -rf ${tavolyn_previous_release_dir}/tree
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tavolyn_previous_release_dir}/tree
    COMMAND sh -c "${GIT_EXECUTABLE} -C '${PROJECT_SOURCE_DIR}' archive --format=tar ${TAVOLYN_PREVIOUS_RELEASE_COMMIT} | tar -x -C '${tavolyn_previous_release_dir}/tree'"
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLYN_BUILD_BENCH=OFF -DTAVOLYN_SANITIZE=OFF
               -DTAVOLYN_HEAVY_COMPILE_JOBS=1 ${tavolyn_previous_release_launcher}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tavolyn -j ${TAVOLYN_PREVIOUS_RELEASE_JOBS}
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    BUILD_BYPRODUCTS ${tavolyn_previous_release_dir}/build/src/tavolyn
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
  set(TAVOLYN_PREVIOUS_RELEASE_PROGRAM ${tavolyn_previous_release_dir}/build/src/tavolyn)
endif()
