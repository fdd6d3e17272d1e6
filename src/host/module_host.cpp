/*
 * Opens a shared library through a thin layer over LoadLibraryA or dlopen, so the class is written
 * once for both platforms. The constructor opens the library, then binds exported names to typed
 * slots, keeping failures as text. The bound pointers are valid only until the destructor closes
 * the handle.
 */
#include "module_host.h"

#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quorv::host {

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string lastError() { return "error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
// library's symbols out of later loads.
void* openLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
std::string lastError() {
    const char* message = dlerror();
    // dlerror() gives null when no error is pending, and a std::string must not be built from
    // null.
    return message != nullptr ? message : "unknown error";
}
#endif

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = openLibrary(path);
    if (handle_ == nullptr) {
        loaderError_ = lastError();
        error_ = "cannot load " + path + ": " + loaderError_;
        return;
    }
    // Only the first missing name is recorded; binding goes on, leaving null in each absent slot.
    auto bind = [this](auto& slot, const char* name) {
        void* symbol = findSymbol(handle_, name);
        if (symbol == nullptr && error_.empty()) {
            missing_ = name;
            error_ = std::string("missing function ") + name;
        }
        // decltype(slot) is a reference, so it is stripped to get the pointer type.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    bind(fn_.getInfo, "wexo_mod_get_info");
    bind(fn_.init, "wexo_mod_init");
    bind(fn_.setParam, "wexo_mod_set_param");
    bind(fn_.getParam, "wexo_mod_get_param");
    bind(fn_.getParamCount, "wexo_mod_get_param_count");
    bind(fn_.getParamInfo, "wexo_mod_get_param_info");
    bind(fn_.process, "wexo_mod_process");
    bind(fn_.shutdown, "wexo_mod_shutdown");
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) closeLibrary(handle_);
}

const char* moduleFileName() { return QUORVANELITH_MODULE_FILE_NAME; }

}  // namespace quorv::host
