/*
 * Exercises the camera path editor at three levels: direct calls to its time line handler and
 * dialog commands, ImGui frames driven through the input state, and frames presented by a real
 * Direct3D 9 device. The base fixture owns a hidden game window, a camera set and the open editor,
 * and the two later fixtures add an ImGui context or a device around it. Edits are checked in
 * three places: the keys and events stored in the cut, the calls the editor makes to a recording
 * camera callback, and the messages it posts to the game window. The callback works on file-level
 * globals, so the fixture refills them before a test and clears the record again once the editor
 * is open.
 */
#include "gamebase/camerapathedit.h"

#include <gtest/gtest.h>
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "gamebase/cameraset.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/vecmath_expect.h"

namespace camerapathedit_test {

using testsupport::ExpectNear;

// What the editor told the camera.
struct CameraCall {
    // 0 reads the camera, 1 sets it from the transforms, 2 reports a chosen cut and 3 sets the
    // play time.
    int type;
    // For type 2 this carries the cut's index as a float, so choosing cut 3 arrives as 3.0.
    float time;
    // Whether the pointer was given. The copies below mean something only where the flag is true;
    // otherwise they are just value-initialised.
    bool hasA, hasB;
    kvTransform a, b;
};
// In call order. Tests clear it before a step so that size() counts that step's calls alone.
std::vector<CameraCall> g_cameraCalls;
kvTransform g_camera;  // what a read of the camera (type 0) answers
// The second transform of a read, which ends up in path 1. Tests compare only its translation.
kvTransform g_value;

// The editor's camera callback. A read fills the caller's transforms first and is recorded
// afterwards, so the record of a type 0 call holds the answer given and not what the caller's
// memory held before. It reports success with 1 for each type.
int RecordCamera(int type, float time, kvTransform* a, kvTransform* b) {
    if (type == 0) {
        if (a) *a = g_camera;
        if (b) *b = g_value;
    }
    CameraCall call{type, time, a != nullptr, b != nullptr, {}, {}};
    if (a) call.a = *a;
    if (b) call.b = *b;
    g_cameraCalls.push_back(call);
    return 1;
}

// Angles are in radians and are passed on as pitch, yaw, roll. The translation is assigned after
// the rotation, so it comes from the arguments whatever the rotation step leaves there.
kvTransform Placement(float x, float y, float z, float pitch = 0.0f, float yaw = 0.0f, float roll = 0.0f) {
    kvTransform t;
    const kvVector3 angles{pitch, yaw, roll};
    kvTransform_SetEulerAngles(&t, &angles);
    t.Translation = {x, y, z};
    return t;
}

// Identity rotation, because path 1 is keyed in its translation channel only.
kvTransform Value(float x, float y, float z) {
    kvTransform t;
    kvTransform_SetIdentity(&t);
    t.Translation = {x, y, z};
    return t;
}

// One entry makes a key at the same time in both paths, which is the pairing the editor keeps up
// when it adds, moves or deletes.
struct KeySpec {
    float time;
    kvTransform camera;
    float value;  // path 1's X; its Y and Z are 7 and 8
};

// A cut that already has its two paths, with keys in both and events.
void BuildCut(kvMotion* motion, const std::vector<KeySpec>& keys,
              const std::vector<std::pair<float, std::string>>& events = {}) {
    // Built by hand with names of its own, so a test can tell a cut that kept its paths from one
    // that was given them on opening. An ASSERT failing in here leaves only this helper; the
    // calling test runs on.
    kvPath* camera = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 1);
    kvPath* value = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 1);
    for (const KeySpec& k : keys) {
        // The camera key goes into both channels under one time, since the editor looks a key up
        // in rotation and translation separately.
        ASSERT_TRUE(kvPath_InsertKeyframe(camera, kvPath_Rotation | kvPath_Translation, k.time, &k.camera));
        const kvTransform v = Value(k.value, 7, 8);
        ASSERT_TRUE(kvPath_InsertKeyframe(value, kvPath_Translation, k.time, &v));
    }
    ASSERT_TRUE(kvMotion_AddPath(motion, camera, "camera", nullptr));
    ASSERT_TRUE(kvMotion_AddPath(motion, value, "value", nullptr));
    // Only the local handles go. The cut still has its paths afterwards, which is how the tests
    // reach them through kvMotion_GetPath.
    kvPath_Destroy(&camera);
    kvPath_Destroy(&value);
    for (const auto& [time, text] : events) ASSERT_TRUE(kvMotion_InsertEvent(motion, time, text.c_str()));
}

// Keys 0.01 s apart from time 0, at the origin. A count of 513 ends at 5.12 s and is one more than
// a time line row takes; a count of 0 gives an empty list.
std::vector<KeySpec> EvenKeys(int count) {
    std::vector<KeySpec> keys;
    for (int i = 0; i < count; ++i) keys.push_back({i * 0.01f, Placement(0, 0, 0), 0});
    return keys;
}

// Reads the events back with their texts copied into strings. The iterator's position lives in the
// motion itself, hence the const_cast, and a call here restarts any iteration already under way on
// that motion.
std::vector<std::pair<float, std::string>> Events(const kvMotion* motion) {
    std::vector<std::pair<float, std::string>> events;
    kvMotion* m = const_cast<kvMotion*>(motion);
    // Far wider than the 0 to 10000 the time line loads, so an event the editor leaves out of its
    // row would still be listed here.
    kvMotion_SetupEventIterator(m, -1.0f, 1e9f);
    float time = 0;
    const char* text = nullptr;
    while (kvMotion_GetNextEvent(m, &time, &text)) events.emplace_back(time, text);
    return events;
}

// Times of one channel in index order. Tests compare the whole vector, so a leftover, missing or
// misplaced key fails as much as a wrong time.
std::vector<float> KeyTimes(const kvPath* path, std::int32_t channel) {
    std::vector<float> times;
    for (std::int32_t i = 0; i < kvPath_GetKeyframeCount(path, channel); ++i) {
        float time = 0;
        kvTransform unused;
        EXPECT_TRUE(kvPath_GetKeyframe(path, i, channel, &time, &unused));
        times.push_back(time);
    }
    return times;
}

// Path 0's key at the time as one transform; fails the test when either channel lacks it.
kvTransform CameraKey(const kvPath* path, float time) {
    kvTransform rotation, translation;
    const std::int32_t r = kvPath_GetKeyframeIndex(path, kvPath_Rotation, time);
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    EXPECT_GE(r, 0) << "no rotation key at " << time;
    EXPECT_GE(t, 0) << "no translation key at " << time;
    // Index -1 must not reach kvPath_GetKeyframe. The far-off placement makes the caller's
    // comparison fail too, as no test keys a camera there.
    if (r < 0 || t < 0) return Placement(-999, -999, -999);
    kvPath_GetKeyframe(path, r, kvPath_Rotation, nullptr, &rotation);
    kvPath_GetKeyframe(path, t, kvPath_Translation, nullptr, &translation);
    // Each channel is read into its own transform; the result takes its rotation from one and its
    // translation from the other.
    rotation.Translation = translation.Translation;
    return rotation;
}

// Path 1's counterpart of CameraKey: one channel, and the same far-off result when the key is
// missing.
kvVector3 ValueKey(const kvPath* path, float time) {
    kvTransform value;
    const std::int32_t t = kvPath_GetKeyframeIndex(path, kvPath_Translation, time);
    EXPECT_GE(t, 0) << "no value key at " << time;
    if (t < 0 || !kvPath_GetKeyframe(path, t, kvPath_Translation, nullptr, &value)) return {-999, -999, -999};
    return value.Translation;
}

constexpr char kWindowClass[] = "camerapathedit_test game";

// A camera set of 32 empty cuts, a game window to post to, and the editor closed at the end.
class CameraPathEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so each one starts with an empty record and known answers.
        // The camera's three angles and three coordinates all differ, which exposes mixed-up axes.
        g_cameraCalls.clear();
        g_camera = Placement(1, 2, 3, 0.1f, 0.5f, -0.2f);
        g_value = Value(4, 5, 6);
        WNDCLASSA windowClass{};
        // The default procedure is enough because the window never has to act on a message: Posted
        // takes the editor's messages straight from the queue.
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kWindowClass;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        game = CreateWindowExA(0, kWindowClass, "game", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(game, nullptr);
        set = CAMERASET::Create("Test");
        ASSERT_NE(set, nullptr);
        // Iterates by reference so that the set's own slots are filled. The motions start without
        // paths; opening the editor is what gives them their two.
        for (kvMotion*& motion : set->motions) motion = kvMotion_Create(1);
    }
    void TearDown() override {
        // Closed before the set is freed, because the editor works on the set's motions. edit may
        // be null here, after a failed open or when a test has closed the editor itself.
        CameraPathEdit_Close(edit);
        CAMERASET::Free(&set);
        if (game && IsWindow(game)) DestroyWindow(game);
        UnregisterClassA(kWindowClass, nullptr);
        // The flag belongs to the driver and not to the editor, so it is put back for the next
        // test however this one ended.
        D3D9_SetImGuiFrame(false);
    }

    // Calls made during opening are dropped, so a test counts from an editor that is already open.
    // Returns false when the open was refused.
    bool Open() {
        edit = CameraPathEdit_Open(game, set, RecordCamera, "Camera cuts of the test world");
        g_cameraCalls.clear();
        return edit != nullptr;
    }
    // The messages posted to the game window since the last call: message and lparam.
    std::vector<std::pair<UINT, LPARAM>> Posted() {
        std::vector<std::pair<UINT, LPARAM>> posted;
        MSG message;
        // The range covers WM_USER (1024) and WM_USER + 1 (1025), the two messages the editor
        // posts. PM_REMOVE empties the queue, so a second call right after returns nothing, which
        // is how tests show that a message came once.
        while (PeekMessageA(&message, game, WM_USER, WM_USER + 1, PM_REMOVE))
            posted.emplace_back(message.message, message.lParam);
        return posted;
    }
    // Stands in for the time line reporting an action. For adding and moving, newTime goes in as
    // the wanted time and comes back as the one really used; other codes pass null. 1 means
    // handled, 0 means refused or failed.
    int Handle(int code, float time, float* newTime = nullptr) {
        return CameraPathEdit_OnTimeLine(edit, code, time, newTime);
    }
    std::string Text(int id) { return CameraPathEdit_ItemText(edit, id); }
    // Writes into the editor's own buffer, as typing into the dialog would. At most 511 characters
    // and the terminator are written.
    void SetText(int id, const char* text) { std::snprintf(CameraPathEdit_ItemText(edit, id), 512, "%s", text); }
    // For fields whose last digit depends on rounding; the others are compared as text.
    float Number(int id) { return std::strtof(CameraPathEdit_ItemText(edit, id), nullptr); }
    // The key fields must be both empty and read-only, which holds whenever no key is selected.
    // The event text is writable only while an event is selected, so that is the one state that
    // passes true.
    void ExpectEditsLocked(bool eventWritable) {
        for (int id = CameraPathEdit_IdKeyPosition; id <= CameraPathEdit_IdValue + 2; ++id) {
            EXPECT_EQ(Text(id), "") << id;
            EXPECT_FALSE(CameraPathEdit_ItemWritable(edit, id)) << id;
        }
        EXPECT_EQ(CameraPathEdit_ItemWritable(edit, CameraPathEdit_IdEventText), eventWritable);
    }
    // The editor closed by a failing step: both windows gone, the game window told with lparam 0.
    void ExpectClosedByFailure() {
        EXPECT_FALSE(CameraPathEdit_IsOpen(edit));
        EXPECT_FALSE(edit->dialogOpen);
        EXPECT_FALSE(D3D9_ImGuiFrame());
        // The whole list is compared, so this also proves that the message was posted once.
        // Messages a test caused earlier must have been drained with Posted before this runs.
        EXPECT_EQ(Posted(), (std::vector<std::pair<UINT, LPARAM>>{{WM_USER, 0}}));
        EXPECT_NE(logs.ErrorLog().find("CAMERAPATHEDIT"), std::string::npos);
    }
    // Looks the slot up on each call, so it stays right after a test has replaced a motion in the
    // set.
    kvMotion* Cut(int index) { return set->motions[index]; }
    kvPath* Path(int cut, int index) { return kvMotion_GetPath(set->motions[cut], index); }

    testfiles::LogFolder logs;
    HWND game = nullptr;
    CAMERASET* set = nullptr;
    // TearDown closes whatever this points to, so a test that closes the editor itself must set it
    // to null or open a new one.
    CAMERAPATHEDIT* edit = nullptr;
};

TEST_F(CameraPathEditTest, OpeningGivesEveryCutItsPathsAndLoadsTheFirst) {
    // The first two events lie inside the loaded range and the third, at 20000, beyond it, so the
    // row must hold two of the three.
    BuildCut(Cut(0), {{1.0f, Placement(0, 0, 0), 0}, {2.0f, Placement(1, 0, 0), 0}, {3.0f, Placement(2, 0, 0), 0}},
             {{0.5f, "a"}, {4.0f, "b"}, {20000.0f, "far"}});
    ASSERT_TRUE(Open());
    EXPECT_TRUE(CameraPathEdit_IsOpen(edit));
    EXPECT_TRUE(edit->dialogOpen);
    EXPECT_TRUE(D3D9_ImGuiFrame()) << "the windows need the driver's ImGui frame";
    EXPECT_EQ(edit->caption, "Camera cuts of the test world");
    EXPECT_EQ(edit->cut, 0);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::Nothing);

    EXPECT_EQ(kvMotion_GetPathCount(Cut(0)), 2) << "a cut with paths keeps them";
    // Starts at 1 because cut 0 was built with paths and must keep them under their old names. The
    // rest were empty and get two paths named after their index.
    for (int i = 1; i < CAMERASET::CameraCount; ++i) {
        ASSERT_EQ(kvMotion_GetPathCount(Cut(i)), 2) << "cut " << i;
        const std::string name0 = "Cut" + std::to_string(i) + " - Path0";
        const std::string name1 = "Cut" + std::to_string(i) + " - Path1";
        EXPECT_EQ(kvMotion_GetPathNamed(Cut(i), name0.c_str()), Path(i, 0));
        EXPECT_EQ(kvMotion_GetPathNamed(Cut(i), name1.c_str()), Path(i, 1));
        EXPECT_TRUE(Path(i, 0)->Flags & kvPath_FlagLooped);
    }

    const TIMELINEEDITOR& line = *edit->timeLine;
    ASSERT_EQ(line.KeyCount(), 3);
    EXPECT_EQ(line.KeyTime(0), 1.0f);
    EXPECT_EQ(line.KeyTime(2), 3.0f);
    ASSERT_EQ(line.EventCount(), 2) << "events from 0 to 10000 only";
    EXPECT_EQ(line.EventTime(0), 0.5f);
    EXPECT_EQ(line.EventTime(1), 4.0f);
    ExpectEditsLocked(false);
    EXPECT_TRUE(g_cameraCalls.empty());
    EXPECT_TRUE(Posted().empty());

    CameraPathEdit_Close(edit);
    edit = nullptr;
    EXPECT_FALSE(D3D9_ImGuiFrame());
    EXPECT_TRUE(Posted().empty()) << "closing tells the game window nothing";
    // Read after closing: the keys belong to the set, and closing the editor must not take them
    // along.
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), (std::vector<float>{1.0f, 2.0f, 3.0f}))
        << "the set keeps its cuts";
}

// Each row of the table changes one condition. 512 keys and 512 events just fit and 513 of either
// do not, which pins the limit from both sides.
TEST_F(CameraPathEditTest, OpeningFailsWhenTheFirstCutCannotBeLoaded) {
    struct Case {
        const char* what;
        int keys, events;
        bool nullMotion, nullSet, nullCallback;
        bool opens;
    } cases[] = {
        {"full rows", 512, 512, false, false, false, true},
        {"a key too many", 513, 0, false, false, false, false},
        {"an event too many", 0, 513, false, false, false, false},
        {"no motion", 0, 0, true, false, false, false},
        {"no set", 0, 0, false, true, false, false},
        {"no callback", 0, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot is replaced for each case. After the case without a motion it is already null
        // when this runs.
        kvMotion_Destroy(&set->motions[0]);
        set->motions[0] = c.nullMotion ? nullptr : kvMotion_Create(1);
        if (!c.nullMotion) {
            std::vector<std::pair<float, std::string>> events;
            // 0.01 s apart, the last of 513 falls at 5.12 s. They lie well inside the loaded
            // range, so it is their number that fails and not their times.
            for (int i = 0; i < c.events; ++i) events.emplace_back(i * 0.01f, "e");
            BuildCut(Cut(0), EvenKeys(c.keys), events);
        }
        edit = CameraPathEdit_Open(game, c.nullSet ? nullptr : set, c.nullCallback ? nullptr : RecordCamera, "");
        EXPECT_EQ(edit != nullptr, c.opens);
        // A refused open must leave the driver's ImGui frame off, otherwise it would run for
        // windows that do not exist.
        EXPECT_EQ(D3D9_ImGuiFrame(), c.opens);
        if (edit) {
            EXPECT_EQ(edit->timeLine->KeyCount(), c.keys);
            EXPECT_EQ(edit->timeLine->EventCount(), c.events);
        } else {
            EXPECT_NE(logs.ErrorLog().find("the editor"), std::string::npos);
        }
        CameraPathEdit_Close(edit);
        edit = nullptr;
        // A refused open posts nothing, unlike a step that fails later in an open editor, which
        // tells the game window with lparam 0.
        EXPECT_TRUE(Posted().empty());
    }
}

TEST_F(CameraPathEditTest, ChoosingACutLoadsItAndTellsTheCallback) {
    BuildCut(Cut(0), {{1.0f, Placement(0, 0, 0), 0}});
    BuildCut(Cut(3), {{2.0f, Placement(0, 0, 0), 0}, {6.0f, Placement(0, 0, 0), 0}}, {{5.0f, "x"}});
    BuildCut(Cut(9), EvenKeys(513));  // only cut 0 is loaded at the start
    ASSERT_TRUE(Open());
    // Selects a key first, so that the change of cut has a selection and filled fields to drop.
    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectKey, 1.0f), 1);
    g_cameraCalls.clear();

    EXPECT_TRUE(CameraPathEdit_SelectCut(edit, 3));
    EXPECT_EQ(edit->cut, 3);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::Nothing);
    ExpectEditsLocked(false);
    ASSERT_EQ(edit->timeLine->KeyCount(), 2);
    EXPECT_EQ(edit->timeLine->KeyTime(1), 6.0f);
    EXPECT_EQ(edit->timeLine->EventCount(), 1);
    // Exactly one call: choosing a cut reports the cut and does not set the camera from a key.
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 2);
    EXPECT_EQ(g_cameraCalls[0].time, 3.0f);
    // The handler now works on cut 3.
    ASSERT_EQ(Handle(TIMELINEEDITOR::DeleteKey, 6.0f), 1);
    EXPECT_EQ(KeyTimes(Path(3, 0), kvPath_Rotation), std::vector<float>{2.0f});
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), std::vector<float>{1.0f});

    // The set has 32 cuts, so 32 is the first index past the end.
    EXPECT_FALSE(CameraPathEdit_SelectCut(edit, 32));
    EXPECT_TRUE(CameraPathEdit_IsOpen(edit)) << "an index outside the list is only refused";

    // A cut that cannot be loaded closes the editor.
    g_cameraCalls.clear();
    // Cut 9 has 513 keys. Opening did not mind, as it loads cut 0 only; the limit is met when the
    // cut is chosen, and then the callback is not told of the change.
    EXPECT_FALSE(CameraPathEdit_SelectCut(edit, 9));
    EXPECT_TRUE(g_cameraCalls.empty());
    ExpectClosedByFailure();
}

TEST_F(CameraPathEditTest, KeyFramesAreAddedSelectedMovedAndDeletedInBothPaths) {
    ASSERT_TRUE(Open());
    // Add: the camera as read goes into path 0, the second value into path 1.
    float at = 2.0f;
    // Time goes in through both arguments. 2.0 is free, so it comes back unchanged.
    ASSERT_EQ(Handle(TIMELINEEDITOR::AddKey, 2.0f, &at), 1);
    EXPECT_EQ(at, 2.0f);
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 0);
    EXPECT_TRUE(g_cameraCalls[0].hasA && g_cameraCalls[0].hasB);
    ExpectNear(CameraKey(Path(0, 0), 2.0f), g_camera);
    ExpectNear(ValueKey(Path(0, 1), 2.0f), g_value.Translation);
    at = 2.0f;
    // 2.0 is taken now, so the search steps on by 0.00001. Floats near 2 are about 0.00000024
    // apart, so the step gives a distinct time, and the test can compare exactly by doing the same
    // addition.
    ASSERT_EQ(Handle(TIMELINEEDITOR::AddKey, 2.0f, &at), 1);
    EXPECT_EQ(at, 2.0f + 0.00001f) << "the next free time";
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Translation), (std::vector<float>{2.0f, at}));
    EXPECT_EQ(KeyTimes(Path(0, 1), kvPath_Translation), (std::vector<float>{2.0f, at}));

    // Select: the camera is set from the key, the dialog shows it.
    g_cameraCalls.clear();
    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectKey, 2.0f), 1);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::KeySelected);
    EXPECT_EQ(edit->selectedTime, 2.0f);
    // One call with both transforms, where moving the cursor makes two calls with one each.
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 1);
    ASSERT_TRUE(g_cameraCalls[0].hasA && g_cameraCalls[0].hasB);
    ExpectNear(g_cameraCalls[0].a, g_camera);
    ExpectNear(g_cameraCalls[0].b.Translation, g_value.Translation);
    // Fields 1013 to 1015 show the position, 1016 to 1018 the angles in degrees and 1019 to 1021
    // path 1's value, with three decimals each.
    EXPECT_EQ(Text(1013), "1.000");
    EXPECT_EQ(Text(1014), "2.000");
    EXPECT_EQ(Text(1015), "3.000");
    // 57.295776 is degrees per radian, so 0.1 is shown as about 5.730. The tolerance allows for
    // the rounding to three decimals and for the trip through Euler angles.
    EXPECT_NEAR(Number(1016), 0.1f * 57.295776f, 0.002f);
    EXPECT_NEAR(Number(1017), 0.5f * 57.295776f, 0.002f);
    EXPECT_NEAR(Number(1018), -0.2f * 57.295776f, 0.002f);
    EXPECT_EQ(Text(1019), "4.000");
    EXPECT_EQ(Text(1021), "6.000");
    for (int id = 1013; id <= 1021; ++id) EXPECT_TRUE(CameraPathEdit_ItemWritable(edit, id)) << id;
    EXPECT_FALSE(CameraPathEdit_ItemWritable(edit, CameraPathEdit_IdEventText));

    // Move: both paths, the camera follows, and the selection goes along.
    g_cameraCalls.clear();
    at = 5.0f;
    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveKey, 2.0f, &at), 1);
    EXPECT_EQ(at, 5.0f);
    // The old time must be gone from both paths; a move that only inserted the new key would leave
    // it behind.
    EXPECT_EQ(kvPath_GetKeyframeIndex(Path(0, 0), kvPath_Rotation, 2.0f), -1);
    EXPECT_EQ(kvPath_GetKeyframeIndex(Path(0, 1), kvPath_Translation, 2.0f), -1);
    ExpectNear(CameraKey(Path(0, 0), 5.0f), g_camera);
    ExpectNear(ValueKey(Path(0, 1), 5.0f), g_value.Translation);
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 1);
    EXPECT_EQ(g_cameraCalls[0].time, 5.0f);
    EXPECT_EQ(edit->selectedTime, 5.0f);
    // The key added second, still where the search put it.
    const float second = 2.0f + 0.00001f;
    at = 5.0f;
    // 5.0 is held by the selected key, so this one lands on 5.00001 and at reports that back.
    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveKey, second, &at), 1);
    EXPECT_EQ(at, 5.0f + 0.00001f) << "moved onto a key: the next free time";
    EXPECT_EQ(edit->selectedTime, 5.0f) << "another key moved";

    // Delete: from both channels and path 1; the selection is gone.
    ASSERT_EQ(Handle(TIMELINEEDITOR::DeleteKey, 5.0f), 1);
    // at still holds 5.00001, the time of the only key left.
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), std::vector<float>{at});
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Translation), std::vector<float>{at});
    EXPECT_EQ(KeyTimes(Path(0, 1), kvPath_Translation), std::vector<float>{at});
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::Nothing);
    ExpectEditsLocked(false);
    EXPECT_TRUE(Posted().empty());

    // Deleting a key that is not there is a failing step.
    EXPECT_EQ(Handle(TIMELINEEDITOR::DeleteKey, 7.0f), 0);
    ExpectClosedByFailure();
    at = 1.0f;
    // Refused although 1.0 is free. The count below stays at 1, so nothing was inserted before the
    // refusal.
    EXPECT_EQ(Handle(TIMELINEEDITOR::AddKey, 1.0f, &at), 0) << "a closed editor handles nothing";
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation).size(), 1u);
    EXPECT_TRUE(Posted().empty()) << "closed once";
}

TEST_F(CameraPathEditTest, EventsAreAddedSelectedMovedAndDeleted) {
    BuildCut(Cut(0), {}, {{1.0f, "one"}});
    ASSERT_TRUE(Open());
    // Half a millisecond after the event at 1.0, which is too close. One step of 0.001 gives
    // 1.0015, now 1.5 ms clear.
    float at = 1.0005f;
    ASSERT_EQ(Handle(TIMELINEEDITOR::AddEvent, 1.0005f, &at), 1);
    EXPECT_NEAR(at, 1.0015f, 1e-6f) << "clear of the event at 1.0";
    ASSERT_EQ(Events(Cut(0)).size(), 2u);
    // A new event starts with an empty text.
    EXPECT_EQ(Events(Cut(0))[1].second, "");

    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectEvent, 1.0f), 1);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::EventSelected);
    EXPECT_EQ(Text(CameraPathEdit_IdEventText), "one");
    // An event's selection opens the event text only; the key fields stay empty and locked.
    ExpectEditsLocked(true);

    float to = 3.0f;
    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveEvent, 1.0f, &to), 1);
    EXPECT_EQ(to, 3.0f);
    EXPECT_EQ(edit->selectedTime, 3.0f);
    to = 3.0f;
    // at is the second event's time, about 1.0015. Its target 3.0 is occupied by the first, so it
    // ends one step on at 3.001.
    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveEvent, at, &to), 1);
    EXPECT_NEAR(to, 3.001f, 1e-6f);
    const auto events = Events(Cut(0));
    ASSERT_EQ(events.size(), 2u);
    // The text has to travel with the event when it moves.
    EXPECT_EQ(events[0], (std::pair<float, std::string>{3.0f, "one"}));
    EXPECT_EQ(events[1].second, "");

    ASSERT_EQ(Handle(TIMELINEEDITOR::DeleteEvent, 3.0f), 1);
    EXPECT_EQ(Events(Cut(0)).size(), 1u);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::Nothing);
    ExpectEditsLocked(false);
    EXPECT_TRUE(g_cameraCalls.empty()) << "events do not move the camera";

    // No event lies at 8.0. Moving one that is missing fails the step and closes the editor, as
    // deleting a missing key does.
    EXPECT_EQ(Handle(TIMELINEEDITOR::MoveEvent, 8.0f, &to), 0);
    ExpectClosedByFailure();
}

TEST_F(CameraPathEditTest, TheCursorSamplesThePathsWithinTheirKeysAndSetsThePlayTime) {
    BuildCut(Cut(0), {{1.0f, Placement(0, 0, 0), 10}, {3.0f, Placement(10, 0, 0, 0, 0.5f), 30}});
    ASSERT_TRUE(Open());
    // A key is selected beforehand to show that moving the cursor ends the selection and locks the
    // fields again.
    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectKey, 1.0f), 1);
    g_cameraCalls.clear();

    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveCursor, 2.0f), 1);
    // Path 0's sample, then path 1's, then the play time. The two samples come as separate type 1
    // calls, each with the other transform null.
    ASSERT_EQ(g_cameraCalls.size(), 3u);
    kvTransform expected;
    // Uses the same sampler as the expected value, so what is tested is which path and time are
    // passed on, not the interpolation.
    kvPath_Sample(Path(0, 0), 2.0f, &expected);
    EXPECT_EQ(g_cameraCalls[0].type, 1);
    EXPECT_TRUE(g_cameraCalls[0].hasA);
    EXPECT_FALSE(g_cameraCalls[0].hasB);
    ExpectNear(g_cameraCalls[0].a, expected);
    // The keys lie at X 0 and 10, so a positive X shows that the sample is not simply the first
    // key.
    EXPECT_GT(g_cameraCalls[0].a.Translation.X, 0.0f);
    kvPath_Sample(Path(0, 1), 2.0f, &expected);
    EXPECT_EQ(g_cameraCalls[1].type, 1);
    EXPECT_FALSE(g_cameraCalls[1].hasA);
    EXPECT_TRUE(g_cameraCalls[1].hasB);
    ExpectNear(g_cameraCalls[1].b.Translation, expected.Translation);
    EXPECT_EQ(g_cameraCalls[2].type, 3);
    EXPECT_EQ(g_cameraCalls[2].time, 2.0f);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::CursorMoved);
    EXPECT_EQ(edit->selectedTime, 2.0f);
    ExpectEditsLocked(false);

    // Outside the keys only the play time is set.
    g_cameraCalls.clear();
    // 5.0 is past the last key at 3.0, so neither path is sampled and the camera stays where it
    // is.
    ASSERT_EQ(Handle(TIMELINEEDITOR::MoveCursor, 5.0f), 1);
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 3);
    EXPECT_EQ(g_cameraCalls[0].time, 5.0f);
}

TEST_F(CameraPathEditTest, AFullRowClosesTheEditor) {
    ASSERT_TRUE(Open());
    // The time line reports here that a row has no room left. The editor treats it as a failing
    // step and does not go on with an incomplete row.
    EXPECT_EQ(Handle(TIMELINEEDITOR::RowFull, 1.0f), 0);
    ExpectClosedByFailure();
    CameraPathEdit_Command(edit, CameraPathEdit_IdSave);
    CameraPathEdit_Command(edit, CameraPathEdit_IdOk);
    EXPECT_TRUE(Posted().empty()) << "a closed editor's buttons do nothing";
}

TEST_F(CameraPathEditTest, ApplyWritesTheDialogIntoTheSelectedKeyFrame) {
    BuildCut(Cut(0), {{1.0f, Placement(0, 0, 0), 0}, {2.0f, Placement(5, 5, 5), 4}});
    ASSERT_TRUE(Open());
    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectKey, 2.0f), 1);
    g_cameraCalls.clear();
    // In field order: position, then pitch, yaw and roll in degrees, then path 1's three values.
    // 111 and 222 are planted in Y and Z to show that they are not taken over.
    const char* entries[9] = {"10", "-2.5", "0", "10", "30", "-20", "9.5", "111", "222"};
    for (int i = 0; i < 9; ++i) SetText(1013 + i, entries[i]);
    CameraPathEdit_Command(edit, CameraPathEdit_IdApply);

    // Radians per degree. The dialog works in degrees and the path in radians, and the looser
    // tolerance below covers the conversion both ways.
    constexpr float kRad = 0.017453292f;
    const kvTransform expected = Placement(10, -2.5f, 0, 10 * kRad, 30 * kRad, -20 * kRad);
    ExpectNear(CameraKey(Path(0, 0), 2.0f), expected, 1e-4f);
    ExpectNear(ValueKey(Path(0, 1), 2.0f), kvVector3{9.5f, 7, 8});  // only X is read back
    ASSERT_EQ(g_cameraCalls.size(), 1u);
    EXPECT_EQ(g_cameraCalls[0].type, 1);
    ASSERT_TRUE(g_cameraCalls[0].hasA);
    ExpectNear(g_cameraCalls[0].a, expected, 1e-4f);
    // The dialog shows what the key now holds.
    EXPECT_EQ(Text(1013), "10.000");
    EXPECT_EQ(Text(1017), "30.000");
    EXPECT_EQ(Text(1019), "9.500");
    EXPECT_EQ(Text(1020), "7.000");
    ExpectNear(CameraKey(Path(0, 0), 1.0f), Placement(0, 0, 0));  // the other key is untouched

    // A key that went behind the editor's back: the apply fails and closes it.
    kvPath_DeleteKeyframe(Path(0, 0), kvPath_GetKeyframeIndex(Path(0, 0), kvPath_Rotation, 2.0f), kvPath_Rotation);
    CameraPathEdit_Command(edit, CameraPathEdit_IdApply);
    ExpectClosedByFailure();
}

TEST_F(CameraPathEditTest, ApplyReplacesTheSelectedEventsTextAndDoesNothingWithoutASelection) {
    BuildCut(Cut(0), {{1.0f, Placement(0, 0, 0), 0}}, {{1.0f, "one"}, {2.0f, "two"}});
    ASSERT_TRUE(Open());
    // Nothing is selected yet, so this must leave the events and the camera alone.
    CameraPathEdit_Command(edit, CameraPathEdit_IdApply);
    EXPECT_EQ(Events(Cut(0)).size(), 2u);
    EXPECT_TRUE(g_cameraCalls.empty());

    // The event at 2.0 is edited while the one at 1.0, which shares its time with a key, must keep
    // its text.
    ASSERT_EQ(Handle(TIMELINEEDITOR::SelectEvent, 2.0f), 1);
    SetText(CameraPathEdit_IdEventText, "camera shake");
    CameraPathEdit_Command(edit, CameraPathEdit_IdApply);
    const auto events = Events(Cut(0));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (std::pair<float, std::string>{2.0f, "camera shake"}));
    EXPECT_EQ(events[0].second, "one");
    EXPECT_EQ(Text(CameraPathEdit_IdEventText), "camera shake");
    EXPECT_TRUE(CameraPathEdit_IsOpen(edit));
    EXPECT_TRUE(Posted().empty());
}

TEST_F(CameraPathEditTest, TheButtonsPostToTheGameWindow) {
    using Posts = std::vector<std::pair<UINT, LPARAM>>;
    ASSERT_TRUE(Open());
    CameraPathEdit_Command(edit, CameraPathEdit_IdSave);
    // 1025 is WM_USER + 1, the request to save. It leaves the dialog open, as the buttons that
    // follow show.
    EXPECT_EQ(Posted(), (Posts{{1025u, 0}}));
    // An id that belongs to none of the buttons is ignored.
    CameraPathEdit_Command(edit, 3);
    EXPECT_TRUE(Posted().empty());
    CameraPathEdit_Command(edit, CameraPathEdit_IdOk);
    // lparam 1 marks an end chosen by the user, where a failure posts the same message with 0.
    EXPECT_EQ(Posted(), (Posts{{WM_USER, 1}}));
    EXPECT_FALSE(edit->dialogOpen);
    EXPECT_TRUE(CameraPathEdit_IsOpen(edit)) << "the time line stays until the editor is closed";
    CameraPathEdit_Command(edit, CameraPathEdit_IdCancel);
    EXPECT_TRUE(Posted().empty()) << "the dialog has already ended";
    // edit is not set to null because Open assigns a new editor straight away.
    CameraPathEdit_Close(edit);

    ASSERT_TRUE(Open());
    CameraPathEdit_Command(edit, CameraPathEdit_IdCancel);
    EXPECT_EQ(Posted(), (Posts{{WM_USER, 1}}));
}

TEST_F(CameraPathEditTest, TheTimeLinesInputReachesThePaths) {
    ASSERT_TRUE(Open());
    TIMELINEEDITOR& line = *edit->timeLine;
    // At a width of 600 the axis starts at 600 * 10 / 200 = 30 and is 600 - 60 = 540 long, with 54
    // pixels to a second. So 2 s lies at 30 + 108 = 138. The height of 200 puts the axis at 100,
    // which makes y = 50 a point above it.
    line.Layout(600, 200);
    line.RightDown(30 + 2 * 54, 50);  // 2 s, above the axis
    ASSERT_EQ(line.KeyCount(), 1);
    EXPECT_EQ(line.KeyTime(0), 2.0f);
    ExpectNear(CameraKey(Path(0, 0), 2.0f), g_camera);
    // The same point again: the time is taken, and the marker must get the time the handler
    // returns and not the one clicked.
    line.RightDown(30 + 2 * 54, 50);
    EXPECT_EQ(line.KeyTime(1), 2.0f + 0.00001f) << "the marker takes the free time the editor found";

    // Drag the first key to 6 s.
    line.LeftDown(30 + 2 * 54, 88, false);
    EXPECT_EQ(edit->state, CAMERAPATHEDIT::KeySelected);
    // Fires the drag timer by hand. Without it the press would count as a click and the release
    // would move nothing.
    line.Timer(TIMELINEEDITOR::DragTimer);
    line.LeftUp(30 + 6 * 54, 88);
    // The marker keeps index 0 although it is now the later one. The path, read in the next check,
    // lists its keys in order of time.
    EXPECT_EQ(line.KeyTime(0), 6.0f);
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), (std::vector<float>{2.0f + 0.00001f, 6.0f}));
    EXPECT_EQ(edit->selectedTime, 6.0f);
    EXPECT_EQ(Text(1013), "1.000") << "the dialog follows";

    // Deletes the selected key, the one just dragged to 6 s, from the row and from the path.
    line.KeyDown(VK_DELETE);
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), std::vector<float>{2.0f + 0.00001f});
    EXPECT_EQ(line.KeyCount(), 1);
}

TEST(CameraPathEditSearchTest, AFreeKeyTimeIsTheFirstThePathTakesAndThePathStaysAsItWas) {
    const float next = 2.0f + 0.00001f;
    // The step is 0.00001. A key 0.000005 before the wanted time blocks it, and the next step,
    // 0.000015 away, is accepted. A key the same distance after the wanted time does not block it,
    // so the rule is not symmetric.
    struct Case {
        const char* what;
        std::vector<float> keys;
        float from, found;
    } cases[] = {
        {"empty path", {}, 2.0f, 2.0f},
        {"a key at the time", {2.0f}, 2.0f, next},
        {"two keys in a row", {2.0f, next}, 2.0f, next + 0.00001f},
        {"a key just before", {2.0f - 0.000005f}, 2.0f, next},
        {"a key just after", {2.0f + 0.000005f}, 2.0f, 2.0f},
    };
    const kvTransform camera = Placement(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 1);
        for (float t : c.keys)
            ASSERT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, t, &camera));
        float time = c.from;
        EXPECT_TRUE(CameraPathEdit_FindFreeKeyTime(path, &camera, &time));
        EXPECT_EQ(time, c.found);
        // The search is handed the path itself and may not leave a trial key in either channel.
        EXPECT_EQ(KeyTimes(path, kvPath_Rotation), c.keys);
        EXPECT_EQ(KeyTimes(path, kvPath_Translation), c.keys);
        kvPath_Destroy(&path);
    }

    // A path that takes no key at all, and bad arguments.
    kvPath* none = kvPath_Create(99, 99, 0);
    float time = 1.0f;
    EXPECT_FALSE(CameraPathEdit_FindFreeKeyTime(none, &camera, &time));
    // On failure the caller's time is left alone.
    EXPECT_EQ(time, 1.0f);
    // NaN equals nothing and stays NaN however many steps are added, so it has to be refused and
    // not searched from.
    time = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CameraPathEdit_FindFreeKeyTime(none, &camera, &time));
    EXPECT_FALSE(CameraPathEdit_FindFreeKeyTime(nullptr, &camera, &time));
    kvPath_Destroy(&none);
}

TEST(CameraPathEditSearchTest, AFreeEventTimeHasNoEventWithinAMillisecond) {
    // With an event at 2.0005 both 2.0 and 2.001 are only half a millisecond away, so the search
    // goes on to 2.002, which is 1.5 ms clear. An event at 1.9985 is 1.5 ms before 2.0 and does
    // not block it.
    struct Case {
        const char* what;
        std::vector<float> events;
        float found;
    } cases[] = {
        {"no events", {}, 2.0f},
        {"an event at the time", {2.0f}, 2.0f + 0.001f},
        {"an event half a step later", {2.0005f}, (2.0f + 0.001f) + 0.001f},
        {"an event one and a half steps before", {1.9985f}, 2.0f},
        {"an event elsewhere", {5.0f}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvMotion* motion = kvMotion_Create(1);
        kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 1);
        ASSERT_TRUE(kvMotion_AddPath(motion, path, "p", nullptr));
        kvPath_Destroy(&path);
        for (float t : c.events) ASSERT_TRUE(kvMotion_InsertEvent(motion, t, "e"));
        float time = 2.0f;
        EXPECT_TRUE(CameraPathEdit_FindFreeEventTime(motion, &time));
        EXPECT_NEAR(time, c.found, 1e-6f);
        // Finding a time must not add an event.
        EXPECT_EQ(Events(motion).size(), c.events.size());
        kvMotion_Destroy(&motion);
    }
}

// --- the windows in a real ImGui context, driven frame by frame through its input state

class CameraPathEditFrames : public CameraPathEditTest {
protected:
    void SetUp() override {
        // The base part comes first; the context is added on top and is destroyed before the base
        // part is taken down.
        CameraPathEditTest::SetUp();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps ImGui from loading or saving window positions, which would carry the layout of one
        // run into the next and upset the position checks.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 720);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // No renderer is attached here, so the font atlas is built by asking for its pixels. ImGui
        // needs it before the first NewFrame; the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // The simulated keys are shared state, so they are released both before and after a test.
        platform::testing::ResetKeyboard();
    }
    void TearDown() override {
        platform::testing::ResetKeyboard();
        ImGui::DestroyContext(context);
        CameraPathEditTest::TearDown();
    }

    // One frame with the mouse at a point of the time line's client area.
    void Frame(int x = -1000, int y = -1000, bool down = false, int button = 0) {
        // The origin is the one measured by the previous frame, so a test runs one plain Frame
        // before it aims the mouse. The default -1000 means no mouse, for which ImGui expects
        // -FLT_MAX.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = x == -1000 ? ImVec2(-FLT_MAX, -FLT_MAX)
                                 : ImVec2(edit->input.originX + static_cast<float>(x),
                                          edit->input.originY + static_cast<float>(y));
        // Only the given button changes; the others keep their state from earlier frames.
        io.MouseDown[button] = down;
        ImGui::NewFrame();
        CameraPathEdit_Frame(edit);
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    // Hover, press and release in frames of their own, since ImGui finds clicks by comparing a
    // button with the frame before.
    void Click(int x, int y, int button = 0) {
        Frame(x, y, false, button);
        Frame(x, y, true, button);
        Frame(x, y, false, button);
    }
    bool Drawn(const char* window) {
        // ImGui keeps a window's record after it is no longer submitted, so finding it is not
        // enough; Active tells whether the latest frame drew it.
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w && w->Active;
    }
    // Rounds to the nearest pixel, as mouse positions are given in whole ones.
    int XOf(float time) { return static_cast<int>(edit->timeLine->XOf(time) + 0.5f); }

    ImGuiContext* context = nullptr;
    int vertices = 0;
};

TEST_F(CameraPathEditFrames, BothWindowsDrawAndTheTimeLineIsLaidOutFromItsClientArea) {
    BuildCut(Cut(0), {{5.0f, Placement(0, 0, 0), 0}});
    ASSERT_TRUE(Open());
    Frame();
    EXPECT_TRUE(Drawn("Camera Cuts"));
    EXPECT_TRUE(Drawn("Camera Path"));
    EXPECT_GT(vertices, 0);
    ImGuiWindow* line = ImGui::FindWindowByName("Camera Path");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Pos.x, 100.0f);
    EXPECT_EQ(line->Pos.y, 500.0f);
    EXPECT_EQ(line->Size.x, 600.0f);
    const int width = static_cast<int>(line->InnerRect.GetWidth());
    // A margin of 5 percent on either side, in whole pixels: a client width of 600 would give an
    // origin of 30 and an axis of 540. The width is taken from the inner rectangle, as the
    // window's frame does not belong to the time line.
    EXPECT_EQ(edit->timeLine->OriginX(), width * 10 / 200);
    EXPECT_EQ(edit->timeLine->AxisLength(), width - width * 10 / 100);
    EXPECT_NEAR(edit->timeLine->AxisY(), line->InnerRect.GetHeight() / 2, 1.0f);
    EXPECT_EQ(edit->input.originX, line->InnerRect.Min.x);

    // A failing step ends both windows.
    Handle(TIMELINEEDITOR::RowFull, 0.0f);
    // Takes the failure message off the queue; its content is checked in other tests.
    Posted();
    Frame();
    EXPECT_FALSE(Drawn("Camera Cuts"));
    EXPECT_FALSE(Drawn("Camera Path"));
}

TEST_F(CameraPathEditFrames, OkEndsTheDialogWindowOnly) {
    ASSERT_TRUE(Open());
    Frame();
    // OK ends the dialog but not the editor, so the next frame still draws the time line.
    CameraPathEdit_Command(edit, CameraPathEdit_IdOk);
    Frame();
    EXPECT_FALSE(Drawn("Camera Cuts"));
    EXPECT_TRUE(Drawn("Camera Path"));
}

TEST_F(CameraPathEditFrames, MouseAndKeysReachTheTimeLine) {
    ASSERT_TRUE(Open());
    // Lays the time line out, without which neither the axis nor XOf has usable values.
    Frame();
    const int axis = edit->timeLine->AxisY();
    // A left click beside the axis moves the cursor and with it the play time.
    Click(XOf(4.0f), axis + 60);
    // The play time is the last call a cursor move makes, so back() finds it whether or not the
    // paths were sampled.
    ASSERT_FALSE(g_cameraCalls.empty());
    EXPECT_EQ(g_cameraCalls.back().type, 3);
    // A whole pixel is worth roughly 0.02 s at this width, so a clicked time can only be
    // approximate.
    EXPECT_NEAR(g_cameraCalls.back().time, 4.0f, 0.05f);
    // A right click above the axis adds a key.
    Click(XOf(2.0f), axis - 30, 1);
    ASSERT_EQ(edit->timeLine->KeyCount(), 1);
    EXPECT_NEAR(edit->timeLine->KeyTime(0), 2.0f, 0.05f);
    EXPECT_EQ(kvPath_GetKeyframeCount(Path(0, 0), kvPath_Rotation), 1);

    // Keys count once per press, while the time line has the focus.
    platform::testing::SetKeyDown(VK_RIGHT, true);
    // The key is held over two frames, yet the view scrolls by 5 s once. A repeat per frame would
    // have taken it to 10.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(edit->timeLine->StartTime(), 5.0f);
    // Released for a frame, so that RIGHT is no longer held when HOME is pressed.
    platform::testing::SetKeyDown(VK_RIGHT, false);
    Frame();
    platform::testing::SetKeyDown(VK_HOME, true);
    Frame();
    EXPECT_FLOAT_EQ(edit->timeLine->StartTime(), 0.0f);
}

TEST_F(CameraPathEditFrames, ADragMovesTheKeyOnlyWhenHeldPastTheTimer) {
    // Takes the place of the real clock while in scope, so the hold time is exact and does not
    // depend on how fast the frames run.
    testsupport::FakeClock clock;
    ASSERT_TRUE(Open());
    Frame();
    const int axis = edit->timeLine->AxisY();
    Click(XOf(2.0f), axis - 30, 1);
    const float key = edit->timeLine->KeyTime(0);

    // Released within 80 ms: the key stays.
    Frame(XOf(key), axis - 12);
    Frame(XOf(key), axis - 12, true);
    // 79 ms is one short of the limit, so the move to 6 s and the release count as a click.
    clock.AdvanceMs(79);
    Frame(XOf(6.0f), axis - 12, true);
    Frame(XOf(6.0f), axis - 12, false);
    EXPECT_EQ(edit->timeLine->KeyTime(0), key);

    Frame(XOf(key), axis - 12);
    Frame(XOf(key), axis - 12, true);
    // At exactly 80 ms the press has become a drag. The same mouse path now moves the key.
    clock.AdvanceMs(80);
    Frame(XOf(6.0f), axis - 12, true);
    Frame(XOf(6.0f), axis - 12, false);
    EXPECT_NEAR(edit->timeLine->KeyTime(0), 6.0f, 0.05f);
    // Compared exactly: path and marker must hold the same float, even though the time itself
    // comes from a rounded pixel.
    EXPECT_EQ(KeyTimes(Path(0, 0), kvPath_Rotation), std::vector<float>{edit->timeLine->KeyTime(0)});
}

// --- the windows on the real device, read back from the presented frame

class CameraPathEditDevice : public CameraPathEditTest {
protected:
    static constexpr int kSize = 720;
    void SetUp() override {
        CameraPathEditTest::SetUp();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "camerapathedit_test device";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowExA(0, windowClass.lpszClassName, "device", WS_POPUP, 0, 0, kSize, kSize, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Set before D3D9_ReadSettings, which is what carries the configuration over to the
        // driver.
        GetConfigManager()->Find("engine.vsync")->SetText("false");
        D3D9_ReadSettings();
        // 0 while the device is being created, and 1 only once the device and its passes are
        // ready.
        D3D9_DriverState = 0;
        ASSERT_TRUE(D3DObject_Create());
        mode = DRV_ModeInfo{kSize, kSize, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(window, &mode));
        Kv::DirectX9::bindStaticPasses();
        D3D9_DriverState = 1;
        // This fixture makes no context of its own; initialising the device has to provide one,
        // and the editor draws into it.
        ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        // The editor goes while the device still exists, and the pointer is cleared because the
        // base TearDown closes it again. The device is then destroyed before the Direct3D object
        // it came from.
        CameraPathEdit_Close(edit);
        edit = nullptr;
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        D3D9_SetLastTextureCachePass(0);
        if (window && IsWindow(window)) DestroyWindow(window);
        UnregisterClassA("camerapathedit_test device", nullptr);
        CameraPathEditTest::TearDown();
    }
    void Frame() {
        // Clears to black, the colour the tests expect wherever no window is drawn. EndScene then
        // finishes the frame that Pixel reads back.
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        CameraPathEdit_Frame(edit);
        ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    }
    std::uint32_t Pixel(float x, float y) {
        std::vector<std::uint32_t> pixel;
        EXPECT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device,
                                                                   static_cast<int>(x), static_cast<int>(y), 1, 1,
                                                                   pixel));
        // Alpha is forced to full, so that only the colour counts in comparisons. A failed read
        // gives 0, which differs from black, 0xFF000000.
        return pixel.empty() ? 0 : pixel[0] | 0xFF000000u;
    }
    // Sum of red, green and blue, from 0 to 765. White is tested as at least 750, and the dark
    // limits leave room for smoothed edges.
    static int Brightness(std::uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF); }

    HWND window = nullptr;
    DRV_ModeInfo mode{};
};

TEST_F(CameraPathEditDevice, TheTimeLineReachesThePresentedFrame) {
    BuildCut(Cut(0), {{5.0f, Placement(0, 0, 0), 0}});
    ASSERT_TRUE(Open());
    Frame();
    Frame();  // the windows are measured in their first frame
    const TIMELINEEDITOR& line = *edit->timeLine;
    // Screen position of the client area, needed because XOf and AxisY count from its corner.
    const float left = edit->input.originX, top = edit->input.originY;
    const float axis = top + static_cast<float>(line.AxisY());
    // The white client area, the black axis, the black key marker's head, and the
    // cleared frame outside both windows.
    EXPECT_GE(Brightness(Pixel(left + line.XOf(7.3f), axis - 40)), 3 * 250);
    // 7.3 s is away from the key at 5 s, so this pixel shows the bare axis.
    EXPECT_LE(Brightness(Pixel(left + line.XOf(7.3f), axis)), 3 * 100);
    EXPECT_GE(Brightness(Pixel(left + line.XOf(5.0f) + 30, axis - 12)), 3 * 250);
    EXPECT_LE(Brightness(Pixel(left + line.XOf(5.0f), axis - 12)), 3 * 60);
    // At x = 715 the pixel is right of the time line, which starts at 100 and is 600 wide, and y =
    // 300 is above its top at 500.
    EXPECT_EQ(Pixel(kSize - 5, 300), 0xFF000000u);

    // Once the editor has failed, nothing of it is drawn.
    Handle(TIMELINEEDITOR::RowFull, 0.0f);
    Posted();
    Frame();
    // The same point was white client area before, so black here shows that the window is gone
    // from the frame.
    EXPECT_EQ(Pixel(left + line.XOf(7.3f), axis - 40), 0xFF000000u);
}

}  // namespace camerapathedit_test
