// The camera-path time line: a cut's key frames (upper row) and events (lower row) as
// markers on a time axis, a cursor, and the mouse and key input that adds, selects, moves
// and deletes them. It knows no window: the drawing layer hands it the client-area size
// and the input, in client pixels, and it tells its handler what the user did.
#pragma once

#include <cstdint>
#include <vector>

class TIMELINEEDITOR {
public:
    static constexpr int MaxMarkers = 512;  // per row
    static constexpr int DragTimer = 1;
    static constexpr std::uint32_t DragDelayMs = 80;  // after a left press, before a release moves anything

    // What the handler is told.
    enum Code : int {
        DeleteKey = 0,
        AddKey = 1,
        MoveKey = 2,
        DeleteEvent = 3,
        AddEvent = 4,
        MoveEvent = 5,
        MoveCursor = 6,
        SelectKey = 8,
        SelectEvent = 9,
        RowFull = 11,
    };

    // time is the marker's (the old one for a move, the requested one for an add).
    // For AddKey and AddEvent newTime holds the requested time, for MoveKey and MoveEvent
    // the new one; the handler may change it and the marker takes what it leaves there.
    // newTime is null for the other codes. 0 means the step failed: the input that caused
    // it stops and the marker is left as it was.
    using Handler = int (*)(void* user, int code, float time, float* newTime);

    TIMELINEEDITOR(Handler handler, void* user);

    // Layout from the client area: origin X = width × 10 / 200, axis Y = height / 2,
    // axis length = width − width × 10 / 100.
    void Layout(int width, int height);

    // Both rows and the selections emptied; the view and the cursor stay.
    void Clear();
    // False, with nothing added, when the row already holds MaxMarkers.
    bool AddKeyMarker(float time);
    bool AddEventMarker(float time);
    // An event the owner moved itself; an index outside the row is ignored.
    void SetEventTime(int index, float time);

    // Input, in client pixels.
    void LeftDown(int x, int y, bool ctrl);
    void LeftUp(int x, int y);
    void RightDown(int x, int y);
    void MouseMove(int x, int y, bool leftHeld);
    void KeyDown(int virtualKey);  // VK_HOME, VK_LEFT, VK_RIGHT, VK_ADD, VK_SUBTRACT, VK_INSERT, VK_DELETE
    void Timer(int id);
    // Whether the drag timer runs: the owner calls Timer(DragTimer) DragDelayMs after the press.
    bool TimerRunning() const { return timerRunning; }

    // The time under a client X, and the client X of a time.
    float TimeAt(int x) const;
    float XOf(float time) const;
    // The printf format of the axis labels for a visible span.
    static const char* LabelFormat(float span);

    int OriginX() const { return originX; }
    int AxisY() const { return axisY; }
    int AxisLength() const { return axisLength; }
    float StartTime() const { return startTime; }
    float EndTime() const { return endTime; }
    float CursorTime() const { return cursorTime; }
    bool CursorGrabbed() const { return cursorGrabbed; }
    bool DragArmed() const { return dragArmed; }
    bool LeftHeld() const { return leftHeld; }
    int PressX() const { return pressX; }
    int PressY() const { return pressY; }
    int MouseX() const { return mouseX; }
    int MouseY() const { return mouseY; }
    int KeyCount() const { return keyCount; }
    int EventCount() const { return eventCount; }
    float KeyTime(int index) const { return keyTimes[index]; }
    float EventTime(int index) const { return eventTimes[index]; }
    // Indexes into the rows.
    const std::vector<int>& SelectedKeys() const { return selectedKeys; }
    const std::vector<int>& SelectedEvents() const { return selectedEvents; }
    bool IsKeySelected(int index) const;
    bool IsEventSelected(int index) const;

private:
    int KeyUnder(int x, int y) const;    // the first key marker at the point, or -1
    int EventUnder(int x, int y) const;  // likewise for events
    bool OnCursor(int x, int y) const;
    float ClampedTime(int x, float low) const;
    int Call(int code, float time, float* newTime);
    void DeleteSelected();
    void ShiftFromCursor();

    Handler handler;
    void* user;
    int originX = 0;
    int axisY = 0;
    int axisLength = 0;
    float startTime = 0.0f;
    float endTime = 10.0f;
    float keyTimes[MaxMarkers] = {};
    float eventTimes[MaxMarkers] = {};
    int keyCount = 0;
    int eventCount = 0;
    std::vector<int> selectedKeys;
    std::vector<int> selectedEvents;
    int pressX = 0, pressY = 0;
    int mouseX = 0, mouseY = 0;
    bool leftHeld = false;
    bool timerRunning = false;
    bool dragArmed = false;
    float cursorTime = 0.0f;
    bool cursorGrabbed = false;
};
