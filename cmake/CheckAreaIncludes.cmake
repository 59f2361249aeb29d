# Run by the build before an area of src/ compiles (tavolyn_area_check in
# cmake/AreaChecks.cmake): fails when a source of the area includes a header
# of an area it must not reach (one above it), and when a source other than
# a table's store writes to the table (TableWrites.cmake).
#   -DAREA=<name> -DROOT=<src/area> -DREFUSED=<area,area...> -DSTAMP=<file>
#   [-DOWNERS=<file under ROOT/..>=<table>|<table>...,<file>=<table>...]
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TableWrites.cmake)
string(REPLACE "," ";" REFUSED "${REFUSED}")
string(REPLACE "," ";" OWNERS "${OWNERS}")
string(REPLACE ";" "|" refused_areas "${REFUSED}")
set(faults "")
file(GLOB_RECURSE files ${ROOT}/*.cpp ${ROOT}/*.hpp)
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${refused_areas})/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<](${refused_areas})/" target "${line}")
    file(RELATIVE_PATH shown ${ROOT}/../.. ${file})
    string(APPEND faults "  ${shown}: ${line}  (${AREA} never includes ${CMAKE_MATCH_1}/)\n")
  endforeach()
  tavolyn_table_write_faults(${file} ${ROOT}/.. "${OWNERS}" faults)
endforeach()
if(faults)
  message(FATAL_ERROR "Includes or table writes that break the layering of src/${AREA} (src/${AREA}/CMakeLists.txt, src/CMakeLists.txt):\n${faults}")
endif()
file(WRITE ${STAMP} "")
