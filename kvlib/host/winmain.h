// The process entry: prepares the installation folder, the logs and the crash
// handling, creates the main window and the host, then runs the message loop.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// The main window's class and title.
inline constexpr const char* kMainWindowClass = "Kelvara 2";
inline constexpr const char* kMainWindowTitle = "Kelvara Meridian";

// For tests only: when set to a number N, the entry closes the main window after
// N frames of the message loop, as a player closing it would; 0 closes it as soon as
// it exists, so the start-up's own message pumps meet the close; unset or empty: never.
inline constexpr const char* kCloseAfterFramesVariable = "KELVARA_CLOSE_AFTER_FRAMES";
// For tests only: when set to a number N, the main menu ends after N frames, as a
// player leaving the game from it would; unset or empty: never.
inline constexpr const char* kLeaveMenuAfterFramesVariable = "KELVARA_LEAVE_MENU_AFTER_FRAMES";

// For tests only: keys the message loop presses, releases or types at given frames, as
// "<frame><+|-|=><key>" entries separated by commas ("60+W,120-W,150=ESC"): + holds
// the key, - releases it, = types it once. Keys: a letter or digit, ESC, SPACE, UP,
// DOWN, LEFT, RIGHT, TAB, RETURN, BACKSPACE, ALT, SHIFT, CONTROL, DIVIDE, F1 to F12, LMB,
// RMB and MMB (the mouse buttons; hold one with + and release it with - in a later frame).
// "<frame>:<text>" types printable text as the keyboard's text input does ("40:pilot";
// no commas). "<frame>~<dx>/<dy>" moves the
// mouse by that many pixels ("230~60/-5"; each at most 10000). Unset or empty: none.
inline constexpr const char* kKeysAtFramesVariable = "KELVARA_KEYS_AT_FRAMES";

// For tests only: messages the loop hands to the local player controller at given frames,
// as an interface window sends them: "<frame>@<id>:<bytes>" entries separated by commas
// ("250@134:0300040002000400000000"); at most 256 bytes each. The bytes are hex digit
// pairs, 'text' (the address of a zero-terminated copy of the text) and [hex] (the
// address of a copy of those bytes), in any order: "300@116:'Hello'00000000"; the copies
// live for the run. A frame without a controller skips its message with a log line.
// Unset or empty: none.
inline constexpr const char* kControllerMessagesAtFramesVariable = "KELVARA_CONTROLLER_MESSAGES_AT_FRAMES";

// One message of the controller hook, and the whole script with the copies its
// addresses point at.
struct CONTROLLERHOOKMESSAGE {
    long frame;
    std::uint32_t id;
    std::vector<BYTE> bytes;
};
struct CONTROLLERHOOKSCRIPT {
    std::vector<CONTROLLERHOOKMESSAGE> messages;
    std::deque<std::vector<BYTE>> kept;
};
// "FRAME@ID:BYTES"; false when malformed (nothing kept then).
bool ReadControllerMessageEntry(const std::string& entry, CONTROLLERHOOKMESSAGE* out,
                                std::deque<std::vector<BYTE>>* kept);
// The script of kControllerMessagesAtFramesVariable; a malformed entry is logged and the
// whole script ignored.
CONTROLLERHOOKSCRIPT ReadControllerMessageScript();
// After the controller has heard a message its bytes hold what it answered into them:
// the loop appends this line to "logs/Hooks.Log", so a test in another process reads the
// answer ("message 108 at frame 30 answered 1: 6b000000...\n").
inline constexpr const char* kControllerAnswersLog = "Hooks.Log";
std::string ControllerMessageReport(const CONTROLLERHOOKMESSAGE& message, bool answer);

// For tests only: frames after which the loop saves a screenshot (the engine's next
// free ".\shots\shot%04d.jpg"), separated by commas. Unset or empty: none.
inline constexpr const char* kShotsAtFramesVariable = "KELVARA_SHOTS_AT_FRAMES";

// For tests only: while the named file does not exist the frame hooks above (keys,
// screenshots, closing, leaving the menu) wait, and they count frames from the first
// frame at which it exists; a test whose peers run in real time opens it when they are
// done. Unset or empty: they count from the first frame.
inline constexpr const char* kHooksAfterFileVariable = "KELVARA_HOOKS_AFTER_FILE";

// For tests only: holds of the frame hooks above, as "<frame>?<file>" entries separated
// by commas ("120?/tmp/listed"): once the hooks have counted that frame they count no
// further until the file exists, so a test whose peers answer in real time opens each
// stage when the answer it needs is in. "<frame>?+<ms>" holds for that many milliseconds
// of the client's own clock, for what the interface shows by its clock (fades, waits).
// Malformed: logged and ignored whole.
inline constexpr const char* kHooksWaitAtFramesVariable = "KELVARA_HOOKS_WAIT_AT_FRAMES";

// For tests only: when set to a file name, the loop closes the main window, as a player
// closing it would, kCloseOnFileFrames frames after the first frame at which that file
// exists, whatever the frame hooks above wait for: a test whose peers run in real time
// makes it once they are done, and what the client began on their last word (a page
// built on a message) is finished by then. Unset or empty: never.
inline constexpr const char* kCloseOnFileVariable = "KELVARA_CLOSE_ON_FILE";
inline constexpr long kCloseOnFileFrames = 30;

// For tests only: the graphics settings dialog's own frames, counted from its first shown
// frame, as "<frame>*<control>" entries (the mouse moves onto the middle of the control as
// the dialog last drew it, the left button goes down the next frame and up the one after:
// "20*Save & Launch"; a name ending in '/' takes the first entry of that list:
// "10*##driver-combo/") and "<frame>!" (a screenshot of that frame, the next free
// ".\shots\shot%04d.jpg"), separated by commas. While set, the dialog is shown even
// headless, as a script is there to answer it. Malformed: logged and ignored whole.
inline constexpr const char* kDialogAtFramesVariable = "KELVARA_DIALOG_AT_FRAMES";
// One entry of that script: '*' clicks the control, '!' takes a screenshot.
struct DIALOGHOOKENTRY {
    long frame;
    char action;
    std::string control;
};
// The script from the setting's value; a malformed entry is logged and the whole script
// ignored.
std::vector<DIALOGHOOKENTRY> ReadDialogScript(const std::string& value);

// The process's main window and module instance, once the window exists.
extern HWND g_MainWindow;
extern HINSTANCE g_MainInstance;

// The loop's quit code; -1 when the loop ran without a host; 0 after a "-sysconfig"
// run that ends at start-up. Start-up failures end the process with a non-zero code.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode);

// The main window's procedure: WM_DESTROY quits with 0, WM_CLOSE destroys the window,
// anything else goes to the host (running, else constructing) and, when the host
// answers 0 or there is none, to DefWindowProcA.
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
