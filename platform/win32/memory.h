// The process's and the machine's memory figures, as the HUD's status line shows them.
#pragma once

#include <cstdint>

namespace platform {

struct MEMORYFIGURES {
    std::uint64_t workingSet = 0;  // bytes the process has resident; 0 when unknown
    std::uint64_t available = 0;   // free physical bytes of the machine; 0 when unknown
};

// Reads /proc/self/statm and sysinfo; a figure whose query fails is 0.
MEMORYFIGURES QueryMemoryFigures();

// Tests answer the query themselves; null gives the system's figures back.
using MEMORYFIGURESSEAM = MEMORYFIGURES (*)();
void SetMemoryFiguresSeam(MEMORYFIGURESSEAM seam);

}  // namespace platform
