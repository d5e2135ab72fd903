// The player's motions. On a recording body: which motion each channel is asked for by
// the kind, the hold type and the rest time, the one-shot events, turning in place,
// sitting, landing and death; the other body kinds. On the sample's model 0: every
// motion name there and playing, the bones turned within their clamps, the death pose,
// footsteps, and on the headless device the figure's outline changing with its motion.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Engine/engine.h"
#include "fx/worldgfx.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/logfolder.h"
#include "tests/support/looking.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace {

// ---- a body that records what it is asked

// Each channel's requests of one frame as text: a play "NAME", a kept play "NAME*", a
// trigger "!NAME", a clear "-"; several requests separated by blanks.
class motions_test_Body : public ACTORFULLMOTIONOBJECT {
public:
    struct Call {
        int channel;
        std::string text;
        float time;
    };
    // No host context is needed: the four virtual methods below record the requests or drop them.
    motions_test_Body() : ACTORFULLMOTIONOBJECT(nullptr, 2) {}

    // A kept request gets a trailing star, so "OCHANGEPISTOL*" and "OCHANGEPISTOL" are different
    // texts to the tables below. Returning true tells the player that the motion was accepted.
    bool QueueMotionsByName(int channel, const char* name, float time, bool keep) override {
        calls.push_back({channel, std::string(name) + (keep ? "*" : ""), time});
        return true;
    }
    // A negative index is a request to empty the channel and is written as "-". A real index
    // becomes "#" and its number, which no table here expects, so a motion asked for by index
    // would fail the comparison.
    bool QueueMotions(int channel, std::int32_t index, float time, bool) override {
        calls.push_back({channel, index < 0 ? "-" : "#" + std::to_string(index), time});
        return true;
    }
    // The mark in front sets a one-shot trigger apart from a play of the same name. The event
    // tests search for it to prove that a trigger does not repeat.
    bool SwitchMotionsByName(int channel, const char* name, float time, bool) override {
        calls.push_back({channel, "!" + std::string(name), time});
        return true;
    }
    // Keeps the root transform the player hands over and poses nothing. The time is dropped, since
    // a player under test is judged by its requests and its root.
    void Animate(kvTransform& transform, float) override { roots.push_back(transform); }

    // Joins the channel's requests in the order they came. An empty result means the channel was
    // not asked at all, which is not the same as "-", a request to clear it. The tables rely on
    // that difference.
    std::string Channel(int channel) const {
        std::string text;
        for (const Call& call : calls)
            if (call.channel == channel) text += (text.empty() ? "" : " ") + call.text;
        return text;
    }
    // Searches both channels and gives the first match, or null. The pointer goes into the calls
    // vector, so it holds until the next request or the next Frame, which empties the vector.
    const Call* Find(const std::string& text) const {
        for (const Call& call : calls)
            if (call.text == text) return &call;
        return nullptr;
    }

    std::vector<Call> calls;
    std::vector<kvTransform> roots;
};

// The player with its motion state in reach.
class motions_test_Player : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    using BASEPLAYER::bodyKind;
    using BASEPLAYER::controlBits;
    using BASEPLAYER::fallsBackwards;
    using BASEPLAYER::lastFoot;
    using BASEPLAYER::lastShotTime;
    using BASEPLAYER::lean;
    using BASEPLAYER::moveFlags;
    using BASEPLAYER::psiReleased;
    using BASEPLAYER::restBones;
    using BASEPLAYER::seatAngles;
    using BASEPLAYER::stateFlags;
    using BASEPLAYER::stepPending;
    using BASEPLAYER::stepsEnabled;
    using BASEPLAYER::turnAngles;
    using BASEPLAYER::turnState;
    using BASEPLAYER::twist;
    using BASEPLAYER::userMotion;
    using BASEPLAYER::userMotionEnd;
    using BASEPLAYER::weaponId;
    using BASEPLAYER::weaponKind;

    // One frame at the motion clock, looking along the angles (pitch, yaw, roll).
    void Frame(motions_test_Body& body, BYTE kind, const kvVector3& angles = {0, 0, 0}, float dt = 0.05f) {
        // Emptied before the player runs, so Channel, Find and the roots speak of this one frame
        // and not of those before it.
        body.calls.clear();
        body.roots.clear();
        // The clock is read before the call, and Animate then moves it on by dt. After a Frame at
        // 10.0 with the default step the clock stands at 10.05, which tests that read it
        // afterwards must allow for.
        Animate(GetMotionClock(), dt, kind, GetPosition(), angles, &body);
    }
    // Sets the clock outright, which also undoes the step that earlier frames added. Tests use it
    // to stand exactly on a time limit.
    void SetClock(float seconds) { motionClock = seconds; }
    using BASEPLAYER::debugLevel;
};

// The values are the motion kinds passed to Animate. They are not contiguous here; the kinds
// between 6 and 11 are not used by these tests.
constexpr BYTE motions_test_Idle = 0, motions_test_Run = 1, motions_test_Back = 2, motions_test_Squat = 3,
               motions_test_Dead = 4, motions_test_Walk = 5, motions_test_Fall = 6, motions_test_Duck = 11,
               motions_test_Swim = 12;

// ---- the upper body by hold type and rest time

struct UpperCase {
    const char* name;
    std::uint16_t hold;
    BYTE kind;
    // Turned into a last shot time by subtracting it from a clock of 100; the 100 used for "long
    // ago" thus gives a last shot at 0.
    float sinceShot;  // seconds since the last shot
    const char* upper;
    const char* lower;
};

TEST(BasePlayerMotions, TheUpperBodyFollowsTheHoldTypeAndTheRestTime) {
    // The lower motion depends on the upper one. When the upper body has a motion of its own, the
    // legs get the "U" motion, as in "OHOLDPISTOL" with "URUN". When the whole body moves, the
    // second channel is cleared and the plain "run", "walk" or "swim" plays on the first. An empty
    // upper text means that the second channel is left as it was.
    const UpperCase cases[] = {
        {"empty hands standing", 0, motions_test_Idle, 100, "OIDLE", "UIDLE"},
        {"empty hands walking: the whole body", 0, motions_test_Walk, 100, "-", "walk"},
        {"empty hands running", 0, motions_test_Run, 100, "-", "run"},
        {"empty hands swimming", 0, motions_test_Swim, 100, "-", "swim"},
        {"empty hands, a running kind of its own", 0, motions_test_Duck, 100, "-", "UDUCK"},
        {"empty hands falling", 0, motions_test_Fall, 100, "OFALL", "UFALL"},
        {"empty hands squatting", 0, motions_test_Squat, 100, "OIDLE", "USQUAT"},
        {"empty hands backwards", 0, motions_test_Back, 100, "OIDLE", "UBACKRW"},
        {"pistol, just shot", 1, motions_test_Idle, 0.5f, "OHOLDPISTOL", "UIDLE"},
        {"pistol, 6 s: still held", 1, motions_test_Idle, 6.0f, "OHOLDPISTOL", "UIDLE"},
        {"pistol, past 6 s", 1, motions_test_Idle, 6.01f, "OIDLEPISTOL", "UIDLE"},
        {"pistol, running after the rest", 1, motions_test_Run, 7, "-", "run"},
        {"pistol, running within the rest", 1, motions_test_Run, 2, "OHOLDPISTOL", "URUN"},
        {"rifle within 8 s", 2, motions_test_Idle, 7.9f, "OHOLDRIFLE", "UIDLE"},
        {"rifle after 8 s", 2, motions_test_Idle, 8.1f, "OIDLERIFLE", "UIDLE"},
        {"rifle running: never the whole body", 2, motions_test_Run, 20, "OIDLERIFLE", "URUN"},
        {"sniper rifle within 8 s", 5, motions_test_Walk, 3, "OHOLDRIFLE", "UWALK"},
        {"heavy weapon", 3, motions_test_Run, 0.1f, "OIDLEHW", "URUN"},
        {"fist running within 1.5 s", 4, motions_test_Run, 1.0f, "OIDLEFIST", "URUN"},
        {"fist running after 1.5 s", 4, motions_test_Run, 1.6f, "-", "run"},
        {"fist standing after 1.5 s", 4, motions_test_Idle, 1.6f, "OIDLE", "UIDLE"},
        {"hand weapon within 1.5 s", 6, motions_test_Idle, 1.4f, "OIDLEHAND", "UIDLE"},
        {"hand weapon walking after", 6, motions_test_Walk, 2, "-", "walk"},
        {"psi A within 4 s", 7, motions_test_Idle, 3.9f, "O_PSI_IDLE", "UIDLE"},
        {"psi C after 4 s", 9, motions_test_Walk, 4.1f, "-", "walk"},
        {"psi B standing after", 8, motions_test_Squat, 5, "OIDLE", "USQUAT"},
        {"an unknown hold type leaves the upper body", 10, motions_test_Walk, 100, "", "UWALK"},
        {"a dead kind clears it", 1, motions_test_Dead, 0.5f, "-", "die"},
        {"a kind past the table stands", 0, 200, 100, "OIDLE", "UIDLE"},
    };
    for (const UpperCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each row, so no clock, flag or turn is carried over from the row
        // before.
        motions_test_Player player;
        motions_test_Body body;
        player.weaponKind = c.hold;
        player.SetClock(100.0f);
        // For the row at 6 s this gives 94, and 100 - 94 is exactly 6 in floating point, so the
        // row really stands on the limit. The row at 6.01 is just beyond it and must already idle.
        player.lastShotTime = 100.0f - c.sinceShot;
        player.Frame(body, c.kind);
        // The whole text is compared, so a second request on the channel in the same frame fails
        // the row as well as a wrong name does.
        EXPECT_EQ(body.Channel(1), c.upper);
        EXPECT_EQ(body.Channel(0), c.lower);
    }
}

TEST(BasePlayerMotions, APistolHolderHoldsForSixSecondsThenIdlesAndRunsWithTheWholeBody) {
    motions_test_Player player;
    motions_test_Body body;
    player.weaponKind = 1;
    player.SetClock(10.0f);
    player.lastShotTime = 10.0f;
    std::set<std::string> uppers;
    float changed = -1.0f;
    for (int frame = 0; frame < 140; ++frame) {  // 7 s
        player.Frame(body, motions_test_Idle);
        // Notes the first idle frame. The clock has already moved past the time the choice was
        // made at: a choice at 16.05 is read here as 16.10. Rounding of the summed steps can also
        // bring the change one frame earlier, so the check below allows 0.06 around 16.05.
        if (body.Channel(1) == "OIDLEPISTOL" && changed < 0.0f) changed = player.GetMotionClock();
        uppers.insert(body.Channel(1));
    }
    // Comparing the set shows that nothing else was asked of the upper body in all 140 frames,
    // neither a clear nor a trigger between the two motions.
    EXPECT_EQ(uppers, (std::set<std::string>{"OHOLDPISTOL", "OIDLEPISTOL"}));
    EXPECT_NEAR(changed, 16.05f, 0.06f) << "free just past the six seconds";
    // The clock is now about 17, seven seconds after the shot, so the pistol no longer claims the
    // upper body and running takes both channels.
    player.Frame(body, motions_test_Run);
    EXPECT_EQ(body.Channel(0), "run");
    EXPECT_EQ(body.Channel(1), "-");
}

// ---- one-shot events

struct EventCase {
    const char* name;
    std::uint16_t flags;
    std::uint16_t hold;
    // Chooses between the two psi motions of a shot: without it the loading motion is triggered,
    // with it the shooting one.
    bool psiReleased;
    const char* upper;  // this frame's request on the second channel
    const char* lower;
};

TEST(BasePlayerMotions, OneShotEventsTriggerTheirMotionsOnceAndAreCleared) {
    // Two texts in one cell are two requests in their order: "OIDLE !OJUMP" is the standing choice
    // followed by the jump on top of it. With a pistol the jump is left to the legs. Where the
    // upper text is empty, the event is used up without a request for the upper body, as for a
    // shot with empty hands.
    const EventCase cases[] = {
        {"pistol shot", PlayerState::Shot, 1, false, "!OSHOTPISTOL", "UIDLE"},
        {"sniper shot", PlayerState::Shot, 5, false, "!OSHOTSNIPER", "UIDLE"},
        {"hand weapon stroke", PlayerState::Shot, 6, false, "!OSHOTHAND", "UIDLE"},
        {"psi A loading", PlayerState::Shot, 7, false, "!O_PSI_LOAD_A", "UIDLE"},
        {"psi B released", PlayerState::Shot, 8, true, "!O_PSI_SHOT_B", "UIDLE"},
        {"psi C released", PlayerState::Shot, 9, true, "!O_PSI_SHOT_C", "UIDLE"},
        {"a shot without a weapon", PlayerState::Shot, 0, false, "", "UIDLE"},
        {"pistol reload", PlayerState::Reload, 1, false, "!ORELOADPISTOL", "UIDLE"},
        {"rifle reload", PlayerState::Reload, 2, false, "!ORELOADRIFLE", "UIDLE"},
        {"heavy reload", PlayerState::Reload, 3, false, "!ORELOADHW", "UIDLE"},
        {"sniper reload", PlayerState::Reload, 5, false, "!ORELOADSNIPER", "UIDLE"},
        {"fists do not reload", PlayerState::Reload, 4, false, "", "UIDLE"},
        {"drawing a pistol, kept", PlayerState::WeaponChange, 1, false, "OCHANGEPISTOL*", "UIDLE"},
        {"drawing a sniper rifle", PlayerState::WeaponChange, 5, false, "OCHANGERIFLE*", "UIDLE"},
        {"drawing a heavy weapon", PlayerState::WeaponChange, 3, false, "OCHANGEHW*", "UIDLE"},
        {"drawing a psi power", PlayerState::WeaponChange, 7, false, "", "UIDLE"},
        {"a jump with empty hands", PlayerState::Jump, 0, false, "OIDLE !OJUMP", "!UJUMP"},
        {"a jump holding a pistol", PlayerState::Jump, 1, false, "OIDLEPISTOL", "!UJUMP"},
        {"a landing", PlayerState::Landed, 0, false, "OIDLE", "!ULAND"},
        {"the shot goes before the reload", PlayerState::Shot | PlayerState::Reload, 1, false, "!OSHOTPISTOL",
         "UIDLE"},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        motions_test_Player player;
        motions_test_Body body;
        player.weaponKind = c.hold;
        player.SetClock(50.0f);
        // With the clock at 50 this is 50 s ago, longer than the rest times of the hold types, so
        // the pistol row with the jump shows the idle pistol and not the held one.
        player.lastShotTime = 0.0f;
        player.psiReleased = c.psiReleased;
        player.stateFlags = c.flags;
        player.Frame(body, motions_test_Idle);
        EXPECT_EQ(body.Channel(1), c.upper);
        EXPECT_EQ(body.Channel(0), c.lower);
        // Reload is masked out because a shot goes before it: with both flags set, the first frame
        // uses up the shot and leaves the reload waiting. For rows with Reload alone the mask is
        // 0, and the check on all flags at the end covers them.
        EXPECT_EQ(player.stateFlags & (c.flags & ~PlayerState::Reload), 0) << "cleared";
        EXPECT_FALSE(player.psiReleased);
        // The next frame is an ordinary one again (a shot and a reload take two).
        if (c.flags & PlayerState::Reload) player.Frame(body, motions_test_Idle);
        // By now the event frames are over, so what is asked here must be a lasting motion.
        player.Frame(body, motions_test_Idle);
        EXPECT_EQ(body.Channel(1).find('!'), std::string::npos) << body.Channel(1);
        EXPECT_EQ(body.Channel(0).find('!'), std::string::npos) << body.Channel(0);
        EXPECT_EQ(player.stateFlags, 0);
    }
}

// The start delay and the choice of punch vary from shot to shot, so the test repeats them 40
// times and checks the range of the one and the set of the other.
TEST(BasePlayerMotions, LongWeaponShotsStartUpToHalfASecondLaterAndFistsPunchEitherWay) {
    std::set<std::string> punches;
    for (int i = 0; i < 40; ++i) {
        for (const std::uint16_t hold : {2, 3}) {
            motions_test_Player player;
            motions_test_Body body;
            player.weaponKind = hold;
            player.SetClock(20.0f);
            player.stateFlags = PlayerState::Shot;
            player.Frame(body, motions_test_Idle);
            // Looked up by name instead of comparing the channel's text, because the start time is
            // what matters here.
            const motions_test_Body::Call* shot = body.Find(hold == 2 ? "!OSHOTRIFLE" : "!OSHOTHW");
            // Has to stop the test on failure, as the pointer is used in the lines that follow.
            ASSERT_NE(shot, nullptr) << body.Channel(1);
            EXPECT_GE(shot->time, 20.0f);
            EXPECT_LE(shot->time, 20.0f + 15.0f / 32.0f);
            // The exact comparison works because 20 + k/32 has an exact float value: for k = 7 the
            // time is 20.21875, and (20.21875 - 20) * 32 is 7 with no remainder.
            EXPECT_EQ(std::fmod((shot->time - 20.0f) * 32.0f, 1.0f), 0.0f) << "in 32nds";
        }
        // The player is new in each round, so both punches can turn up only if the choice differs
        // between players and not just between the shots of one.
        motions_test_Player fist;
        motions_test_Body body;
        fist.weaponKind = 4;
        fist.stateFlags = PlayerState::Shot;
        fist.Frame(body, motions_test_Idle);
        punches.insert(body.Channel(1));
    }
    EXPECT_EQ(punches, (std::set<std::string>{"!OFISTPUNCHA", "!OFISTPUNCHB"}));
}

TEST(BasePlayerMotions, APistolReloadHoldsThePistolForTheRestTimeAfterIt) {
    motions_test_Player player;
    motions_test_Body body;
    player.weaponKind = 1;
    player.SetClock(30.0f);
    player.stateFlags = PlayerState::Reload;
    player.Frame(body, motions_test_Idle);
    // The reload puts the last shot time 0.8 s ahead of the clock, 30.0 + 0.8. The six seconds of
    // the pistol count from there, so it is held up to 36.8 and idles at 36.81, as the next two
    // frames check.
    EXPECT_FLOAT_EQ(player.lastShotTime, 30.8f);
    player.SetClock(36.8f);
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(1), "OHOLDPISTOL");
    player.SetClock(36.81f);
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(1), "OIDLEPISTOL");
}

TEST(BasePlayerMotions, AUserMotionPlaysOnTheUpperBodyUntilItsEnd) {
    motions_test_Player player;
    motions_test_Body body;
    player.SetClock(5.0f);
    // The name, the end time and the flag make up one state and are set together. Once the end has
    // passed, the player must drop both the flag and the name, which the last two checks look at.
    player.userMotion = "OSITIDLE";
    player.userMotionEnd = 5.5f;
    player.stateFlags = PlayerState::UserMotion;
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(1), "OSITIDLE");
    // The frame before moved the clock to 5.05; setting it again puts this frame 0.001 past the
    // end, and the next one 0.002 past it.
    player.SetClock(5.501f);
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(1), "OSITIDLE") << "to the end, and a thousandth past it";
    player.SetClock(5.502f);
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(1), "OIDLE") << "ended: the ordinary choice in the same frame";
    EXPECT_EQ(player.stateFlags & PlayerState::UserMotion, 0);
    EXPECT_TRUE(player.userMotion.empty());
}

// ---- turning in place

struct TurnCase {
    const char* name;
    // In degrees. The view minus the body gives the side: a positive difference turns left (2), a
    // negative one right (1).
    float bodyYaw, viewYaw;
    BYTE kind;
    BYTE turn;  // 0 none, 1 right, 2 left
    const char* lower;
};

TEST(BasePlayerMotions, AStandingBodyTurnsBeyondFortyDegreesAndNotAtThirty) {
    // The limit is crossed only above 40: from 10 to 50 is exactly 40 and stays. The difference is
    // taken the short way round: 170 to -170 is 340 as plain numbers but 20 as an angle, so the
    // body stands still.
    const TurnCase cases[] = {
        {"45 to the left", 0, 45, motions_test_Idle, 2, "UTURNL"},
        {"45 to the right", 0, -45, motions_test_Idle, 1, "UTURNR"},
        {"30 stays", 0, 30, motions_test_Idle, 0, "UIDLE"},
        {"40 stays", 10, 50, motions_test_Idle, 0, "UIDLE"},
        {"squatting, to the left", 0, 45, motions_test_Squat, 2, "USQUATLEFT"},
        {"squatting, to the right", 90, 10, motions_test_Squat, 1, "USQUATRIGHT"},
        {"across the half turn: 20 apart", 170, -170, motions_test_Idle, 0, "UIDLE"},
        {"walking never turns", 0, 90, motions_test_Walk, 0, "walk"},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        motions_test_Player player;
        motions_test_Body body;
        player.turnAngles[0] = c.bodyYaw;
        // The first frame only decides on the turn and still asks for the standing motion; that is
        // why the turn state is checked here and the motion after a second frame.
        player.Frame(body, c.kind, {0, c.viewYaw, 0});
        EXPECT_EQ(player.turnState, c.turn);
        // The turn shows from the next frame on.
        player.Frame(body, c.kind, {0, c.viewYaw, 0});
        EXPECT_EQ(body.Channel(0), c.lower);
    }
}

TEST(BasePlayerMotions, ATurnReachesTheViewInFourTenthsOfASecondAndEnds) {
    motions_test_Player player;
    motions_test_Body body;
    player.SetClock(3.0f);
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);  // starts the turn at 3.0
    ASSERT_EQ(player.turnState, 2);
    // The frame that starts the turn does not move the body yet; the yaw begins to run with the
    // next one.
    EXPECT_FLOAT_EQ(player.turnAngles[0], 0.0f);
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);  // 3.1: a quarter
    EXPECT_NEAR(player.turnAngles[0], 15.0f, 0.01f);
    EXPECT_EQ(body.Channel(0), "UTURNL");
    // The frame at 3.2 is half of the 0.4 s, so 60 * 0.2 / 0.4 = 30.
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);
    EXPECT_NEAR(player.turnAngles[0], 30.0f, 0.01f);
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);  // about 3.4: there
    EXPECT_NEAR(player.turnAngles[0], 60.0f, 0.01f);
    // The frame at 3.5 lies past the end: the yaw stays at the view without running over, and the
    // turn state falls back to 0. The standing motion is asked for again one frame later.
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);
    EXPECT_FLOAT_EQ(player.turnAngles[0], 60.0f);
    EXPECT_EQ(player.turnState, 0) << "ended";
    player.Frame(body, motions_test_Idle, {0, 60, 0}, 0.1f);
    EXPECT_EQ(body.Channel(0), "UIDLE");
    // The root carries the body yaw turned half round: the body faces the view.
    ASSERT_EQ(body.roots.size(), 1u);
    kvTransform expected;
    // The body yaw of 60 plus the half turn of 180.
    const kvVector3 turn{0, 240, 0};
    GENMGR::BuildTransform(&expected, nullptr, &turn);
    EXPECT_NEAR(body.roots[0].AX, expected.AX, 1e-4f);
    EXPECT_NEAR(body.roots[0].AZ, expected.AZ, 1e-4f);
    EXPECT_NEAR(body.roots[0].Translation.Y, 1.0f, 1e-5f) << "one above the position";
}

TEST(BasePlayerMotions, WhileMovingTheBodySnapsToTheViewOrMovesAFifthOfTheWay) {
    motions_test_Player player;
    motions_test_Body body;
    player.turnAngles[0] = 0.0f;
    // Four degrees apart is close enough for the body to take the view's yaw at once.
    player.Frame(body, motions_test_Run, {0, 4, 0});
    EXPECT_FLOAT_EQ(player.turnAngles[0], 4.0f);
    // From 4 to 54 is 50, too far to snap, so the body moves a fifth, 10, and stands at 14. That
    // leaves 40 between the body and the view, of which the twist takes a tenth: 4. The first
    // frame left no difference and added nothing to it.
    player.Frame(body, motions_test_Run, {0, 54, 0});
    EXPECT_FLOAT_EQ(player.turnAngles[0], 14.0f);
    // The upper body catches up a tenth of what is left each frame.
    EXPECT_NEAR(player.twist, (4.0f - 4.0f) / 10.0f + (54.0f - (14.0f + 0.0f)) / 10.0f, 1e-4f);
}

TEST(BasePlayerMotions, TheHipsLeanIntoASidestepAtMostThreeHundredDegreesASecond) {
    const struct {
        std::uint16_t input;
        // The lean in degrees that the hips head for. A sidestep alone goes to 75 on its side;
        // combined with forward or backward it is 40, and the sign then depends on both keys.
        float target;
    } cases[] = {
        {MOVECTRL_STRAFELEFT, 75}, {MOVECTRL_STRAFERIGHT, -75},
        {MOVECTRL_STRAFELEFT | MOVECTRL_FORWARD, 40}, {MOVECTRL_STRAFERIGHT | MOVECTRL_BACKWARD, 40},
        {MOVECTRL_STRAFELEFT | MOVECTRL_BACKWARD, -40}, {MOVECTRL_FORWARD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        motions_test_Player player;
        motions_test_Body body;
        player.controlBits = c.input;
        // A start of 20 is at least 20 away from the targets in the table, so the first short
        // frame moves by its full limit in each row.
        player.lean = 20.0f;
        player.Frame(body, motions_test_Walk, {0, 0, 0}, 0.01f);
        // At 300 degrees a second, 0.01 s allows 3 degrees: towards 75 the lean becomes 23,
        // towards -75 or 0 it becomes 17.
        EXPECT_NEAR(player.lean, 20.0f + std::clamp(c.target - 20.0f, -3.0f, 3.0f), 1e-4f);
        // A step of 0.05 s allows 15 degrees. The longest way, from 17 to -75, is 92 degrees and
        // takes seven frames, so 40 are ample for the lean to come to rest.
        for (int frame = 0; frame < 40; ++frame) player.Frame(body, motions_test_Walk, {0, 0, 0}, 0.05f);
        EXPECT_LE(std::fabs(player.lean - c.target), 5.0f) << "within five it rests";
    }
}

// ---- landing

COMPONENT* motions_test_CreateSound(HOSTCONTEXT*, std::uint32_t, std::uint32_t typeId, std::uint32_t,
                                    std::int32_t size, const std::byte* data, float);
// What the maker read from a sound's creation data. The place is a copy, because the data holds
// just a pointer to it and the test looks at it after the frame is over.
struct motions_test_Sound {
    std::uint16_t id;
    float range, volume, pitch;
    kvVector3 at;
};
// Global because the create function is a plain function pointer and has no object to record into.
// SetUp empties it, and the landing test does so again for each kind.
std::vector<motions_test_Sound> motions_test_sounds;

// A bare effect that the maker can hand back, so the caller gets a real object without a sound
// being played.
class motions_test_SoundEffect : public BASEWORLDGFX {
public:
    motions_test_SoundEffect() : BASEWORLDGFX(nullptr, 0.0f) {}
};

// Takes the place of the sound effect's creator and reads the 32 bytes by offset: the id at 0, the
// fixed values at 2 and 4, the pointer to the position at 8, then range at 16, volume at 24 and
// pitch at 28. Layout and offsets must change together.
COMPONENT* motions_test_CreateSound(HOSTCONTEXT*, std::uint32_t, std::uint32_t typeId, std::uint32_t,
                                    std::int32_t size, const std::byte* data, float) {
    // Another type or size gets no object and leaves no record, so a wrong request shows up as a
    // missing sound.
    if (typeId != 65554 || size != 32) return nullptr;
    auto f32 = [&](std::size_t at) {
        float v;
        // Copied bytewise, because the data is a plain byte buffer that must not be read through a
        // float pointer.
        std::memcpy(&v, data + at, sizeof v);
        return v;
    };
    std::uint16_t id;
    std::memcpy(&id, data, sizeof id);
    const kvVector3* at = nullptr;
    std::memcpy(&at, data + 8, sizeof at);
    EXPECT_EQ(static_cast<int>(data[2]), 1) << "the fixed values 1 and 1";
    EXPECT_EQ(static_cast<int>(data[4]), 1);
    // A null position is recorded as -1 on all axes, so the test's check for a height of 20 fails
    // instead of a null pointer being read.
    motions_test_sounds.push_back({id, f32(16), f32(24), f32(28), at ? *at : kvVector3{-1, -1, -1}});
    return new motions_test_SoundEffect;
}

// Lists the single type id that the create function answers for. The array passes to the caller's
// unique_ptr.
bool motions_test_SoundIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 1;
    ids.reset(new std::int32_t[1]{65554});
    return true;
}

CREATORRECORD* motions_test_SoundMaker() { return new CREATORRECORD{&motions_test_CreateSound, &motions_test_SoundIds}; }

// An empty world with effects, its sound effects made by the recording maker.
class BasePlayerMotionsWorld : public ::testing::Test {
protected:
    void SetUp() override {
        motions_test_sounds.clear();
        // The context is filled before the world manager is built from it, and learns of the
        // manager only once that exists.
        context.engineManager = &engineManager;
        context.console = &console;
        context.effectsOn = 1;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
        context.worldManager = world.get();
    }
    void TearDown() override {
        // Undone in the opposite order: the context forgets the manager before it is destroyed, so
        // nothing reaches a dead one through the context. The engine's worlds go last.
        context.worldManager = nullptr;
        world.reset();
        kvEngine_RemoveAllWorlds(engineManager.GetEngine());
    }

    // Static, so the array is there before the registry member that is built from it.
    static constexpr CREATORMAKER makers_[] = {&motions_test_SoundMaker};
    testsupport::ScopedRegistry registry_{makers_};
    // Must stay above the client folder, which is built from this folder's path; members are made
    // in the order they are declared and destroyed in reverse.
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    testsupport::TestGenMgr engineManager;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDMGR> world;
};

TEST_F(BasePlayerMotionsWorld, ALandingWhileSquattingPlaysNoLandingMotionButItsSound) {
    // The squat comes first, then standing as the counterpart: the sound and the cleared flag are
    // the same for both, the landing motion is not.
    for (const BYTE kind : {motions_test_Squat, motions_test_Idle}) {
        SCOPED_TRACE(int{kind});
        motions_test_sounds.clear();
        motions_test_Player player(&context);
        motions_test_Body body;
        player.SetPosition(kvVector3{10, 20, 30});
        player.stateFlags = PlayerState::Landed;
        player.Frame(body, kind);
        EXPECT_EQ(body.Find("!ULAND") != nullptr, kind != motions_test_Squat) << body.Channel(0);
        EXPECT_EQ(player.stateFlags & PlayerState::Landed, 0);
        ASSERT_EQ(motions_test_sounds.size(), 1u);
        const motions_test_Sound& sound = motions_test_sounds[0];
        // The id depends on the ground: 1008 for material 0, then 9 higher for each further
        // material, so 1026 for material 2. The material is asked from the player itself, so the
        // test does not fix what an empty world answers.
        EXPECT_EQ(sound.id, 1008 + 9 * player.GetGroundMaterial(player.GetPosition()));
        EXPECT_EQ(sound.range, 300.0f);
        EXPECT_EQ(sound.volume, 0.9f);
        EXPECT_EQ(sound.pitch, 1.0f);
        // The height of the player's position above, which shows that the sound was given the
        // place of the landing.
        EXPECT_EQ(sound.at.Y, 20.0f);
        // Landed once: the next frame is quiet.
        player.Frame(body, kind);
        EXPECT_EQ(motions_test_sounds.size(), 1u);
    }
}

// ---- sitting

// A seat actor with three seats: the player sits in seat 1 with the pose given.
class motions_test_Seat : public BASEWORLDACTOR {
public:
    motions_test_Seat(HOSTCONTEXT* context, std::uint32_t rider, BYTE pose)
        : BASEWORLDACTOR(context), rider(rider), pose(pose) {}
    // Answers the two questions a rider asks its seat: how many seats there are (213, the count in
    // byte 0) and what one seat is like (210, the index coming in at byte 0). The size is checked
    // before the bytes are touched, and other messages go to the base class.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        auto* bytes = static_cast<BYTE*>(data);
        if (code == 213 && size == 2) {
            bytes[0] = 3;
            // Counted so that the test can see that the seat is asked once in a frame.
            ++countAsked;
            return 1;
        }
        if (code == 210 && size == 20) {
            const BYTE index = bytes[0];
            // Seats 0 and 2 report the ids 900 and 902, which are not the player's, so the player
            // finds itself in seat 1 only. Those seats also report pose 1, so reading the wrong
            // seat would show as "bikesit" in the rows with another pose.
            const std::uint32_t occupant = index == 1 ? rider : 900 + index;
            bytes[1] = index == 1 ? pose : 1;
            std::memcpy(bytes + 4, &occupant, sizeof occupant);
            bytes[8] = 1;
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    std::uint32_t rider;
    BYTE pose;
    int countAsked = 0;
};

TEST_F(BasePlayerMotionsWorld, ASeatedPlayerSitsAsItsSeatSays) {
    // The pose chooses the motion: 1 sits with the whole body and clears the upper channel, 0 sits
    // with a separate upper body, and another pose such as 7 asks for nothing. A seat that cannot
    // be found is treated like pose 0, although the row says 1.
    const struct {
        const char* name;
        BYTE pose;
        bool seatThere;
        const char* userMotion;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"on a bike", 1, true, "", "bikesit", "-"},
        {"on a chair", 0, true, "", "USIT", "OSITIDLE"},
        {"on a chair, talking", 0, true, "OIDLEHAND", "USIT", "OIDLEHAND"},
        {"a pose of the seat's own", 7, true, "", "", ""},
        {"the seat is gone", 1, false, "", "USIT", "OSITIDLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        motions_test_Player player(&context);
        // The player needs its id before the seat is made, since the seat copies it as its rider.
        player.SetId(0x0402);
        auto* seat = new motions_test_Seat(&context, player.GetId(), c.pose);
        seat->SetId(0x0510);
        ASSERT_TRUE(world->AddActor(seat));
        // 0x0511 belongs to no actor in this world, so looking it up finds nothing. The real seat
        // stands in the world all the same.
        player.SetSeat(c.seatThere ? 0x0510 : 0x0511, 1);
        player.moveFlags = MOVEFLAG_SEATED;
        // Left over from standing: a lean and a turn in progress. Sitting must drop both within
        // one frame, where a walking player's lean would move by 15 degrees at most.
        player.lean = 30.0f;
        player.turnState = 2;
        player.SetClock(1.0f);
        // The user motion flag is not set here. While seated, the name and an end time still ahead
        // are enough for the motion to replace "OSITIDLE".
        player.userMotion = c.userMotion;
        player.userMotionEnd = 2.0f;
        motions_test_Body body;
        player.Frame(body, motions_test_Idle);
        EXPECT_EQ(body.Channel(0), c.lower);
        EXPECT_EQ(body.Channel(1), c.upper);
        EXPECT_EQ(player.lean, 0.0f);
        EXPECT_EQ(player.turnState, 0);
        if (c.seatThere) {
            EXPECT_EQ(seat->countAsked, 1);
        }
        // Taken out of the world before it is deleted, so the world keeps no pointer to it into
        // the next row.
        world->RemoveActor(seat);
        delete seat;
    }
}

TEST(BasePlayerMotions, ADuckedPlayerDucksWithTheWholeBody) {
    motions_test_Player player;
    motions_test_Body body;
    // This flag outranks the motion kind: the frame is asked for as idle and still ducks.
    player.moveFlags = 0x80;
    player.stateFlags = PlayerState::Jump;  // the standing choice is not made
    player.Frame(body, motions_test_Idle);
    EXPECT_EQ(body.Channel(0), "duck");
    EXPECT_EQ(body.Channel(1), "-");
}

// ---- death

TEST(BasePlayerMotions, TheDeathMotionStartsInTheFrameAfterDieAndNeverAgain) {
    for (const std::int32_t backwards : {0, 1}) {
        SCOPED_TRACE(backwards);
        motions_test_Player player;
        motions_test_Body body;
        player.weaponKind = 1;
        // One frame alive first, so the death has to take over from motions already asked for.
        player.Frame(body, motions_test_Idle);
        player.fallsBackwards = backwards;
        // A shot and a reload are left waiting on purpose. A dead player must neither trigger them
        // nor keep the flags, or they would follow the death motion a frame later.
        player.stateFlags = PlayerState::Shot | PlayerState::Reload;
        player.Die(nullptr);
        player.Frame(body, player.GetMotionKind(0));
        // The channel is cleared first and the death motion triggered after it. In the opposite
        // order the clear would take the death motion away again.
        EXPECT_EQ(body.Channel(0), backwards ? "- !die_hinten" : "- !die_frontal");
        EXPECT_EQ(body.Channel(1), "- -");
        EXPECT_EQ(player.stateFlags, 0) << "every one-shot state goes";
        // Five seconds of frames with the dead kind. They may clear the channels but must not name
        // a motion, as a second trigger would make the body fall again.
        for (int frame = 0; frame < 100; ++frame) {
            player.Frame(body, player.GetMotionKind(0));
            ASSERT_EQ(body.Channel(0), "-") << frame;
            ASSERT_EQ(body.Channel(1), "-") << frame;
        }
    }
}

// ---- the other bodies

TEST(BasePlayerMotions, TheOtherBodyKindsPlayTheirOwnMotions) {
    testfiles::LogFolder logs;  // a walker's death is logged
    // The yaw after the frame shows how a kind follows the view. A walker lets a difference of 10
    // or 20 stand but takes over 30 at once, while turning; when running it takes even 10. The
    // flyer, the turret, the static and the boned body keep their yaw.
    const struct {
        const char* name;
        BYTE bodyKind;
        BYTE kind;
        float bodyYaw, viewYaw;
        const char* lower;
        const char* upper;
        float bodyYawAfter;
    } cases[] = {
        {"walker walking", 1, motions_test_Walk, 0, 10, "walk", "", 0},
        {"walker running takes the view", 1, motions_test_Run, 0, 10, "run", "", 10},
        {"walker turning right", 1, motions_test_Idle, 0, -30, "turnr*", "", -30},
        {"walker turning left", 1, motions_test_Walk, 0, 30, "turnl*", "", 30},
        {"walker standing", 1, motions_test_Squat, 0, 20, "USQUAT", "", 0},
        {"flyer", 2, motions_test_Run, 0, 20, "fly", "", 0},
        {"turret", 3, motions_test_Walk, 0, 20, "UIDLE", "OIDLE", 0},
        {"steered body turning", 4, motions_test_Idle, 10, 5, "turnl", "OIDLE", 5},
        {"steered body walking", 4, motions_test_Walk, 10, 10, "UWALK", "OIDLE", 10},
        {"static body", 5, motions_test_Walk, 0, 20, "", "", 0},
        {"boned body", 6, motions_test_Walk, 0, 20, "UIDLE", "OIDLE", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        motions_test_Player player;
        motions_test_Body body;
        player.bodyKind = c.bodyKind;
        player.turnAngles[0] = c.bodyYaw;
        const float before = player.GetMotionClock();
        player.Frame(body, c.kind, {0, c.viewYaw, 0}, 0.05f);
        EXPECT_EQ(body.Channel(0), c.lower);
        EXPECT_EQ(body.Channel(1), c.upper);
        EXPECT_FLOAT_EQ(player.turnAngles[0], c.bodyYawAfter);
        EXPECT_FLOAT_EQ(player.GetMotionClock(), before + 0.05f) << "the clock runs for every kind";
        // The static body is not animated at all, so no root reaches it, yet its clock has moved
        // on like the others'.
        EXPECT_EQ(body.roots.size(), c.bodyKind == 5 ? 0u : 1u);
    }
    // Their deaths, once.
    for (const BYTE kind : {1, 2, 3, 4, 6}) {
        motions_test_Player player;
        motions_test_Body body;
        player.bodyKind = kind;
        player.Die(nullptr);
        player.Frame(body, motions_test_Dead);
        // The loop variable is the body kind here. The boned body, 6, has a death motion of its
        // own; the static body, 5, is left out of the list.
        EXPECT_TRUE(body.Find(kind == 6 ? "!die" : "!die_frontal")) << int{kind} << ": " << body.Channel(0);
        player.Frame(body, motions_test_Dead);
        EXPECT_EQ(body.Channel(0).find('!'), std::string::npos) << int{kind};
    }
}

// ---- on the sample's model 0

using actorobjectsample::ActorObjectSample;

// The channel decides how the motion is tested: those on 0 are played alone, those on 1 over a
// squat.
struct NamedMotion {
    const char* name;
    int channel;  // the one it plays on
};

// Every motion the client plays by name.
const NamedMotion motions_test_Names[] = {
    {"UIDLE", 0},        {"URUN", 0},         {"UBACKRW", 0},      {"USQUAT", 0},       {"die", 0},
    {"UWALK", 0},        {"UFALL", 0},        {"UCROUCH", 0},      {"USQUATWALK", 0},   {"USQUATBACK", 0},
    {"USTOP", 0},        {"UDUCK", 0},        {"USWIM", 0},        {"UJUMP", 0},        {"ULAND", 0},
    {"UTURNR", 0},       {"UTURNL", 0},       {"USQUATRIGHT", 0},  {"USQUATLEFT", 0},   {"USIT", 0},
    {"bikesit", 0},      {"duck", 0},         {"walk", 0},         {"run", 0},          {"swim", 0},
    {"die_hinten", 0},   {"die_frontal", 0},  {"turnr", 0},        {"turnl", 0},        {"fly", 0},
    {"OIDLE", 1},        {"OFALL", 1},        {"OJUMP", 1},        {"OSHOTPISTOL", 1},  {"OSHOTRIFLE", 1},
    {"OSHOTHW", 1},      {"OFISTPUNCHA", 1},  {"OFISTPUNCHB", 1},  {"OSHOTSNIPER", 1},  {"OSHOTHAND", 1},
    {"O_PSI_SHOT_A", 1}, {"O_PSI_SHOT_B", 1}, {"O_PSI_SHOT_C", 1}, {"O_PSI_LOAD_A", 1}, {"O_PSI_LOAD_B", 1},
    {"O_PSI_LOAD_C", 1}, {"ORELOADPISTOL", 1}, {"ORELOADRIFLE", 1}, {"ORELOADHW", 1},  {"ORELOADSNIPER", 1},
    {"OCHANGEPISTOL", 1}, {"OCHANGERIFLE", 1}, {"OCHANGEHW", 1},   {"OIDLEPISTOL", 1},  {"OHOLDPISTOL", 1},
    {"OIDLERIFLE", 1},   {"OHOLDRIFLE", 1},   {"OIDLEHW", 1},      {"OIDLEFIST", 1},    {"OIDLEHAND", 1},
    {"O_PSI_IDLE", 1},   {"OSITIDLE", 1},
};

const char* const motions_test_Bones[] = {
    "BIP01 PELVIS",     "BIP01 SPINE",      "BIP01 SPINE3",     "BIP01 HEAD",       "BIP01 L CLAVICLE",
    "BIP01 L UPPERARM", "BIP01 L FOREARM",  "BIP01 R CLAVICLE", "BIP01 R UPPERARM", "BIP01 R FOREARM",
    "BIP01 L THIGH",    "BIP01 L CALF",     "BIP01 L FOOT",     "BIP01 R THIGH",    "BIP01 R CALF",
    "BIP01 R FOOT",
};
// The bones that a motion on the second channel must leave to the first one.
const char* const motions_test_Legs[] = {"BIP01 L THIGH", "BIP01 L CALF", "BIP01 L FOOT",
                                         "BIP01 R THIGH", "BIP01 R CALF", "BIP01 R FOOT"};

// How far two world transforms of a bone lie apart: its joint's distance plus the
// largest difference of the rotations' entries (a turn of d degrees gives about d/57).
float motions_test_Apart(const kvTransform& a, const kvTransform& b) {
    const float rotation = std::max({std::fabs(a.AX - b.AX), std::fabs(a.AY - b.AY), std::fabs(a.AZ - b.AZ),
                                     std::fabs(a.BX - b.BX), std::fabs(a.BY - b.BY), std::fabs(a.BZ - b.BZ),
                                     std::fabs(a.CX - b.CX), std::fabs(a.CY - b.CY), std::fabs(a.CZ - b.CZ)});
    const float dx = a.Translation.X - b.Translation.X, dy = a.Translation.Y - b.Translation.Y,
                dz = a.Translation.Z - b.Translation.Z;
    // Adds a length and a rotation difference, so the number has no unit. It serves for thresholds
    // only, and is 0 when both transforms agree.
    return std::sqrt(dx * dx + dy * dy + dz * dz) + rotation;
}

// The angle in degrees between one axis (0 x, 1 y, 2 z) of two world transforms.
float motions_test_AxisAngle(const kvTransform& a, const kvTransform& b, int axis) {
    // An axis is a column of the rotation, so for x the entries are AX, BX and CX.
    const float ua[3] = {axis == 0 ? a.AX : axis == 1 ? a.AY : a.AZ, axis == 0 ? a.BX : axis == 1 ? a.BY : a.BZ,
                         axis == 0 ? a.CX : axis == 1 ? a.CY : a.CZ};
    const float ub[3] = {axis == 0 ? b.AX : axis == 1 ? b.AY : b.AZ, axis == 0 ? b.BX : axis == 1 ? b.BY : b.BZ,
                         axis == 0 ? b.CX : axis == 1 ? b.CY : b.CZ};
    const float dot = ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2];
    const float cx = ua[1] * ub[2] - ua[2] * ub[1], cy = ua[2] * ub[0] - ua[0] * ub[2],
                cz = ua[0] * ub[1] - ua[1] * ub[0];
    // The length of the cross product against the dot product stays accurate near 0 and 180
    // degrees, where an arc cosine does not. The result has no sign: a turn of 80 to the left and
    // one to the right both give 80.
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * 57.2957795f;
}

class BasePlayerMotionsSample : public ActorObjectSample {
protected:
    BasePlayerMotionsSample() : ActorObjectSample("Kelvara Player Motions Test") {}
    void TearDown() override {
        // The sprite distance is shared by all players, so it is put back to its start value
        // before the next test.
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);
        ActorObjectSample::TearDown();
    }

    // A player of model 0 standing at the point, faded in, its snapshots there.
    void Place(motions_test_Player& player, const kvVector3& at) {
        PLAYERAPPEARANCE look;
        look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
        look.attachments = {0, 0, 0, 0};
        player.SetPosition(at);
        player.Init(0, 0, look);
        // A tenth past the fade-in time, so the fade is over before the first frame.
        player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
        // Comes after the position is set, as the snapshots are to take over the place the player
        // now has.
        player.SnapSnapshots();
    }
    // Every snapshot with the motion kind, as an owner fills them.
    static void Kind(motions_test_Player& player, BYTE kind) {
        // PreRender is given no motion kind; the player reads it from its snapshots. With all
        // three alike, no older kind remains to be picked up in a later frame.
        for (int i = 0; i < 3; ++i) player.GetSnapshot(i)->state = kind;
    }
    // The client's frames for that long (no drawing), then two drawn frames.
    void Run(motions_test_Player& player, const kvTransform& camera, float seconds, float dt = 0.05f) {
        // Set here because the frames of the loop run before Draw is given the camera.
        manager_->SetCameraTransform(&camera);
        // The time is summed in floats, so a run of 1.0 s in steps of 0.05 may take one frame more
        // than 20. Checks on the clock after a run therefore allow a little over one step.
        for (float t = 0.0f; t < seconds; t += dt) {
            player.PreRender(frameTime, dt);
            // Carried on from run to run, so the frame time does not jump back within a test.
            frameTime += dt;
        }
        Draw(camera);
    }
    kvTransform Bone(ACTOROBJECT& body, const char* name) {
        kvTransform t{};
        EXPECT_TRUE(body.FindBone(name, t)) << name;
        return t;
    }
    kvTransform Attachment(ACTOROBJECT& body, const char* name) {
        kvTransform t{};
        EXPECT_TRUE(body.GetBoneTransform(name, t)) << name;
        return t;
    }
    // The topmost screen row where the frame differs from the other one; -1 when none.
    int TopRowDiffering(const std::vector<std::uint32_t>& frame, const std::vector<std::uint32_t>& empty) {
        // Row 0 is the top of the screen, so the first row that differs is the figure's highest,
        // and a larger result means a lower top.
        for (int y = 0; y < Height; ++y) {
            int differing = 0;
            for (int x = 0; x < Width; ++x) {
                const std::uint32_t a = frame[static_cast<std::size_t>(y * Width + x)];
                const std::uint32_t b = empty[static_cast<std::size_t>(y * Width + x)];
                const int d = std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF)) +
                              std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) +
                              std::abs(int(a & 0xFF) - int(b & 0xFF));
                // The differences of red, green and blue are added, at most 765, and alpha is
                // ignored. A pixel 25 off in each colour gives 75 and counts, one 15 off gives 45
                // and does not.
                if (d > 60) ++differing;
            }
            // Two pixels are asked for, so that a single stray one does not pass for the top of
            // the figure.
            if (differing >= 2) return y;
        }
        return -1;
    }
    std::vector<std::uint32_t> Frame() {
        std::vector<std::uint32_t> pixels;
        Direct3DDevice* device = Direct3DDevice_Current();
        // Without a device the read is skipped and the expectation fails, so the null pointer is
        // not followed.
        EXPECT_TRUE(device && platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height,
                                                                            pixels));
        return pixels;
    }

    float frameTime = 0.0f;
};

TEST_F(BasePlayerMotionsSample, EveryMotionNameIsOnModelZeroAndPlays) {
    motions_test_Player player(&context_);
    Place(player, {100, 0, 128});
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    ASSERT_NE(body, nullptr);
    // Posed as the player poses it: stood up at creation, placed by the root.
    kvTransform upright;
    // The model lies down in its own axes; a quarter turn about x stands it up.
    const kvVector3 turned{-90.0f, 0.0f, 0.0f};
    GENMGR::BuildTransform(&upright, nullptr, &turned);
    // Builds one pose from nothing: motions and bones are reset first, so the result does not
    // depend on the pose before. A null name leaves its channel empty. The motions start at 0, so
    // the time given is also how far they have played.
    auto pose = [&](const char* lower, const char* upper, float time) {
        body->ResetMotions();
        body->ResetPose(upright);
        if (lower) {
            EXPECT_TRUE(body->StartMotionsByName(0, lower, 0.0f)) << lower;
        }
        if (upper) {
            EXPECT_TRUE(body->StartMotionsByName(1, upper, 0.0f)) << upper;
        }
        kvTransform root = actorobjectsample::Identity();
        // One above the point where the player was placed, as its own root transform has it.
        root.Translation = {100, 1, 128};
        body->Animate(root, time);
    };
    std::vector<kvTransform> rest, squatLegs;
    pose(nullptr, nullptr, 1.0f);
    for (const char* bone : motions_test_Bones) rest.push_back(Bone(*body, bone));
    EXPECT_NEAR(Bone(*body, "BIP01 HEAD").Translation.Y, 58.0f, 0.5f) << "standing";
    // The legs are kept from one moment, 1.0 s, and compared below with squats taken at other
    // times. That works because the squat holds its legs still at those times.
    pose("USQUAT", nullptr, 1.0f);
    for (const char* bone : motions_test_Legs) squatLegs.push_back(Bone(*body, bone));

    for (const NamedMotion& m : motions_test_Names) {
        SCOPED_TRACE(m.name);
        kvMotion* motion = body->GetMotionByName(m.name);
        ASSERT_NE(motion, nullptr) << "not on model 0";
        float start = 0, end = 0;
        // The start and end are fetched from the motion's own data; the length between them sets
        // the sampling times below.
        ASSERT_TRUE(kvMotion_GetTimeExtents(motion, &start, &end));
        const float length = end - start;
        EXPECT_GT(length, 0.1f);
        EXPECT_LE(length, 3.0f) << "short";

        // Alone on its channel over a squat on the first: how far it moves the bones.
        float moved = 0.0f;
        for (int sample = 1; sample <= 4; ++sample) {
            // Four moments spread over the motion: for a length of 1 s they are 0.35, 0.55, 0.75
            // and 0.95. Several are needed because a motion may pass through the rest pose at one
            // of them.
            const float time = length * static_cast<float>(sample) / 5.0f + 0.15f;
            if (m.channel == 0)
                pose(m.name, nullptr, time);
            else
                pose("USQUAT", m.name, time);
            if (m.channel == 0) {
                for (std::size_t b = 0; b < rest.size(); ++b)
                    moved = std::max(moved, motions_test_Apart(Bone(*body, motions_test_Bones[b]), rest[b]));
            } else {
                // The upper body moves, the legs keep the squat.
                for (std::size_t b = 0; b < std::size(motions_test_Legs); ++b)
                    ASSERT_LT(motions_test_Apart(Bone(*body, motions_test_Legs[b]), squatLegs[b]), 1e-3f)
                        << motions_test_Legs[b] << " at sample " << sample;
                for (std::size_t b = 0; b < rest.size(); ++b)
                    moved = std::max(moved, motions_test_Apart(Bone(*body, motions_test_Bones[b]), rest[b]));
            }
        }
        // Half a unit is reached when a joint moves that far or a bone turns by about 30 degrees,
        // where the sine is 0.5.
        EXPECT_GT(moved, 0.5f) << "the pose changes";
    }
}

TEST_F(BasePlayerMotionsSample, ThePlayersFramesPlayTheChosenMotionsAndTheClockRuns) {
    motions_test_Player player(&context_);
    Place(player, {100, 0, 128});
    player.weaponKind = 1;
    player.weaponId = 7;
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    // Counts as a shot fired just now, so the whole first second falls within the pistol's rest
    // time.
    player.lastShotTime = player.GetMotionClock();
    Kind(player, motions_test_Walk);
    Run(player, camera, 1.0f);
    EXPECT_NEAR(player.GetMotionClock(), 1.0f, 0.06f);
    // The real body reports motions by index, so the names are looked up on the same body before
    // comparing.
    EXPECT_EQ(body->GetBodyMotion(0), body->GetMotionIndex("UWALK"));
    EXPECT_EQ(body->GetBodyMotion(1), body->GetMotionIndex("OHOLDPISTOL"));
    // The legs swing as the walk has them.
    const float thigh = actorobjectsample::TurnAboutX(body->GetPartActor(0), "BIP01 L THIGH");
    EXPECT_GT(std::fabs(thigh), 1.0f);

    // After the rest time, walking is the whole body's.
    player.lastShotTime = player.GetMotionClock() - 7.0f;
    Run(player, camera, 0.6f);
    EXPECT_EQ(body->GetBodyMotion(0), body->GetMotionIndex("walk"));
    // -1 means that no motion plays on the channel: the upper body was released, not just
    // overlaid.
    EXPECT_EQ(body->GetBodyMotion(1), -1);
}

// On the screen: a squat brings the top of the figure down from where the head stood.
TEST_F(BasePlayerMotionsSample, TheFiguresOutlineChangesFromStandingToSquatting) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);
    // The camera stands 60 units in front of the player at x = 100 and looks straight along -x at
    // it.
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    // Drawn before the player exists, so this frame is the bare background that the later ones are
    // compared with.
    Draw(camera);
    const std::vector<std::uint32_t> empty = Frame();

    motions_test_Player player(&context_);
    Place(player, {100, 0, 128});
    Kind(player, motions_test_Idle);
    Run(player, camera, 1.0f);
    const int standing = TopRowDiffering(Frame(), empty);
    const float headStanding = Bone(*player.GetBody(), "BIP01 HEAD").Translation.Y;
    // Must stop the test here: -1 for an undrawn figure would let the comparison of the two rows
    // at the end pass by itself.
    ASSERT_GE(standing, 0) << "the figure is drawn";

    Kind(player, motions_test_Squat);
    Run(player, camera, 1.0f);
    const int squatting = TopRowDiffering(Frame(), empty);
    const float headSquatting = Bone(*player.GetBody(), "BIP01 HEAD").Translation.Y;
    ASSERT_GE(squatting, 0);
    EXPECT_EQ(player.GetBody()->GetBodyMotion(0), player.GetBody()->GetMotionIndex("USQUAT"));
    EXPECT_LT(headSquatting, headStanding - 10.0f);
    EXPECT_GT(squatting, standing + 10) << "the top of the figure is lower on the screen";
}

// The bones turned by the view, each within its clamp, read back from the pose.
TEST_F(BasePlayerMotionsSample, TheHeadSpineAndShouldersTurnWithinTheirClamps) {
    const struct {
        const char* name;
        bool seated;
        // Pitch and yaw of the view in degrees. The nod is half the pitch plus 4 and is shown
        // without its sign: 40 gives 24, -40 gives -16 and so 16. The head turns by what the twist
        // leaves of the yaw: for 60 the first frame twists by 6 and the head takes 54, while 170
        // leaves 153 and stops at 80.
        float pitch, view;
        // For a rider these angles count, with tighter limits: the nod stops at 20 and the turn at
        // 50, and the 4 degrees of the standing nod are not added. The yaw is compared the short
        // way round: a view of 10 and a seat angle of 350 are 20 apart.
        kvVector3 seat;
        // A weapon lifts the shoulders: both 0 leaves them at rest. At the same pitch the swimming
        // rifle gives 47, which is 25 more than the 22 of the row with an id but no hold type.
        std::uint16_t weapon, hold;
        bool swimming;
        float headNod, headTurn;  // degrees about the head's z and x, as the pose shows them
        float shoulders;          // about the clavicles' z
    } cases[] = {
        {"a view far to the left: the head stops at 80", false, 0, 170, {}, 0, 0, false, 4, 80, 0},
        {"a view far to the right", false, 0, -170, {}, 0, 0, false, 4, 80, 0},
        {"within the clamp", false, 40, 60, {}, 0, 0, false, 24, 54, 0},
        {"a pistol aimed up", false, 40, 0, {}, 7, 1, false, 24, 0, 22},
        {"a pistol aimed down", false, -40, 0, {}, 7, 1, false, 16, 0, 8},
        {"a rifle while swimming", false, 40, 0, {}, 7, 2, true, 24, 0, 47},
        {"a weapon id without a hold type while swimming", false, 40, 0, {}, 7, 0, true, 24, 0, 22},
        {"seated, looking far up and aside", true, 0, 0, {30, 100, 0}, 0, 0, false, 20, 50, 0},
        {"seated, across the half turn", true, 0, 0, {-5, 200, 0}, 0, 0, false, 5, 50, 0},
        {"seated, a little aside", true, 0, 10, {0, 350, 0}, 0, 0, false, 0, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        motions_test_Player player(&context_);
        Place(player, {100, 0, 128});
        ACTORFULLMOTIONOBJECT* body = player.GetBody();
        // Read before the first Animate, so it is the spine as yet unturned by the view. Both
        // spine readings use the same lookup and can be compared directly.
        const kvTransform restSpine = Attachment(*body, "BIP01 SPINE");
        player.weaponId = c.weapon;
        player.weaponKind = c.hold;
        if (c.swimming) player.moveFlags = 0x02;
        if (c.seated) {
            player.moveFlags = MOVEFLAG_SEATED;
            player.seatAngles = c.seat;
        }
        // The first frame: the motions have not begun to move the bones yet.
        player.Animate(player.GetMotionClock(), 0.05f, motions_test_Idle, player.GetPosition(), {c.pitch, c.view, 0},
                       body);
        const kvTransform chest = Bone(*body, "BIP01 SPINE3");
        const kvTransform head = Bone(*body, "BIP01 HEAD");
        // The head's x runs down the chest's, its z along it.
        EXPECT_NEAR(180.0f - motions_test_AxisAngle(head, chest, 0), c.headNod, 0.05f);
        EXPECT_NEAR(motions_test_AxisAngle(head, chest, 2), c.headTurn, 0.05f);
        EXPECT_NEAR(motions_test_AxisAngle(Bone(*body, "BIP01 L CLAVICLE"), chest, 0), c.shoulders, 0.05f);
        EXPECT_NEAR(motions_test_AxisAngle(Bone(*body, "BIP01 R CLAVICLE"), chest, 0), c.shoulders, 0.05f);
        // The spine bends with a quarter of the pitch and twists with the upper body.
        const kvTransform spine = Attachment(*body, "BIP01 SPINE");
        if (c.seated) {
            EXPECT_LT(motions_test_Apart(spine, restSpine), 1e-4f) << "a rider's spine rests";
        } else {
            kvTransform z, x, turned;
            // A quarter of the pitch and 2 degrees more, negative: a pitch of 40 gives -12, 0
            // gives -2 and -40 gives 8. The division by 57.29 turns degrees into radians.
            kvTransform_SetRotationZ(&z, (-(c.pitch / 4.0f) - 2.0f) / 57.2957795f);
            // The twist is taken from the player after its frame, so this checks that the bone
            // shows the value, not how it was reached.
            kvTransform_SetRotationX(&x, player.twist / 57.2957795f);
            // The order matters, as rotations do not commute: the bend about z, then the twist
            // about x, and both after the rest rotation.
            kvTransform_Multiply(&z, &x, &turned);
            kvTransform_Multiply(&restSpine, &turned, &turned);
            // Turning a bone leaves its joint in place, so the position must be that of rest.
            turned.Translation = restSpine.Translation;
            EXPECT_LT(motions_test_Apart(spine, turned), 1e-4f);
        }
    }
}

TEST_F(BasePlayerMotionsSample, ADeadPlayerFallsOnceAndStaysDown) {
    motions_test_Player player(&context_);
    Place(player, {100, 0, 128});
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    Kind(player, motions_test_Idle);
    Run(player, camera, 0.5f);
    const float standing = Bone(*body, "BIP01 HEAD").Translation.Y;
    EXPECT_GT(standing, 50.0f);

    player.Die(nullptr);
    // Died or not, the frames follow the kind in the snapshots, so the dead kind has to be put
    // there after Die.
    Kind(player, player.GetMotionKind(0));
    // Short enough that the death motion is still playing and its start time can be read.
    Run(player, camera, 0.1f);
    ASSERT_EQ(body->GetBodyMotion(0), body->GetMotionIndex("die_frontal"));
    const float started = body->GetChannel(0, 0)->startTime;
    Run(player, camera, 3.0f);
    const float lying = Bone(*body, "BIP01 HEAD").Translation.Y;
    EXPECT_LT(lying, 20.0f) << "on the ground";
    Run(player, camera, 3.0f);
    EXPECT_NEAR(Bone(*body, "BIP01 HEAD").Translation.Y, lying, 0.01f) << "it stays as it fell";
    const ACTORMOTIONOBJECT::Channel* channel = body->GetChannel(0, 0);
    // After its end the motion may have left the channel. If it is still there, its start time
    // must be the one noted at the death; a later one would mean a second fall.
    EXPECT_TRUE(!channel->motion || channel->startTime == started) << "never started again";
}

TEST_F(BasePlayerMotionsSample, WalkingFeetStepInTurn) {
    motions_test_Player player(&context_);
    Place(player, {100, 0, 128});
    player.stepsEnabled = true;
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    // These frames call PreRender directly and not through Run, so the camera has to be set here.
    manager_->SetCameraTransform(&camera);
    Kind(player, motions_test_Walk);
    std::vector<BYTE> steps;
    for (int frame = 0; frame < 80; ++frame) {  // 2 s: four strides
        // Taken down by the test before each frame, so that finding it set means a step in this
        // very frame and one step is not counted twice.
        player.stepPending = false;
        player.PreRender(frameTime, 0.025f);
        frameTime += 0.025f;
        if (player.stepPending) steps.push_back(player.lastFoot);
    }
    // Without enough steps the loop below would compare nothing and pass.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_LE(steps.size(), 6u);
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_NE(steps[i], steps[i - 1]) << "left, right, left";

    // Standing still, no step.
    Kind(player, motions_test_Idle);
    // One second to let the walk run out, during which a last step may still fall. The flag is
    // cleared after it, and the second that follows must leave it clear.
    for (int frame = 0; frame < 40; ++frame) {
        player.PreRender(frameTime, 0.025f);
        frameTime += 0.025f;
    }
    player.stepPending = false;
    for (int frame = 0; frame < 40; ++frame) {
        player.PreRender(frameTime, 0.025f);
        frameTime += 0.025f;
    }
    EXPECT_FALSE(player.stepPending);
}

}  // namespace
