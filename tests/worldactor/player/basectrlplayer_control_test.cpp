// The controller's frame: keys and mouse through the installed bindings into the input
// flags, the control record, jumps, impairment, seats, the weapon, the open container,
// the warp actions and the death message, on a player standing in a loaded world; the
// death message and the seat request also as the loopback world server receives them.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "host/objectlog.h"
#include "iface/baseiface.h"
#include "iface/sharedhudstate.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "platform/testing_keyboard.h"
#include "platform/win32/keyboard.h"
#include "tests/support/buildpaths.h"
#include "tests/support/fakeweapon.h"
#include "tests/support/recordingsender.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/testseat.h"
#include "tests/support/turnedsession.h"
#include "tests/support/waterworld.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/tppcamera.h"
#include "worldactor/weapon/weapon.h"

namespace {

// The id has a bit set above the low ten, so sender ids masked to 0x3FF come out as 5. The message
// tests expect the bytes 05 00 or the actor 5, and an unmasked id would not match them.
constexpr std::uint32_t basectrlplayer_control_test_Id = 0x1405;
// One frame is a fiftieth of a second. The frame counts in the timing tests are built on this: 40
// frames make 0.8 s and 51 make 1.02 s, so changing it moves those tests to the wrong side of
// their limits.
constexpr float basectrlplayer_control_test_Dt = 0.02f;

// The controller as a client screen holds it, with the parts of its state a test sets
// reachable, and the local messages it sends itself kept.
class basectrlplayer_control_test_Player : public BASECTRLPLAYER {
public:
    // Rested: with no stamina the share would call the player exhausted, which walks.
    explicit basectrlplayer_control_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {
        stamina = 100;
    }
    // This writes the share's field directly. The player is found exhausted during a later Update,
    // so a test must run a frame before it relies on the effect.
    void SetStamina(std::int16_t value) { stamina = value; }

    // Notes each message before passing it to the real handler, so a message counts here whatever
    // the handler returns. The first four bytes are copied while the block is at hand; with no
    // data, or fewer than four bytes, the value stays 0.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        std::uint32_t first = 0;
        if (data && size >= 4) std::memcpy(&first, data, sizeof first);
        received.push_back({id, size, first});
        return BASECTRLPLAYER::Receive(id, size, data);
    }

    // The setters from here on write the fields straight, without the messages that would normally
    // change them, so a test can start from a state without playing through what leads to it.
    void SetRank(BYTE rank) { gamemasterRank = rank; }
    void SetCharTarget(std::uint32_t id) { targetId = id; }
    void SetControlFlags(BYTE value) { controlFlags = value; }
    std::int32_t GetGroupId() const { return groupId; }
    BYTE GetGroupRank() const { return groupRank; }
    void SetHealth(std::int16_t head, std::int16_t torso, std::int16_t legs) {
        healthHead = head;
        healthTorso = torso;
        healthLegs = legs;
    }
    // Sets the flag and runs none of the death handling. The tests use it to stand for the
    // server's kill having arrived.
    void SetDeadFlag(bool on) { dead = on; }
    void SetJumpValue(float value) { secondSpeed = value; }
    void SetExternal(bool on, float angle) {
        externalViewOn = on;
        externalAngle = angle;
    }
    // The action runs when the countdown passes below zero, so a small positive value arms it for
    // one of the next frames and a negative one leaves no countdown running.
    void SetWarp(float countdown, BYTE action) {
        warpCountdown = countdown;
        warpAction = action;
    }
    // The player keeps its own copy of the bytes. The stored size has to match the buffer, so both
    // are replaced together.
    void SetWarpList(const std::vector<BYTE>& list) {
        warpList = std::make_unique<BYTE[]>(list.size());
        std::memcpy(warpList.get(), list.data(), list.size());
        warpListSize = static_cast<std::int32_t>(list.size());
    }
    std::int32_t GetWarpListSize() const { return warpListSize; }
    // Sets the id and the open mark without looking for the object, which lets a test open a
    // container that is not in the world.
    void OpenContainer(std::uint32_t id) {
        containerObjectId = id;
        containerOpen = 1;
    }
    void MakeItemPointer() {
        if (!itemPointer) itemPointer = std::make_unique<ITEMPOINTER>(context, this);
    }
    std::int32_t GetGamemasterTarget() const { return gamemasterTarget; }
    const std::shared_ptr<OBJECTLOG>& GetLog() const { return objectLog; }
    // Replaces the camera even when there is one, so nothing of the old camera's position or
    // smoothing carries over into the next case.
    void NewCamera() { camera = std::make_unique<TPPCAMERA>(context); }
    void MakeHud() {
        if (!hud) hud = std::make_unique<BASEIFACE>(context, this);
    }

    struct Received {
        std::uint32_t id;
        std::int32_t size;
        std::uint32_t first;  // the block's first four bytes
    };
    std::vector<Received> received;
    // Counts by message id since the list was last cleared. Tests clear the list before the step
    // they measure.
    int Count(std::uint32_t id) const {
        int n = 0;
        for (const Received& r : received) n += r.id == id;
        return n;
    }
};

// A seat that also keeps the steering (33) and leave (146) blocks it is sent.
class basectrlplayer_control_test_Seat : public testsupport::TestSeat {
public:
    using TestSeat::TestSeat;
    // Steering and leave blocks are copied, so a test can look at them after the call has
    // returned. They are answered with 1 and do not reach TestSeat; other codes, and these two
    // without data, go on to it.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if ((code == 33 || code == 146) && data) {
            const auto* bytes = static_cast<const std::byte*>(data);
            blocks.push_back({code, std::vector<std::byte>(bytes, bytes + size)});
            return 1;
        }
        return TestSeat::ProcessMessage(code, size, data);
    }
    struct Block {
        std::uint32_t code;
        std::vector<std::byte> data;
    };
    std::vector<Block> blocks;
    int Count(std::uint32_t code) const {
        int n = 0;
        for (const Block& b : blocks) n += b.code == code;
        return n;
    }
};

// A weapon that keeps its shots and steps.
using basectrlplayer_control_test_Weapon = testsupport::FakeWeapon;

// Copies the four bytes out instead of casting the pointer, because an offset into a byte block
// need not be aligned for a float. There is no range check: callers first assert the block's size.
float basectrlplayer_control_test_F32(const std::vector<std::byte>& data, std::size_t at) {
    float v = 0;
    std::memcpy(&v, data.data() + at, sizeof v);
    return v;
}

// Puts one controllable player into a small loaded world whose outgoing messages are recorded
// instead of sent. The tests drive it a frame at a time and read the flags, messages and position
// afterwards.
class CtrlPlayerControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The input state is global to the process, so keys or events left by another test would
        // otherwise be read as this player's input. TearDown empties it again for the same reason.
        GetInputState() = INPUTSTATE{};
        // The recorder takes the place of the session before the player exists, so whatever the
        // player sends from its creation on ends up in sender.sent.
        world.context.sessionManager = &sender;
        player = new basectrlplayer_control_test_Player(&world.context);
        player->SetId(basectrlplayer_control_test_Id);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        // The last valid position is set together with the position, so that both agree from the
        // first frame on.
        player->SetLastValidPosition(kvVector3{-300, 0.5f, 0});
        if (!player->GetAppState()) player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->Init(0, 0, PLAYERAPPEARANCE{});
        player->SetTypeMask(static_cast<std::uint16_t>(player->GetTypeMask() | WATYPE_PLAYER | WATYPE_LOCAL));
        // The walking tests depend on this speed: the shadow test expects more than 50 units of
        // travel from one second of walking.
        player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
        player->SetHealth(100, 100, 100);
        ASSERT_TRUE(world.world->AddActor(player));
        // Thirty frames are 0.6 s, so the tests begin at about 1.6 on the clock with the player
        // standing. Tests that jump move the clock on by another second to be clear of the jump
        // interval.
        Settle();
    }
    void TearDown() override { GetInputState() = INPUTSTATE{}; }

    // One frame of the world manager's, with these actions down.
    void Frame(const std::vector<int>& actions = {}) {
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        // Input has to come before the update. OnInput turns the pressed actions into input flags,
        // and Update moves those flags into the control record and empties them.
        player->OnInput();
        player->Update(now, basectrlplayer_control_test_Dt);
        // The clock advances after the update, so the frame has run with the value that now held
        // before the call. The impairment test relies on this when it saves the time first.
        now += basectrlplayer_control_test_Dt;
    }
    // Standing on the floor.
    void Settle() {
        for (int i = 0; i < 30; ++i) Frame();
    }

    waterworld::World world;
    testsupport::RecordingSender sender;
    basectrlplayer_control_test_Player* player = nullptr;  // the world's
    float now = 1.0f;
};

// --- the control record

TEST_F(CtrlPlayerControl, RunClearsWalkAndCrouchForcesItBackInTheControlStep) {
    struct Case {
        std::vector<int> actions;
        std::uint16_t inputFlags;  // after the input
        std::uint16_t word;        // the move-input word after the control step
    };
    // Walking is the default, so no keys give 0x20 and Forward gives 0x60. Run takes the walk bit
    // away, leaving 0x40. Crouch with Run is 0x02 after the input, and the control step adds 0x20
    // again to make 0x22.
    const Case cases[] = {
        {{}, 0x20, 0x20},
        {{InputAction::Forward}, 0x60, 0x60},
        {{InputAction::Forward, InputAction::Run}, 0x40, 0x40},
        {{InputAction::StrafeLeft, InputAction::Back}, 0xA8, 0xA8},
        {{InputAction::Crouch}, 0x22, 0x22},
        {{InputAction::Crouch, InputAction::Run}, 0x02, 0x22},
        {{InputAction::Use}, 0x220, 0x220},
    };
    for (const Case& c : cases) {
        for (int action : c.actions) INPUTOBJECT::SetKeyDown(action);
        // Input and update are called separately here, because the flags must be read between
        // them; after Update they are already 0.
        player->OnInput();
        EXPECT_EQ(player->GetInputFlags(), c.inputFlags) << c.actions.size() << " actions";
        player->Update(now, basectrlplayer_control_test_Dt);
        now += basectrlplayer_control_test_Dt;
        EXPECT_EQ(player->GetControlBits(), c.word) << c.actions.size() << " actions";
        // If the flags outlived the update, a key pressed for one frame would act again in the
        // next one.
        EXPECT_EQ(player->GetInputFlags(), 0) << "taken by the record";
    }
}

TEST_F(CtrlPlayerControl, AJumpWithinHalfASecondOfTheLastIsNotPassedOn) {
    // The jump interval is counted differently in the air, so the test makes sure that it starts
    // from the ground.
    ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    PLAYERCONTROL record;
    struct Step {
        float time;
        bool jumps;
    };
    // Standing all along: each accepted jump starts the interval again.
    const Step steps[] = {{10.0f, true}, {10.3f, false}, {10.49f, false}, {10.51f, true}, {10.8f, false},
                          {11.2f, true}};
    // The jump at 10.0 is accepted and blocks 10.3 and 10.49. Refused presses do not restart the
    // interval, or 10.51 would come only 0.02 s after the last one. The jump accepted at 10.51
    // blocks 10.8, and 11.2 is 0.69 s later and passes.
    for (const Step& s : steps) {
        player->SetMoveFlags(MOVEFLAG_STANDING);  // a jump leaves the ground; here it lands at once
        INPUTOBJECT::SetKeyDown(InputAction::Jump);
        player->OnInput();
        // The step length is zero, so the record's end time equals the time passed in. With a real
        // step it is the sum, as with 5.0 and 0.1 giving 5.1 in a later test.
        player->BuildControlRecord(s.time, 0.0f, &record);
        EXPECT_EQ((record.input & BASECTRLPLAYER::InputJump) != 0, s.jumps) << "at " << s.time;
        EXPECT_FLOAT_EQ(record.endTime, s.time);
    }
}

TEST_F(CtrlPlayerControl, InTheAirTheJumpIntervalRunsFromTheLanding) {
    PLAYERCONTROL record;
    // Clears every move flag, the standing one among them. The record at 20.0 is then the last one
    // made in the air, and the half second counts from there: 20.3 is too early although no jump
    // was accepted before it, and 20.6 is late enough.
    player->ClearFlags(0xFFFF);  // falling
    INPUTOBJECT::SetKeyDown(InputAction::Jump);
    player->OnInput();
    player->BuildControlRecord(20.0f, 0.0f, &record);
    EXPECT_EQ(record.input & BASECTRLPLAYER::InputJump, 0) << "no jump in the air";
    player->SetMoveFlags(MOVEFLAG_STANDING);
    INPUTOBJECT::SetKeyDown(InputAction::Jump);
    player->OnInput();
    player->BuildControlRecord(20.3f, 0.0f, &record);
    EXPECT_EQ(record.input & BASECTRLPLAYER::InputJump, 0) << "0.3 s after touching down";
    INPUTOBJECT::SetKeyDown(InputAction::Jump);
    player->OnInput();
    player->BuildControlRecord(20.6f, 0.0f, &record);
    EXPECT_NE(record.input & BASECTRLPLAYER::InputJump, 0);
}

TEST_F(CtrlPlayerControl, AnAcceptedJumpLiftsThePlayerByTheJumpValueAndMarksTheEvent) {
    player->SetJumpValue(1.0f);
    // Moves the clock past the half second after the landing; without this the jump could be
    // refused for its timing.
    now += 1.0f;
    Frame({InputAction::Jump});
    kvVector3 v{};
    player->GetVelocity(&v);
    // 640 up, less one frame of gravity.
    EXPECT_GT(v.Y, 550.0f);
    // The upper bound shows that gravity already worked within the same frame, and the lower bound
    // that it took away only a small part of the lift.
    EXPECT_LT(v.Y, 640.0f);
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::Jump);
    EXPECT_EQ(player->GetControlBits() & BASECTRLPLAYER::InputJump, 0) << "the jump is the controller's";
}

TEST_F(CtrlPlayerControl, AnExhaustedPlayerWalksAndCannotJump) {
    player->SetJumpValue(1.0f);
    player->SetStamina(2);
    Frame();  // the share finds the player exhausted
    now += 1.0f;
    // The key for running is held as well, yet the word keeps the walk bit: 0x40 for forward and
    // 0x20 for walking make 0x60.
    Frame({InputAction::Forward, InputAction::Run, InputAction::Jump});
    EXPECT_EQ(player->GetControlBits(), 0x60);
    kvVector3 v{};
    player->GetVelocity(&v);
    // The jump bit is missing from the control word after an accepted jump too, so the refusal has
    // to be read from the vertical speed and from the event flag.
    EXPECT_LT(v.Y, 1.0f);
    EXPECT_FALSE(player->GetStateFlags() & PlayerState::Jump);
}

TEST_F(CtrlPlayerControl, ADeadPlayersRecordSaysDeadAndAWarpCountdownStopsMovement) {
    PLAYERCONTROL record;
    INPUTOBJECT::SetKeyDown(InputAction::Forward);
    INPUTOBJECT::SetKeyDown(InputAction::Crouch);
    INPUTOBJECT::SetKeyDown(InputAction::Use);
    player->OnInput();
    player->SetWarp(2.0f, 3);
    // The input holds 0x262: forward 0x40, walk 0x20, crouch 0x02 and use 0x200. A running
    // countdown keeps the bits in 0xFF25, so forward and crouch go and 0x220 remains.
    player->BuildControlRecord(5.0f, 0.1f, &record);
    EXPECT_EQ(record.input, 0x220 & 0xFF25) << "use and walk stay";
    EXPECT_FLOAT_EQ(record.endTime, 5.1f);

    // A negative countdown is one that is not running, so what the next record drops is due to
    // death and not to the warp.
    player->SetWarp(-1.0f, 3);
    player->SetDeadFlag(true);
    INPUTOBJECT::SetKeyDown(InputAction::Shoot);
    INPUTOBJECT::SetKeyDown(InputAction::Forward);
    player->OnInput();
    player->BuildControlRecord(6.0f, 0.1f, &record);
    // The mask covers the shoot bit 0x100 and the dead bit together, so the comparison fails both
    // when the dead bit is missing and when the shot is still there.
    EXPECT_EQ(record.input & 0x104, BASECTRLPLAYER::InputDead) << "dead, and no shot";
}

// --- the shadow state

TEST_F(CtrlPlayerControl, TheShadowTakesThePlayersStepsFromWhereTheServerLastHeardOfIt) {
    world.context.isClient = 0;  // nothing is sent, so only the steps move the shadow
    const kvVector3 start = player->GetPosition();
    for (int i = 0; i < 50; ++i) Frame({InputAction::Forward});
    const kvVector3 walked = player->GetPosition();
    // Without this check the comparison below would also pass for a player and a shadow that both
    // stood still.
    ASSERT_GT(std::hypot(walked.X - start.X, walked.Z - start.Z), 50.0f) << "the player walked";
    const kvVector3 shadow = player->GetShadowPosition();
    EXPECT_NEAR(shadow.X, walked.X, 1.0f);
    EXPECT_NEAR(shadow.Y, walked.Y, 1.0f);
    EXPECT_NEAR(shadow.Z, walked.Z, 1.0f);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING) << "the live state is put back";
}

TEST_F(CtrlPlayerControl, UseMarksTheUseEventAndMovingAsksThePlayerActionOnAClient) {
    // Drops what was sent while the player settled, so the count covers only the two frames below.
    sender.sent.clear();
    Frame({InputAction::Use});
    EXPECT_TRUE(player->GetStateFlags() & 0x04);
    // Recognises the message by its length, its first byte, the sub-type in byte 3 and the byte
    // after it. Bytes 1 and 2 carry the masked sender id and are not compared.
    auto actions = [&] {
        int n = 0;
        for (const testsupport::SentMessage& m : sender.sent)
            n += m.bytes.size() == 9 && m.bytes[0] == 21 && m.bytes[3] == 61 && m.bytes[4] == 17;
        return n;
    };
    EXPECT_EQ(actions(), 0) << "standing";
    // This is the first moving frame after standing, and a single frame gives a single message.
    Frame({InputAction::Forward});
    EXPECT_EQ(actions(), 1);
}

// --- impairment

TEST_F(CtrlPlayerControl, BelowMinus128ThePlayerCannotMoveCrouchOrShoot) {
    player->SetSynapticImpairment(-130.0f);
    for (int i = 0; i < 20; ++i) {
        Frame({InputAction::Forward, InputAction::StrafeLeft, InputAction::Shoot, InputAction::Crouch});
        // 0xD8 gathers the four movement bits, 0x02 is crouch and 0x100 is shoot. The walk bit
        // 0x20 is left out of the mask because it may stay set without moving the player.
        EXPECT_EQ(player->GetControlBits() & (0xD8 | 0x02 | 0x100), 0) << "frame " << i;
    }
}

TEST_F(CtrlPlayerControl, AtMinus70ThePlayerCrouchesAndStaggersAsTheSeededGeneratorSays) {
    player->SetSynapticImpairment(-70.0f);
    int staggered = 0;
    for (int i = 0; i < 300; ++i) {
        // Taken before Frame, which advances the clock. The generator must be seeded with the time
        // that the update itself saw.
        const float t = now;
        Frame({InputAction::Forward});
        // What the generator seeded with the frame's time gives.
        std::uint16_t expected = 0x60 | 0x02;
        // The time is multiplied by five and cut to a whole number, so the seed holds for 0.2 s,
        // or about ten frames, and the stagger keeps one direction that long. From 2.0 up to just
        // below 2.2 the seed is 10.
        crt::srand(static_cast<unsigned int>(static_cast<std::int64_t>(t * 5.0f)));
        // The draw lies between 0 and 99, so it must be at least 31 to stagger. The second draw
        // happens only after the first one passes; the order of the calls decides the values and
        // has to match the controller's.
        if (crt::rand() % 100 + 70 > 100) {
            // The movement bits are thrown away and drawn anew, while crouch and walk stay: 0x62
            // first becomes 0x22 and then receives random bits from 0xD8.
            expected = static_cast<std::uint16_t>((expected & ~0xD8) | (crt::rand() & 0xD8));
            // Forward and back may both be drawn, and then forward wins.
            if (expected & 0x40) expected &= static_cast<std::uint16_t>(~0x80);
            // A draw can give plain forward again. Such a frame looks like an ordinary one and is
            // not counted as a stagger.
            if (expected != (0x60 | 0x02)) ++staggered;
        }
        EXPECT_EQ(player->GetControlBits(), expected) << "frame " << i << " at " << t;
    }
    // Three hundred frames last 6 s and pass through about thirty seeds, so both outcomes have to
    // turn up; a run with one alone would leave half of the rule untested.
    EXPECT_GT(staggered, 0);
    EXPECT_LT(staggered, 300);
}

// --- seats

class CtrlPlayerSeat : public CtrlPlayerControl {
protected:
    void SetUp() override {
        // The base SetUp comes first because it makes the world and the player that the seat is
        // added to.
        CtrlPlayerControl::SetUp();
        seat = new basectrlplayer_control_test_Seat(&world.context, 77, 1);
        // The seat already names the player as its occupant when EnterSeat is called, so the
        // seat's side and the player's side agree.
        seat->seats[0].occupant = basectrlplayer_control_test_Id;
        seat->seats[0].position = kvVector3{-300, 20, 0};
        ASSERT_TRUE(world.world->AddActor(seat));
        player->EnterSeat(seat, 0);
        player->SetJumpValue(1.0f);
        // Puts the clock beyond the jump interval, so that the first jump key in a seat test is
        // not refused for its timing.
        now += 1.0f;
    }
    basectrlplayer_control_test_Seat* seat = nullptr;  // the world's
};

TEST_F(CtrlPlayerSeat, OnAClientJumpingInASeatAsksTheServerAndStaysSeated) {
    ASSERT_TRUE(world.context.isClient);
    Frame({InputAction::Jump});
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED) << "until the server's answer";
    EXPECT_EQ(seat->Count(146), 0);
    // A second press while the answer is outstanding must not free the player locally either.
    Frame({InputAction::Jump});
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);

    // The server's answer (sub-type 34) leaves the seat at the place it gives.
    kvVector3 at{-250, 10, 40};
    kvVector3 angles{5, 90, 0};
    // The test plays the server's answer by calling ExitSeat itself with a place and angles. The
    // seat gets its leave block during this call, not when the key was pressed.
    EXPECT_TRUE(player->ExitSeat(&at, &angles, true));
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    ASSERT_EQ(seat->Count(146), 1);
    const auto& leave = seat->blocks.back().data;
    // The size is checked before the bytes are read, since the reads below do no range checking of
    // their own.
    ASSERT_EQ(leave.size(), 32u);
    std::uint32_t who = 0;
    std::memcpy(&who, leave.data(), 4);
    EXPECT_EQ(who, basectrlplayer_control_test_Id);
    EXPECT_EQ(leave[4], std::byte{0});
    EXPECT_EQ(leave[5], std::byte{1}) << "not sent by the server";
    EXPECT_FLOAT_EQ(player->GetPosition().X, -250.0f);
    // The yaw is the Y member of the angles passed in, here 90.
    EXPECT_FLOAT_EQ(player->GetYaw(), 90.0f);
}

TEST_F(CtrlPlayerSeat, WithTheAuthorityJumpingLeavesTheSeatAtOnce) {
    // Switched after SetUp, so the seat was entered as a client and only the leaving is done with
    // the authority.
    world.context.isClient = 0;
    Frame({InputAction::Jump});
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    // The seat is told within the same frame, as there is no server to wait for.
    ASSERT_EQ(seat->Count(146), 1);
}

TEST_F(CtrlPlayerSeat, TheSeatIsSteeredByTheKeysAndTheMouseAndThePlayerDoesNotWalk) {
    struct Case {
        std::vector<int> actions;
        BYTE keys;
        bool invert;
    };
    // The seat's key byte uses its own bits, not those of the control word: forward with left is
    // 0x05, while the control word uses 0x40 and 0x08 for them. The second case adds the shoot key
    // and turns the mouse inversion on.
    const Case cases[] = {
        {{InputAction::Forward, InputAction::StrafeLeft}, 0x05, false},
        {{InputAction::Back, InputAction::StrafeRight, InputAction::Shoot}, 0x1A, true},
    };
    for (const Case& c : cases) {
        player->GetTuning()->invertMouse = c.invert ? 1 : 0;
        player->GetTuning()->mouseFactor = 2.0f;
        GetInputState().mouseX = 10.0f;
        GetInputState().mouseY = -5.0f;
        GetInputState().queryFlags = 0;
        // Emptied for each case, so the count of one below means one steering block per frame.
        seat->blocks.clear();
        Frame(c.actions);
        ASSERT_EQ(seat->Count(33), 1);
        const auto& block = seat->blocks.front().data;
        ASSERT_EQ(block.size(), 24u);
        EXPECT_EQ(block[0], std::byte{0}) << "the seat";
        EXPECT_EQ(static_cast<BYTE>(block[1]), c.keys);
        // The horizontal movement gives 10 times 0.16 times 2, or 3.2, and it is negative unless
        // the inversion is on.
        EXPECT_FLOAT_EQ(basectrlplayer_control_test_F32(block, 4), (c.invert ? 1.0f : -1.0f) * 10.0f * 0.16f * 2.0f);
        // The vertical movement of -5 gives 5 times 0.12 times 2, or 1.2, in both cases; the
        // inversion does not touch this value.
        EXPECT_FLOAT_EQ(basectrlplayer_control_test_F32(block, 8), 5.0f * 0.12f * 2.0f);
        // 0x1F8 covers the four movement bits, walk and shoot. They must be gone from the player's
        // word, or the keys would drive the seat and the player at once.
        EXPECT_EQ(player->GetControlBits() & 0x1F8, 0) << "the seat moves, not the player";
    }
}

// --- the weapon

TEST_F(CtrlPlayerControl, InExternalViewTheWeaponFiresOnlyWithinTenDegreesOfTheCamera) {
    auto owned = std::make_unique<basectrlplayer_control_test_Weapon>();
    // The player takes over the weapon in the next line. This plain pointer stays usable while the
    // player holds the weapon.
    basectrlplayer_control_test_Weapon* weapon = owned.get();
    player->SetWeapon(std::move(owned));
    struct Case {
        bool external;
        float angle;
        bool fires;
    };
    // The limit applies on both sides and includes ten itself: 15 and -15 are refused, 5 and -10
    // fire. Outside the external view the angle does not matter, so 15 fires there.
    const Case cases[] = {{false, 15.0f, true}, {true, 15.0f, false}, {true, -15.0f, false},
                          {true, 5.0f, true},   {true, -10.0f, true}};
    std::uint32_t lastSeed = player->GetShotSeed();
    for (const Case& c : cases) {
        player->SetExternal(c.external, c.angle);
        weapon->shots.clear();
        // The step counter runs on through all cases, so each case compares it with its own
        // starting value.
        const int steps = weapon->steps;
        Frame({InputAction::Shoot});
        EXPECT_EQ(weapon->shots.size(), c.fires ? 1u : 0u) << c.external << " " << c.angle;
        EXPECT_EQ(weapon->steps, steps + 1) << "the weapon steps either way";
        // The shoot bit is taken out of the word whether or not a shot was fired, so a refused
        // shot is not left there either.
        EXPECT_EQ(player->GetControlBits() & 0x100, 0);
        if (!c.fires) continue;
        const WEAPONSHOT& shot = weapon->shots.front();
        EXPECT_EQ(shot.mode, 1);
        EXPECT_EQ(shot.seed, player->GetShotSeed());
        EXPECT_NE(shot.seed, lastSeed) << "a new seed for every shot";
        lastSeed = shot.seed;
        // The shot leaves from the eye and not from the feet, so the eye height is added to the
        // position.
        EXPECT_NEAR(shot.origin.Y, player->GetPosition().Y + player->GetEyeHeight(), 0.5f);
        // The weapon aims by the view's angles, not by a direction vector.
        EXPECT_EQ(shot.direction.X, player->GetPitch());
        EXPECT_EQ(shot.direction.Y, player->GetYaw());
        EXPECT_EQ(shot.direction.Z, 0.0f);
    }
    player->SetExternal(false, 0.0f);
}

TEST_F(CtrlPlayerControl, InExternalViewThePlayerLooksWhereTheCameraLooks) {
    ASSERT_NE(player->GetCamera(), nullptr);
    struct Case {
        float pitch, yaw;
    };
    for (const Case c : {Case{20.0f, 250.0f}, Case{-30.0f, 45.0f}, Case{0.0f, 180.0f}}) {
        player->NewCamera();  // it jumps to its first target
        // One update without elapsed time is enough, because a fresh camera takes its first target
        // as it is. An older camera could still be on its way from the previous case.
        player->GetCamera()->Update(now, 0.0f, player->GetPosition(), kvVector3{c.pitch, c.yaw, 0.0f});
        player->SetExternal(true, 0.0f);
        Frame();
        EXPECT_NEAR(player->GetPitch(), c.pitch, 0.01f) << c.yaw;
        // The yaw comes back in the range it was given in: 250 stays 250 and does not turn into
        // -110.
        EXPECT_NEAR(player->GetYaw(), c.yaw, 0.01f);
    }
    player->SetExternal(false, 0.0f);
}

// --- pointing and picking up

TEST_F(CtrlPlayerControl, UsePicksUpWhatIsUnderTheCrossHairWithin200AtMostEveryFourTenths) {
    player->MakeItemPointer();
    // Both targets are placed relative to this point, so that the distances hold wherever settling
    // has left the player.
    const kvVector3 at = player->GetPosition();
    // Straight ahead of the eye (yaw 0 looks along -z): one near, one beyond reach.
    testsupport::ForcesActor* near = world.Add(700, kvVector3{at.X, at.Y + player->GetEyeHeight(), at.Z - 150.0f});
    ASSERT_NE(near, nullptr);
    near->SetBox(kvVector3{-20, -20, -20}, kvVector3{20, 20, 20});
    // These frames add the call to PreRender, which the plain Frame leaves out. It gets the clock
    // as already advanced by the frame.
    auto frame = [&](const std::vector<int>& actions) {
        Frame(actions);
        player->PreRender(now, 0.0f);
    };
    // A pickup is an eight-byte message with sub-type 23 in byte 3. Other traffic in the recorder
    // is passed over.
    auto pickups = [&] {
        int n = 0;
        for (const testsupport::SentMessage& m : sender.sent)
            n += m.bytes.size() == 8 && m.bytes[0] == 21 && m.bytes[3] == 23;
        return n;
    };
    frame({});
    frame({});
    EXPECT_EQ(player->GetGamemasterTarget(), 700) << "pointed at";
    sender.sent.clear();
    frame({InputAction::Use});
    ASSERT_EQ(pickups(), 1);
    frame({InputAction::Use});  // 0.02 s later
    EXPECT_EQ(pickups(), 1) << "not within 0.4 s";
    // Twenty idle frames put the next press 0.44 s after the accepted one, just beyond the 0.4 s
    // limit.
    for (int i = 0; i < 20; ++i) frame({});
    frame({InputAction::Use});
    EXPECT_EQ(pickups(), 2);

    // Beyond 200 the HUD says so instead.
    world.world->QueueRemoveActor(near);
    // Queueing does not take the actor out yet; the flush does. Without it the near object would
    // still stand in the line to the far one.
    world.world->FlushRemovals();
    testsupport::ForcesActor* far = world.Add(701, kvVector3{at.X, at.Y + player->GetEyeHeight(), at.Z - 260.0f});
    ASSERT_NE(far, nullptr);
    far->SetBox(kvVector3{-20, -20, -20}, kvVector3{20, 20, 20});
    // Half a second passes, so when the next press sends nothing the distance is the reason and
    // not the interval.
    for (int i = 0; i < 25; ++i) frame({});
    EXPECT_EQ(player->GetGamemasterTarget(), 701);
    frame({InputAction::Use});
    // The count is still the 2 from before, so the press on the far object sent no pickup. Even
    // the near side of its box is 240 away.
    EXPECT_EQ(pickups(), 2);
}

// --- the container

TEST_F(CtrlPlayerControl, AnOpenContainerIsClosedOnceThePlayerIsMoreThan300AwayOrItHasGone) {
    const kvVector3 at = player->GetPosition();
    struct Case {
        kvVector3 offset;  // of the container from the player
        bool closes;
    };
    // The distance is the sum of the offsets along the three axes, not the straight line. 150, 20
    // and 120 make 290 and keep the container open; 150, 20 and 140 make 310 and close it,
    // although the straight line is only about 206.
    const Case cases[] = {{{100, 0, 100}, false}, {{150, 20, 120}, false}, {{150, 20, 140}, true},
                          {{-301, 0, 0}, true}};
    std::uint32_t id = 500;
    for (const Case& c : cases) {
        // The containers of earlier cases stay in the world, so each case needs an id of its own.
        ++id;
        ASSERT_NE(world.Add(id, kvVector3{at.X + c.offset.X, at.Y + c.offset.Y, at.Z + c.offset.Z}), nullptr);
        player->OpenContainer(id);
        player->received.clear();
        Frame();
        ASSERT_EQ(player->Count(39), c.closes ? 1 : 0) << id;
        if (c.closes) {
            // The close message carries the container's id as its whole four-byte block.
            EXPECT_EQ(player->received.front().first, id);
            EXPECT_EQ(player->received.front().size, 4);
        }
    }
    // An id that finds no actor is treated like a container out of reach, so a container that
    // vanishes does not stay open.
    player->OpenContainer(9999);  // no such object
    player->received.clear();
    Frame();
    EXPECT_EQ(player->Count(39), 1);
}

// --- death

TEST_F(CtrlPlayerControl, OnAClientDeathIsToldOnceAndAgainOnlyAfterASecondWithoutTheKill) {
    player->SetHealth(0, 0, 0);
    Frame();
    EXPECT_EQ(player->GetDeathMessagesSent(), 1);
    for (int i = 0; i < 40; ++i) Frame();  // 0.8 s
    EXPECT_EQ(player->GetDeathMessagesSent(), 1) << "not every frame";
    // With the 40 frames before, this is 51 frames or 1.02 s after the first message, just past
    // the second.
    for (int i = 0; i < 11; ++i) Frame();
    EXPECT_EQ(player->GetDeathMessagesSent(), 2) << "the kill did not come within a second";
    EXPECT_FALSE(player->IsDead()) << "the server decides";

    // The kill arrives: nothing more is sent, and a new death is told again.
    player->SetDeadFlag(true);
    // Sixty frames are 1.2 s, long enough for another message if the dead flag did not stop the
    // repeats.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(player->GetDeathMessagesSent(), 2);
    player->SetDeadFlag(false);
    // Torso and legs are still above zero, so death does not wait for all three parts to run out.
    player->SetHealth(-5, 2, 1);
    Frame();
    EXPECT_EQ(player->GetDeathMessagesSent(), 3);
}

TEST_F(CtrlPlayerControl, WithTheAuthorityThePlayerDiesItself) {
    // The same loss of health now leads to death within the frame, and there is nobody to send a
    // message to.
    world.context.isClient = 0;
    player->SetHealth(0, 0, -1);
    Frame();
    EXPECT_TRUE(player->IsDead());
    EXPECT_EQ(player->GetDeathMessagesSent(), 0);
}

// The HUD takes the respawn: it asks for the replicator, or, when the respawn goes
// through the server, hands the controller message 8012; the world of kind 2 asks the
// controller at once.
TEST_F(CtrlPlayerControl, ADeadClientAsksTheHudToRespawnAndTheHudOrTheWorldAsksTheController) {
    player->MakeHud();
    struct Case {
        std::int32_t worldKind;
        bool throughServer;
        int hudAsked;
        int toController;
        bool replicator;
    };
    // In the first two cases the HUD is asked, and it opens the replicator or sends 8012 when the
    // server handles the respawn. World kind 2 goes past the HUD, so the controller gets 8012 and
    // the HUD gives no answer.
    const Case cases[] = {{0, false, 1, 0, true}, {0, true, 1, 1, false}, {2, false, 0, 1, false}};
    for (const Case& c : cases) {
        world.context.renderMode = c.worldKind;
        BASEIFACE* hud = player->GetHud();
        // The replicator case leaves the HUD in another mode, so each case starts from play again;
        // otherwise the mode check below would see the earlier result.
        hud->SetHudMode(HudMode::Play);
        player->received.clear();
        player->SetDeadFlag(true);
        hud->GetSharedState()->respawnThroughServer = c.throughServer ? 1 : 0;
        Frame({InputAction::Use});
        // The HUD answers its respawn request by the replicator or, through the server, by
        // its own 8012 block (1111, 1086); the controller's own 8012 carries nothing.
        int hudAnswers = hud->GetHudMode() == HudMode::Replicator ? 1 : 0;
        // Size and first value tell the HUD's 8012 from the controller's own. The count further
        // down takes in both kinds.
        for (const auto& r : player->received) hudAnswers += r.id == 8012 && r.size == 8 && r.first == 1111;
        EXPECT_EQ(hudAnswers, c.hudAsked) << c.worldKind;
        EXPECT_EQ(player->Count(8012), c.toController) << c.worldKind;
        EXPECT_EQ(hud->GetHudMode() == HudMode::Replicator, c.replicator) << c.worldKind;
        EXPECT_TRUE(player->IsDead()) << "the server revives";
        EXPECT_EQ(player->GetControlBits() & BASECTRLPLAYER::InputUse, 0);
        // A further frame without the key must add no message, so the request belongs to the press
        // and not to being dead.
        Frame();
        EXPECT_EQ(player->Count(8012), c.toController) << "once per press";
    }
    world.context.renderMode = 0;
}

TEST_F(CtrlPlayerControl, ADeadPlayerOfTheAuthorityRespawnsWhenUseIsPressed) {
    world.context.isClient = 0;
    player->SetDeadFlag(true);
    // A frame without the key comes first and shows that being dead alone does not start the
    // respawn.
    Frame();
    EXPECT_TRUE(player->IsDead());
    Frame({InputAction::Use});
    EXPECT_FALSE(player->IsDead());
}

// --- the player's log

TEST_F(CtrlPlayerControl, ThePlayersLogIsNamedAfterTheServersNameWithOnlySafeCharactersKept) {
    world.context.damageLog = 1;
    world.context.effectsOn = 1;
    // The name holds dots, a backslash, a slash and angle brackets, which must not reach the file
    // name, as they could lead out of the log folder or be refused by the system.
    player->SetName("..\\Evil/Name<1>");
    player->GetAppState()->CommitChanges();
    Frame();
    world.context.effectsOn = 0;
    ASSERT_NE(player->GetLog(), nullptr);
    // Letters and digits survive, so the name becomes EvilName1, followed by the suffix _00 and
    // the extension.
    EXPECT_STREQ(player->GetLog()->path, ".\\logs\\EvilName1_00.log");
    const auto file = world.logs.path() / "logs" / "EvilName1_00.log";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The filtering applies to the file name alone; the text inside the log still shows the name
    // as it was given.
    EXPECT_NE(testfiles::ReadFile(file).find("Local Player - Log initialization for ..\\Evil/Name<1> successful!"),
              std::string::npos);
    // Holding this reference keeps the first log alive, so a newly opened log could not come to
    // lie at the same address and pass for the old one.
    const std::shared_ptr<OBJECTLOG> first = player->GetLog();
    Frame();
    EXPECT_EQ(player->GetLog(), first) << "opened once";
}

// --- the warp actions

TEST(CtrlPlayerWarpList, RecordsAreCountedAndReadOnlyWhenComplete) {
    // A record is two four-byte numbers, low byte first, then the length of the name, its letters
    // and a closing zero. The first takes 13 bytes and the second 10, since an empty name still
    // needs its zero. The third promises five letters and has two.
    const std::vector<BYTE> list = {
        1, 0, 0, 0, 7, 0, 0, 0, 3, 'A', 'b', 'c', 0,  // character 1 in world 7, "Abc"
        2, 0, 0, 0, 9, 0, 0, 0, 0, 0,                 // character 2 in world 9, no name
        3, 0, 0, 0, 4, 0, 0, 0, 5, 'x', 'y',          // cut short
    };
    EXPECT_EQ(BASECTRLPLAYER::CountWarpRecords(list), 2);
    BASECTRLPLAYER::WARPRECORD record;
    ASSERT_TRUE(BASECTRLPLAYER::ReadWarpRecord(list, 0, &record));
    EXPECT_EQ(record.characterId, 1u);
    EXPECT_EQ(record.worldId, 7u);
    EXPECT_EQ(record.name, "Abc");
    ASSERT_TRUE(BASECTRLPLAYER::ReadWarpRecord(list, 1, &record));
    EXPECT_EQ(record.characterId, 2u);
    EXPECT_EQ(record.name, "");
    // Index 2 points at the record that was cut short. It is refused just like an index below
    // zero, and nothing is read beyond the end of the list.
    EXPECT_FALSE(BASECTRLPLAYER::ReadWarpRecord(list, 2, &record));
    EXPECT_FALSE(BASECTRLPLAYER::ReadWarpRecord(list, -1, &record));
    // The name is one letter long, so the zero belongs where the B stands. The length alone would
    // fit, but without the terminator the record does not count.
    const std::vector<BYTE> unterminated = {1, 0, 0, 0, 7, 0, 0, 0, 1, 'A', 'B'};
    EXPECT_EQ(BASECTRLPLAYER::CountWarpRecords(unterminated), 0);
    EXPECT_EQ(BASECTRLPLAYER::CountWarpRecords({}), 0);
}

TEST_F(CtrlPlayerControl, TheWarpActionRunsOnceWhenTheCountdownCrossesZero) {
    // 2: to a start position, dropped onto the floor below it.
    player->SetPosition(kvVector3{900, 400, 300});
    // Two frames are needed: the first leaves 0.01 and the second crosses zero and runs the
    // action.
    player->SetWarp(0.03f, 2);
    Frame();
    Frame();
    EXPECT_LT(player->GetWarpCountdown(), 0.0f);
    const kvVector3 start = *world.world->GetStartPos(0);
    EXPECT_NEAR(player->GetPosition().X, start.X, 1.0f);
    EXPECT_NEAR(player->GetPosition().Z, start.Z, 1.0f);
    EXPECT_NEAR(player->GetPosition().Y, waterworld::Floor, 2.0f);
    // The player is moved away again; if the action ran a second time it would carry the player
    // back to the start position.
    player->SetPosition(kvVector3{-300, 0.5f, 0});
    Frame();
    EXPECT_NEAR(player->GetPosition().X, -300.0f, 5.0f) << "once";

    // 4: the fade is complete.
    player->SetWarp(0.01f, 4);
    Frame();
    // Action 4 turns itself into 5 when its countdown ends, and the next frame leaves 5 as it is.
    EXPECT_EQ(player->GetWarpAction(), 5);
    Frame();
    EXPECT_EQ(player->GetWarpAction(), 5) << "final";

    // 1 with a list of players: the list is used up, found or not.
    player->MakeHud();
    // The list is one byte short of a complete record, so no player can be read from it. It must
    // be dropped nevertheless, or it would be left over for a later warp.
    player->SetWarpList({1, 0, 0, 0, 7, 0, 0, 0, 1, 'A'});  // no terminator: not found
    player->SetWarp(0.01f, 1);
    Frame();
    EXPECT_EQ(player->GetWarpListSize(), 0);
}

TEST_F(CtrlPlayerControl, TheWorldChangeWarpAsksAgainEvery1Point1SecondsUntilTheWorldGoes) {
    // The first crossing comes after one frame, and the countdown starts again at 1.1 instead of
    // staying below zero.
    player->SetWarp(0.01f, 3);
    Frame();
    EXPECT_FLOAT_EQ(player->GetWarpCountdown(), 1.1f);
    int frames = 0;
    float last = player->GetWarpCountdown();
    for (; frames < 100; ++frames) {
        Frame();
        // The countdown falls in every frame until it is started again, so a rise marks the next
        // request.
        if (player->GetWarpCountdown() > last) break;
        last = player->GetWarpCountdown();
    }
    // The loop leaves before counting the frame in which the countdown rose, hence the added one.
    // 1.1 divided by 0.02 is 55, and one more frame is allowed for rounding in the repeated
    // subtraction.
    EXPECT_GE(frames + 1, 55) << "1.1 s of 0.02-s frames";
    EXPECT_LE(frames + 1, 56);
    EXPECT_FLOAT_EQ(player->GetWarpCountdown(), 1.1f) << "asked again";
}

// --- weapon change and appearance

TEST_F(CtrlPlayerControl, AWeaponChangeMarksTheEventAndTheAuthorityTellsTheStations) {
    struct Case {
        bool client;
        bool sends;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        world.context.isClient = c.client ? 1 : 0;
        sender.sent.clear();
        EXPECT_TRUE(player->ChangeWeapon(0x0123, now));
        EXPECT_TRUE(player->GetStateFlags() & PlayerState::WeaponChange);
        if (!c.sends) {
            // A client marks the event for its own state and sends nothing here; telling the
            // others is left to the authority.
            EXPECT_TRUE(sender.sent.empty());
            continue;
        }
        ASSERT_EQ(sender.sent.size(), 1u);
        const testsupport::SentMessage& sent = sender.sent.front();
        EXPECT_EQ(sent.stations, std::vector<BYTE>{255});
        // Byte 0 is the message, the next two are the player's id and byte 3 is the sub-type. The
        // weapon id follows with its low byte first, so 0x0123 appears as 23 01.
        EXPECT_EQ(sent.bytes, (std::vector<BYTE>{21, 0x05, 0x00, 16, 0x23, 0x01})) << "the id masked to 0x3FF";
        EXPECT_EQ(sent.byte, 80);
        EXPECT_EQ(sent.flags, 1);
    }
}

TEST_F(CtrlPlayerControl, TheGroupRecordOfTheAppearanceGoesToTheShare) {
    // The number is stored low byte first. Its lowest four bits are the rank and the bits above
    // them the group.
    const BYTE group[4] = {0x37, 0x12, 0, 0};  // 0x1237: group 0x123, rank 7
    player->GetAppState()->SetBlob(PlayerApp::BlobGroup, group, sizeof group);
    // Setting the blob alone does not change the share; ApplyAppearance reads the record and
    // splits it into the two fields.
    player->ApplyAppearance();
    EXPECT_EQ(player->GetGroupId(), 0x123);
    EXPECT_EQ(player->GetGroupRank(), 7);
}

// --- keeping in the world

TEST_F(CtrlPlayerControl, APlayerFallenOutOfTheWorldIsPutBackAtAStartPosition) {
    player->SetPosition(kvVector3{40, -10500, 40});
    // The last valid position is out of the world as well, so going back to it would not help and
    // a start position is needed.
    player->SetLastValidPosition(kvVector3{40, -10500, 40});
    Frame();
    const kvVector3 start = *world.world->GetStartPos(0);
    EXPECT_NEAR(player->GetPosition().X, start.X, 1.0f);
    EXPECT_GT(player->GetPosition().Y, -100.0f);
    // The stored valid position must move too, or the next return to it would drop the player out
    // of the world again.
    EXPECT_NEAR(player->GetLastValidPosition().X, start.X, 1.0f);
}

TEST_F(CtrlPlayerControl, FreeFlightMovesAGamemasterThroughWallsWithoutGravity) {
    player->SetRank(10);
    player->SetControlFlags(CtrlFlags::FreeFlight);
    player->SetPosition(kvVector3{-300, 0.5f, 0});
    Frame({InputAction::Forward});
    const kvVector3 after = player->GetPosition();
    const float moved = std::hypot(after.X + 300.0f, after.Z);
    // One frame at 500 units a second covers 10 units, far more than the 2 that the walking speed
    // of 100 would give.
    EXPECT_NEAR(moved, 500.0f * basectrlplayer_control_test_Dt, 0.5f);
    EXPECT_NEAR(after.Y, 0.5f, 0.5f) << "no gravity";

    // Without a rank the flag does not survive the next frame.
    player->SetRank(0);
    Frame();
    // The rank is checked in each frame and not just when the flag is set, so losing the rank ends
    // the flight.
    EXPECT_EQ(player->GetControlFlags(), 0);
}

TEST_F(CtrlPlayerControl, TheGamemasterKeysRemoveTheTargetAndToggleTheRunModeOffline) {
    world.context.isClient = 0;
    ASSERT_NE(world.Add(600, kvVector3{0, 0, 0}), nullptr);
    player->SetCharTarget(600);

    GetInputState().events[BASECTRLPLAYER::KeyGamemasterRemove] = 1;
    player->OnInput();
    // The flush is needed in this case too: a removal that was wrongly queued would otherwise not
    // show, and the actor would still be found.
    world.world->FlushRemovals();
    EXPECT_NE(world.world->GetActor(600), nullptr) << "no rank";

    player->SetRank(10);
    GetInputState().events[BASECTRLPLAYER::KeyGamemasterRemove] = 1;
    player->OnInput();
    world.world->FlushRemovals();
    EXPECT_EQ(world.world->GetActor(600), nullptr);

    ASSERT_EQ(world.context.fastMovement, 0);
    GetInputState().events[BASECTRLPLAYER::KeyRunMode] = 1;
    // Each event flips the mode, so two of them lead back to 0.
    player->OnInput();
    EXPECT_EQ(world.context.fastMovement, 1);
    GetInputState().events[BASECTRLPLAYER::KeyRunMode] = 1;
    player->OnInput();
    EXPECT_EQ(world.context.fastMovement, 0);
}

// --- the installed bindings

// The installed key bindings, a real input manager with a mouse, and the host's order:
// the held keys captured, polled and dispatched to the controller.
class basectrlplayer_control_test_Mouse : public INPUTMOUSE {
public:
    bool Recenter() override { return true; }
    bool Update() override { return true; }
    // Axis 0 is horizontal and any other axis is read as vertical. The values stay until a test
    // changes them.
    bool GetAxis(int axis, float& value) override {
        value = axis == 0 ? x : y;
        return true;
    }
    bool GetButton(int, float& value) override {
        value = 0.0f;
        return true;
    }
    float x = 0.0f, y = 0.0f;
};

// Sends simulated key states through a real input manager with the project's key file, so a wrong
// binding shows up as a wrong input flag.
class CtrlPlayerInstalledKeys : public CtrlPlayerControl {
protected:
    void SetUp() override {
        CtrlPlayerControl::SetUp();
        // The simulated keyboard is shared between tests, so it is emptied before the first poll
        // and once more at the end.
        platform::testing::ResetKeyboard();
        // The key file is put into the world's own folder before the manager is created, so the
        // manager can find the bindings there.
        std::filesystem::create_directories(world.logs.path() / "ini");
        std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data" / "ini" / "keys.def",
                                   world.logs.path() / "ini" / "keys.def");
        owner.mouse = &mouse;
        manager = std::make_unique<INPUTMGR>(&owner);
        manager->AddReceiver(player);
    }
    void TearDown() override {
        // The manager goes first, since it still holds the player as a receiver and reaches the
        // mouse through the owner.
        manager.reset();
        platform::testing::ResetKeyboard();
        CtrlPlayerControl::TearDown();
    }
    void Dispatch(const std::vector<std::uint8_t>& held) {
        // Starts from an empty keyboard, so the list given is the whole set of held keys. A key
        // that is missing from it counts as released since the last call.
        platform::testing::ResetKeyboard();
        for (std::uint8_t key : held) platform::testing::SetKeyDown(key, true);
        // The order matters: the key states are captured, the manager polls that capture, and
        // Dispatch then hands the result to the player. Update is not part of this and is left to
        // the test.
        CaptureKeyboardState();
        manager->Poll(true);
        manager->Dispatch();
    }

    basectrlplayer_control_test_Mouse mouse;
    INPUTOWNER owner;
    std::unique_ptr<INPUTMGR> manager;
};

TEST_F(CtrlPlayerInstalledKeys, HeldKeysBecomeTheInputFlagsAndTheMouseTheDeltas) {
    struct Case {
        std::vector<std::uint8_t> held;
        std::uint16_t flags;
        std::uint16_t word;
    };
    // The words are the same as those expected for the actions above; here they have to come out
    // of physical keys. A with the down arrow gives 0xA8, which is left and back.
    const Case cases[] = {
        {{}, 0x20, 0x20},
        {{'W'}, 0x60, 0x60},
        {{'W', VK_SHIFT}, 0x40, 0x40},
        {{'C'}, 0x22, 0x22},
        {{'C', VK_SHIFT}, 0x02, 0x22},
        {{'A', VK_DOWN}, 0xA8, 0xA8},
    };
    for (const Case& c : cases) {
        mouse.x = 4.0f;
        mouse.y = -2.0f;
        Dispatch(c.held);
        EXPECT_EQ(player->GetInputFlags(), c.flags) << c.held.size() << " keys";
        EXPECT_FLOAT_EQ(player->GetMouseDeltaX(), 4.0f);
        EXPECT_FLOAT_EQ(player->GetMouseDeltaY(), -2.0f);
        player->Update(now, basectrlplayer_control_test_Dt);
        now += basectrlplayer_control_test_Dt;
        EXPECT_EQ(player->GetControlBits(), c.word) << c.held.size() << " keys";
    }
}

TEST_F(CtrlPlayerInstalledKeys, TheHudKeyPairTogglesTheHudOncePerPress) {
    const BYTE before = player->GetTuning()->drawHud;
    Dispatch({VK_MENU, VK_CONTROL, VK_F6});
    EXPECT_NE(player->GetTuning()->drawHud, before);
    // The same keys are held through two more polls. A toggle on each poll would flip the setting
    // twice and go unnoticed after both, but together with the first call the value must still be
    // the changed one.
    Dispatch({VK_MENU, VK_CONTROL, VK_F6});
    Dispatch({VK_MENU, VK_CONTROL, VK_F6});
    EXPECT_NE(player->GetTuning()->drawHud, before) << "held: once";
    // An empty poll releases the keys, so the next one counts as a new press.
    Dispatch({});
    Dispatch({VK_MENU, VK_CONTROL, VK_F6});
    EXPECT_EQ(player->GetTuning()->drawHud, before) << "pressed again";
}

// --- the real path: what reaches the loopback world server

// A client session to the world server peer under the player's world; the player stands
// in the world as in the tests above.
class CtrlPlayerOverLoopback : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        // The server is listening before the client joins, and the world is made only after the
        // client is connected, so the player's messages find an open session from the start.
        peer = std::make_unique<testsupport::WorldServerPeer>();
        ASSERT_TRUE(peer->IsOpen());
        ASSERT_TRUE(client.Init(nullptr));
        ASSERT_TRUE(client.JoinProxySession(&screen, peer->Address(), peer->Port(), 0, peer->Token().data(), 8, 0));
        // Waits until the connection is reported; the join call returning true does not yet mean
        // that the session stands.
        ASSERT_TRUE(Pump([&] { return screen.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }));
        world = std::make_unique<waterworld::World>();
        // Unlike in the tests above, messages go through a real client here and arrive at the peer
        // as received bytes.
        world->context.sessionManager = &client;
        player = new basectrlplayer_control_test_Player(&world->context);
        player->SetId(basectrlplayer_control_test_Id);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        player->SetLastValidPosition(kvVector3{-300, 0.5f, 0});
        player->Init(0, 0, PLAYERAPPEARANCE{});
        player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
        player->SetHealth(100, 100, 100);
        ASSERT_TRUE(world->world->AddActor(player));
        for (int i = 0; i < 30; ++i) Frame();
    }
    void TearDown() override {
        // The world goes first because its context points to the client. The client then closes
        // its session while the server is still there.
        world.reset();
        client.CloseSession();
        client.Shutdown();
        peer.reset();
        GetInputState() = INPUTSTATE{};
        WinsockTest::TearDown();
    }
    bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    }
    void Frame(const std::vector<int>& actions = {}) {
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        player->OnInput();
        player->Update(now, basectrlplayer_control_test_Dt);
        now += basectrlplayer_control_test_Dt;
        // Sends what the frame has queued at once, so a message does not wait for a later frame.
        client.FlushSend();
    }
    // The control messages of the sub-type the server has taken before the marker sent
    // now (an apartment action, guaranteed as the death message is, and so in order).
    std::vector<testsupport::WorldControl> ControlsSoFar(std::uint8_t subType) {
        // Each call uses a new mark, so a marker from an earlier call that is still in the
        // server's list cannot end the wait too soon.
        const BYTE mark = ++marks;
        // Guaranteed messages arrive in the order they were sent. Once the marker is there, the
        // earlier ones are too, which lets a test prove that no further message came without
        // waiting for a fixed time.
        player->SendAppAction(&mark, 1);
        client.FlushSend();
        std::vector<testsupport::WorldControl> found;
        const bool marked = peer->WaitFor([&] {
            // The peer's list is read from its beginning in every attempt, so the collection is
            // emptied first to avoid counting a message twice. Results therefore cover the whole
            // session, not just the time since the last call.
            found.clear();
            bool seen = false;
            for (const testsupport::WorldControl& c : peer->Controls()) {
                // The marker has five bytes, four of header and then the mark.
                if (c.subType == 56 && c.bytes.size() == 5 && c.bytes[4] == mark) seen = true;
                if (c.subType == subType) found.push_back(c);
            }
            return seen;
        });
        EXPECT_TRUE(marked) << "the marker never came";
        return found;
    }

    std::unique_ptr<testsupport::WorldServerPeer> peer;
    testsupport::JoiningClient client;
    testsupport::RecordingReceiver screen;
    std::unique_ptr<waterworld::World> world;
    basectrlplayer_control_test_Player* player = nullptr;  // the world's
    float now = 1.0f;
    BYTE marks = 0;
};

TEST_F(CtrlPlayerOverLoopback, TheDeathMessageReachesTheServerOnceASecondUntilTheKill) {
    player->SetHealth(0, 0, 0);
    for (int i = 0; i < 45; ++i) Frame();  // 0.9 s
    auto deaths = ControlsSoFar(22);
    ASSERT_EQ(deaths.size(), 1u) << "once, not every frame";
    EXPECT_EQ(deaths[0].actor, 5) << "0x1405 masked";
    ASSERT_EQ(deaths[0].bytes.size(), 9u);
    for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(deaths[0].bytes[i], 0) << "no killer from the player itself";

    // Together that makes 55 frames or 1.1 s, so the second message is due and a third is not.
    for (int i = 0; i < 10; ++i) Frame();  // past the second
    deaths = ControlsSoFar(22);
    EXPECT_EQ(deaths.size(), 2u) << "the kill did not come: told again";
    player->SetDeadFlag(true);
    for (int i = 0; i < 60; ++i) Frame();
    // The count takes in the two earlier messages, so 2 means that the 1.2 s after the kill added
    // nothing.
    EXPECT_EQ(ControlsSoFar(22).size(), 2u);
    EXPECT_EQ(peer->JunkControls(), 0);
}

TEST_F(CtrlPlayerOverLoopback, JumpingInASeatAsksTheServerToLeaveItAndThePlayerStaysSeated) {
    auto* seat = new basectrlplayer_control_test_Seat(&world->context, 77, 1);
    seat->seats[0].occupant = basectrlplayer_control_test_Id;
    ASSERT_TRUE(world->world->AddActor(seat));
    player->EnterSeat(seat, 0);
    player->SetJumpValue(1.0f);
    // Gets past the jump interval, so that the key press is accepted and leads to a request.
    now += 1.0f;
    Frame({InputAction::Jump});
    const auto requests = ControlsSoFar(34);
    ASSERT_EQ(requests.size(), 1u);
    // The four bytes are the header alone: the request carries no seat, just the player's id.
    EXPECT_EQ(requests[0].bytes.size(), 4u);
    EXPECT_EQ(requests[0].actor, 5);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    // The local seat hears nothing yet, because leaving waits for the server's answer.
    EXPECT_EQ(seat->Count(146), 0);
}

}  // namespace
