// The thread's last error and debugger output.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32/kernel.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Text recorded for tests. Characters gather in rest, across calls if need be, until a newline
// moves them to lines; lock guards all the other fields.
struct DebugRecord {
    std::mutex lock;
    bool on = false;
    std::vector<std::string> lines;
    std::string rest;
};
// Allocated once and never deleted, so debug output from destructors that run at exit still finds
// a live record.
DebugRecord& Recorded() {
    static auto* record = new DebugRecord();
    return *record;
}
}  // namespace

namespace platform::testing {

void RecordDebugOutput(bool on) {
    DebugRecord& record = Recorded();
    std::lock_guard guard(record.lock);
    record.on = on;
    record.lines.clear();
    record.rest.clear();
}

std::vector<std::string> DebugOutputLines() {
    DebugRecord& record = Recorded();
    std::lock_guard guard(record.lock);
    std::vector<std::string> lines = record.lines;
    // The unfinished line is listed but stays in rest: after "a\nb" the answer is a and b, and a
    // later "c\n" turns the second entry into bc.
    if (!record.rest.empty()) lines.push_back(record.rest);
    return lines;
}

}  // namespace platform::testing

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// There is no debugger to listen, so the text is dropped unless a developer asks for it.
void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) {
        DebugRecord& record = Recorded();
        std::lock_guard guard(record.lock);
        for (const char* c = text; record.on && *c; ++c) {
            if (*c != '\n') {
                record.rest += *c;
                continue;
            }
            record.lines.push_back(std::move(record.rest));
            // A moved-from string has unspecified content, so it is emptied before the next line
            // starts.
            record.rest.clear();
        }
    }
    if (text == nullptr || std::getenv("KELVARA_DEBUG_OUTPUT") == nullptr) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
