// The character on the main road: the installed client offline, its controller hearing,
// as from the HUD's windows, the record's messages through message 108. Each scripted
// message's answer comes back through the hook's answer log, so the test reads the values
// as the HUD reads them: health (107) after a hit and after a run of the client's clock,
// the effective value of a skill (12) while a drug from quick slot 1 works and once its
// time is out, the pistol drawn from quick slot 0 in the object log; the money (125) a
// money card used from the inventory adds, the sympathies (100) a harm of an enemy moves,
// and a repair started with the sample kit (120) ending in the dump written at leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/hudconsole.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedclientrun.h"
#include "tests/support/itemrecords.h"
#include "tools/mkhash/hashwriter.h"
#include "worldactor/charsys/baseitemdata.h"

namespace charsys_road_test {

namespace fs = std::filesystem;
using installedclient::Dump;

using Answer = installedclient::HookAnswer;
using installedclient::HookAnswers;

// Message 108 blocks: {u16 id, ...} as the record's local message.
const std::string HealthQuery = "6b000000" "00000000";                 // 107: pool 0, current and maximum out
const std::string SkillQuery = "0c000000" "02000000" + std::string(56, '0');  // 12: main skill 2, 36 bytes
// 147: 40 points on the torso, no experience kind, no protection.
const std::string TorsoHit = "93000000" "00000000" "00002042" "00000000" "000000" "00";
std::string ActivateSlot(int slot) {  // 24: {u16 24, u32 slot at 4}
    char hex[17];
    std::snprintf(hex, sizeof hex, "18000000%02x000000", slot);
    return hex;
}

constexpr int QuickStim = 440;
constexpr int QuickStimInventoryIndex = 7;  // the profession's last start item
constexpr int PistolInventoryIndex = 0;     // and its first

class CharsysRoadTest : public installedclient::InstalledClientTest {};

// The object log's lines of one kind, each from its text on.
std::vector<std::string> LogLines(const std::string& log, const std::string& start) {
    std::vector<std::string> lines;
    for (std::size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
}

// Health per second of the client's clock a pose brings back: the activity's rate per
// unit (10 units a second, as the share counts them) on each of the three zones.
constexpr double RunningHealthRate = 3 * 0.015 * 10, StandingHealthRate = 3 * 0.03 * 10;
constexpr double RunSeconds = 6.0, DrugSeconds = 3.0, DrugHoldSeconds = 3.5;

TEST_F(CharsysRoadTest, HealthComesBackOnTheRunADrugRunsOutAndThePistolSetsTheMovement) {
    WriteSettings("  misc:\n    log-damage: true\n");
    installedclient::Options options;
    // The stim into quick slot 1 first: the pistol's index is the same whether the
    // inventory closes the gap or not.
    const std::string move = "134:";
    options.messages = "2@" + move + testsupport::MoveRequestHex(3, QuickStimInventoryIndex, 2, 1) +  //
                       ",3@" + move + testsupport::MoveRequestHex(3, PistolInventoryIndex, 2, 0) +   //
                       ",10@108:" + HealthQuery + ",11@108:" + SkillQuery + ",12@108:" + TorsoHit +  //
                       ",14@108:" + HealthQuery +                                                   //
                       ",21@108:" + HealthQuery + ",28@108:" + HealthQuery +                        //
                       ",40@108:" + ActivateSlot(1) + ",42@108:" + SkillQuery +                     //
                       ",43@108:" + HealthQuery + ",46@108:" + HealthQuery +                        //
                       ",50@108:" + SkillQuery + ",52@108:" + ActivateSlot(0);
    // Forward and Run held over a hold of the client's clock (Forward alone walks,
    // which brings health back half again as fast); the drug's time runs out in the
    // second hold, the character standing.
    options.keys = "20+W,20+SHIFT,30-W,30-SHIFT";
    options.environment = {std::string(kHooksWaitAtFramesVariable) + "=22?+" +
                           std::to_string(static_cast<int>(RunSeconds * 1000)) + ",44?+" +
                           std::to_string(static_cast<int>(DrugHoldSeconds * 1000))};
    options.leaveAtFrame = 70;
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log");
    run->OpenHooks();
    ASSERT_TRUE(run->WaitForLeave()) << Log("Init.Log") << Log("error_");
    const auto& result = run->Finish();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string log = Log(kControllerAnswersLog);
    const std::map<long, Answer> answers = HookAnswers(log);
    for (long frame : {10L, 11L, 12L, 14L, 21L, 28L, 40L, 42L, 43L, 46L, 50L, 52L})
        ASSERT_EQ(answers.count(frame), 1u) << frame << log;
    const auto health = [&](long frame) { return answers.at(frame).At<std::int16_t>(4).value_or(-1); };
    const auto effective = [&](long frame) { return answers.at(frame).At<std::int32_t>(12).value_or(-1); };
    for (long frame : {10L, 11L, 14L, 21L, 28L, 42L, 43L, 46L, 50L}) EXPECT_TRUE(answers.at(frame).answer) << frame;

    // The hit took 40 points off the pool (a new character is not whole: it comes back
    // from the start).
    const std::int16_t maximum = answers.at(10).At<std::int16_t>(6).value_or(-1);
    ASSERT_GT(health(10), 40);
    EXPECT_LE(health(10), maximum);
    EXPECT_TRUE(answers.at(12).answer) << "the hit was taken";
    EXPECT_NEAR(health(14), health(10) - 40, 1) << log;
    // Running and standing bring health back at their modes' rates (the answers are whole
    // points: one either way, and the few frames beside the holds).
    EXPECT_NEAR(health(28) - health(21), RunningHealthRate * RunSeconds, 1.5) << log;
    EXPECT_NEAR(health(46) - health(43), StandingHealthRate * DrugHoldSeconds, 1.5) << log;

    // The stim raises main skill 2 by 4 x 0.75 while it works, and its 3 s run out.
    ASSERT_GT(DrugHoldSeconds, DrugSeconds);
    EXPECT_FALSE(answers.at(40).answer) << "a drug is used, not held";
    EXPECT_EQ(effective(42), effective(11) + 3) << log;
    EXPECT_EQ(effective(50), effective(11)) << log;
    EXPECT_EQ(Dump::Read(Install() / "Chartest.dat").Count(QuickStim), 0) << "the dose was used";

    // The pistol in hand: the weapon was told its handling values (1005) and the player
    // its movement for weapon kind 1, which leaves the speed as it was without a weapon.
    std::string objectLog;
    for (const auto& entry : fs::directory_iterator(Logs())) {
        const std::string text = testfiles::ReadFile(entry.path());
        if (text.find("Character System: ObjectLog successfully activated!") != std::string::npos) objectLog = text;
    }
    ASSERT_FALSE(objectLog.empty()) << "the offline character's object log";
    const std::vector<std::string> handling = LogLines(objectLog, "Character System: Handling");
    ASSERT_FALSE(handling.empty()) << objectLog;
    float values[6] = {};
    int ammo = -1;
    ASSERT_EQ(std::sscanf(handling.back().c_str(), "Character System: Handling %f %f %f %f %f %f Ammo %d", &values[0],
                          &values[1], &values[2], &values[3], &values[4], &values[5], &ammo),
              7)
        << handling.back();
    for (float value : values) {
        EXPECT_GE(value, 0.0f) << handling.back();
        EXPECT_LE(value, 1.19f) << handling.back();
    }
    // The pistol's rating from its skill and condition; empty hands leave every value at
    // the unset 0.1, and the sample has no modifier rows for the pistol's other values.
    EXPECT_GT(values[0], 0.2f) << handling.back();
    EXPECT_EQ(handling.size(), 1u) << "told once, when drawn";
    struct Movement {
        float acceleration = 0, speed = 0, jump = 0;
        int kind = -1;
    };
    std::vector<Movement> movements;
    for (const std::string& line : LogLines(objectLog, "Character System: Acceleration")) {
        Movement m;
        ASSERT_EQ(std::sscanf(line.c_str(), "Character System: Acceleration %f Speed %f Jump %f Kind %d", &m.acceleration,
                              &m.speed, &m.jump, &m.kind),
                  4)
            << line;
        movements.push_back(m);
    }
    ASSERT_GE(movements.size(), 2u) << objectLog;
    const Movement& drawn = movements.back();
    const Movement& before = movements[movements.size() - 2];
    EXPECT_EQ(drawn.kind, 1) << objectLog;
    EXPECT_EQ(before.kind, 0) << objectLog;
    EXPECT_FLOAT_EQ(drawn.speed, before.speed) << "kind 1's factor is 1";
    EXPECT_FLOAT_EQ(drawn.acceleration, before.acceleration);
}

// The dump with one inventory entry's record replaced by another (the entry's and the
// chunk's lengths follow); empty when the entry is not there.
std::string ReplaceInventoryRecord(const std::string& bytes, int index, const std::vector<std::uint8_t>& record) {
    const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])); };
    const auto put16 = [](std::string& out, std::size_t at, std::size_t value) {
        out[at] = static_cast<char>(value & 0xFF);
        out[at + 1] = static_cast<char>(value >> 8);
    };
    for (std::size_t at = 0; at + 3 <= bytes.size();) {
        const std::size_t length = byte(at + 1) | (byte(at + 2) << 8), body = at + 3, end = body + length;
        if (end > bytes.size()) return {};
        if (byte(at) == 5 && length >= 2) {
            const std::size_t count = byte(body) | (byte(body + 1) << 8);
            std::size_t entry = body + 2;
            for (std::size_t i = 0; i < count && entry + 2 <= end; ++i) {
                const std::size_t size = byte(entry) | (byte(entry + 1) << 8);
                if (static_cast<int>(i) == index && size > 3) {
                    // [u16 size][column, row and a byte of place][record]
                    std::string out = bytes;
                    out.replace(entry + 5, size - 3, reinterpret_cast<const char*>(record.data()), record.size());
                    put16(out, entry, record.size() + 3);
                    put16(out, at + 1, length - (size - 3) + record.size());
                    return out;
                }
                entry += 2 + size;
            }
        }
        at = end;
    }
    return {};
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}
std::string Query(std::uint16_t id, std::int32_t value, std::size_t size) {
    std::vector<std::uint8_t> block(size, 0);
    block[0] = static_cast<std::uint8_t>(id & 0xFF);
    block[1] = static_cast<std::uint8_t>(id >> 8);
    std::memcpy(block.data() + 4, &value, sizeof value);
    return Hex(block);
}

// The dump's inventory record of an entry, parsed by the client's reader.
std::unique_ptr<CS_BASEITEMDATA> InventoryItem(const std::string& bytes, int index, std::vector<std::uint8_t>* record) {
    // A record replaced by itself leaves the bytes as they are: the lengths tell where it is.
    const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])); };
    for (std::size_t at = 0; at + 3 <= bytes.size();) {
        const std::size_t length = byte(at + 1) | (byte(at + 2) << 8), body = at + 3, end = body + length;
        if (end > bytes.size()) return nullptr;
        if (byte(at) == 5 && length >= 2) {
            std::size_t entry = body + 2;
            const std::size_t count = byte(body) | (byte(body + 1) << 8);
            for (std::size_t i = 0; i < count && entry + 2 <= end; ++i) {
                const std::size_t size = byte(entry) | (byte(entry + 1) << 8);
                if (static_cast<int>(i) == index && size > 3) {
                    record->assign(bytes.begin() + static_cast<std::ptrdiff_t>(entry + 5),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(entry + 2 + size));
                    return std::unique_ptr<CS_BASEITEMDATA>(CS_BASEITEMDATA::CreateFromRecord(
                        nullptr, record->data(), static_cast<std::int32_t>(record->size())));
                }
                entry += 2 + size;
            }
        }
        at = end;
    }
    return nullptr;
}
std::vector<std::uint8_t> Written(const CS_BASEITEMDATA& item) {
    std::vector<std::uint8_t> record(256);
    const std::int32_t written = item.WriteRecord(record.data(), static_cast<std::int32_t>(record.size()));
    record.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return record;
}

// The sample's start items by inventory index, as the profession lists them.
constexpr int KitInventoryIndex = 3, CarbineInventoryIndex = 6;
constexpr int MoneyCard = 441, MoneyCardAmount = 750;
constexpr int Carbine = 151, Kit = 150;
constexpr int ResultSlot = 24, FirstWorkSlot = 12;
// The faction the test makes hostile to the character's own (0) in its installation.
constexpr int HostileFaction = 4;

TEST_F(CharsysRoadTest, AMoneyCardAHarmOfAnEnemyAndARepairChangeTheCharacter) {
    {
        installedclient::Options options;
        options.leaveAtFrame = 20;
        auto first = Start(options);
        ASSERT_TRUE(first->WaitForWorld()) << Log("Init.Log");
        first->OpenHooks();
        ASSERT_TRUE(first->WaitForLeave()) << Log("Init.Log");
        ASSERT_EQ(first->Finish().exitCode, 0);
    }
    // The dump of the first run: the quick stim's entry becomes a money card of 750 (its
    // money entry made by the record writer), and the carbine is worn for the repair.
    std::string bytes = testfiles::ReadFile(Install() / "Chartest.dat");
    ASSERT_EQ(Dump(bytes).Inventory().size(), 34u) << "the profession's start items";
    ASSERT_EQ(Dump(bytes).Inventory()[QuickStimInventoryIndex].type, QuickStim);
    ASSERT_EQ(Dump(bytes).Inventory()[CarbineInventoryIndex].type, Carbine);
    ASSERT_EQ(Dump(bytes).Inventory()[KitInventoryIndex].type, Kit);
    {
        std::unique_ptr<CS_BASEITEMDATA> card(testsupport::ConditionItem(nullptr, MoneyCard, {}));
        ASSERT_TRUE(card);
        // The money entry: the amount and four bytes more (ten with its head).
        std::vector<std::uint8_t> amount(8);
        std::memcpy(amount.data(), &MoneyCardAmount, 4);
        ASSERT_TRUE(card->SetSpecial(6, testsupport::SpecialEntry(6, amount).data()));
        const std::vector<std::uint8_t> record = Written(*card);
        std::unique_ptr<CS_BASEITEMDATA> back(
            CS_BASEITEMDATA::CreateFromRecord(nullptr, record.data(), static_cast<std::int32_t>(record.size())));
        ASSERT_TRUE(back && back->FindSpecial(6)) << Hex(record);
        bytes = ReplaceInventoryRecord(bytes, QuickStimInventoryIndex, record);
        ASSERT_FALSE(bytes.empty());
        std::vector<std::uint8_t> old;
        std::unique_ptr<CS_BASEITEMDATA> carbine = InventoryItem(bytes, CarbineInventoryIndex, &old);
        ASSERT_TRUE(carbine);
        ASSERT_EQ(carbine->GetConditionCount(), 2);
        carbine->SetCondition(0, 90);
        carbine->SetCondition(1, 200);
        bytes = ReplaceInventoryRecord(bytes, CarbineInventoryIndex, Written(*carbine));
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(Dump(bytes).Inventory()[QuickStimInventoryIndex].type, MoneyCard);
        testfiles::WriteFile(Install() / "Chartest.dat", bytes);
    }
    const Dump before(bytes);
    // The installation's world is a zone of class 1, and the test's enemy faction stands at
    // -1000 with the character's own (0) (the sample's standings are all milder).
    const fs::path definitions = Install() / "definitions";
    std::string worlds = testfiles::ReadFile(definitions / "WorldInfo.csv");
    const std::string unclassed = "\n1,1,test,,0,0,0,\"0,0,0\",0,0\n";
    const std::size_t world = worlds.find(unclassed);
    ASSERT_NE(world, std::string::npos) << worlds;
    worlds.replace(world, unclassed.size(), "\n1,1,test,,0,0,0,\"0,0,0\",0,1\n");
    testfiles::WriteFile(definitions / "WorldInfo.csv", worlds);
    std::string standings = testfiles::ReadFile(definitions / "FactionStandings.csv");
    const std::string friendly = "\n" + std::to_string(HostileFaction) + ",1,0,0\n";
    const std::size_t standing = standings.find(friendly);
    ASSERT_NE(standing, std::string::npos) << standings;
    standings.replace(standing, friendly.size(), "\n" + std::to_string(HostileFaction) + ",1,0,-1000\n");
    testfiles::WriteFile(definitions / "FactionStandings.csv", standings);
    // The client checks its files against the installation's digests: written again.
    hashwriter::WriteHashTable(Install(), hashwriter::kClientWritten);

    // Money (125) before and after the card's use from the inventory (175, action 1 at its
    // index); the sympathies (100) of the character's faction and the enemy's before and
    // after a harm (103, action 1) of an enemy; then the carbine and the kit into the
    // first two work slots and a build started (120), the character standing on through a
    // hold of the client's clock longer than the repair.
    // 175: {u16 175, the action's address at 8, its length at 16}; action 1 is {1, u16 index}.
    char use[64];
    std::snprintf(use, sizeof use, "af00000000000000[01%02x00]0300000000000000", QuickStimInventoryIndex);
    // 103: {u16 103, u16 action 1, i32 faction, u16 victim value 0, u16 level 0}.
    const std::string harm = "67000100" + Query(0, HostileFaction, 16).substr(8);
    installedclient::Options options;
    options.messages = "5@108:" + Query(125, 0, 8) + ",6@108:" + use + ",8@108:" + Query(125, 0, 8) +  //
                       ",10@108:" + Query(101, 0, 8) + ",11@108:" + Query(100, 0, 12) +               //
                       ",12@108:" + Query(100, HostileFaction, 12) + ",13@108:" + harm +               //
                       ",15@108:" + Query(100, 0, 12) + ",16@108:" + Query(100, HostileFaction, 12) +  //
                       ",20@134:" + testsupport::MoveRequestHex(3, CarbineInventoryIndex, 2, FirstWorkSlot) +
                       ",21@134:" + testsupport::MoveRequestHex(3, KitInventoryIndex, 2, FirstWorkSlot + 1) +
                       ",25@108:78000000";
    options.environment = {std::string(kHooksWaitAtFramesVariable) + "=27?+4000"};
    options.leaveAtFrame = 40;
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log") << Log("error_");
    run->OpenHooks();
    ASSERT_TRUE(run->WaitForLeave()) << Log("Init.Log") << Log("error_");
    const auto& result = run->Finish();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string log = Log(kControllerAnswersLog);
    const std::map<long, Answer> answers = HookAnswers(log);
    for (long frame : {5L, 8L, 10L, 11L, 12L, 13L, 15L, 16L, 20L, 21L, 25L})
        ASSERT_EQ(answers.count(frame), 1u) << frame << log;
    const auto value = [&](long frame, std::size_t at) { return answers.at(frame).At<std::int32_t>(at).value_or(-1); };
    const auto sympathy = [&](long frame) { return answers.at(frame).At<std::int16_t>(8).value_or(-1); };

    // The card's amount joined the money, text 4 said so in the chat output, and the card
    // is gone.
    EXPECT_EQ(value(8, 4), value(5, 4) + MoneyCardAmount) << log;
    const std::vector<std::string> lines = testsupport::ConsoleLogLines(Logs() / "console.log");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "You received 750 credits."), 1)
        << testfiles::ReadFile(Logs() / "console.log");
    const Dump after = Dump::Read(Install() / "Chartest.dat");
    EXPECT_EQ(after.Count(MoneyCard), 0);
    EXPECT_EQ(after.Money(), value(8, 4));

    // The harm of an enemy in a class-1 zone: the own faction +4, the enemy's unchanged.
    ASSERT_TRUE(answers.at(10).answer);
    ASSERT_EQ(value(10, 4), 0) << "the character's faction, which the standing names";
    for (long frame : {11L, 12L, 15L, 16L}) EXPECT_TRUE(answers.at(frame).answer) << frame;
    EXPECT_EQ(sympathy(15), sympathy(11) + 4) << log;
    EXPECT_EQ(sympathy(16), sympathy(12)) << log;

    // The repair: the carbine came out in the result slot, the kit stays in its work slot,
    // and the repair's action (CharActions row 21) raised main skill 4's experience.
    const std::map<int, int> gear = after.Gear();
    ASSERT_EQ(gear.count(ResultSlot), 1u);
    EXPECT_EQ(gear.at(ResultSlot), Carbine);
    EXPECT_EQ(gear.count(FirstWorkSlot), 0u);
    ASSERT_EQ(gear.count(FirstWorkSlot + 1), 1u);
    EXPECT_EQ(gear.at(FirstWorkSlot + 1), Kit);
    ASSERT_TRUE(before.SkillXp(4) && after.SkillXp(4));
    EXPECT_GT(*after.SkillXp(4), *before.SkillXp(4));
    for (int skill : {1, 2, 3, 5}) EXPECT_EQ(after.SkillXp(skill), before.SkillXp(skill)) << skill;
}

}  // namespace charsys_road_test
