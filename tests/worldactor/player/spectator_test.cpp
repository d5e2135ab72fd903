// Spectators: the free-flying camera a user steers instead of a character, and the
// server's actor for a client's spectator. Keys come through the platform keyboard seam
// and the input object's action states, the follow search runs against a compiled world
// with a wall, the camera paths are the world's own camera set, and what a client tells
// the server arrives as datagrams at the loopback world server.
#include "worldactor/player/spectator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/engine.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/cameraset.h"
#include "gamebase/gamecalendar.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldactorfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/testing_keyboard.h"
#include "tests/support/forcesworld.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"

// Declared by hand because the text test needs a known screen height: it sets 240 and expects the
// mark at y 233, seven above the bottom edge. The variable belongs to the whole program, so a test
// that changes it has to put the old value back.
extern std::int32_t ScreenHeight;

// Named, not anonymous: the test sources of one area build in shared batches.
namespace spectator_test {

using Bytes = std::vector<BYTE>;

// The low ten bits name the owner: 0x12C03 & 0x3FF is 3. SpectatorServer gives its owner actor
// that id, and reports are accepted there from station 3. On the wire the id goes low byte first,
// as 03 2C 01 00.
constexpr std::uint32_t kId = 0x00012C03;  // owned by station 3, player 3
// At the default speed of 160 a second, one such frame of forward flight covers 8 units. The
// distance checks in the eye and Escape tests rest on that.
constexpr float kDt = 0.05f;

// A host without a start-up that keeps every local message it is sent.
class Host : public BASEHOST {
public:
    Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Messages that hand over an object carry a pointer as their payload, so a payload of exactly
    // pointer size is read as one. With any other size the pointer stays null, and size and
    // hasData tell an empty message from one that held something else.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        void* pointer = nullptr;
        if (size == sizeof pointer && data) std::memcpy(&pointer, data, sizeof pointer);
        calls.push_back({id, size, data != nullptr, pointer});
        return true;
    }
    // The pointer is kept for comparison and must not be followed, since the object it names may
    // be deleted while the record lives on.
    struct Call {
        std::uint32_t id;
        std::uint32_t size;
        bool hasData;
        void* pointer;
    };
    std::vector<Call> calls;
};

// The destructor of a host ends the process, so the host lives as long as it does.
Host& TheHost() {
    // A function-local static pointer is made on first use and left undeleted, so the destructor
    // does not run at exit. Because the one host is shared by all tests, the list of calls has to
    // be cleared before a test counts them.
    static Host* host = [] {
        auto* made = new Host();
        // The host under construction is cleared once the object exists, so nothing made later
        // takes this host for one that is still being built.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The player a spectator takes control from.
class Player : public BASEWORLDACTOR, public CTRLACTOR {
public:
    explicit Player(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t, void*) override { return false; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override {
        // With two base classes the CTRLACTOR part sits at another address than the whole object.
        // The cast has to come before the conversion to void*, or the caller would read the wrong
        // part.
        if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
        return BASEWORLDACTOR::QueryInterface(kind);
    }
    // Copies the first four bytes of the payload instead of keeping the pointer, so the record
    // stays valid after the call returns. A null or shorter payload is recorded as 0.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        std::uint32_t first = 0;
        if (data && size >= 4) std::memcpy(&first, data, sizeof first);
        messages.push_back({code, size, first});
        return 0;
    }
    struct Message {
        std::uint32_t code;
        std::int32_t size;
        std::uint32_t first;
    };
    std::vector<Message> messages;
};

// Six floats in a row, position first and then angles, give the 24 bytes that CTRLSPECTATOR and
// SRVSPECTATOR are built from in these tests. The spectator made over the network comes from a
// 6-byte record of three packed words instead.
std::vector<std::byte> Record(const kvVector3& at, const kvVector3& angles) {
    const float values[6] = {at.X, at.Y, at.Z, angles.X, angles.Y, angles.Z};
    std::vector<std::byte> record(sizeof values);
    std::memcpy(record.data(), values, sizeof values);
    return record;
}

// The spectator as the factory makes it from a 24-byte record.
std::unique_ptr<CTRLSPECTATOR> Make(HOSTCONTEXT* context, const kvVector3& at = {0, 100, 0},
                                    const kvVector3& angles = {0, 0, 0}, std::uint32_t id = kId) {
    const std::vector<std::byte> record = Record(at, angles);
    // 46 is the class number that also follows the id in the server's update message. The record
    // is a local buffer that ends with this function.
    COMPONENT* made = CreateWorldActor(context, 3, 46, id, static_cast<std::int32_t>(record.size()), record.data(), 0);
    auto* spectator = dynamic_cast<CTRLSPECTATOR*>(made);
    // If the factory returned something else, the cast gives null and the object would be lost, so
    // it is deleted here. The caller then sees a null pointer, and deleting null does nothing.
    if (!spectator) delete made;
    return std::unique_ptr<CTRLSPECTATOR>(spectator);
}

// Builds the six bytes that every report starts with: the type at 0, the id in bytes 1 to 4 with
// the low byte first, and the kind at 5. A removal is just this header, while a position adds to
// it.
Bytes Report(std::uint32_t id, BYTE kind) {
    Bytes out{SpectatorMessage::Type, static_cast<BYTE>(id), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id >> 16),
              static_cast<BYTE>(id >> 24), kind};
    return out;
}

// Appends x, y and z as 16-bit words, low byte first, in bytes 6 to 11, which makes 12 bytes in
// all. Cutting a single byte off therefore spoils z, which the server test uses as its damaged
// position.
Bytes PositionReport(std::uint32_t id, std::uint16_t x, std::uint16_t y, std::uint16_t z) {
    Bytes out = Report(id, SpectatorMessage::Position);
    for (std::uint16_t w : {x, y, z}) {
        out.push_back(static_cast<BYTE>(w));
        out.push_back(static_cast<BYTE>(w >> 8));
    }
    return out;
}

// Runs a position through the game's own packing, so expected messages hold the same rounded words
// as real ones. Comparing the unrounded floats with what arrived would fail on precision alone.
std::array<std::uint16_t, 3> Packed(const kvVector3& at) {
    std::array<std::uint16_t, 3> words{};
    PackPosition16(&at, &words[0], &words[1], &words[2]);
    return words;
}

// A floor at y 0 and a wall across x -80..-60.
std::string Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "brush 0 solid -1000 -16 -1000 1000 0 1000 w w w w w w\n"
           "brush 0 solid -80 0 -1000 -60 400 1000 w w w w w w\n";
}

// --- keys and frames

class SpectatorKeys : public ::testing::Test {
protected:
    // Input state, keyboard and tuning are shared by the whole process, so a value left by an
    // earlier test would steer this one. They are reset before and after each test, and the shared
    // host's record is emptied here.
    void SetUp() override {
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        GetSpectatorTuning() = SPECTATORTUNING{};
        TheHost().calls.clear();
    }
    void TearDown() override {
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        GetSpectatorTuning() = SPECTATORTUNING{};
    }
    // One frame: the poll clears the query flags, the actions go pending (and the keys
    // typed), the spectator reads them and updates; the dispatch then clears the table.
    void Frame(CTRLSPECTATOR& spectator, const std::vector<int>& actions = {}, const std::vector<int>& typed = {},
               float dt = kDt) {
        // The order matters. Flags of the last frame go first, then actions and typed keys are
        // set, then the spectator reads them and moves. An action or typed key lasts one frame and
        // must be passed again to count as held, while a key set through the platform keyboard
        // stays down until it is released.
        GetInputState().queryFlags = 0;
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        for (int key : typed) GetInputState().events[static_cast<std::size_t>(key)] = 1;
        spectator.OnInput();
        spectator.Update(now, dt);
        // The clock moves after the update, so the first frame runs at time 1.0 and the next at
        // 1.0 plus the first dt.
        now += dt;
        ResetKeyTables();
    }
    // Jump pressed in one frame and let go in the next: the mode moves on.
    void NextMode(CTRLSPECTATOR& spectator) {
        Frame(spectator, {InputAction::Jump});
        // The empty second frame is the release. Without it the press would still count as held
        // and a following Jump would not be seen as a new one.
        Frame(spectator);
    }
    float now = 1.0f;
};

// Adds a compiled world with other actors to the keyboard fixture. The base SetUp has to run
// first, since it clears the shared host that the context is then pointed at.
class SpectatorInWorld : public SpectatorKeys {
protected:
    void SetUp() override {
        SpectatorKeys::SetUp();
        world.context.isClient = 0;  // offline: Jump changes the mode
        world.context.host = &TheHost();
    }
    testsupport::ForcesActor* Candidate(std::uint32_t id, const kvVector3& at, std::uint16_t mask) {
        testsupport::ForcesActor* actor = world.Add(id, at, mask);
        // The box is 32 wide and 60 high with its base at the actor's position. For an actor at y
        // 0 the top is at 60, which is the camera height the follow test expects.
        if (actor) actor->SetBox(kvVector3{-16, 0, -16}, kvVector3{16, 60, 16});
        return actor;
    }
    testsupport::ForcesWorld world{Source(), false};
};

// --- the console variable and the hand-over of control

TEST_F(SpectatorKeys, TheExternalCameraIsSetOnlyWhenItWasOffAndPutBackAsFound) {
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT context{};
    context.commandParser = &parser;
    struct Case {
        double before;
        double during;
    };
    for (const Case c : {Case{0.0, 1.0}, Case{1.0, 1.0}, Case{2.0, 2.0}}) {
        SCOPED_TRACE(c.before);
        parser.SetVariable("ctrl_externalcam", c.before);
        {
            // The inner scope destroys the spectator before the variable is read again, so the
            // last check sees the restored value.
            const std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);
            ASSERT_NE(spectator, nullptr);
            EXPECT_EQ(parser.GetVariable("ctrl_externalcam"), c.during);
        }
        EXPECT_EQ(parser.GetVariable("ctrl_externalcam"), c.before);
    }
}

// Making the spectator sends two messages and destroying it two more, in a fixed order: control
// then input on the way in, input then control on the way out. The last one carries the earlier
// controller if that still exists, and otherwise has size 0 and no data.
TEST_F(SpectatorKeys, ControlGoesBackToThePlayerItCameFromAndANewOneIsAskedForWhenThatIsGone) {
    HOSTCONTEXT context{};
    context.host = &TheHost();
    struct Case {
        const char* name;
        bool playerGone;  // the screen deleted the player while the spectator flew
        bool noPlayer;
    };
    for (const Case c : {Case{"back", false, false}, Case{"gone", true, false}, Case{"none", false, true}}) {
        SCOPED_TRACE(c.name);
        auto player = std::make_unique<Player>(&context);
        CTRLACTOR* const playerCtrl = player.get();
        context.controlledActor = c.noPlayer ? nullptr : player.get();
        TheHost().calls.clear();
        std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);
        ASSERT_NE(spectator, nullptr);
        // Control and input messages name different base parts of the same spectator, with
        // different addresses. Both are taken now because the checks after the reset still need
        // them for comparison.
        CTRLACTOR* const self = spectator.get();
        INPUTOBJECT* const input = spectator.get();
        ASSERT_EQ(TheHost().calls.size(), 2u);
        EXPECT_EQ(TheHost().calls[0].id, 10101u);
        EXPECT_EQ(TheHost().calls[0].size, 8u);
        EXPECT_EQ(TheHost().calls[0].pointer, static_cast<void*>(self));
        EXPECT_EQ(TheHost().calls[1].id, 10005u);
        EXPECT_EQ(TheHost().calls[1].pointer, static_cast<void*>(input));
        EXPECT_EQ(spectator->GetPreviousController(), c.noPlayer ? nullptr : playerCtrl);

        // Deleting the controller is all it takes: nothing tells the spectator.
        if (c.playerGone) {
            // The recording host stores messages without acting on them, so the test makes the
            // spectator the controlled actor itself. Once the spectator is destroyed that entry
            // has to be null again, which the last check of the loop confirms.
            context.controlledActor = spectator.get();
            player.reset();
            EXPECT_EQ(spectator->GetPreviousController(), nullptr);
        }
        spectator.reset();
        ASSERT_EQ(TheHost().calls.size(), 4u);
        EXPECT_EQ(TheHost().calls[2].id, 10006u);
        EXPECT_EQ(TheHost().calls[2].pointer, static_cast<void*>(input));
        EXPECT_EQ(TheHost().calls[3].id, 10101u);
        if (c.playerGone || c.noPlayer) {
            EXPECT_EQ(TheHost().calls[3].size, 0u) << "asks the screen for a new controller";
            EXPECT_FALSE(TheHost().calls[3].hasData);
        } else {
            EXPECT_EQ(TheHost().calls[3].size, 8u);
            EXPECT_EQ(TheHost().calls[3].pointer, static_cast<void*>(playerCtrl));
        }
        if (c.playerGone) {
            EXPECT_EQ(context.controlledActor, nullptr);
        }
    }
}

// A current spectator that is deleted has to clear the context's controlled actor, or the context
// would keep a pointer to freed memory. The interface checks compare with each exact base part,
// and a kind it does not offer gives null.
TEST_F(SpectatorKeys, ASpectatorThatIsTheCurrentPlayerIsNoLongerOneWhenItGoes) {
    HOSTCONTEXT context{};
    context.host = &TheHost();
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);
    ASSERT_TRUE(spectator->MakeCurrent());
    EXPECT_TRUE(spectator->IsCurrent());
    EXPECT_EQ(spectator->QueryInterface(WAINTERFACE_CTRLACTOR), static_cast<CTRLACTOR*>(spectator.get()));
    EXPECT_EQ(spectator->QueryInterface(WAINTERFACE_ACTOR), static_cast<BASEWORLDACTOR*>(spectator.get()));
    EXPECT_EQ(spectator->QueryInterface(4), nullptr);
    spectator.reset();
    EXPECT_EQ(context.controlledActor, nullptr) << "the screen would delete it a second time";
}

// --- the follow search

TEST_F(SpectatorInWorld, FollowVisitsTheNextIdsThatArePlayersWrapsAtTheEndAndNeverStaysOnItsTarget) {
    Candidate(7, {0, 0, 0}, WATYPE_PLAYER);
    Candidate(9, {300, 0, 300}, 0x08);  // not a player: skipped
    Candidate(12, {500, 0, 0}, WATYPE_SPECTATOR);
    Candidate(1021, {600, 0, 600}, WATYPE_PLAYER | WATYPE_SPECTATOR);
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&world.context, {0, 300, 500});
    ASSERT_TRUE(spectator->AddToWorld());

    NextMode(*spectator);
    ASSERT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Follow);
    EXPECT_EQ(spectator->GetTarget(), 7u) << "from 1 up with no target";
    // Left of the target the wall blocks every point, below it the floor; the first free
    // point is straight behind on -z, and the camera looks from there at the target's top.
    const kvVector3 at = spectator->GetPosition();
    EXPECT_NEAR(at.X, 0.0f, 0.01f);
    EXPECT_NEAR(at.Y, 60.0f, 0.01f);
    EXPECT_NEAR(at.Z, -150.0f, 0.01f);
    // Yaw 180 looks along +z, from z -150 towards the target at the origin. Pitch is 0 because the
    // camera stands at 60, level with the top of the target's box.
    EXPECT_NEAR(spectator->GetAngles().Y, 180.0f, 0.01f);
    EXPECT_NEAR(spectator->GetAngles().X, 0.0f, 0.01f);

    Frame(*spectator);  // the search's latch lets go
    // The search starts after the current target, which is 7 here. From 1021 it finds nothing
    // higher and comes round to 7 again.
    const std::uint32_t order[] = {12, 1021, 7, 12};
    for (const std::uint32_t expected : order) {
        Frame(*spectator, {InputAction::Shoot});
        EXPECT_EQ(spectator->GetTarget(), expected);
        // Passing Shoot again without a frame in between means the button is still held, so the
        // target must not change. The empty frame that follows releases it for the next press.
        Frame(*spectator, {InputAction::Shoot});
        EXPECT_EQ(spectator->GetTarget(), expected) << "once per press";
        Frame(*spectator);
    }

    // Nearer stops at 30, farther at 1000: the distance, not the camera, moves.
    for (int i = 0; i < 40; ++i) Frame(*spectator, {InputAction::Forward});
    // The value is the shared tuning and not a field of this spectator. Going from 30 back up to
    // 1000 within 250 frames needs a step of at least 3.88 a frame.
    EXPECT_FLOAT_EQ(GetSpectatorTuning().followDistance, 30.0f);
    for (int i = 0; i < 250; ++i) Frame(*spectator, {InputAction::Back});
    EXPECT_FLOAT_EQ(GetSpectatorTuning().followDistance, 1000.0f);
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Follow);

    // The last press left 12 as the target, so this removes the actor being followed. Queueing
    // alone leaves it in the world; the flush takes it out, and the next frame's update finds the
    // target missing.
    world.world->QueueRemoveActor(world.world->GetActor(12));
    world.world->FlushRemovals();
    Frame(*spectator);
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Free) << "its target vanished";
    EXPECT_EQ(spectator->GetTarget(), CTRLSPECTATOR::NoTarget);
    // The spectator was put into the world directly and still belongs to the unique_ptr, so the
    // test takes it out of the world itself before it is deleted.
    spectator->RemoveFromWorld();
}

// An empty search ends in free flight with no target, whether it runs on entering follow mode or
// on Shoot. In the second half, 40 is both the target and the sole candidate, and since a search
// does not return its own target, following ends instead of staying on 40.
TEST_F(SpectatorInWorld, FollowEndsWhenTheSearchFindsNoOtherPlayer) {
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&world.context, {0, 300, 500});
    NextMode(*spectator);
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Free) << "nobody to follow";
    EXPECT_EQ(spectator->GetTarget(), CTRLSPECTATOR::NoTarget);

    Candidate(40, {500, 0, 500}, WATYPE_PLAYER);
    Frame(*spectator);
    NextMode(*spectator);
    ASSERT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Follow);
    EXPECT_EQ(spectator->GetTarget(), 40u);
    Frame(*spectator);
    Frame(*spectator, {InputAction::Shoot});
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Free) << "the only player is the one it follows";
    EXPECT_EQ(spectator->GetTarget(), CTRLSPECTATOR::NoTarget);
}

TEST_F(SpectatorInWorld, OnAClientJumpChangesNoMode) {
    // This player has to be there for the test to mean anything. With nobody to follow, a Jump
    // that was obeyed would fall back to free flight and look the same as one that was ignored.
    Candidate(7, {0, 0, 0}, WATYPE_PLAYER);
    world.context.isClient = 1;
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&world.context, {0, 300, 500});
    NextMode(*spectator);
    NextMode(*spectator);
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Free);
}

// --- the view

TEST_F(SpectatorKeys, PitchStopsAtSeventyAndYawStaysWithinAFullTurn) {
    struct Case {
        float pitch, yaw;      // at the start
        float mouseX, mouseY;  // this frame's movement
        float wantPitch, wantYaw;
    };
    // Yaw turns by 0.12 degrees for each mouse unit, against the sign of the movement: 100 units
    // take 10 to -2, which wraps to 358, and -25 units take 359 to 362, which wraps to 2. Pitch is
    // clamped instead of wrapped, and a downward mouse movement lowers it.
    const Case cases[] = {
        {0, 0, 0, 1000, -70, 0},         // down as far as it goes
        {0, 0, 0, -1000, 70, 0},         // and up
        {69.9f, 0, 0, -1, 70, 0},        // reaching 70 exactly stops there
        {-70, 0, 0, 0, -70, 0},
        {0, 360, 0, 0, 0, 0},            // a full turn is none
        {0, -0.00005f, 0, 0, 0, -0.00005f},  // within the tolerance
        {0, 10, 100, 0, 0, 358},         // 10 - 12 wraps
        {0, 359, -25, 0, 0, 2},          // 359 + 3 wraps
    };
    HOSTCONTEXT context{};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.yaw << " " << c.mouseX << " " << c.mouseY);
        std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context, {0, 100, 0}, {c.pitch, c.yaw, 0});
        GetInputState().mouseX = c.mouseX;
        GetInputState().mouseY = c.mouseY;
        Frame(*spectator);
        EXPECT_NEAR(spectator->GetAngles().X, c.wantPitch, 1e-4f);
        EXPECT_NEAR(spectator->GetAngles().Y, c.wantYaw, 1e-4f);
        GetInputState().mouseX = GetInputState().mouseY = 0;
    }
}

TEST_F(SpectatorKeys, FreeFlightMovesAlongTheViewAtTheSpeedAndPageKeysLiftAndLower) {
    HOSTCONTEXT context{};
    // Yaw 90 looks along -x.
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context, {0, 100, 0}, {0, 90, 0});
    // Half a second at the default 160 a second is 80 units, all of them along -x.
    Frame(*spectator, {InputAction::Forward}, {}, 0.5f);
    EXPECT_NEAR(spectator->GetPosition().X, -80.0f, 0.01f) << "160 a second for half a second";
    EXPECT_NEAR(spectator->GetPosition().Z, 0.0f, 0.01f);
    // Platform keys stay down from frame to frame. With both held the camera rises 80, from 100 to
    // 180. After Page Up is released Page Down is still held, and a quarter second lowers it by 40
    // to 140.
    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyPageUp, true);
    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyPageDown, true);
    Frame(*spectator, {}, {}, 0.5f);
    EXPECT_NEAR(spectator->GetPosition().Y, 180.0f, 0.01f) << "Page Up wins";
    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyPageUp, false);
    Frame(*spectator, {}, {}, 0.25f);
    EXPECT_NEAR(spectator->GetPosition().Y, 140.0f, 0.01f);
    EXPECT_EQ(spectator->GetInputFlags(), CTRLSPECTATOR::InputAlways | CTRLSPECTATOR::InputDown);
}

// --- the tuning values

TEST_F(SpectatorKeys, TuningStepsStopAtTheirLimitsAndTheLowerKeyWinsAFrameWithBoth) {
    HOSTCONTEXT context{};
    struct Case {
        std::vector<int> typed;
        int frames;
        // A pointer to member lets one loop check three different tuning fields, each row naming
        // the one its keys change.
        float SPECTATORTUNING::*value;
        float want;
    };
    const Case cases[] = {
        {{'1'}, 40, &SPECTATORTUNING::speed, 20.0f},
        {{'2'}, 100, &SPECTATORTUNING::speed, 500.0f},
        {{'1', '2'}, 1, &SPECTATORTUNING::speed, 155.0f},
        {{'3'}, 40, &SPECTATORTUNING::blend, 0.002f},
        {{'4'}, 400, &SPECTATORTUNING::blend, 0.7f},
        {{'3', '4'}, 1, &SPECTATORTUNING::blend, 0.068f},
        {{'5'}, 400, &SPECTATORTUNING::rollover, 0.36f},
        {{'6'}, 400, &SPECTATORTUNING::rollover, 7.2f},
        {{'5', '6'}, 1, &SPECTATORTUNING::rollover, 3.59f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << char(c.typed[0]) << " x" << c.frames);
        // The values outlive a spectator, so each row has to start from the defaults. The block
        // after the loop relies on that same lifetime: one '2' by the first spectator leaves 165
        // for the second.
        GetSpectatorTuning() = SPECTATORTUNING{};
        std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);
        for (int i = 0; i < c.frames; ++i) Frame(*spectator, {}, c.typed);
        EXPECT_NEAR(GetSpectatorTuning().*c.value, c.want, 1e-5f);
    }
    // One set for the program: the next spectator flies at what the last one left.
    GetSpectatorTuning() = SPECTATORTUNING{};
    {
        std::unique_ptr<CTRLSPECTATOR> first = Make(&context);
        Frame(*first, {}, {'2'});
    }
    std::unique_ptr<CTRLSPECTATOR> second = Make(&context);
    EXPECT_FLOAT_EQ(GetSpectatorTuning().speed, 165.0f);
}

// PostFrame writes its text into the engine's line list. F1 is a switch: the first press adds four
// lines above the mark, making five, and the next press takes them away.
TEST_F(SpectatorKeys, F1ShowsTheTuningValuesAndTheMarkIsAlwaysPrinted) {
    testsupport::TestGenMgr manager;
    HOSTCONTEXT context{};
    context.engineManager = &manager;
    const std::int32_t savedHeight = ScreenHeight;
    ScreenHeight = 240;
    kvEngine* engine = manager.GetEngine();
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);

    // The list keeps lines from earlier calls, so the count is set to zero before each PostFrame
    // whose output is counted.
    engine->TextLineCount = 0;
    EXPECT_TRUE(spectator->PostFrame(0.0f, 1.0f));
    ASSERT_EQ(engine->TextLineCount, 1);
    EXPECT_STREQ(engine->TextLines[0].Text, ".w-");
    EXPECT_EQ(engine->TextLines[0].Y, 233);

    Frame(*spectator, {}, {CTRLSPECTATOR::KeyParameters});
    ASSERT_TRUE(spectator->GetParameterDisplay());
    engine->TextLineCount = 0;
    EXPECT_TRUE(spectator->PostFrame(0.0f, 1.0f));
    ASSERT_EQ(engine->TextLineCount, 5);
    struct Line {
        int x, y;
        const char* text;
    };
    const Line lines[] = {{10, 10, "F1 - enable/disable param display"},
                          {10, 30, "1/2 - decrease/increase speed (160.000)"},
                          {10, 40, "3/4 - decrease/increase motion blend factor (0.070)"},
                          {10, 50, "5/6 - decrease/increase rollover speed (3.600)"},
                          {0, 233, ".w-"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(engine->TextLines[static_cast<std::size_t>(i)].Text, lines[i].text);
        EXPECT_EQ(engine->TextLines[static_cast<std::size_t>(i)].X, lines[i].x);
        EXPECT_EQ(engine->TextLines[static_cast<std::size_t>(i)].Y, lines[i].y);
    }
    Frame(*spectator, {}, {CTRLSPECTATOR::KeyParameters});
    EXPECT_FALSE(spectator->GetParameterDisplay());
    ScreenHeight = savedHeight;
}

TEST_F(SpectatorKeys, TOfflineMovesTheClockOnAnHourAlsoPastMidnight) {
    GAMECALENDAR calendar;
    HOSTCONTEXT context{};
    context.calendar = &calendar;
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context);
    // The clock is set in hundredths of a second, hence the factor 100. From 22:10:05 the first T
    // gives 23:10:05 with minutes and seconds kept, and the second gives hour 0.
    calendar.SetTimeOfDay((22 * 3600 + 10 * 60 + 5) * 100);
    Frame(*spectator, {}, {'T'});
    EXPECT_EQ(calendar.GetHour(), 23);
    EXPECT_EQ(calendar.GetMinute(), 10);
    EXPECT_EQ(calendar.GetSecond(), 5);
    Frame(*spectator, {}, {'T'});
    EXPECT_EQ(calendar.GetHour(), 0) << "a full day or more: the calendar's to roll";

    // The same key on a client leaves the hour at 10, because there the time comes from the
    // server.
    context.isClient = 1;  // the server keeps the clock
    calendar.SetTimeOfDay(10 * 3600 * 100);
    Frame(*spectator, {}, {'T'});
    EXPECT_EQ(calendar.GetHour(), 10);
}

TEST_F(SpectatorKeys, TheEyeStartsWhereTheSpectatorIsAndThenTrailsItsMoves) {
    HOSTCONTEXT context{};
    std::unique_ptr<CTRLSPECTATOR> spectator = Make(&context, {0, 100, 0}, {0, 90, 0});
    Frame(*spectator);
    // PreRender follows the update, as it moves the eye towards the camera position that the
    // update has just set. The first call puts the eye at the spectator itself, so the view does
    // not glide in from somewhere else.
    spectator->PreRender(now, kDt);
    kvTransform eye{};
    ASSERT_TRUE(spectator->GetEyeTransform(&eye));
    EXPECT_NEAR(eye.Translation.X, 0.0f, 1e-4f);
    EXPECT_NEAR(eye.Translation.Y, 100.0f, 1e-4f);
    for (int i = 0; i < 4; ++i) {
        Frame(*spectator, {InputAction::Forward});
        spectator->PreRender(now, kDt);
    }
    ASSERT_TRUE(spectator->GetEyeTransform(&eye));
    // Four frames of 8 units along -x bring the camera to about -32. The eye must lie strictly
    // between there and its start, which shows that it blends towards the camera without jumping
    // to it or standing still.
    const float flown = spectator->GetPosition().X;
    ASSERT_LT(flown, -30.0f);
    EXPECT_LT(eye.Translation.X, -0.5f) << "on its way";
    EXPECT_GT(eye.Translation.X, flown) << "behind the camera";
    EXPECT_NEAR(eye.Translation.Y, 100.0f, 1e-3f);
}

// --- Escape

TEST_F(SpectatorInWorld, EscapePressedAndReleasedQueuesOneRemovalAndTheUpdatesRunOnUntilItComes) {
    testsupport::RecordingSender sender;
    world.context.isClient = 1;
    world.context.sessionManager = &sender;
    // release() gives up the test's ownership, because the world owns the actor once AddActor
    // succeeds and deletes it on the flush.
    CTRLSPECTATOR* spectator = Make(&world.context, {0, 100, 0}, {0, 90, 0}).release();
    ASSERT_TRUE(world.world->AddActor(spectator));
    // Counts by comparing whole messages, since the same sender also collects the position reports
    // that a client's spectator sends as it flies.
    auto removals = [&] {
        int n = 0;
        for (const testsupport::SentMessage& m : sender.sent) n += m.bytes == Report(kId, SpectatorMessage::Removal);
        return n;
    };

    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyEscape, true);
    Frame(*spectator);
    Frame(*spectator);
    EXPECT_FALSE(spectator->IsRemovalQueued()) << "held, not yet let go";
    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyEscape, false);
    Frame(*spectator);
    EXPECT_TRUE(spectator->IsRemovalQueued());
    // Read after the release frame, so only movement made while the removal is already queued
    // counts. Three frames forward are about 24 units, well past the 1 unit asked for.
    const float x = spectator->GetPosition().X;
    for (int i = 0; i < 3; ++i) Frame(*spectator, {InputAction::Forward});
    EXPECT_LT(spectator->GetPosition().X, x - 1.0f) << "it flies on until the world removes it";
    // The server is told when the spectator is actually destroyed. Queueing sends nothing, the
    // first flush sends one removal, and a second flush has nothing left to send.
    EXPECT_EQ(removals(), 0);
    world.world->FlushRemovals();
    EXPECT_EQ(world.world->GetActor(kId), nullptr);
    EXPECT_EQ(removals(), 1);
    world.world->FlushRemovals();
    EXPECT_EQ(removals(), 1);
    // The sender is a local of this test and goes before the fixture's world does, so the context
    // must not keep pointing at it.
    world.context.sessionManager = nullptr;
}

// --- the camera paths

class SpectatorPaths : public SpectatorInWorld {
protected:
    // Makes a set of flights, saves it, wraps the saved bytes in a description file and lets the
    // world load that. The spectator therefore flies the set the world owns, and not a copy the
    // test made.
    void SetUp() override {
        SpectatorInWorld::SetUp();
        // 32 empty flights in the description file's camera chunk.
        CAMERASET* made = CAMERASET::Create("paths.bsp");
        ASSERT_EQ(CAMERASET::LoadFromWorld(made, "paths.bsp"), 1);
        ASSERT_EQ(CAMERASET::Save(made), 1);
        CAMERASET::Free(&made);
        const std::string cameras = testfiles::ReadFile(world.logs / "paths.cam");
        std::string file;
        // Writes each number low byte first, whatever the byte order of the machine.
        auto u32 = [&file](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        u32(8);
        u32(0x000FCFCF);
        u32(0);
        u32(12);
        u32(0x0000FFCF);
        u32(4);
        // The length has to match the camera bytes appended straight after it, so it is taken from
        // the file that was just read.
        u32(static_cast<std::uint32_t>(cameras.size()));
        file += cameras;
        testfiles::WriteFile(world.logs / "paths.dat", file);
        ASSERT_TRUE(world.world->LoadWorldDesc("paths.dat"));
        // The world owns this set. The fixture borrows the pointer and must not free it.
        set = world.world->GetCameraSet();
        ASSERT_NE(set, nullptr);
    }
    // Flight n becomes a straight line from the origin to (100, 0, 0) over the length.
    void Fly(int n, float length) {
        // The slot already holds a motion, which has to be destroyed before the pointer is
        // overwritten or it would leak.
        kvMotion_Destroy(&set->motions[n]);
        set->motions[n] = kvMotion_Create(0);
        kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
        // The rotation is the identity in both keys, so only the translation changes. That makes x
        // equal to 100 times the played share of the length, which lets the tests turn a path time
        // straight into a position.
        kvTransform key{1, 0, 0, 0, 1, 0, 0, 0, 1, {0, 0, 0}};
        ASSERT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, 0.0f, &key));
        key.Translation = kvVector3{100, 0, 0};
        ASSERT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, length, &key));
        ASSERT_TRUE(kvMotion_AddPath(set->motions[n], path, nullptr, nullptr));
        // The path is still played after this handle is given up, so the motion does not depend on
        // it.
        kvPath_Destroy(&path);
    }
    // Free flight, then following the one player, then the paths.
    std::unique_ptr<CTRLSPECTATOR> IntoPaths() {
        // Jump goes from free flight through follow mode to the paths. Without a player, follow
        // mode would drop back to free flight and the paths would never be reached.
        Candidate(7, {500, 0, 500}, WATYPE_PLAYER);
        std::unique_ptr<CTRLSPECTATOR> spectator = Make(&world.context, {0, 300, 0});
        NextMode(*spectator);
        EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Follow);
        // An empty frame, so that nothing counts as held when the second Jump comes.
        Frame(*spectator);
        NextMode(*spectator);
        EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Path);
        return spectator;
    }
    CAMERASET* set = nullptr;
};

TEST_F(SpectatorPaths, ThePathCounterRunsToThirtyAndWrapsAndShootTakesTheNextPlayablePath) {
    Fly(2, 1.0f);
    Fly(5, 0.05f);  // too short to play
    std::unique_ptr<CTRLSPECTATOR> spectator = IntoPaths();
    EXPECT_EQ(spectator->GetCurrentPath(), set->motions[2]);
    // Flights 0 and 1 are empty, 2 is the first that plays, and the counter then points one past
    // it.
    EXPECT_EQ(spectator->GetPathCounter(), 3);

    // From 3 the thirty tries are 3 ... 30, 0 and 1: flight 2 is not among them, and 31
    // is never tried.
    Fly(31, 1.0f);
    // 3 to 30 are 28 tries, and 0 and 1 complete the thirty, which leaves the counter at 2. Flight
    // 5 is among them but is passed over for its length of 0.05, and 31 would play but lies beyond
    // the wrap.
    Frame(*spectator, {InputAction::Shoot});
    EXPECT_EQ(spectator->GetCurrentPath(), nullptr);
    EXPECT_EQ(spectator->GetPathCounter(), 2);
    const kvVector3 held = spectator->GetPosition();
    // This frame also releases Shoot, so the next press counts as a new one. That press starts at
    // 2, finds the flight at once and moves the counter to 3.
    Frame(*spectator);
    EXPECT_EQ(spectator->GetPosition().X, held.X) << "no path: the camera stays";
    Frame(*spectator, {InputAction::Shoot});
    EXPECT_EQ(spectator->GetCurrentPath(), set->motions[2]);
    EXPECT_EQ(spectator->GetPathCounter(), 3);
    NextMode(*spectator);
    EXPECT_EQ(spectator->GetMode(), CTRLSPECTATOR::Mode::Path) << "path mode lasts";
}

TEST_F(SpectatorPaths, ThePathPlaysFromItsStartAndClearsThePathReplayFlagWhenItWraps) {
    Fly(0, 1.0f);
    std::unique_ptr<CTRLSPECTATOR> spectator = IntoPaths();
    ASSERT_EQ(spectator->GetCurrentPath(), set->motions[0]);
    // Set after the path has begun, so that the later change to 0 can be put down to the wrap. The
    // two frames before the wrap leave it at 1.
    world.context.cameraModeFlag = 1;
    Frame(*spectator, {}, {}, 0.25f);
    Frame(*spectator, {}, {}, 0.5f);
    // 0.25 and 0.5 add up to 0.75 because the path still stood at 0 when IntoPaths returned. On a
    // flight of length 1 that puts the camera at x 75.
    EXPECT_NEAR(spectator->GetPathTime(), 0.75f, 1e-5f);
    EXPECT_NEAR(spectator->GetPosition().X, 75.0f, 0.5f);
    EXPECT_EQ(world.context.cameraModeFlag, 1);
    Frame(*spectator, {}, {}, 0.5f);
    // 0.75 + 0.5 is 1.25, and taking off the length of 1 leaves 0.25, or x 25. The overshoot is
    // kept, so playback does not lose time at each turn.
    EXPECT_NEAR(spectator->GetPathTime(), 0.25f, 1e-5f) << "wrapped";
    EXPECT_NEAR(spectator->GetPosition().X, 25.0f, 0.5f);
    EXPECT_EQ(world.context.cameraModeFlag, 0);
    kvTransform eye{};
    EXPECT_TRUE(spectator->GetPlacement(&eye));
    EXPECT_NEAR(eye.Translation.X, 25.0f, 0.5f);

    platform::testing::SetKeyDown(CTRLSPECTATOR::KeyRestartPath, true);
    // Restarting sets the time to 0 before this frame's 0.1 is added. Without the restart it would
    // read 0.35.
    Frame(*spectator, {}, {}, 0.1f);
    EXPECT_NEAR(spectator->GetPathTime(), 0.1f, 1e-5f) << "F starts the path again";
}

// --- what a client tells the server

TEST(SpectatorReports, OnlyAClientSendsItsPositionAndItsRemovalToTheServer) {
    struct Role {
        const char* name;
        BYTE isServer, isClient;
    };
    for (const Role role : {Role{"offline", 0, 0}, Role{"server", 1, 0}, Role{"client", 0, 1}}) {
        SCOPED_TRACE(role.name);
        testsupport::RecordingSender sender;
        HOSTCONTEXT context{};
        context.isServer = role.isServer;
        context.isClient = role.isClient;
        context.sessionManager = &sender;
        auto spectator = std::make_unique<CTRLSPECTATOR>(&context, kId, Record({10, 20, 30}, {0, 0, 0}));
        spectator->Update(2.0f, kDt);
        // Comes 0.2 seconds after the first report, within the half second that must pass between
        // two. That is why a client ends with two messages and not three.
        spectator->Update(2.2f, kDt);
        spectator.reset();
        if (!role.isClient) {
            EXPECT_TRUE(sender.sent.empty());
            continue;
        }
        ASSERT_EQ(sender.sent.size(), 2u);
        EXPECT_EQ(sender.sent[1].bytes, Report(kId, SpectatorMessage::Removal));
        EXPECT_EQ(sender.sent[1].stations, Bytes{255});
        EXPECT_EQ(sender.sent[1].byte, 60);
        // The two reports differ in how they are sent: the removal is guaranteed, as it is sent
        // once, while a lost position is made good by the next one.
        EXPECT_EQ(sender.sent[1].flags, 4) << "guaranteed";
        const auto words = Packed({10, 20, 30});
        EXPECT_EQ(sender.sent[0].bytes, PositionReport(kId, words[0], words[1], words[2]));
        EXPECT_EQ(sender.sent[0].stations, Bytes{255});
        EXPECT_EQ(sender.sent[0].byte, 60);
        EXPECT_EQ(sender.sent[0].flags, 0) << "unguaranteed";
    }
}

class SpectatorOverLoopback : public testsupport::WinsockTest {
protected:
    // The order is fixed: the peer must be open before the client can join with its address, port
    // and token, and the world gets the session only when the connected notice has arrived. A
    // spectator made earlier would have no connection to report through.
    void SetUp() override {
        WinsockTest::SetUp();
        GetSpectatorTuning() = SPECTATORTUNING{};
        GetInputState() = INPUTSTATE{};
        peerOwned = std::make_unique<testsupport::WorldServerPeer>();
        ASSERT_TRUE(peer().IsOpen());
        ASSERT_TRUE(client.Init(nullptr));
        ASSERT_TRUE(client.JoinProxySession(&screen, peer().Address(), peer().Port(), 0, peer().Token().data(), 8, 0));
        ASSERT_TRUE(Pump([&] { return screen.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }));
        world.context.isClient = 1;
        world.context.sessionManager = &client;
    }
    void TearDown() override {
        // The actors go while the session is still open, because a client's spectator sends its
        // removal from its destructor. Only then are the client and the peer closed.
        world.world->ForEachActor([&](BASEWORLDACTOR* actor) { world.world->QueueRemoveActor(actor); });
        world.world->FlushRemovals();
        client.CloseSession();
        client.Shutdown();
        peerOwned.reset();
        // The client is declared after the world and so is destroyed before it. Clearing the
        // pointer keeps the world's own destruction from reaching a client that is gone.
        world.context.sessionManager = nullptr;
        GetInputState() = INPUTSTATE{};
        WinsockTest::TearDown();
    }
    // The client handles network traffic only when polled, so waiting means polling until the
    // condition holds or the time runs out. False means it ran out, which the callers turn into a
    // failure.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    }
    testsupport::WorldServerPeer& peer() { return *peerOwned; }

    static constexpr CREATORMAKER makers_[] = {&MakeWorldActorCreator};
    testsupport::ScopedRegistry registry_{makers_};  // the world makes actors through it
    testsupport::ForcesWorld world{Source(), false};
    std::unique_ptr<testsupport::WorldServerPeer> peerOwned;
    testsupport::JoiningClient client;
    testsupport::RecordingReceiver screen;
};

// The wandering player is a controller of this machine: a server's class-44 update,
// however well formed (the 40-byte name record), never makes one on the client.
TEST_F(SpectatorOverLoopback, AServersClass44UpdateMakesNoControllerOnTheClient) {
    constexpr std::uint32_t dummyId = 77;
    ASSERT_TRUE(peer().SendDummyUpdate(dummyId, "Drifter"));
    ASSERT_TRUE(Pump([&] {
        for (const auto& m : screen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == 17) return true;
        return false;
    }));
    int updates = 0;
    for (const auto& m : screen.Messages()) {
        if (m.bytes.empty() || m.bytes[0] != 17) continue;
        ++updates;
        // Type, four id bytes, class and the 40-byte record make 46 bytes, so the update is
        // complete and cannot be turned away for its length.
        EXPECT_EQ(m.bytes.size(), 1u + 4u + 1u + 40u);
        // NETMESSAGE takes a pointer to writable bytes, so it gets a copy and the recorded message
        // stays as it arrived.
        Bytes copy = m.bytes;
        NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.data(), m.station};
        world.world->ProcessNetMessage(&message);
    }
    // Makes sure that an update was really handed to the world. Without this the missing actor
    // below could simply mean that nothing had arrived.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(world.world->GetActor(dummyId), nullptr);
}

TEST_F(SpectatorOverLoopback, TheServersSpectatorUpdateMakesTheClientsWhichReportsEveryHalfSecondAtMostAndItsRemoval) {
    // The words lie close to 0x8000 on both sides. The expected position comes from the game's own
    // unpacking, which leaves the scale to that function.
    const std::array<std::uint16_t, 3> start{0x8000 + 100, 0x8000 + 200, 0x8000 - 50};
    ASSERT_TRUE(peer().SendSpectatorUpdate(kId, start));
    ASSERT_TRUE(Pump([&] {
        for (const auto& m : screen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == 17) return true;
        return false;
    }));
    for (const auto& m : screen.Messages()) {
        if (m.bytes.empty() || m.bytes[0] != 17) continue;
        Bytes copy = m.bytes;
        NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.data(), m.station};
        world.world->ProcessNetMessage(&message);
    }
    auto* spectator = dynamic_cast<CTRLSPECTATOR*>(world.world->GetActor(kId));
    ASSERT_NE(spectator, nullptr) << "made from the 6-byte record";
    kvVector3 expected{};
    UnpackPosition16(start[0], start[1], start[2], &expected);
    EXPECT_FLOAT_EQ(spectator->GetPosition().X, expected.X);
    EXPECT_FLOAT_EQ(spectator->GetPosition().Y, expected.Y);
    EXPECT_FLOAT_EQ(spectator->GetPosition().Z, expected.Z);

    // Twelve frames a quarter second apart, flying on: a report on the first, then only
    // when more than half a second has passed, every third frame.
    std::vector<std::array<std::uint16_t, 3>> reported;
    float t = 10.0f;
    for (int frame = 0; frame < 12; ++frame) {
        GetInputState().queryFlags = 0;
        INPUTOBJECT::SetKeyDown(InputAction::Forward);
        spectator->OnInput();
        spectator->Update(t, 0.25f);
        // Packed after Update, since a report carries the position reached in that same frame.
        // Frame 2 comes exactly 0.5 after frame 0, which is not more than half a second, so frame
        // 3 is the next to report. Twelve frames give four reports, from frames 0, 3, 6 and 9.
        if (frame % 3 == 0) reported.push_back(Packed(spectator->GetPosition()));
        t += 0.25f;
    }
    // Destroying the spectator adds the removal as the fifth message. FlushSend then pushes out
    // what the client still holds, as nothing polls it while the test waits on the peer.
    world.world->QueueRemoveActor(spectator);
    world.world->FlushRemovals();
    client.FlushSend();
    ASSERT_TRUE(peer().WaitFor([&] { return peer().SpectatorReports().size() >= 5; }))
        << peer().SpectatorReports().size();

    const auto reports = peer().SpectatorReports();
    // The wait ends at five or more, so the exact count is checked separately to catch a report
    // too many.
    ASSERT_EQ(reports.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].actor, kId);
        EXPECT_EQ(reports[i].kind, SpectatorMessage::Position);
        EXPECT_EQ(reports[i].size, 12u);
        ASSERT_TRUE(reports[i].position);
        EXPECT_EQ(*reports[i].position, reported[i]);
    }
    // If the spectator had stood still, every comparison above would hold even for a position that
    // was never refreshed.
    EXPECT_NE(reported[0], reported[1]) << "it moved";
    EXPECT_EQ(reports[4].actor, kId);
    EXPECT_EQ(reports[4].kind, SpectatorMessage::Removal);
    EXPECT_EQ(reports[4].size, 6u);
    EXPECT_EQ(peer().JunkSpectatorReports(), 0);
}

// --- the server's spectator

class SpectatorServer : public ::testing::Test {
protected:
    // Sets the server role and puts the owner, actor 3, into the world before any spectator is
    // made. A spectator looks up its owner both when it is made and when it is destroyed.
    void SetUp() override {
        world.context.isClient = 0;
        world.context.isServer = 1;
        world.context.sessionManager = &sender;
        owner = new Player(&world.context);
        owner->SetId(kId & 0x3FF);
        ASSERT_TRUE(world.world->AddActor(owner));
    }
    // The sender is declared after the world and destroyed before it, so the context lets go of it
    // first.
    void TearDown() override { world.context.sessionManager = nullptr; }
    // Counts the log line by searching on from one character past each match. The log grows over
    // the whole test, so callers compare the counts before and after a step instead of the total.
    int Corrupted() const {
        const std::string log = world.logs.ErrorLog();
        int n = 0;
        for (std::size_t at = log.find("WA : Update Message corrupted"); at != std::string::npos;
             at = log.find("WA : Update Message corrupted", at + 1))
            ++n;
        return n;
    }
    testsupport::ForcesWorld world{Source(), false};
    testsupport::RecordingSender sender;
    Player* owner = nullptr;  // the world's
};

// Both classes tell the owner, with the same code and the spectator's id as the four-byte payload.
// Coming and going are not told apart in the message, so the owner gets two equal ones.
TEST_F(SpectatorServer, TheOwnerIsToldWhenItsSpectatorComesAndGoes) {
    for (const bool serverSide : {true, false}) {
        SCOPED_TRACE(serverSide ? "server's" : "made on a server");
        owner->messages.clear();
        {
            std::unique_ptr<COMPONENT> spectator;
            if (serverSide) {
                spectator = std::make_unique<SRVSPECTATOR>(&world.context, kId, Record({1, 2, 3}, {}));
            } else {
                spectator = std::make_unique<CTRLSPECTATOR>(&world.context, kId, Record({1, 2, 3}, {}));
            }
            ASSERT_EQ(owner->messages.size(), 1u);
        }
        ASSERT_EQ(owner->messages.size(), 2u);
        for (const Player::Message& m : owner->messages) {
            EXPECT_EQ(m.code, 179u);
            EXPECT_EQ(m.size, 4);
            EXPECT_EQ(m.first, kId);
        }
    }
}

TEST_F(SpectatorServer, ReportsMoveOrRemoveItOnlyFromItsOwnersStationAndShortOnesChangeNothing) {
    auto* kept = new SRVSPECTATOR(&world.context, kId, Record({1, 2, 3}, {}));
    ASSERT_TRUE(world.world->AddActor(kept));
    // Far from the start at (1, 2, 3), so a move that was wrongly accepted would show in x and z.
    const auto there = Packed({400, 50, -300});
    const Bytes position = PositionReport(kId, there[0], there[1], there[2]);
    const Bytes removal = Report(kId, SpectatorMessage::Removal);
    struct Case {
        const char* name;
        Bytes bytes;
        BYTE station;
        bool handled;
        bool moves;
        int corrupted;  // lines logged
    };
    // The return value says whether the message was meant for this class, not whether it was
    // obeyed: cut and foreign reports return true and change nothing. A line is logged for the two
    // short ones, which lack the kind byte or the last byte of z. A well-formed report from
    // another station is dropped without one.
    const Case cases[] = {
        {"another type", Bytes{17, 3, 0x2C, 1, 0, 46}, 3, false, false, 0},
        {"empty", Bytes{}, 3, false, false, 0},
        {"no class", Bytes(position.begin(), position.begin() + 5), 3, true, false, 1},
        {"cut position", Bytes(position.begin(), position.begin() + 11), 3, true, false, 1},
        {"foreign position", position, 7, true, false, 0},
        {"foreign removal", removal, 4, true, false, 0},
        {"other class", Report(kId, 9), 3, true, false, 0},
        {"position", position, 3, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each row, so the result of one case cannot hide what the next one does.
        kept->SetPosition(kvVector3{1, 2, 3});
        const int before = Corrupted();
        Bytes copy = c.bytes;
        NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.empty() ? nullptr : copy.data(), c.station};
        EXPECT_EQ(kept->OnUpdateMessage(&message), c.handled);
        const kvVector3 at = kept->GetPosition();
        if (c.moves) {
            kvVector3 expected{};
            UnpackPosition16(there[0], there[1], there[2], &expected);
            EXPECT_EQ(at.X, expected.X);
            EXPECT_EQ(at.Z, expected.Z);
        } else {
            EXPECT_EQ(at.X, 1.0f);
            EXPECT_EQ(at.Z, 3.0f);
        }
        EXPECT_EQ(Corrupted() - before, c.corrupted);
        // A removal that was wrongly accepted would only be queued at this point. The flush
        // carries it out, so that the lookup below can notice it.
        world.world->FlushRemovals();
        ASSERT_EQ(world.world->GetActor(kId), kept) << "nothing removed it";
    }
    EXPECT_EQ(kept->OnUpdateMessage(nullptr), false);

    Bytes copy = removal;
    NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.data(), 3};
    EXPECT_TRUE(kept->OnUpdateMessage(&message));
    // The flush deletes the spectator, so from here on it may only be looked up by id and not
    // reached through the old pointer.
    world.world->FlushRemovals();
    EXPECT_EQ(world.world->GetActor(kId), nullptr) << "its owner ended it";
}

TEST_F(SpectatorServer, ItsUpdateGoesToTheOwnersStationOnAServerOnly) {
    SRVSPECTATOR kept(&world.context, kId, Record({400, 50, -300}, {}));
    // The update time is stored as given, and the update sends nothing by itself: the one message
    // counted below comes from SendUpdate.
    kept.Update(7.5f, kDt);
    EXPECT_FLOAT_EQ(kept.GetLastUpdateTime(), 7.5f);
    // Asked for station 9, it still sends to 3, the owner taken from the id. The message is the
    // type, the id low byte first, class 46 and three packed words, 12 bytes in all.
    EXPECT_TRUE(kept.SendUpdate(9));
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto words = Packed({400, 50, -300});
    const Bytes expected{17, 0x03, 0x2C, 0x01, 0x00, 46, static_cast<BYTE>(words[0]), static_cast<BYTE>(words[0] >> 8),
                         static_cast<BYTE>(words[1]), static_cast<BYTE>(words[1] >> 8), static_cast<BYTE>(words[2]),
                         static_cast<BYTE>(words[2] >> 8)};
    EXPECT_EQ(sender.sent[0].bytes, expected);
    EXPECT_EQ(sender.sent[0].stations, Bytes{3}) << "the owner, whoever asked";
    EXPECT_EQ(sender.sent[0].flags, 4);

    world.context.isServer = 0;
    world.context.isClient = 1;
    // Off the server the call still reports success but sends nothing, so the count stays at one.
    EXPECT_TRUE(kept.SendUpdate(3));
    EXPECT_EQ(sender.sent.size(), 1u);
    // The server role is back before the spectator is destroyed at the end of the test, so it goes
    // in the role it was made in.
    world.context.isServer = 1;
    world.context.isClient = 0;
}

}  // namespace spectator_test
