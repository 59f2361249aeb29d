# The one-writer rule of the stores, for the checks that run before an area
# compiles (CheckTierIncludes.cmake, CheckAreaIncludes.cmake): a file other
# than a table's store that inserts into, updates or deletes from the table
# breaks it.
#
# tavolyn_table_write_faults(<file> <tree> <owners> <out>): appends to <out>
# a line per such statement of <file>. <owners> is a list of
# <store>=<table>|<table>..., each store named under <tree> (src/); the
# files are shown relative to the parent of <tree>.
function(tavolyn_table_write_faults file tree owners out)
  set(faults "${${out}}")
  file(RELATIVE_PATH shown ${tree}/.. ${file})
  foreach(ownership IN LISTS owners)
    string(FIND "${ownership}" "=" at)
    string(SUBSTRING "${ownership}" 0 ${at} owner)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${ownership}" ${at} -1 owned_tables)
    get_filename_component(owner_file ${tree}/${owner} ABSOLUTE)
    if(file STREQUAL owner_file)
      continue()
    endif()
    # A statement's text may start anywhere on a line of C++ or SQL; one
    # built by a helper names its verb and its table as literals side by
    # side (models::insert_head("INSERT OR IGNORE", "payments", ...)).
    file(STRINGS ${file} writes REGEX
         "(UPDATE|INSERT([ \t]+OR[ \t]+[A-Za-z]+)?[ \t]+INTO|REPLACE[ \t]+INTO|DELETE[ \t]+FROM)[ \t]+(${owned_tables})([^A-Za-z0-9_]|$)|\"(INSERT([ \t]+OR[ \t]+[A-Za-z]+)?|REPLACE)\",[ \t]*\"(${owned_tables})\"")
    string(REPLACE "|" ", " owned_text "${owned_tables}")
    foreach(line IN LISTS writes)
      string(STRIP "${line}" line)
      string(APPEND faults "  ${shown}: ${line}  (only ${owner} writes ${owned_text})\n")
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()
