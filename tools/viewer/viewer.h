// What the viewer tools share: their window, and the frame count of their arguments.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/kernel.h"
#include "platform/win32/window.h"

namespace viewer {

// A shown window whose client area is Width x Height; null (with a message naming the tool)
// when the class or the window cannot be made.
inline HWND OpenWindow(const char* Tool, WNDPROC Procedure, const char* ClassName, const char* Title, int Width,
                       int Height) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
    windowClass.lpszClassName = ClassName;
    if (RegisterClassA(&windowClass) == 0) {
        std::fprintf(stderr, "%s: the window class could not be registered\n", Tool);
        return nullptr;
    }
    RECT outer{0, 0, Width, Height};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExA(0, ClassName, Title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "%s: the window could not be created\n", Tool);
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    return window;
}

// The value of --frames: a whole number from 1 to 1000000; false (with a message) otherwise.
inline bool ParseFrames(const char* Tool, const char* Text, int* Frames) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(Text, &end, 10);
    if (end == Text || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
        std::fprintf(stderr, "%s: --frames wants a whole number from 1 to 1000000, not '%s'\n", Tool, Text);
        return false;
    }
    *Frames = static_cast<int>(value);
    return true;
}

}  // namespace viewer
