// The temporary effect base and its factory: codes and the type table, refusals and the
// nanite lines, the end of a node, the per-effect generator, bone picking (on a recording
// actor object and on the sample player's body), light slots, and the carrier player
// running, asking and freeing its effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/World/light.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "platform/testing.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/debugoutput.h"
#include "tests/support/walkingplayer.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/playertempeffect.h"

namespace {

// The text must match the logged line in full, because CountLines compares whole lines and several
// tests compare the recorded log with exactly this string to tell how many effects were freed.
constexpr const char* playertempeffect_test_Deleted = "PLAYERTEMPEFFECT: Effect deleted!";

// Takes the raw pointer Create returns into a unique_ptr, so an effect is freed when the test
// drops it. A refused effect gives an empty pointer, hence the null checks in the tests. Applier
// 77 and weapon 9 are fixed here and read back by the first factory test.
std::unique_ptr<PLAYERTEMPEFFECT> Make(std::uint32_t code, float strength = 10.0f, float duration = 5.0f,
                                       HOSTCONTEXT* context = nullptr, PLAYER* target = nullptr) {
    return std::unique_ptr<PLAYERTEMPEFFECT>(PLAYERTEMPEFFECT::Create(context, code, strength, duration, target, 77, 9));
}

// Counts lines equal to the given one from end to end; a line that merely contains the text does
// not count.
long CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<long>(std::count(lines.begin(), lines.end(), line));
}

// An effect that shows the base's helpers and counts the live ones.
class ProbeEffect : public PLAYERTEMPEFFECT {
public:
    // Code 40 has no row in the type table, whose last row is 37, so FindTempEffect(40) can find a
    // probe on a carrier without mixing it up with a listed effect. The default duration 0 means
    // no time limit.
    explicit ProbeEffect(HOSTCONTEXT* context = nullptr, PLAYER* target = nullptr, float duration = 0.0f)
        : PLAYERTEMPEFFECT(context, 40, 1.0f, duration, target, 0, 0) {
        // The counter is shared by every probe in the program, so a test that expects 0 also
        // depends on earlier tests having freed theirs.
        ++live;
    }
    ~ProbeEffect() override {
        --live;
        // What an effect changed on its carrier is undone as it goes, even while the
        // carrier itself is going.
        if (Target && tellsTarget) {
            // The carrier must still be able to take a message while it frees its effects. The
            // last carrier test switches tellsTarget on to run this path from inside the player's
            // own destruction.
            float speed = 1.0f;
            Target->ProcessMessage(8016, sizeof speed, &speed);
        }
    }
    using PLAYERTEMPEFFECT::RandomInt;
    using PLAYERTEMPEFFECT::TakeLight;
    // Keeps the step and drops the time, so the length of the vector is the number of frames in
    // which the carrier ran this effect.
    void Process(float, float step) override { steps.push_back(step); }
    // Halves one multiplier in place and leaves the other seven, so a test can tell scaling from
    // resetting: a 1.0 at index 2 becomes 0.5 while index 1 stays 1.0. The returned true is what
    // the carrier reports to its own caller.
    bool ModifyDamage(DAMAGEINFO* damage, float time, float multipliers[DamageKinds]) override {
        seenDamage = damage;
        seenTime = time;
        multipliers[2] *= 0.5f;
        return true;
    }
    static inline int live = 0;
    bool tellsTarget = false;
    std::vector<float> steps;
    DAMAGEINFO* seenDamage = nullptr;
    // Starts at a time that no test passes, so an effect that was not asked cannot look as if it
    // had seen the right one.
    float seenTime = -1.0f;
};

// An actor object that answers the bones it is given and records what it was asked.
class BoneRecorder : public ACTOROBJECT {
public:
    explicit BoneRecorder(std::set<std::string> known) : ACTOROBJECT(nullptr), known(std::move(known)) {}
    // Records each question before answering, failed ones too, so the size of asked is the number
    // of lookups. On an unknown name it returns false and leaves out as it was.
    bool FindBone(const char* bone, kvTransform& out) override {
        asked.emplace_back(bone);
        if (!known.count(bone)) return false;
        kvTransform_SetIdentity(&out);
        // Z carries the number of the lookup that answered. If the first question fails and the
        // second succeeds, the caller ends up with Z = 2, which shows whose transform it was
        // handed.
        out.Translation = {1.0f, 2.0f, static_cast<float>(asked.size())};
        return true;
    }
    std::set<std::string> known;
    std::vector<std::string> asked;
};

// Serves both as the names a body answers to and as the full set of names that may be asked for.
// Being a set, it compares equal to the collected names whatever order they were picked in.
const std::set<std::string> playertempeffect_test_Biped = {
    "BIP01 SPINE",  "BIP01 HEAD",   "BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L HAND", "BIP01 R HAND",
    "BIP01 R CALF", "BIP01 L CALF", "BIP01 SPINE1",     "BIP01 SPINE2",     "BIP01 SPINE3"};
const std::set<std::string> playertempeffect_test_Generic = {"BONE01", "BONE02", "BONE03", "BONE04",
                                                             "BONE05", "BONE06", "BONE07", "BONE08",
                                                             "BONE09", "BONE10", "BONE11", "BONE12"};

// --- the factory

TEST(TempEffectFactory, OnlyTheCodesLowByteCountsAndTheArgumentsAreKept) {
    HOSTCONTEXT context{};
    // The carrier is declared outside the loop so that it outlives each effect that points to it.
    BASEPLAYER carrier(&context);
    struct {
        std::uint32_t code;
        BYTE type;
    } const cases[] = {{0x101, 1}, {0xFFFFFF25u, 37}, {0x1E00, 0}, {0x0516, 22}, {0xAB1F, 31}};
    // Worked through: 0x101 keeps 0x01, 0xFFFFFF25 keeps 0x25 = 37, 0x0516 keeps 0x16 = 22 and
    // 0xAB1F keeps 0x1F = 31. 0x1E00 gives type 0, although its second byte alone would be 30, a
    // listed code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto made = Make(c.code, 12.5f, -0.1f, &context, &carrier);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->EffectType, c.type);
        EXPECT_EQ(made->context, &context);
        EXPECT_EQ(made->Target, static_cast<PLAYER*>(&carrier));
        EXPECT_EQ(made->Strength, 12.5f);
        // A duration below zero is finite and therefore accepted, and it is stored without being
        // clamped to zero.
        EXPECT_EQ(made->Duration, -0.1f);
        EXPECT_EQ(made->ApplierID, 77u);
        EXPECT_EQ(made->WeaponID, 9);
        EXPECT_EQ(made->UseBipedBones, 1);
        EXPECT_EQ(made->Light, nullptr);
        EXPECT_EQ(made->next, nullptr);
        EXPECT_EQ(made->prev, nullptr);
    }
}

TEST(TempEffectFactory, CodesWithoutAClassMakeInertEffectsThatRunEveryOperation) {
    // The codes sit at the edges of the table's gaps: 0 before the first row, 23 and 29 at the
    // ends of the hole between 22 and 30, 38 just past the last row and 255 as the highest byte.
    // 0x100 falls back to 0 once cut to its low byte.
    for (std::uint32_t code : {0u, 23u, 29u, 38u, 255u, 0x100u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(PLAYERTEMPEFFECT::FindTypeInfo(static_cast<BYTE>(code)), nullptr);
        auto made = Make(code);
        ASSERT_NE(made, nullptr);
        // An effect without a class carries the value 7 in its flags. The carrier test builds on
        // this: its code 0 effect is asked for damage modifiers although it changes nothing.
        EXPECT_EQ(made->EffectFlags, 7);
        made->Process(1.0f, 0.5f);
        made->Draw(1.0f, 0.5f, kvVector3{0, 0, 0}, nullptr);
        float multipliers[PLAYERTEMPEFFECT::DamageKinds] = {1, 1, 1, 1, 1, 1, 1, 1};
        // The inert version has to cope with a null damage record, return false and leave the
        // eight multipliers alone.
        EXPECT_FALSE(made->ModifyDamage(nullptr, 1.0f, multipliers));
        for (float m : multipliers) EXPECT_EQ(m, 1.0f);
        EXPECT_EQ(made->Strength, 10.0f);
        EXPECT_EQ(made->Duration, 5.0f);
    }
}

TEST(TempEffectFactory, TheTypeTableGivesEachCodeItsClassTimersAndFlags) {
    constexpr BYTE P = PLAYERTEMPEFFECT::FlagProcess, D = PLAYERTEMPEFFECT::FlagDraw,
                   M = PLAYERTEMPEFFECT::FlagModifyDamage;
    constexpr float N = -1.0f;  // no such timer
    struct {
        BYTE code;
        const char* className;
        const char* baseName;
        float pulse, draw;
        BYTE flags;
    } const rows[] = {
        {1, "POISONTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.25f, P | D},
        {2, "STUNTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.2f, P | D},
        {3, "DEFLECTORTEMPEFFECT", "SHIELDEFFECT", N, 0.5f, D | M},
        {4, "HEALTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.1f, P | D},
        {5, "LIGHTTEMPEFFECT", "PLAYERTEMPEFFECT", N, N, D},
        {6, "BURNTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.1f, P | D},
        {7, "XRAYTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.2f, P | D},
        {8, "HEALSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.2f, P | D},
        {9, "DEFLECTORSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, P | D},
        {10, "DAMAGEBOOSTTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.4f, D | M},
        {11, "DAMAGEBOOSTSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.1f, P | D},
        {12, "ABSORBERTEMPEFFECT", "SHIELDEFFECT", N, 0.5f, D | M},
        {13, "ABSORBERSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, P | D},
        {14, "STEALTHTEMPEFFECT", "PLAYERTEMPEFFECT", N, 0.0f, D},
        {15, "ANTIPOISONSPHERE", "PLAYERTEMPEFFECT", 2.0f, 0.1f, P | D},
        {16, "CATHARSISSPHERE", "PLAYERTEMPEFFECT", 3.0f, 0.2f, P | D},
        {17, "TRUESIGHTSPHERE", "PLAYERTEMPEFFECT", 2.5f, 0.2f, P | D},
        {18, "CONTAMINATIONTEMPEFFECT", "PLAYERTEMPEFFECT", 2.0f, 0.2f, P | D},
        {19, "ENERGYTEMPEFFECT", "DAMAGEOVERTIMETEMPEFFECTBASE", 2.0f, 0.2f, P | D},
        {20, "PROTECTORTEMPEFFECT", "SHIELDEFFECT", N, 0.5f, D | M},
        {21, "PROTECTORSPHERE", "PLAYERTEMPEFFECT", 10.0f, 0.2f, P | D},
        {22, "STUNSPHERE", "PLAYERTEMPEFFECT", 4.0f, 0.1f, P | D},
        {30, "NANITEEFFECT", "PLAYERTEMPEFFECT", N, N, P},
        {31, "NANITEEFFECTFORCE", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {32, "NANITEEFFECTPIERCING", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {33, "NANITEEFFECTFIRE", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {34, "NANITEEFFECTENERGY", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {35, "NANITEEFFECTXRAY", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {36, "NANITEEFFECTPOISON", "PLAYERTEMPEFFECT", N, 0.0f, D | M},
        {37, "NANITEEFFECTHEAL", "PLAYERTEMPEFFECT", 2.0f, 0.0f, P | D},
    };
    // Collects the codes that have a row, so the sweep after the table checks just the rest. With
    // 30 rows that leaves 226 codes which must have no entry.
    std::set<int> listed;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.className);
        listed.insert(row.code);
        const PLAYERTEMPEFFECT::TypeInfo* info = PLAYERTEMPEFFECT::FindTypeInfo(row.code);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->code, row.code);
        EXPECT_STREQ(info->className, row.className);
        EXPECT_STREQ(info->baseName, row.baseName);
        EXPECT_EQ(info->pulseTimer, row.pulse);
        EXPECT_EQ(info->drawTimer, row.draw);
        EXPECT_EQ(info->flags, row.flags);
        // The shield test on a code has to agree with the base class named in the table, so it
        // holds for 3, 12 and 20 and for no other row.
        EXPECT_EQ(PLAYERTEMPEFFECT::IsShieldType(row.code), std::string(row.baseName) == "SHIELDEFFECT");
    }
    // The counter is an int on purpose: a BYTE would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        if (listed.count(code)) continue;
        EXPECT_EQ(PLAYERTEMPEFFECT::FindTypeInfo(static_cast<BYTE>(code)), nullptr) << code;
    }
}

// The cap of 4096 applies to the logged number alone. For code 32 a strength of 4096.5 is printed
// as 4096.000 while Strength stays 4096.5; 100 and 0.25 lie below the cap and are printed as they
// are.
TEST(TempEffectFactory, NaniteProtectionsLogTheirStrengthCappedButKeepItWhole) {
    testsupport::DebugOutputRecorder debug;
    struct {
        BYTE code;
        float strength;
        const char* line;
    } const cases[] = {
        {30, 5000, "NANITE ACTIVITY: 5000.000"},  // the activity itself is not capped
        {31, 5000, "NANITE EFFECT FORCE created: 4096.000"},
        {32, 4096.5f, "NANITE EFFECT PIERCING created: 4096.000"},
        {33, 100, "NANITE EFFECT FIRE created: 100.000"},
        {34, 5000, "NANITE EFFECT ENERGY created: 4096.000"},
        {35, 0.25f, "NANITE EFFECT XRAY created: 0.250"},
        {36, 5000, "NANITE EFFECT POISON created: 4096.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared after the previous case's effect has gone, so its deletion line is not in the
        // log when this creation is counted.
        debug.Clear();
        auto made = Make(c.code, c.strength);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Strength, c.strength);
        EXPECT_EQ(CountLines(debug.Lines(), c.line), 1);
    }
    debug.Clear();
    // Poison gets the same large strength but is not one of the nanite codes, so its creation must
    // not print any of these lines.
    auto poison = Make(1, 5000);
    for (const std::string& line : debug.Lines()) EXPECT_EQ(line.find("NANITE"), std::string::npos) << line;
}

TEST(TempEffectFactory, StrengthsAndDurationsThatAreNotFiniteMakeNothingAndSaySo) {
    testsupport::DebugOutputRecorder debug;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float strength, duration;
    } const refused[] = {{inf, 5}, {-inf, 5}, {nan, 5}, {10, inf}, {10, -inf}, {10, nan}};
    // Each row has one bad value beside a good one, so strength and duration are shown to be
    // checked independently, for both infinities and for NaN.
    for (const auto& c : refused) {
        debug.Clear();
        EXPECT_EQ(Make(31, c.strength, c.duration), nullptr);
        const std::vector<std::string> lines = debug.Lines();
        // Exactly one line means that the refusal comes before an effect is built: otherwise a
        // line for its creation or its deletion would stand beside it.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("PLAYERTEMPEFFECT: Effect 31 refused", 0), 0u) << lines[0];
    }
    // The largest finite values are numbers like any other.
    EXPECT_NE(Make(1, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()), nullptr);
}

// --- the end of a node

TEST(TempEffectLife, ADeletedEffectLeavesItsListAndSaysSo) {
    testsupport::DebugOutputRecorder debug;
    LIST head;
    // Raw pointers are used because the test deletes the nodes one at a time and looks at the
    // links in between; the list head does not have to free them.
    PLAYERTEMPEFFECT* first = PLAYERTEMPEFFECT::Create(nullptr, 1, 10, 5, nullptr, 0, 0);
    PLAYERTEMPEFFECT* middle = PLAYERTEMPEFFECT::Create(nullptr, 2, 10, 5, nullptr, 0, 0);
    PLAYERTEMPEFFECT* last = PLAYERTEMPEFFECT::Create(nullptr, 3, 10, 5, nullptr, 0, 0);
    head.Append(first);
    head.Append(middle);
    head.Append(last);
    // Drops whatever the three creations logged, so that the counts below cover deletions alone.
    debug.Clear();
    delete middle;
    // Deleting the middle node has to join its neighbours in both directions; a link left behind
    // would point at freed memory.
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->prev, first);
    EXPECT_EQ(debug.Lines(), (std::vector<std::string>{playertempeffect_test_Deleted}));
    delete first;
    // With the first node gone the head itself has to move on to the next one, and it holds null
    // after the last.
    EXPECT_EQ(head.next, last);
    delete last;
    EXPECT_EQ(head.next, nullptr);
    EXPECT_EQ(CountLines(debug.Lines(), playertempeffect_test_Deleted), 3);
}

// --- the generator

TEST(TempEffectRandom, EachEffectSeedsItsOwnTwisterFromTheRandomSource) {
    std::uint32_t seed = 5489;
    platform::testing::SetRandomSource([&seed] { return seed++; });
    // The members of one declaration are built from left to right, so a takes seed 5489 and b
    // takes 5490. The match also shows that an effect takes a single value from the source; with
    // two, b would start from a later seed.
    ProbeEffect a, b;
    // The source is put back before the lambda's captured seed goes out of scope, and so that
    // later tests do not draw from it.
    platform::testing::SetRandomSource(nullptr);
    std::mt19937 expectA(5489), expectB(5490);
    // The two generators are drawn in turn, so any state shared between effects would pull both
    // sequences off the expected ones.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.Random(), expectA());
        EXPECT_EQ(b.Random(), expectB());
    }
}

TEST(TempEffectRandom, RandomIntStaysWithinItsBoundsAndReachesBoth) {
    // A constant source gives the same seed on each run, so the 400 draws below do not vary from
    // run to run.
    platform::testing::SetRandomSource([] { return 99u; });
    ProbeEffect effect;
    platform::testing::SetRandomSource(nullptr);
    struct {
        int low, high;
    } const cases[] = {{0, 1}, {1, 6}, {6, 1}, {3, 3}, {-2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        // The bounds may come in either order: {6, 1} has to behave as 1 to 6. {3, 3} has a single
        // possible value and {-2, 2} crosses zero.
        const int low = std::min(c.low, c.high), high = std::max(c.low, c.high);
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            const int value = effect.RandomInt(c.low, c.high);
            ASSERT_GE(value, low);
            ASSERT_LE(value, high);
            seen.insert(value);
        }
        // Counting the distinct values checks the ends and the inside together: -2 to 2 must give
        // 2 - (-2) + 1 = 5 of them, so an end that is left out shows up as 4.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(high - low + 1));
    }
}

// --- bones

TEST(TempEffectBones, OneFailedBipedLookupIsTheLastAndTheGenericBonesAnswer) {
    // Bones are picked with the C library's generator, not the effect's own one, so this seed is
    // what makes the picks repeatable.
    crt::srand(7);
    BoneRecorder body(playertempeffect_test_Generic);
    auto effect = Make(1);
    kvTransform bone{};
    ASSERT_TRUE(effect->FindEffectBone(&body, bone));
    // The body knows generic names alone. The first question is a biped name and fails, which
    // clears UseBipedBones, and the second question, within the same call, is a generic name and
    // succeeds.
    ASSERT_EQ(body.asked.size(), 2u);
    EXPECT_TRUE(playertempeffect_test_Biped.count(body.asked[0])) << body.asked[0];
    EXPECT_TRUE(playertempeffect_test_Generic.count(body.asked[1])) << body.asked[1];
    EXPECT_EQ(bone.Translation.Z, 2.0f) << "the generic bone's transform";
    EXPECT_EQ(effect->UseBipedBones, 0);

    std::set<std::string> generic;
    // The flag cleared by the first call is remembered in the effect, so from here each call costs
    // one lookup. 300 picks over twelve names leave room for each to come up.
    for (int i = 0; i < 300; ++i) {
        body.asked.clear();
        ASSERT_TRUE(effect->FindEffectBone(&body, bone));
        ASSERT_EQ(body.asked.size(), 1u) << "no biped bone is asked for again";
        generic.insert(body.asked[0]);
    }
    EXPECT_EQ(generic, playertempeffect_test_Generic) << "all twelve are picked";
}

TEST(TempEffectBones, ABipedKeepsAnsweringFromItsElevenBones) {
    crt::srand(11);
    BoneRecorder body(playertempeffect_test_Biped);
    auto effect = Make(6);
    std::set<std::string> asked;
    kvTransform bone{};
    for (int i = 0; i < 300; ++i) {
        body.asked.clear();
        ASSERT_TRUE(effect->FindEffectBone(&body, bone));
        ASSERT_EQ(body.asked.size(), 1u);
        asked.insert(body.asked[0]);
    }
    EXPECT_EQ(asked, playertempeffect_test_Biped);
    // A lookup that succeeds leaves the flag set, so the effect stays with the biped names for as
    // long as they answer.
    EXPECT_EQ(effect->UseBipedBones, 1);
}

TEST(TempEffectBones, WithoutAnyBoneOrBodyThereIsNoPlace) {
    BoneRecorder bare({});
    auto effect = Make(7);
    kvTransform bone{};
    EXPECT_FALSE(effect->FindEffectBone(&bare, bone));
    // The recorder is not cleared here, so the counts add up: the first call asks for a biped and
    // then a generic bone, the second for a generic one alone, 2 + 1 = 3.
    EXPECT_EQ(bare.asked.size(), 2u);
    EXPECT_FALSE(effect->FindEffectBone(&bare, bone));
    EXPECT_EQ(bare.asked.size(), 3u);
    auto other = Make(7);
    // A null body ends the call before any lookup. If it cleared the flag, the effect would stay
    // on generic bones even after a biped body turned up.
    EXPECT_FALSE(other->FindEffectBone(nullptr, bone));
    EXPECT_EQ(other->UseBipedBones, 1) << "no body is no failed lookup";
}

// On the sample player's body: the picked biped bone's own world transform.
class TempEffectBonesSample : public actorobjectsample::ActorObjectSample {
protected:
    TempEffectBonesSample() : ActorObjectSample("Kelvara Temp Effect Bones Test") {}
};

TEST_F(TempEffectBonesSample, ThePickedBoneOfTheRealBodyGivesItsPlace) {
    BASEPLAYER player(&context_);
    walkingplayer::StandLocalFigure(player, 0x105, {100, 0, 128});
    // The frame is prepared once, ahead of both lookups, and nothing moves the player between
    // them, so the expected and the picked transform come from the same pose.
    player.PreRender(0.0f, 0.05f);
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    ASSERT_NE(body, nullptr);
    // A seed whose first pick is the head (the second of the eleven).
    unsigned seed = 1;
    // Looks for a seed whose first value leaves 1 when divided by 11, the index of the head.
    // Seeding with it again later replays that same first value inside FindEffectBone.
    for (; seed < 10000; ++seed) {
        crt::srand(seed);
        if (crt::rand() % 11 == 1) break;
    }
    kvTransform head{};
    ASSERT_TRUE(body->FindBone("BIP01 HEAD", head));
    auto effect = Make(1, 10, 5, &context_, &player);
    // Seeded after the effect is made and directly before the pick, so that no draw in between can
    // shift the sequence.
    crt::srand(seed);
    kvTransform picked{};
    ASSERT_TRUE(effect->FindEffectBone(body, picked));
    EXPECT_NEAR(picked.Translation.X, head.Translation.X, 1e-3f);
    EXPECT_NEAR(picked.Translation.Y, head.Translation.Y, 1e-3f);
    EXPECT_NEAR(picked.Translation.Z, head.Translation.Z, 1e-3f);
    EXPECT_GT(picked.Translation.Y, 40.0f) << "the head, not the feet";
    EXPECT_EQ(effect->UseBipedBones, 1);
}

// --- light slots

class TempEffectLight : public ::testing::Test {
protected:
    // Effects reach the light slots through the context's world manager, so without this line
    // TakeLight would return null.
    void SetUp() override { world.context.worldManager = world.world.get(); }
    int Active() const { return world.engineWorld()->Lights->NumActive; }
    waterworld::World world{true};
};

TEST_F(TempEffectLight, EffectsTakeNoSlotAtCreationSoACrowdLeavesTheWorldItsLights) {
    std::vector<std::unique_ptr<PLAYERTEMPEFFECT>> crowd;
    // The codes run from 0 to 39, fifteen times each, so listed types and inert ones are both in
    // the crowd.
    for (int i = 0; i < 600; ++i) crowd.push_back(Make(static_cast<std::uint32_t>(i % 40), 10, 5, &world.context));
    EXPECT_EQ(Active(), 0);
    for (const auto& effect : crowd) EXPECT_EQ(effect->Light, nullptr);
    DynamicLight* shot = kvWorld_AddLight(world.engineWorld());
    EXPECT_NE(shot, nullptr) << "a shot still finds a slot";
    kvWorld_RemoveLight(world.engineWorld(), shot);
}

TEST_F(TempEffectLight, AnEffectThatLightsTakesOneSlotOnceAndGivesItBack) {
    // Held by a raw pointer so that the test chooses the moment of deletion and can compare the
    // slot count before and after it.
    auto* lit = new ProbeEffect(&world.context);
    DynamicLight* light = lit->TakeLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(lit->TakeLight(), light) << "the same slot on every draw";
    EXPECT_EQ(lit->Light, light);
    EXPECT_EQ(Active(), 1);
    delete lit;
    EXPECT_EQ(Active(), 0);
    // The slot belongs to the world, not to the effect, so it may still be read after the delete.
    EXPECT_EQ(light->Active, 0);

    // No slot free: none is held and none is given back.
    std::vector<DynamicLight*> taken;
    while (DynamicLight* slot = kvWorld_AddLight(world.engineWorld())) taken.push_back(slot);
    // The loop above takes slots until the world returns null, which makes the count equal to the
    // world's limit.
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kvWorld_MaxDynamicLights));
    auto* starved = new ProbeEffect(&world.context);
    EXPECT_EQ(starved->TakeLight(), nullptr);
    EXPECT_EQ(starved->Light, nullptr);
    delete starved;
    // The count must stay at the limit: an effect that holds no slot must not free one that
    // belongs to somebody else.
    EXPECT_EQ(Active(), kvWorld_MaxDynamicLights);
    for (DynamicLight* slot : taken) kvWorld_RemoveLight(world.engineWorld(), slot);

    ProbeEffect worldless;  // no world manager
    EXPECT_EQ(worldless.TakeLight(), nullptr);
    // The context is shared by the whole fixture, so effects are switched off last, after the
    // checks that need them on.
    world.context.effectsOn = 0;
    ProbeEffect unseen(&world.context);
    EXPECT_EQ(unseen.TakeLight(), nullptr) << "no light where nothing is shown";
    EXPECT_EQ(Active(), 0);
}

// --- on the carrier

class CarrierPlayer : public BASEPLAYER {
public:
    explicit CarrierPlayer(HOSTCONTEXT* context) : BASEPLAYER(context) {
        SetId(0x105);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
    }
    // SetTempEffect builds effects from a code and cannot make a probe, so this puts one straight
    // into the player's list. From then on the player owns it and deletes it.
    void Append(PLAYERTEMPEFFECT* effect) { tempEffects.Append(effect); }
};

TEST(TempEffectCarrier, ThePlayerRunsItsEffectsEachFrameAndDeletesThoseThatRunOut) {
    testsupport::DebugOutputRecorder debug;
    HOSTCONTEXT context{};
    context.isServer = 1;
    CarrierPlayer player(&context);
    player.SetTempEffect(1, 12, 1.0f, 0x105, 2);
    player.SetTempEffect(31, 300, 0, 0x105, 2);  // no time limit
    auto* timed = new ProbeEffect(&context, &player, 1.0f);
    // Set by hand, as the probe's code has no table row to give it its flags.
    timed->EffectFlags = PLAYERTEMPEFFECT::FlagProcess;
    player.Append(timed);
    ASSERT_EQ(player.GetTempEffectCount(), 3u);
    EXPECT_EQ(player.FindTempEffect(1)->Target, static_cast<PLAYER*>(&player));

    debug.Clear();
    float time = 0.0f;
    // Three steps of 0.25 take the one-second effects down to 0.25 left, still enough to live. The
    // fourth step leaves 0 and both are deleted, so timed must not be touched after that.
    for (int frame = 0; frame < 3; ++frame, time += 0.25f) player.UpdateTempEffects(time, 0.25f);
    EXPECT_EQ(timed->steps, (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(CountLines(debug.Lines(), playertempeffect_test_Deleted), 0);
    player.UpdateTempEffects(time, 0.25f);  // 0 left: below a tenth
    EXPECT_EQ(player.FindTempEffect(1), nullptr);
    EXPECT_EQ(player.FindTempEffect(40), nullptr);
    EXPECT_EQ(ProbeEffect::live, 0);
    EXPECT_EQ(CountLines(debug.Lines(), playertempeffect_test_Deleted), 2);
    // 100 frames of 3 seconds make 300 seconds, which shows that a duration of 0 is not counted
    // down and that the strength does not wear off either.
    for (int frame = 0; frame < 100; ++frame) player.UpdateTempEffects(time, 3.0f);
    ASSERT_NE(player.FindTempEffect(31), nullptr);
    EXPECT_EQ(player.FindTempEffect(31)->Strength, 300.0f);
}

TEST(TempEffectCarrier, EffectsThatModifyDamageSeeTheRecordAndTheTimeAndScaleTheMultipliers) {
    HOSTCONTEXT context{};
    CarrierPlayer player(&context);
    player.SetTempEffect(0, 10, 0, 0, 0);  // inert, asked all the same
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    // Starts at 9 so that values left unset would show. The player has to write 1.0 to each entry
    // itself, even when no effect changes anything.
    float multipliers[PLAYERTEMPEFFECT::DamageKinds] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(player.GetDamageModifiers(4.5f, &damage, multipliers));
    for (float m : multipliers) EXPECT_EQ(m, 1.0f) << "set before the first effect is asked";

    auto* halving = new ProbeEffect(&context, &player);
    halving->EffectFlags = PLAYERTEMPEFFECT::FlagModifyDamage;
    player.Append(halving);
    // The multipliers are set to 1.0 again on this call, and the probe then gives 1.0 * 0.5 = 0.5
    // at index 2.
    EXPECT_TRUE(player.GetDamageModifiers(4.5f, &damage, multipliers));
    EXPECT_EQ(halving->seenDamage, &damage);
    EXPECT_EQ(halving->seenTime, 4.5f);
    EXPECT_EQ(multipliers[2], 0.5f);
    EXPECT_EQ(multipliers[1], 1.0f);
    halving->EffectFlags = PLAYERTEMPEFFECT::FlagProcess | PLAYERTEMPEFFECT::FlagDraw;
    // Cleared so that the pointer kept from the earlier call cannot pass for a new one.
    halving->seenDamage = nullptr;
    EXPECT_FALSE(player.GetDamageModifiers(5.0f, &damage, multipliers));
    EXPECT_EQ(halving->seenDamage, nullptr) << "without the flag it is not asked";
}

TEST(TempEffectCarrier, EffectsGoWithTheirPlayerGiveBackTheirLightsAndMayStillTellIt) {
    testsupport::DebugOutputRecorder debug;
    waterworld::World world(true);
    world.context.worldManager = world.world.get();
    world.context.isServer = 1;
    {
        // The player lives in an inner block so that it is destroyed while the world and its light
        // slots still exist and can be checked afterwards.
        auto player = std::make_unique<CarrierPlayer>(&world.context);
        for (std::uint32_t code : {1u, 3u, 9u, 31u, 37u, 0u}) player->SetTempEffect(static_cast<BYTE>(code), 20, 0, 1, 0);
        for (int i = 0; i < 3; ++i) {
            auto* effect = new ProbeEffect(&world.context, player.get());
            effect->tellsTarget = true;
            ASSERT_NE(effect->TakeLight(), nullptr);
            player->Append(effect);
        }
        player->UpdateTempEffects(0.0f, 0.1f);
        player->UpdateTempEffectGfx(0.0f, 0.1f);
        // Six effects by code and three probes, each with duration 0, so none runs out during the
        // update. After the drawing pass only the three probes hold a light.
        ASSERT_EQ(player->GetTempEffectCount(), 9u);
        ASSERT_EQ(world.engineWorld()->Lights->NumActive, 3);
        debug.Clear();
    }
    EXPECT_EQ(ProbeEffect::live, 0);
    EXPECT_EQ(world.engineWorld()->Lights->NumActive, 0);
    EXPECT_EQ(CountLines(debug.Lines(), playertempeffect_test_Deleted), 9);
}

}  // namespace
