/*
 * Runs an in-game editor for camera cuts: it loads one cut's motion into a time line, turns time
 * line actions and dialog commands into changes of that motion's paths and events, and reports to
 * the game by callback and window messages. Path 0 carries the camera's rotation and translation
 * keys, and path 1 an optional value key at the same time. Open builds the state, OnTimeLine
 * passes actions to Handle, and Command passes the dialog's buttons on. Handle and Apply both work
 * on the current cut and on the selection kept in the CAMERAPATHEDIT object. A failing step goes
 * through Fail, which closes the windows but leaves the object for CameraPathEdit_Close to delete.
 */
#include "gamebase/camerapathedit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Driver/direct3ddevice.h"
#include "gamebase/cameraset.h"
#include "host/errorlog.h"
#include "platform/win32/window.h"

// Named for this file: the library builds in unity batches.
namespace camerapathedit_detail {

constexpr std::int32_t kBothChannels = kvPath_Rotation | kvPath_Translation;
// The step by which a taken key time is moved on. NearEvent also uses it as its rounding
// allowance.
constexpr float kKeyStep = 0.00001f;
constexpr float kEventReach = 0.001f;  // events closer than this count as the same place
// With the steps above, the search covers about 0.041 for keys (4096 * 0.00001) and about 4.1 for
// events (4096 * 0.001).
constexpr int kMaxSteps = 4096;        // a path that takes no key at all must not hang the game
constexpr float kEventsEnd = 10000.0f;
constexpr float kToDegrees = 57.295776f;
constexpr float kToRadians = 0.017453292f;

// Maps a dialog id to its slot in editText and editWritable: the event text is slot 0, and the
// nine number fields from CameraPathEdit_IdKeyPosition on are slots 1 to 9. This relies on the
// position, rotation and value ids being consecutive, as ShowSelection does too. Other ids give
// -1.
int EditIndex(int id) {
    if (id == CameraPathEdit_IdEventText) return 0;
    if (id >= CameraPathEdit_IdKeyPosition && id <= CameraPathEdit_IdValue + 2)
        return 1 + id - CameraPathEdit_IdKeyPosition;
    return -1;
}

// The id must be one EditIndex knows, because the index is used unchecked. Text longer than the
// slot is cut to TextSize - 1 characters and stays terminated.
void SetEdit(CAMERAPATHEDIT& edit, int id, const char* text, bool writable) {
    const int index = EditIndex(id);
    std::snprintf(edit.editText[index], CAMERAPATHEDIT::TextSize, "%s", text);
    edit.editWritable[index] = writable;
}

void SetNumber(CAMERAPATHEDIT& edit, int id, float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    SetEdit(edit, id, text, true);
}

// Reads a field leniently: an empty or non-numeric text gives 0, "12abc" gives 12, and "nan" or
// "inf" gives 0, so no non-finite number reaches a key frame. The id must be a known one, as in
// SetEdit.
float EditNumber(CAMERAPATHEDIT& edit, int id) {
    const float value = std::strtof(edit.editText[EditIndex(id)], nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

// Closes the editor after a failing step: both windows go and the game window hears of it.
int Fail(CAMERAPATHEDIT& edit, const char* why) {
    LogMessage("@ECAMERAPATHEDIT : %s; the editor is closed", why);
    // With both windows already closed, only the log line is written, so the frame is not switched
    // off twice and the game window gets no second message. The result is 0 either way, which lets
    // Handle return it directly as "not handled".
    if (!edit.timeLineOpen && !edit.dialogOpen) return 0;
    edit.timeLineOpen = false;
    edit.dialogOpen = false;
    D3D9_SetImGuiFrame(false);
    PostMessageA(edit.gameWindow, WM_USER, 0, 0);
    return 0;
}

// A motion without its two paths gets them, named after the cut.
bool EnsurePaths(kvMotion* motion, int index) {
    if (!motion) return false;
    // Starts at the number of paths already there, so a motion with one path gets only "Path1" and
    // one with two is left as it is.
    for (int n = kvMotion_GetPathCount(motion); n < 2; ++n) {
        kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 1);
        if (!path) return false;
        char name[32];
        std::snprintf(name, sizeof name, "Cut%d - Path%d", index, n);
        const bool added = kvMotion_AddPath(motion, path, name, nullptr);
        kvPath_Destroy(&path);  // the motion holds its own reference
        if (!added) return false;
    }
    return true;
}

// The current cut's motion. LoadCut sets edit.cut only after the motion and its two paths are
// known to exist, and that is why the callers use the results without null checks.
kvMotion* Cut(const CAMERAPATHEDIT& edit) { return edit.cuts[edit.cut]; }
kvPath* CutPath(const CAMERAPATHEDIT& edit, int index) { return kvMotion_GetPath(Cut(edit), index); }

// Path 0's key at the time as one transform: the rotation key's rotation, the translation key's translation.
bool ReadKey(kvPath* path, float time, kvTransform* out) {
    // The two channels have separate key lists, so the same time can have a different index in
    // each and both must be looked up. A time with a key in only one channel counts as no key.
    const std::int32_t r = kvPath_GetKeyframeIndex(path, kvPath_Rotation, time);
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    kvTransform rotation, translation;
    if (r < 0 || t < 0 || !kvPath_GetKeyframe(path, r, kvPath_Rotation, nullptr, &rotation) ||
        !kvPath_GetKeyframe(path, t, kvPath_Translation, nullptr, &translation))
        return false;
    *out = rotation;
    out->Translation = translation.Translation;
    return true;
}

// Removes the rotation and the translation key at the time. Both are looked up before either is
// deleted, so a time that lacks one of them leaves the path untouched.
bool DeleteKey(kvPath* path, float time) {
    const std::int32_t r = kvPath_GetKeyframeIndex(path, kvPath_Rotation, time);
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    return r >= 0 && t >= 0 && kvPath_DeleteKeyframe(path, r, kvPath_Rotation) &&
           kvPath_DeleteKeyframe(path, t, kvPath_Translation);
}

// Path 1 only follows path 0 where it has a key of its own at the time.
bool ReadValue(kvPath* path, float time, kvTransform* out) {
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    return t >= 0 && kvPath_GetKeyframe(path, t, kvPath_Translation, nullptr, out);
}

// Having no value key at the time counts as success, since path 1 need not have a key wherever
// path 0 has one.
bool DeleteValue(kvPath* path, float time) {
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    return t < 0 || kvPath_DeleteKeyframe(path, t, kvPath_Translation);
}

// The first event within kEventReach of the time. An event a whole step away is not
// within it, whatever the rounding of the step: the engine's key gap is taken off.
bool NearEvent(kvMotion* motion, float time, float* at, const char** text) {
    // The window is a little wider than the reach, and the test in the loop makes the real
    // decision. For an event at 2.0, a time of 2.0005 is near it, while 2.001 is about 0.001 away,
    // not below 0.00099, and so is free. This call sets up the motion's event iterator anew, so
    // don't use it inside another loop over the same motion's events.
    kvMotion_SetupEventIterator(motion, time - kEventReach, time + kEventReach + kKeyStep);
    float found = 0.0f;
    const char* string = nullptr;
    while (kvMotion_GetNextEvent(motion, &found, &string)) {
        if (std::fabs(found - time) >= kEventReach - kKeyStep) continue;
        if (at) *at = found;
        if (text) *text = string;
        return true;
    }
    return false;
}

// NearEvent with a copy of the event's text.
bool FindEvent(kvMotion* motion, float time, float* at, char* text) {
    const char* string = nullptr;
    if (!NearEvent(motion, time, at, &string)) return false;
    // The copy lets callers delete the event and then insert its text again. A null string becomes
    // an empty text.
    std::snprintf(text, CAMERAPATHEDIT::TextSize, "%s", string ? string : "");
    return true;
}

// The type tells the game what is wanted: 0 asks it to fill in the transforms for a new key, 1
// hands it transforms to show, 2 reports a newly chosen cut with its index in place of the time,
// and 3 reports a moved cursor. With types 1 to 3 either transform may be null.
void Camera(CAMERAPATHEDIT& edit, int type, float time, kvTransform* a, kvTransform* b) {
    if (edit.callback) edit.callback(type, time, a, b);
}

// The selection in the dialog's edits.
void ShowSelection(CAMERAPATHEDIT& edit) {
    // Rewrites all ten fields from the stored selection, so text typed but not yet applied is
    // lost. Fields that don't belong to the current kind of selection are emptied and made
    // read-only. Angles are stored in radians and shown in degrees.
    const bool key = edit.state == CAMERAPATHEDIT::KeySelected;
    const bool event = edit.state == CAMERAPATHEDIT::EventSelected;
    if (key) {
        kvVector3 angles;
        kvTransform_GetEulerAngles(&edit.key, &angles);
        const float numbers[9] = {edit.key.Translation.X,   edit.key.Translation.Y,   edit.key.Translation.Z,
                                  angles.X * kToDegrees,    angles.Y * kToDegrees,    angles.Z * kToDegrees,
                                  edit.value.Translation.X, edit.value.Translation.Y, edit.value.Translation.Z};
        for (int i = 0; i < 9; ++i) SetNumber(edit, CameraPathEdit_IdKeyPosition + i, numbers[i]);
    } else {
        for (int i = 0; i < 9; ++i) SetEdit(edit, CameraPathEdit_IdKeyPosition + i, "", false);
    }
    SetEdit(edit, CameraPathEdit_IdEventText, event ? edit.eventText : "", event);
}

// Fills the time line from the cut's motion and drops the selection. On failure the time line is
// left empty and edit.cut keeps its old value, so the two no longer match; the callers therefore
// close or delete the editor.
bool LoadCut(CAMERAPATHEDIT& edit, int index) {
    TIMELINEEDITOR& line = *edit.timeLine;
    line.Clear();
    kvMotion* motion = edit.cuts[index];
    if (!EnsurePaths(motion, index)) {
        LogMessage("@ECAMERAPATHEDIT : cut %d has no motion or its paths cannot be made", index);
        return false;
    }
    kvPath* path = kvMotion_GetPath(motion, 0);
    // Markers are made from the rotation channel alone. ReadKey and DeleteKey still need a
    // translation key at the same time, which InsertKey provides by inserting both channels at
    // once.
    const std::int32_t keys = kvPath_GetKeyframeCount(path, kvPath_Rotation);
    for (std::int32_t i = 0; i < keys; ++i) {
        float time = 0.0f;
        kvTransform unused;
        if (!kvPath_GetKeyframe(path, i, kvPath_Rotation, &time, &unused) || !line.AddKeyMarker(time)) {
            LogMessage("@ECAMERAPATHEDIT : cut %d has more than %d key frames", index, TIMELINEEDITOR::MaxMarkers);
            line.Clear();
            return false;
        }
    }
    kvMotion_SetupEventIterator(motion, 0.0f, kEventsEnd);
    float time = 0.0f;
    while (kvMotion_GetNextEvent(motion, &time, nullptr)) {
        if (!line.AddEventMarker(time)) {
            LogMessage("@ECAMERAPATHEDIT : cut %d has more than %d events", index, TIMELINEEDITOR::MaxMarkers);
            line.Clear();
            return false;
        }
    }
    // Set only now that all markers have been accepted, so that Cut and CutPath never refer to a
    // cut that failed to load.
    edit.cut = index;
    edit.state = CAMERAPATHEDIT::Nothing;
    ShowSelection(edit);
    return true;
}

// Inserts the camera into path 0 and the value into path 1 at the first free time from *time on.
bool InsertKey(CAMERAPATHEDIT& edit, kvTransform* camera, kvTransform* value, float* time) {
    // The time is settled on path 0 alone and then used for path 1 as well, because the two keys
    // are later matched by time. A null value leaves path 1 without a key there.
    kvPath* path0 = CutPath(edit, 0);
    if (!CameraPathEdit_FindFreeKeyTime(path0, camera, time)) return false;
    if (!kvPath_InsertKeyframe(path0, kBothChannels, *time, camera)) return false;
    return !value || kvPath_InsertKeyframe(CutPath(edit, 1), kvPath_Translation, *time, value);
}

bool InsertEvent(kvMotion* motion, const char* text, float* time) {
    return CameraPathEdit_FindFreeEventTime(motion, time) && kvMotion_InsertEvent(motion, *time, text);
}

// Carries out one time line action on the current cut and returns 1, or 0 when Fail has closed the
// editor. For adding and moving, newTime holds the wanted time on entry and the time really used
// on return, which may be slightly later when the wanted one was taken. With a null newTime the
// action uses the time itself.
int Handle(CAMERAPATHEDIT& edit, int code, float time, float* newTime) {
    kvMotion* motion = Cut(edit);
    kvPath* path0 = CutPath(edit, 0);
    kvPath* path1 = CutPath(edit, 1);
    char text[CAMERAPATHEDIT::TextSize];
    switch (code) {
        case TIMELINEEDITOR::DeleteKey:
            if (!DeleteKey(path0, time) || !DeleteValue(path1, time))
                return Fail(edit, "a key frame cannot be deleted");
            if (edit.state == CAMERAPATHEDIT::KeySelected) edit.state = CAMERAPATHEDIT::Nothing;
            return 1;

        case TIMELINEEDITOR::AddKey: {
            kvTransform camera, value;
            // Both transforms start as identity, so what the callback leaves alone still has a
            // defined value.
            kvTransform_SetIdentity(&camera);
            kvTransform_SetIdentity(&value);
            Camera(edit, 0, time, &camera, &value);
            float at = newTime ? *newTime : time;
            if (!InsertKey(edit, &camera, &value, &at)) return Fail(edit, "a key frame cannot be added");
            if (newTime) *newTime = at;
            return 1;
        }

        case TIMELINEEDITOR::MoveKey: {
            kvTransform camera, value;
            // The order matters: the key is read before it is deleted, and deleted before a free
            // time is sought. Otherwise the old key would itself block its place, and dropping a
            // key back where it was would shift it.
            if (!ReadKey(path0, time, &camera)) return Fail(edit, "the key frame to move is missing");
            const bool hasValue = ReadValue(path1, time, &value);
            if (!DeleteKey(path0, time) || !DeleteValue(path1, time)) return Fail(edit, "a key frame cannot be moved");
            float at = newTime ? *newTime : time;
            if (!InsertKey(edit, &camera, hasValue ? &value : nullptr, &at))
                return Fail(edit, "a key frame cannot be moved");
            Camera(edit, 1, at, &camera, hasValue ? &value : nullptr);
            // The selection follows the key only if this very key was selected, by exact
            // comparison of the times. Without the update, Apply would look for the key at its old
            // time.
            if (edit.state == CAMERAPATHEDIT::KeySelected && edit.selectedTime == time) {
                edit.selectedTime = at;
                edit.key = camera;
                if (hasValue) edit.value = value;
            }
            if (newTime) *newTime = at;
            return 1;
        }

        case TIMELINEEDITOR::DeleteEvent:
            if (!kvMotion_DeleteEvent(motion, time)) return Fail(edit, "an event cannot be deleted");
            if (edit.state == CAMERAPATHEDIT::EventSelected) edit.state = CAMERAPATHEDIT::Nothing;
            return 1;

        case TIMELINEEDITOR::AddEvent: {
            float at = newTime ? *newTime : time;
            if (!InsertEvent(motion, "", &at)) return Fail(edit, "an event cannot be added");
            if (newTime) *newTime = at;
            return 1;
        }

        case TIMELINEEDITOR::MoveEvent: {
            float from = 0.0f;
            // Deletes at the event's stored time, which NearEvent allows to differ slightly from
            // the time passed in. The deletion comes before the search for a free time, or the
            // event would be found near its own new place.
            if (!FindEvent(motion, time, &from, text) || !kvMotion_DeleteEvent(motion, from))
                return Fail(edit, "the event to move is missing");
            float at = newTime ? *newTime : time;
            if (!InsertEvent(motion, text, &at)) return Fail(edit, "an event cannot be moved");
            if (edit.state == CAMERAPATHEDIT::EventSelected && edit.selectedTime == time) edit.selectedTime = at;
            if (newTime) *newTime = at;
            return 1;
        }

        case TIMELINEEDITOR::MoveCursor: {
            float start = 0.0f, end = 0.0f;
            kvTransform sample;
            // Each path is sampled only within its own first and last key. The ranges can differ
            // because path 1 may have fewer keys, so the camera and the value go to the callback
            // in separate calls, each with null for the other.
            if (kvPath_GetTimeExtents(path0, &start, &end) && time >= start && time <= end) {
                kvPath_Sample(path0, time, &sample);
                Camera(edit, 1, time, &sample, nullptr);
            }
            if (kvPath_GetTimeExtents(path1, &start, &end) && time >= start && time <= end) {
                kvPath_Sample(path1, time, &sample);
                Camera(edit, 1, time, nullptr, &sample);
            }
            edit.selectedTime = time;
            // This replaces a key or event selection, so the fields are emptied afterwards and
            // Apply does nothing until something is selected again.
            edit.state = CAMERAPATHEDIT::CursorMoved;
            Camera(edit, 3, time, nullptr, nullptr);
            return 1;
        }

        case TIMELINEEDITOR::SelectKey: {
            kvTransform camera, value;
            if (!ReadKey(path0, time, &camera)) return Fail(edit, "the selected key frame is missing");
            const bool hasValue = ReadValue(path1, time, &value);
            // Without a value key the value fields show zeros, while the callback gets null and
            // can tell the difference.
            if (!hasValue) {
                kvTransform_SetIdentity(&value);
                value.Translation = {0, 0, 0};
            }
            edit.state = CAMERAPATHEDIT::KeySelected;
            edit.selectedTime = time;
            edit.key = camera;
            edit.value = value;
            Camera(edit, 1, time, &camera, hasValue ? &value : nullptr);
            return 1;
        }

        case TIMELINEEDITOR::SelectEvent: {
            float at = 0.0f;
            if (!FindEvent(motion, time, &at, text)) return Fail(edit, "the selected event is missing");
            std::memcpy(edit.eventText, text, sizeof edit.eventText);
            edit.state = CAMERAPATHEDIT::EventSelected;
            edit.selectedTime = time;
            return 1;
        }

        case TIMELINEEDITOR::RowFull: return Fail(edit, "a row of the time line is full");

        default: return 1;
    }
}

// Button 101: the edits back into the selected key frame or event.
void Apply(CAMERAPATHEDIT& edit) {
    // Writes the fields into the selection at its stored time and does nothing when neither a key
    // nor an event is selected. Numbers are taken as shown, with three decimals, so an untouched
    // 1.23456 is stored as 1.235.
    const float time = edit.selectedTime;
    if (edit.state == CAMERAPATHEDIT::KeySelected) {
        kvTransform camera;
        const kvVector3 angles{EditNumber(edit, CameraPathEdit_IdKeyRotation) * kToRadians,
                               EditNumber(edit, CameraPathEdit_IdKeyRotation + 1) * kToRadians,
                               EditNumber(edit, CameraPathEdit_IdKeyRotation + 2) * kToRadians};
        kvTransform_SetEulerAngles(&camera, &angles);
        camera.Translation = {EditNumber(edit, CameraPathEdit_IdKeyPosition),
                              EditNumber(edit, CameraPathEdit_IdKeyPosition + 1),
                              EditNumber(edit, CameraPathEdit_IdKeyPosition + 2)};
        kvPath* path0 = CutPath(edit, 0);
        const std::int32_t r = kvPath_GetKeyframeIndex(path0, kvPath_Rotation, time);
        const std::int32_t t = kvPath_GetKeyframeIndex(path0, kvPath_Translation, time);
        // The keys are changed in place, so their time stays the same and neither a free time nor
        // a new marker is needed.
        if (r < 0 || t < 0 || !kvPath_ModifyKeyframe(path0, r, kvPath_Rotation, &camera) ||
            !kvPath_ModifyKeyframe(path0, t, kvPath_Translation, &camera)) {
            Fail(edit, "the selected key frame cannot be changed");
            return;
        }
        edit.key = camera;
        Camera(edit, 1, time, &camera, nullptr);
        kvPath* path1 = CutPath(edit, 1);
        const std::int32_t v = kvPath_GetKeyframeIndex(path1, kvPath_Translation, time);
        // Applying changes an existing value key but does not create one; without it, the typed
        // value is dropped when ShowSelection rewrites the fields.
        if (v >= 0) {
            kvTransform value;
            if (!kvPath_GetKeyframe(path1, v, kvPath_Translation, nullptr, &value)) {
                Fail(edit, "the selected value cannot be read");
                return;
            }
            // Only X comes from the dialog. Y and Z keep what the key already holds, and
            // ShowSelection then puts those back into their fields.
            value.Translation.X = EditNumber(edit, CameraPathEdit_IdValue);
            if (!kvPath_ModifyKeyframe(path1, v, kvPath_Translation, &value)) {
                Fail(edit, "the selected value cannot be changed");
                return;
            }
            edit.value = value;
        }
        ShowSelection(edit);
    } else if (edit.state == CAMERAPATHEDIT::EventSelected) {
        kvMotion* motion = Cut(edit);
        char old[CAMERAPATHEDIT::TextSize];
        float from = 0.0f;
        // The old event has to go first, since InsertEvent would otherwise find it within reach
        // and push the new one to a later time. Its old text is not used; FindEvent is called for
        // the stored time.
        if (!FindEvent(motion, time, &from, old) || !kvMotion_DeleteEvent(motion, from)) {
            Fail(edit, "the selected event is missing");
            return;
        }
        char text[CAMERAPATHEDIT::TextSize];
        std::memcpy(text, CameraPathEdit_ItemText(&edit, CameraPathEdit_IdEventText), sizeof text);
        float at = time;
        if (!InsertEvent(motion, text, &at)) {
            Fail(edit, "the selected event cannot be changed");
            return;
        }
        TIMELINEEDITOR& line = *edit.timeLine;
        // The new event may have landed at a slightly different time, so its marker is moved
        // along. The marker is found by exact comparison with the old stored time.
        for (int i = 0; i < line.EventCount(); ++i)
            if (line.EventTime(i) == from) {
                line.SetEventTime(i, at);
                break;
            }
        std::memcpy(edit.eventText, text, sizeof text);
        edit.selectedTime = at;
        ShowSelection(edit);
    }
}

}  // namespace camerapathedit_detail

namespace cpd = camerapathedit_detail;

// Finds a time the path accepts by trying: it inserts a key in both channels, and if that works
// deletes it again and reports the time. A refused insertion moves the time on by kKeyStep. On
// success the path holds no new key, so the caller still has to insert one; on failure *time is
// unchanged.
bool CameraPathEdit_FindFreeKeyTime(kvPath* path, const kvTransform* transform, float* time) {
    if (!path || !transform || !time || !std::isfinite(*time)) return false;
    float at = *time;
    for (int step = 0; step < cpd::kMaxSteps; ++step, at += cpd::kKeyStep) {
        if (!kvPath_InsertKeyframe(path, cpd::kBothChannels, at, transform)) continue;
        if (!cpd::DeleteKey(path, at)) return false;
        *time = at;
        return true;
    }
    return false;
}

bool CameraPathEdit_FindFreeEventTime(kvMotion* motion, float* time) {
    if (!motion || !time || !std::isfinite(*time)) return false;
    float at = *time;
    for (int step = 0; step < cpd::kMaxSteps; ++step, at += cpd::kEventReach) {
        if (cpd::NearEvent(motion, at, nullptr, nullptr)) continue;
        *time = at;
        return true;
    }
    return false;
}

// Returns a new editor showing cut 0, or null after logging the reason. The caller owns it and
// gives it back through CameraPathEdit_Close.
CAMERAPATHEDIT* CameraPathEdit_Open(HWND gameWindow, CAMERASET* set, CAMERAPATHCALLBACK callback,
                                    const char* caption) {
    if (!set || !callback) {
        LogMessage("@ECAMERAPATHEDIT : the editor needs a camera set and a camera callback");
        return nullptr;
    }
    auto* edit = new (std::nothrow) CAMERAPATHEDIT;
    if (!edit) {
        LogMessage("@ECAMERAPATHEDIT : no memory for the editor");
        return nullptr;
    }
    edit->gameWindow = gameWindow;
    edit->cuts = set->motions;
    edit->callback = callback;
    edit->caption = caption ? caption : "";
    // The time line keeps the editor's address for its callback, so the object must stay where it
    // is. Calls arriving before timeLineOpen is set below are ignored by
    // CameraPathEdit_OnTimeLine.
    edit->timeLine.reset(new (std::nothrow) TIMELINEEDITOR(CameraPathEdit_OnTimeLine, edit));
    bool ready = edit->timeLine != nullptr;
    // Cuts without a motion are skipped here and fail only when chosen. Cut 0 is the exception, as
    // LoadCut needs it straight away.
    for (int i = 0; ready && i < CAMERASET::CameraCount; ++i)
        if (edit->cuts[i] && !cpd::EnsurePaths(edit->cuts[i], i)) {
            LogMessage("@ECAMERAPATHEDIT : the paths of cut %d cannot be made", i);
            ready = false;
        }
    if (!ready || !cpd::LoadCut(*edit, 0)) {
        LogMessage("@ECAMERAPATHEDIT : the editor cannot open");
        delete edit;
        return nullptr;
    }
    // The window's first size; the drawing layer lays it out again every frame.
    edit->timeLine->Layout(600, 200);
    edit->dialogOpen = true;
    edit->timeLineOpen = true;
    // Switched on only after every step that can fail, so the error paths above just delete the
    // object and have no frame to switch off.
    D3D9_SetImGuiFrame(true);
    return edit;
}

void CameraPathEdit_Close(CAMERAPATHEDIT* edit) {
    if (!edit) return;
    // After Fail both flags are false and the frame is already off, so it is not switched off
    // again. Unlike Fail, closing this way posts no message to the game window.
    if (edit->timeLineOpen || edit->dialogOpen) D3D9_SetImGuiFrame(false);
    delete edit;
}

// The time line decides whether the editor is open; the dialog can be closed on its own while
// editing goes on.
bool CameraPathEdit_IsOpen(const CAMERAPATHEDIT* edit) { return edit && edit->timeLineOpen; }

bool CameraPathEdit_SelectCut(CAMERAPATHEDIT* edit, std::int32_t index) {
    if (!CameraPathEdit_IsOpen(edit) || index < 0 || index >= CAMERASET::CameraCount) return false;
    // An index out of range is merely refused, but a cut that cannot be loaded closes the whole
    // editor. Fail returns 0, so the result here is false.
    if (!cpd::LoadCut(*edit, index)) return cpd::Fail(*edit, "the chosen cut cannot be loaded") != 0;
    cpd::Camera(*edit, 2, static_cast<float>(index), nullptr, nullptr);
    return true;
}

void CameraPathEdit_Command(CAMERAPATHEDIT* edit, int id) {
    if (!CameraPathEdit_IsOpen(edit)) return;
    switch (id) {
        case CameraPathEdit_IdOk:
        // OK and Cancel do the same: they close the dialog only and don't apply typed text. The
        // last message parameter is 1 here and 0 when Fail closes everything, so the game window
        // can tell the two apart.
        case CameraPathEdit_IdCancel:
            if (!edit->dialogOpen) return;
            edit->dialogOpen = false;
            PostMessageA(edit->gameWindow, WM_USER, 0, 1);
            break;
        case CameraPathEdit_IdSave: PostMessageA(edit->gameWindow, WM_USER + 1, 0, 0); break;
        case CameraPathEdit_IdApply: cpd::Apply(*edit); break;
        default: break;
    }
}

// Gives direct access to the field's buffer of TextSize bytes, or null for a null editor or an
// unknown id. What is written there takes effect only when Apply reads it.
char* CameraPathEdit_ItemText(CAMERAPATHEDIT* edit, int id) {
    const int index = cpd::EditIndex(id);
    return edit && index >= 0 ? edit->editText[index] : nullptr;
}

bool CameraPathEdit_ItemWritable(const CAMERAPATHEDIT* edit, int id) {
    const int index = cpd::EditIndex(id);
    return edit && index >= 0 && edit->editWritable[index];
}

// The time line's callback, with the editor as user. The fields are refreshed after a handled
// action, since it may have changed the selection; after a failure the editor is closed and they
// are left alone.
int CameraPathEdit_OnTimeLine(void* user, int code, float time, float* newTime) {
    auto* edit = static_cast<CAMERAPATHEDIT*>(user);
    if (!CameraPathEdit_IsOpen(edit)) return 0;
    const int handled = cpd::Handle(*edit, code, time, newTime);
    if (handled) cpd::ShowSelection(*edit);
    return handled;
}
