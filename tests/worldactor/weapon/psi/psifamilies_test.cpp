// The psi families in a compiled world: who a cast lands on (the caster, one target, a
// group of at most 16, a point), the line of sight every side tests, the range at the
// release, a point in the sky, the field shots only the authority makes, the groups a
// mirror learns from the release, and the custom kinds the factory makes. The world is
// tests/support/psiworld.h's (a wall stands between z 200 and 216).
#include "worldactor/weapon/psi/psifamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/weaponfactory.h"
#include "tests/support/debugoutput.h"
#include "tests/support/psiworld.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/weapon/psi/psipowers.h"

namespace {

using testsupport::psiworld_Damage;
using testsupport::PsiSent;

// The fixture drives a real power through whole casts. Cast returns the phases it saw, and a test
// compares them with Succeeded or Failed. Fields looks in the world for what a cast left behind,
// because a field is an actor of its own and not part of the power.
class PsiFamilies : public testsupport::PsiWorld {
protected:
    // One clock serves the whole test, so a second Cast, even of another power, runs later than
    // the first. The first Cast triggers at 7 s (2 + 5).
    float clock = 2.0f;
    // Casts from the trigger to the end of the cast; the phases seen on the way.
    std::vector<BYTE> Cast(PSIWEAPON& power, std::uint32_t target, BYTE part = 0, kvVector3 angles = {0, 0, 0}) {
        std::vector<BYTE> phases;
        clock += 5.0f;
        // A reference, so the steps below move the fixture's clock and the next Cast carries on
        // from where this one stopped.
        float& time = clock;
        Trigger(power, time, target, part, angles);
        for (int i = 0; i < 400; ++i) {
            time += 0.01f;
            power.Update(time, 0.01f, testsupport::psiworld_Eye, angles);
            if (phases.empty() || phases.back() != power.GetPhase()) phases.push_back(power.GetPhase());
            // Ready as the first entry means the cast had not started yet. Stopping on it would
            // return a single phase, so the loop waits for a Ready that follows another phase.
            if (phases.size() > 1 && power.GetPhase() == PsiPhase::Ready) break;
        }
        return phases;
    }
    static std::vector<BYTE> Succeeded() { return {PsiPhase::Charging, PsiPhase::Discharging, PsiPhase::Ready}; }
    static std::vector<BYTE> Failed() { return {PsiPhase::Charging, PsiPhase::Failed, PsiPhase::Ready}; }
    // The cast matches FIELDSHOT and anything derived from it. The order is that in which the
    // world visits its actors.
    std::vector<BASEWORLDACTOR*> Fields() const {
        std::vector<BASEWORLDACTOR*> fields;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (dynamic_cast<FIELDSHOT*>(a)) fields.push_back(a);
        });
        return fields;
    }
};

TEST_F(PsiFamilies, ASelfTargetPowerWithoutATargetHealsItsCasterAtPartZero) {
    for (Role role : {Role::Offline, Role::Server}) {
        // Both 0 and 1022 are passed as "no target", and both have to end on the caster.
        for (std::uint32_t none : {0u, 1022u}) {
            SCOPED_TRACE(static_cast<int>(role) * 10000 + none);
            SetRole(role);
            // The caster outlives all four passes, so a heal left from an earlier one would break
            // the count of exactly one below.
            caster->damages.clear();
            const auto heal = Make<PSIHEAL>(32101);
            // Part 5 is asked for on purpose: the damage must still arrive at part 0 once the
            // target falls back to the caster.
            EXPECT_EQ(Cast(*heal, none, 5), Succeeded());
            ASSERT_EQ(caster->damages.size(), 1u);
            EXPECT_EQ(caster->damages[0].DmgID, psiworld_Damage);
            EXPECT_EQ(caster->damages[0].Height, 0) << "part 0";
            // The row id is the number given to Make less 32000: 32101 gives 101, as 32120 gives
            // 120 in the factory test.
            EXPECT_EQ(caster->damages[0].WeaponID, 101);
            EXPECT_EQ(heal->GetTargetId(), testsupport::shotworld_Shooter);
        }
    }
}

TEST_F(PsiFamilies, ATargetBehindAWallIsRefusedOnEverySideAndOneInSightIsHit) {
    testsupport::shotworld_Target* hidden = Standing(30, 50, 300);
    testsupport::shotworld_Target* seen = Standing(31, 50, -100);
    for (Role role : {Role::Server, Role::Offline}) {
        SCOPED_TRACE(static_cast<int>(role));
        SetRole(role);
        // Made anew for each role, so the refusal message has to turn up in that role's own pass.
        testsupport::DebugOutputRecorder debug;
        hidden->damages.clear();
        seen->damages.clear();
        const auto bolt = Make<PSIENERGYBOLT>(32100);
        EXPECT_EQ(Cast(*bolt, 30, 4), Failed());
        EXPECT_TRUE(hidden->damages.empty());
        const std::vector<std::string> lines = debug.Lines();
        // The phases alone would look the same for a target out of range. The message shows that
        // the line of sight was what refused it.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "TARGETPSIWEAPON: Target is invalid! There is an actor between applier and target."),
                  lines.end());
        // The same bolt casts again, so a failed cast must leave the power ready for the next one.
        EXPECT_EQ(Cast(*bolt, 31, 4), Succeeded());
        ASSERT_EQ(seen->damages.size(), 1u);
        // Height carries the part that was aimed at, here the 4 given to Cast.
        EXPECT_EQ(seen->damages[0].Height, 4);
        EXPECT_EQ(seen->damages[0].DmgID, psiworld_Damage);
    }
}

TEST_F(PsiFamilies, ATargetThatLeftTheRangeByTheReleaseFails) {
    SetRole(Role::Server);
    // About 580 from the caster's eye, by the same measure that makes the later spot 660. The cast
    // is accepted here, and the move of 80 during the charge is what takes the target out of
    // range.
    testsupport::PsiCasterActor* target = AddCaster(30, {50, 0, -480});
    const auto bolt = Make<PSIENERGYBOLT>(32100);
    float time = 2.0f;
    Trigger(*bolt, time, 30);
    // The power has to be charging before the target moves. Otherwise the test would cover the
    // check at the trigger and not the one at the release.
    ASSERT_GT(RunUntil(*bolt, &time, PsiPhase::Charging, 3.0f), 0.0f);
    target->MoveTo({50, 0, -560});  // 660 from the caster's eye
    EXPECT_GT(RunUntil(*bolt, &time, PsiPhase::Failed, 4.0f), 0.0f);
    EXPECT_TRUE(target->damages.empty());
    // The whole list is compared, so a Released message sent before the failure would show up as
    // well.
    EXPECT_EQ(caster->Kinds(), (std::vector<BYTE>{PsiMessage::Confirmed, PsiMessage::Failed}))
        << "the failure reaches the client as kind 2";
}

TEST_F(PsiFamilies, AGroupHoldsAtMostSixteenAndTheMirrorLearnsItFromTheRelease) {
    SetRole(Role::Server);
    std::vector<testsupport::shotworld_Target*> near;
    // Twenty actors and the caster make 21 candidates for 16 places. X repeats every five actors
    // (50 to 90) while Z rises by 2 with each one (20 to 58), so no two stand on the same spot.
    for (std::uint32_t i = 0; i < 20; ++i)
        near.push_back(Add(40 + i, {50.0f + 10.0f * static_cast<float>(i % 5), 0, 20.0f + 10.0f * (i / 5.0f)}));
    const auto group = Make<PSIHEALGROUP>(32111);
    EXPECT_EQ(Cast(*group, 1022), Succeeded());
    EXPECT_EQ(group->GetGroup().ValidCount(), 16u);
    // The caster counts too, since it may hold one of the sixteen places. The sum also shows that
    // nobody outside the group was healed.
    std::size_t healed = caster->damages.size();
    for (auto* actor : near) healed += actor->damages.size();
    EXPECT_EQ(healed, 16u);

    // The iterator points into caster->sent, so that list must not change before the mirror has
    // been told the data.
    const auto released = std::find_if(caster->sent.begin(), caster->sent.end(),
                                       [](const PsiSent& s) { return s.kind == PsiMessage::Released; });
    ASSERT_NE(released, caster->sent.end());
    // Four leading bytes, one byte for the count (checked next) and 64 bytes, which is room for
    // sixteen ids of four bytes.
    ASSERT_EQ(released->data.size(), 4u + 1u + 64u);
    EXPECT_EQ(released->data[4], std::byte{16});

    SetRole(Role::Client);
    const auto mirror = Make<PSIHEALGROUP>(32111);
    // This mirror was neither triggered nor confirmed. The release alone must take it to
    // Discharging and fill its group.
    Tell(*mirror, PsiMessage::Released, released->data);
    EXPECT_EQ(mirror->GetPhase(), PsiPhase::Discharging);
    EXPECT_EQ(mirror->GetGroup().ValidCount(), 16u);
    EXPECT_EQ(mirror->GetGroup().Valid().ids, group->GetGroup().Valid().ids);
}

TEST_F(PsiFamilies, ARangePowerAimedAtTheSkyFailsAndOneAtTheFloorLeavesItsFieldWithTheAuthority) {
    const struct {
        Role role;
        float pitch;
        bool lands;
        std::size_t fields;
    } cases[] = {{Role::Offline, 80.0f, false, 0}, {Role::Offline, -40.0f, true, 1}, {Role::Server, -40.0f, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role) * 1000 + static_cast<int>(c.pitch));
        SetRole(c.role);
        // Fields from earlier cases may still stand in the world, so each case is judged by how
        // many were added and not by the total.
        const std::size_t before = Fields().size();
        const auto field = Make<PSIPOISONFIELD>(32117);
        EXPECT_EQ(Cast(*field, 1022, 0, {c.pitch, 0, 0}), c.lands ? Succeeded() : Failed());
        ASSERT_EQ(Fields().size(), before + c.fields);
        // After a failed cast there is no new field to look at, and in the first case back() would
        // be called on an empty list.
        if (!c.fields) continue;
        // Takes the last actor visited to be the field just made.
        auto* made = dynamic_cast<POISONFIELDSHOT*>(Fields().back());
        ASSERT_NE(made, nullptr) << "type 214";
        EXPECT_NEAR(made->GetPosition().Y, field->GetAreaAnchor().position.Y, 0.5f);
        EXPECT_LT(field->GetAreaAnchor().position.Y, 10.0f) << "on the floor";
    }
}

TEST_F(PsiFamilies, AMirrorTakesTheAreaFromTheReleaseAndSpawnsNoField) {
    SetRole(Role::Server);
    const auto server = Make<PSISTUNFIELD>(32118);
    EXPECT_EQ(Cast(*server, 1022, 0, {-40, 0, 0}), Succeeded());
    const auto released = std::find_if(caster->sent.begin(), caster->sent.end(),
                                       [](const PsiSent& s) { return s.kind == PsiMessage::Released; });
    ASSERT_NE(released, caster->sent.end());
    // The six bytes after the first four are too few for three floats, so the spot travels in a
    // shorter form. The mirror's position is therefore compared within 1 unit below.
    ASSERT_EQ(released->data.size(), 4u + 6u);
    // Counted after the server's cast, so its own field is already included.
    const std::size_t fields = Fields().size();

    SetRole(Role::Client);
    const auto mirror = Make<PSISTUNFIELD>(32118);
    Tell(*mirror, PsiMessage::Confirmed, WritePsiConfirmed(1022));
    float time = 2.0f;
    // The mirror looks up at 80 degrees, the pitch that fails for an authority in the test above.
    // Any area it ends up with can only have come from the release.
    ASSERT_GT(RunUntil(*mirror, &time, PsiPhase::Charging, 3.0f, 0.01f, {80, 0, 0}), 0.0f);
    Tell(*mirror, PsiMessage::Released, released->data);
    ASSERT_EQ(mirror->GetPhase(), PsiPhase::Discharging) << "the sky it looks at is not its to judge";
    EXPECT_NEAR(mirror->GetAreaAnchor().position.X, server->GetAreaAnchor().position.X, 1.0f);
    EXPECT_NEAR(mirror->GetAreaAnchor().position.Z, server->GetAreaAnchor().position.Z, 1.0f);
    // The cast is played to its end before the count, so a field spawned late in it would be
    // caught too.
    RunUntil(*mirror, &time, PsiPhase::Ready, 5.0f, 0.01f, {80, 0, 0});
    EXPECT_EQ(Fields().size(), fields) << "the server's field reaches it through the world";
}

TEST_F(PsiFamilies, TheCustomKindsAreMadeByTheFactoryAndLandTheirPowersDamage) {
    Standing(31, 50, -100);
    SetRole(Role::Offline);
    const struct {
        std::int32_t kind;
        std::uint32_t target;
        bool onCaster;  // else on actor 31
    } cases[] = {{8, 1022, true}, {10, 31, false}, {11, 1022, true}, {11, 31, false}, {12, 1022, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 10000 + c.target);
        const auto bytes = CustomWeaponRecord{&owner, 32120, c.kind}.Bytes();
        // The factory reads its settings from raw bytes, kept in a local that outlives the call.
        // The unique_ptr owns the component, and power below is only a typed view of it.
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, WEAPONFACTORY_CATEGORY, WEAPONFACTORY_CUSTOM, 0,
                                                     bytes.size(), bytes.data(), 0.0f));
        auto* power = dynamic_cast<PSIWEAPON*>(made.get());
        ASSERT_NE(power, nullptr);
        EXPECT_EQ(power->GetWeaponRowId(), 120);
        Draw(*power);
        auto* target = dynamic_cast<testsupport::shotworld_Target*>(world.world->GetActor(31));
        ASSERT_NE(target, nullptr);
        caster->damages.clear();
        target->damages.clear();
        EXPECT_EQ(Cast(*power, c.target), Succeeded());
        const auto& hit = c.onCaster ? caster->damages : target->damages;
        ASSERT_FALSE(hit.empty());
        EXPECT_EQ(hit[0].DmgID, psiworld_Damage) << "the power's own damage id, not the queued 1";
    }
    // These two need a spot instead of a target, so they are aimed down at the floor. Only their
    // type and a completed cast are checked.
    for (std::int32_t kind : {13, 15}) {
        SCOPED_TRACE(kind);
        const auto bytes = CustomWeaponRecord{&owner, 32120, kind}.Bytes();
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, WEAPONFACTORY_CATEGORY, WEAPONFACTORY_CUSTOM, 0,
                                                     bytes.size(), bytes.data(), 0.0f));
        auto* power = dynamic_cast<RANGEPSIWEAPON*>(made.get());
        ASSERT_NE(power, nullptr);
        Draw(*power);
        EXPECT_EQ(Cast(*power, 1022, 0, {-40, 0, 0}), Succeeded());
    }
}

}  // namespace
