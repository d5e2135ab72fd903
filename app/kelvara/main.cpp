// The executable hands its command line to the client's entry, as one text the
// entry splits in place, and ends with the entry's exit code.
#include <string>

#include "host/winmain.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
