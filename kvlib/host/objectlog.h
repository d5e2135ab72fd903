// Small per-object log files below ".\logs", six generations kept.
#pragma once

#include <cstdio>

class OBJECTLOG {
public:
    OBJECTLOG();
    // Rotates name_00..name_04 to _01.._05 and starts a new ".\logs\<name>_00.log"
    // with a banner. False when the file cannot be opened, the name does not fit
    // the 127-character path, or it holds '/', '\' or ".." (logged).
    bool Open(const char* name);
    // Appends one line (cut at 1022 characters); echo also sends it to the debugger
    // output. False when not open or the file could not be opened.
    bool Write(bool echo, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Close();

    bool open;
    char path[128];
    std::FILE* file;  // only set during a write; never left open between calls
};
