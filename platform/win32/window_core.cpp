// Window classes and top-level windows over SDL2 windows: creation, destruction,
// styles, the outer and client rectangles, showing and painting.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window_sdl.h"

namespace platform::win32 {
namespace detail {

// The one State shared by the threads of the process: window classes, windows and a message queue
// per thread. Its lock guards them, and functions release it before they call a window procedure,
// since the procedure may call back into functions that take it.
State& GlobalState() {
    static auto* state = new State();  // outlives every static destructor that might post
    return *state;
}

// Puts the process id in the high half and the serial, shifted by four, in the low half. Process
// 0x1234 with serial 1 gives 0x0000123400000010. IsLocalHandle reads the high half back, and the
// free low bits let BeginPaint mark its token with bit 0.
std::uintptr_t MakeHandleValue(std::uint32_t serial) {
    return (static_cast<std::uintptr_t>(static_cast<std::uint32_t>(getpid())) << 32) |
           (static_cast<std::uintptr_t>(serial) << 4);
}

bool IsLocalHandle(HWND window) {
    return (HandleValue(window) >> 32) == static_cast<std::uint32_t>(getpid());
}

// The caller must hold the state's lock. A handle that is not in the map gives null. The map owns
// the window, so the pointer lasts until DestroyWindow takes the entry out.
Window* FindLocked(HWND window) {
    auto& windows = GlobalState().windows;
    auto it = windows.find(HandleValue(window));
    return it == windows.end() ? nullptr : it->second.get();
}

}  // namespace detail

using namespace detail;

namespace {

// Makes the key for class lookups, so "Main" and "MAIN" name the same class; null becomes an empty
// key, which Register refuses to store. The cast to unsigned char matters because std::tolower is
// undefined for negative values, which bytes above 127 can be.
std::string Lower(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A variable that is set but empty counts as not set.
bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Frame sizes this layer gives each style (the window manager draws the real one).
void FrameOf(DWORD style, LONG* side, LONG* top) {
    *side = 0;
    *top = 0;
    // WS_CAPTION covers two bits, WS_BORDER and WS_DLGFRAME, so this asks for a popup with
    // neither. WS_POPUP with WS_THICKFRAME alone ends here without a frame, while WS_POPUP with
    // WS_BORDER goes on and gets one.
    if ((style & WS_POPUP) != 0 && (style & WS_CAPTION) == 0) return;
    // The title bar height is added when both caption bits are set. A plain WS_BORDER window gets
    // side 1 and top 1, a captioned one 1 and 24, and a captioned one with WS_THICKFRAME 4 and 27.
    // The bottom edge is as thick as a side.
    const bool bordered = (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0;
    if (!bordered) return;
    *side = (style & WS_THICKFRAME) != 0 ? 4 : 1;
    *top = *side + ((style & WS_CAPTION) == WS_CAPTION ? 23 : 0);
}

// Takes a Window pointer, so the window must still be in the map; CallWindowProcOf is the variant
// that starts from a handle. A class without a procedure falls back to the default handling.
LRESULT CallProc(const Window* window, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = window->windowClass->proc;
    return proc != nullptr ? proc(handle, message, wParam, lParam) : DefWindowProcA(handle, message, wParam, lParam);
}

// The SDL window follows the model: client position and size, frame, visibility.
void ApplyToSdl(const Window& window) {
    if (window.sdl == nullptr) return;
    LONG side = 0, top = 0;
    FrameOf(window.style, &side, &top);
    SDL_SetWindowBordered(window.sdl, (side != 0 || top != 0) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window.sdl, (window.style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    // The model may hold an empty client area, but SDL is given at least 1 by 1.
    SDL_SetWindowSize(window.sdl, std::max(1, window.clientWidth), std::max(1, window.clientHeight));
    // SDL positions the client area, not the frame, so the frame is added to the outer corner. An
    // outer corner of 100, 100 with side 4 and top 27 puts the SDL window at 104, 127. MoveEvent
    // does the reverse.
    SDL_SetWindowPosition(window.sdl, window.outer.left + side, window.outer.top + top);
}

}  // namespace

bool HeadlessVideo() {
    const char* headless = std::getenv("KELVARA_HEADLESS");
    // Just the exact value 1 forces headless mode. With "true" or "0" the answer still depends on
    // whether a display variable is set.
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return true;
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

// Can be called repeatedly: once video has started it returns at once. After a failure sdlStarted
// stays false, so the next call tries again.
bool StartWindowVideo() {
    State& state = GlobalState();
    {
        std::lock_guard guard(state.lock);
        if (state.sdlStarted) return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // SDL reads the driver hint while video initialises, so it has to be set before
        // SDL_InitSubSystem. If other code has already started video, the hints are left alone.
        if (HeadlessVideo()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // A closed window is the client's business (WM_CLOSE), not the end of the program.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    std::lock_guard guard(state.lock);
    state.sdlStarted = true;
    // The thread that starts video here becomes the one that polls events: PumpSdl returns at once
    // on other threads. That makes the first caller's choice of thread matter.
    state.sdlThread = std::this_thread::get_id();
    return true;
}

// SDL applies these settings when it creates a window or context, so this has to run before
// SDL_CreateWindow. They ask for a double-buffered 3.3 core context without depth or stencil bits
// in the window's own framebuffer.
void PrepareGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Null for an unknown handle. The lock is released on return, so the SDL window is good only as
// long as nobody destroys the handle.
SDL_Window* SdlWindowOf(HWND window) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* found = FindLocked(window);
    return found != nullptr ? found->sdl : nullptr;
}

bool IsWindowMinimised(HWND window) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* found = FindLocked(window);
    return found != nullptr && found->minimised;
}

}  // namespace platform::win32

using namespace platform::win32;
using namespace platform::win32::detail;

namespace {

// Both RegisterClass variants end here, and the name, procedure and instance are the parts of the
// class they keep. The map key is lower case while the stored name keeps its spelling. The class
// is shared, so windows hold it by pointer.
ATOM Register(LPCSTR className, WNDPROC proc, HINSTANCE instance) {
    if (className == nullptr || className[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    const std::string key = Lower(className);
    if (state.classes.count(key) != 0) {
        SetLastError(1410u);  // class already exists
        return 0;
    }
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = className;
    windowClass->proc = proc;
    windowClass->instance = instance;
    state.classes[key] = windowClass;
    // The number is taken after the insertion, so the first class gets 0xC001. The high base keeps
    // the result apart from 0, which means failure.
    return static_cast<ATOM>(0xC000u + (state.classes.size() & 0x3FFFu));
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (windowClass == nullptr) return 0;
    return Register(windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance);
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (windowClass == nullptr) return 0;
    return Register(windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hInstance);
}

// The instance is ignored, and the lookup goes by name alone. A window in the middle of
// DestroyWindow still blocks the removal, because it stays in the map until WM_NCDESTROY has been
// handled.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    auto it = state.classes.find(Lower(className));
    if (it == state.classes.end()) {
        SetLastError(1411u);  // class does not exist
        return FALSE;
    }
    for (const auto& [value, window] : state.windows) {
        if (window->windowClass == it->second) {
            SetLastError(1412u);  // class still has windows
            return FALSE;
        }
    }
    state.classes.erase(it);
    return TRUE;
}

// Icons, cursors and brushes are tokens: the window manager and SDL draw the real ones.
HICON LoadIconA(HINSTANCE, LPCSTR name) {
    // Keeps the low 16 bits of the name, which is the whole of an integer resource id: id 0x7F00
    // gives 0x8F00. The base keeps the token from being null even for a null name.
    return reinterpret_cast<HICON>(0x1000u + (reinterpret_cast<std::uintptr_t>(name) & 0xFFFFu));
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HCURSOR>(0x2000u + (reinterpret_cast<std::uintptr_t>(name) & 0xFFFFu));
}
HGDIOBJ GetStockObject(int object) {
    // Objects 0 to 20 map to 0x3000 to 0x3014; other numbers give null.
    return object >= 0 && object <= 20 ? reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(0x3000 + object))
                                       : nullptr;
}

int GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    SDL_Rect bounds{0, 0, 1024, 768};
    // Asking for the screen size can start SDL video, and then the calling thread becomes the
    // event thread. If video cannot start or the display reports no size, the answer stays 1024 by
    // 768.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 || StartWindowVideo()) {
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(0, &display) == 0 && display.w > 0 && display.h > 0) bounds = display;
    }
    return index == SM_CXSCREEN ? bounds.w : bounds.h;
}

// Goes from a client rectangle to the outer one, the opposite of the sums in CreateWindowExA. With
// side 4 and top 27, a client area of 0, 0, 632, 449 becomes -4, -27, 636, 453, which is 640 by
// 480. The menu flag and extended style add nothing.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
    if (rect == nullptr) return FALSE;
    LONG side = 0, top = 0;
    FrameOf(style, &side, &top);
    rect->left -= side;
    rect->right += side;
    rect->top -= top;
    rect->bottom += side;
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!StartWindowVideo()) return nullptr;
    State& state = GlobalState();
    HWND handle = nullptr;
    Window* window = nullptr;
    {
        std::lock_guard guard(state.lock);
        auto it = state.classes.find(Lower(className));
        if (it == state.classes.end()) {
            SetLastError(1407u);  // class not found
            return nullptr;
        }
        auto made = std::make_unique<Window>();
        const std::uintptr_t value = MakeHandleValue(state.nextSerial++);
        handle = reinterpret_cast<HWND>(value);
        made->handle = handle;
        made->windowClass = it->second;
        made->owner = std::this_thread::get_id();
        made->title = windowName != nullptr ? windowName : "";
        // WS_VISIBLE is held back here, since the window starts hidden; ShowWindow sets the bit
        // when it really shows the window.
        made->style = style & ~WS_VISIBLE;
        made->exStyle = exStyle;
        // A default x replaces y as well, and a default width replaces the height, whatever the
        // caller passed for them.
        if (x == CW_USEDEFAULT) x = 100, y = 100;
        if (width == CW_USEDEFAULT) width = 640, height = 480;
        made->outer = {x, y, x + std::max(0, width), y + std::max(0, height)};
        LONG side = 0, top = 0;
        FrameOf(style, &side, &top);
        // The client area is what the frame leaves, and not less than zero. A captioned
        // WS_THICKFRAME window of 640 by 480 gets 632 by 449.
        made->clientWidth = std::max(0, width - 2 * side);
        made->clientHeight = std::max(0, height - top - side);
        state.queues[made->owner];  // the thread has a queue from now on
        window = made.get();
        state.windows[value] = std::move(made);
    }

    const std::string utf8 = platform::Cp1252ToUtf8(window->title);
    PrepareGlAttributes();  // a Direct3D device may render into this window later
    // Created hidden and without a position, so that ApplyToSdl can set the frame and place before
    // anything is shown.
    window->sdl = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   std::max(1, window->clientWidth), std::max(1, window->clientHeight),
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window->sdl == nullptr) {
        std::fprintf(stderr, "window: \"%s\" could not be created: %s\n", utf8.c_str(), SDL_GetError());
        std::lock_guard guard(state.lock);
        // Takes the entry out again so the handle stops resolving. The procedure has not been
        // called yet, so it gets no destroy messages.
        state.windows.erase(HandleValue(handle));
        return nullptr;
    }
    ApplyToSdl(*window);
    {
        std::lock_guard guard(state.lock);
        // Opened under the lock and before the first message reaches the procedure; DestroyWindow
        // closes it again.
        OpenCopyDataEndpoint(*window);
    }

    // Height comes before width and y before x in this structure. Default positions and sizes have
    // been replaced by now, and the style still has the caller's WS_VISIBLE. The structure is on
    // the stack, so the procedure may use the pointer only during these two calls.
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    // The procedure can refuse the window with 0 from WM_NCCREATE or -1 from WM_CREATE. A class
    // without a procedure passes both, because DefWindowProcA returns TRUE for the first and 0 for
    // the second.
    if (CallProc(window, handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
        CallProc(window, handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle)) return nullptr;  // the procedure destroyed it
    CallProc(window, handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->clientWidth, window->clientHeight));
    LONG side = 0, top = 0;
    FrameOf(window->style, &side, &top);
    CallProc(window, handle, WM_MOVE, 0, MAKELPARAM(window->outer.left + side, window->outer.top + top));
    // Tests the caller's style, as the stored one was stripped of WS_VISIBLE.
    if ((style & WS_VISIBLE) != 0 && IsWindow(handle)) ShowWindow(handle, SW_SHOWNORMAL);
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND handle) {
    State& state = GlobalState();
    Window* window = nullptr;
    {
        std::lock_guard guard(state.lock);
        window = FindLocked(handle);
        if (window == nullptr) {
            SetLastError(1400u);  // invalid window handle
            return FALSE;
        }
        // Restricting destruction to the owner thread keeps the window procedure on that thread.
        if (window->owner != std::this_thread::get_id()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A procedure may call DestroyWindow again while it handles WM_DESTROY; the flag ends that
        // call here instead of sending the messages twice.
        if (window->destroying) return TRUE;
        window->destroying = true;
    }
    // The window stays in the map during both messages, so the procedure can still read its user
    // data, although IsWindow already says no and new posts are refused.
    CallProc(window, handle, WM_DESTROY, 0, 0);
    CallProc(window, handle, WM_NCDESTROY, 0, 0);
    // Ownership moves out of the map under the lock, while the SDL window is destroyed after the
    // lock is released.
    std::unique_ptr<Window> gone;
    {
        std::lock_guard guard(state.lock);
        auto it = state.windows.find(HandleValue(handle));
        gone = std::move(it->second);
        state.windows.erase(it);
        CloseCopyDataEndpoint(*gone);
        ForgetWindowLocked(handle);
    }
    if (gone->sdl != nullptr) SDL_DestroyWindow(gone->sdl);
    return TRUE;
}

BOOL IsWindow(HWND handle) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    return window != nullptr && !window->destroying;
}

// Returns whether the window was visible before, not whether the call worked; an unknown handle
// also gives FALSE.
BOOL ShowWindow(HWND handle, int command) {
    State& state = GlobalState();
    Window* window = nullptr;
    bool wasVisible = false;
    bool sendShow = false;
    {
        std::lock_guard guard(state.lock);
        window = FindLocked(handle);
        if (window == nullptr) return FALSE;
        wasVisible = window->visible;
        // Commands other than SW_HIDE count as showing, minimising included. WM_SHOWWINDOW is sent
        // only when this changes the visibility, so showing a visible window again sends nothing.
        const bool show = command != SW_HIDE;
        sendShow = show != wasVisible;
        window->visible = show;
        window->minimised = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
        if (show) window->needsPaint = true;
        if (show) window->style |= WS_VISIBLE;
        else window->style &= ~WS_VISIBLE;
    }
    if (sendShow) {
        WNDPROC proc = window->windowClass->proc;
        const WPARAM on = command != SW_HIDE ? TRUE : FALSE;
        if (proc != nullptr) proc(handle, WM_SHOWWINDOW, on, 0);
    }
    if (window->sdl != nullptr) {
        // The window is shown before it is minimised, maximised or restored, so these commands
        // also work from the hidden state.
        switch (command) {
        case SW_HIDE: SDL_HideWindow(window->sdl); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED: SDL_ShowWindow(window->sdl); SDL_MinimizeWindow(window->sdl); break;
        case SW_SHOWMAXIMIZED: SDL_ShowWindow(window->sdl); SDL_MaximizeWindow(window->sdl); break;
        case SW_RESTORE:
        case SW_SHOWNORMAL: SDL_ShowWindow(window->sdl); SDL_RestoreWindow(window->sdl); break;
        default: SDL_ShowWindow(window->sdl); break;
        }
    }
    return wasVisible ? TRUE : FALSE;
}

// Calls the procedure with WM_PAINT directly, ahead of whatever is queued. It does nothing for a
// hidden window or one with nothing to paint, and still returns TRUE.
BOOL UpdateWindow(HWND handle) {
    State& state = GlobalState();
    bool paint = false;
    Window* window = nullptr;
    {
        std::lock_guard guard(state.lock);
        window = FindLocked(handle);
        if (window == nullptr) return FALSE;
        paint = window->needsPaint && window->visible;
    }
    if (paint) CallProc(window, handle, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle is ignored: the whole client area is marked. No message is queued; TakeLocked
// makes WM_PAINT from the flag, and the wake-up lets a waiting GetMessageA look again.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr) return FALSE;
    window->needsPaint = true;
    state.wake.notify_all();
    return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr || paint == nullptr) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->rcPaint = {0, 0, window->clientWidth, window->clientHeight};
    // This is what validates the window. A WM_PAINT handler that skips BeginPaint leaves the flag
    // set and is given the message again.
    window->needsPaint = false;
    // A token context: nothing draws through GDI into a window here.
    paint->hdc = reinterpret_cast<HDC>(HandleValue(handle) | 1u);
    return paint->hdc;
}

// Nothing is left to do, because BeginPaint has already cleared the paint flag.
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr) {
        SetLastError(1400u);
        return 0;
    }
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_USERDATA: return window->userData;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// Returns the previous value, which can itself be 0. A new style changes the model alone; the SDL
// frame follows when SetWindowPos runs ApplyToSdl, and the client size when that call carries
// SWP_FRAMECHANGED.
LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr) {
        SetLastError(1400u);
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = value;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return previous;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
    State& state = GlobalState();
    Window* window = nullptr;
    bool moved = false, sized = false;
    {
        std::lock_guard guard(state.lock);
        window = FindLocked(handle);
        if (window == nullptr) return FALSE;
        RECT outer = window->outer;
        if ((flags & SWP_NOMOVE) == 0) {
            // Right and bottom are worked out before left and top are overwritten, since they need
            // the old width and height. An outer span of 100 to 740 moved to x 50 ends at 690.
            outer.right = x + (outer.right - outer.left);
            outer.bottom = y + (outer.bottom - outer.top);
            outer.left = x;
            outer.top = y;
        }
        if ((flags & SWP_NOSIZE) == 0) {
            outer.right = outer.left + std::max(0, width);
            outer.bottom = outer.top + std::max(0, height);
        }
        LONG side = 0, top = 0;
        FrameOf(window->style, &side, &top);
        const int clientWidth = std::max<LONG>(0, outer.right - outer.left - 2 * side);
        const int clientHeight = std::max<LONG>(0, outer.bottom - outer.top - top - side);
        // SWP_FRAMECHANGED recomputes the client area even when the outer size stays. If a 640 by
        // 480 window with a 632 by 449 client area loses its frame, the client area grows to 640
        // by 480 and WM_SIZE follows.
        if ((flags & SWP_FRAMECHANGED) == 0 && (flags & SWP_NOSIZE) != 0) {
            // The frame stays as it was: keep the client size.
        } else {
            sized = clientWidth != window->clientWidth || clientHeight != window->clientHeight;
            window->clientWidth = clientWidth;
            window->clientHeight = clientHeight;
        }
        moved = outer.left != window->outer.left || outer.top != window->outer.top;
        window->outer = outer;
        if ((flags & SWP_SHOWWINDOW) != 0) window->visible = true;
        if ((flags & SWP_HIDEWINDOW) != 0) window->visible = false;
        window->needsPaint = true;
    }
    ApplyToSdl(*window);
    if ((flags & SWP_SHOWWINDOW) != 0 && window->sdl != nullptr) SDL_ShowWindow(window->sdl);
    if ((flags & SWP_HIDEWINDOW) != 0 && window->sdl != nullptr) SDL_HideWindow(window->sdl);
    LONG side = 0, top = 0;
    // WM_MOVE reports the client corner, so the frame offsets are needed again here.
    FrameOf(window->style, &side, &top);
    if (sized) CallProc(window, handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(window->clientWidth, window->clientHeight));
    if (moved) CallProc(window, handle, WM_MOVE, 0, MAKELPARAM(window->outer.left + side, window->outer.top + top));
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = window->outer;
    return TRUE;
}

// The client rectangle starts at 0, 0, unlike GetWindowRect, which gives screen positions.
BOOL GetClientRect(HWND handle, RECT* rect) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = {0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

HRESULT DwmSetWindowAttribute(HWND, DWORD, LPCVOID, DWORD) { return S_OK; }
