// The eight exported functions: one engine for the one stream a loaded copy
// of the library serves, and the records the host reads.
#include <cstring>
#include <type_traits>

#include "engine/identity.h"
#include "engine/params.h"
#include "module/module.h"
#include "module/text_field.h"
#include "quorvanelith.h"

namespace quorv {
namespace {

// Built at compile time and never destroyed: loading and unloading the
// library run none of the module's own code, and all set-up happens in init.
static_assert(std::is_trivially_destructible_v<Module>);
constinit Module gModule;

Module& theModule() { return gModule; }

}  // namespace
}  // namespace quorv

using namespace quorv;

extern "C" {

QUORVANELITH_API void wexo_mod_get_info(ModuleInfo* info) {
    if (info == nullptr) return;
    // Built whole, then copied, so exactly the record's bytes are written.
    ModuleInfo record;
    copyTextField(record.name, kModuleName);
    copyTextField(record.author, kModuleAuthor);
    copyTextField(record.version, kModuleVersion);
    record.hostTag = 1;
    std::memcpy(info, &record, sizeof record);
}

QUORVANELITH_API int32_t wexo_mod_init(double sampleRate, int32_t maxBlock) {
    return theModule().init(sampleRate, maxBlock);
}

QUORVANELITH_API void wexo_mod_set_param(int32_t index, float value) { theModule().setParam(index, value); }

QUORVANELITH_API float wexo_mod_get_param(int32_t index) { return theModule().getParam(index); }

QUORVANELITH_API int32_t wexo_mod_get_param_count(void) { return kParamCount; }

QUORVANELITH_API void wexo_mod_get_param_info(int32_t index, ParamInfo* info) {
    if (!isValidParam(index) || info == nullptr) return;
    const ParamRange& row = kParamRanges[static_cast<std::size_t>(index)];
    ParamInfo record;
    copyTextField(record.name, row.name);
    record.minValue = row.minValue;
    record.maxValue = row.maxValue;
    record.defaultValue = row.defaultValue;
    std::memcpy(info, &record, sizeof record);
}

QUORVANELITH_API void wexo_mod_process(float* frames, int32_t count) { theModule().process(frames, count); }

QUORVANELITH_API void wexo_mod_shutdown(void) { theModule().release(); }

}  // extern "C"
