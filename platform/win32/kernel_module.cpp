// The running executable as the only module.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win32/kernel.h"

namespace {

// Only its address matters: it stands for the executable's module handle.
char g_executableModule;

HMODULE ExecutableModule() { return reinterpret_cast<HMODULE>(&g_executableModule); }

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);  // the link may have been cut: try again with more room
    }
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module != nullptr && module != ExecutableModule()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr && size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(fileName, path.data(), path.size());
        fileName[path.size()] = '\0';
        return static_cast<DWORD>(path.size());
    }
    // Too long: as much as fits, still terminated, and the buffer size as the result.
    if (size != 0) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr) return ExecutableModule();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}
