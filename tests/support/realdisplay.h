#pragma once
// Suites that need a real window (their names end in "Windowed") run only on the
// virtual-display run, which leaves KELVARA_HEADLESS unset and gives a DISPLAY.
#include <cstdlib>

namespace testsupport {

inline bool HasRealDisplay() {
    const char* headless = std::getenv("KELVARA_HEADLESS");
    const char* display = std::getenv("DISPLAY");
    return (headless == nullptr || *headless == '\0') && display != nullptr && *display != '\0';
}

}  // namespace testsupport
