// The overlay's status texts: the flag lists, the zone rule and the texts as tables, and
// the status line, ping log, score table, GM panel and world-change warning of a real HUD
// root over the sample installation, drawn on the headless device and read back. The
// host answers the world id, the statistics, the score list and the names; a controller
// answers the player's position and GM level.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "iface/auxstatus.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "kelvara/baseclient.h"
#include "net/scorelist.h"
#include "platform/win32/memory.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingconsole.h"
#include "worldactor/player/ctrlactor.h"

namespace auxstatustest {

// --- tables

TEST(AuxStatusTexts, WorldFlagsListTheKnownBitsInOrder) {
    // An empty list in texts means that no line may come back at all, which is a different answer
    // from the "No Flags" line.
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> texts;
    };
    // Reading the rows together gives the rule: 0 has a text of its own, while 0x1 and 0x8 are set
    // bits without one, so 0x9 yields an empty list. 0x12 is 0x10 and 0x2, listed from the lowest
    // bit up. In the fourth row only 0x800 has a text, so the higher bits drop out. 0xFFF sets
    // twelve bits and gives ten texts, the two silent bits being skipped.
    const Case cases[] = {
        {0x0, {"No Flags"}},
        {0x9, {}},  // bits without a text
        {0x12, {"No Terrain Change", "Safe Zone"}},
        {0x800 | 0x1000 | 0x80000000u, {"Law Enforced"}},
        {0xFFF,
         {"No Terrain Change", "No GeneLinks", "Safe Zone", "Relog At Respawn", "AFK Logout", "Starter MX4",
          "Always On", "No GeneLink Usage", "No Symp Loss", "Law Enforced"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatWorldFlags(c.flags), c.texts) << std::hex << c.flags;
}

TEST(AuxStatusTexts, GmFlagsListTheKnownBitsInOrder) {
    // Unlike the world flags, no GM flags at all give an empty list and not a line that says so.
    EXPECT_TRUE(FormatGmFlags(0).empty());
    EXPECT_EQ(FormatGmFlags(0xF), (std::vector<std::string>{"Invisible", "No Clip", "No Damage", "Hide Rank"}));
    // 0x12 sets 0x2 and 0x10; only the first has a text, so bits above the four known ones are
    // passed over.
    EXPECT_EQ(FormatGmFlags(0x12), (std::vector<std::string>{"No Clip"}));
}

TEST(AuxStatusTexts, TheStatusLinesAndThePingLine) {
    // 3 << 29 bytes is one and a half times 1 << 30, hence 1.50; the ull suffix keeps the shifts
    // in 64 bits, as 5 << 30 does not fit in 32.
    EXPECT_EQ(FormatStatusFirstLine(60, BytesToGiB(3ull << 29), BytesToGiB(5ull << 30)),
              "FPS: 60,  Memory: 1.50 GiB of 5.00 GiB");
    // Each figure gets a different value, so two swapped fields would show in the text. The
    // dropped bandwidth is printed last, away from the other bandwidth figure.
    AUXNETSTATS stats;
    stats.latency = 42;
    stats.bandwidth = 7;
    stats.droppedBandwidth = 3;
    stats.lostPackets = 2;
    stats.corruptPackets = 1;
    EXPECT_EQ(FormatStatusSecondLine(stats), "Latency: 42,  BW: 7  |  Lost Packets: 2,  Corrupt Packets 1,  BW Dropped 3");
    std::tm local{};
    // std::tm counts months from 0 and years from 1900, so month 0 and year 126 must print as 01
    // and 2026. The single-digit values check the padding to two digits.
    local.tm_mon = 0;
    local.tm_mday = 9;
    local.tm_year = 126;
    local.tm_hour = 7;
    local.tm_min = 5;
    local.tm_sec = 3;
    EXPECT_EQ(FormatPingLine(local, 120), "01-09-2026 07:05:03 > 120 ms\n");
}

TEST(AuxStatusTexts, NetworkFiguresNeedTheWholeRecord) {
    // The record is 48 bytes, but only the first six integers are filled here; the rest stays
    // zero.
    std::array<std::byte, AUXNETSTATS::Size> bytes{};
    const std::int32_t values[6] = {61, 80, 9, 4, 3, 2};
    std::memcpy(bytes.data(), values, sizeof values);
    AUXNETSTATS stats;
    // One byte short of the record must be refused as a whole: framesPerSecond still has its
    // initial 0 afterwards, although the bytes for it were there.
    EXPECT_FALSE(ReadAuxNetStats(std::span(bytes).first(47), &stats));
    EXPECT_EQ(stats.framesPerSecond, 0);
    ASSERT_TRUE(ReadAuxNetStats(bytes, &stats));
    // The checks pin the place of a figure in the record: integer 0 is the frame rate, 1 the
    // latency, 3 the dropped bandwidth and 5 the corrupt packets.
    EXPECT_EQ(stats.framesPerSecond, 61);
    EXPECT_EQ(stats.latency, 80);
    EXPECT_EQ(stats.droppedBandwidth, 4);
    EXPECT_EQ(stats.corruptPackets, 2);
}

TEST(AuxStatusTexts, WhichChangePointsMayWarn) {
    struct Case {
        std::int32_t own, source, destination, entry;
        bool counts;
    };
    // Most rows differ from a neighbour in one respect. For destination 1200, entry 1200 is
    // refused and entry 3 accepted, so the high number alone does not rule a point out. 919 and
    // 990 lie just outside the silent range of own worlds, 920 and 989 are its inclusive ends.
    const Case cases[] = {
        {1, 7, 2, 1, true},           // the sample's point to the hall
        {2, 3, 2, 3, false},          // into the own world, source equal to entry
        {5, 4, 4, 4, false},          // all three equal
        {1, 7, 2, -1, false},         // no entry
        {5, 7, 1, 0, false},          // to world 1, entry 0
        {5, 7, 1200, 1200, false},    // above 1000, equal to the entry
        {5, 7, 1200, 3, true},
        {920, 7, 2, 1, false},        // the own worlds 920-989 never warn
        {989, 7, 2, 1, false},
        {919, 7, 2, 1, true},
        {990, 7, 2, 1, true},
    };
    for (const Case& c : cases) {
        AUXWORLDCHANGEZONE zone;
        zone.source = c.source;
        zone.destination = c.destination;
        zone.entry = c.entry;
        EXPECT_EQ(WorldChangeZoneCounts(c.own, zone), c.counts)
            << c.own << ": " << c.source << "->" << c.destination << "/" << c.entry;
    }
}

TEST(AuxStatusTexts, AChangePointWithoutItsThreeIntegersIsNoPoint) {
    // The point's data is six floats in bytes 0 to 23, then source, destination and entry as
    // 32-bit integers in bytes 24 to 35, so 36 bytes is the least that can be read.
    std::array<std::byte, 36> data{};
    const float where[6] = {96, 24, 352, 0, 90, 0};
    const std::int32_t ints[3] = {7, 2, 1};
    std::memcpy(data.data(), where, sizeof where);
    std::memcpy(data.data() + 24, ints, sizeof ints);
    AUXWORLDCHANGEZONE zone;
    // The sizes stand for no data, the floats alone, two of the three integers, and one byte too
    // few.
    for (std::size_t size : {0u, 24u, 32u, 35u}) EXPECT_FALSE(ReadWorldChangeZone(std::span(data).first(size), &zone));
    ASSERT_TRUE(ReadWorldChangeZone(data, &zone));
    EXPECT_EQ(zone.position.Z, 352.0f);
    EXPECT_EQ(zone.source, 7);
    EXPECT_EQ(zone.destination, 2);
    EXPECT_EQ(zone.entry, 1);
}

TEST(AuxStatusTexts, MemoryFiguresComeFromTheSystemOrTheSeam) {
    // The system's own figures change from run to run, so they can only be checked for being above
    // zero.
    const platform::MEMORYFIGURES real = platform::QueryMemoryFigures();
    EXPECT_GT(real.workingSet, 0u);
    EXPECT_GT(real.available, 0u);
    platform::SetMemoryFiguresSeam([] { return platform::MEMORYFIGURES{1ull << 30, 0}; });
    const platform::MEMORYFIGURES filled = platform::QueryMemoryFigures();
    // The seam is taken out right after the one query, so the fixed figures do not reach tests
    // that run later in the same process.
    platform::SetMemoryFiguresSeam(nullptr);
    EXPECT_EQ(filled.workingSet, 1ull << 30);
    // Zero available memory is passed on as it is and printed as 0.00, not treated as a failed
    // query.
    EXPECT_EQ(filled.available, 0u);
    EXPECT_EQ(FormatStatusFirstLine(1, BytesToGiB(filled.workingSet), BytesToGiB(filled.available)),
              "FPS: 1,  Memory: 1.00 GiB of 0.00 GiB");
}

// --- drawn

// A host that answers what the overlay asks of the client screen. Its destructor would end
// the process, so the one made lives as long as it.
class StatusHost : public BASEHOST {
public:
    StatusHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // A request is answered only if both its id and its size match; everything else returns false,
    // which the overlay sees as no answer. The tests steer the answers through the public fields
    // below.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        // With worldId empty the request falls through to the final false; the GM panel test uses
        // this to get an overlay that knows no world.
        if (id == HostMessage::ClientWorldId && size == 4 && worldId) {
            std::memcpy(data, &*worldId, 4);
            return true;
        }
        // Fills a whole 48-byte record, with zeros behind the six figures. The latency of 80 is
        // the number the ping log test looks for in the file.
        if (id == ClientMessage::Statistics && size == 48 && answersStatistics) {
            std::memset(data, 0, 48);
            const std::int32_t values[6] = {60, 80, 9, 4, 3, 2};
            std::memcpy(data, values, sizeof values);
            return true;
        }
        // The 24-byte request holds an integer kind at offset 0 and a pointer to the caller's
        // score table at offset 8. Both are copied out with memcpy, as data is an untyped buffer.
        if (id == 6024 && size == 24 && scoreCount) {
            std::int32_t kind = 0;
            std::memcpy(&kind, data, 4);
            void* block = nullptr;
            std::memcpy(&block, static_cast<char*>(data) + 8, sizeof block);
            auto* table = static_cast<SCORETABLE*>(block);
            if (kind != 18 || !table) return false;
            // Counted only after the kind and the table pointer have passed, so refused requests
            // do not show up in the counter.
            ++scoreAsked;
            capacityAsked = table->capacity;
            // Writes stop at the caller's capacity even if more scores are claimed. With 40
            // claimed and room for 32, the entries get ids 100 to 131 and scores 0 to 31, while
            // count still says 40.
            for (std::int32_t i = 0; i < std::min(*scoreCount, table->capacity); ++i)
                table->entries[i] = SCOREENTRY{static_cast<DWORD>(100 + i), 0, static_cast<std::int16_t>(i)};
            table->count = *scoreCount;  // may claim more than there was room for
            return true;
        }
        // Supplies player names: category 0 gives every id but unknownPlayer the same name. The
        // name is long and made of wide letters so that it must be cut to fit its column. The
        // pointer leads to a string literal, so nobody has to free it.
        if (id == ClientMessage::CacheLookup && size == sizeof(CLIENTCACHELOOKUP)) {
            auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
            if (lookup->category != 0 || lookup->id == unknownPlayer) return false;
            lookup->data = "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww";
            lookup->length = 58;
            return true;
        }
        return false;
    }
    // Empty means that the host does not answer for the world id; the same holds for scoreCount
    // and the score list.
    std::optional<std::int32_t> worldId;
    bool answersStatistics = true;
    std::optional<std::int32_t> scoreCount;
    // 0 leaves every name known, since the score entries start at id 100.
    std::uint32_t unknownPlayer = 0;
    int scoreAsked = 0;
    std::int32_t capacityAsked = 0;
};

// Makes the host on the first call and hands out the same one from then on. It is held by a plain
// pointer and not deleted, because running its destructor would end the test process.
StatusHost& TheStatusHost() {
    static StatusHost* host = [] {
        auto* made = new StatusHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The player: its position (10 and 152) and its GM level.
class StatusPlayer : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // Both position messages give the same three floats, but only id 10 adds to positionAsked.
        if ((id == 10 || id == CtrlMessage::GetPosition) && size == 12 && data) {
            if (id == 10) ++positionAsked;
            std::memcpy(data, position.data(), 12);
            return true;
        }
        // The answer carries the address of the level, not its value: a pointer at offset 0 and
        // the 16-bit number 1 at offset 8. The pointer leads into this object, so it is good only
        // while the player lives.
        if (id == 5106 && size >= 16) {
            const BYTE* answer = &gmLevel;
            const std::uint16_t answered = 1;
            std::memcpy(data, &answer, sizeof answer);
            std::memcpy(static_cast<std::uint8_t*>(data) + 8, &answered, sizeof answered);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    BYTE gmLevel = 0;
    int positionAsked = 0;
};

// The pixel areas in the tests are worked out from this screen size.
constexpr int kWidth = 1024, kHeight = 768;
// The sample world's change point 7 (to world 2, the hall).
constexpr float kPointX = 96.0f, kPointY = 24.0f, kPointZ = 352.0f;

class AuxStatus : public testfiles::InstalledSampleSuite<> {
protected:
    // The root is built last, in Make, because it is given the context: the texts, the host and
    // the definitions have to be in place by then.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = hud.context.englishTexts = texts.get();
        // The host is shared by all tests of the process, so the answers an earlier test changed
        // are set back here.
        host().worldId = 1;
        host().scoreCount.reset();
        host().unknownPlayer = 0;
        host().answersStatistics = true;
        hud.context.host = &host();
        ASSERT_NO_THROW(Def::CreateDatabase());
        // Find gives null while the setting is not registered; Make then registers it. The value
        // is saved before Make(false) overwrites it.
        pingSetting = GetConfigManager()->Find("game.misc.log-pings");
        if (pingSetting) savedPing = *pingSetting->GetValueBool();
        Make(false);
    }
    // Takes things down in reverse of their use: the root goes first, while the host, texts and
    // world it was built on still exist. Each context pointer is cleared before its object is
    // destroyed or the HUD stops, so the context does not point at freed memory.
    void TearDown() override {
        root.reset();
        if (pingSetting) pingSetting->SetInt(savedPing ? 1 : 0);
        hud.context.worldManager = nullptr;
        world.reset();
        Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Builds a fresh root, and with it a fresh overlay, with the ping log on or off. Any earlier
    // value of aux is dangling after this call.
    void Make(bool logPings) {
        // Destroys the old root before the new one is made; the assignment below alone would have
        // both alive for a moment.
        root.reset();
        if (!pingSetting) pingSetting = GetConfigManager()->RegisterBool("game.misc.log-pings", false, "Log pings", "Log Pings");
        // Written before the root is built, so the new overlay finds the value even if it looks
        // only once, at construction.
        pingSetting->SetInt(logPings ? 1 : 0);
        root = std::make_unique<BASEIFACE>(&hud.context, &player);
        // Both text colours are made white because Lit counts only bright pixels in all three
        // channels.
        GetIFACEColorSet()->Default = {{255, 255, 255, 255}};
        GetIFACEColorSet()->DefaultText = {{255, 255, 255, 255}};
        aux = root->aux;
        ASSERT_NE(aux, nullptr);
    }
    static StatusHost& host() { return TheStatusHost(); }
    // The overlay's update and drawing step at a time; twice the first time, as fetched
    // textures and fonts reach the device a frame later.
    void Frame(float time) {
        // settled stays true across Make, so only the first call in a test runs the step twice,
        // both times with the same time value.
        for (int i = settled ? 1 : 2; i > 0; --i)
            hud.Frame([&] {
                aux->Update(time);
                aux->Draw(time);
                return true;
            });
        settled = true;
    }
    // Counts the pixels whose red, green and blue are all above 128, so pure blue text does not
    // count. right and bottom are exclusive.
    static int Lit(int left, int top, int right, int bottom) {
        int count = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top))
            count += (((p >> 16) & 0xFF) > 128 && ((p >> 8) & 0xFF) > 128 && (p & 0xFF) > 128) ? 1 : 0;
        return count;
    }
    // The lowest row with a lit pixel, -1 for none.
    static int LowestLitRow(int left, int top, int right, int bottom) {
        // Scans upwards one row at a time and returns the row in screen coordinates, so two
        // results can be subtracted to get a shift in pixels.
        for (int y = bottom - 1; y >= top; --y)
            if (Lit(left, y, right, y + 1) > 0) return y;
        return -1;
    }
    // Loads the sample world and tells the root that a world was entered, which also starts the 10
    // s in which the warning is not drawn.
    void EnterSampleWorld() {
        try {
            world = std::make_unique<WORLDMGR>(&hud.context, "worlds\\test.bsp");
        } catch (const EXCEPTION& e) {
            // FAIL leaves only this helper; the calling test goes on, without a world.
            FAIL() << e.GetText();
        }
        // The world has to be in the context before the enter message, so that whatever handles
        // the message can find it.
        hud.context.worldManager = world.get();
        std::uint8_t block[8] = {};
        root->HandleMessage(HUDEVT_WORLDENTER, sizeof block, block);
    }
    // The engine draws no frame while the sample world is loaded but not set up for
    // drawing: the check runs on the world, and the world goes before the warning is drawn
    // (the warning state needs only the point's place).
    void LeaveWorldLoaded() {
        hud.context.worldManager = nullptr;
        world.reset();
    }
    // A place distance away from the point, height above it.
    void StandAway(float distance, float height) {
        // distance is the straight line to the point, so the part along X is what remains after
        // the height. For 500 and 150 it is the root of 250000 - 22500, about 477. height must not
        // exceed distance, or the root is not a number.
        const float flat = std::sqrt(distance * distance - height * height);
        player.position = {kPointX + flat, kPointY + height, kPointZ};
    }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    // Declared before the root, which keeps its address, so the player outlives the root.
    StatusPlayer player;
    std::unique_ptr<BASEIFACE> root;
    std::unique_ptr<WORLDMGR> world;
    // Borrowed from the root and replaced at every Make.
    IFACEAUXWINDOW* aux = nullptr;
    ConfigImpl* pingSetting = nullptr;
    bool savedPing = false;
    bool settled = false;
};

// Where the two status lines are drawn without the slim skin.
constexpr int kStatusTop = kHeight - 32, kStatusBottom = kHeight;

TEST_F(AuxStatus, TheStatusLineShowsOnlyWithTheShowFpsFlag) {
    hud.context.showFps = 0;
    Frame(1.0f);
    // The area starts at 280, left of where the lines begin, and spans both status rows.
    EXPECT_EQ(Lit(280, kStatusTop, kWidth, kStatusBottom), 0);
    hud.context.showFps = 1;
    Frame(1.1f);
    // The first line takes the lowest 16 rows and the second the rows above it, so each area sees
    // one line only.
    EXPECT_GT(Lit(291, kHeight - 16, kWidth, kHeight), 20) << "the first line";
    EXPECT_GT(Lit(346, kHeight - 30, kWidth, kHeight - 17), 20) << "the second line";
    EXPECT_EQ(Lit(0, kStatusTop, 280, kStatusBottom), 0) << "nothing left of the lines";
    // Without statistics the figures are zeros, still drawn.
    host().answersStatistics = false;
    Frame(1.2f);
    EXPECT_GT(Lit(291, kHeight - 16, kWidth, kHeight), 20);
}

TEST_F(AuxStatus, ThePingLogWritesOneLineEveryFiveSecondsInTheInstallation) {
    const auto log = installation->path() / "install" / "pings.log";
    std::filesystem::remove(log);
    struct Case {
        bool setting;
        BYTE showFps;
        int lines;
    };
    // The log needs both the setting and the status line: either one alone leaves no file or an
    // empty one.
    for (const Case& c : {Case{false, 1, 0}, Case{true, 0, 0}, Case{true, 1, 3}}) {
        SCOPED_TRACE(c.setting);
        // A new overlay per case, since the frame times start again at 0.25 and must not meet the
        // last write time of the previous case.
        Make(c.setting);
        hud.context.showFps = c.showFps;
        // 12 s of frames: lines at the first frame, after 5 s and after 10 s.
        for (int i = 1; i <= 48; ++i) Frame(static_cast<float>(i) * 0.25f);
        const std::string written = std::filesystem::exists(log) ? testfiles::ReadFile(log) : std::string();
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), c.lines) << written;
        if (c.lines) {
            EXPECT_NE(written.find(" > 80 ms\n"), std::string::npos) << written;
        }
        // Removed after each case so that the next count starts from nothing.
        std::filesystem::remove(log);
    }
}

TEST_F(AuxStatus, TheGmPanelShowsForAGamemasterWithTheWorldsFlags) {
    player.position = {1.5f, 2.25f, -3.0f};
    player.gmLevel = 0;
    Frame(1.0f);
    Frame(1.5f);  // the first check learns the own world
    EXPECT_EQ(aux->GetOwnWorldId(), 1);
    EXPECT_EQ(Lit(kWidth - 200, 28, kWidth, 200), 0) << "not a gamemaster";

    player.gmLevel = 3;
    // Each flag text is one step of 10 down; 0x9 has none, and 0 gives "No Flags".
    struct Case {
        std::uint32_t flags;
        int flagLines;
    };
    std::optional<int> noLines;
    // The row with 0x9 has to come first: it draws no flag text and so gives the base row. 0x12
    // then has to end 2 x 10 = 20 pixels lower.
    for (const Case& c : {Case{0x9, 0}, Case{0, 1}, Case{0x10, 1}, Case{0x12, 2}}) {
        SCOPED_TRACE(c.flags);
        hud.context.worldFlags = c.flags;
        Frame(1.6f);
        EXPECT_GT(Lit(kWidth - 200, 28, kWidth, 40), 5) << "World ID";
        const int bottom = LowestLitRow(kWidth - 200, 28, kWidth, 300);
        ASSERT_GT(bottom, 0);
        if (!noLines) noLines = bottom;
        EXPECT_EQ(bottom - *noLines, 10 * c.flagLines);
    }
    // Without a known world the panel starts at the position.
    hud.context.worldFlags = 0x9;
    host().worldId.reset();
    // The old overlay has already learned world 1, so only a new one can be without a world id.
    Make(false);
    Frame(2.0f);
    // The step from 2.0 to 3.5 is longer than the check's 1.233 s, so the check has run and the id
    // is still -1 because the host gave no answer.
    Frame(3.5f);
    EXPECT_EQ(aux->GetOwnWorldId(), -1);
    EXPECT_EQ(LowestLitRow(kWidth - 200, 28, kWidth, 300), *noLines - 20) << "the world id and its blank step gone";
    // Hidden overlays still show the panel.
    aux->SetVisible(0);
    Frame(1.7f);
    EXPECT_GT(Lit(kWidth - 200, 30, kWidth, 39), 5);
}

TEST_F(AuxStatus, TheScoreTableUsesAtMostItsCapacityAndSkipsUnknownNames) {
    // This mode makes the overlay draw the score table.
    hud.context.renderMode = 2;
    // Offline nothing answers: only the head.
    Frame(1.0f);
    EXPECT_GT(Lit(0, 36, kWidth / 2, 52), 10) << "NAME and SCORE";
    EXPECT_EQ(Lit(0, 62, kWidth / 2, kHeight - 40), 0);

    host().scoreCount = 40;  // more than the block holds
    // Id 105 is the sixth entry. It must take no row, so the entries behind it move up by one.
    host().unknownPlayer = 105;
    Frame(1.1f);
    EXPECT_EQ(host().capacityAsked, 32);
    const int line = GetHudFont(HudFont::Iface)->GetLineHeight();
    ASSERT_GT(line, 0);
    // 32 entries, one without a name: 31 lines without a gap.
    for (int n = 0; n < 31; ++n) EXPECT_GT(Lit(0, 64 + n * line, kWidth / 2, 64 + (n + 1) * line), 0) << n;
    // Nothing below row 31 shows that the claimed count of 40 is not used to read past the 32
    // entries.
    EXPECT_EQ(Lit(0, 64 + 31 * line, kWidth / 2, kHeight - 40), 0);
    // The long names are cut before the score column.
    EXPECT_EQ(Lit(166 + 140, 64, kWidth / 2, 64 + 31 * line), 0);
    // The mode belongs to the shared HUD context, so it is put back to 0.
    hud.context.renderMode = 0;
}

TEST_F(AuxStatus, NearTheSampleChangePointTheWarningNamesTheHall) {
    const auto logs = installation->path() / "install" / "logs";
    std::filesystem::create_directories(logs);
    // An old log could already hold the line looked for below.
    std::filesystem::remove(logs / "console.log");
    testfiles::RecordingConsole console;  // the host's log is written once a console exists
    // Spends the double first frame before the world is loaded, as nothing can be drawn while it
    // is.
    Frame(0.0f);
    EnterSampleWorld();
    // Inside both limits: the distance test below warns at 549 and not at 551, and a height of 201
    // is already too much.
    StandAway(500.0f, 150.0f);
    // The check runs once per 1.233 s.
    float time = 0.0f;
    // Stops short of the first check at 1.233 s, so the state must still be the initial one; the
    // next loop steps past it.
    for (; time < 1.2f; time += 0.05f) aux->Update(time);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeChecking);
    for (; time < 1.3f; time += 0.05f) aux->Update(time);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeWarning);
    EXPECT_EQ(aux->GetDestinationName(), "hall");
    EXPECT_EQ(aux->GetNearestZone().source, 7);
    EXPECT_EQ(aux->GetNearestZone().destination, 2);
    EXPECT_EQ(aux->GetNearestZone().entry, 1);
    const std::string log = testfiles::ReadFile(logs / "console.log");
    EXPECT_NE(log.find("> WCHANGE warning: 7->2/1\n"), std::string::npos) << log;
    LeaveWorldLoaded();
    // The warning waits 10 s after entering.
    const int centre = GetHudFont(HudFont::IfaceBig)->GetLineHeight() + kHeight / 2;
    // The state is already the warning here; only its drawing is held back.
    Frame(time);
    EXPECT_EQ(Lit(0, centre - 2, kWidth, centre + 14), 0) << "suppressed after entering";
    for (; time < 10.2f; time += 0.05f) aux->Update(time);
    Frame(time);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeWarning);
    EXPECT_GT(Lit(0, centre - 2, kWidth, centre + 14), 20);
    EXPECT_EQ(Lit(0, centre - 2, kWidth / 4, centre + 14), 0) << "centred";
    EXPECT_EQ(Lit(0, 0, kWidth, centre - 4), 0) << "nothing else is drawn";
    // The colour steps from Default to DefaultText in tenths of a second and jumps back.
    GetIFACEColorSet()->Default = {{0, 0, 255, 255}};
    // The step follows the fraction of the second: 20.0 is at the start and blue, 20.95 is at nine
    // tenths and nearly white (red about 0.9 x 255 = 229), and 21.05 is back at the start.
    for (const auto& [at, white] : {std::pair{20.0f, false}, std::pair{20.95f, true}, std::pair{21.05f, false}}) {
        SCOPED_TRACE(at);
        Frame(at);
        int blue = 0;
        for (std::uint32_t p : testsupport::ReadFramePixels(0, centre - 2, kWidth, 16))
            blue += (((p >> 16) & 0xFF) < 40 && (p & 0xFF) > 200) ? 1 : 0;
        EXPECT_EQ(Lit(0, centre - 2, kWidth, centre + 14) > 20, white);
        EXPECT_EQ(blue > 20, !white);
    }
    GetIFACEColorSet()->Default = {{255, 255, 255, 255}};
    time = 21.1f;

    // One unit past the limit of 550 ends the warning at the next update, without waiting for
    // another check and without a loaded world.
    StandAway(551.0f, 150.0f);
    time += 0.05f;
    Frame(time);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeChecking);
    Frame(time + 0.05f);
    EXPECT_EQ(Lit(0, centre - 2, kWidth, centre + 14), 0);
}

TEST_F(AuxStatus, ThePointWarnsOnlyNearEnoughAndLowEnough) {
    struct Case {
        float distance, height;
        std::int32_t ownWorld;
        bool warns;
    };
    // 549 and 551 close in on the distance limit. 201 fails by height alone, since 500 is near
    // enough, and own world 950 fails although the player is closest there.
    for (const Case& c : {Case{500, 150, 1, true}, Case{549, 0, 1, true}, Case{551, 0, 1, false},
                          Case{500, 201, 1, false}, Case{100, 0, 950, false}}) {
        SCOPED_TRACE(c.distance);
        // Set before the world is entered, so that the check within the 1.4 s learns this case's
        // id.
        host().worldId = c.ownWorld;
        EnterSampleWorld();
        StandAway(c.distance, c.height);
        for (float time = 0.0f; time < 1.4f; time += 0.1f) aux->Update(time);
        EXPECT_EQ(aux->GetWorldChangeState() == IFACEAUXWINDOW::WorldChangeWarning, c.warns);
        EXPECT_EQ(aux->GetOwnWorldId(), c.ownWorld);
        LeaveWorldLoaded();
    }
}

TEST_F(AuxStatus, TheCheckWalksThePointsAtMostEightTimesInTenSeconds) {
    EnterSampleWorld();
    // Far outside the limit, so no warning starts and the overlay keeps checking for the whole
    // run.
    StandAway(2000.0f, 0.0f);
    const int before = aux->GetZoneWalks();
    // 600 frames at 60 per second end just under 10 s, and 10 / 1.233 is about 8.1, so eight walks
    // fit. Seven is accepted too, as a check can only fall on a frame.
    for (int i = 0; i < 600; ++i) {
        aux->Update(static_cast<float>(i) / 60.0f);
    }
    EXPECT_LE(aux->GetZoneWalks() - before, 8);
    EXPECT_GE(aux->GetZoneWalks() - before, 7);
}

TEST_F(AuxStatus, APlayerWithoutANumberPositionKeepsItsLastPlace) {
    EnterSampleWorld();
    StandAway(500.0f, 150.0f);
    // Reaches the warning from a valid place first, so there is a last good position to keep.
    for (float time = 0.0f; time < 1.35f; time += 0.1f) aux->Update(time);
    ASSERT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeWarning);
    // Not a number in X and infinity in Z cover both kinds of unusable value; had the position
    // been taken over, no distance to the point could be worked out.
    player.position = {NAN, 0.0f, INFINITY};
    aux->Update(1.5f);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeWarning) << "the last good place is kept";
}

}  // namespace auxstatustest
