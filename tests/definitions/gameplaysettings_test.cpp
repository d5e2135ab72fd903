// Gameplay settings: the handles and their registry, reading by handle, and the
// receiver of the servers' overrides over an installed database: the rows it
// writes, the base values it keeps and puts back, the lines it announces and logs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "iface/hudchatmsgdata.h"
#include "net/srvnetmgr.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

// The file values the receiver tests start from.
constexpr const char* kGpsTestSettings =
    "EntryId,Enabled,Name,Value\n"
    "2,1,\"XpGain\",1.0\n"
    "14,1,\"SympathyGain\",1.0\n"
    "29,1,\"ZoneFlags\",1\n"
    "31,1,\"ImpairmentTime\",10\n"
    "34,1,\"SafeSlots\",2\n"
    "40,1,\"DrugEfficiency\",0\n"
    "50,1,\"Silent\",4\n"
    "51,1,\"Other\",6\n";

// The value travels as the raw bits of the float, not as text or as a rounded number.
struct GpsTestPair {
    std::uint32_t id;
    float value;
};

// One type-160 message: the kind byte, the pairs, then any bytes that do not make a pair.
std::vector<std::byte> GpsTestMessage(std::uint8_t kind, const std::vector<GpsTestPair>& pairs,
                                      std::size_t trailing = 0) {
    // These two bytes are the whole head, so the first pair starts at offset 2.
    std::vector<std::byte> bytes{std::byte{160}, std::byte{kind}};
    for (const GpsTestPair& pair : pairs) {
        std::uint32_t bits = 0;
        // Copying the bytes is the well-defined way to get at a float's bit pattern; reading it
        // through a cast pointer would not be.
        std::memcpy(&bits, &pair.value, 4);
        // Both words go out with the low byte first, eight bytes a pair. The pair {2, 1.5f}
        // becomes 02 00 00 00 00 00 C0 3F, as 1.5f has the bits 0x3FC00000.
        for (const std::uint32_t word : {pair.id, bits})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>((word >> (8 * i)) & 0xFF));
    }
    // Fewer than eight trailing bytes cannot form a pair; with eight or more, the reader would
    // take them for one.
    bytes.insert(bytes.end(), trailing, std::byte{0x7F});
    return bytes;
}

// Gives each test a database built from files in a temporary folder, in which GameplaySettings
// holds the rows of kGpsTestSettings.
class GameplaySettingsTest : public ::testing::Test {
protected:
    // The order matters: the folders are set first, then the header-only files are written, then
    // GameplaySettings.csv replaces its header-only version, and the database is created last
    // because it reads them all.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        testfiles::WriteFile(work_ / "definitions" / "GameplaySettings.csv", kGpsTestSettings);
        Def::CreateDatabase();
    }
    // Some tests have already destroyed the database themselves, so this call must also work when
    // there is none.
    void TearDown() override { Def::DestroyDatabase(); }

    // Gives the value a row holds now, override included. A missing row gives -1000, which no test
    // expects as a value, so it cannot pass for a real setting of 0.
    static float Row(std::int32_t id) {
        const Def::GameplaySetting* row = FindGameplaySettingDef(id);
        return row ? Def::GetGameplaySettingValue(*row) : -1000.0f;
    }

    // Both members exist before SetUp changes the folders, and as members are destroyed in reverse
    // order, saved_ goes before work_.
    testfiles::GameLogFolder work_;
    testfiles::SavedFolders saved_;
};

// Collects the lines a receiver announces. The texts are compared by the tests, while the fields
// that are the same for each line are folded into one flag.
struct ChatLines {
    std::vector<std::string> texts;
    bool wellFormed = true;

    GPSReceiver::ChatCallback Callback() {
        // The callback keeps a pointer to this object, so a ChatLines has to be declared before
        // the receiver that uses it and must not be moved.
        return [this](const HUDCHATMSGDATA& line) {
            texts.emplace_back(line.Text);
            // Once a line with a wrong field has cleared the flag, later good lines cannot set it
            // again.
            wellFormed = wellFormed && line.SpeakerId == -1 && line.Channel == 255 && line.CustomChannel == 0 &&
                         std::string(line.Name) == "SPECIAL" && line.Unused == 0 && line.ActorId == 0;
        };
    }
};

// One sequence of messages for a fresh receiver and the state expected after the last of them. The
// announced and logged lines are compared in full and in order; rows and base values are checked
// just for the ids listed.
struct GpsReceiverCase {
    const char* name;
    std::vector<std::vector<std::byte>> messages;
    std::vector<std::string> announced;
    std::vector<std::pair<std::int32_t, float>> rows;          // values after the last message
    std::vector<std::pair<std::uint32_t, float>> baseValues;  // overrides in force after it
    std::vector<std::uint32_t> noBaseValue;
    std::vector<std::string> logged;
};

// Percentages relate the new value to the file value: 1.5 over 1.0 is "increased to 150%", while a
// drop gives the difference, so 7.5 over 10 is "decreased by 25%". Each list replaces the one
// before it: an id that is absent from the new list goes back to its file value, and its base
// value is dropped.
TEST_F(GameplaySettingsTest, ReceiverWritesRestoresAndAnnounces) {
    const std::vector<GpsReceiverCase> cases = {
        {"a bonus override is announced once",
         {GpsTestMessage(2, {{2, 1.5f}}), GpsTestMessage(2, {{2, 1.5f}})},
         {"Experience gain increased to 150%"},
         {{2, 1.5f}},
         {{2, 1.0f}},
         {},
         {}},
        {"leaving the list restores and announces the reset",
         {GpsTestMessage(2, {{2, 1.5f}}), GpsTestMessage(2, {{50, 5.0f}})},
         {"Experience gain increased to 150%", "Experience gain has been reset to normal"},
         {{2, 1.0f}, {50, 5.0f}},
         {{50, 4.0f}},
         {2},
         {}},
        {"a decrease in percent of the file value",
         {GpsTestMessage(2, {{31, 7.5f}})},
         {"SynapticImpairment time decreased by 25%"},
         {{31, 7.5f}},
         {{31, 10.0f}},
         {},
         {}},
        {"a count shows the new value",
         {GpsTestMessage(1, {{34, 3.0f}})},
         {"Safe slot count set to 3"},
         {{34, 3.0f}},
         {{34, 2.0f}},
         {},
         {}},
        {"a file value of zero gives the new value times 100",
         {GpsTestMessage(2, {{40, 1.25f}})},
         {"Drug efficiency increased to 125%"},
         {{40, 1.25f}},
         {{40, 0.0f}},
         {},
         {}},
        {"a setting outside the bonus table changes silently",
         {GpsTestMessage(2, {{50, 8.0f}, {51, 9.0f}})},
         {},
         {{50, 8.0f}, {51, 9.0f}},
         {{50, 4.0f}, {51, 6.0f}},
         {},
         {}},
        {"two pairs of one id: the later value, the base from before the first",
         {GpsTestMessage(2, {{2, 1.5f}, {50, 7.0f}, {2, 2.0f}})},
         {"Experience gain increased to 200%"},
         {{2, 2.0f}, {50, 7.0f}},
         {{2, 1.0f}, {50, 4.0f}},
         {},
         {}},
        {"a later override keeps the first base value",
         {GpsTestMessage(2, {{2, 1.5f}}), GpsTestMessage(2, {{2, 3.0f}})},
         {"Experience gain increased to 150%", "Experience gain increased to 300%"},
         {{2, 3.0f}},
         {{2, 1.0f}},
         {},
         {}},
        {"an answer without pairs restores every setting",
         {GpsTestMessage(2, {{2, 1.5f}, {31, 5.0f}, {50, 1.0f}}), GpsTestMessage(1, {})},
         {"Experience gain increased to 150%", "SynapticImpairment time decreased by 50%",
          "Experience gain has been reset to normal", "SynapticImpairment time has been reset to normal"},
         {{2, 1.0f}, {31, 10.0f}, {50, 4.0f}},
         {},
         {2, 31, 50},
         {}},
        {"an id without a row changes nothing and keeps no base value",
         {GpsTestMessage(2, {{77, 3.0f}, {0xFFFFFFFFu, 2.0f}, {50, 2.0f}})},
         {},
         {{50, 2.0f}},
         {{50, 4.0f}},
         {77, 0xFFFFFFFFu},
         {}},
        {"bytes after the last whole pair are no pair",
         {GpsTestMessage(2, {{50, 2.0f}}, 7)},
         {},
         {{50, 2.0f}},
         {{50, 4.0f}},
         {},
         {}},
        {"types 3 and 7 are logged and change nothing",
         {GpsTestMessage(2, {{50, 2.0f}}), GpsTestMessage(3, {}), GpsTestMessage(7, {{2, 1.5f}})},
         {},
         {{2, 1.0f}, {50, 2.0f}},
         {{50, 4.0f}},
         {2},
         {"P Unsupported GPSNetMsgType in GPSReceiver [3]", "P Unsupported GPSNetMsgType in GPSReceiver [7]"}},
        {"a message without its kind byte is ignored",
         {GpsTestMessage(2, {{50, 2.0f}}), {std::byte{160}}, {}},
         {},
         {{50, 2.0f}},
         {{50, 4.0f}},
         {},
         {"E GPS message of 1 bytes ignored in GPSReceiver", "E GPS message of 0 bytes ignored in GPSReceiver"}},
    };
    for (const GpsReceiverCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Without this, overrides left by the previous case would still be in the rows and their
        // base values would be taken as this case's.
        Def::CreateDatabase();  // fresh rows, no override in force
        // The log grows over all the cases. Counting after the database was created leaves out
        // what its creation logged as well.
        const std::size_t loggedBefore = work_.LevelMessages().size();
        ChatLines chat;
        // With no link the receiver has nothing to send on, so the cases exercise incoming
        // messages alone.
        SRVNETMGR* link = nullptr;
        {
            // The receiver is gone before the checks below, which shows that the rows and base
            // values do not depend on its lifetime.
            GPSReceiver receiver(link, 0, true, chat.Callback());
            for (const std::vector<std::byte>& message : test.messages) receiver.OnNetMessage(message);
        }
        EXPECT_EQ(chat.texts, test.announced);
        EXPECT_TRUE(chat.wellFormed);
        for (const auto& [id, value] : test.rows) EXPECT_FLOAT_EQ(Row(id), value) << "row " << id;
        for (const auto& [id, value] : test.baseValues) {
            // The preset value makes a call that reports success without writing the base show up
            // in the comparison.
            float base = -1000.0f;
            EXPECT_TRUE(Def::GetGameplaySettingBaseValue(id, &base)) << "id " << id;
            EXPECT_FLOAT_EQ(base, value) << "id " << id;
        }
        // The output pointer may be null when the caller wants to know merely whether an override
        // is in force.
        for (const std::uint32_t id : test.noBaseValue) EXPECT_FALSE(Def::GetGameplaySettingBaseValue(id, nullptr)) << id;
        const std::vector<std::string> log = work_.LevelMessages();
        // Compares just the lines this case added; an empty expectation therefore also demands
        // that nothing was logged.
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(loggedBefore), log.end()),
                  test.logged);
    }
}

// Base values are shared by all receivers, but what has been announced is remembered by each
// receiver for itself.
TEST_F(GameplaySettingsTest, OverridesOutliveTheReceiverAndANewOneAnnouncesThemAgain) {
    ChatLines first;
    SRVNETMGR* link = nullptr;
    {
        GPSReceiver receiver(link, 0, false, first.Callback());
        receiver.OnNetMessage(GpsTestMessage(2, {{2, 1.5f}}));
    }
    EXPECT_FLOAT_EQ(Row(2), 1.5f) << "the override stays in the row";
    ChatLines second;
    GPSReceiver receiver(link, 0, false, second.Callback());
    // The row already holds 1.5, yet this receiver has not announced it, so the line is expected
    // again.
    receiver.OnNetMessage(GpsTestMessage(2, {{2, 1.5f}}));
    EXPECT_EQ(second.texts, std::vector<std::string>{"Experience gain increased to 150%"});
    // An empty list of kind 2 restores the settings just as an empty one of kind 1 does.
    receiver.OnNetMessage(GpsTestMessage(2, {}));
    EXPECT_FLOAT_EQ(Row(2), 1.0f) << "the file value kept by the first receiver comes back";
    EXPECT_EQ(second.texts.back(), "Experience gain has been reset to normal");

    // Without a callback nothing is announced, and the rows change all the same.
    GPSReceiver silent(link, 0, false, {});
    // An empty callback must be tested for before it is called, as calling an empty std::function
    // throws.
    silent.OnNetMessage(GpsTestMessage(2, {{2, 4.0f}}));
    EXPECT_FLOAT_EQ(Row(2), 4.0f);
}

// A base value belongs to the row it was taken from. If it outlived a rebuild of the database, the
// next empty list would write the old 4 over the new file value 12.
TEST_F(GameplaySettingsTest, ANewDatabaseDropsTheBaseValuesOfTheOldRows) {
    SRVNETMGR* link = nullptr;
    GPSReceiver receiver(link, 0, false, {});
    receiver.OnNetMessage(GpsTestMessage(2, {{50, 9.0f}}));
    ASSERT_TRUE(Def::GetGameplaySettingBaseValue(50, nullptr));
    testfiles::WriteFile(work_ / "definitions" / "GameplaySettings.csv", "EntryId,Enabled,Name,Value\n50,1,\"S\",12\n");
    // Recreated while the override of 50 is still in force and the receiver still remembers it,
    // which is the situation the next checks need.
    Def::CreateDatabase();
    EXPECT_FALSE(Def::GetGameplaySettingBaseValue(50, nullptr));
    receiver.OnNetMessage(GpsTestMessage(2, {}));
    EXPECT_FLOAT_EQ(Row(50), 12.0f) << "the old file value is not written into the new row";
    // Puts an override in force again, so that the check after DestroyDatabase shows the
    // destruction dropping the base value.
    receiver.OnNetMessage(GpsTestMessage(2, {{50, 1.0f}}));
    Def::DestroyDatabase();
    EXPECT_FALSE(Def::GetGameplaySettingBaseValue(50, nullptr));
}

// The parser takes the whole message, head included, and does not look at whether an id has a row.
TEST_F(GameplaySettingsTest, ParseValueListTakesWholePairsAndTheLastValueOfAnId) {
    EXPECT_TRUE(GPSReceiver::ParseValueList({}).empty());
    // Nine bytes in all: two of head and seven that fall one short of a pair.
    EXPECT_TRUE(GPSReceiver::ParseValueList(GpsTestMessage(2, {}, 7)).empty());
    // Two bytes of head, three pairs and three spare bytes. Id 5 occurs twice and keeps 3, and the
    // highest id stays unsigned as a key.
    const GPSReceiver::ChangesMap changes =
        GPSReceiver::ParseValueList(GpsTestMessage(1, {{5, 1.0f}, {0xFFFFFFFFu, -2.5f}, {5, 3.0f}}, 3));
    EXPECT_EQ(changes, (GPSReceiver::ChangesMap{{5, 3.0f}, {0xFFFFFFFFu, -2.5f}}));
}

// A handle looks its row up at each read and caches nothing, so the same handle follows the file
// value, the override and the loss of the database. The default of -3 equals no value in the file,
// which tells a default from a row that was read.
TEST_F(GameplaySettingsTest, HandlesReadTheirRowOrTheCallersDefault) {
    EXPECT_FLOAT_EQ(GPS::Entry29.Get(-3.0f), 1.0f);
    EXPECT_EQ(GPS::Entry29.Index(), 29);
    EXPECT_FLOAT_EQ(GPS::Entry7.Get(-3.0f), -3.0f) << "a handle without a row is valid and gives the default";
    SRVNETMGR* link = nullptr;
    GPSReceiver receiver(link, 0, false, {});
    // The handle existed before this override and still has to give the new value.
    receiver.OnNetMessage(GpsTestMessage(2, {{29, 0.25f}}));
    EXPECT_FLOAT_EQ(GPS::Entry29.Get(-3.0f), 0.25f);
    Def::DestroyDatabase();
    EXPECT_FLOAT_EQ(GPS::Entry29.Get(-3.0f), -3.0f) << "no database, the default";
}

// Two receivers on two threads, as the login worker and the world client may be,
// while a third reads: the shared base values stay whole, each read sees a value
// that was written, and a last empty list leaves every file value in place.
TEST_F(GameplaySettingsTest, ReceiversOnTwoThreadsShareTheBaseValues) {
    SRVNETMGR* link = nullptr;
    GPSReceiver first(link, 0, false, {});
    GPSReceiver second(link, 0, false, {});
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Setting 50 can hold 4 from the file, 7 from the first receiver or 8 from the second.
            // The default of 0 counts as strange too, so a read that misses the row is noticed.
            const float value = GPS::Entry50.Get(0.0f);
            if (value != 4.0f && value != 7.0f && value != 8.0f) ++strange;
        }
    });
    // Each thread overrides an id of its own as well as the shared id 50, so the two compete for
    // one base value while each also has one to itself.
    auto run = [](GPSReceiver& receiver, std::uint32_t id, float value) {
        for (int i = 0; i < 2000; ++i) {
            receiver.OnNetMessage(GpsTestMessage(2, {{id, value}, {50, value}}));
            // Restores the file values in each round, so base values are taken and dropped
            // thousands of times rather than once.
            receiver.OnNetMessage(GpsTestMessage(1, {}));
        }
    };
    std::thread one([&] { run(first, 2, 7.0f); });
    std::thread two([&] { run(second, 31, 8.0f); });
    one.join();
    two.join();
    // The reader loops until this flag is set, so it has to be set before the join below, and
    // after the writers have ended so that reads cover all their work.
    done = true;
    reader.join();
    EXPECT_EQ(strange.load(), 0);
    for (const auto& [id, value] : std::vector<std::pair<std::int32_t, float>>{{2, 1.0f}, {31, 10.0f}, {50, 4.0f}}) {
        EXPECT_FLOAT_EQ(Row(id), value) << id;
        // A base value left behind would mean that an override is still counted as in force
        // although its row was restored.
        EXPECT_FALSE(Def::GetGameplaySettingBaseValue(static_cast<std::uint32_t>(id), nullptr)) << id;
    }
}

// A station link that keeps what it is asked to send.
class GpsTestLink : public SRVNETMGR {
public:
    GpsTestLink() : SRVNETMGR(nullptr) {}
    // Records the request before giving the result, so a send that fails still counts in sent. The
    // bytes are copied because the message just points at data owned by the caller.
    bool Send(std::uint64_t address, const SRVNETMESSAGE& message, int flags) override {
        sent.push_back({address, std::vector<BYTE>(message.data, message.data + message.length), flags});
        return succeed;
    }
    struct Sent {
        std::uint64_t address;
        std::vector<BYTE> bytes;
        int flags;
    };
    std::vector<Sent> sent;
    bool succeed = true;
};

// Answer stands for a message of kind 1 and Update for one of kind 2, both without pairs;
// FailSends makes the later sends report failure.
enum class GpsPollStep { Poll, Answer, Update, FailSends };

// The clock moves first, then the step is taken, then both expectations are checked.
struct GpsPollCase {
    std::uint32_t advanceMs;  // before the step
    GpsPollStep step;
    std::size_t sends;        // sent in all after it
    bool pending;
};

// Two paths lead to a request. With nothing outstanding a poll asks at once and leaves the count
// alone; with one outstanding it asks when 11 whole seconds have passed since the last timed
// request, and that restarts the count. Since the clock's zero, the timed requests below fall at
// 11, 22, 33 and 44 seconds.
TEST_F(GameplaySettingsTest, PollServerSendsAgainOnlyAfterElevenWholeSecondsWhileAnAnswerIsOutstanding) {
    testsupport::FakeClock clock;  // starts 1 s after its zero
    GpsTestLink testLink;
    SRVNETMGR* link = &testLink;
    GPSReceiver receiver(link, 0x1F90'0100007Full, true, {});
    // This first request is sent at 1 s and does not start the count, which is why the first timed
    // one is due at 11 s and not at 12 s.
    ASSERT_EQ(testLink.sent.size(), 1u) << "the world client's receiver asks at once";
    // The receiver hands the address it was given on to the link unchanged.
    EXPECT_EQ(testLink.sent[0].address, 0x1F90'0100007Full);
    // A request is the two head bytes alone, with kind 3. The same kind coming in is logged as
    // unsupported.
    EXPECT_EQ(testLink.sent[0].bytes, (std::vector<BYTE>{160, 3}));
    EXPECT_EQ(testLink.sent[0].flags, 0);
    EXPECT_TRUE(receiver.IsPending());

    const std::vector<GpsPollCase> steps = {
        {4000, GpsPollStep::Poll, 1, true},      // 5 s: outstanding, no timed request yet
        {6000, GpsPollStep::Poll, 2, true},      // 11 s since zero: a timed request
        {0, GpsPollStep::Poll, 2, true},
        {10999, GpsPollStep::Poll, 2, true},     // 10.999 s after it: 10 whole seconds
        {1, GpsPollStep::Poll, 3, true},         // 11 whole seconds: asks and restarts the count
        {0, GpsPollStep::Update, 3, true},       // an update is no answer
        {1000, GpsPollStep::Poll, 3, true},
        {0, GpsPollStep::Answer, 3, false},
        {0, GpsPollStep::Poll, 4, true},         // nothing outstanding: asks at once
        {0, GpsPollStep::Answer, 4, false},
        {0, GpsPollStep::Poll, 5, true},         // and again, the count not restarted
        {9999, GpsPollStep::Poll, 5, true},      // 10.999 s after the last timed request
        {1, GpsPollStep::Poll, 6, true},
        {0, GpsPollStep::FailSends, 6, true},
        {0, GpsPollStep::Answer, 6, false},
        {0, GpsPollStep::Poll, 7, true},         // a failed send leaves the request outstanding
        {5000, GpsPollStep::Poll, 7, true},
        {6000, GpsPollStep::Poll, 8, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const GpsPollCase& step = steps[i];
        // Steps that advance by 0 happen at the same instant as the one before, so what they send
        // cannot be due to elapsed time.
        clock.AdvanceMs(step.advanceMs);
        switch (step.step) {
            case GpsPollStep::Poll: receiver.PollServer(); break;
            case GpsPollStep::Answer: receiver.OnNetMessage(GpsTestMessage(1, {})); break;
            case GpsPollStep::Update: receiver.OnNetMessage(GpsTestMessage(2, {})); break;
            case GpsPollStep::FailSends: testLink.succeed = false; break;
        }
        // The number is a running total, so a step that should send nothing repeats the number of
        // the step before.
        EXPECT_EQ(testLink.sent.size(), step.sends);
        EXPECT_EQ(receiver.IsPending(), step.pending);
    }
    // Immediate, timed and failed requests all carry the same bytes.
    for (const GpsTestLink::Sent& sent : testLink.sent) EXPECT_EQ(sent.bytes, (std::vector<BYTE>{160, 3}));
}

// The receiver refers to the owner's pointer variable and reads it at each request. The variable
// must therefore outlive the receiver, and assigning to it is enough to switch links.
TEST_F(GameplaySettingsTest, RequestsGoOutOnTheLinkTheOwnerHoldsNow) {
    // The clock is not advanced here, so no timed request comes due and each send must come from
    // having nothing outstanding.
    testsupport::FakeClock clock;
    SRVNETMGR* link = nullptr;
    GPSReceiver receiver(link, 7, true, {});
    receiver.PollServer();
    EXPECT_FALSE(receiver.IsPending()) << "no connection, no request";

    GpsTestLink first;
    GpsTestLink second;
    link = &first;
    receiver.PollServer();
    EXPECT_EQ(first.sent.size(), 1u);
    // Without this answer the request on the first link would still be outstanding, and the poll
    // after the switch would send nothing.
    receiver.OnNetMessage(GpsTestMessage(1, {}));
    link = &second;
    receiver.PollServer();
    EXPECT_EQ(first.sent.size(), 1u);
    ASSERT_EQ(second.sent.size(), 1u) << "a replaced manager is used at once";
    EXPECT_EQ(second.sent[0].address, 7u);
    receiver.OnNetMessage(GpsTestMessage(1, {}));
    // The owner may also lose its connection again; the poll then has to leave the receiver with
    // nothing outstanding, or it would wait for an answer to a request that was not sent.
    link = nullptr;
    receiver.PollServer();
    EXPECT_FALSE(receiver.IsPending());

    // The login worker's receiver waits for its owner's first poll.
    link = &first;
    // The false argument turns off the request in the constructor, although a usable link is
    // there.
    GPSReceiver login(link, 7, false, {});
    EXPECT_EQ(first.sent.size(), 1u);
    EXPECT_FALSE(login.IsPending());
}

// A handle enters its index in a registry when it is constructed, and a second one for the same
// index throws.
TEST(GPSEntryRegistryTest, ASecondHandleOfAnIndexThrowsOnItsOwnRegistry) {
    // Index 7 is already taken in the process-wide registry by GPS::Entry7, so the test uses a
    // registry of its own and compares this size at the end.
    const std::size_t processWide = GetGPSEntryRegistry().Size();
    GPSEntryRegistry registry;
    const GPSEntry first(7, registry);
    EXPECT_EQ(first.Index(), 7);
    try {
        const GPSEntry second(7, registry);
        FAIL() << "the second handle of index 7 was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Redefinition of GPSEntry index [7]");
    }
    // A negative index is as good as any other, and it is kept apart from the positive one of the
    // same size.
    const GPSEntry other(-8, registry);
    EXPECT_TRUE(registry.IsRegistered(7));
    EXPECT_TRUE(registry.IsRegistered(-8));
    EXPECT_FALSE(registry.IsRegistered(8));
    // The two are 7 and -8; the refused second handle of 7 added nothing.
    EXPECT_EQ(registry.Size(), 2u);
    EXPECT_EQ(GetGPSEntryRegistry().Size(), processWide) << "the process-wide registry is untouched";
}

TEST(GPSEntryRegistryTest, TheProgramRegistersItsHandlesIndices) {
    // Both ends of each range are included, so {90, 93} stands for four handles.
    const std::vector<std::pair<int, int>> ranges = {{1, 41},    {45, 84},   {90, 93},   {95, 98},   {100, 105},
                                                     {150, 154}, {190, 195}, {200, 202}, {210, 212}, {220, 222},
                                                     {230, 232}, {240, 242}, {250, 346}, {360, 365}};
    int count = 0;
    // The loop begins below the first range and runs past the last, so the gaps and both outer
    // ends are tested too: 42 to 44, for example, must not be registered.
    for (int index = -5; index <= 400; ++index) {
        bool listed = false;
        for (const auto& [low, high] : ranges) listed = listed || (index >= low && index <= high);
        count += listed;
        // Compares in both directions: a missing handle fails, and so does an additional one at an
        // index outside the ranges.
        EXPECT_EQ(GetGPSEntryRegistry().IsRegistered(index), listed) << index;
    }
    // The total guards the table itself, since a range mistyped together with a matching change in
    // the handles would pass the loop.
    EXPECT_EQ(count, 224);
    // The lowest and the highest handle are asked directly, to tie their names to the indices they
    // registered.
    EXPECT_EQ(GPS::Entry365.Index(), 365);
    EXPECT_EQ(GPS::Entry1.Index(), 1);
}

}  // namespace
