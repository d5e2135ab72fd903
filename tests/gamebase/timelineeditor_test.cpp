/*
 * Drives a TIMELINEEDITOR without a window: the tests lay it out at a fixed size, hand it mouse,
 * key and timer input as plain calls, and check its state and the calls it makes to its handler.
 * The editor holds two rows of markers, their selections, a cursor and the visible span of time.
 * Layout must come first, as pixels have no meaning without it. A drag needs press, timer, move
 * and release in that order. The handler sees a change before it takes effect and can refuse it or
 * alter the new time.
 */
#include "gamebase/timelineeditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/keyboard.h"

namespace timelineeditor_test {

// The layout of a 600 x 200 client area: origin X 30, axis Y 100, length 540, so that
// with the first view (0 to 10) one second is 54 pixels.
constexpr int kAxis = 100;
// Rounds to the nearest pixel, so going back through TimeAt may give a slightly different time:
// 1.05 s is 56.7 pixels, becomes X 87 and reads back as about 1.056. Expected times are therefore
// mostly taken from TimeAt.
int X(float time) { return 30 + static_cast<int>(time * 54.0f + 0.5f); }

// The codes as the tests see them: 0, 1 and 2 delete, add and move a key; 3, 4 and 5 do the same
// for an event; 6 reports the cursor's time, 8 and 9 a key or an event selected by a press, and 11
// a row that is full. Times are compared exactly, without a tolerance.
struct Call {
    int code;
    float time;
    float newTime;  // as handed in; -1 when there was none
    bool operator==(const Call& o) const { return code == o.code && time == o.time && newTime == o.newTime; }
};

// googletest finds this through the namespace of Call and uses it to show the calls in a failed
// comparison.
void PrintTo(const Call& c, std::ostream* os) { *os << "{" << c.code << ", " << c.time << ", " << c.newTime << "}"; }

// Records every call; answers 1 unless told otherwise, and may move the time it is given.
struct Recorder {
    std::vector<Call> calls;
    std::function<int(const Call&)> answer;
    float moveBy = 0.0f;  // added to newTime

    static int Handle(void* user, int code, float time, float* newTime) {
        auto* self = static_cast<Recorder*>(user);
        // The call is stored before moveBy is added, so a recorded newTime is what the editor
        // proposed, and the marker's final time is what the handler made of it.
        Call call{code, time, newTime ? *newTime : -1.0f};
        self->calls.push_back(call);
        if (newTime) *newTime += self->moveBy;
        return self->answer ? self->answer(call) : 1;
    }
};

class TimeLineTest : public ::testing::Test {
protected:
    // The editor gets the recorder's address, so recorder has to stay declared before line: it is
    // then built first and destroyed last.
    TimeLineTest() : line(&Recorder::Handle, &recorder) { line.Layout(600, 200); }

    void Keys(const std::vector<float>& times) {
        for (float t : times) ASSERT_TRUE(line.AddKeyMarker(t));
    }
    void Events(const std::vector<float>& times) {
        for (float t : times) ASSERT_TRUE(line.AddEventMarker(t));
    }
    // Presses and releases without arming the drag.
    void Click(int x, int y, bool ctrl = false) {
        line.LeftDown(x, y, ctrl);
        line.LeftUp(x, y);
    }
    // Press, timer, move and release: a drag that moves what is selected.
    void Drag(int fromX, int fromY, int toX, int toY) {
        line.LeftDown(fromX, fromY, false);
        line.Timer(TIMELINEEDITOR::DragTimer);
        line.MouseMove(toX, toY, true);
        line.LeftUp(toX, toY);
    }
    // Y = axis + 60 lies below the event markers, so the press reaches the cursor's area. Calls
    // made on the way are dropped, so a test sees just its own.
    void PlaceCursor(float time) {
        Click(X(time), kAxis + 60);
        recorder.calls.clear();
    }
    std::vector<float> KeyTimes() const {
        std::vector<float> times;
        for (int i = 0; i < line.KeyCount(); ++i) times.push_back(line.KeyTime(i));
        return times;
    }
    std::vector<float> EventTimes() const {
        std::vector<float> times;
        for (int i = 0; i < line.EventCount(); ++i) times.push_back(line.EventTime(i));
        return times;
    }

    Recorder recorder;
    TIMELINEEDITOR line;
};

// The margin is width x 10 / 200 and is cut off: 199 gives 9 and not 9.95. The length subtracts
// 1990 / 100 = 19, not twice the margin, and so is 180 and not 181.
TEST(TimeLineLayoutTest, LayoutFollowsTheClientArea) {
    struct Case {
        int width, height;
        int originX, axisY, length;
    } cases[] = {
        {600, 200, 30, 100, 540},
        {199, 51, 9, 25, 180},  // integer arithmetic: 1990 / 200 and 1990 / 100 round down
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TIMELINEEDITOR line(nullptr, nullptr);
        line.Layout(c.width, c.height);
        EXPECT_EQ(line.OriginX(), c.originX) << c.width << "x" << c.height;
        EXPECT_EQ(line.AxisY(), c.axisY) << c.width << "x" << c.height;
        EXPECT_EQ(line.AxisLength(), c.length) << c.width << "x" << c.height;
    }
    TIMELINEEDITOR line(nullptr, nullptr);
    line.Layout(600, 200);
    EXPECT_FLOAT_EQ(line.TimeAt(30), 0.0f);
    EXPECT_FLOAT_EQ(line.TimeAt(570), 10.0f);
    EXPECT_FLOAT_EQ(line.XOf(5.0f), 300.0f);
}

// The limits differ in kind: spans of exactly 0.01 and 0.02 still get the finer format, while
// exactly 2 already gets the coarser one.
TEST(TimeLineLayoutTest, AxisLabelsGetMoreDecimalsAsTheSpanNarrows) {
    struct Case {
        float span;
        const char* format;
    } cases[] = {{0.005f, "%.4f"}, {0.01f, "%.4f"}, {0.015f, "%.3f"}, {0.02f, "%.3f"},
                 {0.5f, "%.2f"},   {1.99f, "%.2f"}, {2.0f, "%.1f"},   {10.0f, "%.1f"}};
    for (const Case& c : cases) EXPECT_STREQ(TIMELINEEDITOR::LabelFormat(c.span), c.format) << c.span;
}

// Left presses around one key marker (1 s), one event marker (3 s) and the cursor (6 s).
TEST_F(TimeLineTest, ALeftPressHitsWhatLiesUnderItInTheTableOrder) {
    struct Case {
        const char* what;
        int x, y;
        std::vector<Call> calls;
        bool keySelected, eventSelected, grabbed;
    };
    // The cases run at the edges of the hit areas: a marker reaches 8 pixels to each side, a key
    // marker covers 20 to 4 pixels above the axis and an event marker 16 to 32 below it; the
    // cursor reaches 4 pixels sideways and 90 up and down.
    const int key = X(1.0f), event = X(3.0f), cursor = X(6.0f);
    const Case cases[] = {
        {"key marker, centre", key, kAxis - 12, {{8, 1.0f, -1}}, true, false, false},
        {"key marker, corner", key + 8, kAxis - 20, {{8, 1.0f, -1}}, true, false, false},
        {"key marker, lowest row", key - 8, kAxis - 4, {{8, 1.0f, -1}}, true, false, false},
        {"beside the key marker", key + 9, kAxis - 12, {{6, line.TimeAt(key + 9), -1}}, false, false, false},
        {"above the key marker", key, kAxis - 21, {{6, line.TimeAt(key), -1}}, false, false, false},
        {"below the key marker, on the axis", key, kAxis - 3, {}, false, false, false},
        {"event marker, top", event, kAxis + 16, {{9, 3.0f, -1}}, false, true, false},
        {"event marker, bottom", event - 8, kAxis + 32, {{9, 3.0f, -1}}, false, true, false},
        {"under the event marker", event, kAxis + 33, {{6, line.TimeAt(event), -1}}, false, false, false},
        {"axis line", X(8.0f), kAxis + 4, {}, false, false, false},
        {"cursor, far end", cursor + 4, kAxis - 90, {{6, 6.0f, -1}}, false, false, true},
        {"cursor, past its reach", cursor, kAxis + 91, {{6, line.TimeAt(cursor), -1}}, false, false, false},
        {"beside the cursor", cursor + 5, kAxis + 50, {{6, line.TimeAt(cursor + 5), -1}}, false, false, false},
        {"left of the axis", 0, kAxis + 50, {{6, 0.0f, -1}}, false, false, false},
        {"right of the axis", 599, kAxis + 50, {{6, 10.0f, -1}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder fresh;
        // Hides the fixture's editor so that each case starts fresh. The expected times above come
        // from the fixture's one, which has the same layout.
        TIMELINEEDITOR line(&Recorder::Handle, &fresh);
        line.Layout(600, 200);
        line.AddKeyMarker(1.0f);
        line.AddEventMarker(3.0f);
        line.LeftDown(cursor, kAxis + 60, false);
        line.LeftUp(cursor, kAxis + 60);
        fresh.calls.clear();

        line.LeftDown(c.x, c.y, false);
        EXPECT_EQ(fresh.calls, c.calls);
        EXPECT_EQ(line.IsKeySelected(0), c.keySelected);
        EXPECT_EQ(line.IsEventSelected(0), c.eventSelected);
        EXPECT_EQ(line.CursorGrabbed(), c.grabbed);
        // A press that reports code 6 without grabbing has moved the cursor to the reported time.
        // A grab reports the cursor's own time, even when the mouse is 4 pixels off, and leaves it
        // at 6.
        const bool cursorMoves = !c.calls.empty() && c.calls[0].code == 6 && !c.grabbed;
        EXPECT_FLOAT_EQ(line.CursorTime(), cursorMoves ? c.calls[0].time : 6.0f);
    }
}

TEST_F(TimeLineTest, APressElsewhereClearsTheSelectionsAndAPressOnTheAxisKeepsThem) {
    Keys({1.0f});
    Events({3.0f});
    Click(X(1.0f), kAxis - 12);
    EXPECT_EQ(line.SelectedKeys(), std::vector<int>{0});
    Click(X(3.0f), kAxis + 20);
    EXPECT_TRUE(line.SelectedKeys().empty()) << "selecting an event drops the key";
    EXPECT_EQ(line.SelectedEvents(), std::vector<int>{0});
    Click(X(5.0f), kAxis);
    EXPECT_EQ(line.SelectedEvents(), std::vector<int>{0});
    Click(X(5.0f), kAxis + 60);
    EXPECT_TRUE(line.SelectedEvents().empty());
}

TEST_F(TimeLineTest, CtrlAddsEveryKeyUnderTheMouseAndTellsNobody) {
    Keys({1.0f, 1.05f, 4.0f});  // the first two 2.7 pixels apart
    Click(X(4.0f), kAxis - 12);
    recorder.calls.clear();
    Click(X(1.0f) + 1, kAxis - 12, true);
    EXPECT_TRUE(recorder.calls.empty());
    // The keys lie at X 84 and 86.7, so a press at 85 is within 8 pixels of both. The list keeps
    // the order of selection: key 2 was chosen first and stays in front.
    EXPECT_EQ(line.SelectedKeys(), (std::vector<int>{2, 0, 1}));
    Click(X(1.0f) + 1, kAxis - 12, true);
    EXPECT_EQ(line.SelectedKeys().size(), 3u) << "a key is selected once";
    Click(X(7.0f), kAxis - 12, true);
    EXPECT_EQ(line.SelectedKeys().size(), 3u);
    EXPECT_FLOAT_EQ(line.CursorTime(), 0.0f) << "a Ctrl press beside the keys does not move the cursor";
}

TEST_F(TimeLineTest, AGrabbedCursorReportsItsTimeWhileMovedAndTakesItOnRelease) {
    PlaceCursor(2.0f);
    line.LeftDown(X(2.0f), kAxis, false);
    EXPECT_TRUE(line.CursorGrabbed());
    line.Timer(TIMELINEEDITOR::DragTimer);
    line.MouseMove(X(3.0f), kAxis, true);
    // X is 678 here, beyond the axis end at 570, so the reported time is held at 10.
    line.MouseMove(X(12.0f), kAxis, true);  // past the end
    EXPECT_FLOAT_EQ(line.CursorTime(), 2.0f);
    line.LeftUp(X(4.0f), kAxis);
    EXPECT_FLOAT_EQ(line.CursorTime(), 4.0f);
    // The press and two moves are reported, the release is not. A handler that needs the final
    // position must read CursorTime after the release.
    const std::vector<Call> expected{{6, 2.0f, -1}, {6, line.TimeAt(X(3.0f)), -1}, {6, 10.0f, -1}};
    EXPECT_EQ(recorder.calls, expected);

    // Without the button, or after a press elsewhere, a move tells nothing.
    recorder.calls.clear();
    line.MouseMove(X(5.0f), kAxis, false);
    Click(X(8.0f), kAxis + 60);
    recorder.calls.clear();
    line.LeftDown(X(7.0f), kAxis + 4, false);
    line.MouseMove(X(5.0f), kAxis, true);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(TimeLineTest, AReleaseMovesTheSelectionOnlyAfterTheDragTimer) {
    Keys({1.0f});
    Events({3.0f});
    line.LeftDown(X(1.0f), kAxis - 12, false);
    EXPECT_TRUE(line.TimerRunning());
    // The timer hasn't fired yet, so this counts as a click with a shaky hand: the key stays at 1
    // s although the mouse went a whole second further.
    line.MouseMove(X(2.0f), kAxis - 12, true);
    line.LeftUp(X(2.0f), kAxis - 12);
    EXPECT_FALSE(line.TimerRunning());
    EXPECT_EQ(KeyTimes(), std::vector<float>{1.0f}) << "released within 80 ms";
    line.Timer(TIMELINEEDITOR::DragTimer);  // a late timer arms nothing
    EXPECT_FALSE(line.DragArmed());

    recorder.calls.clear();
    recorder.moveBy = 0.25f;  // the handler settles on a later free time
    Drag(X(1.0f), kAxis - 12, X(2.0f), kAxis - 12);
    const float under = line.TimeAt(X(2.0f));
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{8, 1.0f, -1}, {2, 1.0f, under}}));
    EXPECT_EQ(KeyTimes(), std::vector<float>{under + 0.25f});

    // An event dragged left of the axis lands just after 0, a key at 0.
    recorder.moveBy = 0.0f;
    recorder.calls.clear();
    Drag(X(3.0f), kAxis + 20, 0, kAxis + 20);
    // The event is offered 0.0001 and not 0, while the key dragged to the same place below ends
    // exactly at 0.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{9, 3.0f, -1}, {5, 3.0f, 0.0001f}}));
    Drag(X(under + 0.25f), kAxis - 12, 0, kAxis - 12);
    EXPECT_EQ(KeyTimes(), std::vector<float>{0.0f});
    Drag(X(0.0f), kAxis - 12, 700, kAxis - 12);
    EXPECT_EQ(KeyTimes(), std::vector<float>{10.0f});
}

// Both keys are selected, yet there is just one move call: the first refusal ends the loop. The
// Ctrl press itself reports nothing, so that call is the only one recorded.
TEST_F(TimeLineTest, AFailedMoveStopsTheRestAndKeepsTheMarker) {
    Keys({1.0f, 1.05f});
    recorder.answer = [](const Call& c) { return c.code == 2 ? 0 : 1; };
    line.LeftDown(X(1.0f), kAxis - 12, true);  // both keys
    line.Timer(TIMELINEEDITOR::DragTimer);
    line.LeftUp(X(5.0f), kAxis + 40);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].code, 2);
    EXPECT_EQ(KeyTimes(), (std::vector<float>{1.0f, 1.05f}));
}

TEST_F(TimeLineTest, ARightPressAddsAKeyOnOrAboveTheAxisAndAnEventBelowIt) {
    recorder.moveBy = 0.5f;
    line.RightDown(X(2.0f), kAxis);
    line.RightDown(X(3.0f), kAxis - 50);
    line.RightDown(X(4.0f), kAxis + 1);
    // Left of the axis the time is held at 0. Unlike a dragged event, a new one is offered exactly
    // 0; it ends at 0.5 because the handler moves it.
    line.RightDown(-20, kAxis + 1);
    const float two = line.TimeAt(X(2.0f)), three = line.TimeAt(X(3.0f)), four = line.TimeAt(X(4.0f));
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{1, two, two}, {1, three, three}, {4, four, four}, {4, 0.0f, 0.0f}}));
    EXPECT_EQ(KeyTimes(), (std::vector<float>{two + 0.5f, three + 0.5f}));
    EXPECT_EQ(EventTimes(), (std::vector<float>{four + 0.5f, 0.5f}));

    recorder.answer = [](const Call&) { return 0; };
    line.RightDown(X(5.0f), kAxis);
    EXPECT_EQ(line.KeyCount(), 2) << "a refused key is not added";
}

// AddKeyMarker and AddEventMarker just return false and don't call the handler. A right press on a
// full row reports code 11 in place of the add code, with the time and no new time to change.
TEST_F(TimeLineTest, AFullRowReportsAndAddsNothing) {
    for (int i = 0; i < TIMELINEEDITOR::MaxMarkers; ++i) {
        ASSERT_TRUE(line.AddKeyMarker(i * 0.01f));
        ASSERT_TRUE(line.AddEventMarker(i * 0.01f));
    }
    EXPECT_FALSE(line.AddKeyMarker(9.0f));
    EXPECT_FALSE(line.AddEventMarker(9.0f));
    line.RightDown(X(9.0f), kAxis - 30);
    line.RightDown(X(9.0f), kAxis + 30);
    const float t = line.TimeAt(X(9.0f));
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{11, t, -1}, {11, t, -1}}));
    EXPECT_EQ(line.KeyCount(), TIMELINEEDITOR::MaxMarkers);
    EXPECT_EQ(line.EventCount(), TIMELINEEDITOR::MaxMarkers);
    line.Clear();
    EXPECT_EQ(line.KeyCount() + line.EventCount(), 0);
    EXPECT_TRUE(line.AddKeyMarker(9.0f));
}

// Each step builds on the one before. The arrows scroll by half the span, plus doubles the span
// and minus halves it, both keeping the start. Scrolling left stops at 0 and keeps the span, as 0
// to 5 shows.
TEST_F(TimeLineTest, TheViewKeysScrollZoomAndGoHome) {
    struct Step {
        int key;
        float start, end;
    } steps[] = {
        {VK_RIGHT, 5.0f, 15.0f},   {VK_RIGHT, 10.0f, 20.0f}, {VK_ADD, 10.0f, 30.0f}, {VK_LEFT, 0.0f, 20.0f},
        {VK_SUBTRACT, 0.0f, 10.0f}, {VK_SUBTRACT, 0.0f, 5.0f}, {VK_LEFT, 0.0f, 5.0f}, {VK_RIGHT, 2.5f, 7.5f},
        {VK_LEFT, 0.0f, 5.0f},     {VK_HOME, 0.0f, 10.0f},
    };
    PlaceCursor(4.0f);
    for (const Step& s : steps) {
        line.KeyDown(s.key);
        EXPECT_FLOAT_EQ(line.StartTime(), s.start) << "after key " << s.key;
        EXPECT_FLOAT_EQ(line.EndTime(), s.end) << "after key " << s.key;
    }
    EXPECT_FLOAT_EQ(line.CursorTime(), 0.0f) << "Home takes the cursor back";
    EXPECT_TRUE(recorder.calls.empty());
    // Times follow the view.
    line.KeyDown(VK_RIGHT);
    EXPECT_FLOAT_EQ(line.TimeAt(30), 5.0f);
    EXPECT_FLOAT_EQ(line.XOf(10.0f), 300.0f);
}

TEST_F(TimeLineTest, InsertPushesEverythingFromTheGrabbedCursorOnLatestFirst) {
    Keys({1.0f, 4.0f, 6.0f});
    Events({2.0f, 4.0f, 8.0f});
    line.KeyDown(VK_INSERT);
    EXPECT_TRUE(recorder.calls.empty()) << "nothing without a grabbed cursor";

    PlaceCursor(4.0f);
    // The first click moved the cursor there; this second one hits it and grabs it. The grab
    // outlasts the release, otherwise Insert would do nothing here.
    Click(X(4.0f), kAxis + 60);  // grabs it
    recorder.calls.clear();
    line.KeyDown(VK_INSERT);
    // Keys go before events, and within each row the latest goes first: 6 moves to 7 before 4
    // moves to 5, so no marker is pushed onto one that has yet to move. Markers exactly at the
    // cursor's time move too.
    const std::vector<Call> expected{{2, 6.0f, 7.0f}, {2, 4.0f, 5.0f}, {5, 8.0f, 9.0f}, {5, 4.0f, 5.0f}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(KeyTimes(), (std::vector<float>{1.0f, 5.0f, 7.0f}));
    EXPECT_EQ(EventTimes(), (std::vector<float>{2.0f, 5.0f, 9.0f}));
}

TEST_F(TimeLineTest, DeleteRemovesTheSelectionFillingSlotsWithTheLastEntry) {
    Keys({1.0f, 1.05f, 4.0f, 6.0f});
    Events({2.0f, 3.0f});
    Click(X(1.0f), kAxis - 12, true);  // keys 0 and 1
    recorder.calls.clear();
    line.KeyDown(VK_DELETE);
    // The higher slot goes first. Removing slot 1 brings 6 into it from the end, then removing
    // slot 0 brings in 4, which leaves 4 and 6. In the other order, a selected key could have been
    // moved to another slot before its turn.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{0, 1.05f, -1}, {0, 1.0f, -1}}));
    EXPECT_EQ(KeyTimes(), (std::vector<float>{4.0f, 6.0f}));
    EXPECT_TRUE(line.SelectedKeys().empty());

    Click(X(2.0f), kAxis + 20);
    recorder.calls.clear();
    line.KeyDown(VK_DELETE);
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{3, 2.0f, -1}}));
    EXPECT_EQ(EventTimes(), std::vector<float>{3.0f});
    line.KeyDown(VK_DELETE);
    EXPECT_EQ(recorder.calls.size(), 1u) << "nothing is selected any more";

    // A refused delete keeps the marker.
    Click(X(6.0f), kAxis - 12);
    recorder.answer = [](const Call& c) { return c.code == 0 ? 0 : 1; };
    line.KeyDown(VK_DELETE);
    EXPECT_EQ(KeyTimes(), (std::vector<float>{4.0f, 6.0f}));
}

}  // namespace timelineeditor_test
