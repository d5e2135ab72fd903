// Run-time linking against the layer's own modules: the client loads its sound
// library by name, and the name only selects code that is already here.
#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/dsound/dsound.h"
#include "platform/win32/kernel.h"

namespace {

struct BuiltInExport {
    const char* name;
    FARPROC entry;
};

struct BuiltInModule {
    const char* name;  // as Windows would name the file
    const BuiltInExport* exports;
    std::size_t exportCount;
    std::atomic<int> loads{0};
};

// Through void (*)(), the type-less function pointer: the caller casts the entry back
// to its real type, as it would on Windows.
template <typename Function>
FARPROC Entry(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const BuiltInExport kDirectSoundExports[] = {
    {"DirectSoundCreate", Entry(&DirectSoundCreate)},
};

BuiltInModule g_modules[] = {
    {"DSOUND.DLL", kDirectSoundExports, std::size(kDirectSoundExports)},
};

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

BuiltInModule* ModuleOf(HMODULE handle) {
    for (BuiltInModule& module : g_modules)
        if (reinterpret_cast<HMODULE>(&module) == handle) return &module;
    return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A bare name without an extension means the ".DLL" file, as on Windows. A name with
    // a folder in it would be a file on disk, which is never loaded.
    const std::string_view name(fileName);
    for (BuiltInModule& module : g_modules) {
        const std::string_view known(module.name);
        if (SameNameNoCase(name, known) || SameNameNoCase(name, known.substr(0, known.rfind('.')))) {
            ++module.loads;
            return reinterpret_cast<HMODULE>(&module);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName) {
    BuiltInModule* module = ModuleOf(handle);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Small values stand for ordinals, which no built-in module exports.
    if (procName != nullptr && reinterpret_cast<std::uintptr_t>(procName) > 0xFFFF) {
        for (std::size_t i = 0; i < module->exportCount; ++i)
            if (std::strcmp(module->exports[i].name, procName) == 0) return module->exports[i].entry;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE handle) {
    BuiltInModule* module = ModuleOf(handle);
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The code stays; only a free without a load is refused.
    int loads = module->loads.load();
    while (loads > 0 && !module->loads.compare_exchange_weak(loads, loads - 1)) {
    }
    if (loads <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
