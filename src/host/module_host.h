// Loads a Quorvanelith library by path at run time and finds its eight
// functions by name, the way a host does. The render tool, the tests and the
// benchmarks all drive the module through this one helper.
#pragma once

#include <cstdint>
#include <string>

#include "quorvanelith.h"

namespace quorv::host {

struct ModuleFunctions {
    void (*getInfo)(ModuleInfo*) = nullptr;
    int32_t (*init)(double, int32_t) = nullptr;
    void (*setParam)(int32_t, float) = nullptr;
    float (*getParam)(int32_t) = nullptr;
    int32_t (*getParamCount)() = nullptr;
    void (*getParamInfo)(int32_t, ParamInfo*) = nullptr;
    void (*process)(float*, int32_t) = nullptr;
    void (*shutdown)() = nullptr;
};

class LoadedModule {
public:
    // Loads the library at path; ok() tells whether it and all eight functions were found.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return handle_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }
    // Whether the loader opened the library at all, and its reason when it did not.
    bool opened() const { return handle_ != nullptr; }
    const std::string& loaderError() const { return loaderError_; }
    // The first of the eight functions the library lacks; empty when none.
    const std::string& missingFunction() const { return missing_; }
    const ModuleFunctions& fn() const { return fn_; }

private:
    void* handle_ = nullptr;
    std::string error_;
    std::string missing_;
    std::string loaderError_;
    ModuleFunctions fn_;
};

// The file name the module library is found by on this platform:
// quorvanelith.dll, or libquorvanelith.so.1 (its soname).
const char* moduleFileName();

}  // namespace quorv::host
