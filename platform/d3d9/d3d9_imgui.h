// Dear ImGui on the window layer and the Direct3D 9 layer, under the backend names the
// driver calls. Input comes from the SDL window behind the handle; drawing goes through
// OpenGL into the device's back buffer, so read-back and Present show it.
// Main thread only; one window and one device at a time.
#pragma once

// Through its folder, so includers without the imgui package flags (tests) find it too.
#include <imgui/imgui.h>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"

// False (and a log line) for a handle without a window-layer window, without an ImGui
// context, or when already set up.
bool ImGui_ImplWin32_Init(HWND window);
// Display size, time step and mouse state for the next frame; nothing before Init.
void ImGui_ImplWin32_NewFrame();
void ImGui_ImplWin32_Shutdown();
// Input already reaches ImGui from the window's SDL events, so this only answers 0
// (not handled) for window procedures written to forward their messages.
LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// False (and a log line) for a device that is not this layer's, without an ImGui
// context, or when already set up.
bool ImGui_ImplDX9_Init(IDirect3DDevice9* device);
// Makes the font texture and the program when they are missing; nothing before Init.
void ImGui_ImplDX9_NewFrame();
// Draws the frame's lists over the device's back buffer; ignores null or empty data.
void ImGui_ImplDX9_RenderDrawData(ImDrawData* drawData);
void ImGui_ImplDX9_Shutdown();
// Frees and remakes the OpenGL objects of the renderer (font texture, program, buffers).
void ImGui_ImplDX9_InvalidateDeviceObjects();
bool ImGui_ImplDX9_CreateDeviceObjects();
