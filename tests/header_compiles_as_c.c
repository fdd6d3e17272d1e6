/* The public header is plain C as well: a C host includes it unchanged. */
#include "quorvanelith.h"

int32_t quorvanelith_c_record_sizes(void) { return (int32_t)(sizeof(ModuleInfo) + sizeof(ParamInfo)); }
