# Run after a test program is linked (cmake -P): lists its tests and writes
# CTEST_FILE, which adds them to CTest TESTS_PER_PROCESS at a time, in the
# order the program lists them, and names the batches in <TEST_TARGET>_BATCHES.
# A batch passes when its program ends well: a test that skips itself (it
# needs what the machine lacks) does not mark the others as skipped.
# Inputs: TEST_TARGET, TEST_EXECUTABLE, TEST_EXECUTOR (may be empty),
# TEST_WORKING_DIR, TESTS_PER_PROCESS, CTEST_FILE.
execute_process(
  COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# A parameterised test's listing ends in a comment with its parameter, which
# may hold anything (brackets and semicolons included): only names are kept.
string(REGEX REPLACE "[ \t]+#[^\n]*" "" output "${output}")
string(REPLACE ";" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")

set(names)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite)
    set(test "${CMAKE_MATCH_1}")
    # As under gtest itself, a disabled test is left out.
    if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND names "${suite}.${test}")
    endif()
  endif()
endforeach()

list(LENGTH names count)
if(count EQUAL 0)
  file(WRITE "${CTEST_FILE}" "set(${TEST_TARGET}_BATCHES)\n")
  return()
endif()
math(EXPR batch_count "(${count} + ${TESTS_PER_PROCESS} - 1) / ${TESTS_PER_PROCESS}")

set(script "")
set(batch_names)
set(batch 0)
set(start 0)
while(start LESS count)
  math(EXPR batch "${batch} + 1")
  list(SUBLIST names ${start} ${TESTS_PER_PROCESS} members)
  list(JOIN members ":" filter)
  set(batch_name "${TEST_TARGET}:${batch}/${batch_count}")
  set(command "")
  foreach(part IN LISTS TEST_EXECUTOR ITEMS "${TEST_EXECUTABLE}")
    string(APPEND command " [==[${part}]==]")
  endforeach()
  string(APPEND script "add_test([==[${batch_name}]==]${command} [==[--gtest_filter=${filter}]==])\n")
  list(APPEND batch_names "[==[${batch_name}]==]")
  math(EXPR start "${start} + ${TESTS_PER_PROCESS}")
endwhile()
list(JOIN batch_names " " batch_list)
string(APPEND script "set(${TEST_TARGET}_BATCHES ${batch_list})\n")
file(WRITE "${CTEST_FILE}" "${script}")
