// The cast of a psi power in the three roles a world takes: its phase lengths, the psi
// messages the authority sends and the mirror takes, the trigger rules, the pending
// applications, and the messages refused by size or by the side they came from. The
// world is tests/support/psiworld.h's; times are passed in, nothing waits.
#include "worldactor/weapon/psi/psiweapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/objectlog.h"
#include "tests/support/debugoutput.h"
#include "tests/support/psiworld.h"
#include "worldactor/weapon/psi/psifamilies.h"
#include "worldactor/weapon/psi/psipowers.h"

namespace {

using testsupport::psiworld_Eye;
using testsupport::psiworld_Interval;

// A caster-only power that queues one application on its release and keeps its calls.
class psiweapon_test_Power : public SELFPSIWEAPON {
public:
    // The owner arrives as void* and is cast without a check, so it has to point to a PLAYER.
    psiweapon_test_Power(HOSTCONTEXT* context, void* owner, float, std::int32_t weaponId)
        : SELFPSIWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {}
    // The base runs first because it sets phaseTimer for the phase being entered; queued earlier,
    // the delay would be worked out from the charge's timer. A 0.25 s timer gives a delay of 0.225
    // s, while a delay set to zero or more is used as it is.
    void SetPhase(BYTE next) override {
        SELFPSIWEAPON::SetPhase(next);
        if (next == PsiPhase::Discharging) QueueApply(9, 1, delay < 0 ? 0.9f * phaseTimer : delay);
    }
    // Replaces the real application, so nothing is damaged and a test can read when and with what
    // it was called.
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override {
        applied.push_back({time, damageId, mode});
    }
    struct Applied {
        float time;
        std::uint16_t damageId, mode;
    };
    std::vector<Applied> applied;
    float delay = -1.0f;  // 90 % of the discharge
};

class PsiCast : public testsupport::PsiWorld {
protected:
    // Made under an id that the powers' table lists as a Self power, which lets the tests trigger
    // it with NoTarget.
    std::unique_ptr<psiweapon_test_Power> Power() { return Make<psiweapon_test_Power>(32110); }
};

TEST_F(PsiCast, EachRoleChargesForFourFifthsAndDischargesForAFifthTheAuthorityAQuarterSooner) {
    const struct {
        Role role;
        float share;  // of the unscaled phase
        std::vector<BYTE> sent;
    } cases[] = {
        {Role::Server, 0.75f, {PsiMessage::Confirmed, PsiMessage::Released}},
        {Role::Offline, 0.75f, {}},
        {Role::Client, 1.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        SetRole(c.role);
        // The caster outlives each power, so the server's two messages would otherwise still be
        // there for the offline case.
        caster->sent.clear();
        const auto power = Power();
        float time = 2.0f;
        Trigger(*power, time, SINGLEOBJECTWEAPON::NoTarget);
        const float start = RunUntil(*power, &time, PsiPhase::Charging, 10.0f);
        ASSERT_GT(start, 0.0f);
        // The duration is the full length in each role; only the time the phase really takes is
        // shortened. For a 1.25 s interval the charge reports 1.0 s and the discharge 0.25 s, but
        // on the server and offline they last 0.75 s and 0.1875 s.
        EXPECT_FLOAT_EQ(power->GetPhaseDuration(), 0.8f * psiworld_Interval);
        const float released = RunUntil(*power, &time, PsiPhase::Discharging, 10.0f);
        ASSERT_GT(released, 0.0f);
        // The tolerance is one 0.01 s frame plus a little for rounding, as a phase can change only
        // on a frame.
        EXPECT_NEAR(released - start, 0.8f * psiworld_Interval * c.share, 0.011f);
        EXPECT_FLOAT_EQ(power->GetPhaseDuration(), 0.2f * psiworld_Interval);
        const float ready = RunUntil(*power, &time, PsiPhase::Ready, 10.0f);
        EXPECT_NEAR(ready - released, 0.2f * psiworld_Interval * c.share, 0.011f);
        ASSERT_EQ(power->applied.size(), 1u) << "applied once";
        EXPECT_EQ(power->applied[0].damageId, 9);
        EXPECT_EQ(caster->Kinds(), c.sent);
    }
}

TEST_F(PsiCast, TheServerConfirmsWithTheTargetAndReleasesWithTheTimeAndTheTargetBlock) {
    SetRole(Role::Server);
    Standing(30, 50, 40);
    const auto bolt = Make<PSIENERGYBOLT>(32100);
    float time = 2.0f;
    Trigger(*bolt, time, 30, 4);
    ASSERT_EQ(caster->sent.size(), 1u);
    EXPECT_EQ(caster->sent[0].kind, PsiMessage::Confirmed);
    // The target id as four bytes, lowest first.
    EXPECT_EQ(caster->sent[0].data, (std::vector<std::byte>{std::byte{30}, std::byte{0}, std::byte{0}, std::byte{0}}));
    const float released = RunUntil(*bolt, &time, PsiPhase::Discharging, 5.0f);
    ASSERT_GT(released, 0.0f);
    ASSERT_EQ(caster->sent.size(), 2u);
    const std::optional<PSIMESSAGE> message =
        ReadPsiMessage(caster->sent[1].kind, caster->sent[1].data);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, PsiMessage::Released);
    // Released one frame on from the frame whose timer ran out.
    EXPECT_NEAR(message->time, released + 0.01f, 1e-4f);
    const std::optional<PSITARGET> target = ReadPsiTarget(message->rest);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->targetId, 30u);
    EXPECT_EQ(target->part, 4);
    // Four bytes of target id and one of part. Reading the target did not shorten the rest.
    EXPECT_EQ(message->rest.size(), 5u);
}

TEST_F(PsiCast, AConfirmationMidChargeFailsTheRunningCastAndStartsTheNext) {
    SetRole(Role::Client);
    const auto power = Power();
    float time = 2.0f;
    Trigger(*power, time, SINGLEOBJECTWEAPON::NoTarget);
    ASSERT_GT(RunUntil(*power, &time, PsiPhase::Charging, 3.0f), 0.0f);
    // One long frame of 0.3 s, well inside the charge, so the confirmation meets a cast that is
    // partly done.
    time += 0.3f;
    power->Update(time, 0.3f, psiworld_Eye, {0, 0, 0});
    ASSERT_EQ(power->GetPhase(), PsiPhase::Charging);
    // Taken just before the message, so that the single extra ShotMade can come only from the
    // confirmation.
    const std::size_t made = owner.Count(WeaponOwnerMessage::ShotMade);
    Tell(*power, PsiMessage::Confirmed, WritePsiConfirmed(SINGLEOBJECTWEAPON::NoTarget));
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), made + 1) << "the running cast was released";
    // The confirmation ends the old cast at once, but the new charge begins on the next Update.
    EXPECT_NE(power->GetPhase(), PsiPhase::Charging);
    time += 0.01f;
    power->Update(time, 0.01f, psiworld_Eye, {0, 0, 0});
    EXPECT_EQ(power->GetPhase(), PsiPhase::Charging) << "the next cast charges";
    // The frame that enters the charge takes nothing off the timer, so it still holds the full
    // four fifths.
    EXPECT_NEAR(power->GetPhaseTimer(), 0.8f * psiworld_Interval, 1e-4f) << "from the start";
    EXPECT_TRUE(power->applied.empty()) << "the failed cast applies nothing";
}

TEST_F(PsiCast, PendingApplicationsFireOnEnteringReadyAndAreDroppedByAFailureOrTheHand) {
    SetRole(Role::Offline);
    const auto power = Power();
    power->delay = 100.0f;  // longer than the discharge: left for the entry into phase 1
    float time = 2.0f;
    Trigger(*power, time, SINGLEOBJECTWEAPON::NoTarget);
    ASSERT_GT(RunUntil(*power, &time, PsiPhase::Ready, 5.0f), 0.0f);
    ASSERT_EQ(power->applied.size(), 1u);
    // A flushed application carries the cast's nominal end, not the time of the frame. A trigger
    // at 2.0 with a 1.25 s interval gives 3.25, although the offline cast is over after about 0.94
    // s.
    EXPECT_FLOAT_EQ(power->applied[0].time, power->GetLastTriggerTime() + psiworld_Interval);

    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*drop)(psiweapon_test_Power&);
    } drops[] = {
        {"failure", [](psiweapon_test_Power& p) { p.SetPhase(PsiPhase::Failed); }},
        {"activate", [](psiweapon_test_Power& p) { p.Activate(9.0f); }},
        {"deactivate", [](psiweapon_test_Power& p) { p.Deactivate(9.0f); }},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.what);
        power->applied.clear();
        ASSERT_TRUE(power->QueueApply(9, 1, 5.0f));
        d.drop(*power);
        // Dropping sets the damage id to 0, which marks the slot as free; the list itself is not
        // shortened.
        for (const auto& entry : power->GetPending()) EXPECT_EQ(entry.damageId, 0);
        // The flush would fire whatever was left, so an empty record shows that nothing survived
        // the drop.
        power->FlushPendingApplies(true);
        EXPECT_TRUE(power->applied.empty());
    }
    // The last drop left the power inactive, yet it still accepts entries. That all three fit also
    // shows that the drops gave their slots back.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(power->QueueApply(9, 1, 5.0f));
    EXPECT_FALSE(power->QueueApply(9, 1, 5.0f)) << "three entries";
    power->Deactivate(10.0f);
    power->FlushPendingApplies(true);
    EXPECT_TRUE(power->applied.empty()) << "an inactive power applies nothing";
}

TEST_F(PsiCast, AClientTriggerInsideTheIntervalIsRefusedWithTheLogLineAndSendsNothing) {
    SetRole(Role::Client);
    const auto power = Power();
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("psicast"));
    power->SetLog(log);
    power->Shoot(2.0f, psiworld_Eye, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 5);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotTaken), 1u);
    // Half a second after the accepted trigger, inside the 1.25 s interval, so the count of taken
    // shots stays at one.
    power->Shoot(2.5f, psiworld_Eye, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 5);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotTaken), 1u);
    EXPECT_TRUE(caster->sent.empty());
    EXPECT_FALSE(power->ShotPending()) << "the client waits for the server";
    // Power and test share the log. Both references must go before the file is read, so that the
    // log is destroyed and its text is written out.
    power->SetLog(nullptr);
    log.reset();
    const std::string text = testfiles::ReadFile(world.logs / "logs" / "psicast_00.log");
    EXPECT_NE(text.find("PSIWEAPON::Shoot() - Can't shoot: LastTriggerTime 2.0 ShotLengthTime 1.2"),
              std::string::npos)
        << text;
}

TEST_F(PsiCast, AClientTriggerItsTargetCheckRefusesIsAnsweredWithAFailure) {
    SetRole(Role::Client);
    const auto bolt = Make<PSIENERGYBOLT>(32100);
    bolt->Shoot(2.0f, psiworld_Eye, {0, 0, 0}, 444, 0, 1.0f, 0.0f, 1, 5);  // no such actor
    // Stops the test if nothing was sent, since the next line reads the first message.
    ASSERT_EQ(caster->Kinds(), std::vector<BYTE>{PsiMessage::Failed});
    const std::optional<PSIMESSAGE> failed = ReadPsiMessage(PsiMessage::Failed, caster->sent[0].data);
    ASSERT_TRUE(failed);
    // The failure carries the time passed to Shoot.
    EXPECT_FLOAT_EQ(failed->time, 2.0f);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotTaken), 0u);
}

TEST_F(PsiCast, TheAuthorityFailsAChargeLeftBeyondTheRangeAndAnswersATriggerInTheFailureWithAFailure) {
    SetRole(Role::Server);
    testsupport::DebugOutputRecorder debug;
    const auto power = Power();
    float time = 2.0f;
    Trigger(*power, time, SINGLEOBJECTWEAPON::NoTarget);
    ASSERT_GT(RunUntil(*power, &time, PsiPhase::Charging, 3.0f), 0.0f);
    // One unit beyond 600, the 50 * 12 that the range is built from in the modifiers test below.
    const kvVector3 far{psiworld_Eye.X + 601.0f, psiworld_Eye.Y, psiworld_Eye.Z};
    time += 0.01f;
    power->Update(time, 0.01f, far, {0, 0, 0});
    EXPECT_EQ(power->GetPhase(), PsiPhase::Failed);
    EXPECT_EQ(caster->Kinds(), (std::vector<BYTE>{PsiMessage::Confirmed, PsiMessage::Failed}));
    const std::vector<std::string> lines = debug.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PSIWEAPON: Charge failed - distance to far!"), lines.end());

    // Accepted by the base's timing while the failure plays out: confirmed, then refused.
    time += 1.0f;
    power->Shoot(time, psiworld_Eye, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 8, 5);
    ASSERT_EQ(power->GetPhase(), PsiPhase::Failed);
    // Only a millisecond passes, so the failure phase is still running when the accepted trigger
    // is looked at and refused.
    power->Update(time + 0.001f, 0.001f, psiworld_Eye, {0, 0, 0});
    EXPECT_EQ(caster->Kinds(), (std::vector<BYTE>{PsiMessage::Confirmed, PsiMessage::Failed, PsiMessage::Confirmed,
                                                  PsiMessage::Failed}));
    EXPECT_TRUE(power->applied.empty());
}

TEST_F(PsiCast, TheAuthorityTakesNoReleaseOrConfirmationFromAMirror) {
    for (Role role : {Role::Server, Role::Offline}) {
        SCOPED_TRACE(static_cast<int>(role));
        SetRole(role);
        testsupport::DebugOutputRecorder debug;
        const auto power = Power();
        // The owner is shared by both roles, so its counts are compared with those before the
        // messages.
        const std::size_t asked = owner.Count(WeaponOwnerMessage::AmmoCheck);
        const std::size_t made = owner.Count(WeaponOwnerMessage::ShotMade);
        Tell(*power, PsiMessage::Confirmed, WritePsiConfirmed(SINGLEOBJECTWEAPON::NoTarget));
        Tell(*power, PsiMessage::Released, WritePsiReleased(2.0f, {}));
        // A cast wrongly left waiting by either message would start on this frame.
        power->Update(2.0f, 0.01f, psiworld_Eye, {0, 0, 0});
        EXPECT_EQ(power->GetPhase(), PsiPhase::Ready);
        EXPECT_FALSE(power->ShotPending());
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::AmmoCheck), asked) << "no free cast";
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), made) << "no forced release";
        EXPECT_TRUE(power->applied.empty());
        // One line for each of the two refused messages.
        EXPECT_EQ(debug.Lines().size(), 2u);
    }
}

TEST_F(PsiCast, MessagesOfAnUnknownKindOrTheWrongSizeAreIgnored) {
    SetRole(Role::Client);
    testsupport::DebugOutputRecorder debug;
    const auto power = Power();
    const struct {
        BYTE kind;
        std::size_t size;
    } cases[] = {{1, 0}, {1, 3}, {2, 0}, {2, 3}, {2, 5}, {9, 3}, {9, 5}, {3, 4}, {0, 4}, {255, 4}};
    // Eight bytes cover the longest case, which takes five.
    const std::vector<std::byte> bytes(8, std::byte{0x40});
    for (const auto& c : cases) {
        // Kind and size in one number: 205 is kind 2 with five bytes.
        SCOPED_TRACE(c.kind * 100 + c.size);
        debug.Clear();
        Tell(*power, c.kind, std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<long>(c.size)));
        EXPECT_EQ(power->GetPhase(), PsiPhase::Ready);
        EXPECT_FALSE(power->ShotPending());
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), 0u);
        ASSERT_EQ(debug.Lines().size(), 1u);
        EXPECT_EQ(debug.Lines()[0], "PSIWEAPON: psi message " + std::to_string(c.kind) + " of " +
                                        std::to_string(c.size) + " bytes ignored");
    }
    // A message block of the wrong size is not read at all.
    PSIMESSAGEBLOCK block{PsiMessage::Confirmed, 4, nullptr};
    // The kind and the inner size would suit a confirmation, but the data pointer is null. The
    // refusal has to come from the outer length of 15, before the contents are used.
    EXPECT_EQ(power->HandleMessage(PSIWEAPON::PsiMessageCode, 15, &block), 0);
}

TEST_F(PsiCast, TheResurrectionFailsOnTheAuthorityWhenTheCasterWalksOffDuringTheCharge) {
    SetRole(Role::Server);
    testsupport::DebugOutputRecorder debug;
    Standing(30, 50, 40);
    const auto power = Make<PSIRESURRECTION>(32106);
    float time = 2.0f;
    Trigger(*power, time, 30);
    ASSERT_GT(RunUntil(*power, &time, PsiPhase::Charging, 3.0f), 0.0f);
    caster->MoveTo({50, 0, 301});  // 201 from where the charge began
    time += 0.01f;
    // The eye stays where the charge began, so the range check has no cause to fail the cast. The
    // caster's own position does, and the debug line tells the two failures apart.
    power->Update(time, 0.01f, psiworld_Eye, {0, 0, 0});
    EXPECT_EQ(power->GetPhase(), PsiPhase::Failed);
    EXPECT_EQ(caster->Kinds(), (std::vector<BYTE>{PsiMessage::Confirmed, PsiMessage::Failed}));
    const std::vector<std::string> lines = debug.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PSIWEAPON: Charging PSI Failed - Resurrection Exploit"),
              lines.end());
}

TEST_F(PsiCast, TheActionModifiersSetTheIntervalRangeAndAimingAndNeedTwentyFourBytes) {
    const auto bolt = Make<PSIENERGYBOLT>(32100);
    const auto field = Make<PSIPOISONFIELD>(32117);
    const struct {
        // Plain pointers; bolt and field own the powers and outlive the table.
        PSIWEAPON* power;
        BYTE pointFlag, rangeFlag, weaponClass;
    } cases[] = {{bolt.get(), 1, 0, 1}, {field.get(), 0, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weaponClass);
        // Both powers report to the same owner, and the count of one aiming message is meant for
        // this power alone.
        owner.messages.clear();
        float mods[6] = {2.0f, 1.0f, 0.0f, 1.0f, 1.0f, 2.0f};
        // Twenty bytes are five of the six floats. The message is refused whole, with no value
        // taken over and no aiming record sent.
        ASSERT_EQ(c.power->HandleMessage(WeaponMessage::SetActionMods, 20, mods), 0) << "short";
        EXPECT_FLOAT_EQ(c.power->GetShotInterval(), psiworld_Interval) << "left as it was";
        EXPECT_TRUE(owner.messages.empty());
        ASSERT_EQ(c.power->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        EXPECT_FLOAT_EQ(c.power->GetPowerLevel(), 2.0f);
        // 1.69 at power level 2.
        EXPECT_FLOAT_EQ(c.power->GetPowerFactor(), 1.3f * 1.3f);
        EXPECT_FLOAT_EQ(c.power->GetDamageFactor(), 2.0f);
        // The modifier of 2.0 is cut to 1.25, so the range is 750 and not 1200.
        EXPECT_FLOAT_EQ(c.power->GetRange(), 1.25f * 50.0f * 12.0f) << "the range modifier at most 1.25";
        ASSERT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
        WEAPONAIMINGRECORD aiming;
        // The size is checked before the bytes are copied into the record. The copy also avoids
        // reading the record in place from a byte buffer.
        ASSERT_EQ(owner.messages.back().data.size(), sizeof aiming);
        std::memcpy(&aiming, owner.messages.back().data.data(), sizeof aiming);
        EXPECT_EQ(aiming.pointFlag, c.pointFlag);
        EXPECT_EQ(aiming.rangeFlag, c.rangeFlag);
        EXPECT_EQ(aiming.weaponClass, c.weaponClass);
        EXPECT_FLOAT_EQ(aiming.maxRange, c.power->GetRange());
    }
}

}  // namespace
