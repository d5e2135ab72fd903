// Keeps the debugger output (OutputDebugStringA) as lines while it lives.
#pragma once

#include <string>
#include <vector>

#include "platform/testing.h"

namespace testsupport {

class DebugOutputRecorder {
public:
    DebugOutputRecorder() { platform::testing::RecordDebugOutput(true); }
    ~DebugOutputRecorder() { platform::testing::RecordDebugOutput(false); }
    DebugOutputRecorder(const DebugOutputRecorder&) = delete;
    DebugOutputRecorder& operator=(const DebugOutputRecorder&) = delete;

    std::vector<std::string> Lines() const { return platform::testing::DebugOutputLines(); }
    // Forgets what was kept so far.
    void Clear() { platform::testing::RecordDebugOutput(true); }
};

}  // namespace testsupport
