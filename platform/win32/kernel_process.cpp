// Facts about the process, its processor affinity, memory status and its end.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "platform/win32/kernel_object.h"

namespace {

constexpr int kMaskBits = static_cast<int>(sizeof(DWORD_PTR) * 8);

bool IsCurrentProcess(HANDLE process) { return process == platform::kernel::CurrentProcessPseudo(); }

// The processors this machine has, as far as one mask word can name them.
DWORD_PTR SystemMask() {
    DWORD_PTR mask = 0;
    if (FILE* file = std::fopen("/sys/devices/system/cpu/online", "r")) {
        // A list of ranges such as "0-3,6,8-11".
        int first = 0;
        while (std::fscanf(file, "%d", &first) == 1) {
            int last = first;
            int separator = std::fgetc(file);
            if (separator == '-') {
                if (std::fscanf(file, "%d", &last) != 1) break;
                separator = std::fgetc(file);
            }
            for (int cpu = first; cpu <= last && cpu < kMaskBits; ++cpu) {
                if (cpu >= 0) mask |= DWORD_PTR{1} << cpu;
            }
            if (separator != ',') break;
        }
        std::fclose(file);
    }
    if (mask == 0) {
        const long count = sysconf(_SC_NPROCESSORS_CONF);
        for (long cpu = 0; cpu < count && cpu < kMaskBits; ++cpu) mask |= DWORD_PTR{1} << cpu;
    }
    return mask != 0 ? mask : 1;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case EPERM:
        case EACCES:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// Reads one "Name:  value kB" line of /proc/meminfo; false when it is absent.
bool MemInfoBytes(const char* name, ULONGLONG* bytes) {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr) return false;
    char line[256];
    bool found = false;
    const size_t nameLength = std::strlen(name);
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long kib = 0;
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':' &&
            std::sscanf(line + nameLength + 1, "%llu", &kib) == 1) {
            *bytes = kib * 1024;
            found = true;
        }
    }
    std::fclose(file);
    return found;
}

// Leaked on purpose: ExitProcess may run while static destructors are under way.
std::mutex& ExitLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
platform::testing::ExitHandler& ExitHandlerSlot() {
    static auto* handler = new platform::testing::ExitHandler();
    return *handler;
}

}  // namespace

namespace platform::testing {

void SetExitHandler(ExitHandler handler) {
    std::lock_guard guard(ExitLock());
    ExitHandlerSlot() = std::move(handler);
}

}  // namespace platform::testing

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentProcess() { return platform::kernel::CurrentProcessPseudo(); }

BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
    if (!IsCurrentProcess(process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (processMask == nullptr || systemMask == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD_PTR system = SystemMask();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    DWORD_PTR mask = 0;
    for (int cpu = 0; cpu < kMaskBits; ++cpu) {
        if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR{1} << cpu;
    }
    *processMask = mask & system;
    *systemMask = system;
    return TRUE;
}

// Linux keeps affinity per thread, so the process's mask is set on every thread it has.
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
    if (!IsCurrentProcess(process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (mask == 0 || (mask & ~SystemMask()) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < kMaskBits; ++cpu) {
        if ((mask >> cpu) & 1) CPU_SET(cpu, &set);
    }
    // The calling thread first: its failure is the call's failure.
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            const long tid = std::strtol(entry->d_name, nullptr, 10);
            // Threads that ended meanwhile are gone; nothing to do for them.
            if (tid > 0) sched_setaffinity(static_cast<pid_t>(tid), sizeof set, &set);
        }
        closedir(tasks);
    }
    return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo info{};
    if (sysinfo(&info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    const ULONGLONG unit = info.mem_unit != 0 ? info.mem_unit : 1;
    const ULONGLONG total = ULONGLONG{info.totalram} * unit;
    // Page cache counts as available, as it does on the original platform.
    ULONGLONG available = 0;
    if (!MemInfoBytes("MemAvailable", &available)) available = (ULONGLONG{info.freeram} + info.bufferram) * unit;
    if (available > total) available = total;

    status->dwMemoryLoad = total != 0 ? static_cast<DWORD>((total - available) * 100 / total) : 0;
    status->ullTotalPhys = total;
    status->ullAvailPhys = available;
    status->ullTotalPageFile = total + ULONGLONG{info.totalswap} * unit;
    status->ullAvailPageFile = available + ULONGLONG{info.freeswap} * unit;

    // The user address space: 47 bits on the usual 64-bit kernels, less under a limit.
    ULONGLONG totalVirtual = ULONGLONG{1} << 47;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
        totalVirtual = limit.rlim_cur;
    ULONGLONG usedVirtual = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        unsigned long long pages = 0;
        if (std::fscanf(file, "%llu", &pages) == 1) usedVirtual = pages * static_cast<ULONGLONG>(sysconf(_SC_PAGESIZE));
        std::fclose(file);
    }
    status->ullTotalVirtual = totalVirtual;
    status->ullAvailVirtual = usedVirtual < totalVirtual ? totalVirtual - usedVirtual : 0;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

// Ends the process at once: no static destructors and no atexit handlers, only the stdio
// buffers are flushed so that the last log lines survive.
void ExitProcess(UINT exitCode) {
    platform::testing::ExitHandler handler;
    {
        std::lock_guard guard(ExitLock());
        handler = ExitHandlerSlot();
    }
    if (handler) handler(exitCode);  // expected not to return
    std::fflush(nullptr);
    _exit(static_cast<int>(exitCode));
}
