// A console that keeps every line it is asked to print, for tests to compare.
#pragma once

#include <cstdarg>
#include <cstdio>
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
        lines.emplace_back(buffer);
        return 1;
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

}  // namespace testfiles
