# Run by the build (src/commands/CMakeLists.txt) before a tier of command
# families compiles: fails when a source of the tier includes a family of a
# tier above it or beside it, or anything of src/shell, and when a source
# other than a table's owner inserts into, updates or deletes from the table
# (TableWrites.cmake: what an item holds is kept together only by the stock
# store's operations, an order and its lines only by the orders store's).
#   -DTIER=<name> -DROOT=<src/commands> -DFAMILIES=<a,b> -DALLOWED=<a,b,...> -DSTAMP=<file>
#   [-DOWNERS=<file under ROOT/..>=<table>|<table>...,<file>=<table>...]
# (a store is named under the source tree, src/, since it need not be a
# command family's: the stores the sync writes through live in src/records)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TableWrites.cmake)
string(REPLACE "," ";" FAMILIES "${FAMILIES}")
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" OWNERS "${OWNERS}")
set(faults "")
foreach(family IN LISTS FAMILIES)
  file(GLOB_RECURSE files ${ROOT}/${family}/*.cpp ${ROOT}/${family}/*.hpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](commands|shell)/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "[\"<](commands|shell)/([^/\">]+)" target "${line}")
      set(area ${CMAKE_MATCH_1})
      set(included ${CMAKE_MATCH_2})
      file(RELATIVE_PATH shown ${ROOT}/../.. ${file})
      if(area STREQUAL "shell")
        string(APPEND faults "  ${shown}: ${line}  (commands never include the shell)\n")
      elseif(NOT included IN_LIST ALLOWED)
        string(APPEND faults "  ${shown}: ${line}  (${included} is neither in the ${TIER} tier nor below it)\n")
      endif()
    endforeach()
    tavolyn_table_write_faults(${file} ${ROOT}/.. "${OWNERS}" faults)
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes or table writes that break the command tiers (src/commands/CMakeLists.txt):\n${faults}")
endif()
file(WRITE ${STAMP} "")
