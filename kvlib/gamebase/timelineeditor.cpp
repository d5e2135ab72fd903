/*
 * Turns mouse, timer and key input into edits of a time line with key markers above the axis,
 * event markers below it and a time cursor. Layout and the visible time range fix the mapping
 * between pixels and times that hit tests and drags share. Edits of markers are put to the handler
 * first and stored only if it agrees. A drag takes a press, a timer tick while the button is held,
 * and a release. Selections hold indexes into the marker arrays.
 */
#include "gamebase/timelineeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win32/keyboard.h"

// Named for this file: the library builds in unity batches.
namespace timelineeditor_detail {

// Hit areas around the markers, in pixels from the marker's X and the axis line.
constexpr float kMarkerHalfWidth = 8.0f;
constexpr int kKeyTop = 20, kKeyBottom = 4;        // above the axis
constexpr int kEventTop = 16, kEventBottom = 32;   // below the axis
constexpr float kCursorHalfWidth = 4.0f;
constexpr int kCursorReach = 90;
constexpr int kAxisHalfHeight = 4;
// Events are never moved onto time 0 itself.
constexpr float kEarliestMovedEvent = 0.0001f;

}  // namespace timelineeditor_detail

namespace tld = timelineeditor_detail;

TIMELINEEDITOR::TIMELINEEDITOR(Handler handler, void* user) : handler(handler), user(user) {}

// Leaves a margin of about 5% on each side: a width of 400 gives an origin of 20 and an axis of
// 360 pixels.
void TIMELINEEDITOR::Layout(int width, int height) {
    originX = width * 10 / 200;
    axisY = height / 2;
    axisLength = width - width * 10 / 100;
}

void TIMELINEEDITOR::Clear() {
    keyCount = 0;
    eventCount = 0;
    // Selected indexes would point at markers that are gone, so they are dropped along with the
    // counts.
    selectedKeys.clear();
    selectedEvents.clear();
}

bool TIMELINEEDITOR::AddKeyMarker(float time) {
    if (keyCount >= MaxMarkers) return false;
    keyTimes[keyCount++] = time;
    return true;
}

bool TIMELINEEDITOR::AddEventMarker(float time) {
    if (eventCount >= MaxMarkers) return false;
    eventTimes[eventCount++] = time;
    return true;
}

void TIMELINEEDITOR::SetEventTime(int index, float time) {
    if (index >= 0 && index < eventCount) eventTimes[index] = time;
}

// Inverse of XOf. With origin 20, length 360 and a range of 0 to 10, x = 200 gives 180 * 10 / 360
// = 5.
float TIMELINEEDITOR::TimeAt(int x) const {
    if (axisLength <= 0) return startTime;
    return startTime + static_cast<float>(x - originX) * (endTime - startTime) / static_cast<float>(axisLength);
}

float TIMELINEEDITOR::XOf(float time) const {
    const float span = endTime - startTime;
    if (span <= 0.0f) return static_cast<float>(originX);
    return static_cast<float>(originX) + (time - startTime) / span * static_cast<float>(axisLength);
}

// The shorter the visible span, the more decimals, so that neighbouring labels stay distinct: a
// span of 10 gets one decimal, a span of 1 gets two.
const char* TIMELINEEDITOR::LabelFormat(float span) {
    if (span <= 0.01f) return "%.4f";
    if (span <= 0.02f) return "%.3f";
    if (span < 2.0f) return "%.2f";
    return "%.1f";
}

bool TIMELINEEDITOR::IsKeySelected(int index) const {
    return std::find(selectedKeys.begin(), selectedKeys.end(), index) != selectedKeys.end();
}

bool TIMELINEEDITOR::IsEventSelected(int index) const {
    return std::find(selectedEvents.begin(), selectedEvents.end(), index) != selectedEvents.end();
}

int TIMELINEEDITOR::KeyUnder(int x, int y) const {
    if (y < axisY - tld::kKeyTop || y > axisY - tld::kKeyBottom) return -1;
    // Where markers overlap, the one with the lowest index wins.
    for (int i = 0; i < keyCount; ++i)
        if (std::fabs(static_cast<float>(x) - XOf(keyTimes[i])) <= tld::kMarkerHalfWidth) return i;
    return -1;
}

int TIMELINEEDITOR::EventUnder(int x, int y) const {
    if (y < axisY + tld::kEventTop || y > axisY + tld::kEventBottom) return -1;
    for (int i = 0; i < eventCount; ++i)
        if (std::fabs(static_cast<float>(x) - XOf(eventTimes[i])) <= tld::kMarkerHalfWidth) return i;
    return -1;
}

bool TIMELINEEDITOR::OnCursor(int x, int y) const {
    return std::abs(y - axisY) <= tld::kCursorReach &&
           std::fabs(static_cast<float>(x) - XOf(cursorTime)) <= tld::kCursorHalfWidth;
}

float TIMELINEEDITOR::ClampedTime(int x, float low) const {
    // The upper bound is raised to low if the range ends before it, since std::clamp requires
    // ordered bounds.
    return std::clamp(TimeAt(x), low, std::max(low, endTime));
}

int TIMELINEEDITOR::Call(int code, float time, float* newTime) {
    // Zero refuses a request; without a handler each one is granted. Where newTime is passed, the
    // caller stores what it holds after the call, so the handler can adjust the time.
    return handler ? handler(user, code, time, newTime) : 1;
}

void TIMELINEEDITOR::LeftDown(int x, int y, bool ctrl) {
    pressX = mouseX = x;
    pressY = mouseY = y;
    leftHeld = true;
    timerRunning = true;
    // A new press starts unarmed; only a timer tick during the hold arms it, so a quick click
    // moves no marker.
    dragArmed = false;
    if (ctrl) {
        if (y < axisY - tld::kKeyTop || y > axisY - tld::kKeyBottom) return;
        // Ctrl extends the selection with each unselected key under the pointer, not just the
        // first, and leaves the events and the grabbed state alone.
        for (int i = 0; i < keyCount; ++i)
            if (std::fabs(static_cast<float>(x) - XOf(keyTimes[i])) <= tld::kMarkerHalfWidth && !IsKeySelected(i))
                selectedKeys.push_back(i);
        return;
    }
    cursorGrabbed = false;
    if (const int key = KeyUnder(x, y); key >= 0) {
        selectedKeys.assign(1, key);
        selectedEvents.clear();
        Call(SelectKey, keyTimes[key], nullptr);
        return;
    }
    if (const int event = EventUnder(x, y); event >= 0) {
        selectedEvents.assign(1, event);
        selectedKeys.clear();
        Call(SelectEvent, eventTimes[event], nullptr);
        return;
    }
    if (OnCursor(x, y)) {
        cursorGrabbed = true;
        selectedKeys.clear();
        selectedEvents.clear();
        Call(MoveCursor, cursorTime, nullptr);
        return;
    }
    // A press on the axis line away from the cursor keeps the selection and the cursor time.
    if (std::abs(y - axisY) <= tld::kAxisHalfHeight) return;
    selectedKeys.clear();
    selectedEvents.clear();
    cursorTime = ClampedTime(x, 0.0f);
    Call(MoveCursor, cursorTime, nullptr);
}

void TIMELINEEDITOR::LeftUp(int x, int y) {
    mouseX = x;
    mouseY = y;
    if (!leftHeld) return;
    leftHeld = false;
    timerRunning = false;
    const bool armed = dragArmed;
    dragArmed = false;
    if (!armed) return;
    for (int key : selectedKeys) {
        float to = ClampedTime(x, 0.0f);
        // A refusal ends the whole drop: markers already moved keep their new times, and the
        // remaining ones, the events and the cursor stay put.
        if (!Call(MoveKey, keyTimes[key], &to)) return;
        keyTimes[key] = to;
    }
    for (int event : selectedEvents) {
        float to = ClampedTime(x, tld::kEarliestMovedEvent);
        if (!Call(MoveEvent, eventTimes[event], &to)) return;
        eventTimes[event] = to;
    }
    if (cursorGrabbed) cursorTime = ClampedTime(x, 0.0f);
}

void TIMELINEEDITOR::RightDown(int x, int y) {
    const bool key = y <= axisY;
    const float time = ClampedTime(x, 0.0f);
    // A full row is reported before the handler is asked to add, so it never accepts a marker the
    // array cannot hold.
    if ((key ? keyCount : eventCount) >= MaxMarkers) {
        Call(RowFull, time, nullptr);
        return;
    }
    float at = time;
    if (!Call(key ? AddKey : AddEvent, time, &at)) return;
    if (key) keyTimes[keyCount++] = at;
    else eventTimes[eventCount++] = at;
}

void TIMELINEEDITOR::MouseMove(int x, int y, bool left) {
    mouseX = x;
    mouseY = y;
    // Only the handler hears of the cursor's position during the drag; cursorTime itself changes
    // on an armed release.
    if (left && leftHeld && cursorGrabbed) Call(MoveCursor, ClampedTime(x, 0.0f), nullptr);
}

void TIMELINEEDITOR::Timer(int id) {
    if (id != DragTimer || !timerRunning) return;
    // One tick is enough per press; later ones are ignored until LeftDown starts the timer state
    // again.
    timerRunning = false;
    dragArmed = leftHeld;
}

void TIMELINEEDITOR::DeleteSelected() {
    // From the highest index down, so the last entry filling a slot is never one still to go.
    std::vector<int> keys = selectedKeys, events = selectedEvents;
    // Deleting reorders the arrays, so old indexes would name other markers. The selection is
    // therefore emptied first and stays empty even if the handler refuses.
    selectedKeys.clear();
    selectedEvents.clear();
    std::sort(keys.rbegin(), keys.rend());
    std::sort(events.rbegin(), events.rend());
    for (int key : keys) {
        if (!Call(DeleteKey, keyTimes[key], nullptr)) return;
        // The last entry fills the gap. Deleting 1 and 3 of five entries puts entry 4 into slot 3,
        // then into slot 1, leaving 0, 4, 2; the arrays are thus not kept in time order.
        keyTimes[key] = keyTimes[--keyCount];
    }
    for (int event : events) {
        if (!Call(DeleteEvent, eventTimes[event], nullptr)) return;
        eventTimes[event] = eventTimes[--eventCount];
    }
}

void TIMELINEEDITOR::ShiftFromCursor() {
    // A tenth of the visible range: 1.0 for a range of 0 to 10.
    const float shift = (endTime - startTime) / 10.0f;
    // Latest first, so no marker is moved onto one that has not moved yet.
    auto latestFirst = [](const float* times, int count, float from) {
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            if (times[i] >= from) order.push_back(i);
        std::sort(order.begin(), order.end(), [times](int a, int b) { return times[a] > times[b]; });
        return order;
    };
    for (int key : latestFirst(keyTimes, keyCount, cursorTime)) {
        float to = keyTimes[key] + shift;
        // A refusal stops here with the later keys already shifted and no event moved.
        if (!Call(MoveKey, keyTimes[key], &to)) return;
        keyTimes[key] = to;
    }
    for (int event : latestFirst(eventTimes, eventCount, cursorTime)) {
        float to = eventTimes[event] + shift;
        if (!Call(MoveEvent, eventTimes[event], &to)) return;
        eventTimes[event] = to;
    }
}

void TIMELINEEDITOR::KeyDown(int virtualKey) {
    // Taken before the range changes, so that scrolling keeps its length: from 2 to 12, VK_LEFT
    // reaches -3, is held at 0, and the end becomes 10.
    const float span = endTime - startTime;
    switch (virtualKey) {
        case VK_HOME:
            startTime = 0.0f;
            endTime = 10.0f;
            cursorTime = 0.0f;
            break;
        case VK_LEFT:
            startTime -= span / 2.0f;
            if (startTime < 0.0f) startTime = 0.0f;
            endTime = startTime + span;
            break;
        case VK_RIGHT:
            startTime += span / 2.0f;
            endTime = startTime + span;
            break;
        case VK_ADD: endTime = startTime + span * 2.0f; break;
        case VK_SUBTRACT: endTime = startTime + span / 2.0f; break;
        case VK_INSERT:
            // LeftUp leaves cursorGrabbed set, so this also works after the button is released,
            // until a plain press lands elsewhere.
            if (cursorGrabbed) ShiftFromCursor();
            break;
        case VK_DELETE: DeleteSelected(); break;
        default: break;
    }
}
