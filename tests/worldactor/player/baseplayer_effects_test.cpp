// The player's temporary effects: adding and stacking, shields, weakening, ticking and
// running out, the published list of app-state blob 2 (and what another client reads of
// it), clearing, re-attributing effects whose source leaves, and the effect query.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "tests/support/fxprobe.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/playertempeffect.h"

namespace {

// The number is above 255, so it fills both bytes of its place in a published entry, low byte
// first: 0x05, 0x01. It is the number of the player who has the effect, not of the source, so the
// lists below show it even where the source passed in is 1.
constexpr std::uint32_t baseplayer_effects_test_Id = 0x00012105u;  // player number 0x105

// Opens up what the tests need of BASEPLAYER: putting nodes into the effect list, reading it back,
// and setting or reading the published blob without going through SetTempEffect. It overrides
// nothing, so the effect code that runs is the player's own.
class EffectPlayer : public BASEPLAYER {
public:
    explicit EffectPlayer(HOSTCONTEXT* context) : BASEPLAYER(context) {
        SetId(baseplayer_effects_test_Id);
        // Published and SetPublished use the manager without a check, so it has to be in place
        // before a test touches the list.
        SetAppState(std::make_unique<PLAYERAPPMGR>());
    }
    // Links the node as it is: it is not merged with one of the same type and nothing is
    // published, which is how a test gets two nodes of one type. The node must come from new,
    // since clearing the list deletes it.
    void Append(PLAYERTEMPEFFECT* effect) { tempEffects.Append(effect); }
    std::vector<PLAYERTEMPEFFECT*> Effects() const {
        std::vector<PLAYERTEMPEFFECT*> out;
        // The walk begins behind the head, which is a bare link and no effect. The cast is
        // unchecked, so the list must hold nothing but effects. The pointers are borrowed and go
        // stale once their effect is removed.
        for (LIST* node = tempEffects.next; node; node = node->next) out.push_back(static_cast<PLAYERTEMPEFFECT*>(node));
        return out;
    }
    // Returns a copy, so a list taken before a call can be compared with the one after it. A blob
    // that is not there reads as an empty vector.
    std::vector<BYTE> Published() const {
        const BYTE* data = nullptr;
        WORD size = 0;
        GetAppState()->GetBlob(PlayerApp::BlobEffects, &data, &size);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>{};
    }
    void SetPublished(const std::vector<BYTE>& bytes) {
        // An empty vector is passed as null with size 0, because data() of an empty vector need
        // not be null.
        GetAppState()->SetBlob(PlayerApp::BlobEffects, bytes.empty() ? nullptr : bytes.data(),
                               static_cast<WORD>(bytes.size()));
    }
    // Sets the flag alone; none of the work of a real death is run.
    void Kill() { dead = true; }
    float SpeedFactor() const { return speedFactor; }
    void RenderAt(const kvVector3& at) { renderPosition = at; }
};

// An effect that ticks and counts, and may empty the player's list from its tick.
class CountingEffect : public PLAYERTEMPEFFECT {
public:
    CountingEffect(BYTE type, float strength, float duration, std::int32_t source = 0)
        : PLAYERTEMPEFFECT(nullptr, type, strength, duration, nullptr, source, 0) {
        // Assigned, not or-ed in: whatever flags the base constructor set are gone and the node is
        // one that ticks and does nothing else.
        EffectFlags = FlagProcess;
    }
    void Process(float, float dt) override {
        // Recorded before anything else, because after a clear the vector is gone together with
        // the node.
        ticks.push_back(dt);
        EffectPlayer* const killing = kills;  // a clear deletes this effect with its fields
        // From here on no member may be touched when a clear ran; only the local copy taken above
        // is still good.
        if (clears) clears->ClearTempEffectsForTest();
        if (killing) killing->Kill();
    }
    std::vector<float> ticks;
    // The player type for tests whose tick empties the list: it makes ClearTempEffects callable
    // from outside the class.
    struct Clearer : EffectPlayer {
        using EffectPlayer::EffectPlayer;
        void ClearTempEffectsForTest() { ClearTempEffects(); }
    };
    // Both pointers are null by default, and the effect then only counts. They are borrowed, so
    // the player must outlive the tick that uses them.
    Clearer* clears = nullptr;
    EffectPlayer* kills = nullptr;
};

class PlayerEffects : public ::testing::Test {
protected:
    // Publishing happens on the server alone, so without this every check of the published list
    // would find it empty.
    void SetUp() override { context.isServer = 1; }
    HOSTCONTEXT context{};
};

// --- adding and stacking

struct StackCase {
    // A row reads in three groups: strength, remaining and count are the node before the second
    // call, added and duration are that call, and the new values are what the node holds
    // afterwards.
    const char* name;
    float strength, remaining;
    std::int32_t count;
    float added, duration;
    float newStrength, newRemaining;
    std::int32_t newCount;
};

// The new strength is the added one plus the old strength times its remaining time over the new
// duration. First row: 10 + 10 * 10 / 20 = 15. Third row: 0.5 + 10 * 2 / 20 = 1.5. With no time
// left the old part is 0, so the last row gives 4.
TEST_F(PlayerEffects, ALastingEffectStacksWhatIsLeftOverTheNewDuration) {
    // The count follows the strength. Growing from 10 to 15 adds a stack, and staying at 10 keeps
    // 3. Falling from 10 to 1.5 loses a share of 0.85 and takes 3 to 2; falling to 0.3 leaves the
    // single stack standing.
    const StackCase cases[] = {
        {"10 with 10 s left, 10 more for 20 s", 10, 10, 1, 10, 20, 15, 20, 2},
        {"as strong as before: the count stays", 10, 10, 3, 5, 20, 10, 20, 3},
        {"weaker: the count shrinks by the share lost", 10, 2, 3, 0.5f, 20, 1.5f, 20, 2},
        {"far weaker: never below one stack", 10, 0.2f, 1, 0.2f, 20, 0.3f, 20, 1},
        {"no time limit left counts nothing of the old", 10, 0, 2, 4, 8, 4, 8, 1},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        EffectPlayer player(&context);
        player.SetTempEffect(7, c.strength, c.remaining, 40, 3);
        ASSERT_EQ(player.GetTempEffectCount(), 1u);
        // The pointer is kept across the second call. That works because a renewal changes the
        // node in place and does not replace it.
        PLAYERTEMPEFFECT* effect = player.FindTempEffect(7);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->ApplierID, 40u);
        EXPECT_EQ(effect->WeaponID, 3);
        // Set by hand, so the second call starts from the count of the row and not from the one
        // the first call left.
        effect->StackCount = c.count;
        player.SetTempEffect(7, c.added, c.duration, 41, 5);  // listed under the first weapon
        EXPECT_EQ(player.GetTempEffectCount(), 1u) << "one node per type";
        EXPECT_NEAR(effect->Strength, c.newStrength, 1e-4f);
        // The remaining time is simply replaced by the new duration, so it is compared exactly;
        // the strength comes out of a division and needs the tolerance.
        EXPECT_EQ(effect->Duration, c.newRemaining);
        EXPECT_EQ(effect->StackCount, c.newCount);
        EXPECT_EQ(effect->ApplierID, 40u) << "the first source keeps it";
        const std::vector<BYTE> listed = player.Published();
        // One entry is six bytes: type, level, player number and weapon, the last two as 16-bit
        // values with the low byte first. Byte 4 is therefore the low byte of the weapon, still 3
        // and not 5.
        ASSERT_EQ(listed.size(), 6u);
        EXPECT_EQ(listed[4], 3);
    }
}

// Three rules for a second effect without a time limit, starting from 30 and adding 12: a shield
// takes 12 as its pool and keeps strength 30, type 4 takes 12 as its strength, and types 9 and 1
// add up to 42.
TEST_F(PlayerEffects, WithoutADurationShieldsAndHealsAreReplacedAndOthersAdded) {
    struct {
        BYTE type;
        float strength;  // after 30 and then 12 without a duration
        // A value of -1 marks a type that must not be a shield at all.
        float pool;      // shields: the new value is their pool, their strength stays
    } const cases[] = {{3, 30, 12}, {12, 30, 12}, {20, 30, 12}, {4, 12, -1}, {9, 42, -1}, {1, 42, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        EffectPlayer player(&context);
        player.SetTempEffect(c.type, 30, 0, 1, 0);
        // A duration of 0.005 still counts as none. Were it taken as a time limit, the old effect
        // with no time left would count nothing and type 1 would end at 12, not at 42.
        player.SetTempEffect(c.type, 12, 0.005f, 1, 0);
        PLAYERTEMPEFFECT* effect = player.FindTempEffect(c.type);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->Strength, c.strength);
        EXPECT_EQ(effect->Duration, 0.0f);
        auto* shield = dynamic_cast<SHIELDEFFECT*>(effect);
        EXPECT_EQ(shield != nullptr, c.pool >= 0);
        if (shield) {
            EXPECT_EQ(shield->Pool, c.pool);
        }
    }
}

// The walk takes the amount off node after node and stops at the first one that runs out. With 5
// taken off, the node of 8 keeps 3 and the node of 3 falls to -2 and is removed.
TEST_F(PlayerEffects, AWeakeningWeakensEveryNodeOfTheTypeUntilOneRunsOutWhichAloneGoes) {
    EffectPlayer player(&context);
    player.SetTempEffect(5, 8, 0, 1, 2);
    player.Append(new PLAYERTEMPEFFECT(&context, 5, 3, 0, nullptr, 1, 2));
    player.Append(new PLAYERTEMPEFFECT(&context, 6, 1, 0, nullptr, 1, 2));
    // One entry for three nodes: only the first went through SetTempEffect, and appending
    // publishes nothing.
    ASSERT_EQ(player.Published().size(), 6u);

    player.SetTempEffect(5, -5, 0, 0, 2);
    std::vector<PLAYERTEMPEFFECT*> left = player.Effects();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->EffectType, 5);
    EXPECT_EQ(left[0]->Strength, 3.0f) << "weakened, still there";
    EXPECT_EQ(left[1]->EffectType, 6) << "the other type is left alone";
    EXPECT_TRUE(player.Published().empty()) << "the removal is published";

    // Weakening what holds out publishes nothing.
    player.SetPublished({5, 0, 0x05, 0x01, 2, 0});
    player.SetTempEffect(5, -1, 0, 0, 2);
    EXPECT_EQ(player.FindTempEffect(5)->Strength, 2.0f);
    EXPECT_EQ(player.Published(), (std::vector<BYTE>{5, 0, 0x05, 0x01, 2, 0}));
    // 2 - 2 = 0 counts as run out. The call names weapon 9 while the entry was listed under 2, so
    // the removal has to use the weapon kept in the node.
    player.SetTempEffect(5, -2, 0, 0, 9);  // whatever weapon weakens it, its own entry goes
    EXPECT_EQ(player.FindTempEffect(5), nullptr);
    EXPECT_TRUE(player.Published().empty());
}

TEST_F(PlayerEffects, EveryCodeTheFactoryTakesJoinsTheListAndANonFiniteOneDoesNot) {
    EffectPlayer player(&context);
    for (int type : {0, 1, 23, 38, 255}) {
        player.SetTempEffect(static_cast<BYTE>(type), 10, 5, 0x105, 2);
        PLAYERTEMPEFFECT* effect = player.FindTempEffect(static_cast<BYTE>(type));
        ASSERT_NE(effect, nullptr) << type;
        // The effect points back at the player it sits on, so it must not outlive that player.
        EXPECT_EQ(effect->Target, static_cast<PLAYER*>(&player));
        EXPECT_EQ(effect->ApplierID, 0x105u);
        EXPECT_EQ(effect->WeaponID, 2);
    }
    EXPECT_EQ(player.GetTempEffectCount(), 5u);
    // Taken before the bad calls, so the comparison at the end covers all five entries byte by
    // byte.
    const std::vector<BYTE> listed = player.Published();
    // A NaN that got in would stay for good: it survives every sum and compares false with every
    // limit, so the effect would never run out.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    player.SetTempEffect(7, inf, 5, 1, 0);
    player.SetTempEffect(8, 10, nan, 1, 0);
    EXPECT_EQ(player.FindTempEffect(7), nullptr);
    EXPECT_EQ(player.FindTempEffect(8), nullptr);
    // Nor do they renew or weaken a node that is there.
    for (const auto& [strength, duration] : std::vector<std::pair<float, float>>{
             {nan, 0}, {nan, 20}, {10, nan}, {10, inf}, {-inf, 0}, {inf, 0}}) {
        // Type 1 is already in the list with 10 for 5 s, so these calls try the renewing, adding
        // and weakening paths and not the creating one.
        player.SetTempEffect(1, strength, duration, 1, 0);
        ASSERT_NE(player.FindTempEffect(1), nullptr);
        EXPECT_EQ(player.FindTempEffect(1)->Strength, 10.0f);
        EXPECT_EQ(player.FindTempEffect(1)->Duration, 5.0f);
    }
    EXPECT_EQ(player.GetTempEffectCount(), 5u);
    EXPECT_EQ(player.Published(), listed) << "nothing published";
}

// --- publishing

TEST_F(PlayerEffects, PublishedLevelsAreEightPerSixteenUpTo255AndReachAnotherClient) {
    // The level is the number of whole sixteens in the strength times 8, capped at 255. 100 holds
    // six, which gives 48; 15.9 holds none, which gives 0; 495 holds thirty, which gives 240; 512
    // would give 256 and is cut to 255.
    struct {
        float strength;
        BYTE level;
    } const cases[] = {{100, 48}, {600, 255}, {15.9f, 0}, {16, 8}, {0.5f, 0}, {495, 240}, {512, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.strength));
        EXPECT_EQ(BASEPLAYER::EffectLevel(c.strength), c.level);
    }
    EffectPlayer player(&context);
    player.SetTempEffect(8, 100, 10, 1, 0x0203);
    player.SetTempEffect(9, 600, 10, 1, 0);
    // Two entries in the order they were set. Weapon 0x0203 shows the byte order as 0x03, 0x02,
    // and the source 1 appears nowhere.
    const std::vector<BYTE> expected{8, 48, 0x05, 0x01, 0x03, 0x02, 9, 255, 0x05, 0x01, 0, 0};
    EXPECT_EQ(player.Published(), expected);

    // The bytes another client's copy of the state reads.
    std::vector<std::byte> wire;
    player.GetAppState()->WriteAll(wire);
    PLAYERAPPMGR mirror;
    mirror.ReadAll(wire);
    const BYTE* data = nullptr;
    WORD size = 0;
    mirror.GetBlob(PlayerApp::BlobEffects, &data, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<BYTE>(data, data + size), expected);
}

// 100 is level 48. A stored 47 or 49 is only one step away and stays, which spares the other
// clients an update for a change that small; a stored 46 or 50 is two away and is replaced.
TEST_F(PlayerEffects, APublishedLevelChangesOnlyWhenItMovesByTwoOrMore) {
    struct {
        BYTE stored;
        BYTE after;  // publishing 100 (level 48)
    } const cases[] = {{47, 47}, {49, 49}, {48, 48}, {46, 48}, {50, 48}, {0, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored));
        EffectPlayer player(&context);
        // The second entry is of another type and must come through every case unchanged.
        player.SetPublished({8, c.stored, 0x05, 0x01, 0, 0, 9, 40, 0x05, 0x01, 0, 0});
        player.PublishTempEffect(8, 100, 0x105, 0);
        EXPECT_EQ(player.Published(), (std::vector<BYTE>{8, c.after, 0x05, 0x01, 0, 0, 9, 40, 0x05, 0x01, 0, 0}));
    }
}

TEST_F(PlayerEffects, ARemovalMovesTheLastEntryIntoPlaceAndAnUnlistedOneChangesNothing) {
    EffectPlayer player(&context);
    const std::vector<BYTE> three{1, 8, 5, 1, 0, 0, 2, 16, 5, 1, 0, 0, 3, 24, 5, 1, 7, 0};
    player.SetPublished(three);
    // A negative strength asks for removal. Entry 3 fills the freed first place and the list
    // shrinks from 18 to 12 bytes, so the order of entries means nothing to a reader.
    player.PublishTempEffect(1, -1, 0x105, 0);
    EXPECT_EQ(player.Published(), (std::vector<BYTE>{3, 24, 5, 1, 7, 0, 2, 16, 5, 1, 0, 0}));

    // Not listed: another type, another player, another weapon; nor a level-0 entry.
    for (const auto& [type, number, weapon] :
         std::vector<std::tuple<BYTE, std::uint16_t, std::uint16_t>>{{4, 0x105, 0}, {2, 0x106, 0}, {3, 0x105, 0}}) {
        player.PublishTempEffect(type, -1, number, weapon);
        // 0.0005 is too weak to be listed at all, whereas a strength of 5 is listed with level 0.
        player.PublishTempEffect(type, 0.0005f, number, weapon);
    }
    EXPECT_EQ(player.Published(), (std::vector<BYTE>{3, 24, 5, 1, 7, 0, 2, 16, 5, 1, 0, 0}));

    EffectPlayer empty(&context);
    // Settles what setting up the player may have marked as changed, so HasChanges below speaks
    // only of the two calls that follow.
    empty.GetAppState()->CommitChanges();
    empty.SetTempEffect(11, -1, 0, 0, 0);  // nothing to weaken
    empty.PublishTempEffect(11, -1, 0x105, 0);
    EXPECT_TRUE(empty.Published().empty());
    EXPECT_FALSE(empty.GetAppState()->HasChanges()) << "nothing for the other clients";
}

// 42 entries are 252 bytes. One more would make 258, above the 255 bytes a blob can hold.
TEST_F(PlayerEffects, TheListStopsAt42EntriesAndOnlyTheServerPublishes) {
    EffectPlayer player(&context);
    // Each pass uses another weapon number, which makes fifty different entries; the same weapon
    // again would only have updated one.
    for (int i = 0; i < 50; ++i) player.PublishTempEffect(1, 20, 0x105, static_cast<std::uint16_t>(i));
    EXPECT_EQ(player.Published().size(), 42u * 6u);

    HOSTCONTEXT client{};
    client.isClient = 1;
    EffectPlayer mirrored(&client);
    mirrored.SetTempEffect(8, 100, 10, 1, 0);
    // A client still gets the effect in its own list; only the publishing is left out.
    EXPECT_EQ(mirrored.GetTempEffectCount(), 1u);
    EXPECT_TRUE(mirrored.Published().empty());
}

// --- ticking and time

TEST_F(PlayerEffects, AnEffectWithoutATimeLimitNeverRunsOutAndATimedOneGoesBelowATenth) {
    EffectPlayer player(&context);
    player.SetTempEffect(7, 5, 0, 1, 0);
    player.SetTempEffect(8, 5, 1.0f, 1, 0);
    ASSERT_EQ(player.Published().size(), 12u);
    float time = 0.0f;
    for (int frame = 0; frame < 8; ++frame, time += 0.1f) player.UpdateTempEffects(time, 0.1f);
    ASSERT_NE(player.FindTempEffect(8), nullptr) << "0.2 s left";
    player.UpdateTempEffects(time, 0.1f);
    // Two steps on purpose of rounding: after the ninth frame about 0.1 s is left and the last
    // float digit decides which side it falls on, while after the tenth nothing is left.
    player.UpdateTempEffects(time, 0.1f);
    EXPECT_EQ(player.FindTempEffect(8), nullptr) << "below 0.1 s left";
    EXPECT_EQ(player.Published(), (std::vector<BYTE>{7, 0, 0x05, 0x01, 0, 0})) << "and no longer listed";
    // That is 1000 s of steps while the time argument stands still: the countdown lives on the
    // step alone, and a duration of 0 is never counted down.
    for (int frame = 0; frame < 2000; ++frame) player.UpdateTempEffects(time, 0.5f);
    ASSERT_NE(player.FindTempEffect(7), nullptr);
    EXPECT_EQ(player.FindTempEffect(7)->Duration, 0.0f);
}

TEST_F(PlayerEffects, TicksTakeAtMostHalfASecondAndStopForTheDeadOrAClearedList) {
    CountingEffect::Clearer player(&context);
    auto* first = new CountingEffect(1, 5, 0);
    auto* second = new CountingEffect(2, 5, 10);
    // A node of the plain class between the two counting ones, which the walk has to pass without
    // stopping.
    auto* drawnOnly = new PLAYERTEMPEFFECT(&context, 4, 5, 0, nullptr, 0, 0);
    player.Append(first);
    player.Append(drawnOnly);
    player.Append(second);
    // The step of 2 s is cut to 0.5 for the tick and for the countdown alike, which is why the
    // second effect is left with 9.5 s and not 8.
    player.UpdateTempEffects(1.0f, 2.0f);
    EXPECT_EQ(first->ticks, (std::vector<float>{0.5f}));
    EXPECT_EQ(second->ticks, (std::vector<float>{0.5f}));
    EXPECT_EQ(second->Duration, 9.5f);

    // Set only now, so the first effect kills the player in the middle of the second walk, before
    // the second effect has its turn.
    first->kills = &player;
    player.UpdateTempEffects(2.0f, 0.1f);
    EXPECT_EQ(second->ticks.size(), 1u) << "the walk stops when the player died";
    player.UpdateTempEffects(3.0f, 0.1f);
    EXPECT_EQ(first->ticks.size(), 2u) << "the dead tick nothing";

    CountingEffect::Clearer other(&context);
    auto* clearing = new CountingEffect(1, 5, 0);
    // The tick frees the node the walk is standing on and the one after it, so the walk must not
    // read a next pointer once the tick returns.
    clearing->clears = &other;
    other.Append(clearing);
    other.Append(new CountingEffect(2, 5, 0));
    other.SetPublished({1, 0, 5, 1, 0, 0});
    other.UpdateTempEffects(1.0f, 0.1f);  // the tick deletes its own node and the rest
    EXPECT_EQ(other.GetTempEffectCount(), 0u);
    EXPECT_TRUE(other.Published().empty());
    // Clearing also puts the speed factor back to 1, so no slowing effect can leave its mark
    // behind.
    EXPECT_EQ(other.SpeedFactor(), 1.0f);
    other.SetTempEffect(3, 20, 0, 1, 0);
    other.UpdateTempEffects(1.1f, 0.1f);
    EXPECT_EQ(other.GetTempEffectCount(), 1u) << "a later walk runs again";
}

// Counts its draws.
class DrawnEffect : public PLAYERTEMPEFFECT {
public:
    // The flags are given from outside and replace those of the base, so one class serves as a
    // drawing and as a non-drawing effect.
    explicit DrawnEffect(BYTE flagBits) : PLAYERTEMPEFFECT(nullptr, 10, 5, 0, nullptr, 0, 0) { EffectFlags = flagBits; }
    void Draw(float time, float dt, const kvVector3& at, ACTOROBJECT*) override {
        draws.push_back({time, dt});
        places.push_back(at);
    }
    std::vector<std::pair<float, float>> draws;
    std::vector<kvVector3> places;
};

TEST_F(PlayerEffects, OnlyEffectsThatDrawAreDrawnAndTheDeadStillShowThem) {
    EffectPlayer player(&context);
    auto* drawn = new DrawnEffect(PLAYERTEMPEFFECT::FlagDraw);
    auto* ticking = new DrawnEffect(PLAYERTEMPEFFECT::FlagProcess | PLAYERTEMPEFFECT::FlagModifyDamage);
    player.Append(drawn);
    player.Append(ticking);
    player.RenderAt({10, 20, 30});
    crt::srand(4321);
    // Seeding, drawing one number and seeding again gives the value the generator must return
    // next. If drawing the effects used up a shared number, the value read afterwards would
    // differ.
    const int next = crt::rand();
    crt::srand(4321);
    player.UpdateTempEffectGfx(2.0f, 0.05f);
    EXPECT_EQ(crt::rand(), next) << "the draw leaves the shared generator where it was";
    // Death stops the ticking of effects but not their drawing, so the second call still has to
    // reach the drawn one.
    player.Kill();
    player.UpdateTempEffectGfx(2.05f, 0.05f);
    EXPECT_EQ(drawn->draws, (std::vector<std::pair<float, float>>{{2.0f, 0.05f}, {2.05f, 0.05f}}));
    EXPECT_TRUE(ticking->draws.empty());
    ASSERT_EQ(drawn->places.size(), 2u);
    EXPECT_EQ(drawn->places[0].X, 10.0f) << "drawn where the body is drawn";
    EXPECT_EQ(drawn->places[0].Y, 20.0f);
    EXPECT_EQ(drawn->places[0].Z, 30.0f);
}

// --- the query

TEST_F(PlayerEffects, TheQueryAnswersSourceWeaponStrengthTimeAndInterval) {
    EffectPlayer player(&context);
    player.SetTempEffect(3, 40, 0, 77, 9);
    // The shield keeps strength 40 and its pool becomes 25, so an answer of 40 would mean the
    // wrong field was read.
    player.SetTempEffect(3, 25, 0, 77, 9);  // the shield's pool is what is answered
    player.SetTempEffect(1, 6, 12, 78, 4);
    player.SetTempEffect(9, 2, 5, 79, 1);
    struct {
        std::int32_t type;
        std::int32_t source;
        std::uint16_t weapon;
        float strength, remaining, interval;
    } const cases[] = {{3, 77, 9, 25, 0, 0.01f}, {1, 78, 4, 6, 12, 2.0f}, {9, 79, 1, 2, 5, 0.01f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BYTE record[24] = {};
        std::memcpy(record + 8, &c.type, 4);
        player.AnswerTempEffectQuery(record);
        std::int32_t source;
        std::uint16_t weapon;
        float strength, remaining, interval;
        std::memcpy(&source, record, 4);
        std::memcpy(&weapon, record + 4, 2);
        std::memcpy(&strength, record + 12, 4);
        std::memcpy(&remaining, record + 16, 4);
        std::memcpy(&interval, record + 20, 4);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(weapon, c.weapon);
        EXPECT_EQ(strength, c.strength);
        EXPECT_EQ(remaining, c.remaining);
        EXPECT_EQ(interval, c.interval);
    }
    BYTE record[24];
    // Every byte is set to a value no answer would give, and the type is written over it before
    // the copy is taken, so any write into the record shows.
    std::memset(record, 0xAB, sizeof record);
    const std::int32_t absent = 30;
    std::memcpy(record + 8, &absent, 4);
    BYTE before[24];
    std::memcpy(before, record, sizeof record);
    player.AnswerTempEffectQuery(record);
    EXPECT_EQ(std::memcmp(record, before, sizeof record), 0) << "no effect of the type: unchanged";
}

// --- a source that leaves

TEST(PlayerEffectsSource, TheEffectsOfALeavingSourceGoToTheStrongestSourceStillInTheWorld) {
    waterworld::World world;
    world.context.isServer = 1;
    // Only 50 and 51 are actors of this world. Source 60 is never added and so cannot inherit,
    // though its effect is the strongest.
    ASSERT_NE(world.Add(50, kvVector3{0, 0, 0}), nullptr);
    ASSERT_NE(world.Add(51, kvVector3{0, 0, 0}), nullptr);
    EffectPlayer player(&world.context);
    player.Append(new PLAYERTEMPEFFECT(&world.context, 1, 5, 0, nullptr, 7, 0));
    player.Append(new PLAYERTEMPEFFECT(&world.context, 2, 9.7f, 0, nullptr, 50, 0));
    player.Append(new PLAYERTEMPEFFECT(&world.context, 3, 30, 0, nullptr, 60, 0));  // gone from the world
    player.Append(new PLAYERTEMPEFFECT(&world.context, 4, 9.0f, 0, nullptr, 51, 0));  // not above the 9 kept
    player.Append(new PLAYERTEMPEFFECT(&world.context, 5, 2, 0, nullptr, 7, 4));
    // Types 1 and 5 came from 7 and both go to 50. The effects of 60 and 51 keep their source,
    // even though 60 is no longer there.
    player.RemoveTempEffectsFrom(7);
    std::vector<std::int32_t> sources;
    for (PLAYERTEMPEFFECT* effect : player.Effects()) sources.push_back(static_cast<std::int32_t>(effect->ApplierID));
    EXPECT_EQ(sources, (std::vector<std::int32_t>{50, 50, 60, 51, 50}));
}

TEST(PlayerEffectsSource, WithoutAnHeirTheEffectsGoAndTheirRemovalIsPublished) {
    waterworld::World world;
    world.context.isServer = 1;
    EffectPlayer player(&world.context);
    player.SetTempEffect(1, 20, 0, 7, 4);
    player.SetTempEffect(2, 20, 0, 60, 0);  // its source is not in the world
    player.SetTempEffect(3, 20, 0, 7, 0);
    ASSERT_EQ(player.Published().size(), 18u);
    // With 60 not in the world nobody can inherit, so both effects of 7 are deleted. They were
    // listed under weapons 4 and 0, and each removal has to find its own entry; what stays is type
    // 2 with strength 20, level 8.
    player.RemoveTempEffectsFrom(7);
    ASSERT_EQ(player.GetTempEffectCount(), 1u);
    EXPECT_EQ(player.Effects()[0]->EffectType, 2);
    EXPECT_EQ(player.Published(), (std::vector<BYTE>{2, 8, 0x05, 0x01, 0, 0}));
}

// --- effect sprites

// A player whose render position the test sets, as the pre-render step would.
class SpritePlayer : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    void RenderAt(const kvVector3& at) { renderPosition = at; }
};

class PlayerEffectSprites : public ::testing::Test {
protected:
    void SetUp() override {
        context.effectsOn = 1;
        context.effectScripts = &registry;
        probe.Add("glow");
    }
    HOSTCONTEXT context{};
    // The order of these members matters: the registry is given the address of the context and the
    // probe works on the registry, so each is built after what it uses and destroyed before it.
    FXSCRIPTMGR registry{&context};
    testsupport::FxProbe probe{registry};
};

TEST_F(PlayerEffectSprites, WithoutItsBoneASpriteSitsAtTheRenderPositionFacingUp) {
    SpritePlayer player(&context);
    player.RenderAt({10, 20, 30});
    player.AttachEffectSprite(nullptr, "glow", 2.0f);
    player.AttachEffectSprite("BIP01 HEAD", "glow", 2.0f);  // no body: no bone
    ASSERT_EQ(player.GetEffectSpriteCount(), 2u);
    ASSERT_EQ(registry.GetHandleCount(), 2u);
    player.UpdateEffectSprites(0.0f, 0.5f);
    // Moved between the two updates: the sprite must ask for the position anew each time and not
    // keep the one it was attached at.
    player.RenderAt({11, 20, 30});
    player.UpdateEffectSprites(0.5f, 0.5f);
    const std::vector<const FXHANDLE*> glows = probe.Handles();
    ASSERT_EQ(glows.size(), 2u);
    for (const FXHANDLE* glow : glows) {
        EXPECT_EQ(glow->scriptId, probe.IdOf("glow"));
        const std::vector<testsupport::FxEmission> triggers = probe.Of(glow);
        ASSERT_EQ(triggers.size(), 2u);
        // Progress elapsed / duration before the step, the step dt / duration.
        EXPECT_EQ(triggers[0].time, 0.0f);
        // The sprite lasts 2 s. The first update covers elapsed 0 to 0.5 and reports 0, the second
        // starts at 0.5 and reports 0.5 / 2 = 0.25.
        EXPECT_EQ(triggers[1].time, 0.25f);
        EXPECT_EQ(triggers[1].step, 0.25f);
        EXPECT_EQ(triggers[0].position.X, 10.0f);
        EXPECT_EQ(triggers[1].position.X, 11.0f) << "it follows the player";
        EXPECT_EQ(triggers[1].position.Z, 30.0f);
        EXPECT_EQ(triggers[1].next.X, 11.0f);
        EXPECT_EQ(triggers[1].direction.X, 0.0f);
        EXPECT_EQ(triggers[1].direction.Y, 1.0f);
        EXPECT_EQ(triggers[1].direction.Z, 0.0f);
    }
}

TEST_F(PlayerEffectSprites, ASpriteGoesOnceItsTimeIsPastAndWithThePlayer) {
    {
        // The inner block ends the player's life before the last check, which then sees whether
        // its destructor gave the instances back.
        SpritePlayer player(&context);
        player.AttachEffectSprite(nullptr, "glow", 1.0f);
        player.UpdateEffectSprites(0.0f, 0.5f);
        // Two steps of 0.5 add up to exactly 1.0 in floating point, so this meets the boundary
        // itself and not a value near it.
        player.UpdateEffectSprites(0.5f, 0.5f);
        EXPECT_EQ(player.GetEffectSpriteCount(), 1u) << "an elapsed time equal to the duration still shows";
        ASSERT_EQ(registry.GetHandleCount(), 1u);
        EXPECT_EQ(probe.emissions.size(), 2u);
        player.UpdateEffectSprites(1.0f, 0.5f);
        EXPECT_EQ(player.GetEffectSpriteCount(), 0u);
        EXPECT_EQ(registry.GetHandleCount(), 0u) << "the instance went back to the registry";

        // A sprite that has not run out goes with the player.
        player.AttachEffectSprite(nullptr, "glow", 10.0f);
        player.AttachEffectSprite(nullptr, "glow", 10.0f);
        player.UpdateEffectSprites(1.5f, 0.5f);
        EXPECT_EQ(registry.GetHandleCount(), 2u);
    }
    EXPECT_EQ(registry.GetHandleCount(), 0u);
}

TEST_F(PlayerEffectSprites, UnknownScriptsAndWorldsWithoutEffectsKeepNothing) {
    SpritePlayer player(&context);
    // Only glow was registered by the fixture, so this name has no script; the next call has no
    // name at all.
    player.AttachEffectSprite(nullptr, "smoke", 1.0f);
    player.AttachEffectSprite(nullptr, nullptr, 1.0f);
    EXPECT_EQ(player.GetEffectSpriteCount(), 0u);
    context.effectsOn = 0;
    player.AttachEffectSprite(nullptr, "glow", 1.0f);
    EXPECT_EQ(player.GetEffectSpriteCount(), 0u);
    EXPECT_EQ(registry.GetHandleCount(), 0u) << "no instance is made where nothing is shown";
    context.effectsOn = 1;
    context.effectScripts = nullptr;
    player.AttachEffectSprite(nullptr, "glow", 1.0f);
    EXPECT_EQ(player.GetEffectSpriteCount(), 0u);
    // With the registry gone from the context an update must still run through, since there is no
    // sprite to show.
    player.UpdateEffectSprites(0.0f, 0.1f);
    SpritePlayer bare(nullptr);
    bare.AttachEffectSprite(nullptr, "glow", 1.0f);
    EXPECT_EQ(bare.GetEffectSpriteCount(), 0u);
}

// On the sample player model: the sprite sits on the posed bone and moves with it.
class PlayerEffectSpritesSample : public actorobjectsample::ActorObjectSample {
protected:
    PlayerEffectSpritesSample() : ActorObjectSample("Kelvara Player Effects Test") {}
    void StartManager() override {
        ActorObjectSample::StartManager();
        // Set after the base has started, so that the context is ready when the scripts are hooked
        // in.
        context_.effectScripts = &registry;
        probe.Add("sparks");
    }
    void TearDown() override {
        // The registry belongs to this class and is destroyed before the inherited context, which
        // must not be left pointing at it.
        context_.effectScripts = nullptr;
        ActorObjectSample::TearDown();
    }
    // Runs one frame with the camera 100 away from the player and looking at it along x, near
    // enough for the model to be drawn and not its flat sprite. The frame gets the time before the
    // step; the clock moves on afterwards.
    void Frame(BASEPLAYER& player, float dt) {
        const kvTransform camera = testsupport::Looking({player.GetPosition().X + 100, 40, player.GetPosition().Z},
                                                        {-1, 0, 0});
        manager_->SetCameraTransform(&camera);
        player.PreRender(now, dt);
        now += dt;
    }
    FXSCRIPTMGR registry{&context_};
    testsupport::FxProbe probe{registry};
    float now = 0.0f;
};

TEST_F(PlayerEffectSpritesSample, ASpriteOnABoneFollowsTheBone) {
    BASEPLAYER player(&context_);
    PLAYERAPPEARANCE look;
    look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
    look.attachments = {0, 0, 0, 0};
    player.SetPosition({100, 0, 128});
    player.Init(0, 0, look);
    // Takes the player past the end of its fade-in before the first frame is drawn.
    player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
    player.SnapSnapshots();
    player.AttachEffectSprite("BIP01 HEAD", "sparks", 5.0f);
    ASSERT_EQ(player.GetEffectSpriteCount(), 1u);
    ASSERT_EQ(registry.GetHandleCount(), 1u);

    Frame(player, 0.05f);
    ASSERT_FALSE(player.IsSpriteDrawn());
    kvTransform head{};
    // The bone is asked for after the frame, so it has the very pose the sprite was placed with.
    ASSERT_TRUE(player.GetBody()->FindBone("BIP01 HEAD", head));
    ASSERT_EQ(probe.emissions.size(), 1u);
    const testsupport::FxEmission first = probe.emissions[0];
    EXPECT_NEAR(first.position.X, head.Translation.X, 1e-3f);
    EXPECT_NEAR(first.position.Y, head.Translation.Y, 1e-3f);
    EXPECT_NEAR(first.position.Z, head.Translation.Z, 1e-3f);
    EXPECT_GT(first.position.Y, 40.0f) << "the head, not the feet";
    kvVector3 forward{};
    kvTransform_GetForward(&head, &forward);
    EXPECT_NEAR(first.direction.X, forward.X, 1e-4f);
    EXPECT_NEAR(first.direction.Y, forward.Y, 1e-4f);
    EXPECT_NEAR(first.direction.Z, forward.Z, 1e-4f);
    // One step is 0.05 s of a 5 s sprite, hence 0.01; the second frame starts at that same 0.01.
    EXPECT_NEAR(first.step, 0.01f, 1e-6f);

    // The player walks 50 along z: the sprite goes with the head.
    player.SetPosition({100, 0, 178});
    player.SnapSnapshots();
    Frame(player, 0.05f);
    ASSERT_TRUE(player.GetBody()->FindBone("BIP01 HEAD", head));
    ASSERT_EQ(probe.emissions.size(), 2u);
    const testsupport::FxEmission second = probe.emissions[1];
    EXPECT_NEAR(second.position.Z, head.Translation.Z, 1e-3f);
    // The tolerance is wide because the pose may move the head a little between frames; the check
    // against the bone itself is the strict one.
    EXPECT_NEAR(second.position.Z - first.position.Z, 50.0f, 1.0f);
    EXPECT_NEAR(second.time, 0.01f, 1e-6f);
}

}  // namespace
