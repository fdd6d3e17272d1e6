# The module's eight exported functions, sorted: the one list the linker's
# version script, the Windows .def file and the checks of both export
# tables are made from.
set(QUORVANELITH_EXPORTS wexo_mod_get_info wexo_mod_get_param wexo_mod_get_param_count
  wexo_mod_get_param_info wexo_mod_init wexo_mod_process wexo_mod_set_param wexo_mod_shutdown)

# Fails unless names (a sorted list of exported names) are exactly the list
# EXPORTS, when the check was given one, or else the module's eight.
function(quorvanelith_expect_exports names)
  if(DEFINED EXPORTS)
    set(expected ${EXPORTS})
    list(SORT expected)
  else()
    set(expected ${QUORVANELITH_EXPORTS})
  endif()
  if(NOT names STREQUAL expected)
    message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
  endif()
endfunction()

# Writes the Linux version script and the Windows .def file for the list
# into dir, as exports.map and exports.def.
function(quorvanelith_write_export_files dir)
  set(map "{\n  global:\n")
  set(def "; The Windows export table: the module's eight functions, by their plain names.\nLIBRARY quorvanelith.dll\nEXPORTS\n")
  foreach(name IN LISTS QUORVANELITH_EXPORTS)
    string(APPEND map "    ${name};\n")
    string(APPEND def "    ${name}\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT ${dir}/exports.map CONTENT "${map}")
  file(CONFIGURE OUTPUT ${dir}/exports.def CONTENT "${def}")
endfunction()
