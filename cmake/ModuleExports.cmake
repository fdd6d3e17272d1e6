# The module's eight exported functions, sorted, for the checks of the Linux
# and Windows export tables.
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
