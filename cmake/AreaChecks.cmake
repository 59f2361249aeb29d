# tavolyn_area_check(<area> REFUSED <areas...>), called at the end of an
# area's CMakeLists.txt: before any target of the area (its subfolders'
# included) builds, cmake/CheckAreaIncludes.cmake checks that no source of
# the area includes a header of the areas REFUSED, and that none but a
# table's store (TAVOLYN_TABLE_OWNERS, src/CMakeLists.txt) writes to it.
function(tavolyn_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tavolyn_targets_under(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tavolyn_area_check area)
  cmake_parse_arguments(ARG "" "" "REFUSED" ${ARGN})
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  # Lists travel comma-separated: a semicolon would split the argument.
  string(REPLACE ";" "," refused "${ARG_REFUSED}")
  string(REPLACE ";" "," owners "${TAVOLYN_TABLE_OWNERS}")
  tavolyn_targets_under(${CMAKE_CURRENT_SOURCE_DIR} targets)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${area}_includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DAREA=${area} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -DREFUSED=${refused}
            -DOWNERS=${owners} -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckAreaIncludes.cmake
    DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckAreaIncludes.cmake ${PROJECT_SOURCE_DIR}/cmake/TableWrites.cmake
    COMMENT "Checking the includes and table writes of src/${area}"
    VERBATIM)
  add_custom_target(tavolyn_${area}_includes DEPENDS ${stamp})
  foreach(target IN LISTS targets)
    add_dependencies(${target} tavolyn_${area}_includes)
  endforeach()
endfunction()
