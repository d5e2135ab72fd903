// The main road into a local world: the installed client started headless with
// "-offline", the keys pressed through the platform's keyboard, screenshots taken
// before and after the walk, Escape back to the main menu, and the window closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/hudconsole.h"
#include "tests/support/installation.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedclientrun.h"
#include "tests/support/quitanswer.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

using offline_test_Picture = testsupport::RgbPicture;

class OfflineRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }

    // Forward held for 60 frames (over a second at the headless pace), a shot before
    // and after, Escape and the quit question's yes clicked with the mouse, then the
    // window closes from the main menu.
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "460"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, ("200+W,300-W," + testsupport::QuitThroughYes(360)).c_str()};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "190,320,355,385"};
};

TEST_F(OfflineRoadTest, TheSampleWorldIsWalkedAndEscapeReturnsToTheMainMenu) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    const std::size_t created = log.find("Client: Worldactor created!");
    const std::size_t escaped = log.find("wantescape (!modal)\n");
    const std::size_t worldGone = log.find("WorldManager: Shutting down", escaped);
    const std::size_t hostGone = log.find("Host: Starting shutdown procedure");
    ASSERT_NE(log.find("Client: Initialization . . ."), std::string::npos) << log;
    ASSERT_NE(created, std::string::npos) << log;
    ASSERT_NE(escaped, std::string::npos) << log;
    ASSERT_NE(worldGone, std::string::npos) << log;
    ASSERT_NE(hostGone, std::string::npos) << log;
    EXPECT_LT(created, escaped);
    EXPECT_LT(worldGone, hostGone) << "the client went before the host: back on the main menu first";
    EXPECT_EQ(log.find("did not start"), std::string::npos) << log;

    // Nothing the sample holds draws a warning: no "@W" or "@E" line in the error log,
    // no warning record in the game log ("date time thread W text"), nothing on the
    // standard streams.
    for (const auto& entry : fs::directory_iterator(Logs())) {
        std::istringstream lines(ReadFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + line);
            EXPECT_EQ(line.find("@W"), std::string::npos);
            EXPECT_EQ(line.find("@E"), std::string::npos);
            std::istringstream fields(line);
            std::string date, time, thread, level;
            fields >> date >> time >> thread >> level;
            if (entry.path().filename().string().starts_with("game_")) {
                EXPECT_NE(level, "W");
            }
        }
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // The world was drawn, and the view moved with the walk.
    const offline_test_Picture before = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0000.jpg");
    const offline_test_Picture after = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0001.jpg");
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_EQ(before.rgb.size(), after.rgb.size());
    long lit = 0, changed = 0;
    for (std::size_t i = 0; i < before.rgb.size(); i += 3) {
        lit += before.rgb[i] + before.rgb[i + 1] + before.rgb[i + 2] > 60;
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(before.rgb[i + c] - after.rgb[i + c]);
        changed += difference > 60;
    }
    const long pixels = static_cast<long>(before.rgb.size() / 3);
    EXPECT_GT(lit, pixels / 2) << "the room fills the view";
    EXPECT_GT(changed, pixels / 20) << "the view moved";

    // The quit question stood in its box at the screen centre before the click.
    const offline_test_Picture asked = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0003.jpg");
    const offline_test_Picture world = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0002.jpg");
    ASSERT_EQ(asked.rgb.size(), world.rgb.size());
    long boxChanged = 0, boxPixels = 0;
    const int boxLeft = (asked.width - 207) / 2, boxTop = (asked.height - 71) / 2;
    for (int y = boxTop + 4; y < boxTop + 67; ++y)
        for (int x = boxLeft + 4; x < boxLeft + 203; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * asked.width + x) * 3;
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference += std::abs(asked.rgb[at + c] - world.rgb[at + c]);
            boxChanged += difference > 60;
            ++boxPixels;
        }
    EXPECT_GT(boxChanged, boxPixels / 3) << "the question's box was drawn";
}

// The offline character outlives the run: leaving the world writes "Chartest.dat" in
// the installation folder, and the next start reads it back. The first dump's money
// and a skill level are changed by hand; the second run's dump still carries them.
struct offline_test_Chunk {
    std::size_t body = 0;  // offset of the body
    std::size_t length = 0;
};

std::map<int, offline_test_Chunk> offline_test_Chunks(const std::string& dump) {
    std::map<int, offline_test_Chunk> chunks;
    for (std::size_t at = 0; at + 3 <= dump.size();) {
        const std::size_t length = static_cast<unsigned char>(dump[at + 1]) | (static_cast<unsigned char>(dump[at + 2]) << 8);
        if (at + 3 + length > dump.size()) break;
        chunks.emplace(static_cast<unsigned char>(dump[at]), offline_test_Chunk{at + 3, length});
        at += 3 + length;
    }
    return chunks;
}

std::int32_t offline_test_Money(const std::string& dump) {
    const auto chunks = offline_test_Chunks(dump);
    const auto misc = chunks.find(8);
    if (misc == chunks.end() || misc->second.length < 5) return -1;
    std::int32_t money = 0;
    std::memcpy(&money, dump.data() + misc->second.body + 1, 4);
    return money;
}

// The level of a skill in the skills chunk (entries of 9 bytes after two count bytes).
int offline_test_SkillLevel(const std::string& dump, int skill) {
    const auto chunks = offline_test_Chunks(dump);
    const auto skills = chunks.find(3);
    if (skills == chunks.end()) return -1;
    const std::size_t at = skills->second.body + 2 + static_cast<std::size_t>(skill) * 9;
    if (at >= skills->second.body + skills->second.length) return -1;
    return static_cast<unsigned char>(dump[at]);
}

TEST_F(OfflineRoadTest, TheOfflineCharacterIsKeptInItsDumpBetweenRuns) {
    const fs::path dump = Install() / "Chartest.dat";
    fs::remove(dump);
    const auto first = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                       std::chrono::seconds(120));
    ASSERT_TRUE(first.started);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(fs::exists(dump)) << "leaving the world writes the character";
    std::string bytes = ReadFile(dump);
    EXPECT_LE(bytes.size(), 10000u);
    // The profession's character: its start money and skill 3 at level 6.
    EXPECT_EQ(offline_test_Money(bytes), 2500);
    EXPECT_EQ(offline_test_SkillLevel(bytes, 3), 6);

    const auto chunks = offline_test_Chunks(bytes);
    ASSERT_TRUE(chunks.count(8) && chunks.count(3));
    const std::int32_t money = 424242;
    std::memcpy(bytes.data() + chunks.at(8).body + 1, &money, 4);
    bytes[chunks.at(3).body + 2 + 3 * 9] = 17;
    WriteFile(dump, bytes);

    const auto second = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                        std::chrono::seconds(120));
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");
    const std::string again = ReadFile(dump);
    EXPECT_EQ(offline_test_Money(again), 424242) << "the second run started with the kept character";
    EXPECT_EQ(offline_test_SkillLevel(again, 3), 17);
}

// An item dragged to a gear slot and back, as the inventory window asks for it with
// controller message 134: the heavy start item goes from the inventory to quick slot 4
// and from there to the inventory's grid place (3, 1). Taking it out lightens the
// character and putting it down loads it again, so the movement values the record sends
// its player actor (kept beside them in the object log) follow the speed curve; the dump
// written at leave holds the item where it ended.
class OfflineItemRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "340"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, testsupport::QuitThroughYes(240).c_str()};
};

constexpr int offline_test_HeavyItem = 173;

// The items of the inventory chunk: type, column and row per entry (type 0 for a hole).
struct offline_test_Entry {
    int type = 0, column = 255, row = 255;
};

std::vector<offline_test_Entry> offline_test_Inventory(const std::string& dump) {
    std::vector<offline_test_Entry> entries;
    const auto chunks = offline_test_Chunks(dump);
    const auto inventory = chunks.find(5);
    if (inventory == chunks.end() || inventory->second.length < 2) return entries;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(dump[at]); };
    const std::size_t end = inventory->second.body + inventory->second.length;
    std::size_t at = inventory->second.body;
    const int count = byte(at) | (byte(at + 1) << 8);
    at += 2;
    for (int i = 0; i < count && at + 2 <= end; ++i) {
        const std::size_t length = byte(at) | (byte(at + 1) << 8);
        at += 2;
        offline_test_Entry entry;
        if (length >= 5 && at + length <= end) {
            entry.column = byte(at + 1);
            entry.row = byte(at + 2);
            entry.type = byte(at + 3) | (byte(at + 4) << 8);
        }
        entries.push_back(entry);
        at += length;
    }
    return entries;
}

// The types of the gear chunk by slot.
std::map<int, int> offline_test_Gear(const std::string& dump) {
    std::map<int, int> gear;
    const auto chunks = offline_test_Chunks(dump);
    const auto found = chunks.find(6);
    if (found == chunks.end() || found->second.length < 1) return gear;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(dump[at]); };
    const std::size_t end = found->second.body + found->second.length;
    std::size_t at = found->second.body + 1;
    for (int i = 0; i < byte(found->second.body) && at + 2 <= end; ++i) {
        const std::size_t length = byte(at) | (byte(at + 1) << 8);
        at += 2;
        if (length >= 4 && at + length <= end) gear[byte(at)] = byte(at + 2) | (byte(at + 3) << 8);
        at += length;
    }
    return gear;
}

// The dump's chunks rebuilt with one chunk's body replaced (appended when missing).
std::string offline_test_WithChunk(const std::string& dump, int id, const std::string& body) {
    std::string out;
    bool put = false;
    for (std::size_t at = 0; at + 3 <= dump.size();) {
        const std::size_t length = static_cast<unsigned char>(dump[at + 1]) | (static_cast<unsigned char>(dump[at + 2]) << 8);
        if (at + 3 + length > dump.size()) break;
        const int here = static_cast<unsigned char>(dump[at]);
        const std::string part = here == id ? body : dump.substr(at + 3, length);
        put = put || here == id;
        out += static_cast<char>(here);
        out += static_cast<char>(part.size() & 0xFF);
        out += static_cast<char>(part.size() >> 8);
        out += part;
        at += 3 + length;
    }
    if (!put) {
        out += static_cast<char>(id);
        out += static_cast<char>(body.size() & 0xFF);
        out += static_cast<char>(body.size() >> 8);
        out += body;
    }
    return out;
}

template <class T>
void offline_test_Append(std::string& out, T value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.append(raw, sizeof value);
}

// The effects chunk's first entry: its record kind, the seconds it has left and its id.
struct offline_test_Effect {
    int kind = -1;
    std::uint16_t left = 0, id = 0;
};
offline_test_Effect offline_test_FirstEffect(const std::string& dump) {
    const auto chunks = offline_test_Chunks(dump);
    const auto effects = chunks.find(10);
    offline_test_Effect first;
    if (effects == chunks.end() || effects->second.length < 2 + 6) return first;
    const char* entry = dump.data() + effects->second.body + 2;
    first.kind = static_cast<unsigned char>(entry[1]);
    std::memcpy(&first.left, entry + 2, 2);
    std::memcpy(&first.id, entry + 4, 2);
    return first;
}

class OfflineDrugRoadTest : public installedclient::InstalledClientTest {};

// A running effect and an inventory of more than 10,000 bytes outlive the run: the first
// run takes the focus stim (30 s) from quick slot 1 and leaves while it works; its dump
// is given 500 copies of its first item; the second run starts with the effect running
// and writes it and the items again.
TEST_F(OfflineDrugRoadTest, ARunningDrugAndALargeInventoryOutliveTheRun) {
    constexpr int FocusStim = 180, FocusStimInventoryIndex = 5;  // the profession's sixth start item
    const fs::path dump = Install() / "Chartest.dat";
    fs::remove(dump);
    {
        installedclient::Options options;
        options.messages = "2@134:" + testsupport::MoveRequestHex(3, FocusStimInventoryIndex, 2, 1) +
                           ",4@108:18000000" "01000000";  // 24: the slot's activation, {u16 24, u32 1}
        options.leaveAtFrame = 10;
        auto first = Start(options);
        ASSERT_TRUE(first->WaitForWorld()) << Log("Init.Log");
        first->OpenHooks();
        ASSERT_TRUE(first->WaitForLeave()) << Log("Init.Log") << Log("error_");
        const auto& result = first->Finish();
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    std::string bytes = ReadFile(dump);
    auto chunks = offline_test_Chunks(bytes);
    ASSERT_TRUE(chunks.count(5) && chunks.count(10));
    const offline_test_Effect taken = offline_test_FirstEffect(bytes);
    ASSERT_EQ(taken.id, FocusStim) << "the drug taken from the quick slot runs at leave";
    EXPECT_GT(taken.left, 0);
    EXPECT_LE(taken.left, 30);

    // The first entry of the inventory copied 500 times.
    const std::string inventory = bytes.substr(chunks.at(5).body, chunks.at(5).length);
    ASSERT_GE(inventory.size(), 4u);
    const std::size_t entry = 2 + (static_cast<unsigned char>(inventory[2]) | (static_cast<unsigned char>(inventory[3]) << 8));
    ASSERT_GT(entry, 5u);
    std::string large;
    offline_test_Append<std::uint16_t>(large, 500);
    for (int i = 0; i < 500; ++i) large += inventory.substr(2, entry);
    bytes = offline_test_WithChunk(bytes, 5, large);
    ASSERT_GT(bytes.size(), 10000u);
    WriteFile(dump, bytes);

    {
        installedclient::Options options;
        options.leaveAtFrame = 10;
        auto second = Start(options);
        ASSERT_TRUE(second->WaitForWorld()) << Log("Init.Log");
        second->OpenHooks();
        ASSERT_TRUE(second->WaitForLeave()) << Log("Init.Log") << Log("error_");
        const auto& result = second->Finish();
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    const std::string again = ReadFile(dump);
    EXPECT_GT(again.size(), 10000u) << "the large character was written whole";
    EXPECT_EQ(offline_test_Inventory(again).size(), 500u);
    EXPECT_EQ(offline_test_Money(again), offline_test_Money(bytes));
    const offline_test_Effect kept = offline_test_FirstEffect(again);
    EXPECT_EQ(kept.id, FocusStim) << "the effect runs again";
    EXPECT_EQ(kept.kind, taken.kind);
    EXPECT_GT(kept.left, 0);
    EXPECT_LE(kept.left, taken.left) << "with the time it had left, or less";
}

// A dump cut inside the inventory chunk: the chunks before it are read (a skill level
// set by hand), the run goes on, and the next dump holds the character again.
TEST_F(OfflineRoadTest, ADumpCutInsideTheInventoryStartsWithTheChunksBeforeIt) {
    const fs::path dump = Install() / "Chartest.dat";
    fs::remove(dump);
    const auto first = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                       std::chrono::seconds(120));
    ASSERT_TRUE(first.started);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string bytes = ReadFile(dump);
    const auto chunks = offline_test_Chunks(bytes);
    ASSERT_TRUE(chunks.count(3) && chunks.count(5));
    bytes[chunks.at(3).body + 2 + 3 * 9] = 17;
    WriteFile(dump, bytes.substr(0, chunks.at(5).body + 4));

    const auto second = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                        std::chrono::seconds(120));
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string again = ReadFile(dump);
    EXPECT_EQ(offline_test_SkillLevel(again, 3), 17) << "the skills came before the cut";
    EXPECT_EQ(offline_test_Money(again), 2500) << "the money lay past the cut: the profession's";
    EXPECT_FALSE(offline_test_Inventory(again).empty());
}

// A column of a row of an installed definitions table, or -1.
double offline_test_TableValue(const fs::path& table, int id, const std::string& column) {
    std::istringstream lines(ReadFile(table));
    std::string header;
    std::getline(lines, header);
    const auto split = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
        return cells;
    };
    const std::vector<std::string> names = split(header);
    std::size_t wanted = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == column) wanted = i;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = split(line);
        if (!cells.empty() && cells[0] == std::to_string(id) && wanted < cells.size()) return std::stod(cells[wanted]);
    }
    return -1;
}

std::string offline_test_MoveRequest(int from, int index, int to, int position) {
    char hex[21];
    std::snprintf(hex, sizeof hex, "%02x00%02x%02x%02x00%02x%02x0000", from, index & 0xFF, index >> 8, to,
                  position & 0xFF, position >> 8);
    return hex;
}

TEST_F(OfflineItemRoadTest, AnItemMovedToAGearSlotAndBackChangesTheMovementAndStaysWhereItEnded) {
    // A first run writes the profession's character, whose inventory tells where the heavy
    // start item lies.
    const fs::path dump = Install() / "Chartest.dat";
    fs::remove(dump);
    const auto first = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                       std::chrono::seconds(120));
    ASSERT_TRUE(first.started);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<offline_test_Entry> before = offline_test_Inventory(ReadFile(dump));
    int heavy = -1;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i].type == offline_test_HeavyItem) heavy = static_cast<int>(i);
    ASSERT_GE(heavy, 0) << "the heavy start item is in the inventory";
    EXPECT_EQ(before[static_cast<std::size_t>(heavy)].column, 255);

    // The second run moves it, with the object log on.
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n  misc:\n    log-damage: true\n");
    const std::string moves = "180@134:" + offline_test_MoveRequest(3, heavy, 2, 4) + ",200@134:" +
                              offline_test_MoveRequest(2, 4, 3, 1 * 256 + 3);
    platformtest::ScopedEnv messages{kControllerMessagesAtFramesVariable, moves.c_str()};
    const auto second = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                        std::chrono::seconds(120));
    ASSERT_TRUE(second.started);
    ASSERT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");

    // The object log: the load at the start, then the movement values as they changed.
    std::string objectLog;
    for (const auto& entry : fs::directory_iterator(Logs())) {
        const std::string text = ReadFile(entry.path());
        if (text.find("Character System: ObjectLog successfully activated!") != std::string::npos) objectLog = text;
    }
    ASSERT_FALSE(objectLog.empty()) << "the offline character's object log";
    float load = 0, maxLoad = 0;
    const std::size_t loadAt = objectLog.find("Load: ");
    ASSERT_NE(loadAt, std::string::npos) << objectLog;
    ASSERT_EQ(std::sscanf(objectLog.c_str() + loadAt, "Load: %f/%f", &load, &maxLoad), 2);
    struct Movement {
        float acceleration, speed, jump;
    };
    std::vector<Movement> movements;
    for (std::size_t at = objectLog.find("Character System: Acceleration", loadAt); at != std::string::npos;
         at = objectLog.find("Character System: Acceleration", at + 1)) {
        Movement m{};
        ASSERT_EQ(std::sscanf(objectLog.c_str() + at, "Character System: Acceleration %f Speed %f Jump %f",
                              &m.acceleration, &m.speed, &m.jump),
                  3);
        movements.push_back(m);
    }
    // Out of the inventory (lighter), into the slot (loaded again), out of the slot, into
    // the inventory: two changes per move.
    ASSERT_GE(movements.size(), 4u) << objectLog;
    const Movement* last = &movements[movements.size() - 4];
    const auto curve = [&](float carried) {
        if (carried <= 0.75f * maxLoad) return 1.0f;
        const float rest = std::max(0.0f, 1.0f - (carried - 0.75f * maxLoad) / (0.4f * maxLoad + 1.0f));
        return rest * rest;
    };
    const double weight = offline_test_TableValue(Install() / "definitions" / "Items.csv", offline_test_HeavyItem, "Weight");
    ASSERT_GT(weight, 0.0);
    const float expected = curve(load) / curve(load - static_cast<float>(weight));
    EXPECT_LT(expected, 0.9f) << "the sample's character carries enough for the curve to show";
    for (int pair : {0, 2}) {
        SCOPED_TRACE(pair);
        const Movement& light = last[pair];
        const Movement& loaded = last[pair + 1];
        EXPECT_NEAR(loaded.acceleration / light.acceleration, expected, 0.01f);
        EXPECT_NEAR(loaded.speed / light.speed, expected, 0.01f);
        EXPECT_NEAR(loaded.jump / light.jump, expected, 0.01f);
    }

    // Where it ended: at (3, 1) in the inventory, and no longer in the quick slot.
    const std::string after = ReadFile(dump);
    int placed = 0;
    for (const offline_test_Entry& entry : offline_test_Inventory(after))
        placed += entry.type == offline_test_HeavyItem && entry.column == 3 && entry.row == 1;
    EXPECT_EQ(placed, 1);
    const std::map<int, int> gear = offline_test_Gear(after);
    EXPECT_EQ(gear.count(4), 0u);
    for (const auto& [slot, type] : gear) EXPECT_NE(type, offline_test_HeavyItem) << slot;
}

// The message script is a test's own input: a malformed one is ignored whole with a log
// line, and a message due while no world is played (the main menu) is skipped with one.
TEST_F(OfflineItemRoadTest, AMalformedMessageScriptIsIgnoredAndOneWithoutAControllerSkipped) {
    struct Case {
        std::string script;
        std::string logged;
    };
    const Case cases[] = {
        {"5@134:0g", "ignoring KELVARA_CONTROLLER_MESSAGES_AT_FRAMES (bad entry 5@134:0g)"},
        {"5@134:000", "(bad entry 5@134:000)"},
        {"5@-134:00", "(bad entry 5@-134:00)"},
        {"5@4294967296:00", "(bad entry 5@4294967296:00)"},
        {"5@134:" + std::string(2 * 257, 'a'), "(bad entry 5@134:aaaa"},
        {"5@134:00,x@1:", "(bad entry x@1:)"},
        {"5@134:00112233", "no player controller for message 134 at frame 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        platformtest::ScopedEnv close{kCloseAfterFramesVariable, "10"};
        platformtest::ScopedEnv messages{kControllerMessagesAtFramesVariable, c.script.c_str()};
        const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {}, std::chrono::seconds(60));
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string errors;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) errors += ReadFile(entry.path());
        EXPECT_NE(errors.find(c.logged), std::string::npos) << errors;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) fs::remove(entry.path());
    }
}

// The holds of the hooks are a test's own input too: a malformed list is ignored whole
// with a log line, so the run closes at its frame as if none were given.
TEST_F(OfflineItemRoadTest, AMalformedHoldListIsIgnoredWhole) {
    const fs::path open = dir_ / "open";
    WriteFile(open, "");
    for (const std::string& holds : {"x?" + open.string(), std::string("5?"), "?" + open.string(), "5" + open.string(),
                                     "5?" + open.string() + ",7", std::string("5?+"), std::string("5?+1x"),
                                     std::string("5?+12345678")}) {
        SCOPED_TRACE(holds);
        platformtest::ScopedEnv close{kCloseAfterFramesVariable, "10"};
        platformtest::ScopedEnv waits{kHooksWaitAtFramesVariable, holds.c_str()};
        const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {}, std::chrono::seconds(60));
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string errors;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) errors += ReadFile(entry.path());
        EXPECT_NE(errors.find("ignoring KELVARA_HOOKS_WAIT_AT_FRAMES (bad entry"), std::string::npos) << errors;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) fs::remove(entry.path());
    }
}

// The HUD over the world: "I.F.A.C.E." (TAB) enters cursor mode and the mouse cursor
// shows at the screen centre, TAB again leaves it, Escape leaves the world. The layout
// file is written at version 3 and read back at the next start.
class OfflineHudRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "400"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, ("200=TAB,260=TAB," + testsupport::QuitThroughYes(300)).c_str()};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "190,230,290"};
};

TEST_F(OfflineHudRoadTest, IfaceShowsTheCursorAndTheLayoutFileIsWrittenAndReadAgain) {
    const fs::path layout = Install() / "ini" / "iface.ini";
    fs::remove(layout);
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const offline_test_Picture world = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0000.jpg");
    const offline_test_Picture cursor = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0001.jpg");
    const offline_test_Picture back = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0002.jpg");
    ASSERT_FALSE(world.rgb.empty());
    ASSERT_EQ(world.rgb.size(), cursor.rgb.size());
    ASSERT_EQ(world.rgb.size(), back.rgb.size());
    // The thick top left of the cursor's pointer (shape 0, its tip at the centre, drawn
    // at the screen's scale), one pixel in from the tip where the picture's compression
    // blurs it.
    auto markerDifference = [&](const offline_test_Picture& a, const offline_test_Picture& b, long* white) {
        long changed = 0;
        const int cx = a.width / 2, cy = a.height / 2;
        for (int y = cy + 1; y < cy + 6; ++y)
            for (int x = cx + 1; x < cx + 6; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
                int difference = 0;
                for (int c = 0; c < 3; ++c) difference += std::abs(a.rgb[at + c] - b.rgb[at + c]);
                changed += difference > 60;
                if (white) *white += b.rgb[at] > 200 && b.rgb[at + 1] > 200 && b.rgb[at + 2] > 200;
            }
        return changed;
    };
    long white = 0;
    EXPECT_GT(markerDifference(world, cursor, &white), 0) << "the cursor marker shows";
    EXPECT_GT(white, 12) << "the pointer is white";
    long whiteBack = 0;
    markerDifference(world, back, &whiteBack);
    EXPECT_LT(whiteBack, 12) << "no cursor after leaving cursor mode";

    // The layout file: the header and a section per window, the team window moved by hand.
    const std::string written = ReadFile(layout);
    EXPECT_NE(written.find("[HEADER]"), std::string::npos) << written;
    EXPECT_NE(written.find("Version=3"), std::string::npos) << written;
    EXPECT_NE(written.find("[terminal]"), std::string::npos);
    std::string moved = written;
    const std::size_t team = moved.find("[team]");
    ASSERT_NE(team, std::string::npos);
    const std::size_t next = moved.find('[', team + 1);
    moved.replace(team, next == std::string::npos ? std::string::npos : next - team,
                  "[team]\r\nState=0\r\nX=40\r\nY=50\r\n");
    WriteFile(layout, moved);

    const auto second = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                        std::chrono::seconds(120));
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string again = ReadFile(layout);
    const std::size_t teamAgain = again.find("[team]");
    ASSERT_NE(teamAgain, std::string::npos);
    const std::string section = again.substr(teamAgain, again.find('[', teamAgain + 1) - teamAgain);
    EXPECT_NE(section.find("X=40"), std::string::npos) << section;
    EXPECT_NE(section.find("Y=50"), std::string::npos) << section;
}

// The compass and the small map on the main road: the compass at the top left in the
// first shot (its face, the clock's digits), "M" shows the map window over the sample
// world's map with the player's marker at its middle, and turning by the mouse moves the
// heading tape.
class OfflineMapRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "330"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, "200=M,250~300/0,300=ESC"};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "190,240,290"};
};

// The size the client drew at: the log names it when no display is stored; the shots
// are scaled from it to the window.
std::pair<int, int> offline_test_DrawnSize(const fs::path& logs, int shotWidth, int shotHeight) {
    const std::string key = " without saving it";
    for (const fs::directory_entry& entry : fs::directory_iterator(logs)) {
        if (entry.path().filename().string().rfind("error_", 0) != 0) continue;
        const std::string text = ReadFile(entry.path());
        const std::size_t end = text.find(key);
        if (end == std::string::npos) continue;
        const std::size_t start = text.rfind(' ', end - 1);
        int width = 0, height = 0;
        if (std::sscanf(text.c_str() + start + 1, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            return {width, height};
    }
    return {shotWidth, shotHeight};
}

TEST_F(OfflineMapRoadTest, TheCompassShowsAndMinimapShowsTheSampleMapWithTheMarker) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const offline_test_Picture before = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0000.jpg");
    const offline_test_Picture shown = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0001.jpg");
    const offline_test_Picture turned = testsupport::LoadRgb<offline_test_Picture>(Install() / "shots" / "shot0002.jpg");
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_EQ(before.rgb.size(), shown.rgb.size());
    ASSERT_EQ(before.rgb.size(), turned.rgb.size());
    const auto [drawnWidth, drawnHeight] = offline_test_DrawnSize(Logs(), before.width, before.height);
    // A HUD point's pixel in the shot.
    auto at = [&, drawnWidth = drawnWidth, drawnHeight = drawnHeight](const offline_test_Picture& p, int x, int y) {
        const int sx = std::min(p.width - 1, x * p.width / drawnWidth);
        const int sy = std::min(p.height - 1, y * p.height / drawnHeight);
        const std::size_t i = (static_cast<std::size_t>(sy) * p.width + sx) * 3;
        return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
    };
    // HUD points of a rectangle, every second one, for which the test holds.
    auto count = [&](const offline_test_Picture& p, int left, int top, int right, int bottom, auto test) {
        int n = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = left; x < right; x += 2) n += test(at(p, x, y)) ? 1 : 0;
        return n;
    };
    auto differing = [&](const offline_test_Picture& a, const offline_test_Picture& b, int left, int top, int right,
                         int bottom) {
        int n = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = left; x < right; x += 2) {
                const auto p = at(a, x, y), q = at(b, x, y);
                n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
            }
        return n;
    };
    // The compass face: dark blue, bluer than it is red, over its left part.
    auto face = [](std::array<int, 3> c) { return c[2] > c[0] + 12 && c[2] < 150 && c[0] < 110; };
    EXPECT_GT(count(before, 5, 90, 30, 180, face), 12 * 45 * 8 / 10) << "the compass face";
    auto bright = [](std::array<int, 3> c) { return c[0] > 160 && c[1] > 160 && c[2] > 160; };
    EXPECT_GT(count(before, 100, 91, 148, 110, bright), 5) << "the clock's digits";

    // The map window's opening: nothing of it before "M", the map and the marker after.
    const int left = 143 + 25, top = 34 + 14, right = 143 + 124, bottom = 34 + 107;
    const int points = ((right - left) / 2) * ((bottom - top) / 2);
    EXPECT_GT(differing(before, shown, left, top, right, bottom), points / 2) << "the map over the world";
    const auto marker = at(shown, 143 + 57 + 12, 34 + 39 + 17);
    EXPECT_GT(marker[0], 180) << "the marker's orange";
    EXPECT_LT(marker[2], 120);
    const auto under = at(before, 143 + 57 + 12, 34 + 39 + 17);
    EXPECT_LT(under[0] - under[2], 60) << "no marker before";
    // Turning: the tape and its labels move, the map (north up) stays.
    EXPECT_GT(differing(shown, turned, 35, 127, 146, 139), 5) << "the heading tape";
    EXPECT_LT(differing(shown, turned, left + 10, top + 10, right - 10, bottom - 10), 10) << "the map stays";
}

// Talk in the world: "T" opens the chat input line, the line typed through the keyboard's
// text input and Enter send it through the chat parser, which echoes it offline into the
// chat output; every line reaching the chat output is kept in "logs/console.log". Escape
// then leaves the world through the quit question.
class OfflineTalkRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "600"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable,
                                  ("400=T,420:hello from the road,440=RETURN," + testsupport::QuitThroughYes(500)).c_str()};
};

TEST_F(OfflineTalkRoadTest, ALineTypedAfterTalkAndEnterReachesTheChatOutputAndTheConsoleLog) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The chat output's lines as the console log keeps them, each cut as the chat buffer
    // cuts it: the typed line is one of them, as typed (no channel prefix offline), once:
    // Enter sent it once, and the text was not typed before talk began.
    const std::vector<std::string> lines = testsupport::ConsoleLogLines(Logs() / "console.log");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hello from the road"), 1)
        << ReadFile(Logs() / "console.log");
    const std::string log = ReadFile(Logs() / "Init.Log");
    EXPECT_NE(log.find("wantescape (!modal)\n"), std::string::npos) << "Escape still leaves the world";
}

}  // namespace
