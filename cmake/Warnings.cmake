# Every target of ours compiles with warnings as errors.
add_library(tavolyn_warnings INTERFACE)
target_compile_options(tavolyn_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow=local -Wnon-virtual-dtor -Wformat=2 -Wimplicit-fallthrough)

if(TAVOLYN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavolyn_area(NAME SOURCES... DEPS ...) declares one library per area of src/.
function(tavolyn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tavolyn_warnings)
endfunction()

# tavolyn_test(NAME SOURCES... DEPS ...) declares one GoogleTest suite.
function(tavolyn_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tavolyn_testing GTest::gtest GTest::gmock tavolyn_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "TAVOLYN_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAVOLYN_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
endfunction()
