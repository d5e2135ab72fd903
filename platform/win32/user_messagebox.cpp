// Message boxes: the test seam, SDL's message box where a display exists, standard error
// otherwise.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/testing.h"
#include "platform/win32/codepage.h"
#include "platform/win32/user.h"
#include "platform/win32/window_sdl.h"

namespace {

std::mutex& HandlerLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
platform::testing::MessageBoxHandler& HandlerSlot() {
    static auto* handler = new platform::testing::MessageBoxHandler();
    return *handler;
}

struct Buttons {
    int ids[2];
    const char* labels[2];
    int count;
    int defaultIndex;
    int escapeId;  // the answer when the box is closed without a button
};

// The client shows only these three button sets; any other is treated as a plain OK box.
Buttons ButtonsFor(UINT type) {
    Buttons buttons{};
    switch (type & 0xFu) {
        case MB_OKCANCEL:
            buttons = {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2, 0, IDCANCEL};
            break;
        case MB_YESNO:
            buttons = {{IDYES, IDNO}, {"Yes", "No"}, 2, 0, IDNO};
            break;
        default:
            buttons = {{IDOK, 0}, {"OK", nullptr}, 1, 0, IDOK};
            break;
    }
    if ((type & 0xF00u) == MB_DEFBUTTON2 && buttons.count == 2) buttons.defaultIndex = 1;
    return buttons;
}

Uint32 IconFlags(UINT type) {
    switch (type & 0xF0u) {
        case MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        case 0:
            return 0;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

// False when SDL cannot show a box here; the caller then falls back to standard error.
bool ShowWithSdl(const std::string& text, const std::string& caption, UINT type, int* answer) {
    const Buttons buttons = ButtonsFor(type);
    const std::string title = platform::Cp1252ToUtf8(caption);
    const std::string message = platform::Cp1252ToUtf8(text);
    SDL_MessageBoxButtonData data[2]{};
    for (int i = 0; i < buttons.count; ++i) {
        data[i].buttonid = buttons.ids[i];
        data[i].text = buttons.labels[i];
        if (i == buttons.defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons.ids[i] == buttons.escapeId) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box{};
    box.flags = IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = buttons.count;
    box.buttons = data;

    // Only the box needs video; a process that had none before gets it back as it was.
    const bool ownVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (ownVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    int pressed = -1;
    const int result = SDL_ShowMessageBox(&box, &pressed);
    if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (result != 0) return false;
    *answer = pressed >= 0 ? pressed : buttons.escapeId;
    return true;
}

}  // namespace

namespace platform::testing {

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard guard(HandlerLock());
    HandlerSlot() = std::move(handler);
}

}  // namespace platform::testing

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string body = text != nullptr ? text : "";
    const std::string title = caption != nullptr ? caption : "Error";
    platform::testing::MessageBoxHandler handler;
    {
        std::lock_guard guard(HandlerLock());
        handler = HandlerSlot();
    }
    if (handler) return handler(body, title, type);

    int answer = 0;
    if (!platform::win32::HeadlessVideo() && ShowWithSdl(body, title, type, &answer)) return answer;
    std::fprintf(stderr, "%s: %s\n", platform::Cp1252ToUtf8(title).c_str(), platform::Cp1252ToUtf8(body).c_str());
    std::fflush(stderr);
    const Buttons buttons = ButtonsFor(type);
    return buttons.ids[buttons.defaultIndex];
}
