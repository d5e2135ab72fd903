// What the platform layer's own parts share about windows: the SDL window behind a
// handle, and the state the window, message, clipboard and copy-data files keep.
// Not for client code.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/window.h"

namespace platform::win32 {

// The SDL window (created with SDL_WINDOW_OPENGL) behind a window of this process;
// null for an unknown handle. Under the offscreen driver the window exists but is
// never seen.
SDL_Window* SdlWindowOf(HWND window);
// Whether the window is minimised, as the user or a test left it.
bool IsWindowMinimised(HWND window);
// Every SDL event the pump takes is shown here first (for a user-interface library
// that reads SDL events itself); null removes the observer.
void SetSdlEventObserver(std::function<void(const SDL_Event&)> observer);

// KELVARA_HEADLESS=1, or neither DISPLAY nor WAYLAND_DISPLAY: SDL's offscreen driver.
bool HeadlessVideo();
// Starts SDL video once for the windows (offscreen when headless); false when it failed.
bool StartWindowVideo();
// The OpenGL attributes every window is made with: on X11 the visual is chosen when the
// window is created, so double buffering (and no depth or stencil: the scene renders
// into framebuffers) must be set before then; also the 3.3 core context version.
void PrepareGlAttributes();

namespace detail {

struct WindowClass {
    std::string name;  // as registered
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::thread::id owner;
    SDL_Window* sdl = nullptr;
    std::string title;  // Windows-1252
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    RECT outer{};        // screen coordinates
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = false;
    bool minimised = false;
    bool needsPaint = false;
    bool destroying = false;
    int copyDataSocket = -1;  // listening socket of the exchange, -1 when none
    std::string copyDataPath;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT elapseMs = 0;
    TIMERPROC callback = nullptr;
    std::uint64_t dueMs = 0;
};

// A message sent from another thread: the owner answers it inside its pump.
struct SentMessage {
    MSG message{};
    LRESULT result = 0;
    bool done = false;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
};

// All window state sits behind one lock; window procedures are never called with it held.
struct State {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
    std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::map<std::thread::id, ThreadQueue> queues;
    std::condition_variable_any wake;
    std::uint32_t nextSerial = 1;
    std::thread::id sdlThread;
    bool sdlStarted = false;
    UINT_PTR nextTimerId = 1;
};
State& GlobalState();

// Handles carry the process id in the upper 32 bits, so a handle names one window
// of one process and the copy-data exchange can tell local from remote.
std::uintptr_t MakeHandleValue(std::uint32_t serial);
bool IsLocalHandle(HWND window);
inline std::uintptr_t HandleValue(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

Window* FindLocked(HWND window);  // caller holds the lock
// Queues a message in the owner's queue and wakes it. False for an unknown window.
bool PostLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Removes the window's posted messages and timers (it is being destroyed).
void ForgetWindowLocked(HWND window);
std::uint64_t NowMs();

// Event translation shared by the SDL pump and the test injections.
void KeyEvent(HWND window, BYTE virtualKey, bool down, bool repeat);
void TextEvent(HWND window, const std::string& utf8);
void MouseButtonEvent(HWND window, int button, bool down, int x, int y);  // 0 left, 1 right, 2 middle
void MouseMoveEvent(HWND window, int x, int y);
void WheelEvent(HWND window, int notches);
void FocusEvent(HWND window, bool gained);
void MinimiseEvent(HWND window, bool minimised);
void ResizeEvent(HWND window, int width, int height);
void MoveEvent(HWND window, int x, int y);
void CloseEvent(HWND window);
void ExposeEvent(HWND window);

// UTF-8 to Windows-1252; characters it cannot hold are dropped.
std::string Utf8ToCp1252(const std::string& utf8);

// The copy-data exchange (copydata.cpp).
void OpenCopyDataEndpoint(Window& window);   // caller holds the lock
void CloseCopyDataEndpoint(Window& window);  // caller holds the lock
// Accepts and answers the waiting requests of the calling thread's windows.
void ServeCopyData();
// Sends to a window of another process; false when it could not be delivered in time.
bool SendCopyDataRemote(HWND window, WPARAM sender, const COPYDATASTRUCT& data, UINT timeoutMs, LRESULT* result);
std::string CopyDataFolder();

}  // namespace detail
}  // namespace platform::win32
