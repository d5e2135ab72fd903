// The camera of camera-edit mode: made by the actor factory from a record naming the
// context's camera set, driven through its CTRLACTOR part, its eye placed by the editor's
// calls and moved along a flight of the set, the flight's events fired through the
// world's triggers once each, and on the installed sample world the engine camera
// following the sample flight.
#include "worldactor/player/cameraactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/triggerlist.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/controller.h"
#include "host/hostcontext.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/win32/keyboard.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/sampleresourcestest.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vecmath_expect.h"

namespace {

// Every camera here is made with this id; the tests check it through GetId and use it to look the
// camera up in the world.
constexpr std::uint32_t cameraactor_test_Id = 0x00000C17u;

// {start position, camera set}, as the offline client lays it out.
std::vector<std::byte> cameraactor_test_Record(const void* set, const kvVector3* start = nullptr) {
    // The record holds two raw addresses, start first and set second, not the things they point
    // at. Whatever start points to must therefore still exist while the camera is being made.
    std::vector<std::byte> record(CAMERAACTOR::RecordSize);
    std::memcpy(record.data(), &start, sizeof start);
    std::memcpy(record.data() + sizeof start, &set, sizeof set);
    return record;
}

// Made through the factory as the offline client makes it; null when nothing was made.
std::unique_ptr<CAMERAACTOR> cameraactor_test_Make(HOSTCONTEXT* context, const std::vector<std::byte>& record) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, 3, 23, cameraactor_test_Id,
                                      static_cast<std::int32_t>(record.size()), record.data(), 0.0f);
    // The cast gives null both for no component and for a component of another class. Deleting
    // made then frees the wrong-class one and does nothing for null.
    auto* camera = dynamic_cast<CAMERAACTOR*>(made);
    if (!camera) delete made;
    return std::unique_ptr<CAMERAACTOR>(camera);
}

CTRLACTOR* cameraactor_test_Ctrl(CAMERAACTOR& camera) {
    // The cast is unchecked, so it relies on the query answering with the address of the CTRLACTOR
    // part itself; the factory test compares that address with a normal upcast.
    return static_cast<CTRLACTOR*>(camera.QueryInterface(WAINTERFACE_CTRLACTOR));
}

kvTransform cameraactor_test_Eye(CAMERAACTOR& camera) {
    // Zeroed first, so a refused GetPlacement fails the expectation and still returns defined
    // values to the caller's comparisons.
    kvTransform eye{};
    EXPECT_TRUE(camera.GetPlacement(&eye));
    return eye;
}

// A transform turned by the angles (degrees) about Z, X and Y, then moved.
kvTransform cameraactor_test_Turned(const kvVector3& angles, const kvVector3& at) {
    kvTransform t;
    GENMGR::BuildTransform(&t, &at, &angles);
    return t;
}

// A camera set of 32 empty flights whose flight 0 gets the keys (time, transform) on
// its camera path, freed with the fixture.
class cameraactor_test_Set {
public:
    struct Key {
        float time;
        kvTransform transform;
    };
    explicit cameraactor_test_Set(const std::vector<Key>& keys) : set(CAMERASET::Create("worlds\\edit.bsp")) {
        // Every slot gets a motion, so SelectCamera can pick any flight in these tests. Only
        // flight 0 receives a path below; the others stay without keys or events.
        for (kvMotion*& motion : set->motions) motion = kvMotion_Create(1);
        kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
        // Each key carries both turn and place, so sampling the path at a key's time gives back
        // that key's whole transform.
        for (const Key& key : keys)
            EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, key.time, &key.transform));
        EXPECT_TRUE(kvMotion_AddPath(set->motions[0], path, "Cut0 - Path0", nullptr));
        kvPath_Destroy(&path);  // the motion holds its own reference
    }
    ~cameraactor_test_Set() { CAMERASET::Free(&set); }
    // The destructor frees the set, so a copy would free the same set twice.
    cameraactor_test_Set(const cameraactor_test_Set&) = delete;
    cameraactor_test_Set& operator=(const cameraactor_test_Set&) = delete;

    CAMERASET* set;
};

// --- the factory and the record

TEST(CameraActor, TheFactoryMakesItForTypeTwentyThreeAndItTrustsOnlyTheContextsCameraSet) {
    const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry(makers);
    testfiles::LogFolder logs;
    // Both keys hold the same transform, so the camera stands at (1, 2, 3) at any time of the
    // flight and the check after the step does not depend on interpolation.
    cameraactor_test_Set flights(
        {{0, cameraactor_test_Turned({0, 0, 0}, {1, 2, 3})}, {1, cameraactor_test_Turned({0, 0, 0}, {1, 2, 3})}});
    HOSTCONTEXT context{};
    context.isClient = 1;
    context.cameraSet = flights.set;

    // One record per row: the address it names, and whether the camera is expected to accept that
    // address as its set.
    struct Case {
        const char* what;
        const void* named;
        bool plays;
    };
    // The address in a record that did not come from this client must never be read:
    // played, it would be.
    const Case cases[] = {
        {"the context's set", flights.set, true},
        {"another address", reinterpret_cast<const void*>(std::uintptr_t{0x10}), false},
        {"no set", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::byte> record = cameraactor_test_Record(c.named);
        const std::unique_ptr<CAMERAACTOR> camera = cameraactor_test_Make(&context, record);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetId(), cameraactor_test_Id);
        EXPECT_EQ(camera->GetContext(), &context);
        EXPECT_STREQ(camera->GetClassName(), "CAMERAACTOR");
        ASSERT_TRUE(camera->GetArgs().record.has_value());
        // The record is kept byte for byte even when the set it names is refused; only
        // GetCameraSet shows the refusal.
        EXPECT_EQ(*camera->GetArgs().record, record);
        EXPECT_EQ(camera->GetCameraSet(), c.plays ? flights.set : nullptr);

        // Kind 5 is the player interface, 3 the actor, from either part.
        CTRLACTOR* ctrl = cameraactor_test_Ctrl(*camera);
        ASSERT_NE(ctrl, nullptr);
        EXPECT_EQ(ctrl, static_cast<CTRLACTOR*>(camera.get()));
        EXPECT_EQ(camera->QueryInterface(WAINTERFACE_ACTOR), static_cast<BASEWORLDACTOR*>(camera.get()));
        EXPECT_EQ(camera->QueryInterface(WAINTERFACE_COMPONENT), static_cast<COMPONENT*>(camera.get()));
        // A caller may hold either part, so both must give the same answer for every kind tried
        // here, including the kinds that neither supports.
        for (const std::uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            EXPECT_EQ(ctrl->QueryInterface(kind), camera->QueryInterface(kind)) << "kind " << kind;
        EXPECT_EQ(ctrl->QueryInterface(WAINTERFACE_CTRLACTOR), ctrl);
        EXPECT_EQ(ctrl->QueryInterface(WAINTERFACE_CHARACTER), nullptr);

        // The step plays the trusted set and leaves the others' cameras where they are.
        CAMERASET::SetTime(flights.set, 0.0f);
        camera->PreRender(0.0f, 0.25f);
        testsupport::ExpectNear(camera->GetPosition(), c.plays ? kvVector3{1, 2, 3} : kvVector3{0, 0, 0});
        EXPECT_FLOAT_EQ(CAMERASET::GetTime(flights.set), c.plays ? 0.25f : 0.0f);
    }
    // The start position places the camera until it plays; it is read only beside the
    // trusted set.
    const kvVector3 start{5, 6, 7};
    {
        const std::unique_ptr<CAMERAACTOR> camera =
            cameraactor_test_Make(&context, cameraactor_test_Record(flights.set, &start));
        ASSERT_NE(camera, nullptr);
        // No step has run yet, so the position can only come from the record's start vector.
        testsupport::ExpectNear(camera->GetPosition(), start);
    }
    {
        // The start address is as wild as the refused set addresses. With a null set beside it the
        // camera must not read it, and stays at the origin.
        const auto* wild = reinterpret_cast<const kvVector3*>(std::uintptr_t{0x20});
        const std::unique_ptr<CAMERAACTOR> camera = cameraactor_test_Make(&context, cameraactor_test_Record(nullptr, wild));
        ASSERT_NE(camera, nullptr);
        testsupport::ExpectNear(camera->GetPosition(), kvVector3{0, 0, 0});
    }
    // With 8-byte pointers a whole record is 16 bytes. The sizes try nothing at all, the start
    // pointer alone, one byte short and one byte over; a record of the wrong length must make no
    // camera rather than be read in part.
    for (const std::size_t size : {0u, 8u, 15u, 17u}) {
        std::vector<std::byte> record = cameraactor_test_Record(flights.set);
        record.resize(size);
        EXPECT_EQ(cameraactor_test_Make(&context, record), nullptr) << size << " bytes";
    }
}

TEST(CameraActor, MakeCurrentAndTheWorldOnlyRecordTheirState) {
    // With a null context there is no controlled actor to claim and no world to enter, so the
    // camera can only remember the two states itself.
    CAMERAACTOR camera(nullptr, cameraactor_test_Id, cameraactor_test_Record(nullptr));
    CTRLACTOR* ctrl = cameraactor_test_Ctrl(camera);
    EXPECT_FALSE(ctrl->IsCurrent());
    EXPECT_FALSE(camera.IsInWorld());
    EXPECT_TRUE(ctrl->MakeCurrent());
    EXPECT_TRUE(ctrl->AddToWorld());
    EXPECT_TRUE(ctrl->IsCurrent());
    EXPECT_TRUE(camera.IsInWorld());
    EXPECT_TRUE(ctrl->PreFrame(1.0f, 0.1f));
    EXPECT_TRUE(ctrl->RemoveFromWorld());
    EXPECT_FALSE(camera.IsInWorld());
    // Leaving the world does not end being current: the two states are independent.
    EXPECT_TRUE(ctrl->IsCurrent());
}

// --- the client's messages

TEST(CameraActorMessage, PlacementMessagesMoveTheCameraAndEveryOtherMessageIsRefused) {
    // One message as sent: its id, the size claimed for its data, whether a data pointer goes with
    // it, and whether the camera should take it.
    struct Case {
        std::uint32_t id;
        std::int32_t size;
        bool withData;
        bool handled;
    };
    const Case cases[] = {
        // Placement, at its size only.
        {150, 12, true, true}, {150, 11, true, false}, {151, 12, true, true}, {151, 12, false, false},
        {152, 12, true, true}, {152, 8, true, false},  {153, 12, true, true}, {153, 16, true, false},
        {155, 12, true, true}, {155, 12, false, false},
        // What a player would use: not taken, nothing changes.
        {154, 12, true, false}, {156, 0, false, false}, {157, 8, true, false}, {159, 8, true, false},
        {167, 69, true, false}, {169, 0, false, false}, {4036, 8, true, false}, {5103, 1, true, false},
        {10101, 8, true, false}, {4242, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.size);
        // A new camera for each message, so a move or turn from one row cannot hide in the next
        // row's expectations.
        CAMERAACTOR camera(nullptr, cameraactor_test_Id, cameraactor_test_Record(nullptr));
        // The size is rounded up to whole floats, so the buffer is never shorter than the size
        // claimed: 69 bytes give 18 floats, 11 give 3, and 0 gives an empty vector.
        std::vector<float> data(static_cast<std::size_t>(c.size + 3) / 4, 7.0f);
        EXPECT_EQ(cameraactor_test_Ctrl(camera)->Receive(c.id, c.size, c.withData ? data.data() : nullptr), c.handled);
        // Message 152 is taken at its right size but appears in neither list: it must leave
        // position, angles and velocity all at zero.
        const bool moves = c.handled && (c.id == 153 || c.id == 155);
        const bool turns = c.handled && (c.id == 150 || c.id == 151);
        testsupport::ExpectNear(camera.GetPosition(), moves ? kvVector3{7, 7, 7} : kvVector3{0, 0, 0});
        testsupport::ExpectNear(camera.GetAngles(), turns ? kvVector3{7, 7, 7} : kvVector3{0, 0, 0});
        // Starts at ones so that the zeros expected below prove GetVelocity wrote an answer.
        kvVector3 velocity{1, 1, 1};
        camera.GetVelocity(&velocity);
        testsupport::ExpectNear(velocity, kvVector3{0, 0, 0});
    }
}

TEST(CameraActorMessage, GetPositionAnswersWhereTheCameraWasPlaced) {
    CAMERAACTOR camera(nullptr, cameraactor_test_Id, cameraactor_test_Record(nullptr));
    CTRLACTOR* ctrl = cameraactor_test_Ctrl(camera);
    float to[3] = {12, -4, 300};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::MoveTo, sizeof to, to));
    float answer[3] = {};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::GetPosition, sizeof answer, answer));
    // Exact comparison is fine here, since 12, -4 and 300 have exact float values and are expected
    // back without any arithmetic on them.
    EXPECT_EQ(answer[0], 12.0f);
    EXPECT_EQ(answer[1], -4.0f);
    EXPECT_EQ(answer[2], 300.0f);
    // The eye's transform must agree with the position message, as the two are separate ways to
    // ask for the same place.
    EXPECT_FLOAT_EQ(cameraactor_test_Eye(camera).Translation.Z, 300.0f);
}

TEST(CameraActor, EscapeTypedEndsTheFrameOnce) {
    // The input state is global, so it is cleared before and after the test; a key left set would
    // reach whichever test runs next.
    GetInputState() = INPUTSTATE{};
    CAMERAACTOR camera(nullptr, cameraactor_test_Id, cameraactor_test_Record(nullptr));
    CTRLACTOR* ctrl = cameraactor_test_Ctrl(camera);
    camera.OnInput();
    // True means the frame goes on; only the escape key turns one answer to false.
    EXPECT_TRUE(ctrl->PostFrame(0, 1.0f));
    GetInputState().events['W'] = 1;
    camera.OnInput();
    EXPECT_TRUE(ctrl->PostFrame(0, 1.0f)) << "another key";
    GetInputState().events[VK_ESCAPE] = 1;
    // OnInput has to see the key while its event is still set. PostFrame comes after the event is
    // cleared, so the camera must carry the request between the two calls.
    camera.OnInput();
    GetInputState().events[VK_ESCAPE] = 0;  // the host's dispatch clears the frame's keys
    EXPECT_FALSE(ctrl->PostFrame(0, 1.0f)) << "remembered past the dispatch";
    EXPECT_TRUE(ctrl->PostFrame(0, 1.1f)) << "taken by the first frame";
    EXPECT_EQ(GetInputState().events['W'], 1) << "other keys stay for their readers";
    GetInputState() = INPUTSTATE{};
}

// --- the eye

TEST(CameraActorEye, TheEditorsReadAndSetOfThePlacementLeaveTheEyeAsItWas) {
    // The editor reads the eye (its callback 0) and later sets it back from the key it
    // made (callback 1: the position, and the angles through FillVector).
    const kvVector3 turns[] = {{0, 0, 0}, {0, 90, 0}, {30, -135, 0}, {-45, 200, 0}, {10, 20, 15}, {-80, 5, -30}};
    for (const kvVector3& angles : turns) {
        SCOPED_TRACE(std::to_string(angles.X) + " " + std::to_string(angles.Y) + " " + std::to_string(angles.Z));
        // With a single key, the pose at time 0 is that key's transform, with no interpolation in
        // it.
        cameraactor_test_Set flights({{0, cameraactor_test_Turned(angles, {5, 6, 7})}});
        HOSTCONTEXT context{};
        context.cameraSet = flights.set;
        CAMERAACTOR camera(&context, cameraactor_test_Id, cameraactor_test_Record(flights.set));
        // A step of zero length puts the camera on the flight's pose without moving the set's
        // time.
        camera.PreRender(0.0f, 0.0f);
        const kvTransform read = cameraactor_test_Eye(camera);
        testsupport::ExpectNear(read, cameraactor_test_Turned(angles, {5, 6, 7}), 1e-4f);

        // This camera has no set, so its eye can come only from the two setter calls below.
        CAMERAACTOR other(nullptr, cameraactor_test_Id, cameraactor_test_Record(nullptr));
        kvVector3 taken{0, 0, 0};
        GetTransformAngles(&read, &taken.X, &taken.Y, &taken.Z);
        other.SetPosition(read.Translation);
        other.FillVector(0.0f, &taken);
        // Compared as transforms because different angles can describe the same turn, such as 200
        // and -160 degrees of yaw; the angles taken from the eye need not be those it was built
        // with.
        testsupport::ExpectNear(cameraactor_test_Eye(other), read, 1e-4f);
        testsupport::ExpectNear(other.GetAngles(), taken);
    }
}

TEST(CameraActorEye, TheEyeFollowsTheCurrentFlightFromTheSetTimeAndAFlightWithoutKeysLeavesIt) {
    const kvVector3 quarter{0, 90, 0};
    // X runs from 0 to 100 in two seconds, which is 50 units a second: at 0.75 s the eye should be
    // at X 37.5.
    cameraactor_test_Set flights({{0, cameraactor_test_Turned({0, 0, 0}, {0, 10, 0})},
                                  {2, cameraactor_test_Turned(quarter, {100, 10, 0})}});
    HOSTCONTEXT context{};
    context.cameraSet = flights.set;
    CAMERAACTOR camera(&context, cameraactor_test_Id, cameraactor_test_Record(flights.set));
    kvPath* path = kvMotion_GetPath(flights.set->motions[0], 0);

    // The editor's cursor at 0.5 s: each step plays on from there.
    CAMERASET::SetTime(flights.set, 0.5f);
    for (const float expected : {0.75f, 1.0f, 1.5f}) {
        // The step is the gap from the set's present time, so 0.5 goes to 0.75 with a step of
        // 0.25, and the last goes from 1.0 to 1.5 with a step of 0.5.
        camera.PreRender(0.0f, expected - CAMERASET::GetTime(flights.set));
        EXPECT_FLOAT_EQ(CAMERASET::GetTime(flights.set), expected);
        kvTransform sampled;
        kvPath_Sample(path, expected, &sampled);
        testsupport::ExpectNear(cameraactor_test_Eye(camera), sampled, 1e-4f);
        EXPECT_NEAR(camera.GetPosition().X, 50.0f * expected, 1e-3f);
    }
    // The angles follow the pose, for the editor's next read.
    kvTransform rebuilt;
    // Building a transform from the reported position and angles must give the eye again; angles
    // left over from before playback would fail here.
    GENMGR::BuildTransform(&rebuilt, &camera.GetPosition(), &camera.GetAngles());
    testsupport::ExpectNear(rebuilt, cameraactor_test_Eye(camera), 1e-4f);

    // Another flight without keys: the camera stays put while its time runs.
    const kvTransform before = cameraactor_test_Eye(camera);
    CAMERASET::SelectCamera(flights.set, 4);
    camera.PreRender(0.0f, 0.25f);
    testsupport::ExpectNear(cameraactor_test_Eye(camera), before);
    // Back on flight 0, stepping past its end: round again, the set's time from 0.
    CAMERASET::SelectCamera(flights.set, 0);
    // 1.75 plus 0.5 is 2.25, a quarter second past the two-second flight. The set's time is
    // expected at exactly 0, yet the eye shows the pose at 0.25, so the overshoot counts for this
    // frame's pose but is not kept in the time.
    CAMERASET::SetTime(flights.set, 1.75f);
    camera.PreRender(0.0f, 0.5f);
    EXPECT_EQ(CAMERASET::GetTime(flights.set), 0.0f);
    kvTransform sampled;
    kvPath_Sample(path, 0.25f, &sampled);
    testsupport::ExpectNear(cameraactor_test_Eye(camera), sampled, 1e-4f);
}

// --- the events

struct cameraactor_test_Fired {
    float time;
    BASEWORLDACTOR* camera;
    std::string argument;
};

// A trigger that only records its calls. It writes to a vector it does not own, so that vector has
// to outlive the world the trigger is registered with.
class cameraactor_test_Cue : public EVENT {
public:
    explicit cameraactor_test_Cue(std::vector<cameraactor_test_Fired>* fired) : fired(fired) {}
    bool Fire(HOSTCONTEXT*, float time, BASEWORLDACTOR* camera, const char* argument) override {
        // The argument is copied into a string, so the record does not depend on how long the
        // caller's text lives. It is what follows the trigger's name, space included: \"CUE
        // start\" arrives as \" start\".
        fired->push_back({time, camera, argument ? argument : "(null)"});
        return true;
    }

private:
    std::vector<cameraactor_test_Fired>* fired;
};

class CameraActorEvents : public ::testing::Test {
protected:
    // The context is filled before the world and the camera are built on it; the camera in
    // particular accepts the set in its record only if the context already names the same one.
    CameraActorEvents() {
        context.engineManager = &manager;
        context.console = &console;
        context.isClient = 1;
        context.cameraSet = flights.set;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
        world->GetTriggerList()->Register("CUE", new cameraactor_test_Cue(&fired));
        camera = std::make_unique<CAMERAACTOR>(&context, cameraactor_test_Id, cameraactor_test_Record(flights.set));
        kvMotion* motion = flights.set->motions[0];
        // The CUE events lie on both sides of the 2 s mark at which the first test pauses. DUMMY
        // goes to a trigger the world has itself, and NOTHING is expected to leave no trace,
        // neither in fired nor on the console.
        for (const auto& [time, text] : std::vector<std::pair<float, const char*>>{
                 {0.0f, "CUE start"}, {0.3f, "CUE early"}, {1.05f, "CUE middle"}, {2.5f, "CUE late"},
                 {3.0f, "DUMMY"}, {3.9f, "NOTHING here"}})
            EXPECT_TRUE(kvMotion_InsertEvent(motion, time, text));
    }
    ~CameraActorEvents() override {
        // Reset by hand because fired is declared last and would otherwise be destroyed first,
        // while the world still holds a trigger pointing at it. The camera goes before the world
        // it plays in.
        camera.reset();
        world.reset();
    }
    // Steps of dt from the set's time; the number of steps that stay below the span.
    void Play(float seconds, float dt) {
        // Rounding down keeps the walk from passing the given span: 2 s in steps of 0.7 makes 2
        // steps and ends at 1.4, and in steps of 0.3 makes 6 and ends at 1.8.
        const int steps = static_cast<int>(std::floor(seconds / dt));
        for (int i = 0; i < steps; ++i) camera->PreRender(0.0f, dt);
    }
    std::vector<std::string> Arguments() const {
        std::vector<std::string> out;
        for (const cameraactor_test_Fired& f : fired) out.push_back(f.argument);
        return out;
    }

    testfiles::LogFolder logs;
    testsupport::TestGenMgr manager;
    testfiles::RecordingConsole console;
    // Four seconds from X 0 to X 400 with no turn, so the camera's X is 100 times the flight's
    // time.
    cameraactor_test_Set flights{{{0, cameraactor_test_Turned({0, 0, 0}, {0, 0, 0})},
                                  {4, cameraactor_test_Turned({0, 0, 0}, {400, 0, 0})}}};
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDMGR> world;
    std::unique_ptr<CAMERAACTOR> camera;
    std::vector<cameraactor_test_Fired> fired;
};

TEST_F(CameraActorEvents, EachEventThatTheStepsPassFiresOnceWithItsTimeAndTheCamera) {
    // The step lengths put the events in different places within a step. At 0.7 the first step
    // passes two events at once; at 0.3 it ends right on the 0.3 s event and the next begins
    // there, so counting both ends of a step would fire that event twice.
    for (const float dt : {0.1f, 0.016f, 0.3f, 0.7f}) {
        SCOPED_TRACE(dt);
        // The fixture lasts through all step lengths, so the records and the flight's time are put
        // back for each one.
        fired.clear();
        console.lines.clear();
        CAMERASET::SetTime(flights.set, 0.0f);
        Play(2.0f, dt);  // 1.4 s to 2 s: past the middle, short of the late one
        ASSERT_EQ(Arguments(), (std::vector<std::string>{" start", " early", " middle"}));
        EXPECT_FLOAT_EQ(fired[0].time, 0.0f);
        // The time handed over is the event's own, not the end of the step that passed it, so it
        // is the same for every step length.
        EXPECT_FLOAT_EQ(fired[1].time, 0.3f);
        EXPECT_FLOAT_EQ(fired[2].time, 1.05f);
        for (const cameraactor_test_Fired& f : fired) EXPECT_EQ(f.camera, camera.get());
        // On past the end: the rest of the flight and the world's own DUMMY trigger.
        float last = CAMERASET::GetTime(flights.set);
        // Runs until the time drops below its last value, which happens when the flight goes
        // round. The shortest step needs about 250 steps for four seconds, so the limit of 1000
        // only stops a flight whose time never falls back.
        for (int i = 0; i < 1000 && CAMERASET::GetTime(flights.set) >= last; ++i) {
            last = CAMERASET::GetTime(flights.set);
            camera->PreRender(0.0f, dt);
        }
        EXPECT_EQ(CAMERASET::GetTime(flights.set), 0.0f) << "round again";
        EXPECT_EQ(Arguments(), (std::vector<std::string>{" start", " early", " middle", " late"}));
        EXPECT_EQ(console.lines, (std::vector<std::string>{"Trigger: Dummy #1 "}));
        // The next round starts with the first event again.
        camera->PreRender(0.0f, 0.1f);
        EXPECT_EQ(Arguments(), (std::vector<std::string>{" start", " early", " middle", " late", " start"}));
    }
}

TEST_F(CameraActorEvents, AfterTheEditorMovesTheTimeTheStepWalksFromThere) {
    // The step runs from 2.4 to 2.6 and so passes only the event at 2.5; those before 2.4 were
    // jumped over, not walked, and must not fire.
    CAMERASET::SetTime(flights.set, 2.4f);
    camera->PreRender(0.0f, 0.2f);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{" late"}));
    // Back before an event already passed: it fires again.
    CAMERASET::SetTime(flights.set, 0.25f);
    // From 0.25 to 0.35 passes the event at 0.3 again. Which events fire depends on the step's
    // ends, not on a memory of what has fired.
    camera->PreRender(0.0f, 0.1f);
    EXPECT_EQ(Arguments(), (std::vector<std::string>{" late", " early"}));
    // A step of nothing passes nothing.
    camera->PreRender(0.0f, 0.0f);
    EXPECT_EQ(fired.size(), 2u);
    // Events of another flight are that flight's.
    EXPECT_TRUE(kvMotion_InsertEvent(flights.set->motions[0], 0.36f, "CUE zero"));
    CAMERASET::SelectCamera(flights.set, 1);
    camera->PreRender(0.0f, 0.1f);
    EXPECT_EQ(fired.size(), 2u) << "flight 1 has no events";
}

TEST_F(CameraActorEvents, WithoutAWorldNothingFiresAndTheCameraStillPlays) {
    // Only the context's pointer is taken away; the world itself lives on and is put back before
    // the checks. The step from 0 to 1 would otherwise fire the events at 0 and 0.3.
    context.worldManager = nullptr;
    CAMERASET::SetTime(flights.set, 0.0f);
    camera->PreRender(0.0f, 1.0f);
    context.worldManager = world.get();
    EXPECT_TRUE(fired.empty());
    // One second at 100 units a second.
    EXPECT_NEAR(camera->GetPosition().X, 100.0f, 1e-3f);
}

// --- on the installed sample world

class CameraActorSample : public testsupport::SampleResourcesTest {
protected:
    CameraActorSample() : SampleResourcesTest("Kelvara Camera Actor Test") {}
    static constexpr CREATORMAKER makers[] = {&MakeContentCreator, &MakeWorldActorCreator, &MakeWeaponCreator,
                                              &MakeInterfaceCreator, &MakeWorldGfxCreator};
    // Declared after makers and built with the fixture, so the makers are registered before the
    // test body creates its world and camera.
    testsupport::ScopedRegistry registry{makers};
};

TEST_F(CameraActorSample, TheEngineCameraFollowsTheSampleFlightThroughTheWorldsPreRender) {
    context_.effectsOn = 1;
    WORLDMGR world(&context_, "worlds\\test.bsp");
    CAMERASET* set = world.GetCameraSet();
    ASSERT_NE(set, nullptr);
    // Must come before the camera is made: the camera keeps the record's set only if it is the one
    // the context names at that moment.
    context_.cameraSet = set;
    std::unique_ptr<CAMERAACTOR> made = cameraactor_test_Make(&context_, cameraactor_test_Record(set));
    ASSERT_NE(made, nullptr);
    CAMERAACTOR* camera = made.get();
    // The world takes over ownership here, which is why the raw pointer was saved first; from now
    // on it is only borrowed.
    ASSERT_TRUE(world.AddActor(made.release()));
    context_.cameraActor = camera;
    CAMERASET::SelectCamera(set, 0);
    // The flight's time and the world's clock both start from 0, so the milliseconds given to the
    // world below are also the time on the flight.
    CAMERASET::SetTime(set, 0.0f);
    world.SetTime(0);

    // Flight 0 runs from (32, 96, 32) to (224, 96, 224) in four seconds, looking along -z;
    // the world's steps are the milliseconds between its pre-render passes.
    for (std::uint32_t ms = 250; ms <= 3750; ms += 250) {
        SCOPED_TRACE(ms);
        world.PreRender(nullptr, ms);
        world.UpdateEffects(ms);  // the client's render step: the next step starts here
        // The flight covers 224 - 32 = 192 units in four seconds, or 48 a second, equally in X and
        // Z: at 1000 ms both should be 80.
        const float along = 32.0f + 48.0f * static_cast<float>(ms) / 1000.0f;
        const kvTransform eye = cameraactor_test_Eye(*camera);
        testsupport::ExpectNear(eye.Translation, kvVector3{along, 96, along}, 1e-2f);
        // The nine leading numbers are an identity rotation: the flight moves the eye without
        // turning it.
        testsupport::ExpectNear(eye, kvTransform{1, 0, 0, 0, 1, 0, 0, 0, 1, eye.Translation}, 1e-5f);
        // Read back from the engine manager, not from the actor, so this shows that the pose
        // reached the camera used for drawing.
        kvTransform seen{};
        manager_->GetCameraTransform(&seen);
        testsupport::ExpectNear(seen, eye, 1e-4f);
    }
    // The context belongs to the fixture and outlives the local world, so its pointers to the
    // world's camera and set are cleared before the world goes.
    context_.cameraActor = nullptr;
    context_.cameraSet = nullptr;
}


// --- no set, and free flight

namespace {

namespace cameraactor_test_pt = platform::testing;

// A bare host that accepts every message and lets a test switch its window between active and
// inactive.
class cameraactor_test_Host : public BASEHOST {
public:
    cameraactor_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return true; }
    void SetActive(bool on) { windowActive = on ? 1 : 0; }
};

cameraactor_test_Host& cameraactor_test_TheHost() {
    // Built on the first call and never deleted, so its address stays good for every context that
    // names it. All flight tests share it, along with its active state.
    static cameraactor_test_Host* host = [] {
        auto* made = new cameraactor_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

}  // namespace

TEST(CameraActorEye, WithoutASetPlaybackKeepsThePose) {
    // A set that failed to load, and a record naming a set this world does not play.
    cameraactor_test_Set other({{0, cameraactor_test_Turned({0, 0, 0}, {9, 9, 9})}});
    HOSTCONTEXT context{};
    // The context names no set, so even the real set in the second row does not match and is
    // refused like the null one.
    for (const void* named : {static_cast<const void*>(nullptr), static_cast<const void*>(other.set)}) {
        CAMERAACTOR camera(&context, cameraactor_test_Id, cameraactor_test_Record(named));
        ASSERT_EQ(camera.GetCameraSet(), nullptr);
        kvVector3 angles{10, 20, 30};
        camera.SetPosition({1, 2, 3});
        camera.FillVector(0.0f, &angles);
        const kvTransform before = cameraactor_test_Eye(camera);
        for (int frame = 0; frame < 3; ++frame) camera.PreRender(0.0f, 0.5f);
        // The tolerance is zero: the three steps must not rewrite the pose at all, not even with
        // rounding.
        testsupport::ExpectNear(cameraactor_test_Eye(camera), before, 0.0f);
        testsupport::ExpectNear(camera.GetAngles(), angles);
    }
    EXPECT_EQ(CAMERASET::GetTime(other.set), 0.0f) << "a set the record names but the world does not play";
}

class CameraActorFlight : public ::testing::Test {
protected:
    // The fake devices are put into a known state before the mouse object is built on them. Mode
    // flag 1 selects free flight, and the record names no set, so keys and mouse alone move the
    // camera.
    void SetUp() override {
        cameraactor_test_pt::ResetMouseDevice();
        cameraactor_test_pt::UseFakeCursor(true);
        cameraactor_test_pt::SetMouseButton(0, false);
        cameraactor_test_pt::SetMouseButton(1, false);
        cameraactor_test_pt::MoveFakeCursor(0, 0);
        cameraactor_test_pt::ResetKeyboard();
        mouse = std::make_unique<DINPUTMOUSE>(nullptr, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)));
        cameraactor_test_TheHost().SetActive(true);
        context.host = &cameraactor_test_TheHost();
        context.mouseController = mouse.get();
        context.cameraModeFlag = 1;
        camera = std::make_unique<CAMERAACTOR>(&context, cameraactor_test_Id, cameraactor_test_Record(nullptr));
        camera->SetPosition(start);
    }
    void TearDown() override {
        // The camera goes first, since its context points at the mouse. The host is made active
        // again because it is shared and the arrow key test leaves it inactive.
        camera.reset();
        mouse.reset();
        cameraactor_test_pt::ResetKeyboard();
        cameraactor_test_pt::UseFakeCursor(false);
        cameraactor_test_pt::ResetMouseDevice();
        cameraactor_test_TheHost().SetActive(true);
    }
    void Turn(const kvVector3& angles) {
        // FillVector takes a pointer to a changeable vector, so it is given a copy.
        kvVector3 a = angles;
        camera->FillVector(0.0f, &a);
    }
    // One frame dragging with the cursor at (x, y) from the centre.
    void Drag(LONG x, LONG y, bool left = true, bool right = false) {
        cameraactor_test_pt::SetMouseButton(0, left);
        cameraactor_test_pt::SetMouseButton(1, right);
        cameraactor_test_pt::MoveFakeCursor(x, y);
        // The step is what reads the buttons and cursor, so they must be set before it; each call
        // is exactly one frame of a drag.
        camera->PreRender(0.0f, 0.016f);
    }

    const kvVector3 start{10, 20, 30};
    HOSTCONTEXT context{};
    std::unique_ptr<DINPUTMOUSE> mouse;
    std::unique_ptr<CAMERAACTOR> camera;
};

TEST_F(CameraActorFlight, ArrowKeysMoveAlongTheEyesAxesAndTwoKeysRollIt) {
    // Pitch and yaw are both non-zero, so a move along the world's axes instead of the eye's would
    // miss the expected points.
    const kvVector3 turned{20, 135, 0};
    kvTransform eye;
    GENMGR::BuildTransform(&eye, &start, &turned);
    kvVector3 forward, left;
    kvTransform_GetForward(&eye, &forward);
    kvTransform_GetLeft(&eye, &left);
    // One held key with the distance it should cover along an axis and the roll it should leave.
    // Half a second gives 150 units or 50 degrees, so the speeds are 300 units and 100 degrees a
    // second.
    struct Case {
        std::uint8_t key;
        kvVector3 axis;
        float along;  // units for dt 0.5
        float roll;
    };
    const Case cases[] = {
        {0x26, forward, 150, 0}, {0x28, forward, -150, 0}, {0x25, left, 150, 0},
        {0x27, left, -150, 0},   {0x2E, forward, 0, 50},   {0x22, forward, 0, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.key});
        // Place and angles are restored for each key because the previous one moved or rolled the
        // camera, while the axes were worked out from this one pose.
        camera->SetPosition(start);
        Turn(turned);
        cameraactor_test_pt::SetKeyDown(c.key, true);
        camera->PreRender(0.0f, 0.5f);
        // Released before the next row, so that only one key acts at a time.
        cameraactor_test_pt::SetKeyDown(c.key, false);
        const kvVector3 at = camera->GetPosition();
        EXPECT_NEAR(at.X, start.X + c.axis.X * c.along, 1e-3f);
        EXPECT_NEAR(at.Y, start.Y + c.axis.Y * c.along, 1e-3f);
        EXPECT_NEAR(at.Z, start.Z + c.axis.Z * c.along, 1e-3f);
        EXPECT_NEAR(camera->GetAngles().Z, c.roll, 1e-4f);
        EXPECT_NEAR(camera->GetAngles().Y, turned.Y, 1e-4f);
    }
    // An inactive window flies nowhere.
    cameraactor_test_TheHost().SetActive(false);
    camera->SetPosition(start);
    cameraactor_test_pt::SetKeyDown(0x26, true);
    camera->PreRender(0.0f, 0.5f);
    testsupport::ExpectNear(camera->GetPosition(), start);
}

TEST_F(CameraActorFlight, TheFirstFrameOfADragOnlyStartsItThenTheMouseTurnsTheCamera) {
    Turn({0, 100, 0});
    Drag(10, -5);
    testsupport::ExpectNear(camera->GetAngles(), kvVector3{0, 100, 0});
    // The cursor has not moved since the last frame and the camera still turns: the turn comes
    // from the distance to the centre, not from the change between frames. Here pitch rises by 5 *
    // 0.64 = 3.2 and yaw falls by 10 * 0.48 to 95.2.
    Drag(10, -5);
    EXPECT_NEAR(camera->GetAngles().X, 5 * 0.64f, 1e-4f);
    EXPECT_NEAR(camera->GetAngles().Y, 100 - 10 * 0.48f, 1e-4f);
    // Letting go ends the drag: the next press only starts one again.
    Drag(0, 0, false);
    const kvVector3 held = camera->GetAngles();
    Drag(10, -5);
    testsupport::ExpectNear(camera->GetAngles(), held);
    // The right button ends it too.
    Drag(10, -5, true, true);
    const kvVector3 stopped = camera->GetAngles();
    Drag(10, -5);
    testsupport::ExpectNear(camera->GetAngles(), stopped);
}

TEST_F(CameraActorFlight, PitchStopsAt86AndYawWrapsButNotAtExactly360) {
    struct Case {
        kvVector3 from;
        LONG x, y;
        float pitch, yaw;
    };
    // A hundred pixels make 64 degrees of pitch, so 80 would reach 144 and is held at 86.
    // Twenty-five pixels make 12 degrees of yaw, and a cursor left of the centre adds them.
    const Case cases[] = {
        {{80, 10, 0}, 0, -100, 86, 10},      // up into the limit
        {{-80, 10, 0}, 0, 100, -86, 10},     // down into it
        {{0, 355, 0}, -25, 0, 0, 7},         // 355 + 12 wraps to 7
        {{0, 5, 0}, 25, 0, 0, 353},          // 5 - 12 wraps to 353
        {{0, 348, 0}, -25, 0, 0, 360},       // 360 exactly stays 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        // Ends the drag left over from the previous row, so that the press after Turn only starts
        // a new one and the full change comes from the single frame that follows it.
        Drag(0, 0, false);
        Turn(c.from);
        Drag(0, 0);  // starts the drag
        Drag(c.x, c.y);
        EXPECT_NEAR(camera->GetAngles().X, c.pitch, 1e-3f);
        EXPECT_NEAR(camera->GetAngles().Y, c.yaw, 1e-3f);
    }
}

TEST_F(CameraActorFlight, PlaybackIgnoresKeysAndMouseAndFreeFlightStartsFromItsPose) {
    cameraactor_test_Set flights({{0, cameraactor_test_Turned({0, 0, 0}, {0, 10, 0})},
                                  {2, cameraactor_test_Turned({0, 90, 0}, {100, 10, 0})}});
    context.cameraSet = flights.set;
    context.cameraModeFlag = 0;
    // Made anew because SetUp's camera was given no set; the context has to name the set before
    // this one is constructed.
    camera = std::make_unique<CAMERAACTOR>(&context, cameraactor_test_Id, cameraactor_test_Record(flights.set));
    cameraactor_test_pt::SetKeyDown(0x26, true);
    cameraactor_test_pt::SetKeyDown(0x2E, true);
    // Drag serves here only to run three frames with the button down and the cursor off centre; in
    // playback they must add nothing but 3 * 0.016 = 0.048 s of flight time.
    for (int frame = 0; frame < 3; ++frame) Drag(40, 40);
    // The keys are let go before free flight begins, where they would move and roll the camera
    // away from the pose being compared.
    cameraactor_test_pt::SetKeyDown(0x26, false);
    cameraactor_test_pt::SetKeyDown(0x2E, false);
    kvTransform sampled;
    kvPath_Sample(kvMotion_GetPath(flights.set->motions[0], 0), 3 * 0.016f, &sampled);
    testsupport::ExpectNear(cameraactor_test_Eye(*camera), sampled, 1e-4f);

    // Free flight goes on from the last played pose, and the set stands still.
    context.cameraModeFlag = 1;
    Drag(0, 0, false);
    testsupport::ExpectNear(cameraactor_test_Eye(*camera), sampled, 1e-4f);
    EXPECT_FLOAT_EQ(CAMERASET::GetTime(flights.set), 3 * 0.016f);
}

TEST_F(CameraActorEvents, MakeCurrentTakesTheContextsControlledActorAndTheWorldListsIt) {
    context.worldManager = world.get();
    CTRLACTOR* ctrl = cameraactor_test_Ctrl(*camera);
    EXPECT_FALSE(ctrl->IsCurrent());
    EXPECT_TRUE(ctrl->MakeCurrent());
    EXPECT_EQ(context.controlledActor, camera.get());
    EXPECT_TRUE(ctrl->IsCurrent());
    context.controlledActor = nullptr;
    // With a context, being current is judged by the context's controlled actor at the time of
    // asking, so the camera loses it without being told.
    EXPECT_FALSE(ctrl->IsCurrent()) << "another controller took over";

    EXPECT_TRUE(ctrl->AddToWorld());
    // The world finds the camera by its id only between AddToWorld and RemoveFromWorld. The
    // fixture still owns the camera, which is used again after it has left.
    EXPECT_EQ(world->GetActor(cameraactor_test_Id), camera.get());
    EXPECT_TRUE(ctrl->RemoveFromWorld());
    EXPECT_EQ(world->GetActor(cameraactor_test_Id), nullptr);
    EXPECT_EQ(camera->QueryInterface(WAINTERFACE_ACTOR), static_cast<BASEWORLDACTOR*>(camera.get()));
    EXPECT_EQ(camera->QueryInterface(WAINTERFACE_CHARACTER), nullptr);
    EXPECT_EQ(camera->ProcessMessage(3, 0, nullptr), 0);
    context.worldManager = nullptr;
}

}  // namespace
