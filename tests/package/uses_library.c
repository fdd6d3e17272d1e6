/* A user's program against the installed library, built with what
   pkg-config gives: it prints the module's name and version and succeeds
   when the library counts its 25 parameters. */
#include <stdio.h>
#include <quorvanelith.h>
int main(void) {
    ModuleInfo info;
    wexo_mod_get_info(&info);
    printf("%s %s\n", info.name, info.version);
    return wexo_mod_get_param_count() == 25 ? 0 : 1;
}
