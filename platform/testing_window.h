// Seams through which tests drive windows without a display: the events a user or
// the window manager would cause. Client code never includes this.
#pragma once

#include <string>

#include "platform/win32/window.h"

namespace platform::testing {

// Each call turns into the messages the SDL event would give, queued for the window.
void InjectKey(HWND window, BYTE virtualKey, bool down, bool repeat = false);
void InjectText(HWND window, const std::string& utf8);
void InjectMouseButton(HWND window, int button, bool down, int x, int y);  // 0 left, 1 right, 2 middle
void InjectMouseMove(HWND window, int x, int y);
void InjectWheel(HWND window, int notches);
void InjectFocus(HWND window, bool gained);
void InjectMinimise(HWND window, bool minimised);
void InjectResize(HWND window, int width, int height);
void InjectCloseRequest(HWND window);
// The mouse as the device gives it: the pointer is warped into the window at (x, y) and the
// motion (button < 0) or the button's press or release (0 left, 1 right, 2 middle) is queued
// as an SDL event, so everything that reads SDL's events (ImGui too) takes it on the next pump.
void PushDeviceMouse(HWND window, int x, int y, int button, bool down);

// The exchange socket of a window of this process; empty when it has none.
std::string CopyDataSocketPath(HWND window);
// Requests to local windows go over the socket too (to test the exchange in one process).
void RouteLocalCopyDataThroughSocket(bool on);
// Every peer is taken to have this user id (a negative value: the real one).
void FakeCopyDataPeerUid(long uid);

}  // namespace platform::testing
