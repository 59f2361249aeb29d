# Run by the build (src/commands/CMakeLists.txt) before a tier of command
# families compiles: fails when a source of the tier includes a family of a
# tier above it or beside it, or anything of src/shell, and when a source
# other than a table's owner inserts into, updates or deletes from the table
# (what an item holds is kept together only by the stock store's operations,
# an order and its lines only by the orders store's).
#   -DTIER=<name> -DROOT=<src/commands> -DFAMILIES=<a,b> -DALLOWED=<a,b,...> -DSTAMP=<file>
#   [-DOWNERS=<file under ROOT/..>=<table>|<table>...,<file>=<table>...]
# (a store is named under the source tree, src/, since it need not be a
# command family's: the stores the sync writes through live in src/records)
cmake_minimum_required(VERSION 3.25)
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
    foreach(ownership IN LISTS OWNERS)
      string(FIND "${ownership}" "=" at)
      string(SUBSTRING "${ownership}" 0 ${at} owner)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${ownership}" ${at} -1 owned_tables)
      get_filename_component(owner_file ${ROOT}/../${owner} ABSOLUTE)
      if(file STREQUAL owner_file)
        continue()
      endif()
      # A statement's text may start anywhere on a line of C++ or SQL.
      file(STRINGS ${file} writes REGEX
           "(UPDATE|INSERT([ \t]+OR[ \t]+[A-Za-z]+)?[ \t]+INTO|REPLACE[ \t]+INTO|DELETE[ \t]+FROM)[ \t]+(${owned_tables})([^A-Za-z0-9_]|$)")
      string(REPLACE "|" ", " owned_text "${owned_tables}")
      foreach(line IN LISTS writes)
        file(RELATIVE_PATH shown ${ROOT}/../.. ${file})
        string(STRIP "${line}" line)
        string(APPEND faults "  ${shown}: ${line}  (only ${owner} writes ${owned_text})\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes or table writes that break the command tiers (src/commands/CMakeLists.txt):\n${faults}")
endif()
file(WRITE ${STAMP} "")
