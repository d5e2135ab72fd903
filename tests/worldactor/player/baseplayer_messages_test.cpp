// The player's messages in the client's world manager on the water-and-ladder world: the
// size of every code (only the exact size is taken), item collection as it goes out to
// the server, the visible players, the status sub-codes and the status record, talk
// idles, the player-state record, and sitting on the test seat and leaving it.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fakeweapon.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/testdrone.h"
#include "tests/support/testseat.h"
#include "tests/support/testworlditem.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/resistanceinfo.h"
#include "worldactor/vehicle/seatmessages.h"
#include "worldactor/weapon/weapon.h"

namespace {

// The water world in one area, so that its open leaves see each other.
std::string baseplayer_messages_test_Source() {
    std::string source = waterworld::Source();
    source.append("area 1 -512 -116 -512 1280 600 512\n");
    return source;
}

// A player that keeps what it hands to the weapon and damage code and lets the test set
// the hold type of the weapon in hand.
class baseplayer_messages_test_Player : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    struct WeaponChange {
        std::uint16_t id;
        float time;
        // Taken before the change is carried out, so it tells what the hand held when the call
        // came in.
        bool hadWeapon;  // a weapon was in hand
    };
    struct Damage {
        float time;
        DAMAGEINFO* damage;
        float factor;
        kvVector3 push;
        float strength;
    };
    // Notes the call, lets the player's own change run and drops its result. The caller gets
    // changeAnswer, so a test can see whether a message passes that result on.
    bool ChangeWeapon(std::uint16_t id, float time) override {
        changes.push_back({id, time, GetWeapon() != nullptr});
        BASEPLAYER::ChangeWeapon(id, time);
        return changeAnswer;
    }
    // Only notes the call and never reaches the player's own damage code, so the damage pointer is
    // not followed and a test may pass any address. A missing push is kept as -1, -1, -1.
    bool ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) override {
        damages.push_back({time, damage, factor, push ? *push : kvVector3{-1, -1, -1}, strength});
        return true;
    }
    // Counts the call and still runs the real respawn.
    void Respawn() override {
        ++respawns;
        BASEPLAYER::Respawn();
    }
    void SetHoldType(std::uint16_t hold) { weaponKind = hold; }
    void SetNow(float seconds) { currentTime = seconds; }
    void SetDead(bool on) { dead = on; }
    using BASEPLAYER::GetSeatPlace;
    using BASEPLAYER::IsRiderVisible;
    void SetDamageIndicator(bool on) { damageIndicator = on; }

    std::vector<WeaponChange> changes;
    std::vector<Damage> damages;
    int respawns = 0;
    bool changeAnswer = true;
};

// In the messages the number is two bytes with the low one first: 0x05, 0x00.
constexpr std::uint32_t baseplayer_messages_test_Id = 0x00012C05u;  // player number 5

class PlayerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Hooked in before the player exists, so whatever a test makes the player send lands in
        // the recorder.
        world.context.sessionManager = &sender;
        player = new baseplayer_messages_test_Player(&world.context);
        player->SetId(baseplayer_messages_test_Id);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        player->SetLastValidPosition(kvVector3{-300, 0.5f, 0});
        // The manager holds the values, flags and blobs most messages read or write; a player
        // without one is built separately where that case is tested.
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->Init(0, 0, PLAYERAPPEARANCE{});
        player->SetTypeMask(WATYPE_PLAYER);
        player->SetResistances(&resistances);
        // Added actors belong to the world, which deletes them. The fixture keeps bare pointers
        // that are good as long as the world is.
        ASSERT_TRUE(world.world->AddActor(player));
        // Actor 77 with two seats, numbered 0 and 1.
        seat = new testsupport::TestSeat(&world.context, 77, 2);
        ASSERT_TRUE(world.world->AddActor(seat));
        // The id 300 is 0x012C and shows up in the messages below as 0x2C, 0x01.
        item = new testsupport::TestWorldItem(&world.context, 300);
        ASSERT_TRUE(world.world->AddActor(item));
    }

    // Everything a message could change, to compare before and after.
    struct State {
        kvVector3 position, velocity;
        std::uint16_t stateFlags, typeMask, moveFlags;
        float talkTimer, resistanceCap, speedFactor, fadeTime;
        std::string userMotion;
        BYTE fadeState;
        std::uint32_t seatActorId;
        BYTE seatIndex;
        bool hidden, dead, message288;
        std::vector<std::byte> app;
        // Counts of the calls that reached the doubles, so a message that sent something or asked
        // another actor also shows as a difference.
        std::size_t changes, damages, respawns, sent, seatAsked, itemAsked;
        std::vector<float> sentResistances;
        // A new field must be added here as well as in Snapshot; one left out of the comparison
        // would let a change pass unseen.
        bool operator==(const State& o) const {
            auto same = [](const kvVector3& a, const kvVector3& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
            return same(position, o.position) && same(velocity, o.velocity) && stateFlags == o.stateFlags &&
                   typeMask == o.typeMask && moveFlags == o.moveFlags && talkTimer == o.talkTimer &&
                   resistanceCap == o.resistanceCap && speedFactor == o.speedFactor && fadeTime == o.fadeTime &&
                   userMotion == o.userMotion && fadeState == o.fadeState && seatActorId == o.seatActorId &&
                   seatIndex == o.seatIndex && hidden == o.hidden && dead == o.dead && message288 == o.message288 &&
                   app == o.app && changes == o.changes && damages == o.damages && respawns == o.respawns &&
                   sent == o.sent && seatAsked == o.seatAsked && itemAsked == o.itemAsked &&
                   sentResistances == o.sentResistances;
        }
    };
    State Snapshot() {
        State s;
        s.position = player->GetPosition();
        player->GetVelocity(&s.velocity);
        s.stateFlags = player->GetStateFlags();
        s.typeMask = player->GetTypeMask();
        s.moveFlags = player->GetMoveFlags();
        s.talkTimer = player->GetTalkTimer();
        s.resistanceCap = player->GetResistanceCap();
        s.speedFactor = player->GetSpeedFactor();
        s.fadeTime = player->GetFadeTime();
        s.userMotion = player->GetUserMotion();
        s.fadeState = player->GetFadeState();
        s.seatActorId = player->GetSeatActorId();
        s.seatIndex = player->GetSeatIndex();
        s.hidden = player->IsHidden();
        s.dead = player->IsDead();
        s.message288 = player->HasMessage288();
        // The whole app state as bytes, so a change to any value, flag or blob is caught without
        // naming each one.
        player->GetAppState()->WriteAll(s.app);
        s.changes = player->changes.size();
        s.damages = player->damages.size();
        s.respawns = static_cast<std::size_t>(player->respawns);
        s.sent = sender.sent.size();
        s.seatAsked = seat->asked.size();
        s.itemAsked = item->asked.size();
        // Zone on the outside and kind on the inside gives thirty values in the order of the
        // records of 184 and 187.
        for (BYTE zone = 0; zone < 3; ++zone)
            for (BYTE kind = 0; kind < 10; ++kind) s.sentResistances.push_back(resistances.GetResistance(kind, zone));
        return s;
    }
    void Name(const char* name) {
        player->SetName(name);
        // The name is settled at once, so it does not stand as a pending change when a test looks
        // for new ones.
        player->GetAppState()->CommitChanges();
    }

    // The local player's three-zone record; it outlives the world, which deletes the player.
    RESISTANCEINFO resistances{nullptr, RESISTANCEINFO::ThreeZones};
    testsupport::ForcesWorld world{baseplayer_messages_test_Source(), false};
    testsupport::RecordingSender sender;
    baseplayer_messages_test_Player* player = nullptr;  // the world's
    testsupport::TestSeat* seat = nullptr;
    testsupport::TestWorldItem* item = nullptr;
};

// Writes a value at any offset. Copying bytes avoids the alignment a cast would demand. The type
// decides how many bytes are written, so a literal needs it spelled out: 12 as a 16-bit value
// fills two bytes, a plain 12 fills four.
template <typename T>
void baseplayer_messages_test_Put(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
// The counterpart of Put; the type cannot be deduced and must be named, and it sets how many bytes
// are read.
template <typename T>
T baseplayer_messages_test_Get(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// --- the size table

struct baseplayer_messages_test_SizeCase {
    std::uint32_t code;
    std::int32_t size;
    // A result of 0 does not mean that nothing happened: 122 and 8016 answer 0 and still set the
    // resistance cap and the speed factor, as the checks at the end show.
    std::int32_t handled;  // at the right size; -1: whatever the body says
};

// Each case is tried one byte short, one byte long and then at its size. The wrong sizes must
// answer 0 and leave player, seat, item, sender and record as they were; the right one must give
// the listed result.
TEST_F(PlayerMessages, EveryCodeIsTakenAtItsExactSizeOnlyAndAnyOtherChangesNothing) {
    // Without a name, 1001 answers 0 even at its right size.
    Name("Rhea");
    // A code may have several sizes: 120 takes 0, 4 and 16 bytes and 1013 takes 44 and 48, so each
    // is a row of its own. None of them is one byte away from another, so the neighbours are wrong
    // for all.
    const baseplayer_messages_test_SizeCase cases[] = {
        {1, 24, 1},    {3, 32, 1},    {10, 12, 1},   {11, 12, 1},   {12, 12, 1},   {13, 12, 1},   {25, 1, 1},
        {26, 24, 1},   {46, 8, 0},    {47, 24, 1},   {58, 2, 1},    {100, 8, 1},   {105, 24, 1},  {120, 0, 0},
        {120, 4, 0},   {120, 16, 0},  {122, 4, 0},   {131, 16, 1},  {145, 5, 1},   {160, 32, 1},  {161, 4, 1},
        {178, 60, 1},  {184, 60, 1},  {187, 60, 1},  {228, 48, 0},  {229, 48, 0},  {256, 60, 1},  {257, 60, 1},
        {258, 60, -1}, {289, 1, 0},   {1001, 8, 1},  {1013, 44, 1}, {1014, 24, 1}, {4000, 8, 1},  {8016, 4, 0},  {8025, 8, 1},
        {1013, 48, 1},
    };
    std::int32_t visible[64] = {};
    for (const baseplayer_messages_test_SizeCase& c : cases) {
        // The same bytes at every size: a record that would be good at the right one.
        auto fill = [&](BYTE* data) {
            // All 128 bytes are zeroed, not just the size in use, so a field the switch does not
            // set reads as 0 or null.
            std::memset(data, 0, 128);
            switch (c.code) {
            case 1:
            case 105: {
                baseplayer_messages_test_Put<std::uint32_t>(data + 8, 0xA1B2C3D4u);
                BASEWORLDACTOR* it = item;
                baseplayer_messages_test_Put(data + 16, it);
                break;
            }
            case 11:
            case 13: baseplayer_messages_test_Put(data, kvVector3{-310, 5, 7}); break;
            case 47: baseplayer_messages_test_Put<std::int32_t>(data + 8, 4); break;
            case 100: baseplayer_messages_test_Put<std::uint16_t>(data, 12); break;
            case 120: baseplayer_messages_test_Put(data, 2.5f); break;
            case 122: baseplayer_messages_test_Put(data, 0.3f); break;
            case 131: {
                std::int32_t* list = visible;
                baseplayer_messages_test_Put(data, list);
                // The list has room for 64 entries and the record allows 10, so the answer cannot
                // run past it.
                baseplayer_messages_test_Put<std::int32_t>(data + 8, 10);
                break;
            }
            case 145:
                baseplayer_messages_test_Put<std::uint32_t>(data, seat->GetId());
                data[4] = 1;
                break;
            case 184:
                // Entries 200 to 229, all inside the range the record keeps; the last one is legs,
                // kind 9, and is read back at the end.
                for (int i = 0; i < 30; ++i) baseplayer_messages_test_Put<std::int16_t>(data + 2 * i, 200 + i);
                break;
            case 4000: baseplayer_messages_test_Put<const char*>(data, "OWAVE"); break;
            case 8016: baseplayer_messages_test_Put(data, 0.5f); break;
            case 8025: baseplayer_messages_test_Put<std::uint16_t>(data, 1); break;
            default: break;
            }
        };
        for (const std::int32_t delta : {-1, 1}) {
            const std::int32_t size = c.size + delta;
            // A message of size 0 has no shorter neighbour.
            if (size < 0) continue;
            SCOPED_TRACE("code " + std::to_string(c.code) + " size " + std::to_string(size));
            BYTE data[128], before[128];
            fill(data);
            std::memcpy(before, data, sizeof data);
            const State was = Snapshot();
            EXPECT_EQ(player->ProcessMessage(c.code, size, data), 0);
            EXPECT_TRUE(Snapshot() == was) << "the player changed";
            EXPECT_EQ(std::memcmp(data, before, sizeof data), 0) << "the record changed";
        }
        SCOPED_TRACE("code " + std::to_string(c.code) + " size " + std::to_string(c.size));
        BYTE data[128];
        fill(data);
        // A message without data is passed with null, as a sender of an empty message would do.
        const std::int32_t handled = player->ProcessMessage(c.code, c.size, c.size ? data : nullptr);
        if (c.handled >= 0) {
            EXPECT_EQ(handled, c.handled);
        }
        // Each case starts from a standing player again.
        if (player->GetMoveFlags() & MOVEFLAG_SEATED) player->LeaveSeat();
    }
    // What the right sizes did.
    EXPECT_EQ(resistances.GetResistance(9, 2), 229.0f);
    EXPECT_EQ(player->GetResistanceCap(), 0.3f);
    EXPECT_EQ(player->GetSpeedFactor(), 0.5f);
    ASSERT_EQ(player->damages.size(), 1u);
    // At least one, not exactly one: leaving the seat after 145 changes the weapon too. The first
    // entry is from code 100, which comes earlier in the table.
    ASSERT_GE(player->changes.size(), 1u);
    EXPECT_EQ(player->changes[0].id, 12);
}

// The record of messages 184 and 187: zone 0 (head), 1 (torso), 2 (legs) in turn, each
// the ten damage kinds as little-endian signed 16-bit values.
TEST_F(PlayerMessages, TheServersResistancesGoInAndComeOutAsTheRecordKeepsThem) {
    BYTE set[60];
    // Values from 7 to 239, all different and in range, so an entry put in the wrong place shows.
    for (int i = 0; i < 30; ++i) baseplayer_messages_test_Put<std::int16_t>(set + 2 * i, static_cast<std::int16_t>(8 * i + 7));
    // Outside 0..255 the record keeps 0, not the limit.
    baseplayer_messages_test_Put<std::int16_t>(set + 0, -1);     // head, kind 0
    baseplayer_messages_test_Put<std::int16_t>(set + 2, 256);    // head, kind 1
    baseplayer_messages_test_Put<std::int16_t>(set + 4, 255);    // head, kind 2: the top
    // An entry's offset is 2 * (10 * zone + kind): legs, kind 9 is entry 29 at 58, the last of the
    // 60 bytes.
    baseplayer_messages_test_Put<std::int16_t>(set + 58, -32768);  // legs, kind 9
    ASSERT_EQ(player->ProcessMessage(184, sizeof set, set), 1);

    EXPECT_EQ(resistances.GetResistance(3, 1), 8 * 13 + 7) << "torso, kind 3: entry 13";
    EXPECT_EQ(resistances.GetResistance(0, 0), 0.0f);
    EXPECT_EQ(resistances.GetResistance(1, 0), 0.0f);
    EXPECT_EQ(resistances.GetResistance(2, 0), 255.0f);
    EXPECT_FLOAT_EQ(resistances.GetDamageFactor(2, 0), 0.25f) << "the top takes the most";
    EXPECT_EQ(resistances.GetResistance(9, 2), 0.0f);

    BYTE got[60];
    // Filled with a value no entry has, so one that was not written would be noticed.
    std::memset(got, 0xEE, sizeof got);
    ASSERT_EQ(player->ProcessMessage(187, sizeof got, got), 1);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const std::int16_t sent = baseplayer_messages_test_Get<std::int16_t>(set + 2 * i);
        // What went in comes out, except for the entries out of range: 256 returns as 0, while
        // entry 13 returns as 111.
        EXPECT_EQ(baseplayer_messages_test_Get<std::int16_t>(got + 2 * i), sent >= 0 && sent <= 255 ? sent : 0);
    }
}

TEST_F(PlayerMessages, ResistanceMessagesAreLeftAloneWithoutAThreeZoneRecord) {
    RESISTANCEINFO single(&world.context, RESISTANCEINFO::SingleSet);
    single.SetResistance(2, 100.0f, 0);
    BYTE data[60];
    std::memset(data, 0x11, sizeof data);
    // Two cases that must be refused alike: a record with one set for the whole body, and no
    // record at all.
    for (RESISTANCEINFO* record : {&single, static_cast<RESISTANCEINFO*>(nullptr)}) {
        player->SetResistances(record);
        EXPECT_EQ(player->ProcessMessage(184, sizeof data, data), 0);
        EXPECT_EQ(player->ProcessMessage(187, sizeof data, data), 0);
        for (BYTE b : data) ASSERT_EQ(b, 0x11) << "nothing written into the record";
    }
    // Asked for zone 1 although the value was set for zone 0: a single set answers for every zone.
    EXPECT_EQ(single.GetResistance(2, 1), 100.0f) << "the single set keeps its value";
    // The loop ends with no record set; the player gets the fixture's back, which lives longer
    // than the player.
    player->SetResistances(&resistances);
}

TEST_F(PlayerMessages, MessagesOfAnySizeAreTakenWhateverTheyCarry) {
    for (const std::int32_t size : {0, 1, 7}) {
        SCOPED_TRACE(size);
        BYTE data[8] = {};
        EXPECT_EQ(player->ProcessMessage(1000, size, data), 1);
        // Answers 0 and yet raises a flag, so the answer alone does not show that the message
        // arrived.
        EXPECT_EQ(player->ProcessMessage(288, size, data), 0);
        EXPECT_TRUE(player->HasMessage288());
        EXPECT_EQ(player->ProcessMessage(102, size, data), 1);
        EXPECT_TRUE(player->GetStateFlags() & PlayerState::Shot);
    }
    EXPECT_EQ(player->ProcessMessage(104, 3, nullptr), 1);
    EXPECT_EQ(player->respawns, 1);
    // An unknown code goes on to the base, which answers its own.
    EXPECT_EQ(player->ProcessMessage(23, 0, nullptr), 1);
    EXPECT_EQ(player->ProcessMessage(9999, 4, nullptr), 0);
}

TEST_F(PlayerMessages, DamageAndWeaponMessagesHandTheirFieldsOn) {
    // The record is 32 bytes: time at 0, strength at 4, the push at 8, the factor at 20 and the
    // damage pointer at 24, eight bytes wide.
    BYTE damage[32];
    baseplayer_messages_test_Put(damage + 0, 7.5f);
    baseplayer_messages_test_Put(damage + 4, 40.0f);
    baseplayer_messages_test_Put(damage + 8, kvVector3{1, 2, 3});
    baseplayer_messages_test_Put(damage + 20, 0.75f);
    // An address with nothing behind it. It works because the test player only notes the pointer;
    // the check is that it comes through unchanged.
    auto* record = reinterpret_cast<DAMAGEINFO*>(0x1234);
    baseplayer_messages_test_Put(damage + 24, record);
    EXPECT_EQ(player->ProcessMessage(3, sizeof damage, damage), 1);
    ASSERT_EQ(player->damages.size(), 1u);
    const baseplayer_messages_test_Player::Damage& got = player->damages[0];
    EXPECT_EQ(got.time, 7.5f);
    EXPECT_EQ(got.strength, 40.0f);
    EXPECT_EQ(got.push.X, 1.0f);
    EXPECT_EQ(got.push.Z, 3.0f);
    EXPECT_EQ(got.factor, 0.75f);
    EXPECT_EQ(got.damage, record);

    BYTE change[8];
    // The id takes two bytes and the time starts at 4; the two bytes between are not set here and
    // must not matter.
    baseplayer_messages_test_Put<std::uint16_t>(change, 33);
    baseplayer_messages_test_Put(change + 4, 9.25f);
    player->changeAnswer = false;
    // The message returns what ChangeWeapon returned, and the base change has run in both cases,
    // which is why two changes are recorded.
    EXPECT_EQ(player->ProcessMessage(100, sizeof change, change), 0) << "its result";
    player->changeAnswer = true;
    EXPECT_EQ(player->ProcessMessage(100, sizeof change, change), 1);
    ASSERT_EQ(player->changes.size(), 2u);
    EXPECT_EQ(player->changes[1].id, 33);
    EXPECT_EQ(player->changes[1].time, 9.25f);
}

// --- items

TEST_F(PlayerMessages, ACollectionRequestOnAClientSendsTwelveBytesAndLeavesTheItemAlone) {
    // In the 24 bytes the id of the request sits at 8 and the item pointer at 16.
    BYTE request[24] = {};
    baseplayer_messages_test_Put<std::uint32_t>(request + 8, 0xA1B2C3D4u);
    BASEWORLDACTOR* it = item;
    baseplayer_messages_test_Put(request + 16, it);
    ASSERT_EQ(player->ProcessMessage(1, sizeof request, request), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    // The twelve bytes are 21, the player number, 17, the request's id and the item's id, each
    // number with the low byte first: 0xA1B2C3D4 becomes D4 C3 B2 A1 and 300 becomes 2C 01 00 00.
    const testsupport::SentMessage expected{
        {255}, true, {21, 0x05, 0x00, 17, 0xD4, 0xC3, 0xB2, 0xA1, 0x2C, 0x01, 0x00, 0x00}, 0x80, 1};
    EXPECT_EQ(sender.sent[0], expected);
    EXPECT_TRUE(item->asked.empty()) << "the client does not touch the item";

    EXPECT_EQ(world.logs.ErrorLog().find("try collecting item"), std::string::npos) << "log level 2";
    BYTE level = 3;
    // The line is only written from level 3 on; the same request is then sent a second time to see
    // it.
    player->ProcessMessage(WAMSG_DEBUGLEVEL, 1, &level);
    ASSERT_EQ(player->ProcessMessage(1, sizeof request, request), 1);
    EXPECT_NE(world.logs.ErrorLog().find("try collecting item"), std::string::npos);
    // Drops the request sent for the log check, so the count below is again that of the first one.
    sender.sent.resize(1);

    // No item: nothing sent, not handled.
    std::memset(request + 16, 0, 8);
    EXPECT_EQ(player->ProcessMessage(1, sizeof request, request), 0);
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(PlayerMessages, TheServerAsksTheItemAndForwardsTheCollectionToTheOtherStations) {
    // The context starts as a client. Both flags are switched, since the player decides by them
    // whether to ask the item or to send.
    world.context.isClient = 0;
    world.context.isServer = 1;
    sender.localStation = 1;
    BYTE request[24] = {};
    baseplayer_messages_test_Put<std::uint32_t>(request + 8, 0x01020304u);
    BASEWORLDACTOR* it = item;
    baseplayer_messages_test_Put(request + 16, it);
    ASSERT_EQ(player->ProcessMessage(1, sizeof request, request), 1);
    ASSERT_EQ(item->asked.size(), 1u) << "the authority passes it on as 105";
    EXPECT_EQ(item->asked[0], 0x01020304u);
    // The forwarding goes to the stations that are connected; with none there is no message at
    // all.
    EXPECT_TRUE(sender.sent.empty()) << "no other station yet";

    // Stations 3 and 5 (the owner's, which hears it too) besides the local one.
    for (int station : {1, 3, 5}) sender.AddClient(station);
    ASSERT_EQ(player->ProcessMessage(1, sizeof request, request), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    // The forwarded message has 18 where the client's request has 17; the rest of the twelve bytes
    // is laid out the same way.
    const testsupport::SentMessage forwarded{
        {3, 5}, false, {21, 0x05, 0x00, 18, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x01, 0x00, 0x00}, 0x80, 4};
    EXPECT_EQ(sender.sent[0], forwarded);
    sender.sent.clear();

    // An item that refuses is not forwarded.
    item->agrees = false;
    ASSERT_EQ(player->ProcessMessage(105, sizeof request, request), 1);
    EXPECT_EQ(item->asked.size(), 3u);
    EXPECT_TRUE(sender.sent.empty()) << "a refused item went out";

    // A client asks the item but forwards nothing.
    item->agrees = true;
    world.context.isServer = 0;
    world.context.isClient = 1;
    ASSERT_EQ(player->ProcessMessage(105, sizeof request, request), 1);
    // The fourth question in this test: every 1 or 105 above reached the item, whatever it
    // answered.
    EXPECT_EQ(item->asked.size(), 4u);
    EXPECT_TRUE(sender.sent.empty());
}

// --- visible players

TEST_F(PlayerMessages, VisiblePlayersAreAtMostFortyAndOnlyThoseTheEyeCanSee) {
    WORLDGRID* grid = world.world->GetWorldGrid();
    ASSERT_NE(grid, nullptr);
    // The player itself is now of the kind that is looked for, and the first answer is still 0, so
    // it does not count itself. It is linked again because the mask changed after it was added.
    player->SetTypeMask(WATYPE_PLAYER | WATYPE_SPECTATOR);
    grid->LinkActor(player->GetGridNode(), 0.0f, player->GetPosition());
    auto ask = [&](std::int32_t count, std::vector<std::int32_t>* list) {
        BYTE query[16] = {};
        std::int32_t* out = list->data();
        baseplayer_messages_test_Put(query, out);
        // The count goes both ways: the room in the list on the way in, the number found on the
        // way out.
        baseplayer_messages_test_Put(query + 8, count);
        EXPECT_EQ(player->ProcessMessage(131, sizeof query, query), 1);
        return baseplayer_messages_test_Get<std::int32_t>(query + 8);
    };
    // Not counted: a hidden one, one whose eye is inside the tower's walls, one of
    // another kind, and one just out of reach (Manhattan 2000 and more).
    ASSERT_NE(world.Add(2000, kvVector3{-300, 0.5f, 100}, WATYPE_SPECTATOR | WATYPE_HIDDEN), nullptr);
    ASSERT_NE(world.Add(2001, kvVector3{950, 60, 0}, WATYPE_SPECTATOR), nullptr);
    ASSERT_NE(world.Add(2003, kvVector3{-300, 0.5f, 120}, WATYPE_PLAYER), nullptr);
    // From the player at -300, 0 this is 1550 along x and 480 along z, 2030 together and so beyond
    // the reach of 2000.
    ASSERT_NE(world.Add(2002, kvVector3{1250, 0.5f, 480}, WATYPE_SPECTATOR), nullptr);
    std::vector<std::int32_t> none(100, -7);
    // -7 is no actor id, so any place that was written to can be told from one that was not.
    EXPECT_EQ(ask(100, &none), 0);
    ASSERT_NE(world.Add(2004, kvVector3{-420, 0.5f, 200}, WATYPE_SPECTATOR), nullptr);
    EXPECT_EQ(ask(100, &none), 1) << "one the eye sees";
    EXPECT_EQ(none[0], 2004);
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t id = 1000 + static_cast<std::uint32_t>(i);
        // Forty more in a row from x -450 to -138 make 41 that can be seen, one above the most
        // that is answered.
        ASSERT_NE(world.Add(id, kvVector3{-450.0f + 8.0f * i, 0.5f, -200.0f}, WATYPE_SPECTATOR), nullptr);
    }

    struct Case {
        std::int32_t count;
        std::int32_t found;
    };
    // With room for 100 or 41 the limit of 40 decides, with 3 the room does. A room of 0 or less
    // writes nothing and answers 0.
    for (const Case c : {Case{100, 40}, Case{41, 40}, Case{3, 3}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.count);
        std::vector<std::int32_t> list(100, -7);
        const std::int32_t found = ask(c.count, &list);
        EXPECT_EQ(found, c.found);
        for (std::int32_t i = 0; i < found; ++i) {
            const auto id = static_cast<std::uint32_t>(list[i]);
            // Which forty come back is left open; the check only asks that each is one of the
            // visible ones.
            EXPECT_TRUE(id == 2004 || (id >= 1000 && id < 1040)) << "id " << id;
        }
        EXPECT_EQ(list[static_cast<std::size_t>(found)], -7) << "nothing written past the count";
    }
}

// --- status sub-codes

struct baseplayer_messages_test_StateCase {
    const char* name;
    std::uint16_t sub;
    bool seated;
    std::int32_t handled;
    // Sub-codes 1, 2 and 5 answer with one byte at 2, the others with a 32-bit value at 4.
    int at;  // 2: the byte, 4: the int32
    std::int32_t expected;
};

TEST_F(PlayerMessages, StatusSubCodesAnswerFromTheAppStateAndTheSeat) {
    BASEAPPMGR* app = player->GetAppState();
    app->SetValue(6, 3);
    app->SetValue(7, 9);
    app->SetValue(8, 1234);
    app->SetValue(17, 77);
    app->SetFlag(6, true);
    // Sub-code 25 must answer 0 for a standing player even though an id is stored, and 77 once the
    // seated flag is up.
    player->SetSeat(seat->GetId(), 1);  // remembered, but standing
    const baseplayer_messages_test_StateCase cases[] = {
        {"value 6", 1, false, 1, 2, 3},
        {"value 7", 2, false, 1, 2, 9},
        {"standing", 5, false, 1, 2, 0},
        {"seated", 5, true, 1, 2, 1},
        {"value 8", 16, false, 1, 4, 1234},
        {"flag 6", 19, false, 1, 4, 1},
        {"seat of a standing player", 25, false, 1, 4, 0},
        {"seat of a seated player", 25, true, 1, 4, 77},
        {"value 17", 28, false, 1, 4, 77},
        {"unknown", 3, false, 0, 4, 0x5A5A5A5A},
        {"unknown", 26, false, 0, 4, 0x5A5A5A5A},
    };
    for (const baseplayer_messages_test_StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seated) {
            // Only the flag is set and nobody enters the seat, so the answers depend on the flag
            // and the stored id alone.
            player->SetMoveFlags(MOVEFLAG_SEATED);
        } else {
            player->ClearFlags(MOVEFLAG_SEATED);
        }
        BYTE query[8];
        // An unknown sub-code must leave this filling in place, which reads back as 0x5A5A5A5A.
        std::memset(query, 0x5A, sizeof query);
        baseplayer_messages_test_Put(query, c.sub);
        EXPECT_EQ(player->ProcessMessage(8025, sizeof query, query), c.handled);
        if (c.at == 2) {
            EXPECT_EQ(query[2], c.expected);
        } else {
            EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(query + 4), c.expected);
        }
    }
    player->ClearFlags(MOVEFLAG_SEATED);

    // 20 hides and shows.
    BYTE hide[8] = {};
    baseplayer_messages_test_Put<std::uint16_t>(hide, 20);
    // Any answerable state is at 4: 1 hides and 0 shows, and both the type mask and the player's
    // own state must follow.
    baseplayer_messages_test_Put<std::int32_t>(hide + 4, 1);
    EXPECT_EQ(player->ProcessMessage(8025, sizeof hide, hide), 1);
    EXPECT_TRUE(player->GetTypeMask() & WATYPE_HIDDEN);
    EXPECT_TRUE(player->IsHidden());
    baseplayer_messages_test_Put<std::int32_t>(hide + 4, 0);
    EXPECT_EQ(player->ProcessMessage(8025, sizeof hide, hide), 1);
    EXPECT_FALSE(player->GetTypeMask() & WATYPE_HIDDEN);
    EXPECT_FALSE(player->IsHidden());

    // Without an app-state manager the values read 0.
    baseplayer_messages_test_Player bare(&world.context);
    BYTE query[8];
    std::memset(query, 0x5A, sizeof query);
    baseplayer_messages_test_Put<std::uint16_t>(query, 1);
    // The message counts as handled even with no manager to ask, so a caller gets 0 and not an
    // untouched byte.
    EXPECT_EQ(bare.ProcessMessage(8025, sizeof query, query), 1);
    EXPECT_EQ(query[2], 0);
}

TEST_F(PlayerMessages, Message58AnswersByTheModeAndTheStateFlag) {
    struct Case {
        BYTE mode;
        bool flag;
        BYTE answer;
    };
    // Bit 0x2 accepts a set flag and bit 0x4 a clear one. 0x6 with the flag clear is accepted
    // through 0x4, and 0x4 with the flag set is turned down.
    const Case cases[] = {{0x6, false, 1}, {0x0, true, 1}, {0x2, true, 1}, {0x2, false, 0},
                          {0x4, true, 0},  {0x4, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        player->GetAppState()->SetFlag(PlayerApp::FlagStateBit, c.flag);
        // The 9 in the second byte is neither answer, so an answer that was not written would
        // show.
        BYTE query[2] = {c.mode, 9};
        EXPECT_EQ(player->ProcessMessage(58, 2, query), 1);
        EXPECT_EQ(query[1], c.answer);
    }
    // A hidden player does not answer at all: the result is 0 and the byte stays.
    player->SetTypeMask(player->GetTypeMask() | WATYPE_HIDDEN);
    BYTE query[2] = {0, 9};
    EXPECT_EQ(player->ProcessMessage(58, 2, query), 0);
    EXPECT_EQ(query[1], 9);
}

// --- the status record

TEST_F(PlayerMessages, TheStatusRecordHasItsFieldsAtTheirPlaces) {
    BASEAPPMGR* app = player->GetAppState();
    app->SetFlag(PlayerApp::FlagStateBit, true);
    // The stored value is shifted by 128 so that it can stand for negative ones: 131 - 128 = 3.
    app->SetValue(PlayerApp::ValueSigned, 131);  // 3 after the offset
    app->SetValue(6, 11);
    app->SetValue(7, 12);
    // The group number is split into its lowest four bits and the rest: 0x235 gives 0x23 at offset
    // 20 and 5 at 24.
    const BYTE group[4] = {0x35, 0x02, 0x00, 0x00};  // 0x235: 0x23 and 5
    app->SetBlob(PlayerApp::BlobGroup, group, sizeof group);
    Name("Rhea");
    const BYTE* name = nullptr;
    WORD nameSize = 0;
    app->GetBlob(PlayerApp::BlobName, &name, &nameSize);
    ASSERT_NE(name, nullptr);

    struct Case {
        float u;
        std::int32_t at28, at32;
    };
    // From 100 up the value is split into hundreds and remainder: 150 gives 1 and 50, 100 gives 1
    // and 0. Below 100 it is given whole with 0 beside it: 99 gives 99 and 0.
    for (const Case c : {Case{150, 1, 50}, Case{42, 42, 0}, Case{99, 99, 0}, Case{100, 1, 0}}) {
        SCOPED_TRACE(c.u);
        app->SetValue(8, c.u);
        BYTE status[44];
        std::memset(status, 0xEE, sizeof status);
        ASSERT_EQ(player->ProcessMessage(1013, sizeof status, status), 1);
        BYTE expected[44];
        // The bytes no field covers, 0 to 7, 16 to 19 and 37 to 39, must keep the filling, so the
        // expected record starts out with it too.
        std::memset(expected, 0xEE, sizeof expected);
        // The record carries the address of the blob's bytes, not a copy of the name.
        baseplayer_messages_test_Put(expected + 8, reinterpret_cast<const char*>(name));
        baseplayer_messages_test_Put<std::int32_t>(expected + 20, 0x23);
        baseplayer_messages_test_Put<std::int32_t>(expected + 24, 5);
        baseplayer_messages_test_Put<std::int32_t>(expected + 28, c.at28);
        baseplayer_messages_test_Put<std::int32_t>(expected + 32, c.at32);
        expected[36] = 0;
        expected[40] = 3;
        expected[41] = 11;
        expected[42] = 12;
        // The last byte is the flag turned around: 0 while it is set, 1 once it is clear.
        expected[43] = 0;  // not the state flag
        EXPECT_EQ(std::vector<BYTE>(status, status + 44), std::vector<BYTE>(expected, expected + 44));
    }

    // No group blob and no name: zeros there; the state flag clear gives 1.
    app->SetBlob(PlayerApp::BlobGroup, nullptr, 0);
    app->SetFlag(PlayerApp::FlagStateBit, false);
    Name("");
    BYTE status[44];
    std::memset(status, 0xEE, sizeof status);
    ASSERT_EQ(player->ProcessMessage(1013, sizeof status, status), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<const char*>(status + 8), nullptr);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(status + 20), 0);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(status + 24), 0);
    EXPECT_EQ(status[43], 1);
    EXPECT_EQ(status[0], 0xEE);

    baseplayer_messages_test_Player bare(&world.context);
    std::memset(status, 0xEE, sizeof status);
    // With no app state there is nothing to report, so the record is refused untouched.
    EXPECT_EQ(bare.ProcessMessage(1013, sizeof status, status), 0);
    EXPECT_EQ(status[43], 0xEE);
}

TEST_F(PlayerMessages, NameQueriesGiveTheNameBlob) {
    BYTE query[8] = {};
    EXPECT_EQ(player->ProcessMessage(1001, 8, query), 0) << "no name yet";
    Name("Rhea");
    ASSERT_EQ(player->ProcessMessage(1001, 8, query), 1);
    EXPECT_STREQ(baseplayer_messages_test_Get<const char*>(query), "Rhea");
    BYTE info[32];
    // Filled first, so the zeros checked at 8 and 31 are known to be written by the message.
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(player->ProcessMessage(160, 32, info), 1);
    EXPECT_STREQ(baseplayer_messages_test_Get<const char*>(info), "Rhea");
    EXPECT_EQ(info[8], 0);
    EXPECT_EQ(info[31], 0);
    BYTE none[4];
    ASSERT_EQ(player->ProcessMessage(161, 4, none), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(none), -1);

    // A name longer than a blob holds is cut, terminator kept.
    const std::string longName(300, 'n');
    Name(longName.c_str());
    ASSERT_EQ(player->ProcessMessage(1001, 8, query), 1);
    // 254 letters and the terminator make 255 bytes, the most a blob takes.
    EXPECT_EQ(std::string(baseplayer_messages_test_Get<const char*>(query)), std::string(254, 'n'));
}

TEST_F(PlayerMessages, TheTransformIsBuiltFromThePositionAndTheView) {
    player->SetPosition(kvVector3{-280, 10, 5});
    // The view is pitch and then yaw, which is why 90 ends up as the second of the three angles.
    player->SetView(0, 90);
    player->UpdateTransform();
    const kvTransform* t = player->GetTransform();
    ASSERT_NE(t, nullptr);
    kvTransform expected;
    const kvVector3 at{-280, 10, 5}, angles{0, 90, 0};
    GENMGR::BuildTransform(&expected, &at, &angles);
    // Compared byte for byte, so the player has to build its transform with the same routine and
    // the same inputs.
    EXPECT_EQ(std::memcmp(t, &expected, sizeof expected), 0);
}

// --- talk idles and user motions

TEST_F(PlayerMessages, ARifleHolderDoesNotTalk) {
    for (const std::uint16_t hold : {2, 3, 5}) {
        SCOPED_TRACE(hold);
        // Holds 2, 3 and 5 block the talk before the size is looked at, so all three sizes leave
        // everything as it was.
        player->SetHoldType(hold);
        for (const std::int32_t size : {0, 4, 16}) {
            BYTE data[16] = {};
            baseplayer_messages_test_Put(data, 3.0f);
            const State was = Snapshot();
            EXPECT_EQ(player->ProcessMessage(120, size, size ? data : nullptr), 0);
            EXPECT_TRUE(Snapshot() == was) << "size " << size;
        }
    }
    // A pistol holder talks: a duration of 2.5 is its talk time and the motion's end.
    player->SetHoldType(1);
    player->SetNow(10.0f);
    BYTE duration[4];
    baseplayer_messages_test_Put(duration, 2.5f);
    EXPECT_EQ(player->ProcessMessage(120, 4, duration), 0);
    EXPECT_EQ(player->GetTalkTimer(), 2.5f);
    const std::string name = player->GetUserMotion();
    // Without a name in the message the motion is one of these three, and which one is not fixed.
    EXPECT_TRUE(name == "OTALKIDLE" || name == "OTALKIDLEA" || name == "OTALKIDLEB") << name;
    // The end is the player's time plus the duration: 10 + 2.5 = 12.5.
    EXPECT_EQ(player->GetUserMotionEnd(), 12.5f);
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::UserMotion);
    // While it runs another talk idle changes nothing.
    EXPECT_EQ(player->ProcessMessage(120, 0, nullptr), 0);
    // Size 0 would set a talk time of 1, as the next test shows, so 2.5 means that the message was
    // passed over.
    EXPECT_EQ(player->GetTalkTimer(), 2.5f);
}

TEST_F(PlayerMessages, TalkIdlesTakeTheirNameAndTimeFromTheRecord) {
    player->SetNow(4.0f);
    // Size 16 names it; the body (model 0 of no installation) has no such motion: the
    // name is dropped, the talk time stays.
    BYTE named[16] = {};
    // In the 16-byte record the name pointer is at 0 and the time at 8.
    baseplayer_messages_test_Put<const char*>(named, "OSHRUG");
    baseplayer_messages_test_Put(named + 8, 1.75f);
    EXPECT_EQ(player->ProcessMessage(120, 16, named), 0);
    EXPECT_EQ(player->GetTalkTimer(), 1.75f);
    EXPECT_TRUE(player->GetUserMotion().empty());
    EXPECT_FALSE(player->GetStateFlags() & PlayerState::UserMotion);
    // Size 0: talk time 1.
    EXPECT_EQ(player->ProcessMessage(120, 0, nullptr), 0);
    // This one is taken because the motion before it was dropped and none is running.
    EXPECT_EQ(player->GetTalkTimer(), 1.0f);
    // Seated: the talk time but no motion.
    player->SetMoveFlags(MOVEFLAG_SEATED);
    BYTE duration[4];
    baseplayer_messages_test_Put(duration, 6.0f);
    EXPECT_EQ(player->ProcessMessage(120, 4, duration), 0);
    EXPECT_EQ(player->GetTalkTimer(), 6.0f);
    EXPECT_TRUE(player->GetUserMotion().empty());
}

TEST_F(PlayerMessages, AUserMotionTheBodyLacksIsDroppedAndLoggedWhereEffectsShow) {
    world.context.effectsOn = 1;
    BYTE motion[8];
    baseplayer_messages_test_Put<const char*>(motion, "OBOW");
    EXPECT_EQ(player->ProcessMessage(4000, 8, motion), 1);
    EXPECT_TRUE(player->GetUserMotion().empty());
    // Where effects show, the name is looked up in the body at once, and one that is not found is
    // dropped with a line in the log.
    EXPECT_NE(world.logs.ErrorLog().find("User Motion not found OBOW"), std::string::npos);
    // A null name clears it.
    world.context.effectsOn = 0;
    EXPECT_EQ(player->ProcessMessage(4000, 8, motion), 1);
    EXPECT_EQ(player->GetUserMotion(), "OBOW") << "without effects it is kept unlooked";
    baseplayer_messages_test_Put<const char*>(motion, nullptr);
    EXPECT_EQ(player->ProcessMessage(4000, 8, motion), 1);
    EXPECT_TRUE(player->GetUserMotion().empty());
}

// --- HUD text and damage notifications

// The controlled player's actor: keeps the HUD commands it is sent.
class baseplayer_messages_test_HudActor : public BASEWORLDACTOR {
public:
    struct Command {
        std::uint32_t command, size;
        std::string text;
        std::vector<BYTE> bytes;
    };
    using BASEWORLDACTOR::BASEWORLDACTOR;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Takes code 202 at 16 bytes and nothing else: command at 0, size at 4 and a pointer at 8.
        if (code != 202 || size != 16) return 0;
        Command c;
        std::memcpy(&c.command, data, 4);
        std::memcpy(&c.size, static_cast<BYTE*>(data) + 4, 4);
        const void* pointer = nullptr;
        std::memcpy(&pointer, static_cast<BYTE*>(data) + 8, 8);
        // Size 0 with a pointer means a terminated string, any other size that many bytes. Both
        // are copied here, because the sender's buffer need not outlast the call.
        if (c.size == 0 && pointer) c.text = static_cast<const char*>(pointer);
        if (c.size && pointer) c.bytes.assign(static_cast<const BYTE*>(pointer), static_cast<const BYTE*>(pointer) + c.size);
        commands.push_back(c);
        return 1;
    }
    std::vector<Command> commands;
};

TEST_F(PlayerMessages, HudTextGoesToTheControlledPlayerOnlyWhereEffectsShow) {
    baseplayer_messages_test_HudActor hud(&world.context);
    world.context.controlledActor = &hud;
    player->ShowHudText("hello");
    EXPECT_TRUE(hud.commands.empty()) << "no effects";
    world.context.effectsOn = 1;
    player->ShowHudText("hello");
    player->HudPrintf("%s has %i", "Rhea", 3);
    const std::string longFormat(251, 'x');
    // The same 251 characters go through as an argument and are refused as a format, so five calls
    // with effects on give only four commands.
    player->HudPrintf("%s", longFormat.c_str());  // the text may be long, the format not
    player->HudPrintf(longFormat.c_str(), 0);
    const std::string fill(400, 'y');
    player->HudPrintf("%s", fill.c_str());
    ASSERT_EQ(hud.commands.size(), 4u);
    EXPECT_EQ(hud.commands[0].command, 4012u);
    EXPECT_EQ(hud.commands[0].text, "hello");
    EXPECT_EQ(hud.commands[1].text, "Rhea has 3");
    EXPECT_EQ(hud.commands[2].text, longFormat);
    // 299 characters and the terminator fill a buffer of 300; the rest of the 400 is dropped.
    EXPECT_EQ(hud.commands[3].text, std::string(299, 'y')) << "cut to the buffer";
    // The actor lives on this function's stack while the world goes on until teardown, so the
    // context must let go of it first.
    world.context.controlledActor = nullptr;
}

TEST_F(PlayerMessages, ADamageNotificationRaisesTheIndicatorAndIsNotHandled) {
    baseplayer_messages_test_HudActor hud(&world.context);
    world.context.controlledActor = &hud;
    world.context.effectsOn = 1;
    BYTE note[8] = {};
    // The note is the amount as a 32-bit value followed by four single bytes.
    baseplayer_messages_test_Put<std::int32_t>(note, -25);
    note[4] = 1;
    note[5] = 1;
    note[6] = 0;
    note[7] = 3;
    EXPECT_EQ(player->ProcessMessage(46, 8, note), 0);
    EXPECT_TRUE(hud.commands.empty()) << "the indicator is off";
    // The log line is written whether or not the indicator is on.
    EXPECT_NE(world.logs.ErrorLog().find("Damaged : -25"), std::string::npos);

    player->SetDamageIndicator(true);
    EXPECT_EQ(player->ProcessMessage(46, 8, note), 0);
    ASSERT_EQ(hud.commands.size(), 1u);
    EXPECT_EQ(hud.commands[0].command, 4024u);
    // The 20 bytes are a position in the first 12, the amount at 12 and the note's bytes from 16
    // on: 17 and 18 hold the 0 and the 3 that were at 6 and 7.
    ASSERT_EQ(hud.commands[0].bytes.size(), 20u);
    const BYTE* bytes = hud.commands[0].bytes.data();
    EXPECT_EQ(baseplayer_messages_test_Get<float>(bytes), player->GetPosition().X);
    // The height is only bounded from below, because the indicator may sit above the player's
    // feet.
    EXPECT_GE(baseplayer_messages_test_Get<float>(bytes + 4), player->GetPosition().Y);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(bytes + 12), -25);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(bytes[18], 3);
    world.context.effectsOn = 0;
    EXPECT_EQ(player->ProcessMessage(46, 8, note), 0);
    EXPECT_EQ(hud.commands.size(), 1u) << "only where effects show";
    world.context.controlledActor = nullptr;
}

// --- the player-state record

TEST_F(PlayerMessages, ThePlayerStateRecordRoundTripsStanding) {
    player->SetPosition(kvVector3{-310.5f, 12.25f, 40});
    player->SetView(-12.5f, 135.0f);
    player->SetControlBits(0x0060);
    BYTE record[PLAYERSTATE_SIZE];
    player->WritePlayerState(record);
    // 33 bytes: three leading bytes, the id at 3, the position at 7, pitch at 19, yaw at 23, one
    // more float at 27 and the control bits at 31.
    ASSERT_EQ(sizeof record, 33u);
    EXPECT_EQ(record[0], 30);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(baseplayer_messages_test_Get<std::uint32_t>(record + 3), baseplayer_messages_test_Id);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 7), -310.5f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 11), 12.25f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 15), 40.0f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 19), -12.5f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 23), 135.0f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(record + 27), 0.0f);
    EXPECT_EQ(baseplayer_messages_test_Get<std::uint16_t>(record + 31), 0x0060);

    PLAYERMOVESTATE state;
    // The move state is the record without its first 7 bytes, which leaves 26.
    ASSERT_TRUE(PLAYERMOVESTATE::Read(std::span<const BYTE>(record + 7, PLAYERMOVESTATE::Size), &state));
    baseplayer_messages_test_Player mirror(&world.context);
    mirror.SetMoveState(state);
    EXPECT_EQ(mirror.GetPosition().X, -310.5f);
    EXPECT_EQ(mirror.GetPosition().Y, 12.25f);
    EXPECT_EQ(mirror.GetPitch(), -12.5f);
    EXPECT_EQ(mirror.GetYaw(), 135.0f);
    EXPECT_EQ(mirror.GetControlBits(), 0x0060);
    EXPECT_FALSE(mirror.GetMoveFlags() & MOVEFLAG_SEATED);
    BYTE again[PLAYERSTATE_SIZE];
    // The id is in the first part of the record and not in the move state, so the copy needs it
    // set by hand before the two can be equal.
    mirror.SetId(baseplayer_messages_test_Id);
    mirror.WritePlayerState(again);
    EXPECT_EQ(std::memcmp(record, again, sizeof record), 0);

    // A short record is refused.
    PLAYERMOVESTATE untouched;
    untouched.input = 0x77;
    // One byte short of the 26: the read must fail before it writes anything into the state.
    EXPECT_FALSE(PLAYERMOVESTATE::Read(std::span<const BYTE>(record + 7, 25), &untouched));
    EXPECT_EQ(untouched.input, 0x77);

    // It goes out as 33 bytes with send byte 0x40 and delivery 4.
    player->SendPlayerInfo(9);
    ASSERT_EQ(sender.sent.size(), 1u);
    const testsupport::SentMessage expected{{9}, true, std::vector<BYTE>(record, record + 33), 0x40, 4};
    EXPECT_EQ(sender.sent[0], expected);
}

// A seated player sends the seat in the twelve bytes that otherwise hold the position, and the
// seated bit in the control word tells the reader which of the two it has.
TEST_F(PlayerMessages, TheSeatedMoveStateRoundTripsWithTheSeatInPlaceOfThePosition) {
    player->SetPosition(kvVector3{-310.5f, 12.25f, 40});
    player->SetSeat(seat->GetId(), 1);
    player->SetMoveFlags(MOVEFLAG_SEATED);
    player->SetView(5.0f, -90.0f);
    player->SetControlBits(0x0040);
    PLAYERMOVESTATE state;
    player->GetMoveState(&state);
    BYTE bytes[PLAYERMOVESTATE::Size];
    state.Write(bytes);
    const BYTE place[12] = {77, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, place, sizeof place), 0) << "seat id, index and 7 zero bytes";
    EXPECT_EQ(baseplayer_messages_test_Get<float>(bytes + 12), 5.0f);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(bytes + 16), -90.0f);
    // The seated bit 0x1000 is joined to the control bits 0x0040 on the way out and taken off
    // again on the way in.
    EXPECT_EQ(baseplayer_messages_test_Get<std::uint16_t>(bytes + 24), 0x1040);

    PLAYERMOVESTATE read;
    ASSERT_TRUE(PLAYERMOVESTATE::Read(bytes, &read));
    // A client takes the seat from the record. The server takes the seated flag, the view and the
    // bits, but keeps its own idea of which seat it is.
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        world.context.isServer = server ? 1 : 0;
        baseplayer_messages_test_Player mirror(&world.context);
        mirror.SetPosition(kvVector3{1, 2, 3});
        // Starts with no seat, so a server that wrongly took the record's would show 77.
        mirror.SetSeat(BASEPLAYER::NoSeat, BASEPLAYER::NoSeatIndex);
        mirror.SetMoveState(read);
        EXPECT_TRUE(mirror.GetMoveFlags() & MOVEFLAG_SEATED);
        EXPECT_EQ(mirror.GetControlBits(), 0x0040) << "the word without the seated bit";
        EXPECT_EQ(mirror.GetPitch(), 5.0f);
        EXPECT_EQ(mirror.GetYaw(), -90.0f);
        EXPECT_EQ(mirror.GetPosition().X, 1.0f) << "the position is not taken from a seat record";
        EXPECT_EQ(mirror.GetSeatActorId(), server ? BASEPLAYER::NoSeat : 77u);
        EXPECT_EQ(mirror.GetSeatIndex(), server ? BASEPLAYER::NoSeatIndex : 1);
        // On the server the seat was not taken, so only the client's copy can write the same bytes
        // again.
        if (!server) {
            PLAYERMOVESTATE back;
            mirror.GetMoveState(&back);
            BYTE again[PLAYERMOVESTATE::Size];
            back.Write(again);
            EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
        }
    }

    // ReadMoveState hands out the angles and the word and still takes the seat.
    world.context.isServer = 0;
    baseplayer_messages_test_Player reader(&world.context);
    // The position starts at 9 and stays there, since a seat record has none to give; the angles
    // start at 0 and must be filled.
    kvVector3 at{9, 9, 9}, angles{0, 0, 0};
    std::uint16_t input = 0;
    reader.ReadMoveState(read, &at, &angles, &input);
    EXPECT_EQ(at.X, 9.0f);
    EXPECT_EQ(angles.Y, -90.0f);
    EXPECT_EQ(input, 0x0040);
    EXPECT_EQ(reader.GetSeatActorId(), 77u);
    EXPECT_TRUE(reader.GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_EQ(reader.GetYaw(), 0.0f) << "not applied";
}

// --- seats

TEST_F(PlayerMessages, SittingOnTheTestSeatAndLeavingItEmptyHanded) {
    // The seat decides whether its rider is drawn; with 0 here the player has to hide on sitting
    // down.
    seat->seats[1].riderVisible = 0;
    // The seat has to name this player as its occupant, or GetSeatActor will not confirm it.
    seat->seats[1].occupant = baseplayer_messages_test_Id;
    player->SetWeapon(std::make_unique<testsupport::FakeWeapon>());
    ASSERT_TRUE(player->HasWeapon());
    player->SetView(-4.0f, 60.0f);
    player->SetNow(3.5f);
    BYTE enter[5] = {};
    // No actor has this id, so the message fails and the player must still be standing.
    baseplayer_messages_test_Put<std::uint32_t>(enter, 4242);
    EXPECT_EQ(player->ProcessMessage(145, 5, enter), 0) << "no such actor";
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);

    baseplayer_messages_test_Put<std::uint32_t>(enter, seat->GetId());
    enter[4] = 1;
    ASSERT_EQ(player->ProcessMessage(145, 5, enter), 1);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_EQ(player->GetSeatActorId(), 77u);
    EXPECT_EQ(player->GetSeatIndex(), 1);
    EXPECT_TRUE(player->IsHidden()) << "the seat hides its rider";
    EXPECT_FALSE(player->IsRiderVisible());
    // The view held on sitting down becomes the seat angles: pitch as X, yaw as Y.
    EXPECT_EQ(player->GetSeatAngles().X, -4.0f);
    EXPECT_EQ(player->GetSeatAngles().Y, 60.0f);
    ASSERT_FALSE(seat->asked.empty());
    EXPECT_EQ(seat->asked[0].code, WAMSG_SEATENTRY);
    EXPECT_EQ(seat->asked[0].seatIndex, 1);

    // The seat confirms the rider.
    BASEWORLDACTOR* found = nullptr;
    EXPECT_TRUE(player->GetSeatActor(&found));
    EXPECT_EQ(found, seat);
    // Asked afresh each time: once the seat names another rider the answer is false, though the
    // player still remembers the seat.
    seat->seats[1].occupant = 999;
    EXPECT_FALSE(player->GetSeatActor(&found)) << "someone else sits there";

    // 8025's seat answer while seated.
    BYTE query[8] = {};
    baseplayer_messages_test_Put<std::uint16_t>(query, 25);
    ASSERT_EQ(player->ProcessMessage(8025, 8, query), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(query + 4), 77);

    // Gets the player up: clears flag, seat id and index, shows the player again, and empties the
    // hand by changing to weapon 0.
    player->LeaveSeat();
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_EQ(player->GetSeatActorId(), BASEPLAYER::NoSeat);
    EXPECT_EQ(player->GetSeatIndex(), BASEPLAYER::NoSeatIndex);
    EXPECT_FALSE(player->IsHidden());
    ASSERT_EQ(player->changes.size(), 1u);
    EXPECT_EQ(player->changes[0].id, 0);
    // The change carries the player's own time, set to 3.5 above; the weapon was still in hand
    // when it was called.
    EXPECT_EQ(player->changes[0].time, 3.5f);
    EXPECT_TRUE(player->changes[0].hadWeapon);
    EXPECT_EQ(player->GetWeapon(), nullptr) << "the hand is empty";
    // Starts at 1, so the 0 read back has really been written.
    kvVector3 v{1, 1, 1};
    player->GetVelocity(&v);
    EXPECT_EQ(v.X, 0.0f);
    EXPECT_FALSE(player->GetSeatActor(&found));
    // A 5 is put where the answer goes, so the 0 is an answer and not a leftover.
    baseplayer_messages_test_Put<std::int32_t>(query + 4, 5);
    ASSERT_EQ(player->ProcessMessage(8025, 8, query), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<std::int32_t>(query + 4), 0);
}

TEST_F(PlayerMessages, TheSeatsDrawPlaceMovesTheSnapshotAndStartsItsMotion) {
    testsupport::TestSeat::Seat& place = seat->seats[0];
    place.position = kvVector3{100, 80, 40};
    place.angles = kvVector3{5, 170, 0};
    // With this flag the angles are taken as they stand, so the yaw of 170 appears unchanged in
    // the snapshot and in the seat angles.
    place.flags = SEATPLACE_ABSOLUTEANGLES;
    player->EnterSeat(seat, 0);
    ASSERT_TRUE(player->GetSeatPlace(2.0f));
    EXPECT_EQ(seat->asked.back().code, WAMSG_SEATDRAWPLACE);
    EXPECT_EQ(seat->asked.back().time, 2.0f);
    // Snapshot 0 is the current one, and the seat's place is written straight into it.
    INTERPKEY* current = player->GetSnapshot(0);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->position.X, 100.0f);
    EXPECT_EQ(current->angles[1], 170.0f);
    EXPECT_EQ(player->GetSeatAngles().Y, 170.0f);
    EXPECT_TRUE(player->IsRiderVisible());
    // Once the seat no longer answers there is no place to draw at, so the rider must not be drawn
    // either.
    seat->answers = false;
    EXPECT_FALSE(player->GetSeatPlace(2.1f));
    EXPECT_FALSE(player->IsRiderVisible());
}

TEST_F(PlayerMessages, TheViewTransformIsTheSeatsWhenSeatedElseTheEyes) {
    player->SetPosition(kvVector3{-300, 0, 0});
    player->SetView(0, 0);
    // A vector in the first 12 bytes and a transform of 48 behind it make the 60 bytes of the
    // message.
    BYTE view[60] = {};
    baseplayer_messages_test_Put(view, kvVector3{0, 0, 0});
    ASSERT_EQ(player->ProcessMessage(256, 60, view), 1);
    const auto standing = baseplayer_messages_test_Get<kvTransform>(view + 12);
    EXPECT_FLOAT_EQ(standing.Translation.X, -300.0f);
    // The player stands at height 0, so the eye's height above the feet is also its height in the
    // world.
    EXPECT_FLOAT_EQ(standing.Translation.Y, player->GetEyeHeight());
    EXPECT_FLOAT_EQ(standing.AX, 1.0f);

    kvTransform seatView{};
    seatView.AX = seatView.BY = seatView.CZ = 1.0f;
    seatView.Translation = kvVector3{1, 2, 3};
    seat->seats[1].view = seatView;
    player->EnterSeat(seat, 1);
    ASSERT_EQ(player->ProcessMessage(256, 60, view), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<kvTransform>(view + 12).Translation.Z, 3.0f);
    EXPECT_EQ(seat->asked.back().code, WAMSG_SEATVIEW);
    // A seated player has no view of its own to fall back on: if the seat is silent the message is
    // not handled.
    seat->answers = false;
    EXPECT_EQ(player->ProcessMessage(256, 60, view), 0);
}

// --- appearance commands

TEST_F(PlayerMessages, AppearanceCommandsReadAndWriteTheAppearanceBlobAndTheAttachments) {
    PLAYERAPPEARANCE look;
    look.modelIds = {7, 8, 9};
    look.selectors = {1, 2, 3};
    look.hues = {10, 20, 30};
    look.brightness = {40, 50, 60};
    BYTE blob[PLAYERAPPEARANCE::BlobSize];
    look.WriteBlob(blob);
    BASEAPPMGR* app = player->GetAppState();
    app->SetBlob(PlayerApp::BlobAppearance, blob, sizeof blob);

    BYTE record[17] = {5};
    ASSERT_EQ(player->ProcessMessage(8004, sizeof record, record), 1);
    // The sub-code and a spare byte come first, then the 15 bytes of the blob: three 16-bit model
    // ids, three selectors, three hues and three brightness values.
    const BYTE read[17] = {5, 0, 7, 0, 8, 0, 9, 0, 1, 2, 3, 10, 20, 30, 40, 50, 60};
    EXPECT_EQ(std::memcmp(record, read, sizeof read), 0);

    // 6 writes them back; 1 replaces only the model ids.
    record[0] = 6;
    // Byte 11 is the first hue. It is changed before the record goes back, so writing can be told
    // from leaving the blob alone.
    record[11] = 99;
    ASSERT_EQ(player->ProcessMessage(8004, sizeof record, record), 1);
    // Sent after the full write, so the hue of 99 and the old brightness show that only the model
    // ids were replaced.
    BYTE ids[8] = {1, 0, 21, 0, 22, 0, 23, 0};
    ASSERT_EQ(player->ProcessMessage(8004, sizeof ids, ids), 1);
    const BYTE* now = nullptr;
    WORD size = 0;
    app->GetBlob(PlayerApp::BlobAppearance, &now, &size);
    PLAYERAPPEARANCE back;
    ASSERT_TRUE(back.ReadBlob(std::span<const BYTE>(now, size)));
    EXPECT_EQ(back.modelIds, (std::array<std::uint16_t, 3>{21, 22, 23}));
    EXPECT_EQ(back.hues[0], 99);
    EXPECT_EQ(back.brightness[2], 60);

    // 11 writes the attachments, 10 reads them.
    BYTE attach[10] = {11, 0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
    ASSERT_EQ(player->ProcessMessage(8004, sizeof attach, attach), 1);
    // 0xFFFF comes back as 65535 and not as -1: the attachments are unsigned, and a float holds
    // that number exactly.
    EXPECT_EQ(app->GetValue(PlayerApp::ValueAttachment0 + 3), 65535.0f);
    BYTE readAttach[10] = {10};
    ASSERT_EQ(player->ProcessMessage(8004, sizeof readAttach, readAttach), 1);
    EXPECT_EQ(std::memcmp(readAttach + 2, attach + 2, 8), 0);

    // Flags and values.
    BYTE flag[3] = {7, 1, 0};
    // Only two of the three bytes are passed: the sub-code and the flag's new state. Sub-code 8
    // reads the same flag back into its second byte.
    player->ProcessMessage(8004, 2, flag);
    BYTE ask[2] = {8, 0};
    player->ProcessMessage(8004, 2, ask);
    EXPECT_EQ(ask[1], 1);
    BYTE values[3] = {4, 6, 200};
    player->ProcessMessage(8004, 3, values);
    EXPECT_EQ(app->GetValue(6), 6.0f);
    EXPECT_EQ(app->GetValue(7), 200.0f);

    // A record too short for its sub-code changes nothing.
    app->CommitChanges();
    BYTE shortOne[5] = {6, 0, 1, 0, 2};
    player->ProcessMessage(8004, sizeof shortOne, shortOne);
    EXPECT_FALSE(app->HasChanges());

    // Without a blob, 5 gives 15 zero bytes.
    app->SetBlob(PlayerApp::BlobAppearance, nullptr, 0);
    BYTE empty[17];
    std::memset(empty, 0xEE, sizeof empty);
    empty[0] = 5;
    ASSERT_EQ(player->ProcessMessage(8004, sizeof empty, empty), 1);
    // Bytes 2 to 16 are the 15 of the blob; they must be zeroed and not left as they were.
    for (int i = 2; i < 17; ++i) EXPECT_EQ(empty[i], 0) << i;
}

TEST_F(PlayerMessages, FadeOutRemovesAndSinksTheDead) {
    EXPECT_EQ(player->ProcessMessage(8007, 0, nullptr), 1);
    EXPECT_EQ(player->GetFadeState(), PlayerFade::Out | PlayerFade::Remove);
    EXPECT_EQ(player->GetFadeTime(), 1.5f);
    player->SetDead(true);
    EXPECT_EQ(player->ProcessMessage(8007, 0, nullptr), 1);
    // Death adds the sinking to the same fade; calling it a second time does not take the other
    // two bits away.
    EXPECT_EQ(player->GetFadeState(), PlayerFade::Out | PlayerFade::Remove | PlayerFade::Sink);
}

TEST_F(PlayerMessages, PositionAndVelocityGoInAndOut) {
    // Far above the place that is set next. Keeping the higher of the two would leave 500, so 20
    // shows that the peak is assigned.
    player->SetFallPeak(500.0f);
    BYTE v[12];
    baseplayer_messages_test_Put(v, kvVector3{-280, 20, 4});
    ASSERT_EQ(player->ProcessMessage(11, 12, v), 1);
    EXPECT_EQ(player->GetPosition().X, -280.0f);
    EXPECT_EQ(player->GetFallPeak(), 20.0f) << "a set position is the new fall peak";
    baseplayer_messages_test_Put(v, kvVector3{3, 4, 5});
    ASSERT_EQ(player->ProcessMessage(13, 12, v), 1);
    BYTE out[12] = {};
    // 12 reads the velocity that 13 set and 10 reads the position that 11 set; all four use a
    // record of just the vector.
    ASSERT_EQ(player->ProcessMessage(12, 12, out), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(out + 4), 4.0f);
    ASSERT_EQ(player->ProcessMessage(10, 12, out), 1);
    EXPECT_EQ(baseplayer_messages_test_Get<float>(out), -280.0f);
    BYTE dead = 7;
    ASSERT_EQ(player->ProcessMessage(25, 1, &dead), 1);
    EXPECT_EQ(dead, 0);
}

// The drone double answers only its own sizes.
TEST(PlayerMessagesDoubles, TheTestDroneAnswersItsQuestionsAtTheirSizes) {
    // The owner is an address with nothing behind it, which is enough because it is only handed
    // back and compared.
    testsupport::TestDrone drone(nullptr, 40, reinterpret_cast<BASEWORLDACTOR*>(0x10));
    BYTE answer = 0;
    EXPECT_EQ(drone.ProcessMessage(12000, 1, &answer), 1);
    EXPECT_EQ(answer, 1);
    BASEWORLDACTOR* owner = nullptr;
    EXPECT_EQ(drone.ProcessMessage(8026, 8, &owner), 1);
    EXPECT_EQ(owner, reinterpret_cast<BASEWORLDACTOR*>(0x10));
    EXPECT_EQ(drone.ProcessMessage(8026, 4, &owner), 0);
    BYTE applier[20] = {};
    EXPECT_EQ(drone.ProcessMessage(42, 20, applier), 0) << "silent unless told";
}

}  // namespace

// A client's session and a host's on 127.0.0.1: the collection request and the
// player-state record arrive as the bytes the player wrote.
TEST(PlayerMessagesSession, TheServersSessionReceivesTheCollectionRequestAndThePlayerState) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    // A fatal failure inside a helper returns only from the helper, so this wrapper is needed to
    // end the test as well.
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    baseplayer_messages_test_Player player(&sessions.clientContext);
    // The player takes the id its session was given, so the messages carry the number of the
    // connected client.
    player.SetId(sessions.client.GetConnectionId());
    player.Init(0, 0, PLAYERAPPEARANCE{});
    player.SetPosition(kvVector3{10, 20, 30});
    testsupport::TestWorldItem item(nullptr, 0x0102);
    BYTE request[24] = {};
    baseplayer_messages_test_Put<std::uint32_t>(request + 8, 0x0A0B0C0Du);
    BASEWORLDACTOR* it = &item;
    baseplayer_messages_test_Put(request + 16, it);
    ASSERT_EQ(player.ProcessMessage(1, sizeof request, request), 1);
    // Sent second. The checks below rely on the two messages arriving in this order.
    player.SendPlayerInfo(BASEPLAYER::ServerStation);
    // Sending only queues; the messages leave the client here and the server has to be polled
    // until both are in.
    ASSERT_TRUE(sessions.client.FlushSend());
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 2; }))
        << "the messages never came";
    const auto messages = serverScreen.Messages();
    ASSERT_EQ(messages.size(), 2u);
    const BYTE number = static_cast<BYTE>(sessions.client.GetConnectionId() & 0xFF);
    EXPECT_EQ(messages[0].station, sessions.ClientStation());
    // The same twelve bytes as in the recorded test, with this item's id 0x0102 as 02 01 00 00.
    // The second byte of the number is expected to be 0, so the number must be below 256.
    EXPECT_EQ(messages[0].bytes, (std::vector<BYTE>{21, number, 0, 17, 0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x01, 0, 0}));
    BYTE state[PLAYERSTATE_SIZE];
    // Nothing has moved the player since the send, so writing the record again gives the bytes
    // that went out.
    player.WritePlayerState(state);
    EXPECT_EQ(messages[1].bytes, std::vector<BYTE>(state, state + sizeof state));
    EXPECT_TRUE(item.asked.empty());
    // Closed while both receivers are still alive; they are declared after the sessions and so are
    // destroyed first.
    sessions.Close();
}

// --- the appearance of a character definition

class PlayerCharacterAppearance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        // The other tables get their headers only. All files must be complete before the database
        // is created, since that is when they are read.
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        testfiles::WriteFile(work_ / "definitions" / "Characters.csv",
                             "EntryId,Enabled,Name,ModelId,HeadTextureId,TorsoTextureId,LegTextureId,Hue,Brightness,"
                             "HeadModelId,TorsoModelId,LegModelId,AttachedClothIds\n"
                             "4,1,Whole,12,101,102,103,40,70,1,2,3,\"7,8,9,10,11\"\n"
                             "5,1,Parts,-1,201,202,203,41,71,21,22,23,\"30\"\n");
        Def::CreateDatabase();
    }
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::GameLogFolder work_;
};

TEST_F(PlayerCharacterAppearance, TheRowGivesModelsTexturesTintsAndTheFirstFourAttachments) {
    struct Case {
        const char* name;
        std::int32_t id;
        std::array<std::uint16_t, 3> models, textures;
        BYTE hue, brightness;
        std::array<std::uint16_t, 4> attachments;
    };
    const Case cases[] = {
        {"whole body", 4, {12, 0, 0}, {101, 102, 103}, 40, 70, {7, 8, 9, 10}},
        {"parts", 5, {21, 22, 23}, {201, 202, 203}, 41, 71, {30, 0, 0, 0}},
        {"unknown: the starting values, the texture ids left", 6, {0, 0, 0}, {0xAAAA, 0xAAAA, 0xAAAA}, 255, 0,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLAYERAPPEARANCE look;
        // Fillings no row contains: they show which fields are written for a known id and which
        // are left for an unknown one.
        look.textureIds.fill(0xAAAA);
        look.selectors.fill(9);
        BuildAppearanceFromCharacterDef(c.id, &look);
        // A model id of 0 or more, here 12, stands for the whole body and the three part ids of
        // the row are ignored; -1 makes the parts count.
        EXPECT_EQ(look.modelIds, c.models);
        EXPECT_EQ(look.textureIds, c.textures);
        EXPECT_EQ(look.selectors, (std::array<BYTE, 3>{0, 0, 0}));
        EXPECT_EQ(look.hues, (std::array<BYTE, 3>{c.hue, c.hue, c.hue}));
        EXPECT_EQ(look.brightness, (std::array<BYTE, 3>{c.brightness, c.brightness, c.brightness}));
        // Row 4 lists five attachments and the fifth is dropped; row 5 lists one and the other
        // three places are 0.
        EXPECT_EQ(look.attachments, c.attachments);
    }
}
