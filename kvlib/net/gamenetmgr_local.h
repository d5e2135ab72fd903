// What only the session manager's own source files share.
#pragma once

#include <string>

#include "base/csection.h"

// Holds a critical section for a scope, so that a fault caught further out still
// releases it. A null section is not taken.
class GAMENETLOCK {
public:
    explicit GAMENETLOCK(CRITICAL_SECTION* section, const char* file, int line)
        : section(section), file(file), line(line) {
        if (section != nullptr) EnterCriticalSection(section, file, line);
    }
    ~GAMENETLOCK() {
        if (section != nullptr) LeaveCriticalSection(section, file, line);
    }
    GAMENETLOCK(const GAMENETLOCK&) = delete;
    GAMENETLOCK& operator=(const GAMENETLOCK&) = delete;

private:
    CRITICAL_SECTION* section;
    const char* file;
    int line;
};

// The dotted form of an address in network order (lowest byte first).
std::string GameNetAddressText(DWORD address);
