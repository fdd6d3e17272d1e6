# The module's eight exported functions, sorted, for the checks of the Linux
# and Windows export tables.
set(QUORVANELITH_EXPORTS wexo_mod_get_info wexo_mod_get_param wexo_mod_get_param_count
  wexo_mod_get_param_info wexo_mod_init wexo_mod_process wexo_mod_set_param wexo_mod_shutdown)
