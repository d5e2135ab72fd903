// The message queue: posting, sending, peeking and dispatching, WM_PAINT and
// WM_TIMER, and the translation of SDL events (or a test's injected events) into
// the WM_* messages the client expects.
#include <algorithm>
#include <chrono>

#include "platform/testing_window.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window_sdl.h"

namespace platform::win32 {
namespace detail {

// Timers compare the full 64-bit count, while message times keep its low 32 bits, which wrap after
// about 49.7 days.
std::uint64_t NowMs() { return GetTickCount64(); }

// The caller must hold the lock. The message goes to the queue of the window's owner, whichever
// thread posts it. A window being destroyed takes no more messages, so nothing new arrives once
// WM_DESTROY is on its way.
bool PostLocked(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    State& state = GlobalState();
    Window* window = FindLocked(handle);
    if (window == nullptr || window->destroying) return false;
    MSG posted{handle, message, wParam, lParam, static_cast<DWORD>(NowMs()), {}};
    state.queues[window->owner].posted.push_back(posted);
    state.wake.notify_all();
    return true;
}

// DestroyWindow calls this in the same locked section that removes the window, so no post can slip
// in between. It drops the window's posted messages and timers from every thread's queue.
void ForgetWindowLocked(HWND handle) {
    for (auto& [thread, queue] : GlobalState().queues) {
        std::erase_if(queue.posted, [&](const MSG& m) { return m.hwnd == handle; });
        std::erase_if(queue.timers, [&](const Timer& t) { return t.window == handle; });
    }
}

}  // namespace detail

namespace {
using namespace detail;

// Starts as an empty function, which PumpSdl tests for before calling. It is allocated once and
// not freed, so it outlasts static destructors.
std::function<void(const SDL_Event&)>& Observer() {
    static auto* observer = new std::function<void(const SDL_Event&)>();
    return *observer;
}

// Takes the lock itself, so the event functions call it after their own locked block has ended.
// The result is dropped: an event for a window that has gone is simply lost.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard guard(GlobalState().lock);
    PostLocked(window, message, wParam, lParam);
}

// Searches by SDL id and gives null when no window matches. Most event functions then do nothing,
// but key and button events still update the key state.
HWND WindowOfSdl(Uint32 id) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    for (const auto& [value, window] : state.windows)
        if (window->sdl != nullptr && SDL_GetWindowID(window->sdl) == id) return window->handle;
    return nullptr;
}

// Reads the current key state, so MouseButtonEvent must record a button before calling this. A
// WM_LBUTTONDOWN then carries MK_LBUTTON, and the matching WM_LBUTTONUP does not.
WPARAM MouseKeyFlags() {
    WPARAM flags = 0;
    if (GetAsyncKeyState(VK_LBUTTON) != 0) flags |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) != 0) flags |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_MBUTTON) != 0) flags |= MK_MBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) != 0) flags |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) != 0) flags |= MK_CONTROL;
    return flags;
}

// Key messages carry the generic shift, control and alt keys, as Win32 does.
BYTE MessageKey(BYTE key) {
    switch (key) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return key;
    }
}

// Hands each SDL event to the same functions the injection calls use, so real and injected input
// share one path from there on. Event types without a case are ignored.
void Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const BYTE key = platform::keyboard::VirtualKeyFromScancode(event.key.keysym.scancode);
        // A scancode without a virtual key gives 0 and is skipped.
        if (key != 0) KeyEvent(WindowOfSdl(event.key.windowID), key, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        break;
    }
    case SDL_TEXTINPUT: TextEvent(WindowOfSdl(event.text.windowID), event.text.text); break;
    case SDL_MOUSEMOTION: MouseMoveEvent(WindowOfSdl(event.motion.windowID), event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // The numbers 0, 1 and 2 are indexes into the left, right and middle tables in
        // MouseButtonEvent. Further buttons become -1 and are dropped.
        const int button = event.button.button == SDL_BUTTON_LEFT ? 0
                         : event.button.button == SDL_BUTTON_RIGHT ? 1
                         : event.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (button >= 0)
            MouseButtonEvent(WindowOfSdl(event.button.windowID), button, event.type == SDL_MOUSEBUTTONDOWN,
                             event.button.x, event.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // SDL reports the opposite sign for a flipped wheel, so it is turned back here. A purely
        // horizontal scroll has y at 0 and posts nothing.
        const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches != 0) WheelEvent(WindowOfSdl(event.wheel.windowID), notches);
        break;
    }
    case SDL_WINDOWEVENT: {
        const HWND window = WindowOfSdl(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: FocusEvent(window, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: FocusEvent(window, false); break;
        case SDL_WINDOWEVENT_MINIMIZED: MinimiseEvent(window, true); break;
        case SDL_WINDOWEVENT_RESTORED: MinimiseEvent(window, false); break;
        // SDL also raises this event for size changes the program made itself; ResizeEvent drops
        // those that match the model.
        case SDL_WINDOWEVENT_SIZE_CHANGED: ResizeEvent(window, event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_MOVED: MoveEvent(window, event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_EXPOSED: ExposeEvent(window); break;
        case SDL_WINDOWEVENT_CLOSE: CloseEvent(window); break;
        default: break;
        }
        break;
    }
    case SDL_QUIT: {
        // A quit request from outside (a signal, the session ending) closes every window.
        std::vector<HWND> all;
        {
            // The handles are copied first because CloseEvent posts, and posting takes the same
            // lock.
            std::lock_guard guard(GlobalState().lock);
            for (const auto& [value, window] : GlobalState().windows) all.push_back(window->handle);
        }
        for (HWND window : all) CloseEvent(window);
        break;
    }
    default: break;
    }
}

// Does nothing until video has started, and then works only on the thread that started it. The
// lock is released before polling because translating events takes it again.
void PumpSdl() {
    State& state = GlobalState();
    {
        std::lock_guard guard(state.lock);
        if (!state.sdlStarted || state.sdlThread != std::this_thread::get_id()) return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // The observer sees an event before it is translated, including the types Translate
        // ignores.
        if (Observer()) Observer()(event);
        Translate(event);
    }
}

// Finds the procedure under the lock and calls it without the lock, so the procedure is free to
// call back into window functions. A window that has gone answers 0.
LRESULT CallWindowProcOf(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(GlobalState().lock);
        Window* window = FindLocked(handle);
        if (window == nullptr) return 0;
        proc = window->windowClass->proc;
    }
    return proc != nullptr ? proc(handle, message, wParam, lParam) : DefWindowProcA(handle, message, wParam, lParam);
}

// Messages other threads sent to this thread's windows are answered here.
void AnswerSent() {
    State& state = GlobalState();
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard guard(state.lock);
            auto& queue = state.queues[std::this_thread::get_id()].sent;
            if (queue.empty()) return;
            sent = queue.front();
            // The entry is removed before the procedure runs. A nested call to this function then
            // cannot run it twice, and a sender whose time is up cannot take it back any more. The
            // shared pointer keeps the record alive for both sides.
            queue.pop_front();
        }
        const LRESULT result = CallWindowProcOf(sent->message.hwnd, sent->message.message, sent->message.wParam,
                                                sent->message.lParam);
        // The sender reads done and result under this lock, so both are written under it before
        // the wake-up.
        std::lock_guard guard(state.lock);
        sent->result = result;
        sent->done = true;
        state.wake.notify_all();
    }
}

// A null window matches every message, those without a window included. Limits of 0 and 0 mean no
// filter; otherwise both ends of the range are included.
bool Matches(const MSG& message, HWND window, UINT low, UINT high) {
    if (window != nullptr && message.hwnd != window) return false;
    if (low == 0 && high == 0) return true;
    return message.message >= low && message.message <= high;
}

// Looks for the next message of this thread; the caller holds the lock.
bool TakeLocked(MSG* out, HWND window, UINT low, UINT high, bool remove) {
    // The search order sets the priority: posted messages, then quit, then painting, then timers.
    // A later kind is reached only when nothing earlier passes the filter.
    State& state = GlobalState();
    ThreadQueue& queue = state.queues[std::this_thread::get_id()];
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!Matches(*it, window, low, high)) continue;
        *out = *it;
        if (remove) queue.posted.erase(it);
        return true;
    }
    // Quit is a flag rather than a queue entry, so matching messages posted before or after
    // PostQuitMessage are delivered first. A filter on one window, or a range without WM_QUIT,
    // leaves it pending.
    if (queue.quitPending && (window == nullptr) && ((low == 0 && high == 0) || (WM_QUIT >= low && WM_QUIT <= high))) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<LONG_PTR>(queue.quitCode)), 0,
                   static_cast<DWORD>(NowMs()), {}};
        if (remove) queue.quitPending = false;
        return true;
    }
    // WM_PAINT is made on demand from the paint flag, which this loop does not clear even when
    // asked to remove the message. Until BeginPaint clears it, the search keeps stopping here and
    // does not get to the timers.
    for (auto& [value, w] : state.windows) {
        if (w->owner != std::this_thread::get_id() || !w->needsPaint || !w->visible || w->destroying) continue;
        MSG paint{w->handle, WM_PAINT, 0, 0, static_cast<DWORD>(NowMs()), {}};
        if (!Matches(paint, window, low, high)) continue;
        *out = paint;  // stays until the window is validated
        return true;
    }
    const std::uint64_t now = NowMs();
    for (Timer& timer : queue.timers) {
        if (timer.dueMs > now) continue;
        // The callback travels in lParam, where DispatchMessageA looks for it.
        MSG tick{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.callback), static_cast<DWORD>(now), {}};
        if (!Matches(tick, window, low, high)) continue;
        *out = tick;
        // The next tick is counted from now, not from the missed due time, so late ticks merge
        // into one. A 100 ms timer found 350 ms late fires once and is next due 100 ms from now. A
        // peek without removal leaves it due.
        if (remove) timer.dueMs = now + timer.elapseMs;
        return true;
    }
    return false;
}

bool Peek(MSG* out, HWND window, UINT low, UINT high, bool remove) {
    // Sent messages are answered first, and SDL events are turned into posts before the queue is
    // searched, so fresh input can be found in the same call. This happens for a plain peek too,
    // so peeking can run window procedures. The lock is taken after these steps, as they lock for
    // themselves.
    AnswerSent();
    PumpSdl();
    ServeCopyData();
    std::lock_guard guard(GlobalState().lock);
    return TakeLocked(out, window, low, high, remove);
}

}  // namespace

// An empty function switches the observer off.
void SetSdlEventObserver(std::function<void(const SDL_Event&)> observer) { Observer() = std::move(observer); }

namespace detail {

void KeyEvent(HWND window, BYTE key, bool down, bool repeat) {
    // Read before the state is updated, otherwise a press would look as if the key had been down
    // already.
    const bool wasDown = GetAsyncKeyState(key) != 0;
    platform::keyboard::SetVirtualKeyState(key, down);
    // The key state has been recorded even when no window gets the message.
    if (window == nullptr) return;
    const bool alt = GetAsyncKeyState(VK_MENU) != 0;
    // The alt keys are named here as well as tested through the state, because by the release of
    // alt the state no longer shows it held, and that release must still be a system message.
    const bool system = alt || key == VK_F10 || key == VK_LMENU || key == VK_RMENU;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is a repeat count of 1, bit 29 marks alt, bit 30 a key that was down before,
    // bit 31 a release. Without alt, a first press gives 0x00000001, a repeat 0x40000001 and a
    // release 0xC0000001.
    DWORD lParam = 1;
    if (alt) lParam |= 1u << 29;
    if (!down || repeat || wasDown) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    Post(window, message, MessageKey(key), static_cast<LPARAM>(lParam));
}

void TextEvent(HWND window, const std::string& utf8) {
    if (window == nullptr) return;
    // Posts one WM_CHAR for each byte after conversion, not for each UTF-8 byte: "é" is two bytes
    // in UTF-8 but one message with 233. Without the unsigned cast that byte could turn negative
    // and fill the high bits of wParam.
    for (char c : Utf8ToCp1252(utf8)) Post(window, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void MouseButtonEvent(HWND window, int button, bool down, int x, int y) {
    static constexpr BYTE keys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static constexpr UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    // Guards the three-entry tables, since injected calls can pass other numbers.
    if (button < 0 || button > 2) return;
    platform::keyboard::SetVirtualKeyState(keys[button], down);
    if (window != nullptr) Post(window, down ? downs[button] : ups[button], MouseKeyFlags(), MAKELPARAM(x, y));
}

void MouseMoveEvent(HWND window, int x, int y) {
    // Each coordinate is packed into 16 bits, so -5 travels as 0xFFFB and the receiver has to read
    // it back as a signed value.
    if (window != nullptr) Post(window, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(x, y));
}

void WheelEvent(HWND window, int notches) {
    if (window == nullptr) return;
    // The distance goes in the high word and the key flags in the low one. The cast to WORD keeps
    // the sign bits of a negative distance out of the rest: two notches back are -240, stored as
    // 0xFF10.
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(notches * WHEEL_DELTA)) << 16) | MouseKeyFlags();
    POINT cursor{};
    Post(window, WM_MOUSEWHEEL, wParam, MAKELPARAM(cursor.x, cursor.y));
}

void FocusEvent(HWND window, bool gained) {
    if (window == nullptr) return;
    // The messages are posted one by one, so the procedure sees activation before WM_SETFOCUS, and
    // on loss deactivation before WM_KILLFOCUS.
    if (gained) {
        Post(window, WM_ACTIVATEAPP, TRUE, 0);
        Post(window, WM_ACTIVATE, WA_ACTIVE, 0);
        Post(window, WM_SETFOCUS, 0, 0);
    } else {
        // Keys held while the focus leaves would never see their release.
        platform::keyboard::ReleaseAllKeys();
        Post(window, WM_ACTIVATE, WA_INACTIVE, 0);
        Post(window, WM_ACTIVATEAPP, FALSE, 0);
        Post(window, WM_KILLFOCUS, 0, 0);
    }
}

// The client size in the model is left alone while the window is minimised, so restoring can
// report it again. WM_SIZE carries 0 by 0 for the minimised state.
void MinimiseEvent(HWND handle, bool minimised) {
    int width = 0, height = 0;
    {
        std::lock_guard guard(GlobalState().lock);
        Window* window = FindLocked(handle);
        if (window == nullptr) return;
        window->minimised = minimised;
        if (!minimised) window->needsPaint = true;
        width = window->clientWidth;
        height = window->clientHeight;
    }
    if (minimised) Post(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    else Post(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void ResizeEvent(HWND handle, int width, int height) {
    {
        std::lock_guard guard(GlobalState().lock);
        Window* window = FindLocked(handle);
        if (window == nullptr) return;
        // Stops the echo of a size the program set itself: SetWindowPos has already updated the
        // model and sent WM_SIZE.
        if (window->clientWidth == width && window->clientHeight == height) return;
        // The outer rectangle changes by the same amount as the client area, which keeps the frame
        // constant. A client area going from 632 by 449 to 800 by 600 takes the outer size from
        // 640 by 480 to 808 by 631.
        window->outer.right += width - window->clientWidth;
        window->outer.bottom += height - window->clientHeight;
        window->clientWidth = width;
        window->clientHeight = height;
        window->needsPaint = true;
    }
    Post(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

// The position given is that of the client area, and the frame is subtracted to find the outer
// corner.
void MoveEvent(HWND handle, int x, int y) {
    {
        std::lock_guard guard(GlobalState().lock);
        Window* window = FindLocked(handle);
        if (window == nullptr) return;
        const LONG width = window->outer.right - window->outer.left;
        const LONG height = window->outer.bottom - window->outer.top;
        // The frame is worked out from the two sizes, not from the style, taking both sides and
        // the bottom as equally thick. For 640 by 480 around 632 by 449 this gives side 4 and top
        // 27.
        const LONG side = (window->outer.right - window->outer.left - window->clientWidth) / 2;
        const LONG top = window->outer.bottom - window->outer.top - window->clientHeight - side;
        const RECT outer{x - side, y - top, x - side + width, y - top + height};
        // Drops the echo of a move made through ApplyToSdl. With the frame above, a report of 104,
        // 127 leads back to an outer corner of 100, 100, which the model already has.
        if (outer.left == window->outer.left && outer.top == window->outer.top) return;
        window->outer = outer;
    }
    Post(handle, WM_MOVE, 0, MAKELPARAM(x, y));
}

// This is a request: the procedure decides, and the window goes away if WM_CLOSE reaches
// DefWindowProcA.
void CloseEvent(HWND window) {
    if (window != nullptr) Post(window, WM_CLOSE, 0, 0);
}

void ExposeEvent(HWND window) { InvalidateRect(window, nullptr, FALSE); }

}  // namespace detail
}  // namespace platform::win32

using namespace platform::win32;
using namespace platform::win32::detail;

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    return Peek(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    State& state = GlobalState();
    for (;;) {
        // On WM_QUIT the message is filled in as well, so the caller can read the exit code from
        // wParam after the FALSE.
        if (Peek(message, window, filterMin, filterMax, true)) return message->message == WM_QUIT ? FALSE : TRUE;
        // Posts and sends wake the wait; SDL events, sockets and timers are looked at
        // again after a short wait.
        std::unique_lock guard(state.lock);
        ThreadQueue& queue = state.queues[std::this_thread::get_id()];
        // Checked again under the lock, because something posted after Peek gave up would have
        // sent its wake-up before this wait began.
        if (!queue.posted.empty() || !queue.sent.empty() || queue.quitPending) continue;
        state.wake.wait_for(guard, std::chrono::milliseconds(2));
    }
}

// Printable text arrives as WM_CHAR through TextEvent, so this makes characters only for
// backspace, tab, return, escape and control with a letter; adding others would double them.
// Control with C gives 3. Alt must be up for the letter case.
BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
    const WPARAM key = message->wParam;
    int character = 0;
    if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) character = static_cast<int>(key);
    else if (key >= 'A' && key <= 'Z' && GetAsyncKeyState(VK_CONTROL) != 0 && GetAsyncKeyState(VK_MENU) == 0)
        character = static_cast<int>(key - 'A' + 1);
    if (character == 0) return FALSE;
    std::lock_guard guard(GlobalState().lock);
    return PostLocked(message->hwnd, WM_CHAR, static_cast<WPARAM>(character), message->lParam) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    // A timer with a callback goes straight to it and bypasses the window procedure, so it also
    // works for timers without a window. One without a callback goes to the procedure like other
    // messages.
    if (message->message == WM_TIMER && message->lParam != 0) {
        auto callback = reinterpret_cast<TIMERPROC>(message->lParam);
        callback(message->hwnd, WM_TIMER, message->wParam, static_cast<DWORD>(NowMs()));
        return 0;
    }
    if (message->hwnd == nullptr) return 0;
    return CallWindowProcOf(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    // A broadcast reaches the windows in this process's map and returns TRUE even if there are
    // none.
    if (window == HWND_BROADCAST) {
        for (const auto& [value, w] : state.windows)
            if (!w->destroying) PostLocked(w->handle, message, wParam, lParam);
        return TRUE;
    }
    // Without a window the message goes to the calling thread's own queue, and DispatchMessageA
    // later ignores it unless it is a timer with a callback.
    if (window == nullptr) {
        state.queues[std::this_thread::get_id()].posted.push_back(
            MSG{nullptr, message, wParam, lParam, static_cast<DWORD>(NowMs()), {}});
        state.wake.notify_all();
        return TRUE;
    }
    if (!PostLocked(window, message, wParam, lParam)) {
        SetLastError(1400u);  // invalid window handle
        return FALSE;
    }
    return TRUE;
}

namespace {

bool routeLocalThroughSocket = false;

// Takes one of three routes: WM_COPYDATA over the remote path, a direct call when this thread owns
// the window, or the owner's sent queue followed by a wait. The delivered flag separates a real
// answer of 0 from a failure.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT timeoutMs, bool* delivered) {
    *delivered = false;
    State& state = GlobalState();
    if (window == nullptr || window == HWND_BROADCAST) return 0;
    // WM_COPYDATA is the one message that can leave the process. Others sent to a foreign handle
    // fail at the lookup below with an invalid handle error.
    const bool remoteCopyData =
        message == WM_COPYDATA && lParam != 0 && (!IsLocalHandle(window) || routeLocalThroughSocket);
    if (remoteCopyData) {
        LRESULT result = 0;
        *delivered = SendCopyDataRemote(window, wParam, *reinterpret_cast<const COPYDATASTRUCT*>(lParam), timeoutMs,
                                        &result);
        return result;
    }
    std::shared_ptr<SentMessage> sent;
    std::thread::id owner;
    {
        std::lock_guard guard(state.lock);
        Window* target = FindLocked(window);
        if (target == nullptr) {
            SetLastError(1400u);
            return 0;
        }
        // The owner is copied out because the window may be destroyed once the lock is released.
        owner = target->owner;
        if (target->owner != std::this_thread::get_id()) {
            sent = std::make_shared<SentMessage>();
            sent->message = MSG{window, message, wParam, lParam, static_cast<DWORD>(NowMs()), {}};
            state.queues[target->owner].sent.push_back(sent);
            state.wake.notify_all();
        }
    }
    if (sent == nullptr) {
        *delivered = true;
        return CallWindowProcOf(window, message, wParam, lParam);
    }
    // Wait for the owner to answer, answering what is sent to us meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Without this, two threads sending to each other would both wait and neither would
        // answer.
        AnswerSent();
        std::unique_lock guard(state.lock);
        if (sent->done) {
            *delivered = true;
            return sent->result;
        }
        // A message still in the owner's queue is taken back, so the owner never runs it
        // with our pointers after we return; one the owner is answering now is waited for.
        if (std::chrono::steady_clock::now() >= deadline && std::erase(state.queues[owner].sent, sent) > 0) {
            SetLastError(WAIT_TIMEOUT);
            return 0;
        }
        // The answering thread wakes this wait; the short limit makes the loop look at the
        // deadline again even when no wake-up comes.
        state.wake.wait_for(guard, std::chrono::milliseconds(2));
    }
}

}  // namespace

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool delivered = false;
    return Send(window, message, wParam, lParam, INFINITE, &delivered);
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
    bool delivered = false;
    const LRESULT answer = Send(window, message, wParam, lParam, timeoutMs, &delivered);
    // The result is written on failure too, as 0, so callers must look at the return value to tell
    // the difference.
    if (result != nullptr) *result = static_cast<DWORD_PTR>(answer);
    return delivered ? 1 : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    // Anything but 0 lets CreateWindowExA go on.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
        // Beginning and ending the paint clears the paint flag, which stops WM_PAINT from coming
        // back for a window that does not draw.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off, so 0xF063 still counts as 0xF060. The
        // close is posted as WM_CLOSE, which gives the client's procedure its say before the
        // window is destroyed.
        if ((wParam & 0xFFF0u) == SC_CLOSE) PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

void PostQuitMessage(int exitCode) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    ThreadQueue& queue = state.queues[std::this_thread::get_id()];
    // A second call before the quit is picked up replaces the exit code instead of queueing
    // another quit.
    queue.quitPending = true;
    queue.quitCode = exitCode;
    state.wake.notify_all();
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC callback) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    std::thread::id owner = std::this_thread::get_id();
    if (window != nullptr) {
        Window* target = FindLocked(window);
        if (target == nullptr) {
            SetLastError(1400u);
            return 0;
        }
        // The timer lives in the queue of the window's owner, so its ticks arrive on that thread
        // even if another one set it.
        owner = target->owner;
    } else {
        // Without a window the caller's id is ignored, and the new one returned here is what
        // KillTimer needs.
        id = state.nextTimerId++;
    }
    elapseMs = std::max<UINT>(elapseMs, 10);  // the system's shortest period
    auto& timers = state.queues[owner].timers;
    // Setting a timer that already exists replaces it and starts its period afresh, so there are
    // not two with the same window and id.
    std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    timers.push_back(Timer{window, id, elapseMs, callback, NowMs() + elapseMs});
    state.wake.notify_all();
    return window != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    State& state = GlobalState();
    std::lock_guard guard(state.lock);
    // Looks through the queues of all threads, since the timer may belong to another thread than
    // the caller. A WM_TIMER for it still among that queue's posted messages is dropped too.
    for (auto& [thread, queue] : state.queues) {
        const auto removed = std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
        if (removed != 0) {
            std::erase_if(queue.posted, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == window && m.wParam == id; });
            return TRUE;
        }
    }
    return FALSE;
}

namespace platform::testing {

// The injection calls run the event functions directly on the calling thread, without SDL's queue
// or the observer. InjectResize therefore changes the model and posts WM_SIZE while the SDL window
// keeps its size.
void InjectKey(HWND window, BYTE virtualKey, bool down, bool repeat) { KeyEvent(window, virtualKey, down, repeat); }
void InjectText(HWND window, const std::string& utf8) { TextEvent(window, utf8); }
void InjectMouseButton(HWND window, int button, bool down, int x, int y) { MouseButtonEvent(window, button, down, x, y); }
void InjectMouseMove(HWND window, int x, int y) { MouseMoveEvent(window, x, y); }
void InjectWheel(HWND window, int notches) { WheelEvent(window, notches); }
void InjectFocus(HWND window, bool gained) { FocusEvent(window, gained); }
void InjectMinimise(HWND window, bool minimised) { MinimiseEvent(window, minimised); }
void InjectResize(HWND window, int width, int height) { ResizeEvent(window, width, height); }
void InjectCloseRequest(HWND window) { CloseEvent(window); }
// When on, WM_COPYDATA to this process's own windows takes the same route as one to another
// process.
void RouteLocalCopyDataThroughSocket(bool on) { routeLocalThroughSocket = on; }

// Unlike the injection calls, this goes through SDL's queue, so the event passes the observer and
// Translate when the video thread next pumps. A negative button means plain movement; 0, 1 and 2
// are left, right and middle.
void PushDeviceMouse(HWND window, int x, int y, int button, bool down) {
    SDL_Window* sdl = platform::win32::SdlWindowOf(window);
    if (sdl == nullptr) return;
    // The pointer is moved first so that SDL's own idea of its position agrees with the event. A
    // button number above 2 still moves it but pushes no event.
    SDL_WarpMouseInWindow(sdl, x, y);
    SDL_Event event{};
    if (button < 0) {
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(sdl);
        event.motion.x = x;
        event.motion.y = y;
    } else {
        static constexpr Uint8 buttons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
        if (button > 2) return;
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(sdl);
        event.button.button = buttons[button];
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

}  // namespace platform::testing
