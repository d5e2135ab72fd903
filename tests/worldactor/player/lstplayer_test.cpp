// The other players as a client sees them: the server's messages arrive as datagrams on
// 127.0.0.1 at the client's session, whose screen hands them to the client's world
// manager, which makes the player from the first message for its number and routes the
// rest to it. The player's requests go back over the same session to the server.
#include "worldactor/player/lstplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "iface/hudchatmsgdata.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tests/support/watchedweapon.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/playertempeffect.h"
#include "worldactor/shot/sphereeffects.h"

namespace {

using Bytes = std::vector<BYTE>;
// The number goes out in two widths. The compact, control and information messages carry it as 16
// bits, the movement record and the requests as 32. Raw comparisons in the tests therefore show it
// as {5, 0} or {5, 0, 0, 0}, low byte first.
constexpr std::uint32_t lstplayer_test_Player = 5;
// Must be one of the ids that lstplayer_test_WriteWeapons puts in the table. SetUp looks it up, so
// a table that did not load stops a test before any player exists.
constexpr std::uint16_t lstplayer_test_Pistol = 1;

// The field's width is the width of T, so callers name the type wherever the value's own type is
// wider: Append<std::uint16_t> with player 5 adds the two bytes 5, 0, while a deduced
// std::uint32_t would add four and shift everything behind it.
template <typename T>
void lstplayer_test_Append(Bytes& out, T value) {
    BYTE raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.insert(out.end(), raw, raw + sizeof value);
}
// Copies instead of casting the pointer, because fields in a message can lie at odd offsets: the
// id in a request starts at byte 1. The caller must know that sizeof(T) bytes are there, as
// nothing is checked.
template <typename T>
T lstplayer_test_Get(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// [22][u16 player][mask][parts]
Bytes lstplayer_test_Compact(BYTE mask, kvVector3 at = {}, kvVector3 angles = {}, BYTE motion = 0,
                             std::uint32_t seat = 0, BYTE seatIndex = 0) {
    Bytes m{22};
    lstplayer_test_Append<std::uint16_t>(m, lstplayer_test_Player);
    m.push_back(mask);
    // One bit of the three is enough to add all three floats, and the angles behind 0x18 work the
    // same way. Mask 0x3F gives 4 + 12 + 12 + 1 = 29 bytes, mask 0xBF adds the five seat bytes for
    // 34. The order of the parts is fixed and the mask is the only sign of which are present.
    if (mask & 0x07)
        for (float f : {at.X, at.Y, at.Z}) lstplayer_test_Append(m, f);
    if (mask & 0x18)
        for (float f : {angles.X, angles.Y, angles.Z}) lstplayer_test_Append(m, f);
    if (mask & 0x20) m.push_back(motion);
    if (mask & 0x80) {
        lstplayer_test_Append(m, seat);
        m.push_back(seatIndex);
    }
    return m;
}

// [17][u32 actor id][class][movement record][u16 A][u16 B]
Bytes lstplayer_test_Movement(const PLAYERMOVESTATE& state, std::uint16_t a = 0, std::uint16_t b = 0) {
    // Six bytes stand before the record and four behind it. The size test expects 36 bytes in all,
    // which leaves 26 for PLAYERMOVESTATE::Size; a change to the record changes the length the
    // player accepts.
    Bytes m{17};
    lstplayer_test_Append<std::uint32_t>(m, lstplayer_test_Player);
    m.push_back(2);
    BYTE record[PLAYERMOVESTATE::Size];
    state.Write(record);
    m.insert(m.end(), record, record + sizeof record);
    lstplayer_test_Append(m, a);
    lstplayer_test_Append(m, b);
    return m;
}

// [21][u16 player][sub-type][payload]
Bytes lstplayer_test_Control(BYTE subType, const Bytes& payload = {}) {
    // Behind the four-byte head the payload is copied as it is, with no length field. The receiver
    // can tell its size only from the size of the whole message, which is what the chat and
    // truncation tests rely on.
    Bytes m{21};
    lstplayer_test_Append<std::uint16_t>(m, lstplayer_test_Player);
    m.push_back(subType);
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

Bytes lstplayer_test_U32(std::uint32_t value) {
    Bytes m;
    lstplayer_test_Append(m, value);
    return m;
}

// [27][u16 player][u32 key][the whole state of the manager]
Bytes lstplayer_test_Info(PLAYERAPPMGR& state, std::uint32_t key) {
    // Sends everything the manager holds, not only what changed. A test can therefore alter one
    // value, send the same manager again, and the player still gets the full state each time.
    Bytes m{27};
    lstplayer_test_Append<std::uint16_t>(m, lstplayer_test_Player);
    lstplayer_test_Append(m, key);
    std::vector<std::byte> all;
    state.WriteAll(all);
    for (std::byte b : all) m.push_back(static_cast<BYTE>(b));
    return m;
}

// An actor that keeps the messages it is given.
class lstplayer_test_Actor : public BASEWORLDACTOR {
public:
    // The id is set while constructing, before AddActor, so that the world can find the actor
    // under the number the messages name.
    lstplayer_test_Actor(HOSTCONTEXT* context, std::uint32_t id) : BASEWORLDACTOR(context) { SetId(id); }
    struct Got {
        std::uint32_t code;
        Bytes bytes;
    };
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        const auto* b = static_cast<const BYTE*>(data);
        // Keeps a copy of the bytes, since the block belongs to the sender and need not outlive
        // the call. A null block or a size of zero is kept as an entry with no bytes, so the
        // message still counts.
        got.push_back({code, b && size > 0 ? Bytes(b, b + size) : Bytes{}});
        return code == 210 ? 0 : 1;  // a seat that does not answer for its rider's looks
    }
    // The bytes of the first message of the code; empty when none came.
    Bytes First(std::uint32_t code) const {
        // A message that came without a block also gives an empty result, so tests that care about
        // arrival check Count as well.
        for (const Got& g : got)
            if (g.code == code) return g.bytes;
        return {};
    }
    int Count(std::uint32_t code) const {
        int n = 0;
        for (const Got& g : got) n += g.code == code;
        return n;
    }
    std::vector<Got> got;
};

// The controlled player's HUD: the commands of message 202.
class lstplayer_test_Hud : public BASEWORLDACTOR {
public:
    using BASEWORLDACTOR::BASEWORLDACTOR;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Only a 16-byte block is taken: command at 0, byte count at 4 and an 8-byte pointer at 8,
        // which presumes a 64-bit build. Anything else answers 0 and leaves no trace in commands.
        if (code != WAMSG_HUDTEXT || size != 16 || !data) return 0;
        const auto* b = static_cast<const BYTE*>(data);
        const auto count = lstplayer_test_Get<std::uint32_t>(b + 4);
        const auto* pointer = lstplayer_test_Get<const BYTE*>(b + 8);
        // The bytes behind the pointer are copied at once, for the tests read them long after the
        // call has returned. A null pointer gives an empty entry whatever the count says.
        commands.push_back({lstplayer_test_Get<std::uint32_t>(b), pointer ? Bytes(pointer, pointer + count) : Bytes{}});
        return 1;
    }
    std::vector<std::pair<std::uint32_t, Bytes>> commands;
};

// The client screen: what its session hands up goes to its world at once.
class lstplayer_test_Screen : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE, NETMESSAGE* message) override {
        // Counted before the world sees it and whether or not the world accepts it. Deliver waits
        // on this number, so junk that the player refuses must count too or the wait would run
        // into its limit.
        ++received;
        if (world && message) world->ProcessNetMessage(message);
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }
    // Null until SetUp has made the world. A test that destroys the world itself must clear this
    // pointer first, as the screen would otherwise hand the next message to a dead object.
    WORLDMGR* world = nullptr;
    int received = 0;
};

// Weapons 1 and 2 in a definitions folder of header-only tables.
void lstplayer_test_WriteWeapons(const std::filesystem::path& definitions) {
    // The column names come from the real table, so the rows built here keep matching it when
    // columns are added or moved. A new column gets the default cell \"0\" unless it is named
    // below.
    const std::string text = testfiles::ReadFile(testfiles::SourceDir() + "/data/definitions/Weapons.csv");
    const std::string header = text.substr(0, text.find('\n'));
    std::vector<std::string> columns;
    for (std::size_t at = 0;;) {
        // Splits the header at its commas. For \"A,B\" the first pass finds the comma at 1, keeps
        // \"A\" and goes on at 2; the second finds none, keeps \"B\" as the rest and ends.
        const std::size_t comma = header.find(',', at);
        columns.push_back(header.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    std::string out = header + "\n";
    for (int id : {1, 2}) {
        // Only the cells that matter to the tests. They are laid over the defaults by column name,
        // so a name that is not in the header is silently left out of the row.
        const std::map<std::string, std::string> row{{"EntryId", std::to_string(id)}, {"BaseComponent", std::to_string(id)},
                                                     {"HoldType", std::to_string(id)}, {"IsAggressive", "1"}};
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& c = columns[i];
            // Each column gets a filler of the right form: three numbers in quotes for a vector,
            // since bare commas would split the cell, \"w\" for a text, empty quotes for the
            // ammunition list and 0 for the rest.
            std::string cell = c == "Enabled" ? "1"
                               : (c == "FpsPos" || c == "AttachmentPosition" || c == "AttachmentAngle" ||
                                  c == "AttachmentDelta")
                                   ? "\"0,0,0\""
                               : (c == "Name" || c == "FireEffect" || c == "ShortName") ? "w"
                               : c == "AmmoIds"                                         ? "\"\""
                                                                                        : "0";
            if (auto it = row.find(c); it != row.end()) cell = it->second;
            out += (i ? "," : "") + cell;
        }
        out += "\n";
    }
    testfiles::WriteFile(definitions / "Weapons.csv", out);
}

// Sets up a server and a client session joined over loopback, with a real world on the client side
// only. Members are destroyed in reverse order, so the world goes before the screen, the sessions,
// the HUD and the registry of creators that its actors were made with.
class LstPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no search folders, files are looked for under the base folder set next, which is
        // the test's own temporary folder, so definitions installed elsewhere cannot slip in.
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        // Comes after the header-only tables, because the weapon table with its two rows has to be
        // the one left in the folder, and before CreateDatabase, which loads them.
        lstplayer_test_WriteWeapons(logs_ / "definitions");
        Def::CreateDatabase();
        ASSERT_NE(FindWeaponDef(lstplayer_test_Pistol), nullptr);

        HOSTCONTEXT& c = sessions_.clientContext;
        c.engineManager = &engines_;
        c.console = &console_;
        c.effectsOn = 1;
        // Floating numbers are sent to the controlled player's actor. With the HUD recorder in
        // that place, the status tests see each number as an entry in hud_.commands.
        c.controlledActor = &hud_;
        sessions_.serverContext.engineManager = &serverEngines_;
        // An ASSERT inside a helper returns only from that helper. The wrapper makes SetUp stop as
        // well, so no test runs on half-made sessions.
        ASSERT_NO_FATAL_FAILURE(sessions_.Init());
        // The world needs the finished context, and the screen needs the world before Connect,
        // since from then on the session may hand it messages.
        world_ = std::make_unique<WORLDMGR>(&c, nullptr);
        c.worldManager = world_.get();
        screen_.world = world_.get();
        ASSERT_NO_FATAL_FAILURE(sessions_.Connect(&serverScreen_, &screen_));
        station_ = sessions_.ClientStation();
    }
    void TearDown() override {
        // Sessions close first so that no late message reaches the world while it is being taken
        // down. The definitions go last, after the actors that were built from them. Resetting a
        // world that a test has already destroyed does nothing.
        sessions_.Close();
        sessions_.clientContext.worldManager = nullptr;
        world_.reset();
        Def::DestroyDatabase();
    }

    // The messages as the server sends them, in order, each a datagram of its own.
    void Deliver(const std::vector<Bytes>& messages) {
        // The count is taken before sending, so the wait below is for exactly these messages and
        // not for ones that came earlier. An empty list is allowed: the condition then holds at
        // once.
        const int before = screen_.received;
        for (const Bytes& bytes : messages) {
            // NETMESSAGE points at writable bytes while the caller's are const, hence the copy.
            Bytes copy = bytes;
            NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.data(), station_};
            // Sent guaranteed, since the tests depend on both arrival and order. A failing ASSERT
            // here ends Deliver but not the test that called it, so expectations that fail right
            // after one may only be its consequence.
            ASSERT_TRUE(sessions_.server.SendToStation(station_, &message, 60, NETMSGFLAG_GUARANTEED));
        }
        ASSERT_TRUE(sessions_.server.FlushSend());
        const auto wanted = before + static_cast<int>(messages.size());
        ASSERT_TRUE(sessions_.Pump([&] { return screen_.received >= wanted; }, 5000)) << "the messages never came";
    }
    void Deliver(const Bytes& message) { Deliver(std::vector<Bytes>{message}); }

    // The messages the server got from the client since the last call: at least the
    // expected number (waited for), and whatever else comes in a short while after.
    std::vector<Bytes> Requests(std::size_t expected = 0) {
        // Whatever the client still holds back has to leave before the server can be polled for
        // it.
        sessions_.client.FlushSend();
        // Requests are sent without delivery guarantees, but a loopback loses none.
        EXPECT_TRUE(testsupport::PollUntil([&] { sessions_.server.Poll(0); },
                                           [&] { return serverScreen_.MessageCount() >= seen_ + expected; }, 5000));
        // The condition is never true, so the server is polled for the full 50 each time. Surplus
        // requests show up only because of this wait; a test that expects none would otherwise
        // pass too early.
        testsupport::PollUntil([&] { sessions_.server.Poll(0); }, [&] { return false; }, 50);
        std::vector<Bytes> out;
        const auto all = serverScreen_.Messages();
        // Takes everything from seen_ to the end and then moves seen_ there, so each request is
        // returned once. With 3 seen and 5 stored, entries 3 and 4 come out and the next call
        // starts at 5.
        for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i].bytes);
        seen_ = all.size();
        return out;
    }
    static int CountRequests(const std::vector<Bytes>& requests, BYTE subType) {
        int n = 0;
        // An actor request is [35][u32 actor id][sub-type], six bytes. The size is tested first,
        // so that bytes 0 and 5 are read only where they exist.
        for (const Bytes& r : requests) n += r.size() == 6 && r[0] == 35 && r[5] == subType;
        return n;
    }

    // The player of number 5, made by the world from a first compact update.
    LSTPLAYER* Spawn(kvVector3 at = {100, 0, 50}) {
        // This also makes the new player ask for its information. Tests that count requests later
        // take that one out first with Requests(1). The target height becomes at.Y + 1, so the
        // default spawn aims at 1, not 0.
        Deliver(lstplayer_test_Compact(0x07, at));
        auto* player = dynamic_cast<LSTPLAYER*>(world_->GetActor(lstplayer_test_Player));
        // EXPECT, not ASSERT, because the function returns a value. Each caller therefore checks
        // the pointer itself before using it.
        EXPECT_NE(player, nullptr);
        return player;
    }
    // The player's clock and current time.
    static void At(LSTPLAYER& player, float seconds) { player.SetTime(seconds); }

    // Goes straight to the player without the network. Block and size stand the other way round
    // than in ProcessMessage, so mind the order when calling either.
    static std::int32_t Ask(LSTPLAYER& player, std::uint32_t code, void* block, std::int32_t size) {
        return player.ProcessMessage(code, size, block);
    }

    int ErrorLines(const std::string& text) const {
        const std::string log = logs_.ErrorLog();
        int n = 0;
        // Moves on by one character after each hit, counting every occurrence. The log is not
        // cleared within a test, so the number covers everything since the test began.
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    testfiles::LogFolder logs_;
    // The watched maker has to be among these: the weapon tests cast what the player holds to
    // Watched<PISTOL> or Watched<RIFLE>, and a plain weapon would fail that cast.
    static constexpr CREATORMAKER makers_[] = {testsupport::WatchedWeaponMaker, MakeWorldActorCreator, MakeWeaponCreator};
    testsupport::ScopedRegistry registry_{makers_};
    testsupport::TestGenMgr engines_, serverEngines_;
    testfiles::LockedConsole console_;
    lstplayer_test_Hud hud_{nullptr};
    testsupport::LoopbackSessions sessions_;
    testsupport::RecordingReceiver serverScreen_;
    lstplayer_test_Screen screen_;
    std::unique_ptr<WORLDMGR> world_;
    BYTE station_ = 0;
    // How many of the server screen's stored messages Requests has already returned. It only
    // grows, as the screen keeps all of them.
    std::size_t seen_ = 0;
};

// ---- creation

TEST_F(LstPlayerTest, TheFirstMessageMakesThePlayerWhichAsksForItsInformation) {
    LSTPLAYER* player = Spawn({100, 0, 50});
    ASSERT_NE(player, nullptr);
    // All three bits, 0x80, 0x40 and 0x04, must be set; comparing with the mask instead of testing
    // for non-zero is what demands it.
    EXPECT_EQ(player->GetTypeMask() & 0xC4, 0xC4);
    EXPECT_TRUE(player->GetAppState() != nullptr);
    // The first target on a client is taken at once.
    EXPECT_FALSE(player->GetSnapToNextUpdate());
    EXPECT_FLOAT_EQ(player->GetPosition().X, 100.0f);
    EXPECT_FLOAT_EQ(player->GetTargetState().position.Y, 1.0f) << "the target is raised by 1";
    // The message that made the player is also applied to it and counted, so the count starts at
    // 1. The rate test adds this 1 to its total.
    EXPECT_EQ(player->GetMovementMessages(), 1u);
    const std::vector<Bytes> requests = Requests(1);
    ASSERT_FALSE(requests.empty());
    // Message 39 with the player twice: 16 bits, then 32 bits.
    EXPECT_EQ(requests[0], (Bytes{39, 5, 0, 5, 0, 0, 0}));

    // The information answer: the key and the replicated state.
    PLAYERAPPMGR state;
    const char name[] = "Rika";
    // sizeof takes the terminating zero along, five bytes for \"Rika\". The zero is needed,
    // because message 1001 gives back a plain pointer that is read as a C string.
    state.SetBlob(PlayerApp::BlobName, reinterpret_cast<const BYTE*>(name), sizeof name);
    Deliver(lstplayer_test_Info(state, 0xA1B2C3D4u));
    EXPECT_EQ(player->GetPlayerKey(), 0xA1B2C3D4u);
    EXPECT_EQ(console_.LinesWith("playerinfo received for 5"), 1);
    const char* shown = nullptr;
    // The block is the pointer variable itself, eight bytes, which the player fills. The text
    // stays the player's, and the test only reads it while the player is alive.
    EXPECT_EQ(Ask(*player, 1001, &shown, 8), 1);
    EXPECT_STREQ(shown, "Rika");
    std::uint32_t key = 0;
    EXPECT_EQ(Ask(*player, 190, &key, 4), 1);
    EXPECT_EQ(key, 0xA1B2C3D4u);
}

TEST(LstPlayerConstruction, WithoutAContextItThrowsAndAFarSpawnWaitsHidden) {
    // Without a context there is nothing to build on, so the constructor must throw and leave no
    // half-made player.
    EXPECT_THROW(LSTPLAYER(nullptr, 5, {}, 0.0f, 1), EXCEPTION);
    HOSTCONTEXT context{};
    context.isServer = 1;
    PLAYERMOVESTATE far;
    // A height of 40000 is too far out to be a place. The player is expected at ParkedCoordinate
    // and hidden, not at the height it was given.
    far.position = {0, 40000, 0};
    BYTE record[PLAYERMOVESTATE::Size];
    far.Write(record);
    LSTPLAYER player(&context, 300, std::as_bytes(std::span(record)), 1.0f, 1);
    EXPECT_TRUE(player.IsHiddenUntilPosition());
    EXPECT_FLOAT_EQ(player.GetPosition().Y, LSTPLAYER::ParkedCoordinate);
}

// ---- movement messages

TEST_F(LstPlayerTest, OnlyA36ByteMovementUpdateIsTaken) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    PLAYERMOVESTATE state;
    state.position = {300, 10, 400};
    state.angles = {5, 90, 0};
    state.input = 0x40;
    const Bytes good = lstplayer_test_Movement(state, 7, 8);
    // Sets the clock well ahead, so that no recent status answer can keep the values carried by
    // the movement message from being taken.
    At(*player, 20.0f);  // long after any status answer
    // One byte short, one byte over, and the head alone with no record. The longer one holds a
    // complete update plus a padding zero and must still be refused, so the size has to match
    // exactly.
    for (std::size_t size : {35u, 37u, 6u}) {
        Bytes bad = good;
        bad.resize(size, 0);
        Deliver(bad);
        EXPECT_EQ(ErrorLines("LSTPLAYER : Update Message corrupted Size:" + std::to_string(size) + "  2"), 1) << size;
        EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 100.0f) << size;
    }
    Deliver(good);
    // The target moves only now. The height sent was 10 and becomes 11, as every position sent by
    // the server is raised by 1.
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 300.0f);
    EXPECT_FLOAT_EQ(player->GetTargetState().position.Y, 11.0f);
    EXPECT_FLOAT_EQ(player->GetTargetAngles().Y, 90.0f);
    EXPECT_EQ(player->GetTargetState().controlBits, 0x40);
    EXPECT_EQ(player->GetStatusA(), 7);
    EXPECT_EQ(player->GetStatusB(), 8);
    EXPECT_EQ(player->GetShownStatusA(), 7) << "no status answer yet: remembered without a number";
}

// Twenty updates a second for ten seconds, with junk of every kind between them: each
// update arrives and counts, the junk changes nothing, and the last one is the target.
TEST_F(LstPlayerTest, UpdatesAtTheGamesRateAmongJunkAllArrive) {
    LSTPLAYER* player = Spawn({0, 0, 0});
    ASSERT_NE(player, nullptr);
    constexpr int updates = 200;
    std::vector<Bytes> batch;
    for (int i = 1; i <= updates; ++i) {
        // The X position and the yaw both carry the update's number, so the last accepted update
        // can be read from the target: 200 in each.
        batch.push_back(lstplayer_test_Compact(0x3F, {static_cast<float>(i), 0, 0}, {0, static_cast<float>(i), 0},
                                               0x40));
        Bytes cut = lstplayer_test_Compact(0x3F, {-1, -1, -1});
        // Lengths run from 4 to 23 of the 29 the mask calls for. From 16 on the position is there
        // in full, yet the message must be refused whole; otherwise -1 would turn up as a target.
        cut.resize(static_cast<std::size_t>(4 + i % 20));
        batch.push_back(cut);
        // Sub-types 100 to 149, with 0 to 6 bytes of payload, which the player has to pass over
        // without effect.
        batch.push_back(lstplayer_test_Control(static_cast<BYTE>(100 + i % 50), Bytes(static_cast<std::size_t>(i % 7), 0xEE)));
        Bytes shortMove = lstplayer_test_Movement(PLAYERMOVESTATE{});
        // Lengths 6 to 34, each below the 36 that a movement update needs.
        shortMove.resize(static_cast<std::size_t>(6 + i % 29));
        batch.push_back(shortMove);
        // Four messages are added in each round, so a batch leaves after every ten updates, half a
        // second of play at twenty a second. After round 200 nothing is left over and the final
        // Deliver gets an empty list.
        if (batch.size() >= 40) {
            Deliver(batch);
            batch.clear();
        }
    }
    Deliver(batch);
    EXPECT_EQ(player->GetMovementMessages(), 1u + updates);
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, static_cast<float>(updates));
    EXPECT_FLOAT_EQ(player->GetTargetAngles().Y, static_cast<float>(updates));
    EXPECT_EQ(player->GetTargetState().controlBits, 0x40);
    // Still the starting value: none of the cut movement messages got as far as its status fields.
    EXPECT_EQ(player->GetStatusA(), -1);
}

TEST_F(LstPlayerTest, MotionFlagsAloneNeverShowAHiddenPlayer) {
    LSTPLAYER* player = Spawn({100, 0, 50});
    ASSERT_NE(player, nullptr);
    // An actor request in its usual form, [35][u32 actor id][sub-type], here sent from the server
    // to the client. Sub-type 6 takes the player out of the scene and parks it.
    Bytes disable{35};
    lstplayer_test_Append<std::uint32_t>(disable, lstplayer_test_Player);
    disable.push_back(6);
    Deliver(disable);
    ASSERT_TRUE(player->IsHiddenUntilPosition());
    EXPECT_FLOAT_EQ(player->GetPosition().X, LSTPLAYER::ParkedCoordinate);

    Deliver(lstplayer_test_Compact(0x20, {}, {}, 0x80));
    EXPECT_TRUE(player->IsHiddenUntilPosition());
    // The flags are stored although the player stays hidden, so a message without a position is
    // not simply dropped.
    EXPECT_EQ(player->GetTargetState().controlBits, 0x80);
    Deliver(lstplayer_test_Compact(0x18, {}, {1, 2, 3}));
    EXPECT_TRUE(player->IsHiddenUntilPosition()) << "angles carry no position either";

    // A single position bit is enough to bring the player back. It appears at the new place
    // itself, height 5 raised to 6, and fades in; sliding there from the parked coordinate would
    // draw it across the whole map.
    Deliver(lstplayer_test_Compact(0x01, {200, 5, 60}));
    EXPECT_FALSE(player->IsHiddenUntilPosition());
    EXPECT_FLOAT_EQ(player->GetPosition().X, 200.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 6.0f);
    EXPECT_EQ(player->GetFadeState(), PlayerFade::In);
    EXPECT_FLOAT_EQ(player->GetFadeTime(), 1.0f);
    EXPECT_FALSE(player->InSlideMode());
}

TEST_F(LstPlayerTest, SeatsFromBothMovementMessagesAndLeavingWithoutTheSeatBit) {
    // Handed over to the world by AddActor. The test keeps a plain pointer for looking at the
    // messages and does not delete it.
    auto* seat = new lstplayer_test_Actor(world_->GetContext(), 900);
    ASSERT_TRUE(world_->AddActor(seat));
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);

    // Seated in a full update: the seat is told, the target stays where it was.
    PLAYERMOVESTATE seated;
    seated.seatActorId = 900;
    seated.seatIndex = 2;
    seated.input = PLAYERMOVESTATE::SeatedInput;
    Deliver(lstplayer_test_Movement(seated));
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_TRUE(player->GetTargetState().moveFlags & MOVEFLAG_SEATED);
    EXPECT_EQ(player->GetSeatActorId(), 900u);
    ASSERT_EQ(seat->Count(36), 1);
    // The seat gets two 32-bit numbers: the player's id 5 and the seat index 2.
    EXPECT_EQ(seat->First(36), (Bytes{5, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 100.0f);

    // A compact update without the seat bit: out of the seat, sliding to the target.
    Deliver(lstplayer_test_Compact(0x07, {120, 0, 50}));
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_FALSE(player->GetTargetState().moveFlags & MOVEFLAG_SEATED);
    EXPECT_TRUE(player->InSlideMode());

    // The seat bit of a compact update seats it again; a seat that is gone does not.
    Deliver(lstplayer_test_Compact(0x80, {}, {}, 0, 900, 1));
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_EQ(seat->Count(36), 2);
    // Leaves the seat first, so that the try with actor 901, which is not in the world, starts
    // from an unseated player. Otherwise flags left from seat 900 could not be told from newly set
    // ones.
    Deliver(lstplayer_test_Compact(0x07, {120, 0, 50}));
    Deliver(lstplayer_test_Compact(0x80, {}, {}, 0, 901, 1));
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_FALSE(player->GetTargetState().moveFlags & MOVEFLAG_SEATED);
}

// ---- control messages

TEST_F(LstPlayerTest, StoppingAUseWithoutStartingOneDoesNothing) {
    auto* used = new lstplayer_test_Actor(world_->GetContext(), 901);
    ASSERT_TRUE(world_->AddActor(used));
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    Bytes stop = lstplayer_test_Control(25, lstplayer_test_U32(901));
    // Given to the player directly, as only then can the return value be checked. The message
    // points into stop and is used twice, so those bytes have to live until the end of the test.
    NETMESSAGE message{static_cast<std::int32_t>(stop.size()), stop.data(), 1};
    EXPECT_FALSE(player->OnUpdateMessage(&message));
    EXPECT_EQ(used->Count(113), 0);

    Deliver(lstplayer_test_Control(24, lstplayer_test_U32(901)));
    EXPECT_TRUE(player->IsUsingActor());
    ASSERT_EQ(used->Count(1002), 1);
    const Bytes started = used->First(1002);
    ASSERT_EQ(started.size(), 16u);
    // The cast matters: the shared player part can lie at another address than the LSTPLAYER
    // itself, and the used actor is given the address of that part.
    EXPECT_EQ(lstplayer_test_Get<BASEPLAYER*>(started.data() + 8), static_cast<BASEPLAYER*>(player));
    EXPECT_TRUE(player->OnUpdateMessage(&message));
    EXPECT_EQ(used->Count(113), 1);
    EXPECT_FALSE(player->IsUsingActor());
}

// The client screen that owns the world: the chat lines it is given.
class lstplayer_test_ChatScreen : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    struct Line {
        std::int32_t speaker, channel, extra1, extra2;
        std::string name, text;
        bool named;
    };
    // Turns the chat record into strings of its own, since its pointers need not last beyond the
    // call. A missing name becomes an empty text, and named keeps it apart from a name that is
    // really empty. Other messages go on to TESTCLIENT.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 4008 && size == sizeof(HUDCHATMSGDATA) && data) {
            const auto* l = static_cast<const HUDCHATMSGDATA*>(data);
            lines.push_back({l->SpeakerId, l->Channel, l->Unused, l->ActorId, l->Name ? l->Name : "", l->Text ? l->Text : "",
                             l->Name != nullptr});
            return true;
        }
        return TESTCLIENT::Receive(id, size, data);
    }
    std::vector<Line> lines;
};

TEST_F(LstPlayerTest, AChatLineGoesToTheClientScreenWithTheNameAndTheKey) {
    // The screen gets a context of its own, while the client's context only names the screen as
    // its owner for the length of this test.
    HOSTCONTEXT host{};
    host.console = &console_;
    host.commandParser = &sessions_.parser;
    lstplayer_test_ChatScreen screen(&host);
    sessions_.clientContext.owner = static_cast<BASECLIENT*>(&screen);
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    Bytes chat = lstplayer_test_Control(27);
    for (char ch : std::string("hello")) chat.push_back(static_cast<BYTE>(ch));
    Deliver(chat);  // no terminator: the text ends with the message
    PLAYERAPPMGR state;
    const char name[] = "Rika";
    state.SetBlob(PlayerApp::BlobName, reinterpret_cast<const BYTE*>(name), sizeof name);
    Deliver(lstplayer_test_Info(state, 77));
    // A terminator followed by one more byte: the text must end at the zero, so the x may not
    // appear in the second line.
    chat.push_back(0);
    chat.push_back('x');
    Deliver(chat);
    // The screen is a local and is gone before TearDown runs, so the context must not name it any
    // longer.
    sessions_.clientContext.owner = nullptr;
    ASSERT_EQ(screen.lines.size(), 2u);
    EXPECT_EQ(screen.lines[0].text, "hello");
    EXPECT_FALSE(screen.lines[0].named) << "no name before the information came";
    EXPECT_EQ(screen.lines[1].text, "hello");
    EXPECT_EQ(screen.lines[1].name, "Rika");
    // The speaker is the key from the information message, 77, while the actor number 5 travels in
    // its own field.
    EXPECT_EQ(screen.lines[1].speaker, 77);
    EXPECT_EQ(screen.lines[1].channel, 1);
    EXPECT_EQ(screen.lines[1].extra2, static_cast<std::int32_t>(lstplayer_test_Player));
}

TEST_F(LstPlayerTest, ControlMessagesReachTheActorsTheyName) {
    auto* actor = new lstplayer_test_Actor(world_->GetContext(), 903);
    ASSERT_TRUE(world_->AddActor(actor));
    LSTPLAYER* player = Spawn({100, 0, 50});
    ASSERT_NE(player, nullptr);

    Deliver(lstplayer_test_Control(29, lstplayer_test_U32(903)));
    EXPECT_EQ(actor->Count(5), 1);
    // The payload is five bytes, a 32-bit id and one byte, but the actor receives two 32-bit
    // numbers: the player's id and the byte widened to 4.
    Bytes steer = lstplayer_test_U32(903);
    steer.push_back(4);
    Deliver(lstplayer_test_Control(33, steer));
    EXPECT_EQ(actor->First(36), (Bytes{5, 0, 0, 0, 4, 0, 0, 0}));
    Deliver(lstplayer_test_Control(29, lstplayer_test_U32(904)));  // nobody: nothing
    EXPECT_EQ(actor->Count(5), 1);

    // Leaving a seat at a packed place: the seat is told, place and target follow.
    Deliver(lstplayer_test_Compact(0x80, {}, {}, 0, 903, 3));
    ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    Bytes leave;
    // Coordinates are packed in whole units around 32768: 40 becomes 32808 and -60 becomes 32708,
    // so negative places fit in an unsigned field.
    for (std::uint16_t v : {std::uint16_t(32768 + 40), std::uint16_t(32768 + 2), std::uint16_t(32768 - 60)})
        lstplayer_test_Append(leave, v);
    // The pitch byte counts steps of two degrees from 128: (133 - 128) * 2 = 10. The yaw below has
    // 64 steps to a degree: (38528 - 32768) / 64 = 90.
    leave.push_back(128 + 5);                                     // pitch 10
    lstplayer_test_Append<std::uint16_t>(leave, 32768 + 64 * 90);  // yaw 90
    Deliver(lstplayer_test_Control(34, leave));
    ASSERT_EQ(actor->Count(146), 1);
    const Bytes left = actor->First(146);
    ASSERT_EQ(left.size(), 32u);
    EXPECT_EQ(left[0], 5);
    EXPECT_EQ(left[4], 3);
    EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    EXPECT_FLOAT_EQ(player->GetPosition().X, 40.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, -60.0f);
    // The target has to move along with the position, or the player would at once slide back to
    // where it was last expected.
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 40.0f);
    EXPECT_FLOAT_EQ(player->GetPitch(), 10.0f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 90.0f);
    Deliver(lstplayer_test_Control(34, leave));
    EXPECT_EQ(actor->Count(146), 1) << "not seated any more";

    Deliver(lstplayer_test_Control(60, Bytes{1}));
    EXPECT_TRUE(player->GetFadeState() & PlayerFade::Sparks);
}

// Derived from the player, it builds the shared player part itself.
class lstplayer_test_Dying : public LSTPLAYER {
public:
    // BASEPLAYER is a virtual base, so the most derived class constructs it and the call inside
    // LSTPLAYER's own constructor is skipped. Without naming it here its default constructor would
    // be wanted instead.
    lstplayer_test_Dying(HOSTCONTEXT* context, std::uint32_t id)
        : BASEPLAYER(context, LSTPLAYER::NetworkClass), LSTPLAYER(context, id, STANDINRECORD{}, 0.0f, 0) {}
    void Die(DAMAGEINFO* killer) override {
        // Recorded before the real Die runs. A death without damage information, and one whose
        // applier is unknown, both leave a null entry; the size of the list tells how often Die
        // was called.
        killers.push_back(killer ? killer->Applier : nullptr);
        LSTPLAYER::Die(killer);
    }
    std::vector<BASEWORLDACTOR*> killers;
};

TEST_F(LstPlayerTest, AKilledMessageKillsOnceWithItsKillerAndNotTheDead) {
    auto* killer = new lstplayer_test_Actor(world_->GetContext(), 902);
    ASSERT_TRUE(world_->AddActor(killer));
    // Put into the world under number 5 by hand, so the kill message finds this class. With Spawn
    // the world would make an ordinary LSTPLAYER, whose Die leaves no record.
    auto* player = new lstplayer_test_Dying(world_->GetContext(), lstplayer_test_Player);
    ASSERT_TRUE(world_->AddActor(player));
    ASSERT_EQ(world_->GetActor(902), killer);
    ASSERT_TRUE(player->killers.empty());
    Deliver(lstplayer_test_Control(22, lstplayer_test_U32(902)));
    ASSERT_EQ(player->killers.size(), 1u);
    EXPECT_EQ(player->killers[0], killer);
    EXPECT_TRUE(player->IsDead());
    // Names an actor that does not exist, but the player is dead already and Die must not be
    // called again for anyone.
    Deliver(lstplayer_test_Control(22, lstplayer_test_U32(777)));
    EXPECT_EQ(player->killers.size(), 1u) << "already dead";
}

// ---- status values

TEST_F(LstPlayerTest, StatusGainsAboveFourFromAKnownValueShowAFloatingNumber) {
    LSTPLAYER* player = Spawn({10, 0, 20});
    ASSERT_NE(player, nullptr);
    // Only A changes from call to call; B stays 3 so that it cannot play a part in what is shown.
    auto status = [&](std::uint16_t a) {
        Bytes payload;
        lstplayer_test_Append<std::uint16_t>(payload, a);
        lstplayer_test_Append<std::uint16_t>(payload, 3);
        Deliver(lstplayer_test_Control(48, payload));
    };
    float clock = 10.0f;
    At(*player, clock);
    status(100);
    EXPECT_EQ(player->GetShownStatusA(), 100);
    EXPECT_TRUE(hud_.commands.empty()) << "from -1 nothing is shown";

    clock += 6.0f;
    At(*player, clock);
    status(104);
    EXPECT_EQ(player->GetShownStatusA(), 104) << "remembered though not shown";
    EXPECT_TRUE(hud_.commands.empty()) << "a gain of 4 is no news";

    clock += 1.0f;
    At(*player, clock);
    // A gain of 16 would be enough, but only one second has passed. The remembered value stays at
    // 104, so the gain is not lost: it is part of the next number.
    status(120);
    EXPECT_EQ(player->GetShownStatusA(), 104) << "within setting 315's interval";

    clock += 6.0f;
    At(*player, clock);
    status(125);
    ASSERT_EQ(hud_.commands.size(), 1u);
    EXPECT_EQ(hud_.commands[0].first, LSTFLOATINGNUMBER::HudMessage);
    ASSERT_EQ(hud_.commands[0].second.size(), LSTFLOATINGNUMBER::Size);
    const BYTE* n = hud_.commands[0].second.data();
    // Counted from the last remembered value, not from the last one received: 125 - 104 = 21, not
    // 5.
    EXPECT_EQ(lstplayer_test_Get<std::int32_t>(n + 12), 21) << "the gain as the HUD's 32-bit integer";
    EXPECT_FLOAT_EQ(lstplayer_test_Get<float>(n + 0), 10.0f);
    EXPECT_EQ(n[18], 0);

    // Damage numbers share the record: the float amount and the flags.
    Bytes hit;
    // The payload is the amount as a float, four single bytes and the new status A as 32 bits,
    // twelve bytes together.
    lstplayer_test_Append<float>(hit, -12.5f);
    hit.insert(hit.end(), {1, 0, 0, 3});
    lstplayer_test_Append<std::uint32_t>(hit, 90);
    Deliver(lstplayer_test_Control(80, hit));
    ASSERT_EQ(hud_.commands.size(), 2u);
    const BYTE* d = hud_.commands[1].second.data();
    // Halves are rounded away from zero, -12.5 to -13. Cutting off the fraction would give -12.
    EXPECT_EQ(lstplayer_test_Get<std::int32_t>(d + 12), -13) << "the HUD reads an integer, not the float's bits";
    EXPECT_EQ(d[16], 1);
    EXPECT_EQ(d[17], 0);
    EXPECT_EQ(d[18], 3);
    EXPECT_EQ(player->GetStatusA(), 90);

    // Amounts beyond the 32-bit range are held at its end.
    for (const float amount : {-1.0e30f, -std::numeric_limits<float>::infinity()}) {
        Bytes huge;
        lstplayer_test_Append<float>(huge, amount);
        huge.insert(huge.end(), {0, 0, 0, 1});
        // The status stays at 90, so no gain is shown beside the damage and exactly one command is
        // added.
        lstplayer_test_Append<std::uint32_t>(huge, 90);
        const std::size_t before = hud_.commands.size();
        Deliver(lstplayer_test_Control(80, huge));
        ASSERT_EQ(hud_.commands.size(), before + 1) << amount;
        EXPECT_EQ(lstplayer_test_Get<std::int32_t>(hud_.commands.back().second.data() + 12),
                  std::numeric_limits<std::int32_t>::min())
            << amount;
    }
}

TEST_F(LstPlayerTest, StatusRequestsKeepTheirIntervals) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    Requests(1);  // the information request
    std::int32_t values[2];
    LSTSTATUSRECORD record;
    struct Step {
        float time;
        int requests63, requests88;
    };
    // Request 63 at most every 0.5 s of the clock, request 88 every 0.75 s.
    const Step steps[] = {{1.0f, 1, 1}, {1.4f, 0, 0}, {1.6f, 1, 0}, {1.76f, 0, 1}, {2.0f, 0, 0}, {2.6f, 1, 1}};
    for (const Step& s : steps) {
        At(*player, s.time);
        ASSERT_EQ(Ask(*player, 48, values, sizeof values), 1);
        ASSERT_EQ(Ask(*player, 66, &record, sizeof record), 1);
        // Waiting for the exact number would not find one too many; the short extra wait inside
        // Requests does.
        const std::vector<Bytes> sent = Requests(static_cast<std::size_t>(s.requests63 + s.requests88));
        EXPECT_EQ(CountRequests(sent, 63), s.requests63) << s.time;
        EXPECT_EQ(CountRequests(sent, 88), s.requests88) << s.time;
        for (const Bytes& r : sent)
            if (r.size() == 6) {
                EXPECT_EQ(lstplayer_test_Get<std::uint32_t>(r.data() + 1), lstplayer_test_Player);
            }
    }
}

// [88]: A, B, C, count, (byte 10), byte length, (byte 12), entries
Bytes lstplayer_test_Entries(const std::vector<std::array<std::uint16_t, 3>>& entries, BYTE count, BYTE length) {
    // Count and length are given apart from the entries, so that a test can claim more than it
    // sends.
    Bytes payload;
    lstplayer_test_Append<std::uint16_t>(payload, 11);
    lstplayer_test_Append<std::uint16_t>(payload, 22);
    payload.insert(payload.end(), {33, count, 0, length, 0});
    for (const auto& e : entries) {  // item, kind, duration
        // Sixteen bytes, zero except for the item at 4, the kind at 6 and the duration at 10, each
        // 16 bits wide.
        Bytes entry(16, 0);
        std::memcpy(entry.data() + 4, &e[0], 2);
        std::memcpy(entry.data() + 6, &e[1], 2);
        std::memcpy(entry.data() + 10, &e[2], 2);
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return lstplayer_test_Control(88, payload);
}

TEST_F(LstPlayerTest, StatusEntriesRunOutByTheirDuration) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    Deliver(lstplayer_test_Entries({{2301, 1, 0}, {2341, 1, 1}}, 2, 32));
    ASSERT_EQ(player->GetStatusRecord().entries.size(), 2u);
    Requests(1);  // the information request
    At(*player, 2.0f);
    LSTSTATUSRECORD record;
    // Entries are sorted out by the clock when the record is asked for. The answer comes from what
    // the player already has, and the same call sends request 88 for newer values.
    ASSERT_EQ(Ask(*player, 66, &record, sizeof record), 1);
    EXPECT_EQ(record.statusA, 11);
    EXPECT_EQ(record.statusB, 22);
    EXPECT_EQ(record.statusC, 33);
    ASSERT_EQ(record.entries.size(), 1u) << "duration 0 is gone after 2 s, duration 1 is not";
    EXPECT_EQ(record.entries[0].ItemId(), 2341);
    // Only item 2341 is left to summarize, and it sets byte 5. The summary has to be made after
    // the expired entry is gone.
    EXPECT_EQ(record.summary, (std::array<BYTE, 8>{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(CountRequests(Requests(1), 88), 1);
}

TEST_F(LstPlayerTest, AnEntryListTakesAtMostSixteenEntriesOfTheBytesThatCame) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    // 255 entries and 255 bytes claimed, one entry sent.
    Deliver(lstplayer_test_Entries({{2301, 9, 4}}, 255, 255));
    const auto& entries = player->GetStatusRecord().entries;
    // The claimed count is cut to the limit, and the list is filled up to it with zero entries
    // where the message has no bytes. Reading on for the claimed 255 would go beyond the buffer.
    ASSERT_EQ(entries.size(), LSTPLAYER::MaxStatusEntries);
    EXPECT_EQ(entries[0].ItemId(), 2301);
    EXPECT_EQ(entries[1].ItemId(), 0) << "nothing beyond the message";
}

TEST(LstPlayerSummary, EntriesSummarizeIntoFlagsAndACount) {
    // Sets only what the summary looks at: the item at 4, the kind at 6 and the source at 8. The
    // duration is left alone, as running out is not decided here.
    auto entry = [](std::uint16_t item, std::uint16_t kind, BYTE source = 0) {
        LSTSTATUSENTRY e;
        std::memcpy(e.bytes.data() + 4, &item, 2);
        std::memcpy(e.bytes.data() + 6, &kind, 2);
        e.bytes[8] = source;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<LSTSTATUSENTRY> entries;
        std::array<BYTE, 8> bytes;
        std::uint32_t count;
    };
    // The rows work in pairs. Kinds 4033, 4034 and 4031 once each set nothing, while 4033 to 4036
    // together set bytes 0 and 1. Kind 4041 counts by itself, but not on item 2806, which sets
    // bytes instead; in the last row kind 4013 sets byte 0, so its source 1 is not counted either.
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"item 2806 sets all three", {entry(2806, 4041)}, {1, 1, 1, 0, 0, 0, 0, 0}, 0},
        {"kinds that set", {entry(1, 4013), entry(1, 4012), entry(1, 4009)}, {1, 1, 1, 0, 0, 0, 0, 0}, 0},
        {"one of a counted kind is not enough", {entry(1, 4033), entry(1, 4034), entry(1, 4031)}, {}, 0},
        {"two of them are", {entry(1, 4033), entry(1, 4036), entry(1, 4035), entry(1, 4034)}, {1, 1, 0, 0, 0, 0, 0, 0}, 0},
        {"item ranges", {entry(2380, 1), entry(2320, 1), entry(2352, 1)}, {0, 0, 0, 1, 1, 1, 0, 0}, 0},
        {"kind 4041 and sources 1 and 2 count", {entry(1, 4041), entry(1, 1, 1), entry(1, 1, 2), entry(1, 1, 3)}, {}, 3},
        {"a kind that sets is not counted", {entry(2390, 4013, 1)}, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const LSTPLAYER::STATUSSUMMARY s = LSTPLAYER::SummarizeStatusEntries(c.entries);
        EXPECT_EQ(s.bytes, c.bytes) << c.name;
        EXPECT_EQ(s.count, c.count) << c.name;
    }
}

// ---- appearance, weapon, effects

TEST_F(LstPlayerTest, TheReplicatedStateGivesTheWeaponItsAimAndTheEffects) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    PLAYERAPPMGR state;
    // The value packs more than the id: 1 | (2 << 13) is 16385, and the player must take only the
    // low bits, giving weapon 1. A float holds whole numbers of this size exactly.
    state.SetValue(PlayerApp::ValueWeapon, static_cast<float>(lstplayer_test_Pistol | (2 << 13)));
    state.SetValue(1, 150.0f);
    state.SetValue(3, 200.0f);
    state.SetValue(4, 32.0f);
    // Six bytes to an effect: one for the type, one for the level, two for the source and two for
    // the key, low byte first. The first reads type 7, level 16, source 5, key 1.
    const BYTE effects[] = {7, 16, 5, 0, 1, 0, 9, 8, 5, 4, 2, 0};  // {type, level, source, key}
    state.SetBlob(PlayerApp::BlobEffects, effects, sizeof effects);
    const BYTE group[] = {0x35, 0x12, 0, 0};
    state.SetBlob(PlayerApp::BlobGroup, group, sizeof group);
    Deliver(lstplayer_test_Info(state, 1));
    // Run by hand because no frame passes in this test; delivering the state alone is not relied
    // on to change weapon or effects.
    player->ApplyAppearance();

    EXPECT_EQ(player->GetWeaponId(), lstplayer_test_Pistol);
    auto* weapon = dynamic_cast<testsupport::Watched<PISTOL>*>(player->GetWeapon());
    ASSERT_NE(weapon, nullptr);
    const testsupport::WatchedCall* aim = nullptr;
    // Runs through all calls without stopping, so aim ends up as the last one, which holds the
    // values now in force.
    for (const auto& call : weapon->Calls())
        if (call.op == testsupport::WatchedCall::Op::Message && call.code == WeaponMessage::Aim) aim = &call;
    ASSERT_NE(aim, nullptr);
    ASSERT_EQ(aim->data.size(), 32u);
    const BYTE* a = reinterpret_cast<const BYTE*>(aim->data.data());
    // The aim holds percentages turned into factors: 100 / 32 = 3.125, and further on 100 / 200 =
    // 0.5 and 200 / 100 = 2.
    EXPECT_FLOAT_EQ(lstplayer_test_Get<float>(a + 0), 3.125f);
    EXPECT_FLOAT_EQ(lstplayer_test_Get<float>(a + 20), 0.5f);
    EXPECT_FLOAT_EQ(lstplayer_test_Get<float>(a + 24), 2.0f);
    // The pistol took them as its damage and range modifiers.
    EXPECT_FLOAT_EQ(weapon->GetActionMods()[0], 3.125f);
    EXPECT_FLOAT_EQ(weapon->GetActionMods()[5], 0.5f);
    EXPECT_FLOAT_EQ(player->GetJumpFactor(), 1.5f);
    // The group reads as 0x1235, low byte first. The lowest four bits give 5 and the rest 0x123.
    EXPECT_EQ(player->GetInfoHigh(), 0x1235u >> 4);
    EXPECT_EQ(player->GetInfoLow(), 0x5u);

    ASSERT_EQ(player->GetTempEffectCount(), 2u);
    PLAYERTEMPEFFECT* seven = player->FindTempEffect(7);
    ASSERT_NE(seven, nullptr);
    // Twice the level of 16. After the raise to level 40 the same effect must show 80.
    EXPECT_FLOAT_EQ(seven->Strength, 32.0f);
    EXPECT_EQ(seven->ApplierID, 5u);
    EXPECT_EQ(seven->WeaponID, 1);

    // Raised by a higher level, the other one gone with its record.
    const BYTE raised[] = {7, 40, 5, 0, 1, 0};
    state.SetBlob(PlayerApp::BlobEffects, raised, sizeof raised);
    Deliver(lstplayer_test_Info(state, 1));
    player->ApplyAppearance();
    ASSERT_EQ(player->GetTempEffectCount(), 1u);
    EXPECT_FLOAT_EQ(player->FindTempEffect(7)->Strength, 80.0f);
    EXPECT_EQ(player->FindTempEffect(9), nullptr);

    // A weapon message from the server reaches the weapon; value 0 empties the hand.
    state.SetBlob(PlayerApp::BlobEffects, nullptr, 0);
    state.SetValue(PlayerApp::ValueWeapon, 0.0f);
    Deliver(lstplayer_test_Info(state, 1));
    player->ApplyAppearance();
    EXPECT_EQ(player->GetTempEffectCount(), 0u);
    EXPECT_EQ(player->GetWeapon(), nullptr);
    EXPECT_EQ(player->GetWeaponId(), 0);
}

// A mirror's effects come from the replicated list: twice the level, never running out.
// They are drawn, but only the server's player ticks and pulses, so the mirror's poison
// never deals damage and its sphere never pulses.
TEST_F(LstPlayerTest, TheMirrorsEffectsFromTheReplicatedListDrawAndNeverDealDamage) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    PLAYERAPPMGR state;
    const BYTE effects[] = {1, 20, 5, 0, 1, 0, 9, 8, 5, 0, 2, 0};  // {type, level, source, key}
    state.SetBlob(PlayerApp::BlobEffects, effects, sizeof effects);
    Deliver(lstplayer_test_Info(state, 1));
    player->ApplyAppearance();
    auto* poison = dynamic_cast<DAMAGEOVERTIMETEMPEFFECTBASE*>(player->FindTempEffect(1));
    auto* sphere = dynamic_cast<SPHEREEFFECT*>(player->FindTempEffect(9));
    ASSERT_NE(poison, nullptr);
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(poison->Strength, 40.0f);
    EXPECT_FLOAT_EQ(poison->Duration, -0.1f);
    float time = 0.0f;
    // 600 frames of 0.02 s make 12 s, longer than both the poison's 2 s and the sphere's 10 s
    // timer. Either would have run down if the mirror counted it.
    for (int frame = 0; frame < 600; ++frame, time += 0.02f) {
        player->Update(time, 0.02f);
        player->UpdateTempEffectGfx(time, 0.02f);
    }
    ASSERT_EQ(player->GetTempEffectCount(), 2u) << "none runs out";
    // Compared exactly, not approximately, because the timer must not have been touched at all.
    EXPECT_EQ(poison->PulseTimer, 2.0f) << "no tick";
    EXPECT_EQ(sphere->PulseTimer, 10.0f) << "no pulse";
    EXPECT_NE(poison->DrawTimer, 0.25f) << "drawn";
}

TEST_F(LstPlayerTest, AShotIsReplayedWithTheWeaponInHandAndTheEndOfTheRunFreesEveryWeapon) {
    // Counted before the player exists, so the later checks measure only the weapons this test
    // makes.
    const std::int64_t alive = testsupport::WeaponWatch::Alive();
    LSTPLAYER* player = Spawn({10, 0, 20});
    ASSERT_NE(player, nullptr);
    PLAYERAPPMGR state;
    for (std::uint16_t weapon : {lstplayer_test_Pistol, std::uint16_t{2}}) {
        state.SetValue(PlayerApp::ValueWeapon, weapon);
        Deliver(lstplayer_test_Info(state, 1));
        player->ApplyAppearance();
    }
    ASSERT_EQ(player->GetWeaponId(), 2);
    EXPECT_EQ(testsupport::WeaponWatch::Alive(), alive + 2) << "one in hand, one put away";

    // Sixteen bytes in this order: weapon id, target, aim quality in hundredths, flag, seed and
    // time. The 50 arrives at the weapon as 0.5.
    Bytes shot;
    lstplayer_test_Append<std::uint16_t>(shot, 2);
    lstplayer_test_Append<std::uint32_t>(shot, 0xCAFE);
    shot.insert(shot.end(), {50, 7});
    lstplayer_test_Append<std::uint32_t>(shot, 1234);
    lstplayer_test_Append<float>(shot, 3.5f);
    Deliver(lstplayer_test_Control(1, shot));
    auto* weapon = dynamic_cast<testsupport::Watched<RIFLE>*>(player->GetWeapon());
    ASSERT_NE(weapon, nullptr);
    const testsupport::WatchedCall* fired = weapon->Last(testsupport::WatchedCall::Op::Shoot);
    ASSERT_NE(fired, nullptr);
    EXPECT_FLOAT_EQ(fired->shot.time, 3.5f);
    EXPECT_EQ(fired->shot.target, 0xCAFEu);
    EXPECT_EQ(fired->shot.flag, 7);
    EXPECT_FLOAT_EQ(fired->shot.aimQuality, 0.5f);
    EXPECT_EQ(fired->shot.mode, 8);
    EXPECT_EQ(fired->shot.seed, 1234u);
    // The player works the spread out itself, as the message does not carry it, so only its range
    // is fixed here.
    EXPECT_GE(fired->shot.spread, 20.0f);
    EXPECT_LT(fired->shot.spread, 60.0f);
    EXPECT_GT(fired->shot.origin.Y, player->GetPosition().Y) << "from the eyes";
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::Shot);

    // A shot with another weapon's id is not this weapon's.
    shot[0] = 1;
    Deliver(lstplayer_test_Control(1, shot));
    EXPECT_EQ(weapon->Count(testsupport::WatchedCall::Op::Shoot), 1u);

    std::uint32_t ms = 1000;
    for (int frame = 0; frame < 5; ++frame) world_->Frame(ms += 20);
    // Both pointers are cleared before the world goes, so nothing can reach it during or after its
    // destruction. It is destroyed here and not in TearDown, because the count of living weapons
    // has to be checked inside the test.
    sessions_.clientContext.worldManager = nullptr;
    screen_.world = nullptr;
    world_.reset();
    EXPECT_EQ(testsupport::WeaponWatch::Alive(), alive);
}

// Behind a slow frame the server's messages come in one receive: the weapon change of the
// replicated state and the shot made with that weapon a moment later are taken in the same
// frame, and the shot is the new weapon's all the same.
TEST_F(LstPlayerTest, AShotTakenInTheSameFrameAsItsWeaponChangeIsReplayedWithThatWeapon) {
    LSTPLAYER* player = Spawn({10, 0, 20});
    ASSERT_NE(player, nullptr);
    PLAYERAPPMGR state;
    Deliver(lstplayer_test_Info(state, 1));
    player->ApplyAppearance();
    ASSERT_EQ(player->GetWeaponId(), 0);

    // A fresh manager with one value set, so WriteChanges writes that change alone and the message
    // is an update, not the full state.
    PLAYERAPPMGR change;
    change.SetValue(PlayerApp::ValueWeapon, lstplayer_test_Pistol);
    std::vector<std::byte> changes;
    change.WriteChanges(changes);
    Bytes changed{37};
    lstplayer_test_Append<std::uint16_t>(changed, lstplayer_test_Player);
    for (std::byte b : changes) changed.push_back(static_cast<BYTE>(b));
    Bytes shot;
    lstplayer_test_Append<std::uint16_t>(shot, lstplayer_test_Pistol);
    lstplayer_test_Append<std::uint32_t>(shot, 0);
    shot.insert(shot.end(), {50, 0});
    lstplayer_test_Append<std::uint32_t>(shot, 12345);
    lstplayer_test_Append<float>(shot, 1.0f);
    // Both go out in one call and ApplyAppearance is not run between or after them. The shot
    // itself must bring the pending weapon into the hand, otherwise it would be compared with an
    // empty hand and dropped.
    Deliver({changed, lstplayer_test_Control(1, shot)});

    EXPECT_EQ(player->GetWeaponId(), lstplayer_test_Pistol);
    auto* weapon = dynamic_cast<testsupport::Watched<PISTOL>*>(player->GetWeapon());
    ASSERT_NE(weapon, nullptr) << "the pistol in hand";
    EXPECT_EQ(weapon->Count(testsupport::WatchedCall::Op::Shoot), 1u) << "the shot replayed";
    EXPECT_TRUE(player->GetStateFlags() & PlayerState::Shot);
}

// ---- what does not fit

TEST_F(LstPlayerTest, TruncatedMessagesChangeNothingTheyDoNotHold) {
    LSTPLAYER* player = Spawn({100, 0, 50});
    ASSERT_NE(player, nullptr);
    struct Case {
        const char* name;
        Bytes full;
    };
    const Case cases[] = {
        {"compact position", lstplayer_test_Compact(0x07, {1, 2, 3})},
        {"compact angles", lstplayer_test_Compact(0x18, {}, {1, 2, 3})},
        {"compact seat", lstplayer_test_Compact(0xBF, {1, 2, 3}, {4, 5, 6}, 7, 900, 1)},
        {"shot", lstplayer_test_Control(1, Bytes(16, 0))},
        {"item", lstplayer_test_Control(17, Bytes(8, 0))},
        {"kill", lstplayer_test_Control(22, lstplayer_test_U32(1))},
        {"status", lstplayer_test_Control(48, Bytes{9, 0, 9, 0})},
        {"damage number", lstplayer_test_Control(80, Bytes(12, 1))},
    };
    for (const Case& c : cases) {
        // Tries every length from one byte to one short of the whole. Cuts inside the head matter
        // as much as cuts inside the payload, since the mask or the sub-type may be missing.
        for (std::size_t size = 1; size < c.full.size(); ++size) {
            Bytes cut(c.full.begin(), c.full.begin() + static_cast<std::ptrdiff_t>(size));
            NETMESSAGE message{static_cast<std::int32_t>(cut.size()), cut.data(), 1};
            // Called directly, because over the network the answer would be lost and a refusal
            // could only be guessed from the log.
            EXPECT_FALSE(player->OnUpdateMessage(&message)) << c.name << " " << size;
        }
    }
    // The cut messages carried other positions, a kill and new status values. Everything still at
    // its starting value shows that no part was taken before the length was checked.
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 100.0f);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->GetStatusA(), -1);
    EXPECT_TRUE(hud_.commands.empty());
    EXPECT_GT(ErrorLines("LSTPLAYER : Move Message corrupted"), 0);
}

TEST_F(LstPlayerTest, RemovalFadesOutAndTheHeightIsTheTargetsTwice) {
    LSTPLAYER* player = Spawn();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Ask(*player, 8007, nullptr, 0), 1);
    // Both bits must be set together: the player fades out first and is disabled afterwards, so
    // removal does not make it vanish at once.
    EXPECT_EQ(player->GetFadeState() & (PlayerFade::Out | PlayerFade::Disable), PlayerFade::Out | PlayerFade::Disable);
    EXPECT_FLOAT_EQ(player->GetFadeTime(), 1.5f);
    // Message 31 fills two floats. The second is expected to be 0.1, whatever the eye height is.
    float height[2] = {};
    EXPECT_EQ(Ask(*player, 31, height, 8), 1);
    EXPECT_FLOAT_EQ(height[0], player->GetTargetState().eyeHeight * 2.0f);
    EXPECT_FLOAT_EQ(height[1], 0.1f);
}

}  // namespace
