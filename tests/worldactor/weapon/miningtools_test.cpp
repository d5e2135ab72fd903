// The mining and scanner tools and the flashlight in a compiled world with the actors
// they aim at (tests/support/toolworld.h): the requests on the trigger, the authority's
// checks, which side takes which tool message, the run's end that gives the mined item
// or reports the scan, the early stops, the offline world that is its own authority;
// the flashlight's lamp and its on flag.
#include "worldactor/weapon/miningtools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "tests/support/fxprobe.h"
#include "fx/particlesys.h"
#include "host/exception.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/toolworld.h"
#include "worldactor/weapon/hacktools.h"
#include "worldactor/weapon/weapongfxmods.h"

namespace miningtools_test {

using testsupport::ToolTarget;

// The item type that veins name in these tests. The fixture's Items.csv holds a row with the same
// number, so the type named by a target and the type of the item given at the run's end can be
// compared directly.
constexpr std::int32_t miningtools_test_Ore = 602;

testfiles::DefinitionRow miningtools_test_Tool(int id, const char* shotTime) {
    // Range is 10 in each row, yet the tests below find limits of 400 for the mining tool and 3000
    // for the scanner, so neither limit can be read off this row alone. ShotTime does matter: the
    // run length is built from it.
    return {{"EntryId", std::to_string(id)}, {"ShotCount", "1"}, {"ShotTime", shotTime}, {"Range", "10"}};
}

// Unless a test calls Client() or Offline(), the world here acts as the authority. The messages a
// tool sends and the items it gives collect in `user`, and what it prints collects in `console`.
class StreamTools : public testsupport::ToolWorld {
public:
    explicit StreamTools(bool effects = false)
        : ToolWorld({{"Weapons.csv",
                      {miningtools_test_Tool(49, "1.0"), miningtools_test_Tool(60, "1.0"),
                       miningtools_test_Tool(61, "2.0")}},
                     {"Items.csv", {{{"EntryId", std::to_string(miningtools_test_Ore)}, {"TechLevel", "1"}}}}},
                    effects) {
        // The context keeps a pointer to a member of this fixture. Members are constructed before
        // the constructor's body runs, so the console already exists when its address is handed
        // over.
        world.context.console = &console;
    }
    // Requests and starts share this payload: the tests build both with it and also compare the
    // bytes of outgoing starts against it.
    std::vector<std::byte> Request(std::int32_t target, float time) const {
        return WriteToolTargetTime({target, time});
    }
    // Frames of dt from time on until the tool stops running or n frames have passed.
    static int RunOut(WEAPON& weapon, const STREAMUSEITEM& tool, float time, float dt, int n,
                      const kvVector3& at = {0, 0, 0}) {
        // Weapon and tool are two views of one object: Update is called through WEAPON and
        // IsRunning through STREAMUSEITEM, so callers pass the same tool twice. A result equal to
        // n can mean that the tool was still running when the loop gave up.
        int frames = 0;
        while (tool.IsRunning() && frames < n) {
            // Time moves before the update, so the first frame falls at time + dt. A run begun at
            // 1.0 with dt 0.5 sees its first frame at 1.5.
            time += dt;
            weapon.Update(time, dt, at, {0, 0, 0});
            ++frames;
        }
        return frames;
    }
    ToolTarget* Vein(std::uint32_t id, float z) {
        auto* vein = Place<ToolTarget>(id, kvVector3{0, 0, z});
        vein->minedItem = miningtools_test_Ore;
        return vein;
    }
    // Counts exact matches of the whole line, so "#7" is not found in "#77". Each comparison adds
    // 0 or 1 to the count.
    std::size_t Printed(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : console.lines) n += l == line;
        return n;
    }
    // The kinds in the order they were sent. Tests compare the whole list, so an extra, missing or
    // misplaced message fails them.
    std::vector<BYTE> Kinds() const {
        std::vector<BYTE> kinds;
        for (const auto& tool : user.tools) kinds.push_back(tool.kind);
        return kinds;
    }

    testfiles::RecordingConsole console;
};

TEST(ToolTargetTimePayload, IsEightBytesExactly) {
    const std::vector<std::byte> bytes = WriteToolTargetTime({0x01020304, 2.0f});
    // The id comes first, low byte first, then the time as a float: 2.0f is 0x40000000, hence
    // three zero bytes and 0x40. The four different bytes in the id would show up a swapped byte
    // order.
    const std::vector<std::byte> golden = {std::byte{4}, std::byte{3}, std::byte{2}, std::byte{1},
                                           std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0x40}};
    EXPECT_EQ(bytes, golden);
    TOOLTARGETTIME read;
    ASSERT_TRUE(ReadToolTargetTime(bytes, &read));
    EXPECT_EQ(read.targetId, 0x01020304);
    EXPECT_FLOAT_EQ(read.time, 2.0f);
    // The reader wants the exact length: one byte short and one byte over are both refused, rather
    // than the surplus being ignored.
    EXPECT_FALSE(ReadToolTargetTime(std::span(bytes).first(7), &read));
    std::vector<std::byte> longer = bytes;
    longer.push_back(std::byte{});
    EXPECT_FALSE(ReadToolTargetTime(longer, &read));
}

// ---- mining

TEST_F(StreamTools, HoldingTheTriggerSendsAtMostOneMiningRequestPerSecond) {
    Client();
    Vein(30, 100);
    const auto tool = Make<MININGTOOL>();
    ASSERT_FLOAT_EQ(tool->GetShotInterval(), 1.0f);
    // With an interval of 1.0, the pulls at 0.5 and 1.0 send nothing, 1.5 sends, 2.0 and 2.4 are
    // too soon after it, 2.6 sends (1.1 later), and 3.0 is again too soon.
    const float times[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.4f, 2.6f, 3.0f};
    for (float t : times) tool->Shoot(t, {0, 0, 0}, {0, 0, 0}, 30, 0, 1.0f, 0.0f, 1, 0);
    // Well past the interval, so time does not hold this pull back. It differs from the earlier
    // ones in the second last argument, 8 instead of 1, and sends no request; the flashlight test
    // below uses the same value for a pull accepted elsewhere.
    tool->Shoot(5.0f, {0, 0, 0}, {0, 0, 0}, 30, 0, 1.0f, 0.0f, 8, 0);
    ASSERT_EQ(Kinds(), (std::vector<BYTE>{MININGTOOL::KindRequest, MININGTOOL::KindRequest}));
    EXPECT_EQ(user.tools[0].payload, Request(30, 1.5f));
    EXPECT_EQ(user.tools[1].payload, Request(30, 2.6f));
    EXPECT_FALSE(tool->IsRunning()) << "the request starts nothing here";
}

TEST_F(StreamTools, TheAuthorityMinesATargetWithin400ThatNamesItsItem) {
    // The pair brackets the limit: 400 is still accepted, 401 is not.
    Vein(30, 400);
    Vein(31, 401);
    auto* rock = Place<ToolTarget>(32u, kvVector3{0, 0, 10});
    rock->refusal = -1;
    auto* plain = Place<ToolTarget>(33u, kvVector3{0, 0, 10});
    const auto tool = Make<MININGTOOL>();
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 31));
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 33));
    // The target was asked for its item, so the refusal came from its answer and not from an
    // earlier check such as the distance.
    EXPECT_EQ(plain->Count(MININGTOOL::MinedItem), 1u);
    EXPECT_TRUE(user.Of(32).empty()) << "a plain refusal shows nothing";
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 32));
    ASSERT_EQ(user.Of(32).size(), 1u);
    EXPECT_EQ(user.Of(32)[0]->At<std::int32_t>(0), 32);
    EXPECT_EQ(user.Of(32)[0]->At<std::int32_t>(4), 14) << "text 114";
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget));
    // The accepted call comes last because the getters below read what it leaves in the tool:
    // item, target and position.
    ASSERT_TRUE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 30));
    EXPECT_EQ(tool->GetMinedItemType(), miningtools_test_Ore);
    EXPECT_EQ(tool->GetTarget(), 30);
    EXPECT_FLOAT_EQ(tool->GetTargetPosition().Z, 400.0f);
}

TEST_F(StreamTools, ARunThatEndsByTimeGivesTheOwnerOneItem) {
    Vein(30, 100);
    // The owner has to keep looking at the vein: a mining run ends as soon as an update finds the
    // aim on something else.
    owner.aimTarget = 30;
    const auto tool = Make<MININGTOOL>();
    Tell(*tool, MININGTOOL::KindRequest, Request(30, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    EXPECT_FLOAT_EQ(tool->GetRemainingTime(), 3.0f) << "shot time and a second";
    ASSERT_EQ(Kinds(), std::vector<BYTE>{MININGTOOL::KindStart});
    EXPECT_EQ(user.tools[0].payload, Request(30, 1.0f));
    // Begun at 1.0 with 3.0 to go, the run reaches its time at 4.0 on the sixth frame but is still
    // running there; the seventh, at 4.5, ends it.
    EXPECT_EQ(RunOut(*tool, *tool, 1.0f, 0.5f, 20), 7);
    ASSERT_EQ(user.given.size(), 1u);
    EXPECT_EQ(user.given[0]->GetType(), miningtools_test_Ore);
    const auto gifts = user.Of(toolmsg::CharSystem);
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0]->data.size(), 16u);
    EXPECT_EQ(gifts[0]->At<std::uint16_t>(0), 148);
    RunOut(*tool, *tool, 5.0f, 0.5f, 4);
    // RunOut makes no frames for a tool that has already stopped, so this direct update is the one
    // that shows a later frame gives no second item.
    tool->Update(6.0f, 0.5f, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(user.given.size(), 1u) << "one run, one item";
}

TEST_F(StreamTools, ARunStoppedEarlyGivesNothing) {
    enum class How { Kind3, Kind4, LooksAway, WalksOff };
    for (How how : {How::Kind3, How::Kind4, How::LooksAway, How::WalksOff}) {
        SCOPED_TRACE(static_cast<int>(how));
        user.tools.clear();
        // Each round gets a vein with its own id, 40 to 43, since those of earlier rounds are
        // still in the world. The sent messages are cleared per round, but `given` is not, so its
        // check covers the earlier rounds too.
        Vein(40 + static_cast<std::uint32_t>(how), 100);
        const auto id = 40 + static_cast<std::int32_t>(how);
        owner.aimTarget = id;
        const auto tool = Make<MININGTOOL>();
        Tell(*tool, MININGTOOL::KindRequest, Request(id, 1.0f));
        ASSERT_TRUE(tool->IsRunning());
        tool->Update(1.5f, 0.5f, {0, 0, 0}, {0, 0, 0});
        kvVector3 at{0, 0, 0};
        switch (how) {
        case How::Kind3: Tell(*tool, MININGTOOL::KindStop, {}); break;
        case How::Kind4: Tell(*tool, MININGTOOL::KindStopped, {}); break;
        case How::LooksAway: owner.aimTarget = 999; break;
        // The vein stands at z 100, so from -301 it is 401 away, one past the limit.
        case How::WalksOff: at = {0, 0, -301}; break;
        }
        // Looking away and walking off are noticed here, in the update; the two messages have
        // already arrived by then.
        tool->Update(2.0f, 0.5f, at, {0, 0, 0});
        EXPECT_FALSE(tool->IsRunning());
        RunOut(*tool, *tool, 2.0f, 0.5f, 10, at);
        // Long after 4.0, when the run would have ended by time and given its item.
        tool->Update(9.0f, 0.5f, at, {0, 0, 0});
        EXPECT_TRUE(user.given.empty());
        if (how == How::LooksAway || how == How::WalksOff) {
            ASSERT_EQ(user.tools.size(), 2u) << "the start, then the stop for the other side";
            EXPECT_EQ(user.tools[1].kind, MININGTOOL::KindStopped);
        }
    }
}

TEST_F(StreamTools, EachSideTakesOnlyItsOwnKindsAndOnlyWhole) {
    Vein(30, 100);
    owner.aimTarget = 30;
    const auto tool = Make<MININGTOOL>();
    // A start sent to the authority would mint items without its own check.
    Tell(*tool, MININGTOOL::KindStart, Request(30, 1.0f));
    EXPECT_FALSE(tool->IsRunning());
    // One byte short and one byte over the eight of a request.
    Tell(*tool, MININGTOOL::KindRequest, std::vector<std::byte>(7));
    Tell(*tool, MININGTOOL::KindRequest, std::vector<std::byte>(9));
    EXPECT_FALSE(tool->IsRunning());
    EXPECT_TRUE(user.tools.empty());

    // The same tool now changes sides, so what it accepts depends on the world at the time of the
    // message and not on the one it was made in.
    Client();
    Tell(*tool, MININGTOOL::KindRequest, Request(30, 1.0f));
    EXPECT_FALSE(tool->IsRunning()) << "a client does not judge requests";
    Tell(*tool, MININGTOOL::KindStart, Request(30, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    EXPECT_EQ(tool->GetTarget(), 30);
    EXPECT_TRUE(user.tools.empty());
    // The mirrored run goes its full length here, so the empty list below is not the result of an
    // early stop.
    RunOut(*tool, *tool, 1.0f, 0.5f, 20);
    EXPECT_TRUE(user.given.empty()) << "the item is the authority's to give";
}

TEST_F(StreamTools, OfflineTheMiningToolIsItsOwnAuthority) {
    Offline();
    Vein(30, 100);
    owner.aimTarget = 30;
    const auto tool = Make<MININGTOOL>();
    // The pull itself starts the run, with no request and no start in between, and the same tool
    // gives the item at the end.
    ASSERT_TRUE(tool->Shoot(1.5f, {0, 0, 0}, {0, 0, 0}, 30, 0, 1.0f, 0.0f, 1, 0));
    EXPECT_TRUE(tool->IsRunning());
    EXPECT_TRUE(user.tools.empty()) << "no other side to ask";
    RunOut(*tool, *tool, 1.5f, 0.5f, 20);
    ASSERT_EQ(user.given.size(), 1u);
    EXPECT_EQ(user.given[0]->GetType(), miningtools_test_Ore);
}

// With effects on: the beam's sparks where the wall (z 200..216) stands in its way.
class StreamToolEffects : public StreamTools {
public:
    StreamToolEffects() : StreamTools(true) {}
    std::vector<PARTICLESYS::Added> Sparks() const {
        // Returned as a copy, so a list taken earlier does not grow with particles added later.
        std::vector<PARTICLESYS::Added> out;
        for (const PARTICLESYS::Added& p : world.world->GetParticleSystem()->GetAdded())
            if (p.kind == 20) out.push_back(p);
        return out;
    }
};

TEST_F(StreamToolEffects, TheMiningBeamSparksWhereTheWallStandsBetweenTheToolAndItsTarget) {
    // The wall covers z 200 to 216, so vein 30 at 300 lies behind it and vein 31 at 150 in front.
    // Both stay within 400 of the tool at the origin: about 316 and 180 away.
    Vein(30, 100)->MoveTo({0, 100, 300});
    Vein(31, 100)->MoveTo({0, 100, 150});
    owner.aimTarget = 30;
    const auto tool = Make<MININGTOOL>();
    // Vein 31 is mined while the owner aims at 30. That does not end the run, because the aim is
    // checked in Update and just UpdateGfx is called before the stop.
    Tell(*tool, MININGTOOL::KindRequest, Request(31, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    tool->UpdateGfx(1.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(Sparks().empty()) << "a free line to the target";
    Tell(*tool, MININGTOOL::KindStop, {});
    Tell(*tool, MININGTOOL::KindRequest, Request(30, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    tool->UpdateGfx(1.2f, 0.1f, {0, 0, 0}, {0, 0, 0});
    const std::vector<PARTICLESYS::Added> sparks = Sparks();
    ASSERT_EQ(sparks.size(), 2u);
    // Both sparks sit on the wall's near face, not at the target's 300.
    for (const PARTICLESYS::Added& spark : sparks) EXPECT_NEAR(spark.position.Z, 200.0f, 1.0f);
    tool->Update(1.3f, 0.1f, {0, 0, 0}, {0, 0, 0});
    Tell(*tool, MININGTOOL::KindStop, {});
    tool->UpdateGfx(1.4f, 0.1f, {0, 0, 0}, {0, 0, 0});
    // The particle record keeps growing, so an unchanged count of two means the stopped tool added
    // none.
    EXPECT_EQ(Sparks().size(), 2u) << "nothing once stopped";
}

// ---- scanning

TEST_F(StreamTools, OfflineTheScannerStartsWithoutMessagesAndReportsTheResult) {
    Offline();
    // Exactly at the scanner's limit, which still counts as in range; the next test refuses 3001.
    auto* target = Place<ToolTarget>(30u, kvVector3{0, 0, 3000});
    target->scanResult = 77;
    const auto tool = Make<SCANNERTOOL>();
    ASSERT_FLOAT_EQ(tool->GetShotInterval(), 3.0f);
    EXPECT_FLOAT_EQ(tool->GetThirdPersonPosition().X, -4.3f);
    ASSERT_TRUE(tool->Shoot(3.5f, {0, 0, 0}, {0, 0, 0}, 30, 0, 1.0f, 0.0f, 1, 0));
    ASSERT_TRUE(tool->IsRunning());
    // The row's shot time of 1.0 and 3 s more, where the mining tool adds one second to its own.
    EXPECT_FLOAT_EQ(tool->GetRemainingTime(), 4.0f);
    EXPECT_EQ(tool->GetScanResult(), 77);
    EXPECT_TRUE(user.tools.empty());
    ASSERT_EQ(owner.Of(WeaponOwnerMessage::ShotMade).size(), 1u);
    EXPECT_EQ(owner.Of(WeaponOwnerMessage::ShotMade)[0]->At<std::int32_t>(4), -1);
    // Begun at 3.5, the run reaches its time at 7.5 on the fourth frame and ends on the fifth, at
    // 8.5.
    EXPECT_EQ(RunOut(*tool, *tool, 3.5f, 1.0f, 10), 5);
    EXPECT_EQ(Printed("Scanning complete, new ID #77"), 1u);
}

TEST_F(StreamTools, TheScannersAuthorityChecksTheRangeAndStartsBothSides) {
    auto* far = Place<ToolTarget>(31u, kvVector3{0, 0, 3001});
    // This target has a scan value to give, so its refusal comes from the distance. Target 30 has
    // none and is accepted all the same, with a result of 0.
    far->scanResult = 1;
    Place<ToolTarget>(30u, kvVector3{0, 0, 2000});
    const auto tool = Make<SCANNERTOOL>();
    Tell(*tool, SCANNERTOOL::KindRequest, Request(31, 1.0f));
    EXPECT_FALSE(tool->IsRunning());
    Tell(*tool, SCANNERTOOL::KindStart, Request(30, 1.0f));
    EXPECT_FALSE(tool->IsRunning()) << "starts are the player's side's";
    Tell(*tool, SCANNERTOOL::KindRequest, Request(30, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    EXPECT_EQ(tool->GetScanResult(), 0) << "no answer to 42";
    ASSERT_EQ(Kinds(), std::vector<BYTE>{SCANNERTOOL::KindStart});
    EXPECT_EQ(user.tools[0].payload, Request(30, 1.0f));
    owner.aimTarget = 999;
    RunOut(*tool, *tool, 1.0f, 1.0f, 10);
    EXPECT_EQ(Printed("Scanning complete, new ID #0"), 1u) << "looking away does not stop a scan";
}

TEST_F(StreamTools, AScanStopsWhenItsTargetLeaves3000ButRunsOnWhenItIsGone) {
    auto* target = Place<ToolTarget>(30u, kvVector3{0, 0, 2999});
    owner.aimTarget = 30;
    const auto tool = Make<SCANNERTOOL>();
    Tell(*tool, SCANNERTOOL::KindRequest, Request(30, 1.0f));
    ASSERT_TRUE(tool->IsRunning());
    tool->Update(1.5f, 0.5f, {0, 0, 0}, {0, 0, 0});
    // From 2999 to 3001 crosses the limit in mid-run: the next update stops the scan, tells the
    // other side and prints no report.
    target->MoveTo({0, 0, 3001});
    tool->Update(2.0f, 0.5f, {0, 0, 0}, {0, 0, 0});
    EXPECT_FALSE(tool->IsRunning());
    EXPECT_EQ(Kinds(), (std::vector<BYTE>{SCANNERTOOL::KindStart, SCANNERTOOL::KindStopped}));
    EXPECT_EQ(Printed("Scanning complete, new ID #0"), 0u);

    Client();
    const auto mirrored = Make<SCANNERTOOL>();
    // No actor 55 was placed. The player's side takes the start anyway, and without a target there
    // is no distance to end the run early.
    Tell(*mirrored, SCANNERTOOL::KindStart, Request(55, 1.0f));
    ASSERT_TRUE(mirrored->IsRunning());
    // 4.0 s in steps of 0.5 is eight frames up to 5.0, and the ninth ends the run.
    EXPECT_EQ(RunOut(*mirrored, *mirrored, 1.0f, 0.5f, 20), 9) << "no target: the time runs out";
    EXPECT_TRUE(console.lines.empty()) << "the report is the authority's";
    Tell(*mirrored, SCANNERTOOL::KindStart, Request(55, 1.0f));
    Tell(*mirrored, SCANNERTOOL::KindStop, {});
    EXPECT_FALSE(mirrored->IsRunning());
}

TEST_F(StreamTools, TheScanDrivesItsEffectScriptFromTheToolToTheTargetAndFreesItAtTheStop) {
    // Declared before the tool, so it is destroyed after it and outlives the effect handle the
    // tool holds.
    FXSCRIPTMGR scripts(&world.context);
    testsupport::FxProbe probe(scripts);
    probe.Add("scanner_shot");
    world.context.effectScripts = &scripts;
    Offline();
    Place<ToolTarget>(30u, kvVector3{0, 0, 500});
    const auto tool = Make<SCANNERTOOL>();
    ASSERT_TRUE(tool->Shoot(3.5f, {0, 0, 0}, {0, 0, 0}, 30, 0, 1.0f, 0.0f, 1, 0));
    FXHANDLE* effect = tool->GetEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->scriptId, probe.IdOf("scanner_shot"));
    tool->UpdateGfx(3.6f, 0.2f, {0, 0, 0}, {0, 0, 0});
    tool->UpdateGfx(3.8f, 0.2f, {0, 0, 0}, {0, 0, 0});
    const std::vector<testsupport::FxEmission> played = probe.Of(effect);
    ASSERT_EQ(played.size(), 2u);
    const testsupport::FxEmission& second = played[1];
    // The second emission carries the phase left by the first frame alone: half of 0.2 is 0.1. The
    // step below is still the whole frame time.
    EXPECT_FLOAT_EQ(second.time, 0.1f / 3.0f) << "the phase runs at half the frame time";
    EXPECT_FLOAT_EQ(second.step, 0.2f);
    EXPECT_FLOAT_EQ(second.next.Z, 500.0f);
    EXPECT_FLOAT_EQ(second.direction.Y, 1.0f);
    Tell(*tool, SCANNERTOOL::KindStop, {});
    EXPECT_EQ(tool->GetEffect(), nullptr);
    EXPECT_EQ(scripts.GetHandleCount(), 0u);
    // The manager is a local of this test while the context belongs to the fixture, so the pointer
    // is cleared before the manager goes away.
    world.context.effectScripts = nullptr;
}

// ---- the flashlight

std::unique_ptr<FLASHLIGHTMOD> miningtools_test_NoLamp(HOSTCONTEXT*) { return nullptr; }

TEST_F(StreamTools, AFlashlightWithoutALampIsNotBuilt) {
    try {
        FLASHLIGHT lamp(&world.context, &owner, 0.0f, miningtools_test_NoLamp);
        // Reached only if the constructor returns; it is expected to throw and leave no flashlight
        // without a lamp.
        ADD_FAILURE() << "built";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "FLASHLIGHT : Init Failed");
    }
}

TEST_F(StreamTools, TheLampIsOnFromTheStartAndFollowsTheModelMessagesAndTheHolster) {
    const auto tool = Make<FLASHLIGHT>();
    FLASHLIGHTMOD* lamp = tool->GetLamp();
    ASSERT_NE(lamp, nullptr);
    EXPECT_TRUE(lamp->IsEnabled());
    EXPECT_TRUE(lamp->HasLight()) << "a light in the world";
    EXPECT_FLOAT_EQ(lamp->GetRangeFactor(), 1.5f);
    EXPECT_FLOAT_EQ(tool->GetHoldOffset().Z, -3.0f);
    tool->HandleMessage(WeaponMessage::DropModels, 0, nullptr);
    EXPECT_FALSE(lamp->IsEnabled());
    EXPECT_FALSE(lamp->HasLight());
    // Brings the lamp back after DropModels, which also gives the Deactivate below a lit lamp to
    // switch off.
    tool->HandleMessage(WeaponMessage::RebuildModels, 0, nullptr);
    EXPECT_TRUE(lamp->IsEnabled());
    tool->Deactivate(1.0f);
    EXPECT_FALSE(lamp->IsEnabled());
}

TEST_F(StreamTools, OnlyAPullAcceptedElsewhereTogglesTheOnFlag) {
    Client();
    const auto tool = Make<FLASHLIGHT>();
    Ready(*tool);
    // A player's own pull is refused on a client and leaves the flag alone. The next two pass 8
    // instead of 1, are accepted, and each flips the flag: on at 2.0, off at 4.0.
    EXPECT_FALSE(tool->Shoot(1.0f, {0, 0, 0}, {0, 0, 0}, 1022, 0, 1.0f, 0.0f, 1, 0));
    tool->Update(1.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
    // The flag is not the lamp's state: the lamp in the test above is enabled as soon as the tool
    // is built, with no pull at all.
    EXPECT_FALSE(tool->IsOn());
    EXPECT_TRUE(tool->Shoot(2.0f, {0, 0, 0}, {0, 0, 0}, 1022, 0, 1.0f, 0.0f, 8, 0));
    tool->Update(2.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(tool->IsOn());
    EXPECT_TRUE(tool->Shoot(4.0f, {0, 0, 0}, {0, 0, 0}, 1022, 0, 1.0f, 0.0f, 8, 0));
    tool->Update(4.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
    EXPECT_FALSE(tool->IsOn());
}

}  // namespace miningtools_test
