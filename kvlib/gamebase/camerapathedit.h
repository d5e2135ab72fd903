// The developer's camera-cut editor over a world's camera set: a dialog listing the 32
// cuts with the selected key frame or event as numbers, and the time line of the
// current cut. Both are ImGui windows drawn inside the driver's ImGui frame, which the
// editor turns on while it is open. The game camera follows the edit through the
// client's callback. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine/vecmath.h"
#include "gamebase/timelineeditor.h"
#include "platform/win32/types.h"

class CAMERASET;
struct kvMotion;
struct kvPath;

// Dialog controls.
constexpr int CameraPathEdit_IdOk = 1;  // OK and Cancel end the dialog
constexpr int CameraPathEdit_IdCancel = 2;
constexpr int CameraPathEdit_IdSave = 4;  // asks the game window to save the camera set
constexpr int CameraPathEdit_IdApply = 101;
constexpr int CameraPathEdit_IdCutList = 1004;
constexpr int CameraPathEdit_IdEventText = 1006;
constexpr int CameraPathEdit_IdCaption = 1011;
constexpr int CameraPathEdit_IdKeyPosition = 1013;  // X, Y, Z: 1013-1015
constexpr int CameraPathEdit_IdKeyRotation = 1016;  // X, Y, Z in degrees: 1016-1018
constexpr int CameraPathEdit_IdValue = 1019;        // path 1's X, Y, Z: 1019-1021; only X is read back

// The camera callback: 0 read the camera into a (and the second value into b); 1 set the
// camera from a and/or the value from b (either may be null); 2 the current cut changed
// (time holds its index); 3 set the camera set's play time. The answer is not used.
using CAMERAPATHCALLBACK = int (*)(int type, float time, kvTransform* a, kvTransform* b);

struct CAMERAPATHEDIT {
    static constexpr int TextSize = 512;
    static constexpr int EditCount = 10;  // 1006 and 1013-1021
    enum State : std::int32_t { Nothing = 0, KeySelected = 1, EventSelected = 2, CursorMoved = 3 };

    HWND gameWindow = nullptr;
    bool dialogOpen = false;    // ended by OK, Cancel or a failure
    bool timeLineOpen = false;  // gone after a failure
    kvMotion** cuts = nullptr;  // the camera set's 32 motions, edited in place
    CAMERAPATHCALLBACK callback = nullptr;
    std::int32_t cut = 0;
    std::int32_t state = Nothing;
    float selectedTime = 0.0f;
    char eventText[TextSize] = {};
    kvTransform key{};    // the selected key frame of path 0
    kvTransform value{};  // and of path 1
    std::string caption;  // control 1011
    std::unique_ptr<TIMELINEEDITOR> timeLine;
    // The dialog's edits in control order (1006, then 1013-1021).
    char editText[EditCount][TextSize] = {};
    bool editWritable[EditCount] = {};

    // What the drawing layer keeps between frames.
    struct Input {
        bool leftHeld = false;
        std::uint32_t pressTime = 0;
        bool keysHeld[7] = {};
        float originX = 0.0f, originY = 0.0f;  // the time line's client area in ImGui coordinates
    } input;
};

// Null, with a log line, for a null set or callback, or when cut 0 cannot be loaded.
// Every cut motion without its two paths gets them ("Cut%d - Path0", "Cut%d - Path1").
CAMERAPATHEDIT* CameraPathEdit_Open(HWND gameWindow, CAMERASET* set, CAMERAPATHCALLBACK callback,
                                    const char* caption);
// Ends both windows and frees the record; null is ignored.
void CameraPathEdit_Close(CAMERAPATHEDIT* edit);
// Draws the dialog and the time line inside an open ImGui frame, turning ImGui input into
// the time line's and the dialog's input; nothing outside a frame or after a failure.
void CameraPathEdit_Frame(CAMERAPATHEDIT* edit);
// False once a failing step has closed the editor (the record stays until Close).
bool CameraPathEdit_IsOpen(const CAMERAPATHEDIT* edit);

// The dialog's input, as its ImGui window gives it.
// The cut list (control 1004): loads the cut and tells the callback (type 2).
bool CameraPathEdit_SelectCut(CAMERAPATHEDIT* edit, std::int32_t index);
// Buttons 1, 2, 4 and 101; other identifiers do nothing.
void CameraPathEdit_Command(CAMERAPATHEDIT* edit, int id);
// An edit's text buffer (TextSize bytes), null for an identifier that is no edit.
char* CameraPathEdit_ItemText(CAMERAPATHEDIT* edit, int id);
bool CameraPathEdit_ItemWritable(const CAMERAPATHEDIT* edit, int id);

// The time line's handler (TIMELINEEDITOR::Handler) with the editor as user data.
int CameraPathEdit_OnTimeLine(void* edit, int code, float time, float* newTime);

// From *time on in steps of 0.00001, the first time a key can be inserted into the path
// (both channels), tried by inserting the transform there and removing it again. False
// when none is found within a bounded number of steps.
bool CameraPathEdit_FindFreeKeyTime(kvPath* path, const kvTransform* transform, float* time);
// From *time on in steps of 0.001, the first time without an event within 0.001.
bool CameraPathEdit_FindFreeEventTime(kvMotion* motion, float* time);
