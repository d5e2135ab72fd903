// The player's share in a headless world: the aim block and target tracking with the lock
// memory, the damage factors, hit experience by level and weapon, its sharing with
// vehicle occupants and team members, reward money, the money lost on death, and the
// items dropped on death as they land in the real world manager.
#include "worldactor/player/baseplayercharsys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/waterworld.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

// Reads a T at a byte offset of a recorded message. An offset that would run past the end gives
// T's zero value, so a message that is too short fails the comparison that follows rather than
// reading beyond the vector. The memcpy also makes unaligned offsets legal.
template <class T>
T exp_test_Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The overload for a raw block has no length to check against, so the caller has to test the
// message's size first, as the handlers below do before they read.
template <class T>
T exp_test_Get(const void* block, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}

// The number of bytes written is the width of the deduced T: 2.5f writes four, a std::int16_t two,
// a pointer the platform's pointer size. The argument's type therefore has to match the field
// exactly.
template <class T>
void exp_test_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

// ---- definition files: every column of the sample table, the cells not given zero

std::string exp_test_Settings(const std::map<int, float>& settings) {
    // Builds one enabled row per setting. {311, 1.0f} becomes 311,1,"S311",1.000000, and an empty
    // map leaves just the header, so that every setting is absent and the code under test works
    // with its defaults.
    std::string text = "EntryId,Enabled,Name,Value\n";
    for (const auto& [id, value] : settings)
        text += std::to_string(id) + ",1,\"S" + std::to_string(id) + "\"," + std::to_string(value) + "\n";
    return text;
}

// ---- the actors

constexpr std::uint32_t exp_test_PlayerId = 0x00012C05u;  // player number 5
// Handed out in answer to message 147 and looked for again in the special blocks of the dropped
// money and the trophy.
constexpr std::int32_t exp_test_CharacterId = 777001;

// A player actor that records the character-system blocks relayed to it (108) and can
// name a vehicle it drives (224). Its levels are app-state values 6 and 7.
class exp_test_Member : public BASEPLAYER {
public:
    // The app state has to be in place before the levels can be written into it. Bit 0x40 of the
    // type mask is what the trophy test takes away to turn a member into a killer that does not
    // count as human.
    exp_test_Member(HOSTCONTEXT* context, std::uint32_t id, BYTE level1, BYTE level2) : BASEPLAYER(context) {
        SetId(id);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        SetTypeMask(WATYPE_PLAYER | 0x40);
        GetAppState()->SetValue(6, level1);
        GetAppState()->SetValue(7, level2);
    }
    // Message 108 ends here and does not reach BASEPLAYER. The bytes are copied, so a test can
    // look at a relay after the sender's buffer has gone. Message 224 is claimed while vehicleId
    // is set; with 0 it goes on to the base class like any other message.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 108 && data) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            relayed.emplace_back(bytes, bytes + size);
            return 1;
        }
        if (code == 224 && size == 4 && data && vehicleId) {
            exp_test_Put(data, 0, vehicleId);
            return 1;
        }
        return BASEPLAYER::ProcessMessage(code, size, data);
    }
    std::vector<std::vector<std::uint8_t>> relayed;
    std::uint32_t vehicleId = 0;
};

// A vehicle with seats (213 the count, 226 a seat's occupant) and a driver (8026).
class exp_test_Vehicle : public BASEWORLDACTOR {
public:
    // One seat as message 226 reports it. The occupied flag decides whether the seat counts, so
    // {0x555, 0} is an empty seat in spite of its id.
    struct Seat {
        std::uint32_t occupant;
        BYTE occupied;
    };
    // The parameter hides the member of the same name: the initializer moves the parameter into
    // the member, and in the body the name would mean the vector already moved from.
    exp_test_Vehicle(HOSTCONTEXT* context, std::uint32_t id, std::vector<Seat> seats)
        : BASEWORLDACTOR(context), seats(std::move(seats)) {
        SetId(id);
        SetTypeMask(0x100);
    }
    const kvVector3& GetPosition() const override { return position; }
    // Answers the seat count, one seat at a time and the driver. Without a driver, 8026 falls
    // through to the base class.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == WAMSG_SEATCOUNT && size == sizeof(SEATCOUNTRECORD) && data) {
            static_cast<SEATCOUNTRECORD*>(data)->count = static_cast<BYTE>(seats.size());
            return 1;
        }
        if (code == 226 && size == 20 && data) {
            // The request carries the seat index in byte 0; the answer goes into the same 20
            // bytes, with the occupant's id at 4 and the occupied flag at 16.
            const BYTE index = static_cast<BYTE*>(data)[0];
            // Noted before the range check, so that a question about a seat beyond the last one
            // would show up in the list as well.
            asked.push_back(index);
            if (index >= seats.size()) return 0;
            exp_test_Put(data, 4, seats[index].occupant);
            static_cast<BYTE*>(data)[16] = seats[index].occupied;
            return 1;
        }
        if (code == 8026 && size == 8 && data && driver) {
            exp_test_Put(data, 0, driver);
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    std::vector<Seat> seats;
    std::vector<BYTE> asked;
    BASEWORLDACTOR* driver = nullptr;
    kvVector3 position{0, 0, 0};
};

// The controlled player as the controller puts it together: the share's slot first, then
// the player actor; the controller's own answers (the vehicle 148 and 224, the character
// id 147) stand in here.
class exp_test_Player : public PLAYERBASE {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it itself; the
    // call made by PLAYERBASE's constructor is skipped. Id, app state and type mask are set as for
    // a member, but the levels are left for SetLevels.
    explicit exp_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {
        SetId(exp_test_PlayerId);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        SetTypeMask(WATYPE_PLAYER | 0x40);
    }
    // The share sees a message first, and what it does not claim goes to the actor's
    // ProcessMessage. With the order turned round, the actor could swallow messages meant for the
    // share.
    bool Receive(std::int32_t id, std::int32_t size, void* data) override {
        if (BASEPLAYERCHARSYS::Receive(id, size, data)) return true;
        return ProcessMessage(static_cast<std::uint32_t>(id), size, data) != 0;
    }
    // 148 gives the vehicle as a pointer and 224 gives its id; both stay unclaimed while no
    // vehicle is set. 147 can be switched off through answersCharacterId to play a player whose
    // character id is unknown.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 148 && size == 8 && data && vehicle) {
            exp_test_Put<BASEWORLDACTOR*>(data, 0, vehicle);
            return 1;
        }
        if (code == 224 && size == 4 && data && vehicle) {
            exp_test_Put(data, 0, vehicle->GetId());
            return 1;
        }
        if (code == 147 && size == 4 && data && answersCharacterId) {
            exp_test_Put(data, 0, exp_test_CharacterId);
            return 1;
        }
        return PLAYERBASE::ProcessMessage(code, size, data);
    }
    // App-state value 6 is the level of kind 1 and value 7 that of kind 2. Tests give the two
    // different numbers so that a mix-up of the kinds changes the result.
    void SetLevels(BYTE level1, BYTE level2) {
        GetAppState()->SetValue(6, level1);
        GetAppState()->SetValue(7, level2);
    }
    // Replaces the team's id array, which is allocated with new[] and so has to be released with
    // delete[]. An empty list leaves a zero-length array and a count of 0, meaning no team. The
    // count is a byte, so a list may hold at most 255 ids.
    void SetTeam(const std::vector<std::uint32_t>& ids) {
        delete[] teamIds;
        teamIds = new std::uint32_t[ids.size()];
        std::copy(ids.begin(), ids.end(), teamIds);
        teamCount = static_cast<BYTE>(ids.size());
    }

    using BASEPLAYERCHARSYS::aimByte;
    using BASEPLAYERCHARSYS::aimState;
    using BASEPLAYERCHARSYS::aimValue;
    using BASEPLAYERCHARSYS::currentTime;
    using BASEPLAYERCHARSYS::faction;
    using BASEPLAYERCHARSYS::heightBand;
    using BASEPLAYERCHARSYS::hitExperience;
    using BASEPLAYERCHARSYS::hitExperienceSeconds;
    using BASEPLAYERCHARSYS::lockAtTargetSet;
    using BASEPLAYERCHARSYS::lockMemoryIds;
    using BASEPLAYERCHARSYS::lockMemoryTimes;
    using BASEPLAYERCHARSYS::lockMemoryValues;
    using BASEPLAYERCHARSYS::lockMode;
    using BASEPLAYERCHARSYS::lockValue;
    using BASEPLAYERCHARSYS::malus;
    using BASEPLAYERCHARSYS::maxRange;
    using BASEPLAYERCHARSYS::maxRangeSquared;
    using BASEPLAYERCHARSYS::MaxTarget;
    using BASEPLAYERCHARSYS::MinTarget;
    using BASEPLAYERCHARSYS::ownLevel;
    using BASEPLAYERCHARSYS::previousLockValue;
    using BASEPLAYERCHARSYS::relativeDistance;
    using BASEPLAYERCHARSYS::shotImpulse;
    using BASEPLAYERCHARSYS::spreadMode;
    using BASEPLAYERCHARSYS::targetDistance;
    using BASEPLAYERCHARSYS::targetDistanceSquared;
    using BASEPLAYERCHARSYS::targetId;
    using BASEPLAYERCHARSYS::targetIdCopy;
    using BASEPLAYERCHARSYS::targetSetTime;
    using BASEPLAYERCHARSYS::targetSizeFactor;
    using BASEPLAYERCHARSYS::TargetSpeed;
    using BASEPLAYERCHARSYS::weaponType;

    BASEWORLDACTOR* vehicle = nullptr;
    bool answersCharacterId = true;
};

// A target that answers its size factor (31) or stays silent.
class exp_test_Target : public BASEWORLDACTOR {
public:
    exp_test_Target(HOSTCONTEXT* context, std::uint32_t id, float size, kvVector3 at)
        : BASEWORLDACTOR(context), size(size), at(at) {
        SetId(id);
    }
    const kvVector3& GetPosition() const override { return at; }
    // Everything except an answered 31 returns 0 without asking the base class, so with answers
    // off the target is silent to every message.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t bytes, void* data) override {
        if (code == 31 && bytes == 8 && data && answers) {
            exp_test_Put(data, 0, size);
            return 1;
        }
        return 0;
    }
    float size;
    kvVector3 at;
    bool answers = true;
};

// The client screen: the world id (10105) and the actors of team members (6002), which
// the client's own screens leave unanswered.
class exp_test_Screen : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    // A 6002 request names the member at offset 0 and takes its actor pointer at offset 8. An id
    // missing from the map is refused, which is how a team member out of the client's sight looks
    // to the share.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 10105 && size == 4 && data) {
            exp_test_Put(data, 0, worldId);
            return true;
        }
        if (id == 6002 && size == 16 && data) {
            const auto member = exp_test_Get<std::uint32_t>(data, 0);
            auto it = members.find(member);
            if (it == members.end()) return false;
            exp_test_Put(data, 8, it->second);
            return true;
        }
        return TESTCLIENT::Receive(id, size, data);
    }
    std::int32_t worldId = 0;
    std::map<std::uint32_t, BASEWORLDACTOR*> members;
};

// ---- the fixture: a player in the water world, a client screen and its own definitions

class PlayerShareExp : public ::testing::Test {
protected:
    // The host's parts are wired up before the screen is built on it, and the screen is made the
    // context's owner before the player exists, so the player's questions to the client find it
    // from the start. The definitions are loaded ahead of the player too.
    void SetUp() override {
        host.console = &console;
        host.sessionManager = &sender;
        host.commandParser = &parser;
        screen = std::make_unique<exp_test_Screen>(&host);
        world.context.owner = static_cast<BASECLIENT*>(screen.get());
        Definitions({});
        // The world holds the actor from AddActor on, so the fixture keeps a plain pointer and
        // does not delete it.
        player = new exp_test_Player(&world.context);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        ASSERT_TRUE(world.world->AddActor(player));
        player->CreateCharSystem(player);
        // The same character system seen through its test type: it records every message it
        // receives and lets a test script the answers.
        cs = TestCharSystem(player->GetCharSystem());
    }
    // Runs before the fixture's members are destroyed, so the world and its actors are torn down
    // without a definition database.
    void TearDown() override {
        Def::DestroyDatabase();
    }

    // Two weapons of skill types 3 and 7 and one more of type 3, outposts 2005 and 33,
    // world 40 of type 5 and world 41 of type 1, and the gameplay settings given.
    void Definitions(const std::map<int, float>& settings) {
        // Each call replaces the whole database: settings from an earlier call are gone unless
        // they are passed again. A test that calls Definitions({{311, 2.0f}}) after other settings
        // therefore works with 311 alone.
        Def::DestroyDatabase();
        const auto folder = world.logs / "definitions";
        // The header-only files come first and four of them are then written over with rows; the
        // other way round, the rows would be lost.
        testfiles::WriteHeaderOnlyDefinitions(folder);
        testfiles::WriteFile(folder / "Weapons.csv",
                             testfiles::DefinitionRows("Weapons.csv", {{{"EntryId", "1"}, {"Level", "10"}, {"Type", "3"}},
                                                           {{"EntryId", "2"}, {"Level", "20"}, {"Type", "7"}},
                                                           {{"EntryId", "3"}, {"Level", "10"}, {"Type", "3"}}}));
        testfiles::WriteFile(folder / "Outposts.csv",
                             testfiles::DefinitionRows("Outposts.csv", {{{"EntryId", "2005"}}, {{"EntryId", "33"}}}));
        // World 33 appears here with type 5 and in the outpost table as well, so one world can
        // meet both drop rules at once.
        testfiles::WriteFile(folder / "WorldInfo.csv",
                             testfiles::DefinitionRows("WorldInfo.csv", {{{"EntryId", "40"}, {"Type", "5"}},
                                                             {{"EntryId", "41"}, {"Type", "1"}},
                                                             {{"EntryId", "33"}, {"Type", "5"}}}));
        testfiles::WriteFile(folder / "GameplaySettings.csv", exp_test_Settings(settings));
        Def::CreateDatabase();
        // Looks up a row of each table, so that a broken file stops here with its name and not
        // later as a puzzling zero in some result.
        ASSERT_NE(FindWeaponDef(3), nullptr) << "the weapons table loaded";
        ASSERT_NE(FindOutpostDef(33), nullptr) << "the outposts table loaded";
        ASSERT_NE(FindWorldInfoDef(41), nullptr) << "the world table loaded";
    }

    // Puts a member into the world and makes it known to the screen under its id. If the world
    // refuses it, it is deleted and null comes back, so callers assert on the result. The screen's
    // entry is not removed along with the actor: nothing may be shared while the team still names
    // a deleted member.
    exp_test_Member* AddMember(std::uint32_t id, BYTE level1, BYTE level2, kvVector3 at) {
        auto* member = new exp_test_Member(&world.context, id, level1, level2);
        member->SetPosition(at);
        if (!world.world->AddActor(member)) {
            delete member;
            return nullptr;
        }
        screen->members[id] = member;
        return member;
    }
    // The vehicle goes into the world but not into the screen's map, because the share reaches it
    // through the player's or a member's vehicle answer and not as a team member.
    exp_test_Vehicle* AddVehicle(std::uint32_t id, std::vector<exp_test_Vehicle::Seat> seats) {
        auto* vehicle = new exp_test_Vehicle(&world.context, id, std::move(seats));
        if (!world.world->AddActor(vehicle)) {
            delete vehicle;
            return nullptr;
        }
        return vehicle;
    }

    // The hit-experience bookings (kind 1): weapon type and amount.
    struct Booking {
        std::uint32_t type;
        float amount;
    };
    // Picks the player's own bookings out of the recorded messages with id 10: kind at offset 4,
    // weapon type at 8, amount at 12. The shares relayed to others carry kind 56 and are recorded
    // by the members, not here.
    std::vector<Booking> Bookings() const {
        std::vector<Booking> out;
        for (const CHARSYSMESSAGE& m : cs->ReceivedWithId(10))
            if (exp_test_Get<std::uint32_t>(m.data, 4) == 1)
                out.push_back({exp_test_Get<std::uint32_t>(m.data, 8), exp_test_Get<float>(m.data, 12)});
        return out;
    }
    // Money changes (126) as amounts.
    std::vector<std::int32_t> MoneyChanges() const {
        // The amount at offset 4 is signed: rewards come out positive, losses on death negative. A
        // change of 0 that was sent is listed too, which lets tests tell it from one not sent.
        std::vector<std::int32_t> out;
        for (const CHARSYSMESSAGE& m : cs->ReceivedWithId(126)) out.push_back(exp_test_Get<std::int32_t>(m.data, 4));
        return out;
    }
    // Collects the dropped items by type from all actors of the world. The pointers stay the
    // world's and must not be deleted by a test.
    std::vector<WORLDITEM_SRV*> WorldItems() const {
        std::vector<WORLDITEM_SRV*> out;
        world.world->ForEachActor([&](BASEWORLDACTOR* actor) {
            if (auto* item = dynamic_cast<WORLDITEM_SRV*>(actor)) out.push_back(item);
        });
        return out;
    }
    // Scripts the reply to the question for the player's money, written at offset 4. The amount is
    // captured by value because the answer is called long after this method has returned.
    void AnswerMoney(std::int32_t money) {
        cs->SetAnswer(125, [money](std::int32_t size, void* data) {
            if (size != 8 || !data) return false;
            exp_test_Put(data, 4, money);
            return true;
        });
    }
    // Replies to 100 just when the selector at offset 4 is 0, so a question for some other value
    // gets no answer. The faction value goes in as 16 bits at offset 8.
    void AnswerFaction(std::int16_t value) {
        cs->SetAnswer(100, [value](std::int32_t size, void* data) {
            if (size != 12 || !data || exp_test_Get<std::int32_t>(data, 4) != 0) return false;
            exp_test_Put(data, 8, value);
            return true;
        });
    }

    static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator};
    // Declared ahead of the world, so it is built before it and destroyed after it: the
    // world-actor creator stays registered for as long as the world exists.
    testsupport::ScopedRegistry registry{makers};
    waterworld::World world;
    testfiles::RecordingConsole console;
    testsupport::RecordingSender sender;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT host{};
    std::unique_ptr<exp_test_Screen> screen;
    exp_test_Player* player = nullptr;  // the world's
    TESTCHARSYSTEM* cs = nullptr;
};

// ---- aim parameters and the target

std::vector<std::uint8_t> exp_test_AimBlock() {
    // A full parameter block of 32 bytes. The bytes not set here stay 0 and belong to no field the
    // tests compare. Each field has its own value, so two swapped offsets would be noticed.
    std::vector<std::uint8_t> block(32, 0);
    block[4] = 1;  // lock mode
    block[5] = 0;  // spread mode
    exp_test_Put(block.data(), 8, 2.5f);
    exp_test_Put(block.data(), 12, 40.0f);
    exp_test_Put(block.data(), 16, 1.75f);
    exp_test_Put(block.data(), 20, 3000.0f);
    exp_test_Put(block.data(), 24, 0.125f);
    block[28] = 9;
    return block;
}

// Stale target values are planted first, so the zeros checked afterwards must come from the call.
// With lock mode on and spread mode off in the block, the lock value is cleared along with the
// target.
TEST_F(PlayerShareExp, AimParametersGoInAndComeOutAtTheirOffsetsAndResetTheTarget) {
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    player->targetId = 55;
    player->aimState = 0.8f;
    player->targetDistance = 10.0f;
    player->targetDistanceSquared = 100.0f;
    player->lockValue = 0.6f;
    player->SetAimParameters(in.data(), static_cast<std::int32_t>(in.size()));
    // The square is derived when the block is read: a range of 3000 gives 9,000,000, and no field
    // of the block holds it.
    EXPECT_FLOAT_EQ(player->maxRangeSquared, 3000.0f * 3000.0f);
    EXPECT_EQ(player->targetId, charsys_share::NoTarget);
    EXPECT_EQ(player->aimState, 0.0f);
    EXPECT_EQ(player->targetDistance, 0.0f);
    EXPECT_EQ(player->targetDistanceSquared, 0.0f);
    EXPECT_EQ(player->lockValue, 0.0f);

    // The 0xEE filling shows which bytes the answer really wrote; a buffer of zeros would hide a
    // write of 0 into the gaps.
    std::vector<std::uint8_t> out(32, 0xEE);
    player->GetAimParameters(out.data(), static_cast<std::int32_t>(out.size()));
    for (std::size_t at : {4u, 5u, 8u, 12u, 16u, 20u, 24u, 28u}) {
        // The fields at 4, 5 and 28 are single bytes; comparing four there would take in the gap
        // bytes, which are 0 in one buffer and 0xEE in the other.
        const std::size_t width = at == 4 || at == 5 || at == 28 ? 1 : 4;
        EXPECT_EQ(std::memcmp(in.data() + at, out.data() + at, width), 0) << "offset " << at;
    }
    EXPECT_EQ(out[6], 0xEE) << "bytes between the fields are left alone";

    // A short block is not read and a short answer block is not written; the resets still happen.
    std::vector<std::uint8_t> other = exp_test_AimBlock();
    // The changed MinTarget of 99 must not arrive: 28 bytes end just before the field at offset
    // 28, so the block is refused as a whole and 2.5 from the first call stays.
    exp_test_Put(other.data(), 8, 99.0f);
    player->targetId = 55;
    player->SetAimParameters(other.data(), 28);
    EXPECT_FLOAT_EQ(player->MinTarget, 2.5f);
    EXPECT_EQ(player->targetId, charsys_share::NoTarget);
    std::vector<std::uint8_t> shortOut(28, 0xEE);
    player->GetAimParameters(shortOut.data(), 28);
    EXPECT_EQ(shortOut, std::vector<std::uint8_t>(28, 0xEE));
}

TEST_F(PlayerShareExp, TheAimParametersAreWrittenToThePlayersLog) {
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Share"));
    player->SetObjectLog(log);
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    player->SetAimParameters(in.data(), 32);
    player->SetAimParameters(nullptr, 0);  // no block, no line
    // The log is closed before the file is read, so that everything written to it is on disk by
    // then.
    log->Close();
    const std::string text = testfiles::ReadFile(world.logs / "logs" / "Share_00.log");
    const std::string line = "Character System: MinTarget 2.500, MaxTarget 40.000, TargetSpeed 1.750";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    // Searching on from behind the first hit proves that there is exactly one line, and so that
    // the call without a block wrote none.
    EXPECT_EQ(text.find("Character System", at + 1), std::string::npos) << text;
}

// The second call has no block, so the modes stored by the first one decide. With lock off and
// spread on, the lock value of 0.4 survives, where the block with lock on had it cleared; target
// and aim state are reset either way.
TEST_F(PlayerShareExp, WithoutABlockTheTargetResetsAndSpreadModeAloneKeepsTheLock) {
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    in[4] = 0;  // lock off
    in[5] = 1;  // spread on
    player->SetAimParameters(in.data(), 32);
    player->lockValue = 0.4f;
    player->targetId = 8;
    player->aimState = 1.0f;
    player->SetAimParameters(nullptr, 0);
    EXPECT_FLOAT_EQ(player->lockValue, 0.4f);
    EXPECT_EQ(player->targetId, charsys_share::NoTarget);
    EXPECT_EQ(player->aimState, 0.0f);
    EXPECT_FLOAT_EQ(player->TargetSpeed, 1.75f) << "the parameters stay";
}

// Follows one SetTarget call through all the values it leaves behind, then the limits of the size
// factor, and at last the two ways of ending up without a target.
TEST_F(PlayerShareExp, SetTargetTakesDistancesSizeAndHeightBand) {
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    player->SetAimParameters(in.data(), 32);
    player->currentTime = 12.0f;
    exp_test_Target target(&world.context, 300, 50.0f, kvVector3{0, 10, 0});
    const kvVector3 eye{0, 0, 0}, aim{300, 40, 400};  // 500 away (in x, z), 30 above the target's feet
    player->SetTarget(&target, eye, aim);
    EXPECT_EQ(player->targetId, 300u);
    EXPECT_EQ(player->targetIdCopy, 300u);
    // The distance runs from the eye to the aim point, not to the target's position, and counts
    // the height: the root of 90000 + 1600 + 160000 is about 501.6, a little more than the 500 on
    // the ground.
    const float length = std::sqrt(300.0f * 300.0f + 40.0f * 40.0f + 400.0f * 400.0f);
    EXPECT_NEAR(player->targetDistance, length, 0.01f);
    EXPECT_NEAR(player->targetDistanceSquared, length * length, 1.0f);
    // About 501.6 / 3000 = 0.167 of the maximum range, divided by 0.5, gives 0.334.
    EXPECT_NEAR(player->relativeDistance, (length / 3000.0f) / 0.5f, 1e-5f);
    EXPECT_EQ(player->heightBand, 10);
    EXPECT_EQ(player->targetSetTime, 12.0f);

    struct SizeCase {
        float answer, kept;
    };
    // The answered size is held between 20 and 300: 5 is raised to 20, 500 is cut to 300, and 120
    // passes unchanged.
    for (SizeCase c : {SizeCase{5.0f, 20.0f}, SizeCase{500.0f, 300.0f}, SizeCase{120.0f, 120.0f}}) {
        target.size = c.answer;
        player->SetTarget(&target, eye, aim);
        EXPECT_EQ(player->targetSizeFactor, c.kept) << c.answer;
    }
    // Aiming below the feet gives band 0.
    player->SetTarget(&target, eye, kvVector3{0, -50, 10});
    EXPECT_EQ(player->heightBand, 0);

    // A target that does not answer, and none at all, clear the target.
    for (bool silent : {true, false}) {
        // Target and lock are planted again on each turn, since the turn before has cleared them.
        // In the second turn the target would answer, but a null pointer is passed instead.
        player->targetId = 300;
        player->lockValue = 0.7f;
        target.answers = !silent;
        player->SetTarget(silent ? &target : nullptr, eye, aim);
        EXPECT_EQ(player->targetId, charsys_share::NoTarget);
        EXPECT_EQ(player->targetDistance, 0.0f);
        EXPECT_EQ(player->lockValue, 0.0f);
    }
}

// Two remembered locks, one on either side of the age limit, which the test pins between 0.6 and
// 1.1 seconds. They sit in slots 0 and 2, so the search has to go past a slot that does not match.
TEST_F(PlayerShareExp, TheLockMemoryGivesARecentLockBackDecayedAndForgetsAnOldOne) {
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    player->SetAimParameters(in.data(), 32);
    player->currentTime = 20.0f;
    player->lockMemoryIds[0] = 301;
    player->lockMemoryValues[0] = 0.9f;
    player->lockMemoryTimes[0] = 19.4f;  // 0.6 s old
    player->lockMemoryIds[2] = 302;
    player->lockMemoryValues[2] = 0.8f;
    player->lockMemoryTimes[2] = 18.9f;  // 1.1 s old
    exp_test_Target recent(&world.context, 301, 100.0f, kvVector3{0, 0, 0});
    exp_test_Target old(&world.context, 302, 100.0f, kvVector3{0, 0, 0});
    exp_test_Target unknown(&world.context, 303, 100.0f, kvVector3{0, 0, 0});
    const kvVector3 eye{0, 0, 0}, aim{0, 0, 100};

    player->SetTarget(&recent, eye, aim);
    // The older the memory, the larger the divisor: 0.9 / (0.6 x 0.5 + 1) = 0.9 / 1.3, about
    // 0.692. The same number must also land in the two companion fields.
    EXPECT_NEAR(player->lockValue, 0.9f / (0.6f * 0.5f + 1.0f), 1e-5f);
    EXPECT_EQ(player->previousLockValue, player->lockValue);
    EXPECT_EQ(player->lockAtTargetSet, player->lockValue);

    // The same target again keeps the lock as it is.
    player->lockValue = 0.33f;
    player->SetTarget(&recent, eye, aim);
    EXPECT_FLOAT_EQ(player->lockValue, 0.33f);

    player->SetTarget(&old, eye, aim);
    EXPECT_EQ(player->lockValue, 0.0f);
    // Finding an entry that is too old also frees its slot by setting the id to 0; the entry of
    // the other target is left as it was.
    EXPECT_EQ(player->lockMemoryIds[2], 0u) << "forgotten";
    EXPECT_EQ(player->lockMemoryIds[0], 301u);

    // A target without a memory entry starts from 0: the 0.5 held on the previous target is not
    // carried over.
    player->lockValue = 0.5f;
    player->SetTarget(&unknown, eye, aim);
    EXPECT_EQ(player->lockValue, 0.0f);

    // In spread mode alone the memory is not consulted.
    in[4] = 0;
    in[5] = 1;
    player->SetAimParameters(in.data(), 32);
    player->lockValue = 0.25f;
    player->SetTarget(&recent, eye, aim);
    EXPECT_FLOAT_EQ(player->lockValue, 0.25f);
}

// ---- damage factors

TEST_F(PlayerShareExp, DamageFactorsFollowSkillsProfessionWorldKindAndSetting311) {
    // The expected values fit 1 - 0.3 x factor with the factor capped at 1: 0.5 gives 0.85, while
    // 2.0 gives 0.7 and not the 0.4 it would reach uncapped.
    cs->SetSkillFactor(47, 0.5f);
    EXPECT_FLOAT_EQ(player->GetPsiDamageFactor(), 0.85f);
    cs->SetSkillFactor(47, 2.0f);
    EXPECT_FLOAT_EQ(player->GetPsiDamageFactor(), 0.7f);

    // Each damage type from 0 to 6 has the skill 40 + type and its own profession factor, from 1.0
    // for type 0 to 1.6 for type 6, so a wrong index changes the product.
    for (int type = 0; type <= 6; ++type) {
        cs->SetSkillFactor(40 + type, 0.5f);
        cs->SetProfessionFactor(type, 1.0f + type * 0.1f);
    }
    // Skills 48 and 49 replace those of types 4 and 5 in world kind 3, hence their separate
    // values. Type 4 there is 0.1 x 1.4 = 0.14 and the result 1 - 0.14 x 0.52 = 0.927; type 6
    // keeps its usual skill.
    cs->SetSkillFactor(48, 0.1f);
    cs->SetSkillFactor(49, 0.2f);
    struct Case {
        std::uint16_t type;
        std::int32_t kind;
        float f;
    };
    // f is the skill factor times the profession factor. Type 9 yields f = 0 and thus a result of
    // 1, type 7 yields f = 1 and a result of 0.48, which is the lowest in this table.
    const Case cases[] = {
        {0, 0, 0.5f},        {3, 0, 0.5f * 1.3f}, {4, 0, 0.5f * 1.4f}, {4, 3, 0.1f * 1.4f},
        {5, 3, 0.2f * 1.5f}, {6, 3, 0.5f * 1.6f}, {9, 0, 0.0f},        {7, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // The context's renderMode is where the share reads the world kind from, so the table sets
        // it afresh for each row.
        world.context.renderMode = c.kind;
        EXPECT_NEAR(player->GetSkillResistFactor(c.type), std::max(0.3f, 1.0f - c.f * 0.52f), 1e-5f)
            << "type " << c.type << " kind " << c.kind;
    }
    world.context.renderMode = 0;
    Definitions({{311, 1.0f}});
    // With setting 311 at 1 the factor counts in full, without the weight 0.52: type 3 has 0.5 x
    // 1.3 = 0.65 and ends at 0.35.
    EXPECT_NEAR(player->GetSkillResistFactor(3), 1.0f - 0.65f, 1e-5f);
    EXPECT_NEAR(player->GetSkillResistFactor(7), 0.0f, 1e-6f) << "no floor with setting 311";
    // The value 2 brings the weight 0.52 back: 1 - 1 x 0.52 = 0.48, so it takes exactly 1, not
    // just any value above 0, to change the rule.
    Definitions({{311, 2.0f}});
    EXPECT_NEAR(player->GetSkillResistFactor(7), 0.48f, 1e-6f);
}

// ---- hit experience

TEST_F(PlayerShareExp, TheLevelFactorScalesHitExperienceByTheTargetsLevel) {
    // Ten damage with this weapon are worth 25, and each row expects that times its factor.
    Definitions({{6, 5.0f}, {7, 2.0f}});  // weapon 1: (10 x 2 + 5) x 0.1 = 2.5 per damage
    struct Case {
        BYTE own;
        std::uint16_t target;
        float factor;
    };
    // Above the player's level the factor grows by 0.05 a level up to 1.2: 32 against 30 gives
    // 1.1, 34 already the limit. Below, it falls by a fifteenth a level at own level 30: 11 levels
    // under give 1 - 11/15 = 0.2667, and 20 under stop at the floor of 0.2. 32000 still counts and
    // 32001 gives nothing.
    const Case cases[] = {
        {30, 30, 1.0f},  {30, 32, 1.1f},  {30, 34, 1.2f},    {30, 80, 1.2f}, {30, 24, 0.6f},
        {30, 19, 0.2667f}, {30, 10, 0.2f}, {30, 32001, 0.0f}, {0, 0, 1.0f},  {0, 32000, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " against " + std::to_string(c.target));
        player->ownLevel = c.own;
        // Emptied for each row, since AddHitExperience adds to what is pending and the rows would
        // otherwise pile up.
        player->hitExperience = 0.0f;
        // A level in between, so that the factor is worked out for the case's level.
        player->AddHitExperience(1, 31999, 0.0f);
        player->AddHitExperience(1, c.target, 10.0f);
        EXPECT_NEAR(player->hitExperience, c.factor * 25.0f, 0.01f);
    }
}

// The factor is worked out when the target's level differs from the remembered one. Level 0 is the
// case where a memory that merely started at 0 would look up to date before anything had been
// worked out.
TEST_F(PlayerShareExp, AFirstHitOnALevelZeroTargetCounts) {
    Definitions({{6, 10.0f}});
    // Setting 7 is absent, so the weapon's level adds nothing: 10 x 0.1 = 1 per damage, times 4
    // damage.
    player->AddHitExperience(1, 0, 4.0f);
    EXPECT_NEAR(player->hitExperience, 4.0f, 1e-5f) << "level factor 1, base 1";
}

// 65535 is the largest level the 16-bit argument can hold. Spreading nothing still sends one
// booking, with the amount 0.
TEST_F(PlayerShareExp, ATargetAboveLevel32000GivesNoExperience) {
    Definitions({{6, 10.0f}});
    player->AddHitExperience(1, 32001, 500.0f);
    player->AddHitExperience(1, 65535, 500.0f);
    EXPECT_EQ(player->hitExperience, 0.0f);
    player->SpreadHitExp();
    ASSERT_EQ(Bookings().size(), 1u);
    EXPECT_EQ(Bookings()[0].amount, 0.0f);
}

// Experience collects under the current weapon's skill type. When a hit comes from a weapon of
// another type, the pending amount is first booked to the old type and then the new hit is
// counted, so nothing is credited to the wrong skill. Own level equals target level, which keeps
// the level factor at 1.
TEST_F(PlayerShareExp, PendingExperienceIsBookedToTheOldWeaponsSkillOnAChange) {
    Definitions({{6, 10.0f}, {7, 1.0f}});
    player->ownLevel = 10;
    player->AddHitExperience(1, 10, 10.0f);  // (10 + 10) x 0.1 = 2 per damage: 20
    player->AddHitExperience(3, 10, 5.0f);   // the same skill: no booking, 10 more
    EXPECT_TRUE(Bookings().empty());
    EXPECT_NEAR(player->hitExperience, 30.0f, 1e-4f);
    player->AddHitExperience(2, 10, 1.0f);  // type 7: (20 + 10) x 0.1 = 3
    // The recorded bookings add up over the test, so the list read again further down still starts
    // with this one.
    auto booked = Bookings();
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].type, 3u);
    EXPECT_EQ(booked[0].amount, 30.0f);
    EXPECT_EQ(player->weaponType, 7);
    EXPECT_NEAR(player->hitExperience, 3.0f, 1e-5f);
    // An unknown weapon has type 0 and no base: the pending 3 go to type 7.
    player->AddHitExperience(99, 10, 100.0f);
    booked = Bookings();
    ASSERT_EQ(booked.size(), 2u);
    EXPECT_EQ(booked[1].type, 7u);
    EXPECT_EQ(booked[1].amount, 3.0f);
    EXPECT_EQ(player->hitExperience, 0.0f);
    // Tiny damage changes the weapon but adds nothing.
    player->AddHitExperience(1, 10, 0.005f);
    EXPECT_EQ(player->hitExperience, 0.0f);
    EXPECT_EQ(player->weaponType, 3);
}

// The share is what each counted occupant gets, the player included, out of the pending amount.
struct VehicleShareCase {
    const char* name;
    float pending;
    float share;
};

TEST_F(PlayerShareExp, TwoOtherOccupantsShareHitExperienceAndThePlayerBooksTheSame) {
    exp_test_Member* rider = AddMember(0x400 | 7, 20, 20, kvVector3{0, 0, 0});
    ASSERT_NE(rider, nullptr);
    // Three of the four seats count: the player, the rider and 0x999, for which there is no actor.
    // The empty seat 0x555 does not.
    exp_test_Vehicle* car = AddVehicle(0x800 | 9, {{exp_test_PlayerId, 1}, {rider->GetId(), 1}, {0x999, 1}, {0x555, 0}});
    ASSERT_NE(car, nullptr);
    player->vehicle = car;
    player->SetSeated(true);
    player->ownLevel = 5;  // no team here; the occupants' levels do not matter
    // The pending amount is cut to a whole number, divided by the occupants without remainder, and
    // 15 percent of the total is added: 1000.7 becomes 1000, then 1000 / 3 = 333 plus 150. For
    // 4,000,000 this would be 1,933,333, so the limit of 500,000 applies.
    const VehicleShareCase cases[] = {
        {"1000: 333 + 150", 1000.7f, 483.0f},
        {"10: 3 + 1.5", 10.0f, 4.5f},
        {"capped", 4000000.0f, 500000.0f},
    };
    for (const VehicleShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        rider->relayed.clear();
        cs->ClearReceived();
        player->hitExperience = c.pending;
        player->hitExperienceSeconds = 3.0f;
        player->SpreadHitExp();
        // The occupant that was found gets the share; the one that was not still counts.
        ASSERT_EQ(rider->relayed.size(), 1u);
        const auto& relay = rider->relayed[0];
        ASSERT_EQ(relay.size(), 16u);
        EXPECT_EQ(exp_test_Get<std::uint16_t>(relay, 0), 10);
        // Kind 56 marks a share received from someone else, while the player's own booking has
        // kind 1.
        EXPECT_EQ(exp_test_Get<std::uint32_t>(relay, 4), 56u);
        EXPECT_FLOAT_EQ(exp_test_Get<float>(relay, 12), c.share);
        auto booked = Bookings();
        ASSERT_EQ(booked.size(), 1u);
        // The player's booking is rounded down, the relay is not: in the second row the rider is
        // sent 4.5 and the player books 4.
        EXPECT_EQ(booked[0].amount, std::floor(c.share));
        EXPECT_EQ(player->hitExperience, 0.0f);
        EXPECT_EQ(player->hitExperienceSeconds, 0.0f);
    }
}

// Here neither of the other occupants exists in the world, yet both count as sharers and each has
// its line. The amount is 300 / 3 + 45 = 145, and the player's own seat writes none, which makes
// two lines.
TEST_F(PlayerShareExp, EachCountedSeatWritesAVehicleLineToTheDebuggerOutput) {
    exp_test_Vehicle* car = AddVehicle(0x800 | 9, {{exp_test_PlayerId, 1}, {0x998, 1}, {0x999, 1}});
    ASSERT_NE(car, nullptr);
    player->vehicle = car;
    player->SetSeated(true);
    player->hitExperience = 300.0f;
    platformtest::ScopedEnv debug("KELVARA_DEBUG_OUTPUT", "1");
    ::testing::internal::CaptureStderr();
    player->SpreadHitExp();
    const std::string out = ::testing::internal::GetCapturedStderr();
    const std::string line = "BASEPLAYERCHARSYS::SpreadHitExp() - Vehicle - XP 145\n";
    std::size_t count = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << out;
}

TEST_F(PlayerShareExp, AloneInTheVehicleTheWholeAmountIsBookedUnshared) {
    exp_test_Vehicle* car = AddVehicle(0x800 | 9, {{exp_test_PlayerId, 1}, {0x999, 0}});
    ASSERT_NE(car, nullptr);
    player->vehicle = car;
    player->SetSeated(true);
    player->hitExperience = 77.9f;
    player->SpreadHitExp();
    ASSERT_EQ(Bookings().size(), 1u);
    EXPECT_EQ(Bookings()[0].amount, 77.0f);
    EXPECT_EQ(car->asked, (std::vector<BYTE>{0, 1}));
}

// Both levels are of kind 2; the kind 1 levels are all set to 1 in the test, so a comparison by
// the wrong kind would let every row through.
struct TeamCase {
    const char* name;
    BYTE own;
    BYTE member;
    float distance;  // along x, from the player
    bool counts;
};

TEST_F(PlayerShareExp, TeamMembersShareWithinTheLevelWindowAndTheDistance) {
    // The window depends on the player's own level: at 60 a difference of 34 still counts, at 30
    // one of 19, at 29 one of 9. The difference works in both directions, as the rows with 11 and
    // 50 show. The last two rows enclose the distance limit at 2000.
    const TeamCase cases[] = {
        {"60: 34 apart", 60, 94, 100, true},   {"60: 35 apart", 60, 95, 100, false},
        {"30: 19 apart", 30, 11, 100, true},   {"30: 20 apart", 30, 50, 100, false},
        {"29: 9 apart", 29, 20, 100, true},    {"29: 10 apart", 29, 39, 100, false},
        {"1999 away", 10, 10, 1999, true},     {"2001 away", 10, 10, 2001, false},
    };
    std::uint32_t id = 0x400;
    for (const TeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        cs->ClearReceived();
        player->SetLevels(1, c.own);  // kind 2 without setting 331
        const kvVector3 at = player->GetPosition();
        // A fresh id for each row, so a member is not confused with the one deleted in the row
        // before.
        exp_test_Member* member = AddMember(++id, 1, c.member, kvVector3{at.X + c.distance, at.Y, at.Z});
        ASSERT_NE(member, nullptr);
        player->SetTeam({member->GetId(), 0x3FF});  // the second one the screen does not know
        player->hitExperience = 1000.0f;
        player->SpreadHitExp();
        // The unknown 0x3FF is left out of the division, unlike an unknown occupant of a vehicle:
        // 1000 / 2 + 150 = 650, not 1000 / 3 + 150. If the known member is out as well, the player
        // keeps 1000 without the 15 percent.
        const float share = c.counts ? 500.0f + 150.0f : 1000.0f;
        ASSERT_EQ(member->relayed.size(), c.counts ? 1u : 0u);
        if (c.counts) {
            EXPECT_FLOAT_EQ(exp_test_Get<float>(member->relayed[0], 12), share);
        }
        ASSERT_EQ(Bookings().size(), 1u);
        EXPECT_EQ(Bookings()[0].amount, share);
        // The member is taken out of the world before it is deleted, so the world keeps no pointer
        // to it and the next row starts with a single member.
        world.world->RemoveActor(member);
        delete member;
    }
}

// The levels of kind 1, 40 against 45 and 41, are within the window; by kind 2 the driver would be
// out, with 0 against 90. The driver stands 5000 away but its vehicle just 50.
TEST_F(PlayerShareExp, AFarMemberCountsWhenTheVehicleItDrivesIsNearAndSetting331ChoosesTheLevelKind) {
    Definitions({{331, 1.0f}});
    player->SetLevels(40, 90);  // kind 1 is used: 40
    const kvVector3 at = player->GetPosition();
    exp_test_Member* driver = AddMember(0x401, 45, 0, kvVector3{at.X + 5000, at.Y, at.Z});
    exp_test_Member* walker = AddMember(0x402, 41, 90, kvVector3{at.X + 10, at.Y, at.Z});
    exp_test_Vehicle* car = AddVehicle(0x403, {});
    ASSERT_TRUE(driver && walker && car);
    car->position = kvVector3{at.X + 50, at.Y, at.Z};
    // The link has to hold both ways: the member names its vehicle through 224, and the vehicle
    // names the member as its driver through 8026.
    car->driver = driver;
    driver->vehicleId = car->GetId();
    player->SetTeam({driver->GetId(), walker->GetId()});
    player->hitExperience = 900.0f;
    player->SpreadHitExp();
    // Three sharers: 900 / 3 = 300, plus 15 percent of 900 = 135.
    const float share = 300.0f + 135.0f;
    ASSERT_EQ(driver->relayed.size(), 1u);
    ASSERT_EQ(walker->relayed.size(), 1u);
    EXPECT_FLOAT_EQ(exp_test_Get<float>(walker->relayed[0], 12), share);
    EXPECT_EQ(Bookings().back().amount, share);

    // A vehicle that does not name the member as its driver does not bring it near.
    car->driver = walker;
    driver->relayed.clear();
    player->hitExperience = 900.0f;
    player->SpreadHitExp();
    EXPECT_TRUE(driver->relayed.empty());
}

// ---- reward money

TEST_F(PlayerShareExp, RewardMoneyFallsWithTheSourcesLevelAndStopsBelow25) {
    // The second argument is the level of the money's source, the third the level it is measured
    // against, and the fourth is passed along in the message.
    struct Case {
        BYTE source;
        std::int32_t money;
        bool sent;
    };
    // At 50 and above the full amount is paid. Below, the rows fit (source - 25) / 25: 40 gives
    // 15/25 of 1000 = 600, 26 gives 40, and 25 gives 0, which is still sent. From 24 down nothing
    // is sent at all.
    const Case cases[] = {
        {60, 1000, true}, {50, 1000, true}, {40, 600, true}, {26, 40, true},
        {25, 0, true},    {24, 0, false},   {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source));
        cs->ClearReceived();
        EXPECT_EQ(player->AddRewardMoney(1000.0f, c.source, 50, 17), c.money);
        const auto sent = cs->ReceivedWithId(126);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        ASSERT_EQ(sent[0].data.size(), 40u);
        EXPECT_EQ(exp_test_Get<std::uint16_t>(sent[0].data, 0), 126);
        EXPECT_EQ(exp_test_Get<std::int32_t>(sent[0].data, 4), c.money);
        // Offset 16 holds 24 for a reward; the money lost on death uses 23 in the same place.
        EXPECT_EQ(exp_test_Get<std::uint32_t>(sent[0].data, 16), 24u);
        EXPECT_EQ(exp_test_Get<std::int32_t>(sent[0].data, 28), 17);
    }
}

TEST_F(PlayerShareExp, TheMoneyMalusTakesItsShareOnlyWhenTheFlagIsSet) {
    // The malus curve at its top (0.25) from level 50 on.
    Definitions({{190, 0.25f}, {191, 1.0f}, {192, 50.0f}});
    EXPECT_EQ(player->AddRewardMoney(1000.0f, 50, 50, 1), 1000);
    player->malus = 1;
    // The malus takes a quarter of what the level rule leaves: 1000 becomes 750, and at source
    // level 40 the 600 becomes 450.
    EXPECT_EQ(player->AddRewardMoney(1000.0f, 50, 50, 1), 750);
    EXPECT_EQ(player->AddRewardMoney(1000.0f, 40, 50, 1), 450);
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{1000, 750, 450}));
}

// Money is divided plainly, with no 15 percent on top: 1000 / 3 = 333, and the rest of 1 is not
// paid to anyone. The occupant without an actor counts in the division here too. The method
// returns the player's part, and the rider's relay has the same layout as the player's own
// message.
TEST_F(PlayerShareExp, VehicleOccupantsSplitRewardMoney) {
    exp_test_Member* rider = AddMember(0x407, 20, 20, kvVector3{0, 0, 0});
    exp_test_Vehicle* car = AddVehicle(0x809, {{exp_test_PlayerId, 1}, {rider->GetId(), 1}, {0x999, 1}});
    ASSERT_TRUE(rider && car);
    player->vehicle = car;
    player->SetSeated(true);
    platformtest::ScopedEnv debug("KELVARA_DEBUG_OUTPUT", "1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player->AddRewardMoney(1000.0f, 50, 50, 3), 333);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("BASEPLAYERCHARSYS::AddRewardMoney() - Vehicle - Money 333\n"), std::string::npos) << out;
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{333}));
    ASSERT_EQ(rider->relayed.size(), 1u);
    ASSERT_EQ(rider->relayed[0].size(), 40u);
    EXPECT_EQ(exp_test_Get<std::uint16_t>(rider->relayed[0], 0), 126);
    EXPECT_EQ(exp_test_Get<std::int32_t>(rider->relayed[0], 4), 333);
    EXPECT_EQ(exp_test_Get<std::int32_t>(rider->relayed[0], 28), 3);

    // Split to nothing: nobody is paid.
    rider->relayed.clear();
    cs->ClearReceived();
    // 2 / 3 is 0 as a whole number, and then the player gets no message either.
    EXPECT_EQ(player->AddRewardMoney(2.0f, 50, 50, 3), 0);
    EXPECT_TRUE(MoneyChanges().empty());
    EXPECT_TRUE(rider->relayed.empty());
}

TEST_F(PlayerShareExp, TeamMembersSplitRewardMoneyWithinTheWindowsOfSettings337To339) {
    // Setting 338 is the window that applies at own level 40. With 5 there, a difference of 4
    // shares and one of 6 does not, so 1001 is split in two and 500 paid to each.
    Definitions({{338, 5.0f}});
    player->SetLevels(1, 40);
    const kvVector3 at = player->GetPosition();
    exp_test_Member* close = AddMember(0x401, 1, 44, at);
    exp_test_Member* apart = AddMember(0x402, 1, 46, at);  // 6 apart: outside setting 338's window
    ASSERT_TRUE(close && apart);
    player->SetTeam({close->GetId(), apart->GetId()});
    EXPECT_EQ(player->AddRewardMoney(1001.0f, 50, 50, 2), 500);
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{500}));
    ASSERT_EQ(close->relayed.size(), 1u);
    EXPECT_EQ(exp_test_Get<std::int32_t>(close->relayed[0], 4), 500);
    EXPECT_TRUE(apart->relayed.empty());

    // With a team but nobody in the window the player keeps it all; nothing is sent at 0.
    player->SetTeam({apart->GetId()});
    cs->ClearReceived();
    EXPECT_EQ(player->AddRewardMoney(80.0f, 50, 50, 2), 80);
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{80}));
    cs->ClearReceived();
    EXPECT_EQ(player->AddRewardMoney(0.5f, 50, 50, 2), 0);
    EXPECT_TRUE(MoneyChanges().empty());
    // Without a team a 0 is still sent.
    player->SetTeam({});
    EXPECT_EQ(player->AddRewardMoney(0.5f, 50, 50, 2), 0);
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{0}));
}

// ---- death

TEST_F(PlayerShareExp, DeathMoneyLossDependsOnRoleWorldKindMoneyAndLevel) {
    // changes are the expected money messages, and asked says whether message 191 must have been
    // received.
    struct Case {
        const char* name;
        BYTE server;
        std::int32_t kind;
        std::int32_t money;
        BYTE level;
        std::vector<std::int32_t> changes;
        bool asked;
    };
    // A level of 5 costs 500, but not more than the player has, so 250 is lost entirely. With
    // nothing, or with debts, the question is still asked but no change follows. In world kind 2
    // and on a client not even the question is asked.
    const std::vector<Case> cases = {
        {"server, level 5, rich", 1, 0, 1000, 5, {-500}, true},
        {"server, level 5, poor", 1, 0, 250, 5, {-250}, true},
        {"server, no money", 1, 0, 0, 5, {}, true},
        {"server, in debt", 1, 1, -40, 5, {}, true},
        {"server, world kind 2", 1, 2, 1000, 5, {}, false},
        {"client", 0, 0, 1000, 5, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cs->ClearReceived();
        world.context.isServer = c.server;
        world.context.renderMode = c.kind;
        AnswerMoney(c.money);
        // The level of the row is put in kind 1; the 70 in kind 2 would lead to a different loss
        // if the kinds were mixed up.
        player->SetLevels(c.level, 70);
        player->OnDeathMoneyLoss();
        EXPECT_EQ(MoneyChanges(), c.changes);
        EXPECT_EQ(cs->ReceivedWithId(191).size(), c.asked ? 1u : 0u);
        for (const CHARSYSMESSAGE& m : cs->ReceivedWithId(126))
            EXPECT_EQ(exp_test_Get<std::uint32_t>(m.data, 16), 23u);
        // Whatever the row, the call ends with message 142, so there has to be a last message
        // before back() may be used.
        ASSERT_FALSE(cs->Received().empty());
        const CHARSYSMESSAGE& last = cs->Received().back();
        EXPECT_EQ(last.id, 142);
        ASSERT_EQ(last.data.size(), 4u);
        EXPECT_EQ(last.data[2], 1);
    }
}

// Rows for DropOnDeath; n is the number of drops expected in the belt request, message 146.
struct DropCountCase {
    const char* name;
    std::map<int, float> settings;
    std::int16_t faction;
    std::int32_t worldId;
    std::int32_t kind;
    BYTE malus;
    std::int32_t n;  // 0: no belt request
};

TEST_F(PlayerShareExp, TheDropCountFollowsFactionOutpostsAndWorldType) {
    // The count starts from setting 26, or 1 without it. A faction of -40 adds 5, -120 adds 10,
    // and -500 no more than that; a positive one adds nothing. An outpost world takes one off, so
    // 3 becomes 2 and 1 becomes 0. World ids from 4001 to 5999 are looked up 2000 lower: 4005 as
    // outpost 2005. Type 5 in world kind 0 clears the count. Setting 25 turns both zone rules off:
    // 3 + 5 = 8.
    const std::vector<DropCountCase> cases = {
        {"plain", {}, 0, 41, 0, 0, 1},
        {"setting 26", {{26, 3.0f}}, 0, 41, 0, 0, 3},
        {"faction -40", {}, -40, 41, 0, 0, 6},
        {"faction -120", {}, -120, 41, 0, 0, 11},
        {"faction -500", {}, -500, 41, 0, 0, 11},
        {"faction 50", {}, 50, 41, 0, 0, 1},
        {"outpost world", {{26, 3.0f}}, 0, 33, 1, 0, 2},
        {"outpost as 4001-5999", {{26, 3.0f}}, 0, 4005, 0, 0, 2},
        {"the last outpost drop", {}, 0, 2005, 0, 0, 0},
        {"world of type 5", {{26, 3.0f}}, 0, 40, 0, 0, 0},
        {"type 5 outside kind 0", {{26, 3.0f}}, 0, 40, 1, 0, 3},
        {"outpost and type 5", {{26, 3.0f}}, 0, 33, 0, 0, 0},
        {"zone rule off", {{26, 3.0f}, {25, 1.0f}}, -40, 33, 0, 0, 8},
        {"malus", {{26, 3.0f}}, -40, 41, 0, 1, 0},
        {"world kind 3", {{26, 3.0f}}, 0, 41, 3, 0, 0},
    };
    world.context.isServer = 1;
    for (const DropCountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each row, so that settings 25 and 26 do not carry over from the row
        // before.
        Definitions(c.settings);
        cs->ClearReceived();
        AnswerFaction(c.faction);
        screen->worldId = c.worldId;
        world.context.renderMode = c.kind;
        player->malus = c.malus;
        player->DropOnDeath(player->GetPosition(), 0);
        const auto belt = cs->ReceivedWithId(146);
        ASSERT_EQ(belt.size(), c.n > 0 ? 1u : 0u);
        if (c.n > 0) {
            ASSERT_EQ(belt[0].data.size(), 24u);
            EXPECT_EQ(exp_test_Get<std::int32_t>(belt[0].data, 16), c.n);
            EXPECT_EQ(exp_test_Get<std::uint16_t>(belt[0].data, 20), 4);
            auto* item = exp_test_Get<CS_BASEITEMDATA*>(belt[0].data, 8);
            ASSERT_NE(item, nullptr) << "the authority gives a belt";
        }
        // With the malus the drop is decided before the faction is asked for; in world kind 3 the
        // faction is still asked although no belt follows.
        EXPECT_EQ(cs->ReceivedWithId(100).size(), c.malus ? 0u : 1u);
        EXPECT_EQ(cs->Received().back().id, 161);
    }
}

// The block switches the lock on and sets a range of 3000, so the zeros checked below are real
// changes. Money is on offer, but in world kind 2 no message other than the closing 161 goes out.
TEST_F(PlayerShareExp, DeathResetsTheAimModelAndWorldKind2OnlyEndsTheDeath) {
    std::vector<std::uint8_t> in = exp_test_AimBlock();
    player->SetAimParameters(in.data(), 32);
    player->aimValue = 3.0f;
    player->aimState = 0.5f;
    world.context.renderMode = 2;
    AnswerMoney(1000);
    player->DropOnDeath(player->GetPosition(), 0);
    EXPECT_EQ(player->aimByte, 0);
    EXPECT_EQ(player->lockMode, 0);
    EXPECT_EQ(player->spreadMode, 0);
    EXPECT_EQ(player->aimValue, 0.0f);
    EXPECT_EQ(player->aimState, 0.0f);
    EXPECT_EQ(player->maxRange, 0.0f);
    EXPECT_EQ(player->maxRangeSquared, 0.0f);
    ASSERT_EQ(cs->Received().size(), 1u);
    EXPECT_EQ(cs->Received()[0].id, 161);
}

// The request itself is the same as on the server, but the item pointer at offset 8 is null:
// creating the belt is left to the authority.
TEST_F(PlayerShareExp, AClientAsksForTheBeltWithoutOne) {
    world.context.isClient = 1;
    world.context.isServer = 0;
    screen->worldId = 41;
    player->DropOnDeath(player->GetPosition(), 0);
    const auto belt = cs->ReceivedWithId(146);
    ASSERT_EQ(belt.size(), 1u);
    EXPECT_EQ(exp_test_Get<CS_BASEITEMDATA*>(belt[0].data, 8), nullptr);
}

// Setting 8 chooses the drop mode. Slots 2 and 5 of the ten quick slots are filled, all ten are
// looked at through message 20, and one of the filled ones is taken out through 129 and thrown
// into the world.
TEST_F(PlayerShareExp, DropMode1ThrowsOneQuickSlotItemIntoTheWorld) {
    Definitions({{8, 1.0f}});
    world.context.isServer = 1;
    CS_BASEITEMDATA* inSlot[10] = {};
    inSlot[2] = CS_BASEITEMDATA::CreateNewItem(&world.context, 501, 1, 1, 0);
    inSlot[5] = CS_BASEITEMDATA::CreateNewItem(&world.context, 502, 1, 1, 0);
    cs->SetAnswer(20, [&](std::int32_t size, void* data) {
        if (size != 24 || !data) return false;
        exp_test_Put(data, 8, inSlot[static_cast<BYTE*>(data)[4] % 10]);
        return true;
    });
    CS_BASEITEMDATA* taken = nullptr;
    // Taking an item empties the slot and hands the pointer over, so from here on the item belongs
    // to whoever asked and no longer to the slot.
    cs->SetAnswer(129, [&](std::int32_t size, void* data) {
        if (size != 24 || !data) return false;
        const BYTE slot = static_cast<BYTE*>(data)[2];
        taken = inSlot[slot];
        inSlot[slot] = nullptr;
        exp_test_Put(data, 8, taken);
        return true;
    });
    // The random draws are made in advance with the same seed: the choice between the two items
    // first, then the speeds in x, y and z. The seed is set again before the call. One more draw
    // in the code, or another order, would change all the expected values after it.
    std::srand(4321);
    const int pick = std::rand() % 2;
    const float vx = static_cast<float>(std::rand() % 200 - 100);
    const float vy = static_cast<float>(std::rand() % 100 + 100);
    const float vz = static_cast<float>(std::rand() % 200 - 100);
    std::srand(4321);
    const kvVector3 at{-300, 0.5f, 20};
    player->DropOnDeath(at, 0);

    ASSERT_EQ(cs->ReceivedWithId(20).size(), 10u);
    const auto takes = cs->ReceivedWithId(129);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].data[2], pick ? 5 : 2);
    const auto items = WorldItems();
    ASSERT_EQ(items.size(), 1u);
    // The very item taken from the slot lies in the world, not a copy of it. The item's actor id
    // keeps the player's number in its low ten bits, here 5.
    EXPECT_EQ(items[0]->GetItem(), taken);
    EXPECT_EQ(items[0]->GetId() & 1023, exp_test_PlayerId & 1023);
    const auto& record = *items[0]->GetArgs().record;
    ASSERT_EQ(record.size(), 32u);
    float values[6];
    // The record begins with six floats: the place of death raised by 1, so the item starts above
    // the ground point, and then the speed.
    std::memcpy(values, record.data(), sizeof values);
    EXPECT_EQ(values[0], at.X);
    EXPECT_EQ(values[1], at.Y + 1.0f);
    EXPECT_EQ(values[2], at.Z);
    EXPECT_EQ(values[3], vx);
    EXPECT_EQ(values[4], vy);
    EXPECT_EQ(values[5], vz);
    // The taken slot is null by now and its item is the world's; the one left over still belongs
    // to the test, which has to free it.
    DeleteItemData(inSlot[2]);
    DeleteItemData(inSlot[5]);

    // In world kind 3 nothing is taken out.
    cs->ClearReceived();
    world.context.renderMode = 3;
    player->DropOnDeath(at, 0);
    EXPECT_TRUE(cs->ReceivedWithId(129).empty());
    EXPECT_EQ(WorldItems().size(), 1u);
}

TEST_F(PlayerShareExp, DropMode2DropsHalfTheMoneyAsAnItemThatNamesTheCharacter) {
    Definitions({{8, 2.0f}});
    world.context.isServer = 1;
    AnswerMoney(301);
    bool accept = true;
    // Accepts a change of money just in its 8-byte form. The flag is captured by reference, so the
    // later part of the test can make the same answer refuse.
    cs->SetAnswer(126, [&](std::int32_t size, void*) { return size == 8 && accept; });
    player->DropOnDeath(player->GetPosition(), 0);
    EXPECT_EQ(cs->ReceivedWithId(182).size(), 1u);
    // Half of 301 as a whole number is 150. It is taken from the player first, and the item is
    // made when that was accepted, so money is not duplicated by a refusal.
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{-150}));
    auto items = WorldItems();
    ASSERT_EQ(items.size(), 1u);
    CS_BASEITEMDATA* item = items[0]->GetItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetType(), 1496);
    EXPECT_EQ(item->GetCondition(0), 100) << "the money item's record holds no condition values";
    const std::uint8_t* block = item->FindSpecial(6);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block[1], 10);
    // Read as a little-endian pair, 0x0A06 is tag 6 and length 10. The length covers the two
    // header bytes, the amount at 2 and the character id at 6.
    EXPECT_EQ(exp_test_Get<std::uint16_t>(block, 0), 0x0A06);
    EXPECT_EQ(exp_test_Get<std::int32_t>(block, 2), 150);
    EXPECT_EQ(exp_test_Get<std::int32_t>(block, 6), exp_test_CharacterId);

    // Refused, or too poor: no money item.
    accept = false;
    player->DropOnDeath(player->GetPosition(), 0);
    // Half of 1 is 0, so not even a change is requested. The one item still in the world is that
    // of the first death.
    AnswerMoney(1);
    accept = true;
    cs->ClearReceived();
    player->DropOnDeath(player->GetPosition(), 0);
    EXPECT_TRUE(MoneyChanges().empty());
    EXPECT_EQ(WorldItems().size(), 1u);
}

TEST_F(PlayerShareExp, AHumanKillerGetsATrophyInTheAuthorityRole) {
    player->malus = 1;  // nothing else is dropped
    player->faction = 6;
    player->SetLevels(33, 44);
    exp_test_Member* human = AddMember(0x601, 1, 1, kvVector3{0, 0, 0});
    exp_test_Member* scripted = AddMember(0x602, 1, 1, kvVector3{0, 0, 0});
    ASSERT_TRUE(human && scripted);
    // Without bit 0x40 this member is a player actor but not a human one, and so earns no trophy.
    scripted->SetTypeMask(WATYPE_PLAYER);

    struct Case {
        const char* name;
        BYTE client, server;
        std::int32_t killer;
        bool trophy;
    };
    // A trophy needs the authority, which offline play and the server have and a pure client
    // lacks, and a killer that is found in the world and human. 0x603 names nobody.
    const Case cases[] = {
        {"offline, human", 0, 0, 0x601, true},
        {"client, human", 1, 0, 0x601, false},
        {"server, not human", 1, 1, 0x602, false},
        {"server, nobody", 1, 1, 0x603, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.context.isClient = c.client;
        world.context.isServer = c.server;
        const std::size_t before = WorldItems().size();
        player->DropOnDeath(player->GetPosition(), c.killer);
        ASSERT_EQ(WorldItems().size(), before + (c.trophy ? 1 : 0));
    }
    const auto items = WorldItems();
    ASSERT_EQ(items.size(), 1u);
    CS_BASEITEMDATA* trophy = items[0]->GetItem();
    EXPECT_EQ(trophy->GetType(), 1495);
    const std::uint8_t* block = trophy->FindSpecial(11);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block[1], 9);
    // Tag 11 with length 9: two header bytes, the victim's character id at 2, its faction at 6 and
    // its two levels at 7 and 8, with kind 2 first.
    EXPECT_EQ(exp_test_Get<std::uint16_t>(block, 0), 0x090B);
    EXPECT_EQ(exp_test_Get<std::int32_t>(block, 2), exp_test_CharacterId);
    EXPECT_EQ(block[6], 6);
    EXPECT_EQ(block[7], 44) << "level of kind 2";
    EXPECT_EQ(block[8], 33) << "level of kind 1";
}

TEST_F(PlayerShareExp, AnItemTheWorldCannotTakeIsNotLeftBehind) {
    // A world that refuses the trophy leaves it to be destroyed (and says so), not leaked.
    world.context.isServer = 1;
    player->malus = 1;
    exp_test_Member* human = AddMember(0x601, 1, 1, kvVector3{0, 0, 0});
    ASSERT_NE(human, nullptr);
    // Message 147 goes unanswered here, and the trophy is attempted all the same, as the error
    // line for item 1495 shows.
    player->answersCharacterId = false;
    WORLDMGR* kept = world.context.worldManager;
    // The killer is looked up in the world; a factory that refuses category 37 stands in.
    static constexpr CREATORMAKER none[] = {MakeContentCreator};
    // Put in place after the killer was added, and in force until the test ends, so it is the
    // creation of the world item that fails.
    testsupport::ScopedRegistry refusing{none};
    player->DropOnDeath(player->GetPosition(), 0x601);
    EXPECT_TRUE(WorldItems().empty());
    EXPECT_NE(world.logs.ErrorLog().find("dropped item 1495 could not be placed in the world"), std::string::npos)
        << world.logs.ErrorLog();
    EXPECT_EQ(world.context.worldManager, kept);
    // A failed placement does not cut the death short: the closing 161 is still the last message.
    EXPECT_EQ(cs->Received().back().id, 161);
}

}  // namespace
