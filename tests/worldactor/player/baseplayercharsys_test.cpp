// The player's character-system share: its message table, its frame (posture and jump
// experience, the aim state and the lock, exhaustion, the health and damage reports,
// the character system's own update), damage entries, health from the server, respawn
// stations, the character lists and texts, the faction, using objects (with the
// control message over a loopback session) and the ray filter.
#include "worldactor/player/baseplayercharsys.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "kelvara/baseclient.h"
#include "tests/support/charactertables.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/forcesworld.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/tempfolder.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"

namespace {

// Reads a T out of a recorded message. memcpy is used because a field may sit at an unaligned
// offset. A message too short for the field gives a zero T instead of a read past its end, so an
// expected 0 proves nothing about the length; where that matters the tests check the size as well.
template <typename T>
T baseplayercharsys_test_Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The same read from a raw block, with no length to check against: the caller must know that at +
// sizeof(T) lies inside the block. The scripted answers below therefore test the size they are
// given before they read.
template <typename T>
T baseplayercharsys_test_Get(const void* block, std::size_t at) {
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(block) + at, sizeof value);
    return value;
}

// T decides how many bytes are written, so callers name it. Put<std::int16_t>(block, 2, 1000)
// touches bytes 2 and 3 only; left to deduction the literal would be an int and would run over
// four bytes.
template <typename T>
void baseplayercharsys_test_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<BYTE*>(block) + at, &value, sizeof value);
}

// A controlled player with the share's state opened up, that answers the dead query
// and message 147 as told.
class baseplayercharsys_test_Player : public PLAYERBASE {
public:
    // BASEPLAYER is a virtual base, so the most derived class has to construct it. Without it in
    // this list its default constructor would be called for, and the context given to PLAYERBASE
    // would not reach it.
    explicit baseplayercharsys_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {}

    // Notes the code first and then decides who answers. The two scripted codes end here; the rest
    // goes straight to BASEPLAYER's version by a qualified call, so nothing comes back into this
    // override.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        asked.push_back(code);
        // There are three states: with answersDead off the query goes on to BASEPLAYER, with it on
        // deadAnswer 0 is an answered "alive", and any other byte is "dead". A block that is not
        // one byte long is not written to.
        if (code == 25 && size == 1 && answersDead) {
            *static_cast<BYTE*>(data) = deadAnswer;
            return 1;
        }
        // Claims the message without writing to the block, so the asker goes on with whatever it
        // had put there. That is how a player that answers but gives no number is played; the
        // numbered player further down does write one.
        if (code == 147) return answers147 ? 1 : 0;
        return BASEPLAYER::ProcessMessage(code, size, data);
    }

    std::vector<std::uint32_t> asked;
    bool answersDead = false;
    BYTE deadAnswer = 0;
    // On by default, so that a request for a missing respawn station gets past the player and on
    // to the screen. Switched off, the request ends before the screen is asked anything.
    bool answers147 = true;

    using BASEPLAYERCHARSYS::aimState;
    using BASEPLAYERCHARSYS::aimValue;
    using BASEPLAYERCHARSYS::ammoCount;
    using BASEPLAYERCHARSYS::currentTime;
    using BASEPLAYERCHARSYS::faction;
    using BASEPLAYERCHARSYS::flags;
    using BASEPLAYERCHARSYS::gamemasterRank;
    using BASEPLAYERCHARSYS::healthChanged;
    using BASEPLAYERCHARSYS::heightBand;
    using BASEPLAYERCHARSYS::hitExperience;
    using BASEPLAYERCHARSYS::hitExperienceSeconds;
    using BASEPLAYERCHARSYS::weaponType;
    using BASEPLAYERCHARSYS::lastHealthReport;
    using BASEPLAYERCHARSYS::lockMemoryIds;
    using BASEPLAYERCHARSYS::lockMemoryTimes;
    using BASEPLAYERCHARSYS::lockMemoryValues;
    using BASEPLAYERCHARSYS::lockMode;
    using BASEPLAYERCHARSYS::lockValue;
    using BASEPLAYERCHARSYS::logLevel;
    using BASEPLAYERCHARSYS::MaxTarget;
    using BASEPLAYERCHARSYS::maxRange;
    using BASEPLAYERCHARSYS::MinTarget;
    using BASEPLAYERCHARSYS::previousLockValue;
    using BASEPLAYERCHARSYS::relativeDistance;
    using BASEPLAYERCHARSYS::reportBytes;
    using BASEPLAYERCHARSYS::reportPending;
    using BASEPLAYERCHARSYS::reportSums;
    using BASEPLAYERCHARSYS::reportTimer;
    using BASEPLAYERCHARSYS::shotImpulse;
    using BASEPLAYERCHARSYS::shotImpulseSum;
    using BASEPLAYERCHARSYS::spreadMode;
    using BASEPLAYERCHARSYS::stamina;
    using BASEPLAYERCHARSYS::targetDistance;
    using BASEPLAYERCHARSYS::targetDistanceSquared;
    using BASEPLAYERCHARSYS::targetId;
    using BASEPLAYERCHARSYS::TargetSpeed;
    using BASEPLAYERCHARSYS::teamCount;
    using BASEPLAYERCHARSYS::teamIds;
    using BASEPLAYERCHARSYS::Receive;
    using BASEPLAYERCHARSYS::Update;

    // The five health values as message 186 reads them.
    std::array<std::int16_t, 5> Health() {
        // Goes through message 186 and not through the fields, so negative values that are stored
        // show up here as 0. The block is five 16-bit values, 10 bytes, and each call also checks
        // that the message is handled.
        std::array<std::int16_t, 5> out{};
        EXPECT_TRUE(Receive(186, sizeof out, out.data()));
        return out;
    }
    // Stamina through message 133.
    void SetStamina(std::int16_t value) {
        // Byte 0 is the kind, 2 for stamina, byte 1 is unused here and the value starts at byte 2.
        // A failed ASSERT leaves only this helper: the test that called it runs on with the old
        // stamina.
        BYTE block[4] = {2};
        baseplayercharsys_test_Put<std::int16_t>(block, 2, value);
        ASSERT_TRUE(Receive(133, sizeof block, block));
    }
};

// A client screen that writes down the local messages it gets, lets a test answer them
// and hands the rest to the base client.
class baseplayercharsys_test_Screen : public BASECLIENT {
public:
    // A message as it came in. The bytes are a copy, since the sender's block may be gone once
    // Receive returns. Pointers inside the copy are just values to compare; what they pointed to
    // may no longer exist.
    struct Got {
        std::uint32_t id;
        std::vector<BYTE> bytes;
    };
    using Answer = std::function<bool(std::uint32_t size, void* data)>;

    explicit baseplayercharsys_test_Screen(HOSTCONTEXT* host) : BASECLIENT(host) {}
    int Notify(BYTE, void*, int) override { return 0; }
    // The message is written down before anything answers it, so the record shows the request and
    // not the reply written into the same block. A scripted answer comes next, and the base client
    // is asked only if there is none for this id.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        Got got{id, {}};
        if (data && size > 0) got.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        // This block carries two text pointers, at 8 and 16. The texts are copied now, while the
        // sender still holds them. A null pointer is kept as "(null)", so a test can tell it from
        // an empty text.
        if (id == 6033 && data && size == 24) {
            const char* first = baseplayercharsys_test_Get<const char*>(data, 8);
            const char* second = baseplayercharsys_test_Get<const char*>(data, 16);
            texts.push_back(first ? first : "(null)");
            texts.push_back(second ? second : "(null)");
        }
        got_.push_back(std::move(got));
        auto answer = answers.find(id);
        // An entry in the map has the last word even when it returns false; the base client is not
        // tried afterwards. To give an id back to the base client, erase its entry: an empty
        // function left in the map would throw when called.
        if (answer != answers.end()) return answer->second(size, data);
        return BASECLIENT::Receive(id, size, data);
    }
    // Returns copies in the order of arrival, so a result taken before Clear stays good after it.
    std::vector<Got> With(std::uint32_t id) const {
        std::vector<Got> out;
        for (const Got& g : got_)
            if (g.id == id) out.push_back(g);
        return out;
    }
    // The whole sequence of ids. Comparing it with an expected list checks the order of the
    // questions and also that none came in between.
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> out;
        for (const Got& g : got_) out.push_back(g.id);
        return out;
    }

    // Forgets what was recorded but keeps the scripted answers, so one script can serve several
    // calls.
    void Clear() {
        got_.clear();
        texts.clear();
    }

    std::map<std::uint32_t, Answer> answers;
    std::vector<std::string> texts;

private:
    std::vector<Got> got_;
};

// The player number is the low 10 bits: 0x12C05 & 0x3FF = 5. The bits above are set on purpose in
// the checks, since messages that carry the number show 05 00 and those that carry the full id
// show 05 2C 01 00.
constexpr std::uint32_t baseplayercharsys_test_Id = 0x00012C05u;  // player number 5

// A player with its character system in a plain context, under a log folder (the share's
// lines go to the error log) with definitions of the test's own: setting 263 is 2 and
// factions 7 and 8 stand 250 and -40 towards faction 3.
class CharSysShare : public ::testing::Test {
protected:
    // The order matters. The base folder is moved first, the definition files are written into it,
    // then the database is built from them, and the player comes last because its character system
    // needs the definitions.
    void SetUp() override {
        oldBase = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        testfiles::WriteSampleCharacterTables(logs / "definitions");
        // These two tables are written after the header-only set so that their rows are what the
        // database finds. A setting of 2 instead of 1 makes a forgotten factor visible in the
        // speed test, and 250 lies above the cap of 100 for standings.
        testfiles::WriteFile(logs / "definitions" / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n263,1,SpeedScale,2\n");
        testfiles::WriteFile(logs / "definitions" / "FactionStandings.csv",
                             "EntryId,Enabled,OtherFactionId,Standing\n7,1,3,250\n8,1,3,-40\n");
        ASSERT_NO_THROW(Def::CreateDatabase());
        // Has to be in the context before the player is made: the player finds the sender through
        // its context, and what it sends ends up in the sender's list.
        context.sessionManager = &sender;
        Make();
    }
    // Undoes SetUp backwards: the player goes while the definitions still exist, then the
    // database, then the base folder is put back. cs points into the player and is dead after the
    // first line.
    void TearDown() override {
        player.reset();
        Def::DestroyDatabase();
        SetBaseFolder(oldBase.string());
    }
    // Replaces the player, if there is one, and fetches cs again, because the old pointer died
    // with the old player. The id is set before the character system is made, so that the system
    // meets the player under its final id.
    void Make() {
        player = std::make_unique<baseplayercharsys_test_Player>(&context);
        player->SetId(baseplayercharsys_test_Id);
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->CreateCharSystem(player.get());
        cs = TestCharSystem(player->GetCharSystem());
        ASSERT_NE(cs, nullptr);
        // The record's first recalculation tells the player its values; done here, the
        // values a test gives the player afterwards stay.
        cs->RecalcCharacter();
    }
    // The character system's record of one message id since the last ClearReceived, as copies. A
    // test that counts messages from a certain point has to clear first.
    std::vector<CHARSYSMESSAGE> Sent(std::int32_t id) const { return cs->ReceivedWithId(id); }
    // The experience messages (kind at 4, amount at 12) in order.
    std::vector<std::pair<std::uint32_t, float>> Experience() const {
        // The order is the order of booking, which the jump test relies on: the jump's entry comes
        // before the posture's entry of the same frame.
        std::vector<std::pair<std::uint32_t, float>> out;
        for (const CHARSYSMESSAGE& m : Sent(10))
            out.emplace_back(baseplayercharsys_test_Get<std::uint32_t>(m.data, 4),
                             baseplayercharsys_test_Get<float>(m.data, 12));
        return out;
    }

    testfiles::LogFolder logs;
    std::filesystem::path oldBase;
    // Zeroed, so neither the client nor the server flag is set: a test starts offline and switches
    // roles by setting these flags, which the player reads at the time of each call.
    HOSTCONTEXT context{};
    testsupport::RecordingSender sender;
    // Declared after the context and the sender, so it is destroyed before them should TearDown
    // not have released it.
    std::unique_ptr<baseplayercharsys_test_Player> player;
    TESTCHARSYSTEM* cs = nullptr;
};

// --- the message table

TEST_F(CharSysShare, FullHealthSplitsIntoTheZonesAndIsLogged) {
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Share"));
    player->SetObjectLog(log);
    struct Case {
        std::int16_t value;
        std::array<std::int16_t, 5> health;  // head, torso, legs, full, fifth
    };
    // The zones are 35, 45 and 20 percent, each cut down to a whole number. 99 gives 34.65, 44.55
    // and 19.8, stored as 34, 44 and 19. They add up to 97, so the full value is kept on its own
    // and must not be rebuilt from the zones; at 1 all three zones are 0.
    const Case cases[] = {{1000, {350, 450, 200, 1000, 0}}, {99, {34, 44, 19, 99, 0}}, {1, {0, 0, 0, 1, 0}}};
    for (const Case& c : cases) {
        BYTE block[4] = {0};
        baseplayercharsys_test_Put<std::int16_t>(block, 2, c.value);
        EXPECT_TRUE(player->Receive(133, sizeof block, block));
        EXPECT_EQ(player->Health(), c.health) << c.value;
    }
    // Kind 2 is the stamina, other kinds change nothing.
    BYTE stamina[4] = {2};
    baseplayercharsys_test_Put<std::int16_t>(stamina, 2, 17);
    EXPECT_TRUE(player->Receive(133, sizeof stamina, stamina));
    EXPECT_EQ(player->stamina, 17);
    BYTE other[4] = {1};
    baseplayercharsys_test_Put<std::int16_t>(other, 2, 500);
    EXPECT_TRUE(player->Receive(133, sizeof other, other));
    EXPECT_EQ(player->Health(), (std::array<std::int16_t, 5>{0, 0, 0, 1, 0}));
    EXPECT_EQ(player->stamina, 17);
    // Closed before the file is read, so that the lines are in it. The zones are printed after the
    // cut: 34.000 and not 34.650.
    log->Close();
    const std::string text = testfiles::ReadFile(logs / "logs" / "Share_00.log");
    EXPECT_NE(text.find("Character System: Health update! Full: 1000.000 (Head 350.000 - Torso 450.000 - Legs 200.000)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Full: 99.000 (Head 34.000 - Torso 44.000 - Legs 19.000)"), std::string::npos) << text;
}

TEST_F(CharSysShare, HealthFromTheCharacterSystemIsStoredAndReadWithoutNegatives) {
    // Five values arrive in the order head, torso, legs, full, fifth. The two negative ones read
    // back as 0 and do not disturb their neighbours.
    std::int16_t values[5] = {-5, 10, -1, 20, 7};
    EXPECT_TRUE(player->Receive(183, sizeof values, values));
    EXPECT_EQ(player->Health(), (std::array<std::int16_t, 5>{0, 10, 0, 20, 7}));
    // Values from the server keep their sign; 186 reads them as 0 all the same.
    player->SetHealthFromServer(-3, 4, -32768, 8, -1);
    EXPECT_EQ(player->Health(), (std::array<std::int16_t, 5>{0, 4, 0, 8, 0}));
}

TEST_F(CharSysShare, AmmunitionIsUsedOnlyWhenThereIsEnough) {
    std::uint16_t ammo = 10;
    ASSERT_TRUE(player->Receive(132, sizeof ammo, &ammo));
    // The character system gives its verdict on a shot in byte 16 of its 20-byte message. The
    // answer is scripted before the refused calls too, so an empty record there shows that the
    // share did not ask, not that nobody answered.
    cs->SetAnswer(26, [](std::int32_t size, void* data) {
        if (size == 20) static_cast<BYTE*>(data)[16] = 1;
        return true;
    });
    // One use request: the count at 0, two floats at 4 and 8, the rounds left at 12 and the result
    // byte at 16, 17 bytes in all. The two output fields start with junk, so a field that is not
    // written shows up.
    auto use = [&](std::int32_t count) {
        std::array<BYTE, 17> block{};
        baseplayercharsys_test_Put<std::int32_t>(block.data(), 0, count);
        baseplayercharsys_test_Put<float>(block.data(), 4, 1.5f);
        baseplayercharsys_test_Put<float>(block.data(), 8, 2.5f);
        baseplayercharsys_test_Put<std::uint32_t>(block.data(), 12, 0xDEADBEEF);
        block[16] = 7;
        EXPECT_TRUE(player->Receive(260, sizeof block, block.data()));
        return block;
    };
    // One more than is loaded, a negative count, and 65535, which has the same low 16 bits as -1.
    // The count must be compared as a signed 32-bit number: -1 must neither pass as "less than 10"
    // nor add a round. The rounds left are reported even for a refusal.
    for (std::int32_t count : {11, -1, 65535}) {
        const auto refused = use(count);
        EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(refused.data(), 12), 10u) << count;
        EXPECT_EQ(refused[16], 0) << count;
    }
    EXPECT_TRUE(Sent(26).empty());
    std::uint16_t left = 0;
    EXPECT_TRUE(player->Receive(259, sizeof left, &left));
    EXPECT_EQ(left, 10);

    const auto used = use(4);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(used.data(), 12), 6u);
    EXPECT_EQ(used[16], 1) << "the character system's answer";
    const auto sent = Sent(26);
    ASSERT_EQ(sent.size(), 1u);
    // The two floats change places on the way: the one at 8 in the request stays at 8, the one at
    // 4 moves to 12. Byte 16 is 0 because the message is recorded before the answer is written
    // into it.
    std::vector<std::uint8_t> expected(20, 0);
    baseplayercharsys_test_Put<std::int32_t>(expected.data(), 4, 4);
    baseplayercharsys_test_Put<float>(expected.data(), 8, 2.5f);
    baseplayercharsys_test_Put<float>(expected.data(), 12, 1.5f);
    EXPECT_EQ(sent[0].data, expected);

    // Refused or unanswered, the result byte stays 0 and the shot costs no round.
    for (bool answered : {true, false}) {
        // In the first round the character system handles the message but leaves byte 16 at 0, in
        // the second it does not handle it at all. Both count as a refusal: the byte decides, not
        // the return value alone.
        cs->SetAnswer(26, answered ? TESTCHARSYSTEM::Answer([](std::int32_t, void*) { return true; }) : nullptr);
        const auto refused = use(6);
        EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(refused.data(), 12), 6u) << answered;
        EXPECT_EQ(refused[16], 0) << answered;
        EXPECT_EQ(player->ammoCount, 6) << answered;
    }
    cs->SetAnswer(26, [](std::int32_t, void* data) {
        static_cast<BYTE*>(data)[16] = 1;
        return true;
    });
    // Six of six: a count equal to what is left is allowed, and the counter ends at exactly 0.
    const auto last = use(6);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(last.data(), 12), 0u) << "the last rounds can go";
    EXPECT_EQ(last[16], 1);
    EXPECT_EQ(player->ammoCount, 0);
}

TEST_F(CharSysShare, TheAmmoQueryIsLoggedAboveLogLevelTwo) {
    std::uint16_t ammo = 42, out = 0;
    ASSERT_TRUE(player->Receive(132, sizeof ammo, &ammo));
    EXPECT_TRUE(player->Receive(259, sizeof out, &out));
    EXPECT_EQ(out, 42);
    EXPECT_EQ(logs.ErrorLog().find("Ammo 42"), std::string::npos) << "log level 2";
    // The level is taken from the block, yet the return value is the character system's, which has
    // no answer scripted here. A false result from 6100 therefore does not mean that the level was
    // not set.
    BYTE level = 3;
    EXPECT_FALSE(player->Receive(6100, 1, &level)) << "passed on";
    EXPECT_EQ(player->logLevel, 3);
    EXPECT_TRUE(player->Receive(259, sizeof out, &out));
    EXPECT_NE(logs.ErrorLog().find("Ammo 42"), std::string::npos);
    // 6100 goes on to the character system unchanged, with or without a block.
    EXPECT_FALSE(player->Receive(6100, 0, nullptr));
    EXPECT_EQ(player->logLevel, 3);
    const auto sent = Sent(6100);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].data, (std::vector<std::uint8_t>{3}));
    EXPECT_FALSE(sent[1].hadData);
}

TEST_F(CharSysShare, FactionRelationsAreCappedAndTheRankRuleClearsTheAnswerFirst) {
    struct Case {
        const char* name;
        BYTE ownFaction;
        bool table;
        BYTE rank;
        bool csAnswers;
        std::int32_t asked;
        bool handled;
        std::int16_t answer;  // the block starts with 55
    };
    // The order of the rules: with a faction of its own the player looks in the table, without one
    // it asks the character system. A rank above 20 sets the answer to 0 before either is tried,
    // so an unanswered query leaves 0 at rank 21 and the caller's 55 at rank 20.
    const Case cases[] = {
        {"standing 250 is capped at 100", 3, true, 0, false, 7, true, 100},
        {"standing -40", 3, true, 0, false, 8, true, -40},
        {"no standing", 3, true, 0, false, 9, true, 0},
        {"no table", 3, false, 0, false, 7, false, 55},
        {"no table, rank 21", 3, false, 21, false, 7, false, 0},
        {"no table, rank 20", 3, false, 20, false, 7, false, 55},
        {"no faction: the character system answers", 0, true, 0, true, 7, true, -12},
        {"no faction, no answer", 0, true, 0, false, 7, false, 55},
        {"no faction, no answer, rank 50", 0, true, 50, false, 7, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player is not given the table: it is made on the shared context and lives for one
        // round. The cases without a table depend on it being gone again when the round before
        // them ends.
        std::unique_ptr<FACTIONTABLE> table = c.table ? std::make_unique<FACTIONTABLE>(&context) : nullptr;
        player->faction = c.ownFaction;
        player->gamemasterRank = c.rank;
        cs->ClearReceived();
        cs->SetAnswer(100, c.csAnswers ? TESTCHARSYSTEM::Answer([](std::int32_t size, void* data) {
            if (size == 12) baseplayercharsys_test_Put<std::int16_t>(data, 8, -12);
            return true;
        })
                                       : TESTCHARSYSTEM::Answer());
        BYTE block[8] = {};
        baseplayercharsys_test_Put<std::int32_t>(block, 0, c.asked);
        baseplayercharsys_test_Put<std::int16_t>(block, 4, 55);
        EXPECT_EQ(player->Receive(109, sizeof block, block), c.handled);
        EXPECT_EQ(baseplayercharsys_test_Get<std::int16_t>(block, 4), c.answer);
        const auto sent = Sent(100);
        // The character system is asked only for a player without a faction. With one, a missing
        // table ends the query and does not fall back to message 100.
        if (c.ownFaction == 0) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].size, 12);
            EXPECT_EQ(baseplayercharsys_test_Get<std::int32_t>(sent[0].data, 4), c.asked);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // The block is 8 bytes, and a longer one is refused just as a shorter one is.
    BYTE wrong[9] = {};
    EXPECT_FALSE(player->Receive(109, sizeof wrong, wrong));
}

TEST_F(CharSysShare, OwnFactionValueAndFactionByte) {
    std::int16_t value = 33;
    EXPECT_FALSE(player->Receive(110, sizeof value, &value)) << "unanswered";
    EXPECT_EQ(value, 33);
    // Asking message 100 for id 0 is how the share gets the player's own value; the script refuses
    // other ids, so a wrong id would leave 33 in place.
    cs->SetAnswer(100, [](std::int32_t size, void* data) {
        if (size != 12 || baseplayercharsys_test_Get<std::int32_t>(data, 4) != 0) return false;
        baseplayercharsys_test_Put<std::int16_t>(data, 8, -70);
        return true;
    });
    EXPECT_TRUE(player->Receive(110, sizeof value, &value));
    EXPECT_EQ(value, -70);

    player->SetFaction(9, 1234);
    // The faction is kept as one byte and handed out as 32 bits. Starting from -1 shows that the
    // upper three bytes are written as well.
    std::int32_t own = -1;
    EXPECT_TRUE(player->Receive(111, sizeof own, &own));
    EXPECT_EQ(own, 9);
}

// Switching on multiplies the aim limits by 1.5 and the speed by 0.1, and switching off divides by
// the same factors: 7.3 becomes 10.95 and then 7.3 again. The way back is not exact in floats,
// hence the comparisons with tolerance. Switching on also drops the aim state and the target.
TEST_F(CharSysShare, TheScopeScalesTheAimAndTakesItBack) {
    player->MinTarget = 7.3f;
    player->MaxTarget = 41.9f;
    player->TargetSpeed = 1.7f;
    player->aimState = 0.6f;
    player->targetDistance = 300.0f;
    player->targetDistanceSquared = 90000.0f;
    player->targetId = 77;
    BYTE on = 1, off = 0;
    EXPECT_TRUE(player->Receive(231, 1, &on));
    EXPECT_FLOAT_EQ(player->MinTarget, 7.3f * 1.5f);
    EXPECT_FLOAT_EQ(player->MaxTarget, 41.9f * 1.5f);
    EXPECT_FLOAT_EQ(player->TargetSpeed, 1.7f * 0.1f);
    EXPECT_EQ(player->aimState, 0.0f);
    EXPECT_EQ(player->targetDistance, 0.0f);
    EXPECT_EQ(player->targetDistanceSquared, 0.0f);
    EXPECT_EQ(player->targetId, charsys_share::NoTarget);
    EXPECT_TRUE(player->Receive(231, 1, &off));
    EXPECT_FLOAT_EQ(player->MinTarget, 7.3f);
    EXPECT_FLOAT_EQ(player->MaxTarget, 41.9f);
    EXPECT_FLOAT_EQ(player->TargetSpeed, 1.7f);
    EXPECT_FALSE(player->Receive(231, 0, &on));
}

TEST_F(CharSysShare, SpeedsArePublishedAsAppStateValues) {
    // The second value goes to app state value 0 as 1.25 x 100 x setting 263 = 250, the third to
    // value 1 as 0.75 x 100 = 75 without the setting. The movement speed getter returns the plain
    // 1.25. The first value, 9, must show up in neither.
    const float speeds[3] = {9.0f, 1.25f, 0.75f};
    EXPECT_TRUE(player->Receive(135, sizeof speeds, const_cast<float*>(speeds)));
    BASEAPPMGR* state = player->GetAppState();
    EXPECT_FLOAT_EQ(state->GetValue(0), 1.25f * 100.0f * 2.0f) << "times setting 263";
    EXPECT_FLOAT_EQ(state->GetValue(1), 75.0f);
    EXPECT_FLOAT_EQ(player->GetMovementSpeed(), 1.25f);
    // Without a block the speeds kept are published again.
    state->SetValue(0, 0.0f);
    state->SetValue(1, 0.0f);
    EXPECT_TRUE(player->Receive(135, 0, nullptr));
    EXPECT_FLOAT_EQ(state->GetValue(0), 250.0f);
    EXPECT_FLOAT_EQ(state->GetValue(1), 75.0f);
    // A short block is no speeds.
    const float two[2] = {5.0f, 5.0f};
    EXPECT_FALSE(player->Receive(135, sizeof two, const_cast<float*>(two)));
    EXPECT_FLOAT_EQ(state->GetValue(0), 250.0f);
}

// The block is a pointer at 0 and a 16-bit length at 8. A length of 0 or a null pointer is handled
// but changes nothing, so a true result does not mean that a rank was taken.
TEST_F(CharSysShare, TheGamemasterRankAndItsPointer) {
    BYTE rank = 25;
    BYTE block[16] = {};
    baseplayercharsys_test_Put<BYTE*>(block, 0, &rank);
    baseplayercharsys_test_Put<std::uint16_t>(block, 8, 0);
    EXPECT_TRUE(player->Receive(5103, sizeof block, block));
    EXPECT_EQ(player->gamemasterRank, 0) << "size 0";
    baseplayercharsys_test_Put<BYTE*>(block, 0, nullptr);
    baseplayercharsys_test_Put<std::uint16_t>(block, 8, 1);
    EXPECT_TRUE(player->Receive(5103, sizeof block, block));
    EXPECT_EQ(player->gamemasterRank, 0) << "no pointer";
    baseplayercharsys_test_Put<BYTE*>(block, 0, &rank);
    EXPECT_TRUE(player->Receive(5103, sizeof block, block));
    EXPECT_EQ(player->gamemasterRank, 25);

    // The way out hands over a pointer to the rank field itself, not to a copy. It follows later
    // changes, and it must not be used once the player is gone.
    BYTE out[16] = {};
    EXPECT_TRUE(player->Receive(5106, sizeof out, out));
    const BYTE* at = baseplayercharsys_test_Get<const BYTE*>(out, 0);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*at, 25);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint16_t>(out, 8), 1);
    player->gamemasterRank = 40;
    EXPECT_EQ(*at, 40) << "the pointer is to the rank itself";
}

TEST_F(CharSysShare, ImpairmentTargetReportTeamAndTheRowsThatPassOn) {
    BYTE impairment[8] = {2};
    baseplayercharsys_test_Put<float>(impairment, 4, 3.5f);
    EXPECT_TRUE(player->Receive(8011, sizeof impairment, impairment));
    EXPECT_EQ(player->GetSynapticImpairment(), 0.0f) << "code 2";
    impairment[0] = 1;
    EXPECT_TRUE(player->Receive(8011, sizeof impairment, impairment));
    EXPECT_FLOAT_EQ(player->GetSynapticImpairment(), 3.5f);

    player->targetId = 88;
    player->lockValue = 0.4f;
    player->aimValue = 12.5f;
    player->heightBand = 6;
    BYTE report[20] = {};
    // Marks the 13 bytes that the report fills, 4 to 16, so that a write under code 0 would be
    // seen. Under code 1 they hold the target id, the lock, the aim value and the height band. The
    // message is not claimed either way, so test the bytes and not the result.
    std::memset(report + 4, 0xAB, 13);
    EXPECT_FALSE(player->Receive(8024, sizeof report, report));
    EXPECT_EQ(report[4], 0xAB) << "code 0 fills nothing";
    report[0] = 1;
    EXPECT_FALSE(player->Receive(8024, sizeof report, report));
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(report, 4), 88u);
    EXPECT_FLOAT_EQ(baseplayercharsys_test_Get<float>(report, 8), 0.4f);
    EXPECT_FLOAT_EQ(baseplayercharsys_test_Get<float>(report, 12), 12.5f);
    EXPECT_EQ(report[16], 6);

    std::uint32_t ids[2] = {301, 302};
    player->teamCount = 2;
    player->teamIds = new std::uint32_t[2]{ids[0], ids[1]};
    BYTE team[16] = {};
    EXPECT_FALSE(player->Receive(8027, sizeof team, team));
    EXPECT_EQ(team[0], 2);
    // The block receives the share's own array, compared here by pointer. Whoever reads it sees
    // the live list and must not free it or keep it.
    const auto* array = baseplayercharsys_test_Get<const std::uint32_t*>(team, 8);
    ASSERT_EQ(array, player->teamIds);
    EXPECT_EQ(array[1], 302u);

    // 136: the aim value while a mode is on, else -1; never handled.
    float aim = 0.0f;
    EXPECT_FALSE(player->Receive(136, sizeof aim, &aim));
    EXPECT_EQ(aim, -1.0f);
    // With a mode on, the value given out stops at 100, so 180 reads as 100. The -1 before it
    // means "no mode" and is not an aim value.
    player->spreadMode = 1;
    player->aimValue = 180.0f;
    EXPECT_FALSE(player->Receive(136, sizeof aim, &aim));
    EXPECT_EQ(aim, 100.0f);
}

// A player that writes its number (low 10 bits) for 147, from the frame given on.
class baseplayercharsys_test_NumberedPlayer : public baseplayercharsys_test_Player {
public:
    using baseplayercharsys_test_Player::baseplayercharsys_test_Player;
    // While knowsNumber is off the call falls to the parent, which claims 147 without writing. The
    // asker then has an answer but no number, which is the state of a player not yet fully made.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 147 && size >= 4 && data && knowsNumber) {
            const std::uint32_t number = GetId() & 0x3FF;
            std::memcpy(data, &number, sizeof number);
            return 1;
        }
        return baseplayercharsys_test_Player::ProcessMessage(code, size, data);
    }
    bool knowsNumber = true;
};

TEST_F(CharSysShare, TheOfflineRecordIsProfessionTwentyWithThePlayersNumberAsItsId) {
    // Both rounds must end with the same character id: 0x1405 & 0x3FF = 5. In the first the number
    // is there when the record is made; in the second the record starts at -1 and the first frame
    // fills it in.
    for (bool atOnce : {true, false}) {
        std::filesystem::remove(logs / "Chartest.dat");  // the last one's character
        auto numbered = std::make_unique<baseplayercharsys_test_NumberedPlayer>(&context);
        numbered->SetId(0x1405);
        numbered->SetAppState(std::make_unique<PLAYERAPPMGR>());
        // Must be set before CreateCharSystem, because the number is asked for inside that call.
        numbered->knowsNumber = atOnce;
        numbered->CreateCharSystem(numbered.get());
        FULLCHARSYSTEM* record = numbered->GetCharSystem();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->charClass, 20u);
        ASSERT_NE(record->gear[26], nullptr);
        EXPECT_EQ(record->gear[26]->GetType(), 2300);
        EXPECT_EQ(record->charId, atOnce ? 5 : -1);
        // A player still being made says no number: the frame asks again.
        numbered->knowsNumber = true;
        numbered->Update(1.0f, 0.02f, 0, 0);
        EXPECT_EQ(record->charId, 5);
    }
}

TEST_F(CharSysShare, QueriesAndForwardsToTheCharacterSystem) {
    // 48: two u16 of message 107, 0xFFFF when unanswered.
    cs->SetAnswer(107, nullptr);
    // The caller's block is two 32-bit words while the character system answers in 16 bits. 40000
    // has its top bit set and must come back as 40000, not as a negative number spread over 32
    // bits; no answer gives 0xFFFF, not all 32 bits set.
    std::uint32_t pair[2] = {1, 2};
    EXPECT_TRUE(player->Receive(48, sizeof pair, pair));
    EXPECT_EQ(pair[0], 0xFFFFu);
    EXPECT_EQ(pair[1], 0xFFFFu);
    cs->SetAnswer(107, [](std::int32_t size, void* data) {
        if (size != 8 || baseplayercharsys_test_Get<std::uint16_t>(data, 0) != 107) return false;
        baseplayercharsys_test_Put<std::uint16_t>(data, 4, 3);
        baseplayercharsys_test_Put<std::uint16_t>(data, 6, 40000);
        return true;
    });
    EXPECT_TRUE(player->Receive(48, sizeof pair, pair));
    EXPECT_EQ(pair[0], 3u);
    EXPECT_EQ(pair[1], 40000u);

    // 107: the pointer block and the record go on as message 132; never handled.
    BYTE pointer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(player->Receive(107, sizeof pointer, pointer));
    BYTE record[32];
    // Numbering the bytes from 1 makes each one recognisable, so the expected message below shows
    // where it went. The first 24 bytes land at 4 to 27, then 28 to 31 stay 0 so that the last 8
    // bytes start at a multiple of eight. A 16-byte block, neither pointer nor record, is not
    // passed on.
    for (int i = 0; i < 32; ++i) record[i] = static_cast<BYTE>(i + 1);
    EXPECT_FALSE(player->Receive(107, sizeof record, record));
    EXPECT_FALSE(player->Receive(107, 16, record));
    const auto sent132 = Sent(132);
    ASSERT_EQ(sent132.size(), 2u);
    std::vector<std::uint8_t> first(16, 0);
    std::memcpy(first.data() + 8, pointer, 8);
    EXPECT_EQ(sent132[0].data, first);
    std::vector<std::uint8_t> second(40, 0);
    std::memcpy(second.data() + 4, record, 12);
    std::memcpy(second.data() + 16, record + 12, 4);
    std::memcpy(second.data() + 20, record + 16, 4);
    std::memcpy(second.data() + 24, record + 20, 4);
    std::memcpy(second.data() + 32, record + 24, 8);
    EXPECT_EQ(sent132[1].data, second);

    // 123 to 125 go on unchanged.
    BYTE some[5] = {9, 8, 7, 6, 5};
    // The share claims these three even though the character system has no answer scripted, so
    // true means "passed on" and not "done".
    for (auto [id, to] : {std::pair{123, 195}, std::pair{124, 199}, std::pair{125, 202}}) {
        EXPECT_TRUE(player->Receive(id, sizeof some, some));
        const auto sent = Sent(to);
        ASSERT_EQ(sent.size(), 1u) << id;
        EXPECT_EQ(sent[0].data, std::vector<std::uint8_t>(some, some + 5));
    }

    // 292 is message 27's answer; 5105 asks 183 sub-kind 5 for kinds 1 and 2.
    EXPECT_FALSE(player->Receive(292, 0, nullptr));
    cs->SetAnswer(27, [](std::int32_t, void*) { return true; });
    EXPECT_TRUE(player->Receive(292, 0, nullptr));
    // Kinds 0 and 3 send nothing, which is why two messages are expected from four calls. The
    // message carries no data: its pointer is null and its length 0.
    for (std::uint32_t kind : {0u, 1u, 2u, 3u}) EXPECT_FALSE(player->Receive(5105, sizeof kind, &kind));
    const auto sent183 = Sent(183);
    ASSERT_EQ(sent183.size(), 2u);
    EXPECT_EQ(sent183[0].size, 24);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint16_t>(sent183[0].data, 2), 5);
    EXPECT_EQ(baseplayercharsys_test_Get<void*>(sent183[0].data, 8), nullptr);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(sent183[0].data, 16), 0u);
}

TEST_F(CharSysShare, AShotFillsTheAimAndAddsItsImpulse) {
    // Each shot adds the impulse, 2, to the sum, and impulse x speed x 0.25 = 2 x 3 x 0.25 = 1.5
    // to the aim state: 0.5, then 2.0, then 3.5. The second call has no block and still counts,
    // since the block is only there to hand back the aim value and the target.
    player->aimValue = 22.0f;
    player->targetId = 123;
    player->shotImpulse = 2.0f;
    player->TargetSpeed = 3.0f;
    player->aimState = 0.5f;
    BYTE out[8] = {};
    EXPECT_TRUE(player->Receive(101, sizeof out, out));
    EXPECT_FLOAT_EQ(baseplayercharsys_test_Get<float>(out, 0), 22.0f);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(out, 4), 123u);
    EXPECT_FLOAT_EQ(player->shotImpulseSum, 2.0f);
    EXPECT_FLOAT_EQ(player->aimState, 0.5f + 2.0f * 3.0f * 0.25f);
    EXPECT_TRUE(player->Receive(101, 0, nullptr));
    EXPECT_FLOAT_EQ(player->shotImpulseSum, 4.0f);
    EXPECT_FLOAT_EQ(player->aimState, 3.5f);
}

// Every row that reads or fills a block takes no shorter one; the block and the share
// stay as they were and nothing goes to the character system.
TEST_F(CharSysShare, BlocksOfTheWrongSizeAreNotHandled) {
    struct Case {
        std::int32_t id;
        std::int32_t size;
    };
    // Most sizes are one byte under what the row needs, where a loose comparison would let a read
    // or write run over the end. 107 is tried below both of its sizes, and 111 also with a block
    // that is too long.
    const Case cases[] = {{48, 7},    {101, 7},   {107, 7},   {107, 31},  {109, 4},  {110, 4},   {111, 2},
                          {111, 8},   {132, 1},   {133, 3},   {135, 11},  {136, 3},  {144, 28},  {183, 9},
                          {186, 9},   {230, 28},  {231, 0},   {259, 1},   {260, 16}, {5103, 9},  {5105, 3},
                          {5106, 9},  {8011, 7},  {8024, 16}, {8027, 15}, {134, 9},  {137, 7},   {8009, 16},
                          {999, 4}};
    player->ammoCount = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " size " << c.size);
        cs->ClearReceived();
        // At least one byte is allocated, so the size 0 case still passes a real pointer and is
        // refused for its size. The 0x5A filling makes a stray write visible.
        std::vector<BYTE> block(std::max(c.size, 1), 0x5A);
        const std::vector<BYTE> before = block;
        const auto health = player->Health();
        EXPECT_FALSE(player->Receive(c.id, c.size, block.data()));
        EXPECT_EQ(block, before);
        EXPECT_EQ(player->Health(), health);
        EXPECT_EQ(player->ammoCount, 5);
        EXPECT_TRUE(cs->Received().empty());
    }
    // The rows that need a block take none.
    for (std::int32_t id : {48, 109, 110, 111, 132, 133, 136, 183, 186, 230, 231, 259, 260, 5103, 5105, 5106, 8011,
                            8024, 8027})
        EXPECT_FALSE(player->Receive(id, 64, nullptr)) << id;
}

// --- the frame

TEST_F(CharSysShare, PostureGivesItsExperienceAndItsAimTarget) {
    struct Case {
        const char* name;
        bool underWater, seated;
        std::uint16_t movement;
        std::uint32_t kind;
        float weight, target;
    };
    // The cases run in order of precedence: water beats the seat, the seat beats crouching, and
    // crouching beats walking and running. The walk bit alone is not movement; a direction bit has
    // to be set too, or the player counts as standing or as crouching still.
    const Case cases[] = {
        {"under water", true, true, 0x02 | 0x40, 55, 1.0f, 0.0f},
        {"seated", false, true, 0x02 | 0x40, 15, 0.8f, 0.4f},
        {"crouching still", false, false, 0x02, 15, 0.8f, 0.5f},
        {"crouching and walking", false, false, 0x02 | 0x20, 15, 0.8f, 0.5f},
        {"crouching forward", false, false, 0x02 | 0x40, 13, 1.0f, 1.4f},
        {"crouching strafing", false, false, 0x02 | 0x08, 13, 1.0f, 1.4f},
        {"standing", false, false, 0, 14, 1.0f, 0.75f},
        {"standing with walk set", false, false, 0x20, 14, 1.0f, 0.75f},
        {"walking back", false, false, 0x20 | 0x80, 13, 1.0f, 1.6f},
        {"walking right", false, false, 0x20 | 0x10, 13, 1.0f, 1.6f},
        {"running", false, false, 0x40, 6, 1.0f, 2.5f},
        {"running left", false, false, 0x08, 6, 1.0f, 2.5f},
    };
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cs->ClearReceived();
        player->SetUnderWater(c.underWater);
        player->SetSeated(c.seated);
        // The aim state follows the posture only while lock or spread mode is on, so a mode is
        // needed for the last check of the loop. The experience does not depend on it.
        player->lockMode = 1;
        player->aimState = 1.0f;
        // A whole second moves the state 10: it settles on the target.
        time += 1.0f;
        player->Update(time, 1.0f, 0, c.movement);
        const auto experience = Experience();
        ASSERT_EQ(experience.size(), 1u);
        EXPECT_EQ(experience[0].first, c.kind);
        // The amount is weight x 10 a second x the step: crouching still for one second books 0.8
        // x 10 = 8.
        EXPECT_FLOAT_EQ(experience[0].second, c.weight * 10.0f);
        EXPECT_FLOAT_EQ(player->aimState, c.target);
    }
}

TEST_F(CharSysShare, TheAimStateMovesAtTenPerSecondAndStopsAtTheTarget) {
    // A step of 0.05 s moves the state by 0.5 at most. From 0 it reaches 0.5 towards 2.5; towards
    // 0.75 it stops there and does not go on to 1.0; from 2.0 it comes down to 1.5.
    player->lockMode = 1;
    player->MinTarget = 10.0f;
    player->MaxTarget = 50.0f;
    player->Update(0.05f, 0.05f, 0, 0x40);  // running: target 2.5
    EXPECT_FLOAT_EQ(player->aimState, 0.5f);
    player->Update(0.1f, 0.05f, 0, 0);  // standing: 0.75
    EXPECT_FLOAT_EQ(player->aimState, 0.75f);
    player->aimState = 2.0f;
    player->Update(0.15f, 0.05f, 0, 0);
    EXPECT_FLOAT_EQ(player->aimState, 1.5f);
    // Neither mode on: the state stays and the lock is 0.
    player->lockMode = 0;
    // The old lock is moved to previousLockValue before the new one is worked out, even in a frame
    // that has no mode and sets the lock to 0.
    player->lockValue = 0.7f;
    player->Update(0.2f, 0.05f, 0, 0);
    EXPECT_FLOAT_EQ(player->aimState, 1.5f);
    EXPECT_EQ(player->lockValue, 0.0f);
    EXPECT_FLOAT_EQ(player->previousLockValue, 0.7f);
}

TEST_F(CharSysShare, AJumpGivesExperienceUnlessExhausted) {
    player->SetStamina(100);
    // The third argument holds the jump bit, the fourth the movement bits, so 0x02 means a jump
    // here and crouching in the posture table. The jump books a fixed 1.0 that does not grow with
    // the step, and the posture's entry follows in the same frame.
    player->Update(0.1f, 0.1f, 0x02, 0);
    auto experience = Experience();
    ASSERT_EQ(experience.size(), 2u);
    EXPECT_EQ(experience[0], (std::pair<std::uint32_t, float>{5, 1.0f}));
    EXPECT_EQ(experience[1].first, 14u);
    EXPECT_FLOAT_EQ(player->aimState, 1.0f) << "neither mode on: the jump's 1.0 stays";
    const auto jump = Sent(10)[0];
    std::vector<std::uint8_t> expected(16, 0);
    baseplayercharsys_test_Put<std::uint32_t>(expected.data(), 4, 5);
    baseplayercharsys_test_Put<float>(expected.data(), 12, 1.0f);
    EXPECT_EQ(jump.data, expected);

    player->SetStamina(4);
    // A frame of its own sets the exhausted flag before the next jump is tried. Clearing the
    // record after it leaves only what the exhausted jump's frame books.
    player->Update(0.2f, 0.1f, 0, 0);
    ASSERT_TRUE(player->flags & charsys_share::ExhaustedFlag);
    cs->ClearReceived();
    player->Update(0.3f, 0.1f, 0x02, 0);
    experience = Experience();
    ASSERT_EQ(experience.size(), 1u);
    EXPECT_EQ(experience[0].first, 14u);
    EXPECT_FLOAT_EQ(player->aimState, 1.0f);
}

TEST_F(CharSysShare, ExhaustionBeginsBelowFiveAndEndsAboveTwenty) {
    struct Step {
        std::int16_t stamina;
        bool exhausted;
    };
    // Between 5 and 20 the state stays what it was. 5 is not exhausted on the way down but is
    // after 4 has set the flag; 20 is still exhausted on the way up, and no longer once 21 has
    // cleared it. Each value is therefore tried after both histories.
    const Step steps[] = {{30, false}, {5, false}, {4, true}, {5, true},  {20, true},
                          {21, false}, {20, false}, {0, true}, {-3, true}, {100, false}};
    float time = 0.0f;
    player->flags = 0x0101;  // other bits stay
    for (const Step& s : steps) {
        player->SetStamina(s.stamina);
        time += 0.1f;
        player->Update(time, 0.1f, 0, 0);
        EXPECT_EQ((player->flags & charsys_share::ExhaustedFlag) != 0, s.exhausted) << s.stamina;
        EXPECT_EQ(player->flags & 0x0101, 0x0101);
    }
}

TEST_F(CharSysShare, TheLockGrowsOnATargetInRangeAndFallsWithoutOne) {
    player->lockMode = 1;
    player->MinTarget = 10.0f;
    player->MaxTarget = 50.0f;
    player->TargetSpeed = 1.0f;
    player->maxRange = 1000.0f;
    player->targetId = 77;
    player->targetDistance = 100.0f;
    player->relativeDistance = 0.5f;
    player->aimState = 0.75f;  // standing: stays
    // goal 1 - 0.75 x 0.5 + 0.02; growth (1.6 - 100/500) x goal x speed x step.
    const float goal = 0.645f;
    // The growth for one step is 1.4 x 0.645 x 1 x 0.1 = 0.0903. Two frames give 0.1806 and the
    // goal is reached in the eighth, so the twenty frames that follow run well into the cap.
    player->Update(1.0f, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(player->aimValue, 40.0f);
    EXPECT_NEAR(player->lockValue, 1.4f * goal * 0.1f, 1e-6f);
    EXPECT_EQ(player->previousLockValue, 0.0f);
    player->Update(1.1f, 0.1f, 0, 0);
    EXPECT_NEAR(player->lockValue, 2 * 1.4f * goal * 0.1f, 1e-6f);
    EXPECT_NEAR(player->previousLockValue, 1.4f * goal * 0.1f, 1e-6f);
    for (int i = 0; i < 20; ++i) player->Update(1.2f + 0.1f * i, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(player->lockValue, goal) << "capped at the goal";
    // Far targets grow slower: the distance takes off at most 0.7.
    player->lockValue = 0.0f;
    player->targetDistance = 900.0f;
    // 900 / 500 = 1.8 is held at 0.7, which leaves 1.6 - 0.7 = 0.9. Without that limit the factor
    // would be negative and a far target would lower the lock.
    player->Update(4.0f, 0.1f, 0, 0);
    EXPECT_NEAR(player->lockValue, 0.9f * goal * 0.1f, 1e-6f);
    // Above the goal it falls by 4 a second, not below the goal.
    player->lockValue = 0.9f;
    // The fall is 4 x 0.05 = 0.2 a frame: 0.9 becomes 0.7, and the next step would reach 0.5 but
    // stops at the goal, 0.645.
    player->Update(4.1f, 0.05f, 0, 0);
    EXPECT_NEAR(player->lockValue, 0.7f, 1e-6f);
    player->Update(4.2f, 0.05f, 0, 0);
    EXPECT_FLOAT_EQ(player->lockValue, goal);

    // Out of range, or no target: the aim value shrinks and the lock is gone.
    for (auto [id, distance] : {std::pair{77u, 1000.0f}, std::pair{charsys_share::NoTarget, 100.0f}}) {
        player->targetId = id;
        player->targetDistance = distance;
        player->lockValue = 0.5f;
        player->Update(5.0f, 0.1f, 0, 0);
        EXPECT_FLOAT_EQ(player->aimValue, 40.0f * 0.2f) << id;
        EXPECT_EQ(player->lockValue, 0.0f);
        EXPECT_EQ(player->previousLockValue, 0.0f);
    }
}

TEST_F(CharSysShare, SpreadModeSetsTheAimByDistanceAndLocksAtItsOwnPace) {
    player->spreadMode = 1;
    player->MinTarget = 10.0f;
    player->MaxTarget = 50.0f;
    player->TargetSpeed = 2.0f;
    player->maxRange = 1000.0f;
    player->targetId = charsys_share::NoTarget;  // spread needs none
    player->targetDistance = 500.0f;
    player->aimState = 0.75f;
    // aim (500/1000) x (0.75 - 0.5) x 40 + 10 = 15; goal 1 - 15/50 = 0.7.
    player->Update(1.0f, 0.1f, 0, 0);
    // In this mode the lock grows by speed x aim state x step = 2 x 0.75 x 0.1 = 0.15 a frame, not
    // by distance, and reaches its goal of 0.7 in the fifth. Above the goal it falls by the same 4
    // a second as in lock mode.
    EXPECT_FLOAT_EQ(player->aimValue, 15.0f);
    EXPECT_FLOAT_EQ(player->lockValue, 2.0f * 0.75f * 0.1f);
    for (int i = 0; i < 10; ++i) player->Update(1.1f + 0.1f * i, 0.1f, 0, 0);
    EXPECT_FLOAT_EQ(player->lockValue, 0.7f);
    player->lockValue = 1.0f;
    player->Update(3.0f, 0.05f, 0, 0);
    EXPECT_FLOAT_EQ(player->lockValue, 0.8f);
    // Lock mode wins over spread mode.
    player->lockMode = 1;
    player->lockValue = 0.3f;
    player->Update(3.1f, 0.05f, 0, 0);
    EXPECT_EQ(player->lockValue, 0.0f) << "no target in lock mode";
    EXPECT_TRUE(Sent(10).size() > 0);
}

TEST_F(CharSysShare, TheLockMemoryKeepsThreeTargetsAndReusesStaleEntries) {
    player->lockMode = 1;
    player->TargetSpeed = 1.0f;
    player->maxRange = 1000.0f;
    player->targetDistance = 100.0f;
    player->relativeDistance = 0.5f;
    // A frame stores under the time left by the frame before it and judges the age of the entries
    // by that time too. This is why a change that depends on age takes two calls below: the first
    // moves the clock, the second acts on it.
    auto frame = [&](std::uint32_t target, float time) {
        player->targetId = target;
        player->Update(time, 0.1f, 0, 0);
    };
    using Ids = std::array<std::uint32_t, 3>;
    auto ids = [&] { return Ids{player->lockMemoryIds[0], player->lockMemoryIds[1], player->lockMemoryIds[2]}; };
    // Each frame stores at the time of the frame before.
    frame(71, 1.0f);
    EXPECT_EQ(ids(), (Ids{0, 0, 71})) << "the last empty entry";
    EXPECT_EQ(player->lockMemoryTimes[2], 0.0f);
    frame(71, 1.1f);
    EXPECT_EQ(ids(), (Ids{0, 0, 71})) << "its own entry";
    EXPECT_FLOAT_EQ(player->lockMemoryTimes[2], 1.0f);
    EXPECT_FLOAT_EQ(player->lockMemoryValues[2], player->lockValue);
    // 72 is stored at 1.1 and 73 at 1.2, filling the empty entries from the back. When 74 comes
    // the ages are at most 0.3 s, so no entry may be given up and the lock on 74 is not
    // remembered.
    frame(72, 1.2f);
    frame(73, 1.3f);
    EXPECT_EQ(ids(), (Ids{73, 72, 71}));
    frame(74, 1.4f);
    EXPECT_EQ(ids(), (Ids{73, 72, 71})) << "all three fresh: nothing stored";
    // 71 was last stored at 1.0: at 2.05 it is older than a second.
    frame(74, 2.05f);
    // The clock now reads 2.05: 71 is 1.05 s old and gives way, while 72 at 0.95 s and 73 at 0.85
    // s stay.
    frame(74, 2.06f);
    EXPECT_EQ(ids(), (Ids{73, 72, 74}));
    EXPECT_FLOAT_EQ(player->lockMemoryTimes[2], 2.05f);
    // Much later every entry is stale; the last one is taken.
    frame(75, 10.0f);
    frame(75, 10.1f);
    EXPECT_EQ(ids(), (Ids{73, 72, 75}));
}

TEST_F(CharSysShare, HealthIsReportedAfterAChangeAndEveryFiveSeconds) {
    // Health reports leave only in the server role, and in that role SetHealthFromServer is
    // ignored. The values are therefore brought in through message 183, and 1 to 5 must not turn
    // up in the report.
    context.isServer = 1;
    player->SetHealthFromServer(1, 2, 3, 4, 5);  // the server role keeps its own values
    std::int16_t values[5] = {30, 40, 50, 120, 9};
    ASSERT_TRUE(player->Receive(183, sizeof values, values));
    // The health reports among what leaves (the character's own packets go too).
    auto healthReports = [&] {
        // The pointers lead into sender.sent, which may move its elements when something more is
        // sent. They are good only until the next Update.
        std::vector<const testsupport::SentMessage*> found;
        for (const auto& m : sender.sent)
            if (m.bytes.size() == 14 && m.bytes[0] == 21 && m.bytes[3] == 48) found.push_back(&m);
        return found;
    };
    auto reports = [&] { return healthReports().size(); };
    // Changed at construction: reported once more than 0.2 s have passed.
    player->Update(0.2f, 0.1f, 0, 0);
    EXPECT_EQ(reports(), 0u);
    player->Update(0.25f, 0.05f, 0, 0);
    ASSERT_EQ(reports(), 1u);
    const auto& sent = *healthReports()[0];
    EXPECT_TRUE(sent.toStation);
    // The station is the player's number, and the same number follows the 21 in the bytes. The
    // five values come after the 48 as 16-bit numbers, low byte first, which makes 4 + 10 = 14
    // bytes.
    EXPECT_EQ(sent.stations, (std::vector<BYTE>{0x05}));
    EXPECT_EQ(sent.byte, 40);
    EXPECT_EQ(sent.flags, 0);
    EXPECT_EQ(sent.bytes, (std::vector<BYTE>{21, 0x05, 0x00, 48, 30, 0, 40, 0, 50, 0, 120, 0, 9, 0}));
    EXPECT_EQ(player->healthChanged, 0);
    // Unchanged: the next one comes after 5 s.
    for (int i = 2; i <= 21; ++i) player->Update(0.25f * static_cast<float>(i), 0.25f, 0, 0);
    EXPECT_EQ(reports(), 1u);
    player->Update(5.3f, 0.05f, 0, 0);
    EXPECT_EQ(reports(), 2u);
    // A flushed damage report marks the health changed: 0.2 s after the last report.
    player->reportSums[1] = -3.0f;
    player->reportPending = 1;
    player->reportTimer = 0.3f;
    player->Update(5.4f, 0.05f, 0, 0);
    EXPECT_EQ(Sent(147).size(), 1u);
    EXPECT_EQ(player->healthChanged, 1);
    EXPECT_EQ(reports(), 2u);
    player->Update(5.55f, 0.05f, 0, 0);
    EXPECT_EQ(reports(), 3u);

    // On a client the report times run but nothing is sent.
    context.isServer = 0;
    context.isClient = 1;
    player->Update(11.0f, 0.05f, 0, 0);
    EXPECT_EQ(reports(), 3u);
    // The time of the last report moves on even when the role forbids sending, so a change of role
    // does not find a long overdue report waiting.
    EXPECT_FLOAT_EQ(player->lastHealthReport, 11.0f);
}

TEST_F(CharSysShare, TheDamageReportIsFlushedWhenItIsWorthIt) {
    player->Update(0.3f, 0.05f, 0, 0);  // the first health report flushes nothing
    cs->ClearReceived();
    player->reportSums[0] = 0.5f;
    player->reportSums[1] = -0.5f;
    player->reportSums[2] = 2.5f;
    player->reportBytes[0] = 1;
    player->reportBytes[3] = 4;
    player->reportPending = 1;
    player->reportTimer = 0.0f;
    // The timer adds up the steps, 0.1 + 0.1, and must go past 0.2; the third frame takes it
    // there. After the flush the sums, the timer and the pending mark start from zero again.
    player->Update(0.4f, 0.1f, 0, 0);
    player->Update(0.5f, 0.1f, 0, 0);
    EXPECT_TRUE(Sent(147).empty()) << "0.2 s is not more than 0.2 s";
    player->Update(0.6f, 0.05f, 0, 0);
    const auto sent = Sent(147);
    ASSERT_EQ(sent.size(), 1u);
    // The message holds the three sums as floats from 4 and the four bytes from 16. The first four
    // bytes stay 0.
    std::vector<std::uint8_t> expected(20, 0);
    baseplayercharsys_test_Put<float>(expected.data(), 4, 0.5f);
    baseplayercharsys_test_Put<float>(expected.data(), 8, -0.5f);
    baseplayercharsys_test_Put<float>(expected.data(), 12, 2.5f);
    expected[16] = 1;
    expected[19] = 4;
    EXPECT_EQ(sent[0].data, expected);
    EXPECT_EQ(player->reportPending, 0);
    EXPECT_EQ(player->reportTimer, 0.0f);
    EXPECT_EQ(player->reportSums[2], 0.0f);
    // Small sums wait, pending, until they are worth a report.
    player->reportSums[0] = 0.9f;
    player->reportPending = 1;
    player->reportTimer = 0.3f;
    player->Update(0.65f, 0.05f, 0, 0);
    EXPECT_EQ(Sent(147).size(), 1u);
    EXPECT_EQ(player->reportPending, 1);
    EXPECT_FLOAT_EQ(player->reportSums[0], 0.9f);
}

TEST_F(CharSysShare, TheCharacterSystemRunsEveryFrameWithTheStepCapped) {
    player->Update(12.0f, 0.02f, 0, 0);
    EXPECT_EQ(cs->UpdateCount(), 1);
    EXPECT_FLOAT_EQ(cs->LastUpdateStep(), 0.02f);
    cs->ClearReceived();
    // A long frame counts for at most 1.5 s: the character system gets 1.5, and running books 1.0
    // x 10 x 1.5 = 15 instead of 30. The clock is not capped and takes over the full 15.0.
    player->Update(15.0f, 3.0f, 0, 0x40);
    EXPECT_EQ(cs->UpdateCount(), 2);
    EXPECT_FLOAT_EQ(cs->LastUpdateStep(), 1.5f);
    EXPECT_FLOAT_EQ(Experience()[0].second, 15.0f) << "the posture's amount uses the capped step";
    EXPECT_FLOAT_EQ(player->currentTime, 15.0f);
}

TEST_F(CharSysShare, HitExperienceIsCountedOnlyWhileThereIsSome) {
    // 0.01 counts as nothing, so the seconds do not start. With 3.0 they go 0.5 + 1.5 = 2.0, the
    // second step being cut from 2.0.
    player->hitExperience = 0.01f;
    player->Update(1.0f, 0.5f, 0, 0);
    EXPECT_EQ(player->hitExperienceSeconds, 0.0f);
    player->hitExperience = 3.0f;
    player->Update(2.0f, 0.5f, 0, 0);
    player->Update(4.0f, 2.0f, 0, 0);
    EXPECT_FLOAT_EQ(player->hitExperienceSeconds, 2.0f) << "the step is capped at 1.5";
}

TEST_F(CharSysShare, HitExperienceIsBookedAfterFiveSecondsUnderTheWeaponType) {
    player->hitExperience = 42.7f;
    player->weaponType = 3;
    float time = 1.0f;
    // Five steps of 1.0 bring the counter to exactly 5, which does not book yet; the half second
    // after the loop does.
    for (int frame = 0; frame < 5; ++frame) player->Update(time += 1.0f, 1.0f, 0, 0);
    auto booked = [&] {
        std::vector<CHARSYSMESSAGE> hits;
        // Standing books kind 14 in the same frames, so the entries have to be picked by their
        // kind, 1, at byte 4. The weapon type is at 8 and the amount at 12.
        for (const CHARSYSMESSAGE& m : TestCharSystem(player->GetCharSystem())->ReceivedWithId(10))
            if (m.size == 16 && m.data[4] == 1) hits.push_back(m);
        return hits;
    };
    EXPECT_TRUE(booked().empty()) << "five seconds are not yet more than five";
    player->Update(time += 0.5f, 0.5f, 0, 0);
    const std::vector<CHARSYSMESSAGE> hits = booked();
    ASSERT_EQ(hits.size(), 1u);
    std::uint32_t type = 0;
    float amount = 0.0f;
    std::memcpy(&type, hits[0].data.data() + 8, 4);
    std::memcpy(&amount, hits[0].data.data() + 12, 4);
    EXPECT_EQ(type, 3u);
    // 42.7 is cut and not rounded, which would give 43. The 0.7 is not carried over: the counter
    // goes back to 0 together with its seconds.
    EXPECT_FLOAT_EQ(amount, 42.0f) << "booked as a whole number";
    EXPECT_EQ(player->hitExperience, 0.0f);
    EXPECT_EQ(player->hitExperienceSeconds, 0.0f);
}

// --- damage, health and respawn stations

TEST_F(CharSysShare, DamageEntriesGoToTheCharacterSystem) {
    testsupport::ForcesActor applier(&context, 0x4321, 0, kvVector3{0, 0, 0});
    // One damage info takes four effects, so the fifth has to go into a second one. Of the first
    // four only two are passed on: the kind must be at most 6, and an amount of 0.01 is dropped
    // before scaling.
    DAMAGEINFO damage(1.0f, &applier);
    damage.WeaponID = 0x0BCD;
    ASSERT_TRUE(testsupport::AddDamageEffect(damage, 2, 3502, 10.0f, 3.5f));
    ASSERT_TRUE(testsupport::AddDamageEffect(damage, 7, 3502, 10.0f, 1.0f));   // kind above 6
    ASSERT_TRUE(testsupport::AddDamageEffect(damage, 1, 12, 0.01f, 1.0f));     // too little
    ASSERT_TRUE(testsupport::AddDamageEffect(damage, 6, 40, 0.05f, -2.0f));    // scaled below 0.01
    EXPECT_FALSE(testsupport::AddDamageEffect(damage, 0, 41, 5.0f, 0.0f)) << "four at most";
    DAMAGEINFO more(1.0f, &applier);
    more.WeaponID = 0x0BCD;
    ASSERT_TRUE(testsupport::AddDamageEffect(more, 0, 41, 5.0f, 0.0f));
    // The message a sent entry must match. The effect's second value appears twice, at 12 and at
    // 24, and the weapon id between them takes only two bytes.
    auto entry = [](std::uint32_t effect, float amount, float second, std::uint32_t applierId) {
        std::vector<std::uint8_t> bytes(28, 0);
        baseplayercharsys_test_Put<std::uint32_t>(bytes.data(), 4, effect);
        baseplayercharsys_test_Put<float>(bytes.data(), 8, amount);
        baseplayercharsys_test_Put<float>(bytes.data(), 12, second);
        baseplayercharsys_test_Put<std::uint32_t>(bytes.data(), 16, applierId);
        baseplayercharsys_test_Put<std::uint16_t>(bytes.data(), 20, 0x0BCD);
        baseplayercharsys_test_Put<float>(bytes.data(), 24, second);
        return bytes;
    };
    // Scaled by 0.1, 10 becomes 1.0 and 5 becomes 0.5. 0.05 becomes 0.005 and is raised to the
    // floor of 0.01: the scale can make an entry small but cannot make it vanish.
    player->ReportDamage(&damage, &applier, 0.1f, false);
    player->ReportDamage(&more, &applier, 0.1f, false);
    auto sent = Sent(160);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].data, entry(3502, 1.0f, 3.5f, 0x4321));
    EXPECT_EQ(sent[1].data, entry(40, 0.01f, -2.0f, 0x4321));
    EXPECT_EQ(sent[2].data, entry(41, 0.5f, 0.0f, 0x4321));
    cs->ClearReceived();
    // With the last argument true only effect 3502 is sent, as 10 x 2 = 20. Effect 40 stays out
    // although 0.05 x 2 = 0.1 is above the floor. Without an applier the id is 0.
    player->ReportDamage(&damage, nullptr, 2.0f, true);
    sent = Sent(160);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, entry(3502, 20.0f, 3.5f, 0));
    // No damage info is no error and sends nothing, so the count stays at the one message from
    // before.
    player->ReportDamage(nullptr, &applier, 1.0f, false);
    EXPECT_EQ(Sent(160).size(), 1u);
}

TEST_F(CharSysShare, HealthFromTheServerIsKeptExceptInTheServerRole) {
    player->SetHealthFromServer(10, 20, 30, 60, 5);
    EXPECT_EQ(player->Health(), (std::array<std::int16_t, 5>{10, 20, 30, 60, 5}));
    const auto sent = Sent(194);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> expected(20);
    // Message 194 has an order of its own: the fifth value, the full one, then head, torso and
    // legs. It is five plain floats with no message id in front.
    const float order[5] = {5, 60, 10, 20, 30};
    std::memcpy(expected.data(), order, 20);
    EXPECT_EQ(sent[0].data, expected);
    context.isServer = 1;
    player->SetHealthFromServer(1, 1, 1, 1, 1);
    EXPECT_EQ(player->Health(), (std::array<std::int16_t, 5>{10, 20, 30, 60, 5}));
    EXPECT_EQ(Sent(194).size(), 1u);
}

TEST_F(CharSysShare, AStationGoesToTheRespawnList) {
    // A station counts as missing only when both values say so: -1 with 0xFFFF, or 0 with 0, as
    // the screen tests show. Here just one of them is at such a value, so these calls go to the
    // list. In the message the second argument comes first.
    EXPECT_TRUE(player->AddRespawnStation(12, 5));
    EXPECT_TRUE(player->AddRespawnStation(-1, 0));
    EXPECT_TRUE(player->AddRespawnStation(0, 0xFFFF));
    const auto sent = Sent(143);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].data, (std::vector<std::uint8_t>{143, 0, 5, 0, 12, 0}));
    EXPECT_EQ(sent[1].data, (std::vector<std::uint8_t>{143, 0, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(logs.ErrorLog().find("Respawn Station send"), std::string::npos);
    player->logLevel = 3;
    EXPECT_TRUE(player->AddRespawnStation(3, 1));
    EXPECT_NE(logs.ErrorLog().find("Respawn Station send"), std::string::npos);

    // The sign of the direction picks the message: negative 189, positive 190, zero 203. How large
    // it is does not matter, and the entry's index is passed on even when it is -1.
    for (std::int16_t direction : {-5, 3, 0}) player->MoveRespawnEntry(4, direction);
    EXPECT_EQ(Sent(189).at(0).data, (std::vector<std::uint8_t>{189, 0, 4, 0}));
    EXPECT_EQ(Sent(190).at(0).data, (std::vector<std::uint8_t>{190, 0, 4, 0}));
    EXPECT_EQ(Sent(203).at(0).data, (std::vector<std::uint8_t>{203, 0, 4, 0}));
    player->MoveRespawnEntry(-1, 1);
    EXPECT_EQ(Sent(190).at(1).data, (std::vector<std::uint8_t>{190, 0, 0xFF, 0xFF}));
}

TEST_F(CharSysShare, CharacterListsTakeNoNegativeIdsAndAreLogged) {
    // The texts are logged only above level 2, so the level has to be raised before the calls. A
    // negative id is stopped on adding, without a log entry, but let through on removing, so an
    // entry with a bad id can still be taken out.
    player->logLevel = 3;
    BYTE add[8] = {2};
    baseplayercharsys_test_Put<std::int32_t>(add, 4, 42);
    player->AddCharToList(add);
    baseplayercharsys_test_Put<std::int32_t>(add, 4, -1);
    player->AddCharToList(add);
    player->RemoveCharFromList(add);
    player->AddCharToList(nullptr);
    const auto added = Sent(150);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].data, (std::vector<std::uint8_t>{150, 0, 2, 0, 42, 0, 0, 0}));
    const auto removed = Sent(151);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].data, (std::vector<std::uint8_t>{151, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const std::string log = logs.ErrorLog();
    EXPECT_NE(log.find("Add Char 42 to List 2"), std::string::npos);
    EXPECT_EQ(log.find("Add Char -1"), std::string::npos);
    EXPECT_NE(log.find("Remove Char -1 from List 2"), std::string::npos);
}

TEST_F(CharSysShare, SettingTheFactionTellsTheCharacterSystem) {
    // The 183 message only points to its data, and the block it points to need not outlive the
    // call. The script therefore copies the eight bytes while it is being asked; the recorded
    // message keeps just the pointer.
    std::vector<BYTE> pointed;
    cs->SetAnswer(183, [&](std::int32_t size, void* data) {
        const BYTE* at = size == 24 ? baseplayercharsys_test_Get<const BYTE*>(data, 8) : nullptr;
        const auto length = size == 24 ? baseplayercharsys_test_Get<std::uint32_t>(data, 16) : 0u;
        if (at) pointed.assign(at, at + length);
        return true;
    });
    player->SetFaction(6, -250);
    EXPECT_EQ(player->faction, 6);
    const auto sent = Sent(183);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint16_t>(sent[0].data, 0), 183);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint16_t>(sent[0].data, 2), 1);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(sent[0].data, 16), 8u);
    ASSERT_EQ(pointed.size(), 8u);
    EXPECT_EQ(pointed[0], 6);
    EXPECT_EQ(baseplayercharsys_test_Get<std::int32_t>(pointed.data(), 4), -250);
}

// --- using objects

TEST_F(CharSysShare, UsingAnObjectAsksTheServerOnAClientAndTheObjectOtherwise) {
    testsupport::ForcesActor target(&context, 0x00ABCDEF, 0, kvVector3{0, 0, 0});
    struct Case {
        const char* name;
        BYTE isClient, isServer;
        bool direct;
        bool toServer;
    };
    // The request goes to the server only if the client flag is set, the server flag is not and
    // the call is not direct. A host that is both asks the object itself, since it already is the
    // server.
    const Case cases[] = {
        {"client", 1, 0, false, true},   {"client, direct", 1, 0, true, false},
        {"offline", 0, 0, false, false}, {"server", 0, 1, false, false},
        {"client and server", 1, 1, false, false},
    };
    // The object's answer to 1002 is written down by a test actor of its own.
    struct UseTarget : testsupport::ForcesActor {
        using ForcesActor::ForcesActor;
        // Takes 1002 only with its 16-byte block, the float at 0 and the user's pointer at 8, and
        // keeps both, so that a test sees how often it was used and by whom.
        std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
            if (code == 1002 && size == 16) {
                values.push_back(baseplayercharsys_test_Get<float>(data, 0));
                users.push_back(baseplayercharsys_test_Get<BASEWORLDACTOR*>(data, 8));
                return 1;
            }
            return 0;
        }
        std::vector<float> values;
        std::vector<BASEWORLDACTOR*> users;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.isClient = c.isClient;
        context.isServer = c.isServer;
        sender.sent.clear();
        UseTarget object(&context, 0x00ABCDEF, 0, kvVector3{0, 0, 0});
        player->UseObject(2.5f, &object, c.direct);
        if (c.toServer) {
            ASSERT_EQ(sender.sent.size(), 1u);
            EXPECT_EQ(sender.sent[0].stations, (std::vector<BYTE>{255}));
            EXPECT_EQ(sender.sent[0].byte, 60);
            EXPECT_EQ(sender.sent[0].flags, 4);
            // The bytes are 21, the player number in two bytes, 23, and the object's full 32-bit
            // id with the low byte first. The float given to UseObject is not sent.
            EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0x05, 0x00, 23, 0xEF, 0xCD, 0xAB, 0x00}));
            EXPECT_TRUE(object.values.empty());
        } else {
            EXPECT_TRUE(sender.sent.empty());
            ASSERT_EQ(object.values.size(), 1u);
            EXPECT_FLOAT_EQ(object.values[0], 2.5f);
            // The object receives the user as a BASEWORLDACTOR pointer. The cast brings the player
            // to that same type, which matters because a base inside an object may lie at a
            // different place from the object itself.
            EXPECT_EQ(object.users[0], static_cast<BASEWORLDACTOR*>(player.get()));
        }
    }
    // A player that answers the dead query with a non-zero byte uses nothing.
    player->answersDead = true;
    player->deadAnswer = 1;
    for (BYTE isClient : {BYTE{1}, BYTE{0}}) {
        context.isClient = isClient;
        context.isServer = 0;
        UseTarget object(&context, 0x00ABCDEF, 0, kvVector3{0, 0, 0});
        player->UseObject(1.0f, &object, false);
        EXPECT_TRUE(object.values.empty());
    }
    EXPECT_TRUE(sender.sent.empty());
    // Answering 0 is alive.
    player->deadAnswer = 0;
    UseTarget object(&context, 1, 0, kvVector3{0, 0, 0});
    player->UseObject(1.0f, &object, true);
    EXPECT_EQ(object.values.size(), 1u);
    // A null object must simply end the call; reaching the end of the test is the check.
    player->UseObject(1.0f, nullptr, true);
}

TEST(CharSysShareRayFilter, OnlyTheShooterIsSkipped) {
    HOSTCONTEXT context{};
    struct Case {
        std::uint32_t candidate;
        std::uint16_t shooter;
        std::int32_t result;
    };
    // Both sides are cut to 10 bits before they are compared: 0xFC05 and 0x12C05 both give 5, and
    // 0x400 gives 0. 0 means skip this actor, 1 means let the ray test it. 0x3FF against 0x3FE
    // shows that the lowest bit counts.
    const Case cases[] = {{5, 5, 0}, {0x12C05, 5, 0}, {5, 0xFC05, 0}, {0x400, 0, 0}, {6, 5, 1}, {0x3FF, 0x3FE, 1}};
    for (const Case& c : cases) {
        testsupport::ForcesActor actor(&context, c.candidate, 0, kvVector3{0, 0, 0});
        EXPECT_EQ(IsOtherPlayer(&context, &actor, &c.shooter), c.result) << c.candidate << " " << c.shooter;
    }
    const std::uint16_t id = 5;
    // With no actor to compare, the filter skips nothing.
    EXPECT_EQ(IsOtherPlayer(&context, nullptr, &id), 1);
}

// --- with a client screen

// The player in the context of a client screen that answers as the test says.
class CharSysShareScreen : public CharSysShare {
protected:
    void SetUp() override {
        host.sessionManager = &sender;
        screen = std::make_unique<baseplayercharsys_test_Screen>(&host);
        // The base set-up is run for its folder, definitions and database. Its player lives in the
        // plain context, where the screen cannot be reached, so it is dropped and made again in
        // the screen's context, and cs is fetched anew.
        CharSysShare::SetUp();
        player.reset();
        contextOfScreen = screen->GetContext();
        contextOfScreen->sessionManager = &sender;
        player = std::make_unique<baseplayercharsys_test_Player>(contextOfScreen);
        player->SetId(baseplayercharsys_test_Id);
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->CreateCharSystem(player.get());
        cs = TestCharSystem(player->GetCharSystem());
    }
    void TearDown() override {
        // The player goes first, inside the base TearDown, because its context belongs to the
        // screen.
        CharSysShare::TearDown();
        screen.reset();
    }

    HOSTCONTEXT host{};
    std::unique_ptr<baseplayercharsys_test_Screen> screen;
    HOSTCONTEXT* contextOfScreen = nullptr;
};

// The notice follows from a rank that was really taken. The later call with length 0 is handled as
// well but enables nothing, so the count stays at one.
TEST_F(CharSysShareScreen, GamemasterFeaturesAreAnnouncedToTheScreen) {
    BYTE rank = 30;
    BYTE block[16] = {};
    baseplayercharsys_test_Put<BYTE*>(block, 0, &rank);
    baseplayercharsys_test_Put<std::uint16_t>(block, 8, 1);
    EXPECT_TRUE(player->Receive(5103, sizeof block, block));
    const auto notices = screen->With(6033);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].bytes.size(), 24u);
    EXPECT_EQ(notices[0].bytes[0], 0x05);
    EXPECT_EQ(baseplayercharsys_test_Get<std::uint32_t>(notices[0].bytes, 4), 0u);
    EXPECT_EQ(screen->texts, (std::vector<std::string>{"GM features enabled", ""}));
    baseplayercharsys_test_Put<std::uint16_t>(block, 8, 0);
    EXPECT_TRUE(player->Receive(5103, sizeof block, block));
    EXPECT_EQ(screen->With(6033).size(), 1u) << "nothing enabled, nothing said";
}

TEST_F(CharSysShareScreen, WithoutAStationThePlayerIsSentBackToItsRespawnWorld) {
    struct Case {
        const char* name;
        bool answers147;
        bool answers6024;
        BYTE flagByte;
        std::int32_t world;  // the screen's current world
        bool csAnswers;
        std::int32_t stored;
        std::vector<std::uint32_t> screenIds;
        bool changes;
    };
    // The request passes a chain of questions and stops at the first that fails: the player's 147,
    // the screen's 6024 and its flag, the current world by 10105, the stored world by 183. Only
    // then does 6013 go out. The expected ids show how far each case came. Only the flag's lowest
    // bit counts: 1 and 3 pass, 2 does not.
    const Case cases[] = {
        {"the player does not answer 147", false, true, 1, 10, true, 20, {}, false},
        {"the screen does not answer 6024", true, false, 1, 10, true, 20, {6024}, false},
        {"the answer's flag is clear", true, true, 2, 10, true, 20, {6024}, false},
        {"no current world", true, true, 1, 0, true, 20, {6024, 10105}, false},
        {"no stored world", true, true, 1, 10, false, 20, {6024, 10105}, false},
        {"the stored world is the current one", true, true, 3, 10, true, 10, {6024, 10105}, false},
        {"another world", true, true, 1, 10, true, 20, {6024, 10105, 6013}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->Clear();
        cs->ClearReceived();
        player->answers147 = c.answers147;
        if (c.answers6024)
            screen->answers[6024] = [&c](std::uint32_t size, void* data) {
                if (size != 24 || baseplayercharsys_test_Get<std::uint32_t>(data, 0) != 21 ||
                    baseplayercharsys_test_Get<std::uint32_t>(data, 16) != 16)
                    return false;
                // The block points to a 16-byte record owned by the asker, with its length at 16.
                // The answer goes into that record, the flag into byte 12.
                BYTE* answer = baseplayercharsys_test_Get<BYTE*>(data, 8);
                answer[12] = c.flagByte;
                return true;
            };
        else
            screen->answers.erase(6024);
        screen->answers[10105] = [&c](std::uint32_t size, void* data) {
            if (size != 4) return false;
            std::memcpy(data, &c.world, 4);
            return true;
        };
        cs->SetAnswer(183, c.csAnswers ? TESTCHARSYSTEM::Answer([&c](std::int32_t size, void* data) {
            if (size != 24 || baseplayercharsys_test_Get<std::uint16_t>(data, 2) != 16 ||
                baseplayercharsys_test_Get<std::uint32_t>(data, 16) != 4)
                return false;
            // The asker sets -1 before asking, so an unanswered query reads as "no stored world"
            // with no need to look at the return value.
            auto* stored = baseplayercharsys_test_Get<std::int32_t*>(data, 8);
            EXPECT_EQ(*stored, -1) << "the default";
            *stored = c.stored;
            return true;
        })
                                       : TESTCHARSYSTEM::Answer());
        // Both pairs mean "no station" and must take the same path. The screen is cleared for
        // each, so the one 6013 counted after the loop belongs to the second call.
        for (auto [world, station] : {std::pair{-1, std::uint16_t{0xFFFF}}, std::pair{0, std::uint16_t{0}}}) {
            screen->Clear();
            EXPECT_FALSE(player->AddRespawnStation(world, station));
            EXPECT_EQ(screen->Ids(), c.screenIds);
        }
        EXPECT_TRUE(Sent(143).empty());
        const auto changes = screen->With(6013);
        if (c.changes) {
            ASSERT_EQ(changes.size(), 1u);
            // The player's full id sits in bytes 4 to 7. The stored world, 20, is not part of the
            // message.
            EXPECT_EQ(changes[0].bytes, (std::vector<BYTE>{2, 0, 0, 0, 0x05, 0x2C, 0x01, 0, 2, 0, 0, 0}));
        }
    }
}

TEST_F(CharSysShareScreen, TheClientScreenAnswersNoStationRequest) {
    // The base client's own answers: 6024 is none of its messages, so the request ends there.
    // (The record's own set-up asked for its zone influences before.)
    screen->answers.clear();
    screen->Clear();
    EXPECT_FALSE(player->AddRespawnStation(-1, 0xFFFF));
    EXPECT_EQ(screen->Ids(), (std::vector<std::uint32_t>{6024}));
    EXPECT_TRUE(cs->Received().empty());
}

TEST_F(CharSysShareScreen, ListAndGroupTextsGoToTheScreenInTheServerRole) {
    const char* text = "Hello";
    // A text request: the index at 0 and the text pointer at 8. The pointer is passed on as it is,
    // so the expected blocks compare pointers and not letters.
    auto request = [](std::int32_t index, const char* words) {
        std::array<BYTE, 16> block{};
        baseplayercharsys_test_Put<std::int32_t>(block.data(), 0, index);
        baseplayercharsys_test_Put<const char*>(block.data(), 8, words);
        return block;
    };
    auto expected = [](std::uint32_t mask, const char* words) {
        std::vector<BYTE> bytes(24, 0);
        baseplayercharsys_test_Put<std::uint32_t>(bytes.data(), 0, baseplayercharsys_test_Id);
        baseplayercharsys_test_Put<std::uint32_t>(bytes.data(), 4, mask);
        baseplayercharsys_test_Put<std::int32_t>(bytes.data(), 8, -1);
        baseplayercharsys_test_Put<const char*>(bytes.data(), 16, words);
        return bytes;
    };
    // Not in the server role: nothing.
    player->SendListText(request(1, text).data());
    player->SendGroupText(request(1, text).data());
    EXPECT_TRUE(screen->With(6011).empty());

    contextOfScreen->isServer = 1;
    // List n sets bit 16 + n and group n bit 24 + n: list 1 gives bit 17, group 3 bit 27, and list
    // 15 and group 7 both bit 31. A list request without text is dropped, while a group request
    // without text goes out with a null pointer.
    player->SendListText(request(1, text).data());
    player->SendListText(request(2, nullptr).data());  // no text, nothing sent
    player->SendGroupText(request(3, text).data());
    player->SendGroupText(request(0, nullptr).data());
    player->SendListText(request(15, text).data());
    player->SendGroupText(request(7, text).data());
    // Indexes whose bit is outside the mask word name no list.
    player->SendListText(request(16, text).data());
    player->SendGroupText(request(8, text).data());
    player->SendGroupText(request(-1, text).data());
    const auto sent = screen->With(6011);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].bytes, expected(1u << 17, text));
    EXPECT_EQ(sent[1].bytes, expected(1u << 27, text));
    EXPECT_EQ(sent[2].bytes, expected(1u << 24, nullptr));
    EXPECT_EQ(sent[3].bytes, expected(1u << 31, text));
    EXPECT_EQ(sent[4].bytes, expected(1u << 31, text));
    EXPECT_NE(logs.ErrorLog().find("list text for index 16 refused"), std::string::npos);
}

// --- over a loopback session

// The control messages arrive at the other end as the bytes the share wrote.
TEST(CharSysShareSession, TheUseRequestAndTheHealthReportTravel) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();
    // Bit 10 lies just above the player number, so the number is the station and the id still
    // differs from it. The health report is addressed by that number and has to reach this client.
    const std::uint32_t id = 0x00000400u | station;  // player number: the client's station

    baseplayercharsys_test_Player client(&sessions.clientContext);
    client.SetId(id);
    client.CreateCharSystem(&client);
    testsupport::ForcesActor target(&sessions.clientContext, 0x01020304u, 0, kvVector3{0, 0, 0});
    client.UseObject(0.0f, &target, false);
    // The request waits in the send queue until it is flushed, and the server sees it only when it
    // polls. Both are needed before the wait can end.
    ASSERT_TRUE(sessions.client.FlushSend());
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 1; }))
        << "the use request never came";
    const auto used = serverScreen.Messages();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].station, station);
    EXPECT_EQ(used[0].bytes, (std::vector<BYTE>{21, station, 0, 23, 0x04, 0x03, 0x02, 0x01}));

    // The server's copy of the player reports its health to the player's station.
    baseplayercharsys_test_Player served(&sessions.serverContext);
    served.SetId(id);
    served.CreateCharSystem(&served);
    // -2 goes out as 0. 300 is 0x012C and 1000 is 0x03E8, which travel as 2C 01 and E8 03, so a
    // swapped byte order would be noticed.
    std::int16_t values[5] = {-2, 300, 7, 1000, 1};
    ASSERT_TRUE(served.Receive(183, sizeof values, values));
    // One frame at 0.3 s is enough: the health counts as changed from the start and the wait of
    // 0.2 s is over.
    served.Update(0.3f, 0.3f, 0, 0);
    ASSERT_TRUE(sessions.server.FlushSend());
    ASSERT_TRUE(sessions.Pump([&] {
        // The served player's character may send packets of its own, so the wait looks for a
        // message that starts with 21 and not for a number of messages.
        for (const auto& m : clientScreen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == 21) return true;
        return false;
    })) << "the health report never came";
    std::vector<BYTE> report;
    for (const auto& m : clientScreen.Messages())
        if (!m.bytes.empty() && m.bytes[0] == 21) report = m.bytes;
    EXPECT_EQ(report, (std::vector<BYTE>{21, station, 0, 48, 0, 0, 0x2C, 0x01, 7, 0, 0xE8, 0x03, 1, 0}));
    // Closed while both screens still exist. They are declared after the sessions and so are
    // destroyed before them.
    sessions.Close();
}

}  // namespace
