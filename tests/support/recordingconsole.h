// A console that keeps every line it is asked to print, for tests to compare.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/console.h"

namespace testfiles {

class RecordingConsole : public CONSOLE {
public:
    int Print(const char* text) override {
        lines.emplace_back(text);
        return 1;
    }
    int Printf(const char* format, ...) override {
        char buffer[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        return Print(buffer);
    }
    void InputText(const char*) override {}
    void InputKey(char) override {}
    int Control(int) override { return 0; }
    int Draw() override { return 0; }
    int GetInputFlag() override { return 0; }
    bool AcceptsInput() override { return false; }
    bool SetInputFlag(unsigned char) override { return false; }

    std::vector<std::string> lines;
};

// The same for a console that other threads print to while the test reads it; read
// it through LinesWith.
class LockedConsole : public RecordingConsole {
public:
    int Print(const char* text) override {
        std::lock_guard<std::mutex> hold(lock_);
        lines.emplace_back(text);
        return 1;
    }
    int LinesWith(const std::string& text) const {
        std::lock_guard<std::mutex> hold(lock_);
        int count = 0;
        for (const auto& line : lines) count += line.find(text) != std::string::npos;
        return count;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        lines.clear();
    }

private:
    mutable std::mutex lock_;
};

}  // namespace testfiles
