// The local player's own damage, death and respawn: the player-damage and zone settings,
// the reductions and the class resistance cap as the notices reach the host and the
// trace reaches the player's log file, the blood and the shake, the damage report to the
// character system; dying with the view turned to the killer and the death camera, the
// offline and online variants; respawning with its camera, the world-change request the
// host receives and the start position; and the death message as the server receives it.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "fx/particlesys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "host/rscfile.h"
#include "kelvara/baseclient.h"
#include "platform/crt/crt.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/forcesworld.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playermessages.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/playertempeffect.h"
#include "worldactor/shot/resistanceinfo.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace basectrlplayer_damage_test {

using Bytes = std::vector<BYTE>;

// The human bit on top of the player bit is what sets the other players in these tests apart from
// the creature, which carries the player bit alone.
constexpr std::uint16_t kHuman = WATYPE_PLAYER | BASEPLAYER::WATYPE_HUMAN;
constexpr std::uint32_t kShooterId = 9;  // a player number, as other players' ids are

// A floor with two start positions.
const char* const kSource =
    "texture w gfx/test/w.bmp 64 64\n"
    "brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"
    "entity\n\"classname\" \"%typedef%\"\n\"%typename%\" \"DeathMatchStart\"\n\"origin\" \"point\"\n"
    "\"angle\" \"float\"\nend\n"
    "entity\n\"classname\" \"DeathMatchStart\"\n\"origin\" \"-200 24 100\"\n\"angle\" \"0\"\nend\n"
    "entity\n\"classname\" \"DeathMatchStart\"\n\"origin\" \"300 24 -50\"\n\"angle\" \"0\"\nend\n";

// Fields sit at arbitrary offsets in byte blocks, so the value is copied out; a cast pointer could
// be misaligned and would break the aliasing rules.
float F32(const BYTE* at) {
    float v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
std::int32_t I32(const BYTE* at) {
    std::int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A host without a start-up: what it is sent, and the real deferred queue beside it with
// one companion window, so that the damage notices are posted.
class Host : public BASEHOST {
public:
    Host() : BASEHOST(nullptr, nullptr, BareTag{}) { companionWindows.push_back(reinterpret_cast<HWND>(1)); }
    // The payload is copied, so a test can read it after the sender's buffer is gone; null data
    // gives an empty block whatever the size says. The two input receiver messages are not
    // recorded, which keeps the exact counts on the list free of them.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != HostMessage::AddInputReceiver && id != HostMessage::RemoveInputReceiver) {
            const auto* bytes = static_cast<const BYTE*>(data);
            received.push_back({id, bytes ? Bytes(bytes, bytes + size) : Bytes{}});
        }
        return true;
    }
    // One posted notice taken apart: kind at byte 0, amount at 4, extra at 8, a 64-byte name field
    // from 12 to 75 and a flag at 76. The raw bytes are kept as well, for checks of the gaps
    // between the fields.
    struct Notice {
        BYTE kind;
        float amount;
        BYTE extra;
        std::string name;
        BYTE flag;
        Bytes bytes;
    };
    // The notices posted since the last call, freed as the host would free them.
    std::vector<Notice> TakeNotices() {
        std::vector<Notice> out;
        for (const DEFERREDMESSAGE& m : deferredMessages) {
            EXPECT_EQ(m.id, playermsg::damage::Notice);
            EXPECT_EQ(m.size, playermsg::damage::NoticeSize);
            const auto* b = static_cast<const BYTE*>(m.data);
            // The length is bounded by the 64-byte field, so a name without a terminator would not
            // run on into the flag at 76.
            Notice n{b[0], F32(b + 4), b[8], std::string(reinterpret_cast<const char*>(b + 12), strnlen(reinterpret_cast<const char*>(b + 12), 64)),
                     b[76], Bytes(b, b + m.size)};
            out.push_back(n);
            // Each block is freed here, after its bytes are copied, and the queue is cleared
            // below; an entry left in the queue would be freed a second time by the next call.
            std::free(m.data);
        }
        deferredMessages.clear();
        return out;
    }
    struct Call {
        std::uint32_t id;
        Bytes bytes;
    };
    std::vector<Call> received;
};

// The destructor of a host ends the process, so the host lives as long as it does.
Host& TheHost() {
    // The pointer is static and is not deleted anywhere here, so all tests share one host. What a
    // test leaves in its lists would show up in the next one, which is why the fixture empties
    // them before and after.
    static Host* host = [] {
        auto* made = new Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// Halves what damage of kind 2 does, as a shield would.
class Shield : public PLAYERTEMPEFFECT {
public:
    // The flag marks the effect as one that changes damage; ModifyDamage scales slot 2 of the
    // eight modifiers and leaves the others as they were. Multiplying keeps whatever factor was
    // already in the slot.
    Shield() : PLAYERTEMPEFFECT(nullptr, 3, 1, 0, nullptr, 0, 0) { EffectFlags = FlagModifyDamage; }
    bool ModifyDamage(DAMAGEINFO*, float, float modifiers[8]) override {
        modifiers[2] *= 0.5f;
        return true;
    }
};

// Whoever hits the player: its type mask and its name.
class Shooter : public BASEWORLDACTOR {
public:
    Shooter(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t mask, const kvVector3& at, std::string shown = "")
        : BASEWORLDACTOR(context), name(std::move(shown)) {
        SetId(id);
        SetTypeMask(mask);
        position = at;
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The caller passes the address of a pointer, 8 bytes on a 64-bit build, and gets the
        // shooter's own string, valid only while the shooter lives and its name is unchanged. An
        // empty name goes to the base class instead.
        if (code == 1001 && size == 8 && !name.empty()) {
            *static_cast<const char**>(data) = name.c_str();
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    std::string name;
};

// The local player with its protected state opened to the tests. It also records the ids of the
// messages it receives and the blocks it sends itself, and passes both on to the real handlers, so
// recording does not change the behaviour.
class Player : public BASECTRLPLAYER {
public:
    explicit Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {
        stamina = 100;
        // The application state is made only when there is none yet, because several players are
        // built in one test and a later one must not replace what an earlier one uses.
        if (!GetAppState()) SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        // The bits are added to the mask that is already set, so whatever the base classes put
        // there stays.
        SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | WATYPE_PLAYER | WATYPE_LOCAL | WATYPE_HUMAN));
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
        // Every test player starts with 100 in each of the three zones, which is the 300 that the
        // totals further down refer to.
        SetHealth(100, 100, 100);
    }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // The id is noted before the message is handled, so a message sent from inside the handler
        // appears after the one that caused it.
        ownMessages.push_back(id);
        return BASECTRLPLAYER::Receive(id, size, data);
    }
    // The character-side blocks (message 108) the player sends its own actor.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 108 && data && size > 0) {
            const auto* bytes = static_cast<const BYTE*>(data);
            // The block is copied because the sender's buffer need not outlive the call. Empty or
            // null blocks are not recorded but still reach the base class.
            charBlocks.emplace_back(bytes, bytes + size);
        }
        return BASECTRLPLAYER::ProcessMessage(code, size, data);
    }
    std::vector<Bytes> charBlocks;
    using BASECTRLPLAYER::CheckDeath;
    using BASECTRLPLAYER::Respawn;
    void SetHealth(std::int16_t head, std::int16_t torso, std::int16_t legs) {
        healthHead = head;
        healthTorso = torso;
        healthLegs = legs;
    }
    // The sum is formed as int, so the three 16-bit values cannot overflow it.
    int Health() const { return healthHead + healthTorso + healthLegs; }
    void SetControlFlags(BYTE value) { controlFlags = value; }
    void SetCap(float cap) { resistanceCap = cap; }
    void AddEffect(PLAYERTEMPEFFECT* effect) { tempEffects.Append(effect); }
    void SetDead(bool on) { dead = on; }
    void SetWarp(float countdown, BYTE action) {
        warpCountdown = countdown;
        warpAction = action;
    }
    // Sets the four inputs of the camera choice in one call, so that no case inherits one of them
    // from the state before.
    void SetCameraState(bool external, bool dialog, bool firstPerson, std::int32_t requests) {
        forcedExternal = external;
        inDialog = dialog ? 1 : 0;
        forcedFirstPerson = firstPerson;
        externalRequests = requests;
    }
    void SetWeaponKind(std::uint16_t kind) { weaponKind = kind; }
    void SetViewAngles(float p, float y) {
        viewPitch = p;
        viewYaw = y;
    }
    void SetSpeedFactor(float f) { speedFactor = f; }
    bool ExternalWanted() const { return externalViewWanted; }
    bool CameraChanged() const { return cameraChanged; }
    float ExternalAngle() const { return externalAngle; }
    std::uint16_t Events() const { return sentStateFlags; }
    // The flags accumulate from hit to hit, so a test that looks at a single hit has to clear them
    // first.
    void ClearEvents() { sentStateFlags = 0; }
    const float* ReportSums() const { return reportSums; }
    const BYTE* ReportBits() const { return reportBytes; }
    // The outer cast is unchecked; it holds only while the player's character system really is the
    // test one.
    TESTCHARSYSTEM* CharSystem() const { return static_cast<TESTCHARSYSTEM*>(TestCharSystem(GetCharSystem())); }
    std::vector<std::uint32_t> ownMessages;
};

// The offline player and the online world's player as their classes use the variants.
// The player actor is a virtual base: each of them builds it.
class OfflinePlayer : public Player {
public:
    explicit OfflinePlayer(HOSTCONTEXT* context) : BASEPLAYER(context), Player(context) {}
    // Die is virtual, so a kill that arrives through a base class pointer takes the offline
    // variant as well.
    void Die(DAMAGEINFO* killer) override { DieOffline(killer); }
    using Player::Respawn;
    // This override would hide the overload without arguments; the using line above brings it
    // back, since the tests also call Respawn() on this class.
    void Respawn(const RESPAWNRECORD* record) override { RespawnOffline(record); }
};
class WorldPlayer : public Player {
public:
    explicit WorldPlayer(HOSTCONTEXT* context) : BASEPLAYER(context), Player(context) {}
    // The online counterpart: it runs the in-world variant, which the tests below compare with the
    // offline one on the same inputs.
    void Die(DAMAGEINFO* killer) override { DieInWorld(killer); }
    using Player::Respawn;
    void Respawn(const RESPAWNRECORD* record) override { RespawnInWorld(record); }
};

// The world effects made while the registry lives, by class name and record.
struct MadeEffect {
    std::string name;
    std::vector<GFXARGUMENT> arguments;
    float time;
};
// The list is shared by all tests in the process and grows until somebody clears it, so SetUp and
// the loops that count effects per hit empty it first.
std::vector<MadeEffect>& Made() {
    static std::vector<MadeEffect> made;
    return made;
}
// Stands in front of the real effect factory and returns what that makes, unchanged. Name,
// arguments and time are copied, so they can still be read once the effect is gone. If the factory
// returns null, the cast gives null too and nothing is recorded.
COMPONENT* CreateRecorded(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                          std::int32_t size, const std::byte* data, float creationTime) {
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (auto* recorded = dynamic_cast<RECORDEDWORLDGFX*>(made))
        Made().push_back({recorded->GetClassName(), recorded->GetArguments(), recorded->GetCreationTime()});
    return made;
}
// Pairs the recording creator with the real list of type ids, so the registry offers the same
// effects as usual. The record is allocated with new and handed to the caller.
CREATORRECORD* MakeRecordingCreator() { return new CREATORRECORD{CreateRecorded, ListWorldGfxTypeIds}; }
constexpr CREATORMAKER kMakers[] = {MakeRecordingCreator};

int CountMade(const char* name) {
    int n = 0;
    // The comparison counts as 0 or 1, so this adds one for each match.
    for (const MadeEffect& m : Made()) n += m.name == name;
    return n;
}

// Builds a record with a single energy entry. The default is an area hit at height 0, which
// spreads over the whole body; a direct or collision hit needs a height that picks the zone. The 7
// is the extra byte that the notice tests find again.
DAMAGEINFO Hit(BASEWORLDACTOR* applier, BYTE kind, float amount, BYTE sourceKind = DAMAGEINFO::TypeArea,
               BYTE height = 0) {
    DAMAGEINFO damage(1.0f, applier, 1.0f, sourceKind);
    damage.Height = height;
    testsupport::AddDamageEnergy(damage, kind, amount, 7);
    return damage;
}

// A player standing on a floor with two start positions, in a world that shows effects
// or not, a host that takes its notices and the definitions given.
class LocalDamage : public ::testing::Test {
protected:
    // The flag decides whether the world shows effects; the fixture is used with them on unless a
    // derived one passes false.
    explicit LocalDamage(bool effects = true) : world(kSource, effects) {}
    // The order matters: leftovers on the shared host go first, then the host is attached and the
    // definition files and the database are made, and the player comes last, so that its
    // construction already finds all of them.
    void SetUp() override {
        Made().clear();
        host.received.clear();
        // Called for its side effect: it frees the blocks that an earlier test left in the queue.
        host.TakeNotices();
        world.context.host = &host;
        testfiles::WriteHeaderOnlyDefinitions(world.logs / "definitions");
        Settings("");
        player = std::make_unique<Player>(&world.context);
    }
    void TearDown() override {
        // The player goes first, while the database and the host it may still use are in place.
        // The context loses its host last, so the world, destroyed after this, no longer reaches
        // the shared one.
        player.reset();
        other.reset();
        Def::DestroyDatabase();
        host.TakeNotices();
        world.context.host = nullptr;
    }
    // The gameplay settings table with these rows, and a database made from it.
    void Settings(const std::string& rows) {
        // The old database is dropped before the table is rewritten, because the rows take effect
        // when a database is created. Tests may call this in the middle to change the settings
        // under a living player.
        Def::DestroyDatabase();
        testfiles::WriteFile(world.logs / "definitions" / "GameplaySettings.csv", "EntryId,Enabled,Name,Value\n" + rows);
        Def::CreateDatabase();
    }
    // The applier of most hits, in the world's table (the world owns it).
    Shooter* AddShooter(std::uint16_t mask, const kvVector3& at, const std::string& name = "Raider") {
        // The world owns the shooter once it is added, so the returned pointer is for use only and
        // must not be deleted by the test.
        auto* shooter = new Shooter(&world.context, kShooterId, mask, at, name);
        EXPECT_TRUE(world.world->AddActor(shooter));
        return shooter;
    }
    std::string LogText(const std::string& name) {
        return testfiles::ReadFile(world.logs.path() / "logs" / (name + "_00.log"));
    }
    // Opens a fresh log and hands it to the player as shared. Each call needs its own name, or the
    // text of an earlier case would be found again.
    void OpenLog(const std::string& name) {
        auto log = std::make_shared<OBJECTLOG>();
        ASSERT_TRUE(log->Open(name.c_str()));
        player->SetObjectLog(log);
    }

    // Declared before the world, so it is built first and destroyed last; effects that the world
    // makes or drops always find their creators registered.
    testsupport::ScopedRegistry registry{kMakers};
    testsupport::ForcesWorld world;
    Host& host = TheHost();
    std::unique_ptr<Player> player;
    std::unique_ptr<BASEWORLDACTOR> other;
};

// --- the factors

TEST_F(LocalDamage, ThePlayerDamageAndZoneSettingsScaleWhatThePlayerTakes) {
    // Row 50 scales flagged hits by players, 52 those by others, 266 the player's own, and 268,
    // 269 and 270 the head, body and legs. A hit of 10 by a player in the head gives 10 x 0.25 x 3
    // = 7.5, one by a creature in the legs 10 x 2 x 0.75 = 15.
    Settings("50,1,\"Pvp\",0.25\n52,1,\"Other\",2\n266,1,\"Self\",0.5\n268,1,\"Head\",3\n269,1,\"Body\",1.5\n"
             "270,1,\"Legs\",0.75\n");
    Shooter* human = AddShooter(kHuman, kvVector3{200, 0, 0});
    // The mask lacks the human bit, so its hits take row 52 and not 50. It is a local object and
    // is not added to the world.
    Shooter creature(&world.context, 0x20A, WATYPE_PLAYER, kvVector3{0, 0, 200});
    struct Case {
        const char* name;
        BASEWORLDACTOR* applier;
        // Without the flag rows 50 and 266 do not apply, but a zone row still does: the unflagged
        // player hit in the body gives 10 x 1.5 = 15. The player's own damage takes no zone row,
        // and neither does damage without an applier.
        BYTE check;  // the record's player-damage flag
        BYTE source, height;
        float amount;
    } const cases[] = {
        {"its own damage: 266 only", player.get(), 1, DAMAGEINFO::TypeCollision, 30, 5.0f},
        {"its own, unflagged: nothing", player.get(), 0, DAMAGEINFO::TypeCollision, 30, 10.0f},
        {"a player in the head: 50 x 268", human, 1, DAMAGEINFO::TypeDirect, 30, 7.5f},
        {"a player in the legs: 50 x 270", human, 1, DAMAGEINFO::TypeDirect, 2, 1.875f},
        {"a player, unflagged, in the body: 269", human, 0, DAMAGEINFO::TypeDirect, 15, 15.0f},
        {"a creature in the legs: 52 x 270", &creature, 1, DAMAGEINFO::TypeCollision, 2, 15.0f},
        {"a creature everywhere: 52 x 269", &creature, 1, DAMAGEINFO::TypeArea, 0, 30.0f},
        {"nobody, flagged: nothing", nullptr, 1, DAMAGEINFO::TypeArea, 0, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DAMAGEINFO damage = Hit(c.applier, 0, 10.0f, c.source, c.height);
        // Set after the record is built, because the constructor puts its own value there.
        damage.IsAggressive = c.check;
        ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
        const auto notices = host.TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_FLOAT_EQ(notices[0].amount, c.amount);
    }
    // A factor times the settings.
    DAMAGEINFO damage = Hit(human, 0, 10.0f, DAMAGEINFO::TypeDirect, 30);
    // The caller's factor of 2 multiplies with the rows: 10 x 2 x 0.25 x 3 = 15. The flag is not
    // touched here, so row 50 applies through the value the constructor sets.
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 2.0f, nullptr, 0.0f));
    EXPECT_FLOAT_EQ(host.TakeNotices().at(0).amount, 15.0f);

    // Without the rows every factor is 1.0.
    Settings("");
    // The same cases run again on an empty table, so a factor that was remembered from the first
    // database would show as an amount other than 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DAMAGEINFO plain = Hit(c.applier, 0, 10.0f, c.source, c.height);
        plain.IsAggressive = c.check;
        ASSERT_TRUE(player->ApplyDamage(1.0f, &plain, 1.0f, nullptr, 0.0f));
        EXPECT_FLOAT_EQ(host.TakeNotices().at(0).amount, 10.0f);
    }
}

TEST_F(LocalDamage, TheNoticeCarriesKindAmountExtraAndTheApplierCutTo63Characters) {
    const std::string longName(100, 'n');
    Shooter* shooter = AddShooter(kHuman, kvVector3{200, 0, 0}, longName);
    DAMAGEINFO damage = Hit(shooter, 3, 12.5f);
    // The second entry has the lower kind and another extra byte; the checks below expect the
    // notices in the order of the entries, not sorted by kind.
    testsupport::AddDamageEnergy(damage, 0, 2.0f, 9);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    const auto notices = host.TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, 3);
    EXPECT_FLOAT_EQ(notices[0].amount, 12.5f);
    EXPECT_EQ(notices[0].extra, 7);
    EXPECT_EQ(notices[0].name, std::string(63, 'n'));
    // The name field starts at 12 and is 64 bytes long, so its last byte is 75; 63 characters fit
    // in front of the terminator.
    EXPECT_EQ(notices[0].bytes[75], 0) << "the terminator inside the field";
    EXPECT_EQ(notices[0].flag, 0);
    // The gaps between the fields and the tail behind the flag must be zero, so that no leftover
    // memory travels in the notice.
    for (std::size_t at : {1u, 2u, 3u, 9u, 10u, 11u, 77u, 78u, 79u}) EXPECT_EQ(notices[0].bytes[at], 0) << at;
    EXPECT_EQ(notices[1].kind, 0);
    EXPECT_EQ(notices[1].extra, 9);

    // Without an applier the name is empty; without a companion window nothing is posted
    // that nobody would free.
    DAMAGEINFO anonymous = Hit(nullptr, 1, 4.0f);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &anonymous, 1.0f, nullptr, 0.0f));
    EXPECT_EQ(host.TakeNotices().at(0).name, "");
    // The list belongs to the shared host, so the window is put back at the end; without it later
    // tests would get no notices.
    host.companionWindows.clear();
    ASSERT_TRUE(player->ApplyDamage(1.0f, &anonymous, 1.0f, nullptr, 0.0f));
    EXPECT_TRUE(host.deferredMessages.empty());
    host.companionWindows.push_back(reinterpret_cast<HWND>(1));
}

// --- the reductions

TEST_F(LocalDamage, AReductionPastTheClassCapIsCutBackToTheCap) {
    struct Case {
        const char* name;
        // A raw value of 255 takes off 75 %. With a cap of 0.6 only 60 % may go, so 40 of 100 are
        // left; a cap of 0.75 is met but not passed, so 25 are left and the log has no line about
        // it.
        float cap, armour;  // the armour's raw value
        float taken;
        bool capped;
    } const cases[] = {
        {"75 % against a cap of 0.6: 40 %", 0.6f, 255.0f, 40.0f, true},
        {"75 % under a cap of 0.9", 0.9f, 255.0f, 25.0f, false},
        {"exactly at the cap stays", 0.75f, 255.0f, 25.0f, false},
        {"no armour, nothing taken off", 0.6f, 0.0f, 100.0f, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A log of its own for each case, so that the cap line of the first case cannot satisfy or
        // spoil a later one.
        const std::string log = "Cap" + std::to_string(n++);
        OpenLog(log);
        player->SetCap(c.cap);
        // The player is the same throughout, so this must replace the value of the case before;
        // the last row relies on it when it sets the armour back to 0.
        ASSERT_TRUE(player->GetResistanceRecord()->SetResistance(1, c.armour, RESISTANCEINFO::ZoneAll));
        DAMAGEINFO damage = Hit(nullptr, 1, 100.0f);
        ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
        EXPECT_FLOAT_EQ(host.TakeNotices().at(0).amount, c.taken);
        char line[64];
        std::snprintf(line, sizeof line, "Class resistance cap reached: %0.3f", static_cast<double>(c.cap));
        // Checked both ways: the line has to be there when the cap cuts and missing when it does
        // not.
        EXPECT_EQ(LogText(log).find(line) != std::string::npos, c.capped);
    }
}

TEST_F(LocalDamage, KindZeroTakesOnlyTheFactorsAndKindsAboveSixAddNothing) {
    player->GetResistanceRecord()->SetResistance(0, 255.0f, RESISTANCEINFO::ZoneAll);
    player->GetResistanceRecord()->SetResistance(2, 255.0f, RESISTANCEINFO::ZoneAll);
    // The effect is handed over with new and not deleted here, as the player's list takes it.
    player->AddEffect(new Shield);
    player->CharSystem()->SetSkillFactor(40, 1.0f);  // would take all of kind 0
    // Kind 2 goes from 60 to 7.5, a reduction of 87.5 %, so a cap of 0.9 leaves it alone and the
    // expected value shows the armour and the shield only.
    player->SetCap(0.9f);
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    testsupport::AddDamageEnergy(damage, 0, 10.0f);
    // The unknown kind stands between two valid ones, so skipping it must not end the loop: the
    // entry of kind 2 behind it still has to count.
    testsupport::AddDamageEnergy(damage, 7, 50.0f);
    testsupport::AddDamageEnergy(damage, 2, 40.0f);
    // The factor of 1.5 applies before the reductions: 10 becomes 15 and 40 becomes 60.
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.5f, nullptr, 0.0f));
    const auto notices = host.TakeNotices();
    ASSERT_EQ(notices.size(), 2u) << "kind 7 is skipped";
    EXPECT_EQ(notices[0].kind, 0);
    EXPECT_FLOAT_EQ(notices[0].amount, 15.0f) << "no armour, skills or cap on kind 0";
    EXPECT_EQ(notices[1].kind, 2);
    EXPECT_FLOAT_EQ(notices[1].amount, 7.5f) << "60 x shield 0.5 x armour 0.25";
}

TEST_F(LocalDamage, EveryStepOfAHitIsTracedInThePlayersLog) {
    const std::filesystem::path language = world.logs.path() / "Language" / "en";
    std::filesystem::create_directories(language);
    // The trace takes its wording from the text table, so the real file is copied to where the
    // relative path below looks for it.
    std::filesystem::copy_file(testfiles::SourceDir() + "/data/Language/en/Text.ini", language / "Text.ini");
    TEXTRSCMGR texts(&world.context);
    ASSERT_TRUE(texts.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    // The table is a local object, so the context must let go of it again before the test ends;
    // that happens right after the hit.
    world.context.texts = &texts;
    OpenLog("Trace");
    Shooter* shooter = AddShooter(kHuman, kvVector3{200, 0, 0});
    player->AddEffect(new Shield);
    // Effective 4/15: the armour leaves 0.8.
    player->GetResistanceRecord()->SetResistance(2, 255.0f * 16.0f / 225.0f, RESISTANCEINFO::ZoneAll);
    player->CharSystem()->SetSkillFactor(47, 0.5f);  // psi: 1 - 0.5 x 0.3
    player->CharSystem()->SetSkillFactor(42, 0.5f);  // skills: 1 - 0.5 x 0.52
    DAMAGEINFO damage = Hit(shooter, 2, 100.0f);
    damage.DamageCause = 5;
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    world.context.texts = nullptr;

    const std::string text = LogText("Trace");
    // The steps multiply one after the other: 100 x 0.85 = 85, x 0.5 = 42.5, x 0.8 = 34, x 0.74 =
    // 25.16. Each reduction is given against the 100 at the start. The last, 74.84 %, is past the
    // cap of 0.65, so 35 is what the player takes.
    const std::vector<std::string> lines{
        "Local Player: HitZone verification result ALL",
        "Local Player:Damage() - Damage processing statistics!",
        "Damage: 100.000 Target Piercing HitZone 3 - Part 0",
        "Damage: 85.000 (Reduction: 15.000 - 15.000 Percentage) - Damage caused by PSI",
        "Damage: 42.500 (Reduction: 57.500 - 57.500 Percentage) - Damage reduced by shield",
        "Damage: 34.000 (Reduction: 66.000 - 66.000 Percentage) - Damage reduced by player armor",
        "Damage: 25.160 (Reduction: 74.840 - 74.840 Percentage) - Damage reduced by player skills",
        "Class resistance cap reached: 0.650",
        "Results of this target: Damage 35.000 (Reduction: 65.000 - 65.000 Percentage) - ResistanceCap: 0.650!",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        // The search goes on behind the last match, so the lines must appear in this order and not
        // merely somewhere in the log.
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
        at = found + line.size();
    }
    EXPECT_FLOAT_EQ(host.TakeNotices().at(0).amount, 35.0f);
}

TEST_F(LocalDamage, AnEntryOfNothingTracesNoShareAndIsNotCapped) {
    OpenLog("Nothing");
    player->GetResistanceRecord()->SetResistance(1, 255.0f, RESISTANCEINFO::ZoneAll);
    // With an amount of 0 the share taken off would be 0 / 0, so the trace has to give 0.000 and
    // not a division result.
    DAMAGEINFO damage = Hit(nullptr, 1, 0.0f);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    EXPECT_FLOAT_EQ(host.TakeNotices().at(0).amount, 0.0f);
    const std::string text = LogText("Nothing");
    EXPECT_NE(text.find("Damage: 0.000 (Reduction: 0.000 - 0.000 Percentage) - Damage reduced by player armor"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("Class resistance cap reached"), std::string::npos);
    // A total of 0 sets no event, although the hit itself was accepted and posted its notice.
    EXPECT_EQ(player->Events(), 0);
}

TEST_F(LocalDamage, RefusedDamageLeavesThePlayerUntouched) {
    Shooter* shooter = AddShooter(kHuman, kvVector3{200, 0, 0});
    struct Case {
        const char* name;
        BYTE flags;
        bool dead;
        BYTE height;  // of a collision hit; 40 is above the body
    } const cases[] = {
        {"the no-damage flag", BASECTRLPLAYER::NoDamageFlag, false, 10},
        {"a dead player", 0, true, 10},
        {"a hit above the body", 0, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both states are set in every case, so each refusal has just the one reason its name
        // gives.
        player->SetControlFlags(c.flags);
        player->SetDead(c.dead);
        player->ClearEvents();
        DAMAGEINFO damage = Hit(shooter, 0, 50.0f, DAMAGEINFO::TypeDirect, c.height);
        EXPECT_FALSE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
        EXPECT_TRUE(host.TakeNotices().empty());
        EXPECT_EQ(player->Events(), 0);
        // A refused hit must not enter the sums either, or the next report would carry damage that
        // was never taken.
        EXPECT_FLOAT_EQ(player->ReportSums()[1], 0.0f);
        EXPECT_EQ(CountMade("FPSBLOOD"), 0);
    }
    // The player is made vulnerable and alive again first, so the missing record is the only
    // reason left to refuse.
    player->SetControlFlags(0);
    player->SetDead(false);
    EXPECT_FALSE(player->ApplyDamage(1.0f, nullptr, 1.0f, nullptr, 0.0f));
}

// --- what a hit shows

TEST_F(LocalDamage, ATotalOfExactlyOneTenthShowsNothingAndSetsNoEvent) {
    // The limit is exclusive: 0.1 shows nothing, while 0.2 gives the event, four blood effects and
    // one particle system.
    const struct {
        float amount;
        bool shown;
    } cases[] = {{0.1f, false}, {0.2f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        Made().clear();
        player->ClearEvents();
        // The particle list is not cleared between the cases, so only its growth is compared.
        const std::size_t particles = world.world->GetParticleSystem()->GetAdded().size();
        DAMAGEINFO damage = Hit(nullptr, 0, c.amount);
        damage.HitVisual = 1;
        damage.Height = 10;
        ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
        // Only the one bit is looked at, since a hit may set others as well.
        EXPECT_EQ(player->Events() & BASECTRLPLAYER::DamageTakenEvent, c.shown ? BASECTRLPLAYER::DamageTakenEvent : 0);
        EXPECT_EQ(CountMade("FPSBLOOD"), c.shown ? 4 : 0);
        EXPECT_EQ(world.world->GetParticleSystem()->GetAdded().size(), particles + (c.shown ? 1u : 0u));
    }
}

TEST_F(LocalDamage, TheBloodGrowsWithTheTotalAndTheViewShakesByLessThanTen) {
    // Differs from the time of 1.0 passed to ApplyDamage, so the check on the effects tells which
    // of the two they were made with.
    player->SetTime(7.5f);
    // The number of blood effects stays at 4 for small totals, reaches 6 at 450 and stops at the
    // maximum; the huge last total checks that it neither overflows the count nor takes the sizes
    // out of range.
    const struct {
        float sum;
        int blood;
        int shakeBelow;
    } cases[] = {
        {0.5f, 4, 5}, {50.0f, 4, 10}, {450.0f, 6, 10}, {1e30f, BASECTRLPLAYER::MaxBloodEffects, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        float largest = 0.0f;
        for (unsigned seed = 1; seed <= 12; ++seed) {
            // Size, spread and shake are random, so the bounds are checked over twelve fixed
            // seeds, which makes a failure repeatable.
            crt::srand(seed);
            Made().clear();
            DAMAGEINFO damage = Hit(nullptr, 0, c.sum);
            ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
            ASSERT_EQ(CountMade("FPSBLOOD"), c.blood);
            for (const MadeEffect& m : Made()) {
                if (m.name != "FPSBLOOD") continue;
                ASSERT_EQ(m.arguments.size(), 3u);
                const float size = std::get<float>(m.arguments[0]), spread = std::get<float>(m.arguments[2]);
                EXPECT_GE(size, 300.0f);
                // The size is 300 plus a part that grows with the total, which counts for at most
                // 1073741824, or 2 to the power of 30. For a total of 50 the sizes lie from 300 to
                // below 360.
                EXPECT_LT(size, 300.0f + std::min(c.sum, 1073741824.0f) + 10.0f);
                EXPECT_EQ(std::get<float>(m.arguments[1]), 0.4f);
                EXPECT_GE(spread, 40.0f);
                EXPECT_LT(spread, 100.0f);
                EXPECT_EQ(m.time, 7.5f) << "the player's own time";
            }
            const float shake = player->GetShakeAmount();
            // The shake is a whole number, positive or negative; hence the check of its magnitude
            // below.
            EXPECT_EQ(shake, std::trunc(shake));
            EXPECT_LT(std::fabs(shake), static_cast<float>(c.shakeBelow));
            // A single seed may well give a shake of 0, so the largest of all twelve is what must
            // be above it.
            largest = std::max(largest, std::fabs(shake));
        }
        EXPECT_GT(largest, 0.0f) << "the view shakes";
    }
}

TEST_F(LocalDamage, InAWorldWithoutEffectsOnlyTheEventIsSet) {
    world.context.effectsOn = 0;
    // With effects on, a total of 450 would give six blood effects and a shake, so their absence
    // here comes from the switch and not from a small hit.
    DAMAGEINFO damage = Hit(nullptr, 0, 450.0f);
    damage.HitVisual = 1;
    ASSERT_TRUE(player->ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    EXPECT_EQ(player->Events() & BASECTRLPLAYER::DamageTakenEvent, BASECTRLPLAYER::DamageTakenEvent);
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(player->GetShakeAmount(), 0.0f);
    world.context.effectsOn = 1;
}

// --- the damage report

TEST_F(LocalDamage, OfflineTheDamageGoesToTheCharacterSystemByZone) {
    world.context.isClient = 0;
    Shooter* shooter = AddShooter(kHuman, kvVector3{200, 0, 0});
    DAMAGEINFO head = Hit(shooter, 1, 10.0f, DAMAGEINFO::TypeDirect, 30);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &head, 1.0f, nullptr, 0.0f));
    DAMAGEINFO all = Hit(shooter, 3, 20.0f);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &all, 1.0f, nullptr, 0.0f));
    // Nothing is sent per hit: the two hits gather in the player and the flush sends them as one
    // message.
    player->FlushDamageReport();
    const auto reports = player->CharSystem()->ReceivedWithId(147);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size, 20);
    const BYTE* b = reports[0].data.data();
    EXPECT_FLOAT_EQ(F32(b + 4), 17.0f) << "10 in the head, 35 % of 20";
    // The area hit of 20 is spread 35, 45 and 20 %: 7, 9 and 4. The direct hit at height 30 goes
    // to the head whole, so that zone alone gets 10 more.
    EXPECT_FLOAT_EQ(F32(b + 8), 9.0f);
    EXPECT_FLOAT_EQ(F32(b + 12), 4.0f);
    // Bit n stands for kind n: the head took kinds 1 and 3, so 2 + 8 = 0x0A, and the other two
    // zones kind 3 only.
    EXPECT_EQ(b[16], 0x0A) << "the kinds by bit";
    EXPECT_EQ(b[17], 0x08);
    EXPECT_EQ(b[18], 0x08);

    // On a client the server keeps the health.
    world.context.isClient = 1;
    // The offline report is dropped first, so that an empty list afterwards means the client sent
    // none.
    player->CharSystem()->ClearReceived();
    ASSERT_TRUE(player->ApplyDamage(1.0f, &head, 1.0f, nullptr, 0.0f));
    player->FlushDamageReport();
    EXPECT_TRUE(player->CharSystem()->ReceivedWithId(147).empty());
    world.context.isClient = 0;
}

// A heal (a negative amount of the health kind, as a heal power's Damage row gives it)
// goes to the character system as a negative hit spread like the health, which the
// record adds back to the zones; it shows no hit and shakes nothing.
TEST_F(LocalDamage, OfflineAHealGoesToTheCharacterSystemAsANegativeHitByZone) {
    world.context.isClient = 0;
    DAMAGEINFO heal = Hit(nullptr, 0, -20.0f);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &heal, 1.0f, nullptr, 0.0f));
    player->FlushDamageReport();
    const auto reports = player->CharSystem()->ReceivedWithId(147);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size, 20);
    const BYTE* b = reports[0].data.data();
    // The same shares as for damage with the sign kept: -20 gives -7, -9 and -4.
    EXPECT_FLOAT_EQ(F32(b + 4), -7.0f) << "35 % of the heal in the head";
    EXPECT_FLOAT_EQ(F32(b + 8), -9.0f);
    EXPECT_FLOAT_EQ(F32(b + 12), -4.0f);
    // The bit is set for a negative amount too, although the total is far below the limit for
    // showing a hit.
    EXPECT_EQ(b[16], 0x01) << "the health kind's bit";
    EXPECT_TRUE(Made().empty()) << "no hit effects for a heal";
    EXPECT_EQ(player->GetShakeAmount(), 0.0f);
}

// Offline no server starts the effects of a hit's over-time entries: the player does, an
// effect id above 4000 as its own effect and any other through the character system;
// kinds above 6 start nothing. On a client it leaves them to the server's message.
TEST_F(LocalDamage, OfflineAHitsOverTimeEntriesStartTheirEffectsAndOnAClientTheServersMessageDoes) {
    Shooter* shooter = AddShooter(kHuman, kvVector3{200, 0, 0});
    DAMAGEINFO hit = Hit(shooter, 1, 2.0f);
    // The arguments are the kind, the effect id, the strength and the length. Id 4001 is looked up
    // as effect 1 below, and 4004 would be effect 4.
    ASSERT_TRUE(testsupport::AddDamageEffect(hit, 6, 4001, 5.0f, 6.0f));
    ASSERT_TRUE(testsupport::AddDamageEffect(hit, 3, 12, 3.0f, 4.0f));
    // The id would qualify as one of the player's own effects, so only the kind of 7 keeps it from
    // starting.
    ASSERT_TRUE(testsupport::AddDamageEffect(hit, 7, 4004, 5.0f, 6.0f));

    // The world starts out as a client, so this first hit must start nothing; the same record is
    // applied again offline below.
    ASSERT_TRUE(player->ApplyDamage(1.0f, &hit, 1.0f, nullptr, 0.0f));
    EXPECT_EQ(player->FindTempEffect(1), nullptr) << "a client waits for the server";
    EXPECT_TRUE(player->charBlocks.empty());

    world.context.isClient = 0;
    ASSERT_TRUE(player->ApplyDamage(1.0f, &hit, 1.0f, nullptr, 0.0f));
    // The cast also checks the type: any other effect under this number gives null and fails the
    // next line.
    auto* poison = dynamic_cast<POISONTEMPEFFECT*>(player->FindTempEffect(1));
    ASSERT_NE(poison, nullptr);
    EXPECT_EQ(poison->Strength, 5.0f);
    EXPECT_EQ(poison->Duration, 6.0f);
    EXPECT_EQ(poison->ApplierID, kShooterId);
    EXPECT_EQ(player->FindTempEffect(4), nullptr) << "kind 7 is no player's";
    // The character side's block: sub-id 160, the effect id, strength, length, the
    // applier and the length again.
    ASSERT_EQ(player->charBlocks.size(), 1u);
    // A 16-bit sub-id at the start, then 4-byte fields from offset 4 on. The ones at 20 are not
    // checked here.
    ASSERT_EQ(player->charBlocks[0].size(), 28u);
    const BYTE* b = player->charBlocks[0].data();
    // Puts the two bytes together with the low one first; the shift binds tighter than the or.
    EXPECT_EQ(b[0] | b[1] << 8, 160);
    EXPECT_EQ(I32(b + 4), 12);
    EXPECT_EQ(F32(b + 8), 3.0f);
    EXPECT_EQ(F32(b + 12), 4.0f);
    EXPECT_EQ(I32(b + 16), static_cast<std::int32_t>(kShooterId));
    EXPECT_EQ(F32(b + 24), 4.0f);
}

// --- dying

TEST_F(LocalDamage, DyingZeroesTheHealthAndCancelsAWarpToAStartPosition) {
    // A warp of action 2 is dropped together with its countdown, while action 3 keeps both and
    // goes on after the death.
    struct Case {
        BYTE action;
        BYTE after;
        float countdownAfter;
    } const cases[] = {{2, 0, 0.0f}, {3, 3, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // A new player for each case, because one that is dead ignores a second kill.
        Player dying(&world.context);
        dying.SetWarp(2.0f, c.action);
        dying.Die(nullptr);
        EXPECT_TRUE(dying.IsDead());
        EXPECT_EQ(dying.Health(), 0);
        EXPECT_EQ(dying.GetWarpAction(), c.after);
        EXPECT_FLOAT_EQ(dying.GetWarpCountdown(), c.countdownAfter);
        // Health is given back without reviving the player, so a second kill that ran in full
        // would be seen as 0 instead of 15.
        dying.SetHealth(5, 5, 5);
        dying.Die(nullptr);
        EXPECT_EQ(dying.Health(), 15) << "dead already: nothing";
    }
}

TEST_F(LocalDamage, AKillerTurnsTheViewAndTheCameraGoesOutside) {
    // From the origin: a killer along +x, and its direction's angles plus 180.
    Shooter* killer = AddShooter(kHuman, kvVector3{100, 0, 0});
    auto offline = std::make_unique<OfflinePlayer>(&world.context);
    // Start angles that differ from the expected 0 and 90, so that a view left alone would be
    // noticed.
    offline->SetViewAngles(10.0f, 33.0f);
    DAMAGEINFO record(2.0f, killer, 1.0f, DAMAGEINFO::TypeDirect);
    offline->Die(&record);
    ASSERT_TRUE(offline->IsDead());
    EXPECT_NEAR(offline->GetViewPitch(), 0.0f, 1e-4f);
    EXPECT_NEAR(offline->GetViewYaw(), 90.0f, 1e-3f) << "-90 + 180";
    EXPECT_TRUE(offline->ExternalWanted());
    EXPECT_FLOAT_EQ(offline->GetExternalDistance(), BASECTRLPLAYER::DeathCameraDistance);
    EXPECT_FLOAT_EQ(offline->ExternalAngle(), 0.0f);
    EXPECT_EQ(offline->GetTuning()->viewModeChange, 1);
    EXPECT_TRUE(offline->CameraChanged());

    // Killed by a record naming another number, or itself: the view stays.
    const struct {
        const char* name;
        std::uint32_t id;
    } cases[] = {{"nobody of that number", 0x0411}, {"the player itself", 0x0401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This local hides the fixture's member of the same name.
        OfflinePlayer other(&world.context);
        other.SetId(1);
        // The world now refers to a local object, so it is taken out again at the end of the loop;
        // left in, it would be destroyed by the world as well as by its scope.
        ASSERT_TRUE(world.world->AddActor(&other));
        // The named killer is not added to the world, so a lookup by the number 0x0411 finds
        // nobody. 0x0401 shares its low byte with the player's own id of 1.
        Shooter named(&world.context, c.id, kHuman, kvVector3{0, 0, 100});
        other.SetViewAngles(10.0f, 33.0f);
        DAMAGEINFO by(2.0f, &named, 1.0f, DAMAGEINFO::TypeDirect);
        other.Die(&by);
        EXPECT_TRUE(other.IsDead());
        EXPECT_FLOAT_EQ(other.GetViewYaw(), 33.0f);
        world.world->RemoveActor(&other);
    }
}

TEST_F(LocalDamage, TheDeathCameraStaysFirstPersonOnlyWhenForced) {
    struct Case {
        const char* name;
        bool external, dialog, firstPerson;
        // The camera goes outside unless first person is forced, and being forced outside or in a
        // dialog wins over that.
        bool wanted;
    } const cases[] = {
        {"plain", false, false, false, true},
        {"forced first person", false, false, true, false},
        {"forced first person in a dialog", false, true, true, true},
        {"forced outside and first person", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldPlayer dying(&world.context);
        // Set before the kill, because the view is chosen while dying.
        dying.SetCameraState(c.external, c.dialog, c.firstPerson, 0);
        dying.Die(nullptr);
        EXPECT_EQ(dying.ExternalWanted(), c.wanted);
        EXPECT_FLOAT_EQ(dying.GetExternalDistance(), 120.0f);
    }
}

TEST_F(LocalDamage, TheOfflineDeathClearsImpairmentAndSpeedAndTheOnlineOneTheWeaponKind) {
    {
        OfflinePlayer dying(&world.context);
        dying.SetSynapticImpairment(-80.0f);
        dying.SetSpeedFactor(0.3f);
        dying.SetWeaponKind(4);
        // The dialog is open at the time of death, so the player must send itself exactly one
        // message that ends it.
        dying.SetCameraState(false, true, false, 0);  // in a dialog
        dying.Die(nullptr);
        EXPECT_TRUE(dying.IsDead());
        EXPECT_FLOAT_EQ(dying.GetSynapticImpairment(), 0.0f);
        EXPECT_FLOAT_EQ(dying.GetSpeedFactor(), 1.0f);
        // The weapon kind survives the offline death; in the block below the online one sets it to
        // 0.
        EXPECT_EQ(dying.GetHoldType(), 4);
        EXPECT_EQ(std::count(dying.ownMessages.begin(), dying.ownMessages.end(), playermsg::damage::EndDialog), 1)
            << "the dialog ends";
    }
    {
        WorldPlayer dying(&world.context);
        dying.SetSynapticImpairment(-80.0f);
        dying.SetWeaponKind(4);
        dying.Die(nullptr);
        EXPECT_TRUE(dying.IsDead());
        EXPECT_EQ(dying.Health(), 0);
        EXPECT_EQ(dying.GetHoldType(), 0);
        // The impairment stays as it was, where the offline death above resets it to 0.
        EXPECT_FLOAT_EQ(dying.GetSynapticImpairment(), -80.0f);
        EXPECT_EQ(std::count(dying.ownMessages.begin(), dying.ownMessages.end(), playermsg::damage::EndDialog), 0);
        // A second kill of the dead player changes nothing.
        dying.SetWeaponKind(2);
        // Kind and health are changed while the player is dead, so a second kill that took effect
        // would reset them to 0.
        dying.SetHealth(1, 1, 1);
        dying.Die(nullptr);
        EXPECT_EQ(dying.GetHoldType(), 2);
        EXPECT_EQ(dying.Health(), 3);
    }
}

TEST_F(LocalDamage, OfflineThePlayerWithoutDamageDoesNotDie) {
    OfflinePlayer immortal(&world.context);
    immortal.SetControlFlags(BASECTRLPLAYER::NoDamageFlag);
    immortal.Die(nullptr);
    EXPECT_FALSE(immortal.IsDead());
    // Refused before anything is touched: the full 300 are still there.
    EXPECT_EQ(immortal.Health(), 300);
    WorldPlayer online(&world.context);
    online.SetControlFlags(BASECTRLPLAYER::NoDamageFlag);
    online.Die(nullptr);
    EXPECT_TRUE(online.IsDead()) << "the server's kill is not refused";
}

// --- respawning

TEST_F(LocalDamage, TheRespawnCameraFollowsTheForcedModesTheRequestsAndTheTuning) {
    struct Case {
        const char* name;
        bool external, dialog, firstPerson;
        std::int32_t requests;
        BYTE tunedOutside;
        // Being forced outside or in a dialog decides first, then forced first person; only
        // without these do an open request or the tuning bring the camera outside.
        bool wanted;
    } const cases[] = {
        {"plain", false, false, false, 0, 0, false},
        {"the tuning asks for outside", false, false, false, 0, 1, true},
        {"a request", false, false, false, 2, 0, true},
        {"forced first person over a request", false, false, true, 2, 1, false},
        {"in a dialog", false, true, true, 0, 0, true},
        {"forced outside", true, false, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldPlayer back(&world.context);
        back.Die(nullptr);
        // Set after the death, which moves the camera itself, so the results below belong to the
        // respawn.
        back.SetCameraState(c.external, c.dialog, c.firstPerson, c.requests);
        back.GetTuning()->externalCamera = c.tunedOutside;
        // Differs from the 120 of the death camera, so the respawn has to take the distance from
        // the tuning again.
        back.GetTuning()->externalDistance = 150.0f;
        back.GetTuning()->externalAngle = 20.0f;
        // Cleared after the death, so the 1 found below was set by the respawn.
        back.GetTuning()->viewModeChange = 0;
        back.Respawn();
        EXPECT_FALSE(back.IsDead());
        EXPECT_EQ(back.ExternalWanted(), c.wanted);
        EXPECT_FLOAT_EQ(back.GetExternalDistance(), 150.0f);
        EXPECT_FLOAT_EQ(back.ExternalAngle(), 20.0f);
        EXPECT_EQ(back.GetTuning()->viewModeChange, 1);
    }
}

TEST_F(LocalDamage, TheAuthoritysRespawnWithATargetAsksTheHostForTheWorld) {
    struct Case {
        const char* name;
        bool client;
        bool given;
        BASECTRLPLAYER::RESPAWNRECORD record;
        // The host is asked only off a client and with a target other than -1; in the other cases
        // the player comes back without any request.
        bool asked;
    } const cases[] = {
        {"offline, a target", false, true, {3, 5}, true},
        {"offline, target -1", false, true, {3, -1}, false},
        {"offline, no record", false, false, {}, false},
        {"a client, a target", true, true, {3, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.context.isClient = c.client ? 1 : 0;
        host.received.clear();
        Player back(&world.context);
        back.Die(nullptr);
        back.Respawn(c.given ? &c.record : nullptr);
        EXPECT_FALSE(back.IsDead());
        // On a client the health stays at 0 after the respawn, as the values come from the server.
        EXPECT_EQ(back.Health(), c.client ? 0 : 300) << "offline nobody else gives the health back";
        ASSERT_EQ(host.received.size(), c.asked ? 1u : 0u);
        // Without a request the list is empty, and the reads below would go past its end.
        if (!c.asked) continue;
        EXPECT_EQ(host.received[0].id, playermsg::local::WorldChangeRequest);
        Bytes expected(36, 0);
        // As the client screen reads a change request: the world at 28, the entity at 32.
        const BYTE tail[12] = {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 5, 0, 0, 0};
        // The 12 bytes fill the block from 24 to its end at 36: -1, then world 3 and entity 5, low
        // byte first. All before them stays zero.
        std::memcpy(expected.data() + 24, tail, sizeof tail);
        EXPECT_EQ(host.received[0].bytes, expected);
        // The client screen's own record reads the world the respawn asked for.
        WORLDCHANGEREQUEST read;
        // The sizes must agree before the copy, or it would read past the received block.
        ASSERT_EQ(host.received[0].bytes.size(), sizeof read);
        std::memcpy(&read, host.received[0].bytes.data(), sizeof read);
        EXPECT_EQ(read.targetWorld, 3);
        EXPECT_EQ(read.targetEntity, 5);
    }
    world.context.isClient = 0;
}

TEST_F(LocalDamage, TheRespawnRecordIsReadOnlyWhole) {
    // Two 32-bit numbers, low byte first: 3, and four times 0xFF for -1, the value that stands for
    // no target.
    const std::byte bytes[8] = {std::byte{3}, {}, {}, {}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF},
                                std::byte{0xFF}};
    // Filled with a value that the bytes do not contain, so a partial write by the refused read
    // would be seen.
    BASECTRLPLAYER::RESPAWNRECORD record{7, 7};
    EXPECT_FALSE(BASECTRLPLAYER::RESPAWNRECORD::Read(std::span(bytes, 7), &record));
    EXPECT_EQ(record.world, 7);
    ASSERT_TRUE(BASECTRLPLAYER::RESPAWNRECORD::Read(bytes, &record));
    EXPECT_EQ(record.world, 3);
    EXPECT_EQ(record.target, -1);
}

TEST_F(LocalDamage, OfflineTheRespawnTakesARandomStartPosition) {
    // The two positions come from the level source at the top; the arrays and loops below rely on
    // that number.
    ASSERT_EQ(world.world->GetStartPosCount(), 2);
    std::vector<int> seen(2, 0);
    for (unsigned seed = 1; seed <= 16; ++seed) {
        OfflinePlayer back(&world.context);
        // The origin is neither of the two start positions, so a respawn that leaves the player in
        // place fails the search.
        back.SetPosition(kvVector3{0, 0, 0});
        back.Die(nullptr);
        // Seeded after the death, so that random numbers used while dying do not shift the choice.
        crt::srand(seed);
        back.Respawn();
        const kvVector3 at = back.GetPosition();
        int which = -1;
        for (int i = 0; i < 2; ++i) {
            const kvVector3* start = world.world->GetStartPos(i);
            // Compared exactly, as the position is expected to be taken over unchanged and not
            // moved or rounded.
            if (at.X == start->X && at.Y == start->Y && at.Z == start->Z) which = i;
        }
        ASSERT_NE(which, -1) << at.X << " " << at.Y << " " << at.Z;
        ++seen[static_cast<std::size_t>(which)];
        EXPECT_FALSE(back.IsDead());
    }
    // Over the sixteen fixed seeds each position has to come up at least once, so a respawn that
    // always takes the first would fail.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// --- the death message as the server receives it

TEST(LocalDeathMessage, TheServerHearsOfTheDeathOnceAndAgainOnlyAfterASecond) {
    testsupport::LoopbackSessions sessions;
    // A fatal failure inside a helper only leaves the helper, so the wrapper is needed to stop the
    // test here.
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    Player player(&sessions.clientContext);
    player.SetId(0x0405);
    // All zones are at 0 but the player is not marked dead yet; this is the state that CheckDeath
    // reports.
    player.SetHealth(0, 0, 0);
    // Sends what the client has queued, then polls the server until that many messages are in or
    // the limit runs out; the result is false in the second case.
    auto received = [&](std::size_t count) {
        sessions.client.FlushSend();
        return testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                      [&] { return serverScreen.MessageCount() >= count; }, 2000);
    };
    float now = 5.0f;
    // The calls run from 5.0 to 5.88, all within a second of the first report, so 45 checks give a
    // single message.
    for (int frame = 0; frame < 45; ++frame, now += 0.02f) player.CheckDeath(now);  // 0.9 s
    ASSERT_TRUE(received(1));
    // 1.05 s after the report at 5.0, so the next one is due.
    now = 6.05f;
    player.CheckDeath(now);
    ASSERT_TRUE(received(2));
    // The kill: nothing more.
    DAMAGEINFO killed(now, nullptr, 1.0f, DAMAGEINFO::TypeDirect);
    player.Die(&killed);
    // Five more seconds of checks: a player not yet marked dead would report several times in this
    // span.
    for (int frame = 0; frame < 100; ++frame, now += 0.05f) player.CheckDeath(now);
    sessions.client.FlushSend();
    // The condition is never true, so the full time is waited and a message that should not exist
    // has the chance to arrive.
    testsupport::PollUntil([&] { sessions.server.Poll(0); }, [] { return false; }, 200);

    const auto messages = serverScreen.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The player's id is 0x0405, but bytes 1 and 2 hold 5: only the low part of the number is
    // sent.
    const Bytes death{21, 5, 0, 22, 0, 0, 0, 0, 0};
    for (const auto& m : messages) {
        EXPECT_EQ(m.station, sessions.ClientStation());
        EXPECT_EQ(m.bytes, death);
    }
    sessions.Close();
}

}  // namespace basectrlplayer_damage_test
