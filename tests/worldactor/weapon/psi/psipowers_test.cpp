// The thirty-nine psi powers, made by the weapon factory under their weapon ids: one table
// gives each its family and what its release queues, every power casts in the same world
// and a twin (the class ending in 2) must leave exactly what its plain class leaves. Then
// the resurrection's own timing, light and standing rule. The world is
// tests/support/psiworld.h's, with effects on and the polygons kept by the visuals' seam.
#include "worldactor/weapon/psi/psipowers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/weaponfactory.h"
#include "platform/crt/crt.h"
#include "tests/support/psiworld.h"
#include "worldactor/shot/fieldshot.h"

namespace {

// The family a power must match exactly. Target and SelfTarget, Self and MtSelf, Range and MtRange
// are separate values because an object of the second class in each pair can also pass a cast to
// the first.
enum class psipowers_test_Family { Target, SelfTarget, Self, MtSelf, Range, MtRange };

// One plain power and its optional twin. The defaults describe a power that applies at 90 % of its
// discharge and spawns no field. The rows are filled by position, so a field type can be given
// only after a share, and a new member belongs at the end.
struct psipowers_test_Row {
    std::uint16_t id;
    std::uint16_t twin;  // 0: none
    psipowers_test_Family family;
    float share = 0.9f;          // of the discharge before the application
    std::uint16_t field = 0;     // the field shot type an area power spawns
};

using F = psipowers_test_Family;
// Twenty-six plain powers and thirteen nonzero twins, which together make the 39 counted at the
// end of the table test. Adding a row or a twin changes that total.
const psipowers_test_Row psipowers_test_Rows[] = {
    {32100, 32135, F::Target},    {32101, 32136, F::SelfTarget}, {32102, 32137, F::Target},
    {32103, 32138, F::Target},    {32104, 32139, F::Target},     {32105, 0, F::SelfTarget},
    {32106, 0, F::Target, 0.5f},  {32107, 0, F::Target},         {32108, 0, F::Self},
    {32109, 0, F::Self},          {32110, 0, F::Self},           {32111, 32140, F::MtSelf},
    {32112, 0, F::MtSelf},        {32113, 32148, F::MtRange},    {32114, 32149, F::MtRange},
    {32115, 32150, F::MtSelf},    {32116, 32151, F::Target},     {32117, 32152, F::Range, 0.9f, 214},
    {32118, 32153, F::Range, 0.9f, 215}, {32119, 0, F::Range, 0.9f, 216}, {32120, 0, F::Range, 0.9f, 217},
    {32121, 32156, F::Range, 0.9f, 218}, {32126, 0, F::Self},    {32127, 0, F::Self},
    {32128, 0, F::Target},        {32129, 0, F::Self},
};

// Answers from the object's real class. Where a family has a narrower one beneath it, the narrower
// is ruled out, so a SelfTarget power in a Target row fails. A null power casts to null and
// belongs to no family.
bool psipowers_test_Is(const PSIWEAPON* power, F family) {
    switch (family) {
    case F::Target: return dynamic_cast<const TARGETPSIWEAPON*>(power) && !dynamic_cast<const SELFTARGETPSIWEAPON*>(power);
    case F::SelfTarget: return dynamic_cast<const SELFTARGETPSIWEAPON*>(power) != nullptr;
    case F::Self: return dynamic_cast<const SELFPSIWEAPON*>(power) && !dynamic_cast<const MTSELFPSIWEAPON*>(power);
    case F::MtSelf: return dynamic_cast<const MTSELFPSIWEAPON*>(power) != nullptr;
    case F::Range: return dynamic_cast<const RANGEPSIWEAPON*>(power) && !dynamic_cast<const MTRANGEPSIWEAPON*>(power);
    case F::MtRange: return dynamic_cast<const MTRANGEPSIWEAPON*>(power) != nullptr;
    }
    return false;
}

// Counts the polygons and keeps where each began.
struct psipowers_test_Polys {
    int count = 0;
    std::vector<kvVector3> at;
};
// The sink that SetUp installs; user is the fixture's polys. A polygon without vertices still
// raises count but leaves no position, so at can be shorter than count.
std::int32_t psipowers_test_Count(void* user, const kvUserVertex* v, std::int32_t n, kvBitmap*, std::int32_t,
                                  std::int32_t, float) {
    auto* polys = static_cast<psipowers_test_Polys*>(user);
    ++polys->count;
    if (n > 0) polys->at.push_back({v[0].X, v[0].Y, v[0].Z});
    return 1;
}
// Each comparison adds 0 or 1. A point exactly at the given distance is not counted.
std::size_t psipowers_test_Near(const std::vector<kvVector3>& at, const kvVector3& p, float within) {
    std::size_t n = 0;
    for (const kvVector3& a : at)
        n += std::sqrt((a.X - p.X) * (a.X - p.X) + (a.Y - p.Y) * (a.Y - p.Y) + (a.Z - p.Z) * (a.Z - p.Z)) < within;
    return n;
}

// What one cast left behind, to compare a twin with its plain class.
struct psipowers_test_Trace {
    std::vector<BYTE> phases;
    // Filled together with phases, so the same index in both belongs to the same phase entry.
    std::vector<std::size_t> visualsAtPhase;
    std::vector<std::uint16_t> queued;
    std::vector<float> queuedShare;
    std::size_t targetHits = 0, casterHits = 0, fields = 0;
    std::uint16_t fieldType = 0;
    int polys = 0;
    // Compares each member in turn, so a member added here at once becomes something a twin must
    // reproduce.
    bool operator==(const psipowers_test_Trace&) const = default;
};

class PsiPowers : public testsupport::PsiWorld {
protected:
    PsiPowers() : PsiWorld(true) {}
    // The sink keeps a raw pointer to a member of this fixture, so TearDown has to take it out
    // again before the fixture is destroyed.
    void SetUp() override { PSIGFXEFFECT::SetPolySink(psipowers_test_Count, &polys); }
    void TearDown() override { PSIGFXEFFECT::SetPolySink(nullptr, nullptr); }

    // Ownership stays with the COMPONENT pointer until the cast has succeeded. An object of
    // another class is therefore destroyed on the early return, and the caller sees null just as
    // when the factory makes nothing.
    std::unique_ptr<PSIWEAPON> Create(std::uint16_t typeId) {
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, WEAPONFACTORY_CATEGORY, typeId, 0, 0,
                                                     reinterpret_cast<const std::byte*>(&owner), 0.0f));
        auto* power = dynamic_cast<PSIWEAPON*>(made.get());
        if (!power) return nullptr;
        made.release();
        return std::unique_ptr<PSIWEAPON>(power);
    }
    // Counts the field shots now in the world and leaves the class id of the last one visited in
    // *type. With no field shot *type is not written, so the caller must initialise it.
    std::size_t Fields(std::uint16_t* type) const {
        std::size_t n = 0;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* field = dynamic_cast<FIELDSHOT*>(a)) {
                ++n;
                *type = field->GetClassId();
            }
        });
        return n;
    }
    // One cast at the target in front, the same for every power.
    psipowers_test_Trace Cast(std::uint16_t typeId, testsupport::shotworld_Target* target) {
        psipowers_test_Trace trace;
        const auto power = Create(typeId);
        EXPECT_NE(power, nullptr);
        if (!power) return trace;
        Draw(*power);
        // The same seed before each cast, so that random draws from this generator repeat and the
        // polygon counts of a twin and its plain class can be compared.
        crt::srand(11);
        polys = {};
        // Target and caster are shared by all casts of a test; without clearing, hits of earlier
        // powers would be counted again.
        target->damages.clear();
        caster->damages.clear();
        std::uint16_t type = 0;
        // Field shots of earlier casts may still be in the world, so the cast is credited with the
        // difference.
        const std::size_t fieldsBefore = Fields(&type);
        float time = 2.0f;
        const kvVector3 angles{-30, 0, 0};
        Trigger(*power, time, target->GetId(), 2, angles);
        // At most 400 frames of 0.01 s, or 4 s. A cast that never gets back to Ready ends here and
        // shows up as a wrong phase list.
        for (int i = 0; i < 400; ++i) {
            time += 0.01f;
            power->Update(time, 0.01f, testsupport::psiworld_Eye, angles);
            power->UpdateGfx(time, 0.01f, testsupport::psiworld_Eye, angles);
            const BYTE phase = power->GetPhase();
            if (trace.phases.empty() || trace.phases.back() != phase) {
                trace.phases.push_back(phase);
                trace.visualsAtPhase.push_back(power->GfxCount());
                // The queue is read on the frame that enters the discharge, before a delayed
                // application has come due. Entries with damage id 0 are free slots.
                if (phase == PsiPhase::Discharging)
                    for (const auto& entry : power->GetPending())
                        if (entry.damageId) {
                            trace.queued.push_back(entry.damageId);
                            // The delay was taken from the shortened offline timer, while
                            // GetPhaseDuration gives the full length; dividing by 0.75 undoes
                            // that. With a 0.25 s discharge the timer is 0.1875 s, 90 % of it is
                            // 0.16875 s, and 0.16875 / 0.25 / 0.75 is 0.9. Rounding to hundredths
                            // lets traces be compared exactly.
                            trace.queuedShare.push_back(
                                std::round(entry.delay / power->GetPhaseDuration() / 0.75f * 100.0f) / 100.0f);
                        }
            }
            // The size check keeps the loop going if the first frame sampled is still in Ready,
            // before the charge.
            if (trace.phases.size() > 1 && phase == PsiPhase::Ready) break;
        }
        trace.targetHits = target->damages.size();
        trace.casterHits = caster->damages.size();
        trace.fields = Fields(&type) - fieldsBefore;
        // Fields also reports the type of older field shots, so without a new one the type is set
        // to 0.
        trace.fieldType = trace.fields ? type : 0;
        trace.polys = polys.count;
        // Every power shows the same failure pair at the hand.
        const std::size_t before = power->GfxCount();
        // Forced after the trace is filled, so the failure's visuals do not enter the comparison.
        power->SetPhase(PsiPhase::Failed);
        EXPECT_EQ(power->GfxCount(), before + 2) << "the failure pair";
        return trace;
    }

    psipowers_test_Polys polys;
};

TEST_F(PsiPowers, EveryPowerUnderItsWeaponIdAndItsTwinsCastsAlike) {
    testsupport::shotworld_Target* target = Standing(31, 50, -60);
    std::size_t made = 0;
    for (const psipowers_test_Row& row : psipowers_test_Rows) {
        SCOPED_TRACE(row.id);
        SetRole(Role::Offline);
        const auto power = Create(row.id);
        ASSERT_NE(power, nullptr);
        EXPECT_TRUE(psipowers_test_Is(power.get(), row.family));
        EXPECT_EQ(power->GetWeaponRowId(), row.id - 32000);
        ++made;
        const psipowers_test_Trace trace = Cast(row.id, target);
        // An ASSERT, because the next checks index into the trace.
        ASSERT_EQ(trace.phases, (std::vector<BYTE>{PsiPhase::Charging, PsiPhase::Discharging, PsiPhase::Ready}));
        EXPECT_GT(trace.visualsAtPhase[0], 0u) << "charge visuals";
        EXPECT_GT(trace.polys, 0) << "drawn";
        ASSERT_EQ(trace.queued.size(), 1u) << "one application";
        EXPECT_FLOAT_EQ(trace.queuedShare[0], row.share);
        if (row.field) {
            // A field power queues 0xFFFF in place of a damage id, and its application shows as
            // one new field shot.
            EXPECT_EQ(trace.queued[0], 0xFFFF);
            EXPECT_EQ(trace.fields, 1u);
            EXPECT_EQ(trace.fieldType, row.field);
        } else {
            EXPECT_EQ(trace.queued[0], testsupport::psiworld_Damage);
            EXPECT_EQ(trace.fields, 0u);
            // Direct hits are checked for Self, Target and SelfTarget. For MtSelf and MtRange the
            // counts matter only where a twin is compared.
            const bool onCaster = row.family == F::Self;
            if (onCaster) {
                EXPECT_EQ(trace.casterHits, 1u);
            }
            if (row.family == F::Target || row.family == F::SelfTarget) {
                EXPECT_EQ(trace.targetHits, 1u);
            }
        }
        if (!row.twin) continue;
        SCOPED_TRACE(row.twin);
        const auto twin = Create(row.twin);
        ASSERT_NE(twin, nullptr);
        EXPECT_TRUE(psipowers_test_Is(twin.get(), row.family));
        EXPECT_EQ(twin->GetWeaponRowId(), row.twin - 32000);
        ++made;
        EXPECT_EQ(Cast(row.twin, target), trace);
    }
    EXPECT_EQ(made, 39u);
}

TEST_F(PsiPowers, AFieldPowerOnAPureClientSpawnsNothing) {
    testsupport::shotworld_Target* target = Standing(31, 50, -60);
    SetRole(Role::Client);
    // The ids of the five Range rows, those with a field type in the table.
    for (std::uint16_t id : {32117, 32118, 32119, 32120, 32121}) {
        SCOPED_TRACE(id);
        const psipowers_test_Trace trace = Cast(id, target);
        EXPECT_EQ(trace.fields, 0u);
    }
}

TEST_F(PsiPowers, TheCloakShowsItsReleaseAtTheCasterAndTheScanAtTheTarget) {
    testsupport::shotworld_Target* target = Standing(31, 50, -60);
    SetRole(Role::Offline);
    for (std::uint16_t id : {32107, 32109}) {
        SCOPED_TRACE(id);
        const auto power = Create(id);
        Draw(*power);
        float time = 2.0f;
        Trigger(*power, time, 31);
        ASSERT_GT(RunUntil(*power, &time, PsiPhase::Discharging, 5.0f), 0.0f);
        ASSERT_NE(dynamic_cast<const PSICHARGESOURCE*>(power->GetGfx().front().get()), nullptr)
            << "the release's source, newest first";
        // Its sparks circle the anchor it follows: the caster for the cloak, the target for the scan.
        polys = {};
        // Only this one visual is advanced, for 60 steps of 0.05 s, so the polygons kept are its
        // own and not those of the power's other visuals.
        for (int i = 0; i < 60; ++i) power->GetGfx().front()->Update(0.05f, kvTransform{});
        ASSERT_FALSE(polys.at.empty());
        const kvVector3 there = id == 32109 ? caster->GetPosition() : target->GetPosition();
        const kvVector3 other = id == 32109 ? target->GetPosition() : caster->GetPosition();
        // All positions must lie near one actor and none near the other. The two checks can hold
        // together only while the actors stand far enough apart for the 40-unit spheres to tell
        // them apart.
        EXPECT_EQ(psipowers_test_Near(polys.at, there, 40.0f), polys.at.size());
        EXPECT_EQ(psipowers_test_Near(polys.at, other, 40.0f), 0u);
    }
}

TEST_F(PsiPowers, TheResurrectionChargesASecondKeepsItsLightUntilTheApplicationAndNeedsItsCasterToStand) {
    AddCaster(32, {50, 0, -60});
    for (bool walks : {false, true}) {
        SCOPED_TRACE(walks);
        SetRole(Role::Client);
        caster->MoveTo(testsupport::psiworld_Caster);
        auto* target = dynamic_cast<testsupport::PsiCasterActor*>(world.world->GetActor(32));
        ASSERT_NE(target, nullptr);
        // The same actor serves both passes. The standing pass leaves one hit on it, which would
        // spoil the zero expected after the walk.
        target->damages.clear();
        const auto power = Make<PSIRESURRECTION>(32106);
        ASSERT_LT(power->GetShotInterval(), 2.01f);
        float time = 2.0f;
        Trigger(*power, time, 32);
        const float start = RunUntil(*power, &time, PsiPhase::Charging, 3.0f);
        ASSERT_GT(start, 0.0f);
        EXPECT_FLOAT_EQ(power->GetPhaseDuration(), 1.0f) << "2.0 - 1 on a 1.25 s interval";
        EXPECT_TRUE(power->HasLight());
        const float released = RunUntil(*power, &time, PsiPhase::Discharging, 5.0f);
        // The client runs the phase at full length, so 1 s of duration is 1 s of time, give or
        // take one 0.01 s frame.
        EXPECT_NEAR(released - start, 1.0f, 0.011f);
        EXPECT_TRUE(power->HasLight());
        const std::size_t shown = power->GfxCount();
        // Moved after the release and before the application, so the charge succeeds and it is the
        // application that must refuse. The light goes out in both passes.
        if (walks) caster->MoveTo({50, 0, 301});
        RunUntil(*power, &time, PsiPhase::Ready, 8.0f);
        EXPECT_FALSE(power->HasLight()) << "removed at the application";
        EXPECT_EQ(target->damages.size(), walks ? 0u : 1u);
        if (!walks) {
            EXPECT_GE(power->GfxCount(), shown + 4) << "four cylinders at the target";
        }
    }
}

}  // namespace
