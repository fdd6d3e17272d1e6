// A shared library opened by path, as a plugin host opens a plugin's binary:
// dlopen on Linux, LoadLibrary on Windows (the DLLs under wine). The hosts
// of every format's tests look their entry points up through it.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quorv::test {

class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path) {
#if defined(_WIN32)
        handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
        if (handle_ == nullptr) error_ = "cannot load " + path + ": error " + std::to_string(GetLastError());
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) error_ = "cannot load " + path + ": " + dlerror();
#endif
    }
    ~SharedLibrary() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool opened() const { return handle_ != nullptr; }
    // Why it could not be opened; empty when it was.
    const std::string& error() const { return error_; }
    void* handle() const { return handle_; }

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const {
        if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace quorv::test
