/*
 * Reads the process's resident size and the machine's free memory afresh on each query, unless a
 * seam is set, in which case the seam's answer replaces both figures.
 */
#include "platform/win32/memory.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

MEMORYFIGURESSEAM memory_Seam = nullptr;

std::uint64_t memory_WorkingSet() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%llu %llu", &size, &resident) == 2;
    std::fclose(file);
    const long page = sysconf(_SC_PAGESIZE);
    if (!read || page <= 0) return 0;
    // statm counts pages, so 500 resident pages of 4096 bytes come to 2048000 bytes.
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(page);
}

std::uint64_t memory_Available() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // freeram counts units of mem_unit bytes.
    return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

}  // namespace

MEMORYFIGURES QueryMemoryFigures() {
    if (memory_Seam) return memory_Seam();
    return {memory_WorkingSet(), memory_Available()};
}

void SetMemoryFiguresSeam(MEMORYFIGURESSEAM seam) { memory_Seam = seam; }

}  // namespace platform
