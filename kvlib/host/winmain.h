// The process entry: prepares the installation folder, the logs and the crash
// handling, then starts the client. Returns the process exit code.
#pragma once

#include "platform/win32/types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode);
