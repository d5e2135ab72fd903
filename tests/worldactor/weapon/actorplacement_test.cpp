// The furnishing tools in a compiled world (tests/support/shotworld.h's: a floor at y 0
// and a wall over x -40..140, z 200..216) under the test's own clock: the placement tool's
// clicks, turning and preview, its request and the authority's limit, permission and
// reach checks, the placed actor's record as the world-actor factory gets it; the removal
// tool's aim, request, checks and the item it hands back. The owner's answers (147, 5106,
// 1013, 108, 8001) come from a world actor of the test's own, the host's (6024, 6036)
// from a client screen of its own.
#include "worldactor/weapon/actorplacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "gamebase/worldactorfactory.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/placedstaticactor.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/weapon/pointweapon.h"

namespace actorplacement_test {

constexpr std::int32_t Crate = 650;        // the placed model
constexpr std::int32_t Unknown = 651;      // a model no item is made for
constexpr std::int32_t Limited = 652;      // WorldModels row of Type 1
constexpr std::int32_t Free = 653;         // WorldModels row of Type 2
constexpr std::int32_t CrateItem = 654;    // Items row: Value1 159, Value2 the crate
constexpr std::int32_t CrateLoad = 7;      // the crate item's Value2 as its maximum load
const kvVector3 Eye{50, 60, 150};          // the owner's view
const kvVector3 Down{-45, 0, 0};           // at the floor, 60 units in front (z 90)
const kvVector3 AtWall{0, 180, 0};         // along +z, at the wall

// Rows for one table by its file name. Any name other than the three tested for gets the gameplay
// settings, so a further table needs its own branch before the last return.
std::vector<testfiles::DefinitionRow> actorplacement_test_Tables(const char* which) {
    // Row 159 gives the placement tool its interval, 0.5 + 0.25 = 0.75 s. The target values of
    // both rows matter: the aiming record is expected to hold their sums.
    if (std::string(which) == "Weapons.csv")
        return {{{"EntryId", "159"}, {"ShotTime", "0.5"}, {"ShotGap", "0.25"}, {"MinTarget", "5"},
                 {"MaxTarget", "10"}, {"ShotCount", "1"}},
                {{"EntryId", "158"}, {"ShotTime", "0.5"}, {"ShotGap", "0.5"}, {"MinTarget", "2"},
                 {"MaxTarget", "4"}, {"ShotCount", "1"}}};
    if (std::string(which) == "Items.csv")
        return {{{"EntryId", std::to_string(CrateItem)}, {"Name", "Crate"}, {"Type", "2"}, {"Value1", "159"},
                 {"Value2", std::to_string(Crate)}}};
    if (std::string(which) == "WorldModels.csv")
        return {{{"EntryId", std::to_string(Limited)}, {"Name", "Limited"}, {"Type", "1"}},
                {{"EntryId", std::to_string(Free)}, {"Name", "Free"}, {"Type", "2"}}};
    return {{{"EntryId", "27"}, {"Enabled", "1"}, {"Name", "PlacementLimit"}, {"Value", "20"}},
            {{"EntryId", "318"}, {"Enabled", "1"}, {"Name", "PlacementRule"}, {"Value", "0"}},
            {{"EntryId", "319"}, {"Enabled", "1"}, {"Name", "PlacementRuleLevel"}, {"Value", "5"}}};
}

void actorplacement_test_Setting(std::int32_t index, float value) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    // ASSERT_NE leaves only this helper, not the calling test, so the index is printed to tell
    // which setting was absent.
    ASSERT_NE(row, nullptr) << index;
    Def::SetGameplaySettingValue(*row, value);
}

// The owner's world actor: its character id, record level and player values as the test
// sets them, the texts it is told, the tool messages it is handed and the items it takes.
class actorplacement_test_Owner : public testsupport::ForcesActor {
public:
    using ForcesActor::ForcesActor;
    // Returns 1 for a message it answered and 0 for one it refuses. Each case checks size and
    // pointer first, so a tool that sends a block of the wrong size is treated like one without an
    // answer.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        switch (code) {
        case PlacementMessage::CharacterId:
            // An empty characterId stands for an owner that cannot say who it is.
            if (size != 4 || !data || !characterId) return 0;
            std::memcpy(data, &*characterId, 4);
            return 1;
        case PlacementMessage::RecordLevel: {
            if (size != 16 || !data || !recordLevel) return 0;
            // The block receives a pointer to the record at offset 0 and a count at offset 8. The
            // pointer leads into this object's own recordLevel, so it is good only while the owner
            // lives and the value is not reset.
            const BYTE* record = &*recordLevel;
            const std::uint16_t count = 1;
            std::memcpy(data, &record, sizeof record);
            std::memcpy(static_cast<BYTE*>(data) + 8, &count, sizeof count);
            return 1;
        }
        case PlacementMessage::PlayerRecord:
            ++recordAsked;
            if (size != 48 || !data || !answersRecord) return 0;
            // Only offsets 20 and 24 are filled; the other bytes of the 48 stay as the caller set
            // them.
            std::memcpy(static_cast<BYTE*>(data) + 20, &at20, 4);
            std::memcpy(static_cast<BYTE*>(data) + 24, &at24, 4);
            return 1;
        case PlacementMessage::InfoText:
            if (size == 8 && data) {
                std::int32_t block[2];
                std::memcpy(block, data, sizeof block);
                // Just the second value, the text's number, is kept. The authority's refusals
                // arrive here 100 lower than the case tables name them: 161 is recorded as 61.
                texts.push_back(block[1]);
            }
            return 1;
        case TOOLMESSAGE::Code: {
            TOOLMESSAGE message;
            if (!ReadToolMessage(data, size, &message)) return 0;
            const std::span<const std::byte> payload = ToolMessagePayload(message);
            // A span owns nothing and the message is local to this call, so the payload is copied
            // for the test to read later.
            tools.push_back({message.kind, std::vector<std::byte>(payload.begin(), payload.end())});
            return toolAnswer;
        }
        case PlacementMessage::CharacterRequest: {
            if (size != 24 || !data) return 0;
            // The raw bytes are kept before the decision below, so a refused gift is recorded too.
            gifts.emplace_back(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + 24);
            // Has to stand before the pointer is taken over: after an answer of 0 the item is not
            // this owner's, and storing it would give it two owners.
            if (!takesItems) return 0;
            CS_BASEITEMDATA* item = nullptr;
            // The item's pointer sits at offset 16. From the next line on the unique_ptr owns the
            // item and frees it with the actor.
            std::memcpy(&item, static_cast<BYTE*>(data) + 16, sizeof item);
            items.emplace_back(item);
            return 1;
        }
        default:
            return ForcesActor::ProcessMessage(code, size, data);
        }
    }

    struct Tool {
        BYTE kind;
        std::vector<std::byte> payload;
    };
    // The defaults describe an owner that gets through: it has an id, says yes to tool messages
    // and takes items. Level 0 gives it no rights of its own, so permission comes from the host
    // unless a test changes this.
    std::optional<std::int32_t> characterId = 77;
    std::optional<BYTE> recordLevel = 0;
    bool answersRecord = true;
    std::int32_t at20 = 0, at24 = 0;
    std::int32_t toolAnswer = 1;
    bool takesItems = true;
    int recordAsked = 0;
    std::vector<std::int32_t> texts;
    std::vector<Tool> tools;
    std::vector<std::vector<BYTE>> gifts;
    std::vector<std::unique_ptr<CS_BASEITEMDATA>> items;
};

// The host as a world client answers it: the permission bit (6024 kind 21), the group value
// (kind 10 at offset 4) and the model count (6036) as the test sets them; or, for a world
// of its own, what such a world answers.
class actorplacement_test_Host : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    // Queries reach the tools' host here. With ownWorld set, the world answers everything and the
    // values below are not used.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (ownWorld) return AnswerOwnWorldQuery(ownWorld, id, size, data);
        if (id == PlacementMessage::HostWorldQuery && size == 24 && data) {
            PLACEMENTWORLDQUERY query;
            std::memcpy(&query, data, sizeof query);
            kinds.push_back(query.kind);
            if (query.kind == PlacementMessage::QueryPermission && query.block && query.size == 16) {
                auto* block = static_cast<PLACEMENTPERMISSION*>(query.block);
                // Copied before the answer is written, so that asked holds the request as the tool
                // sent it.
                asked = *block;
                block->answer = permission;
            }
            // Offset 4 is where the group value is expected; the rest of the 12-byte block is left
            // alone.
            if (query.kind == PlacementMessage::QueryGroup && query.block && query.size == 12)
                std::memcpy(static_cast<BYTE*>(query.block) + 4, &groupValue, 4);
            return false;  // the world client answers through the block only
        }
        if (id == PlacementMessage::HostModelCount && size == 8 && data) {
            ++counted;
            // An empty count is a host that does not answer, which the authority must treat as a
            // refusal and not as a count of 0.
            if (!count) return false;
            std::memcpy(static_cast<BYTE*>(data) + 4, &*count, 4);
            return true;
        }
        return TESTCLIENT::Receive(id, size, data);
    }

    BYTE permission = 1;
    std::int32_t groupValue = 0;
    std::optional<std::int32_t> count = 0;
    const WORLDMGR* ownWorld = nullptr;
    PLACEMENTPERMISSION asked;
    std::vector<std::int32_t> kinds;
    int counted = 0;
};

// A removal tool whose item query fails, as it may when the item's values are not at hand.
class actorplacement_test_Unanswered : public ACTORREMOVEALWEAPON {
public:
    using ACTORREMOVEALWEAPON::ACTORREMOVEALWEAPON;

protected:
    bool AskItemCondition(std::int32_t, std::int32_t*) override { return false; }
};

// Every test builds its own world, with the user actor as a member of it and the WeaponOwner
// standing for that user. The two context flags decide which side a tool plays and may be switched
// between calls; the constructor leaves the fixture as a client.
class Furnishing : public testsupport::ShotWorld {
protected:
    Furnishing()
        : ShotWorld(true, DefaultRows(),
                    {{"Weapons.csv", actorplacement_test_Tables("Weapons.csv")},
                     {"Items.csv", actorplacement_test_Tables("Items.csv")},
                     {"WorldModels.csv", actorplacement_test_Tables("WorldModels.csv")},
                     {"GameplaySettings.csv", actorplacement_test_Tables("GameplaySettings.csv")}}) {
        // Gives the world a first frame at 1000, so the later Frame(1100) calls move its clock
        // forward.
        world.world->Frame(1000);
        world.context.console = &console;
        owner.placement.Translation = Eye;
        screen = std::make_unique<actorplacement_test_Host>(&host);
        // Tools put their host queries to the context's owner, so this is what brings them to the
        // recording screen.
        world.context.owner = static_cast<BASECLIENT*>(screen.get());
        Client();
    }

    void Client() {
        world.context.isServer = 0;
        world.context.isClient = 1;
    }
    void Server() {
        world.context.isServer = 1;
        world.context.isClient = 0;
    }
    void Offline() {
        // With neither flag set the tool is both the one that asks and the one that decides, so no
        // message goes to another side.
        world.context.isServer = 0;
        world.context.isClient = 0;
    }

    // Drawn by t 0.6 with the model, world model and scale given.
    std::unique_ptr<ACTORPLACEMENTWEAPON> Placement(std::int32_t model = Crate, std::int32_t worldModel = 0,
                                                    float scale = 1.5f) {
        auto tool = std::make_unique<ACTORPLACEMENTWEAPON>(&world.context, static_cast<void*>(&owner), 0.0f);
        // Everything in the block is a float, the ids too; numbers as small as 650 survive that
        // exactly.
        float mods[6] = {static_cast<float>(model), static_cast<float>(worldModel), scale, 1, 1, 1};
        EXPECT_EQ(tool->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        tool->Activate(0.0f);
        // By 0.6 the row's shot time of 0.5 s has passed since Activate. Without this update the
        // tool would not be ready for the tests that follow.
        tool->Update(0.6f, 0.6f, {}, {});
        return tool;
    }
    // TOOL may be a class derived from the removal tool, such as the one whose item query fails;
    // it needs the same three constructor arguments.
    template <class TOOL = ACTORREMOVEALWEAPON>
    std::unique_ptr<TOOL> Removal() {
        auto tool = std::make_unique<TOOL>(&world.context, static_cast<void*>(&owner), 0.0f);
        float mods[6] = {1, 0.75f, 0, 1, 1, 1};
        EXPECT_EQ(tool->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        tool->Activate(0.0f);
        tool->Update(0.6f, 0.6f, {}, {});
        return tool;
    }

    // One frame of the view, dt apart.
    static void Frame(WEAPON& tool, float time, const kvVector3& angles, float dt = 0.05f) {
        tool.UpdateGfx(time, dt, Eye, angles);
    }
    // A press at the time, its frame and the release frame 0.1 s later.
    static void Click(WEAPON& tool, float time, const kvVector3& angles) {
        // Shoot is called once and for the first frame only. The second frame comes without it,
        // and that absence is what the tool sees as the release.
        EXPECT_TRUE(tool.Shoot(time, Eye, angles, 1022, 0, 1.0f, 0.0f, 1, 0));
        Frame(tool, time, angles);
        Frame(tool, time + 0.1f, angles);
    }
    static void DoubleClick(WEAPON& tool, float time, const kvVector3& angles) {
        Click(tool, time, angles);
        // 0.3 s after the first press, inside the half second allowed. The last frame of the pair
        // falls at time + 0.4, so a following Update has to be later than that.
        Click(tool, time + 0.3f, angles);
    }
    // The request the tool message of the call carries, read back.
    static std::vector<std::byte> Payload(const TOOLMESSAGE& message) {
        const auto payload = ToolMessagePayload(message);
        return {payload.begin(), payload.end()};
    }
    static TOOLMESSAGE Message(std::span<const std::byte> payload) {
        TOOLMESSAGE message;
        // A message that could not be made fails the test here instead of showing up later as a
        // request the tool ignored.
        EXPECT_TRUE(MakeToolMessage(PlacementMessage::ToolKind, payload, &message));
        return message;
    }
    static std::int32_t Hand(WEAPON& tool, std::span<const std::byte> payload) {
        TOOLMESSAGE message = Message(payload);
        // Takes the way a received message would: the answer is 1 for a message handled, even if
        // its request was refused, so tests must look at the tool's state for the outcome.
        return tool.HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &message);
    }
    static std::int32_t HandPlacement(WEAPON& tool, const kvVector3& at, const kvVector3& angles = {0, 30, 0}) {
        const auto bytes = WritePlacementRequest(PLACEMENTREQUEST::From(at, angles));
        return Hand(tool, bytes);
    }
    // The static actors the world-actor factory made, by their records.
    std::vector<std::vector<std::byte>> Placed() const {
        std::vector<std::vector<std::byte>> out;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            // An actor without a record is listed with empty bytes, so it still counts and does
            // not vanish from the list.
            if (auto* made = dynamic_cast<SRVSTATICACTOR*>(a))
                out.push_back(made->GetArgs().record.value_or(std::vector<std::byte>{}));
        });
        return out;
    }
    // A placed actor with a body 40 wide and 40 high on the floor at x, z.
    testsupport::PlacedStaticActor* Put(std::uint32_t id, float x, float z, std::int32_t model = Crate,
                                        std::uint16_t worldModel = 0) {
        PLACEDACTORRECORD record;
        record.position = {x, 1, z};
        record.angles = {0, 45, 0};
        record.modelId = model;
        record.worldModelId = worldModel;
        // The world owns the actor once AddActor accepts it; until then it belongs to this
        // function, which is why the failing branch deletes it.
        auto* actor = new testsupport::PlacedStaticActor(&world.context, id, record);
        if (!world.world->AddActor(actor)) {
            delete actor;
            ADD_FAILURE() << "actor " << id << " not added";
            return nullptr;
        }
        // The body is centred on x and z. A crate at 50, 90 covers z 70 to 110, and the Down view
        // from the Eye enters its front at z 110 and y 20.
        Body(actor, {x - 20, 0, z - 20}, {x + 20, 40, z + 20});
        return actor;
    }
    bool Printed(const std::string& part) const {
        for (const std::string& line : console.lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    static std::vector<const RECORDEDWORLDGFX*> Sounds() {
        // Gives every sound recorded so far, so a test compares the count before and after its
        // action.
        std::vector<const RECORDEDWORLDGFX*> out;
        for (const RECORDEDWORLDGFX* e : testsupport::shotworld_Effects())
            if (std::string(e->GetClassName()) == "SOUNDFX") out.push_back(e);
        return out;
    }

    testfiles::RecordingConsole console;
    // Declared ahead of owner, whose initializer takes this pointer. Members are set up in the
    // order of declaration, so moving it below would hand over an unset pointer.
    actorplacement_test_Owner* user = [this] {
        auto* actor = new actorplacement_test_Owner(&world.context, testsupport::shotworld_Shooter, 0x44, {50, 0, 150});
        EXPECT_TRUE(world.world->AddActor(actor));
        return actor;
    }();
    testsupport::WeaponOwner owner{&world.context, testsupport::shotworld_Shooter, user};
    // Stands before screen, which is built on its address and is therefore destroyed first.
    HOSTCONTEXT host{};
    std::unique_ptr<actorplacement_test_Host> screen;
};

// ---- the records

TEST(FurnishingRecords, ThePlacementRequestHasItsGoldenBytesAndComesBackPacked) {
    const PLACEMENTREQUEST request = PLACEMENTREQUEST::From({100.5f, 1.0f, -20.25f}, {-30.0f, 90.0f, 0.0f});
    const auto bytes = WritePlacementRequest(request);
    const unsigned char golden[9] = {0x64, 0x80, 0x01, 0x80, 0xEB, 0x7F, 0x80, 0x96, 0x71};
    ASSERT_EQ(bytes.size(), sizeof golden);
    EXPECT_EQ(std::memcmp(bytes.data(), golden, sizeof golden), 0);
    PLACEMENTREQUEST back;
    ASSERT_TRUE(ReadPlacementRequest(bytes, &back));
    // The position goes to the integer below, the angles to their steps.
    const kvVector3 at = back.Position(), angles = back.Angles();
    EXPECT_FLOAT_EQ(at.X, 100.0f);
    EXPECT_FLOAT_EQ(at.Y, 1.0f);
    // Down means towards the smaller number, not towards zero: -20.25 becomes -21, while 100.5
    // becomes 100.
    EXPECT_FLOAT_EQ(at.Z, -21.0f);
    EXPECT_FLOAT_EQ(angles.X, -30.0f);
    EXPECT_FLOAT_EQ(angles.Y, 90.0f);
    EXPECT_FLOAT_EQ(angles.Z, 0.0f);
}

TEST(FurnishingRecords, TheRemovalRequestIsTheTargetIdLittleEndian) {
    const auto bytes = WriteRemovalRequest(0x12345678);
    const unsigned char golden[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(bytes.data(), golden, sizeof golden), 0);
    std::int32_t id = 0;
    // An id with the top bit set is negative as an int32; all 32 bits must come back, which the
    // unsigned comparison checks.
    const auto networked = WriteRemovalRequest(static_cast<std::int32_t>(0x80000C05u));
    ASSERT_TRUE(ReadRemovalRequest(networked, &id));
    EXPECT_EQ(static_cast<std::uint32_t>(id), 0x80000C05u);
}

TEST(FurnishingRecords, ThePlacedActorRecordHasItsGoldenBytes) {
    PLACEDACTORRECORD record;
    record.position = {10, 1, -20};
    record.angles = {0, 45, 0};
    record.scale = 1.5f;
    record.modelId = 650;
    record.worldModelId = 651;
    const auto bytes = WritePlacedActorRecord(record);
    unsigned char golden[68] = {0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0xA0, 0xC1,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x42, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0xC0, 0x3F, 0x01, 0x00, 0x00, 0x00, 0x8A, 0x02, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x8B, 0x02};
    ASSERT_EQ(bytes.size(), sizeof golden);
    EXPECT_EQ(std::memcmp(bytes.data(), golden, sizeof golden), 0);
    PLACEDACTORRECORD back;
    ASSERT_TRUE(ReadPlacedActorRecord(bytes, &back));
    EXPECT_FLOAT_EQ(back.angles.Y, 45.0f);
    EXPECT_FLOAT_EQ(back.scale, 1.5f);
    EXPECT_EQ(back.modelId, 650);
    EXPECT_EQ(back.worldModelId, 651);
}

TEST(FurnishingRecords, ReadersTakeOnlyTheirSizesAndAPlacedRecordOnlyWithNumbersAndItsMarker) {
    // A request is accepted by its exact length: 9 bytes for a placement, 4 for a removal. One
    // byte more or less is refused, so trailing data is not skipped silently.
    const std::vector<std::byte> nine(9), ten(10), eight(8), four(4), five(5), three(3);
    PLACEMENTREQUEST request;
    std::int32_t id = 0;
    EXPECT_TRUE(ReadPlacementRequest(nine, &request));
    EXPECT_FALSE(ReadPlacementRequest(ten, &request));
    EXPECT_FALSE(ReadPlacementRequest(eight, &request));
    EXPECT_TRUE(ReadRemovalRequest(four, &id));
    EXPECT_FALSE(ReadRemovalRequest(five, &id));
    EXPECT_FALSE(ReadRemovalRequest(three, &id));

    PLACEDACTORRECORD record;
    const auto good = WritePlacedActorRecord(record);
    struct Case {
        const char* what;
        std::size_t size;
        std::size_t at;  // where a float is replaced, or the marker overwritten; 68 none
        float value;
    };
    // The offsets follow the record: position at 0, angles at 12, scale at 24 and the marker at
    // 28. So 16 is the second angle, and 0.0f at 28 wipes the marker, as its bits are all zero.
    const Case cases[] = {
        {"whole", 68, 68, 0.0f},         {"one short", 67, 68, 0.0f},       {"one long", 69, 68, 0.0f},
        {"no marker", 68, 28, 0.0f},     {"x not a number", 68, 0, NAN},    {"yaw infinite", 68, 16, INFINITY},
        {"scale not a number", 68, 24, NAN},
    };
    for (const Case& c : cases) {
        std::vector<std::byte> bytes(good.begin(), good.end());
        // Comes before the overwrite. Growing to 69 adds a zero byte, shrinking to 67 cuts the
        // last one.
        bytes.resize(c.size);
        if (c.at < 68) std::memcpy(bytes.data() + c.at, &c.value, sizeof c.value);
        EXPECT_EQ(ReadPlacedActorRecord(bytes, &record), c.size == 68 && c.at == 68) << c.what;
    }
}

// ---- the placement tool on the player's side

TEST_F(Furnishing, TheModifiersGiveTheAimingRecordAndTheIntervalOnceAPreviewExists) {
    const auto tool = Placement(Crate, Limited, 2.0f);
    EXPECT_EQ(tool->GetModelId(), Crate);
    EXPECT_EQ(tool->GetWorldModelId(), Limited);
    EXPECT_FLOAT_EQ(tool->GetScale(), 2.0f);
    ASSERT_NE(tool->GetPreview(), nullptr);
    EXPECT_FLOAT_EQ(tool->GetShotInterval(), 0.75f) << "shot gap + shot time";
    ASSERT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
    WEAPONAIMINGRECORD aiming;
    // No break: the last matching message would win, but the count of one was asserted above.
    for (const testsupport::OwnerMessage& m : owner.messages)
        if (m.code == WeaponOwnerMessage::Aiming) std::memcpy(&aiming, m.data.data(), sizeof aiming);
    EXPECT_FLOAT_EQ(aiming.speedModifier, 1.0f);
    EXPECT_EQ(aiming.pointFlag, 1);
    EXPECT_EQ(aiming.rangeFlag, 0);
    // The sums of the two weapon rows: 5 + 2 = 7 here and 10 + 4 = 14 for the maximum.
    EXPECT_FLOAT_EQ(aiming.targetMinimum, 7.0f);
    EXPECT_FLOAT_EQ(aiming.targetMaximum, 14.0f);
    EXPECT_FLOAT_EQ(aiming.targetSpeed, static_cast<float>(Limited)) << "the block's second value as it came";
    EXPECT_FLOAT_EQ(aiming.maxRange, 10000.0f);
    EXPECT_EQ(aiming.weaponClass, 0);

    // A second block is still answered with 1, but it changes neither the ids nor the scale, and
    // the owner is not told again.
    float again[3] = {1, 2, 3};
    EXPECT_EQ(tool->HandleMessage(WeaponMessage::SetActionMods, sizeof again, again), 1);
    EXPECT_EQ(tool->GetModelId(), Crate);
    EXPECT_EQ(tool->GetWorldModelId(), Limited);
    EXPECT_FLOAT_EQ(tool->GetScale(), 2.0f);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
}

TEST_F(Furnishing, HoldingTheTriggerTurnsThePreviewFromAFifthOfASecondAtTwentyDegreesASecond) {
    const auto tool = Placement();
    // One frame without the trigger aims the tool first, so that the angle read next is the one
    // before any turning.
    Frame(*tool, 2.0f, Down);
    const float before = tool->GetPlacementAngles().Y;
    // 100 frames a second for 1.5 s, the trigger held all along.
    for (int i = 0; i <= 150; ++i) {
        const float t = 2.0f + static_cast<float>(i) * 0.01f;
        tool->Shoot(t, Eye, Down, 1022, 0, 1.0f, 0.0f, 1, 0);
        Frame(*tool, t, Down, 0.01f);
    }
    EXPECT_TRUE(tool->IsTurning());
    EXPECT_NEAR(tool->GetTurn(), 26.0f, 0.25f);
    // Adding 360 before the fmod keeps the difference right when the angle wraps: from 350 to 16
    // is -334, which becomes 26.
    EXPECT_NEAR(std::fmod(tool->GetPlacementAngles().Y - before + 360.0f, 360.0f), 26.0f, 0.3f)
        << "the preview turns with it";
    // No Shoot goes with this frame, so the tool takes the trigger as released.
    Frame(*tool, 3.6f, Down, 0.01f);
    EXPECT_FALSE(tool->IsTurning()) << "let go";
    EXPECT_FALSE(tool->IsHeld());
    EXPECT_EQ(tool->GetClickCount(), 0) << "a long press is no click";
    EXPECT_FALSE(tool->IsPlacing());
}

TEST_F(Furnishing, ADoubleClickOnTheFloorSendsTheSpotAsTheRequest) {
    const auto tool = Placement();
    Frame(*tool, 2.0f, Down);
    EXPECT_TRUE(tool->SurfaceFits());
    // Presses at 2.0 and 2.3. The second click only marks the placement as due; the request goes
    // out with the next Update.
    DoubleClick(*tool, 2.0f, Down);
    EXPECT_TRUE(tool->IsPlacing());
    // The preview stands upright on the floor 60 units ahead, one unit above it.
    EXPECT_NEAR(tool->GetPlacementPosition().X, 50.0f, 0.01f);
    EXPECT_NEAR(tool->GetPlacementPosition().Y, 1.0f, 0.01f);
    EXPECT_NEAR(tool->GetPlacementPosition().Z, 90.0f, 0.01f);
    EXPECT_NEAR(tool->GetPlacementAngles().X, 0.0f, 0.01f);

    tool->Update(2.5f, 0.05f, Eye, Down);
    EXPECT_FALSE(tool->IsPlacing());
    // The tool must be free again once the request is sent, without waiting for the other side to
    // reply.
    EXPECT_FALSE(tool->IsUpdating());
    ASSERT_EQ(user->tools.size(), 1u);
    EXPECT_EQ(user->tools[0].kind, PlacementMessage::ToolKind);
    PLACEMENTREQUEST sent;
    ASSERT_TRUE(ReadPlacementRequest(user->tools[0].payload, &sent));
    // The request packs whole units, and 50, 1 and 90 survive that unchanged.
    EXPECT_FLOAT_EQ(sent.Position().X, 50.0f);
    EXPECT_FLOAT_EQ(sent.Position().Y, 1.0f);
    EXPECT_FLOAT_EQ(sent.Position().Z, 90.0f);
    EXPECT_TRUE(Placed().empty()) << "a client asks; only the authority places";
}

TEST_F(Furnishing, ADoubleClickOnAWallPlaysSoundFourAndPlacesNothing) {
    const auto tool = Placement();
    Frame(*tool, 2.0f, AtWall);
    EXPECT_FALSE(tool->SurfaceFits());
    // Counted before the clicks, so sounds from drawing the tool do not matter.
    const std::size_t sounds = Sounds().size();
    DoubleClick(*tool, 2.0f, AtWall);
    EXPECT_FALSE(tool->IsPlacing());
    ASSERT_EQ(Sounds().size(), sounds + 1);
    const auto& arguments = Sounds().back()->GetArguments();
    ASSERT_GE(arguments.size(), 4u);
    // The sound's number is the first argument and is held as a uint16; std::get with another type
    // would throw.
    EXPECT_EQ(std::get<std::uint16_t>(arguments[0]), ACTORPLACEMENTWEAPON::RefusedSound);
    tool->Update(2.5f, 0.05f, Eye, AtWall);
    EXPECT_TRUE(user->tools.empty());
}

TEST_F(Furnishing, ClicksFurtherApartThanHalfASecondAreNoDoubleClick) {
    const auto tool = Placement();
    Frame(*tool, 2.0f, Down);
    Click(*tool, 2.0f, Down);
    // Lets a frame pass beyond the half second, so the first click can lapse before the next
    // press.
    Frame(*tool, 2.7f, Down);
    Click(*tool, 2.8f, Down);
    EXPECT_FALSE(tool->IsPlacing());
    // The late click, 0.8 s after the first, is not lost: it starts a new series and counts as its
    // first, so the count is 1 and not 2 or 0.
    EXPECT_EQ(tool->GetClickCount(), 1);
}

// ---- the authority

TEST_F(Furnishing, TheAuthorityPlacesTheRequestedModelAsAStaticActor) {
    Server();
    const auto tool = Placement(Crate, Free, 1.5f);
    EXPECT_EQ(HandPlacement(*tool, {50, 1, 90}, {0, 30, 0}), 1);
    EXPECT_TRUE(tool->IsPlacing());
    // The host is asked on behalf of the character the owner named, not on anything in the
    // request.
    EXPECT_EQ(screen->asked.characterId, 77);
    tool->Update(2.0f, 0.05f, {50, 0, 150}, {});
    EXPECT_FALSE(tool->IsPlacing());
    // On the authority the tool message has an empty payload: it is a question to the owner, and
    // an answer of 1 lets the actor be made.
    ASSERT_EQ(user->tools.size(), 1u) << "the owner decides the spawn";
    EXPECT_TRUE(user->tools[0].payload.empty());
    const auto placed = Placed();
    ASSERT_EQ(placed.size(), 1u);
    PLACEDACTORRECORD record;
    // The factory received the same 68-byte record that the reader takes, with scale and ids from
    // the tool and only the place and turn from the request.
    ASSERT_TRUE(ReadPlacedActorRecord(placed[0], &record));
    EXPECT_FLOAT_EQ(record.position.X, 50.0f);
    EXPECT_FLOAT_EQ(record.position.Z, 90.0f);
    EXPECT_FLOAT_EQ(record.angles.Y, 30.0f);
    EXPECT_FLOAT_EQ(record.scale, 1.5f);
    EXPECT_EQ(record.modelId, Crate);
    EXPECT_EQ(record.worldModelId, Free);
}

TEST_F(Furnishing, AnOwnerThatSaysNoKeepsTheAuthorityFromSpawning) {
    Server();
    const auto tool = Placement();
    // Everything else is as in a placement that succeeds, so the owner's 0 is the only thing that
    // stops it. The placement is dropped, not kept for another try.
    user->toolAnswer = 0;
    HandPlacement(*tool, {50, 1, 90});
    tool->Update(2.0f, 0.05f, {}, {});
    EXPECT_FALSE(tool->IsPlacing());
    EXPECT_TRUE(Placed().empty());
}

TEST_F(Furnishing, TheAuthorityWaitsForTheShotIntervalBeforeItPlaces) {
    Server();
    const auto tool = Placement();
    HandPlacement(*tool, {50, 1, 90});
    // The request is accepted straight away, and only its execution waits. The interval of 0.75 s
    // counts from the draw at 0: an update at 0.7 leaves it pending, the one at 0.8 carries it
    // out.
    tool->Update(0.7f, 0.05f, {}, {});
    EXPECT_TRUE(tool->IsPlacing()) << "0.75 s have not passed since the draw";
    EXPECT_TRUE(Placed().empty());
    tool->Update(0.8f, 0.05f, {}, {});
    EXPECT_EQ(Placed().size(), 1u);
}

// One row of the authority's checks. The host's values, the owner's values and the settings are
// all given per row, so no case depends on what the one before it left behind.
struct PlacementCase {
    const char* what;
    std::int32_t worldModel;
    std::optional<std::int32_t> count;  // the host's answer to 6036
    float limit;
    BYTE permission;
    BYTE level;
    float rule;  // setting 318
    std::int32_t at20, at24, groupValue;
    std::optional<std::int32_t> characterId;
    kvVector3 at;
    std::int32_t text;  // 0: placed
};

TEST_F(Furnishing, TheAuthorityChecksTheLimitThePermissionAndTheReach) {
    const kvVector3 near{50, 1, 90};
    // Only world models of type 1 are counted: 19 against a limit of 20 passes, 20 does not, and a
    // limit of 0 means none. Without the host's permission, level 40 helps, or setting 318 at 1
    // with a group (at20) that is not 0 and equals the host's, and at24 of at least 5 (setting
    // 319). The last two rows have permission and level, so only the place can refuse them: one is
    // 210 units away, the other behind the wall.
    const PlacementCase cases[] = {
        {"a free model", Free, 25, 20, 1, 0, 0, 0, 0, 0, 77, near, 0},
        {"no world model", 0, std::nullopt, 20, 1, 0, 0, 0, 0, 0, 77, near, 0},
        {"19 of the limited type", Limited, 19, 20, 1, 0, 0, 0, 0, 0, 77, near, 0},
        {"20 of the limited type", Limited, 20, 20, 1, 0, 0, 0, 0, 0, 77, near, 168},
        {"the count not answered", Limited, std::nullopt, 20, 1, 0, 0, 0, 0, 0, 77, near, 168},
        {"no limit", Limited, 500, 0, 1, 0, 0, 0, 0, 0, 77, near, 0},
        {"a world model without a row", 999, 0, 20, 1, 0, 0, 0, 0, 0, 77, near, 168},
        {"a negative world model", -3, 0, 20, 1, 0, 0, 0, 0, 0, 77, near, 168},
        {"not the player's world", 0, 0, 20, 0, 0, 0, 0, 0, 0, 77, near, 161},
        {"record level 40", 0, 0, 20, 0, 40, 0, 0, 0, 0, 77, near, 0},
        {"record level 39", 0, 0, 20, 0, 39, 0, 0, 0, 0, 77, near, 161},
        {"the second rule", 0, 0, 20, 0, 0, 1, 9, 5, 9, 77, near, 0},
        {"the second rule, level short", 0, 0, 20, 0, 0, 1, 9, 4, 9, 77, near, 161},
        {"the second rule, another group", 0, 0, 20, 0, 0, 1, 9, 5, 8, 77, near, 161},
        {"the second rule, no group", 0, 0, 20, 0, 0, 1, 0, 5, 0, 77, near, 161},
        {"the second rule off", 0, 0, 20, 0, 0, 2, 9, 5, 9, 77, near, 161},
        {"no character id", 0, 0, 20, 1, 40, 0, 0, 0, 0, std::nullopt, near, 161},
        {"out of reach", 0, 0, 20, 1, 40, 0, 0, 0, 0, 77, {50, 1, -60}, 161},
        {"behind the wall", 0, 0, 20, 1, 40, 0, 0, 0, 0, 77, {50, 1, 260}, 161},
    };
    Server();
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        user->texts.clear();
        screen->count = c.count;
        screen->permission = c.permission;
        screen->groupValue = c.groupValue;
        user->recordLevel = c.level;
        user->at20 = c.at20;
        user->at24 = c.at24;
        user->characterId = c.characterId;
        actorplacement_test_Setting(27, c.limit);
        actorplacement_test_Setting(318, c.rule);
        // A new tool for each case, so a placement left pending by an accepted one cannot hide a
        // refusal in the next.
        const auto tool = Placement(Crate, c.worldModel);
        // Refused or not, the message counts as handled; the outcome shows in IsPlacing and in the
        // text.
        EXPECT_EQ(HandPlacement(*tool, c.at), 1);
        EXPECT_EQ(tool->IsPlacing(), c.text == 0);
        if (c.text == 0) {
            EXPECT_TRUE(user->texts.empty());
        } else {
            EXPECT_EQ(user->texts, std::vector<std::int32_t>{c.text - 100});
        }
    }
}

TEST_F(Furnishing, RequestsOfOtherSizesOrSidesAreIgnored) {
    const auto tool = Placement();
    // A client does not take requests.
    EXPECT_EQ(HandPlacement(*tool, {50, 1, 90}), 1);
    EXPECT_FALSE(tool->IsPlacing());
    EXPECT_TRUE(user->texts.empty());
    // Not even the host was asked: a client drops the request before any check.
    EXPECT_TRUE(screen->kinds.empty());
    Server();
    for (std::size_t size : {0u, 8u, 10u}) {
        console.lines.clear();
        // A size of 0 is in the list as well, because an empty payload is also what the authority
        // sends its owner and must not pass for a request.
        const std::vector<std::byte> bytes(size, std::byte{0x80});
        EXPECT_EQ(Hand(*tool, bytes), 1);
        EXPECT_FALSE(tool->IsPlacing()) << size;
        EXPECT_TRUE(Printed("placement request of a wrong size ignored")) << size;
    }
    // Another kind is another tool's.
    const auto bytes = WritePlacementRequest(PLACEMENTREQUEST::From({50, 1, 90}, {}));
    TOOLMESSAGE other;
    // The payload is a valid request, so the foreign kind alone makes the tool leave it. The
    // answer is still 1.
    ASSERT_TRUE(MakeToolMessage(11, bytes, &other));
    EXPECT_EQ(tool->HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &other), 1);
    EXPECT_FALSE(tool->IsPlacing());
    EXPECT_TRUE(user->texts.empty());
}

TEST_F(Furnishing, OfflineADoubleClickPlacesAtOnceWithTheWorldsOwnAnswers) {
    Offline();
    screen->ownWorld = world.world.get();
    // The same missing id leads to a refusal on the authority's side.
    user->characterId.reset();  // the offline player's character need not say its id
    // A limited model on purpose: the count has to come from the world itself, and with no such
    // actor placed yet 0 stays under the limit of 20.
    const auto tool = Placement(Crate, Limited);
    Frame(*tool, 2.0f, Down);
    DoubleClick(*tool, 2.0f, Down);
    // One update does what client and authority share otherwise: nothing is sent, and the actor is
    // made directly.
    tool->Update(2.5f, 0.05f, Eye, Down);
    EXPECT_TRUE(user->tools.empty()) << "no other side to ask";
    const auto placed = Placed();
    ASSERT_EQ(placed.size(), 1u);
    PLACEDACTORRECORD record;
    ASSERT_TRUE(ReadPlacedActorRecord(placed[0], &record));
    EXPECT_NEAR(record.position.Z, 90.0f, 0.01f);
    EXPECT_EQ(record.modelId, Crate);
}

TEST_F(Furnishing, AWorldOfItsOwnCountsItsPlacedActorsByTypeAndLetsThePlayerChangeIt) {
    Put(900, 0, 0, Crate, static_cast<std::uint16_t>(Limited));
    Put(901, 100, 0, Crate, static_cast<std::uint16_t>(Limited));
    Put(902, 200, 0, Crate, static_cast<std::uint16_t>(Free));
    // Neither valid nor given a world model, so it must not appear in either count.
    Put(903, 300, 0, Crate, 0)->valid = false;
    // The first value is the type asked for. The -1 makes a count that was not written stand out
    // from a real 0.
    PLACEMENTMODELCOUNT count{1, -1};
    ASSERT_TRUE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostModelCount, sizeof count, &count));
    EXPECT_EQ(count.count, 2);
    count = {2, -1};
    ASSERT_TRUE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostModelCount, sizeof count, &count));
    EXPECT_EQ(count.count, 1);
    // The block holds 8 bytes; for 4 the query is refused, as there would be no room for the
    // count.
    EXPECT_FALSE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostModelCount, 4, &count));

    PLACEMENTPERMISSION permission;
    PLACEMENTWORLDQUERY query;
    query.kind = PlacementMessage::QueryPermission;
    query.block = &permission;
    query.size = sizeof permission;
    ASSERT_TRUE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostWorldQuery, sizeof query, &query));
    // Permission is the lowest bit, so only that one is looked at.
    EXPECT_EQ(permission.answer & 1, 1);
    // Other kinds and block sizes are not this answer's.
    query.kind = PlacementMessage::QueryGroup;
    EXPECT_FALSE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostWorldQuery, sizeof query, &query));
    query.kind = PlacementMessage::QueryPermission;
    // The permission block has 16 bytes. A right kind with a wrong size must be refused before
    // anything is written to the block.
    query.size = 12;
    EXPECT_FALSE(AnswerOwnWorldQuery(world.world.get(), PlacementMessage::HostWorldQuery, sizeof query, &query));
}

// ---- the removal tool

TEST_F(Furnishing, TheRemovalToolAimsAtAPlacedActorAndSendsItsId) {
    auto* crate = Put(900, 50, 90);
    const auto tool = Removal();
    Frame(*tool, 2.0f, Down);
    EXPECT_EQ(tool->GetRemovalTargetId(), 900);
    EXPECT_EQ(tool->GetPreviewModelId(), Crate);
    EXPECT_NE(tool->GetPreview(), nullptr);
    EXPECT_GE(crate->infoAsked, 1);
    EXPECT_TRUE(tool->Shoot(2.0f, Eye, Down, 1022, 0, 1.0f, 0.0f, 1, 5));
    // Shoot only marks the removal; the id is sent by this update, after which no shot is pending.
    tool->Update(2.05f, 0.05f, {50, 0, 150}, Down);
    ASSERT_EQ(user->tools.size(), 1u);
    std::int32_t id = 0;
    ASSERT_TRUE(ReadRemovalRequest(user->tools[0].payload, &id));
    EXPECT_EQ(id, 900);
    EXPECT_FALSE(tool->ShotPending());

    // Target and preview belong to the current aim and are found anew each frame; a target kept
    // from the last one would let a pull remove something no longer aimed at.
    Frame(*tool, 2.1f, AtWall);
    EXPECT_EQ(tool->GetRemovalTargetId(), 0);
    EXPECT_EQ(tool->GetPreview(), nullptr) << "aimed away";
    // The eighth argument is 8 where the accepted pulls have 1, and that alone makes the tool
    // refuse.
    EXPECT_FALSE(tool->Shoot(3.5f, Eye, Down, 1022, 0, 1.0f, 0.0f, 8, 5)) << "another's pull";
}

// One row of the removal checks; asked may differ from 900, the id of the actor that is put up for
// each case.
struct RemovalCase {
    const char* what;
    std::uint16_t worldModel;
    bool valid;
    bool answersRemovable;
    std::int32_t removableValue;
    BYTE permission;
    std::uint32_t asked;  // the id the request names
    std::int32_t text;    // 0: pending
};

TEST_F(Furnishing, TheAuthorityChecksTheTargetAndThePermissionOfARemoval) {
    // A removable answer matters only for world models of type 1: the free one passes without
    // answering, while a limited one needs an answer of 0. An id that no actor has and the owner's
    // own id are refused with the same text as a target that may not go; only missing permission
    // gives 161.
    const RemovalCase cases[] = {
        {"a plain actor", 0, true, true, 0, 1, 900, 0},
        {"a free model", static_cast<std::uint16_t>(Free), true, false, 5, 1, 900, 0},
        {"a limited model that may go", static_cast<std::uint16_t>(Limited), true, true, 0, 1, 900, 0},
        {"a limited model that may not", static_cast<std::uint16_t>(Limited), true, true, 3, 1, 900, 169},
        {"a limited model not answering", static_cast<std::uint16_t>(Limited), true, false, 0, 1, 900, 169},
        {"a world model without a row", 999, true, true, 0, 1, 900, 169},
        {"not valid", 0, false, true, 0, 1, 900, 169},
        {"no such actor", 0, true, true, 0, 1, 955, 169},
        {"not the player's world", 0, true, true, 0, 0, 900, 161},
        {"the owner itself", 0, true, true, 0, 1, testsupport::shotworld_Shooter, 169},
    };
    Server();
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.what);
        user->texts.clear();
        screen->permission = c.permission;
        auto* crate = Put(900, 50, 90, Crate, c.worldModel);
        crate->valid = c.valid;
        crate->answersRemovable = c.answersRemovable;
        crate->removableValue = c.removableValue;
        const auto tool = Removal();
        const auto bytes = WriteRemovalRequest(static_cast<std::int32_t>(c.asked));
        EXPECT_EQ(Hand(*tool, bytes), 1);
        EXPECT_EQ(tool->ShotPending(), c.text == 0);
        if (c.text == 0) {
            EXPECT_EQ(tool->GetRemovalTargetId(), 900);
            EXPECT_TRUE(user->texts.empty());
        } else {
            EXPECT_EQ(user->texts, std::vector<std::int32_t>{c.text - 100});
        }
        // The next case puts up its own actor as 900, so this one must be gone by then. Queueing
        // is not enough: the frame after it carries the removal out.
        world.world->QueueRemoveActor(crate);
        world.world->Frame(1100);
    }
}

TEST_F(Furnishing, TheAuthorityRefusesATargetOutOfReachOrOutOfSight) {
    Server();
    Put(900, 50, -80);   // 230 units from the view
    // 110 units from the view, less than half the distance of 900, so it is the wall that rules
    // this one out and not the reach.
    Put(901, 50, 260);   // behind the wall
    Put(902, 50, 90);
    const auto tool = Removal();
    for (std::int32_t id : {900, 901}) {
        user->texts.clear();
        const auto bytes = WriteRemovalRequest(id);
        Hand(*tool, bytes);
        EXPECT_FALSE(tool->ShotPending()) << id;
        // Text 161 less 100: a target beyond reach gets the text for missing permission, not the
        // 169 for an unfit target.
        EXPECT_EQ(user->texts, std::vector<std::int32_t>{61}) << id;
    }
    const auto bytes = WriteRemovalRequest(902);
    // The same tool that refused twice now accepts, so a refusal leaves nothing behind that would
    // block the next request.
    Hand(*tool, bytes);
    EXPECT_TRUE(tool->ShotPending());
}

TEST_F(Furnishing, ARemovalGivesTheItemBackAndTakesTheActorAway) {
    Server();
    Put(900, 50, 90);
    const auto tool = Removal();
    // The request's bytes are a temporary that lives to the end of this statement, long enough for
    // Hand to put them into the message.
    Hand(*tool, WriteRemovalRequest(900));
    tool->Update(2.0f, 0.05f, {}, {});
    EXPECT_FALSE(tool->ShotPending());
    ASSERT_EQ(user->gifts.size(), 1u);
    const std::vector<BYTE>& gift = user->gifts[0];
    // Read from two bytes with the lower one first; the shift binds tighter than the or, so no
    // brackets are needed.
    EXPECT_EQ(gift[0] | gift[1] << 8, 52) << "the add-item request";
    EXPECT_EQ(gift[8], 255);
    EXPECT_EQ(gift[9], 255);
    ASSERT_EQ(user->items.size(), 1u);
    ASSERT_NE(user->items[0], nullptr);
    // Found through the placed actor's model: the Items row whose Value2 is 650.
    EXPECT_EQ(user->items[0]->GetType(), CrateItem);
    world.world->Frame(1100);
    EXPECT_EQ(world.world->GetActor(900), nullptr);
}

TEST_F(Furnishing, AnActorWhoseItemIsUnknownGoesWithoutAGift) {
    Server();
    // No Items row has 651 as its Value2, so there is nothing to hand back. The actor still goes,
    // as otherwise it could not be removed at all.
    Put(900, 50, 90, Unknown);
    const auto tool = Removal();
    Hand(*tool, WriteRemovalRequest(900));
    tool->Update(2.0f, 0.05f, {}, {});
    EXPECT_TRUE(user->gifts.empty());
    world.world->Frame(1100);
    EXPECT_EQ(world.world->GetActor(900), nullptr);
}

TEST_F(Furnishing, AFailingItemQueryDropsTheRemovalAndLeavesTheToolFree) {
    Server();
    Put(900, 50, 90);
    // Differs from the normal tool only in its item query, which returns false. That is not the
    // same as an item that does not exist: there the removal goes on, here it is given up.
    const auto tool = Removal<actorplacement_test_Unanswered>();
    Hand(*tool, WriteRemovalRequest(900));
    // The request itself passes every check; the failure comes only when the update carries it
    // out.
    ASSERT_TRUE(tool->ShotPending());
    tool->Update(2.0f, 0.05f, {}, {});
    EXPECT_FALSE(tool->IsUpdating()) << "a scripted owner could otherwise never change weapons";
    EXPECT_FALSE(tool->ShotPending());
    EXPECT_TRUE(user->gifts.empty());
    EXPECT_TRUE(Printed("removal of 900 dropped"));
    world.world->Frame(1100);
    EXPECT_NE(world.world->GetActor(900), nullptr) << "the actor stays";
}

TEST_F(Furnishing, RemovalRequestsOfOtherSizesOrSidesAreIgnored) {
    Put(900, 50, 90);
    const auto tool = Removal();
    // The request is valid and the crate is there, so only the side can be the reason it is
    // ignored.
    Hand(*tool, WriteRemovalRequest(900));
    EXPECT_FALSE(tool->ShotPending()) << "a client does not take requests";
    Server();
    // 9 is the length of a placement request, which the removal tool must not take either.
    for (std::size_t size : {0u, 3u, 5u, 9u}) {
        console.lines.clear();
        const std::vector<std::byte> bytes(size, std::byte{0});
        EXPECT_EQ(Hand(*tool, bytes), 1);
        EXPECT_FALSE(tool->ShotPending()) << size;
        EXPECT_TRUE(Printed("removal request of a wrong size ignored")) << size;
    }
    // A malformed request is noted on the console only; the player gets no text, unlike after a
    // refused removal.
    EXPECT_TRUE(user->texts.empty());
}

TEST_F(Furnishing, OfflineAPullRemovesTheAimedActorAtOnce) {
    Offline();
    screen->ownWorld = world.world.get();
    Put(900, 50, 90);
    const auto tool = Removal();
    Frame(*tool, 2.0f, Down);
    ASSERT_TRUE(tool->Shoot(2.0f, Eye, Down, 1022, 0, 1.0f, 0.0f, 1, 5));
    // Without another side this update checks and removes in one go, where a client would only
    // send the id.
    tool->Update(2.05f, 0.05f, {50, 0, 150}, Down);
    EXPECT_TRUE(user->tools.empty());
    EXPECT_EQ(user->items.size(), 1u);
    // The actor is looked up after a frame, because that is when a queued removal takes effect.
    world.world->Frame(1100);
    EXPECT_EQ(world.world->GetActor(900), nullptr);
}

}  // namespace actorplacement_test
