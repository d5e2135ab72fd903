// The world client's NetHost link: the login's bytes, every NetHost message kind, the
// chat channels with their relations, and on the real path a station link from the
// client to a peer on 127.0.0.1: what arrives there, what the client makes of the
// peer's answers, the lost link and the time-outs under the fake clock.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "host/errorlog_local.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "iface/hudchatmsgdata.h"
#include "net/connectionmgr.h"
#include "net/scramble.h"
#include "net/srvnetmgr.h"
#include "platform/testing.h"
#include "tests/kelvara/worldclienttest.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fake_clock.h"
#include "tests/support/linkpeer.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/standinplayer.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/winsocktest.h"
#include "worldactor/player/ctrlactor.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldclientnethosttest {

using Bytes = std::vector<BYTE>;
using testsupport::LinkPeer;

void PutU16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

// Writes the lowest byte first whatever the host's byte order, so 0x04030201 goes out as 01 02 03
// 04. An address of 0x0100007f therefore gives 7f 00 00 01, which is 127.0.0.1.
void PutU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// Adds neither a length nor a NUL. Rejected and WorldName append the NUL themselves, and Chat puts
// the length of the name in its header instead.
void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The text starts at byte 3 and ends with a NUL. The case table also has a hand-written message
// that stops after the reason, to show that the client copes without both.
Bytes Rejected(BYTE reason, const std::string& text) {
    Bytes out{131, 3, reason};
    PutText(out, text);
    out.push_back(0);
    return out;
}

// The last eight bytes of an accepted message. The values all differ, so a token read from the
// wrong offset or in the wrong order cannot compare equal.
const Bytes kToken{0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};

// 28 bytes: client id at 2, character id at 6, IP at 10, port at 14, two zero bytes at 18 and the
// token at 20. The port takes four bytes here, like the other numbers.
Bytes Accepted(std::uint32_t client, std::uint32_t character, std::uint32_t ip, std::uint32_t port) {
    Bytes out{131, 5};
    PutU32(out, client);
    PutU32(out, character);
    PutU32(out, ip);
    PutU32(out, port);
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), kToken.begin(), kToken.end());
    return out;
}

// The name starts at byte 14, after three 32-bit numbers, and ends with a NUL. The client keeps a
// and b as worldValues[0] and worldValues[1].
Bytes WorldName(std::uint32_t world, std::uint32_t a, std::uint32_t b, const std::string& name) {
    Bytes out{131, 12};
    PutU32(out, world);
    PutU32(out, a);
    PutU32(out, b);
    PutText(out, name);
    out.push_back(0);
    return out;
}

// The header is nine bytes: the sender at 2, the length of the name at 6, the channel at 7 and the
// faction at 8. The name follows at 9 and the text fills the rest. Neither has a NUL, so the
// length byte alone tells where the text begins; for "Rin" it is 3 and the text starts at 12.
Bytes Chat(std::uint32_t sender, BYTE channel, BYTE faction, const std::string& name, const std::string& text) {
    Bytes out{131, 23};
    PutU32(out, sender);
    out.push_back(static_cast<BYTE>(name.size()));
    out.push_back(channel);
    out.push_back(faction);
    PutText(out, name);
    PutText(out, text);
    return out;
}

Bytes NameQuery(std::uint32_t player) {
    Bytes out{131, 24, 1};
    PutU32(out, player);
    return out;
}

// The header is 14 bytes, with the sub type at 6 and the length at 10. The length is a parameter
// of its own and is not taken from data, so that a test can state a length that does not match
// what follows.
Bytes Control(BYTE subType, std::uint32_t length, const Bytes& data) {
    Bytes out{131, 136, 0, 0, 0, 0, subType, 0, 0, 0};
    PutU32(out, length);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Works on its own copy, so the caller's message stays whole. by must not exceed the size, or the
// unsigned subtraction wraps and resize asks for a huge vector.
Bytes Shorter(Bytes bytes, std::size_t by = 1) {
    bytes.resize(bytes.size() - by);
    return bytes;
}

// The controlled player: it answers the faction query, the name query and the seat
// question as told and writes down its HUD texts and the control messages it gets.
class NetHostPlayer : public testsupport::QuietCtrlPlayer {
public:
    using QuietCtrlPlayer::QuietCtrlPlayer;

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The payload size tells the two forms of WAMSG_QUERY apart. In the 8-byte form the query
        // number is the 16-bit value at the start and the answer goes into the four bytes at
        // offset 4. A return of 0 means unanswered and leaves the buffer as it was.
        if (code == WAMSG_QUERY && size == 8 && data) {
            std::uint16_t query = 0;
            std::memcpy(&query, data, sizeof query);
            if (query != 101 || !answersFaction) return 0;
            std::memcpy(static_cast<BYTE*>(data) + 4, &faction, sizeof faction);
            return 1;
        }
        // The 16-byte form holds a 32-bit query number, the player asked about at offset 4 and, at
        // offset 8, room for a pointer to the name.
        if (code == WAMSG_QUERY && size == 16 && data) {
            std::int32_t query = 0;
            std::uint32_t who = 0;
            std::memcpy(&query, data, sizeof query);
            std::memcpy(&who, static_cast<BYTE*>(data) + 4, sizeof who);
            // Noted before the query number and the name are checked, so a question that gets no
            // answer still shows up in askedNames.
            askedNames.push_back(who);
            const auto found = names.find(who);
            if (query != 170 || found == names.end()) return 0;
            const char* name = found->second.c_str();
            // Hands out a pointer into the names map, not a copy. It stays valid until that entry
            // is changed or removed, so a test fills names before it sends the message.
            std::memcpy(static_cast<BYTE*>(data) + 8, &name, sizeof name);
            return 1;
        }
        // Without a seat the condition fails and the message goes on to the base class, like any
        // other message this player does not know.
        if (code == 8026 && size == 8 && data && seat) {
            std::memcpy(data, &seat, sizeof seat);
            return 1;
        }
        if (code == WAMSG_HUDTEXT && size == static_cast<std::int32_t>(sizeof(HUDTEXTRECORD)) && data) {
            HUDTEXTRECORD record;
            std::memcpy(&record, data, sizeof record);
            // The text is copied because the record carries just a pointer. A null pointer becomes
            // "(null)", since building a std::string from null is undefined.
            hudTexts.emplace_back(record.kind, record.text ? record.text : "(null)");
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    // Keeps the whole message, header included, as a copy of its own, so a test can compare it
    // after the handler has returned.
    bool OnUpdateMessage(NETMESSAGE* message) override {
        controls.emplace_back(message->data, message->data + message->length);
        return true;
    }
    // A message without data is kept with an empty payload, so that its id and its place in the
    // order are still recorded.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        Bytes bytes;
        if (data && size > 0) bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        messages.emplace_back(id, std::move(bytes));
        return true;
    }

    // Set to false, the faction query returns 0, which is how a test makes the client turn to the
    // seat.
    bool answersFaction = true;
    std::uint32_t faction = 0;
    // Not owned. The test must keep the object alive for as long as it sends messages that need
    // the player's faction.
    BASEWORLDACTOR* seat = nullptr;
    std::map<std::uint32_t, std::string> names;
    std::vector<std::uint32_t> askedNames;
    std::vector<std::pair<std::int32_t, std::string>> hudTexts;
    std::vector<Bytes> controls;
    std::vector<std::pair<std::uint32_t, Bytes>> messages;
};

// What a player sits in: it answers the faction query for its rider.
class NetHostSeat : public BASEWORLDACTOR {
public:
    NetHostSeat() : BASEWORLDACTOR(nullptr) {}
    // Looks at the size of the query and not at its number, so it gives the faction to every
    // 8-byte query. The answer goes to offset 4, as in NetHostPlayer.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != WAMSG_QUERY || size != 8 || !data) return 0;
        std::memcpy(static_cast<BYTE*>(data) + 4, &faction, sizeof faction);
        return 1;
    }
    std::uint32_t faction = 0;
};

// Put in place through registry_, so the player the factory makes for a client is a NetHostPlayer.
// Fresh makes one itself when the client comes up without a controlled actor.
constexpr CREATORMAKER kMakers[] = {testsupport::PlayerCreator<22, testsupport::MakeWithId<NetHostPlayer>>};

// One posted chat line with strings of its own, because HUDCHATMSGDATA carries pointers to its
// name and text. relation is the line's CustomChannel.
struct ChatLine {
    std::int32_t speaker;
    std::int32_t channel;
    std::intptr_t relation;
    std::string name;
    std::string text;
};

// The shared opened-up client; it writes down the chat lines posted to it.
class NetHostClient : public worldclienttest::TESTWORLDCLIENT {
public:
    using TESTWORLDCLIENT::TESTWORLDCLIENT;

    // Records the line and then hands it on to the base class, so that recording does not change
    // what the client does with it. The size must match exactly before the bytes are read as a
    // HUDCHATMSGDATA.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == ChatMessage && size == sizeof(HUDCHATMSGDATA) && data) {
            HUDCHATMSGDATA line;
            std::memcpy(&line, data, sizeof line);
            // CustomChannel is cut to 32 bits and widened again with its sign, so that "no
            // relation" reads as -1 and not as 4294967295, whatever the width of the field.
            chats.push_back({line.SpeakerId, line.Channel, static_cast<std::int32_t>(line.CustomChannel), line.Name ? line.Name : "(null)",
                             line.Text ? line.Text : "(null)"});
        }
        return TESTWORLDCLIENT::Receive(id, size, data);
    }
    // The salt the default would use.
    void Salt(BYTE salt[8]) { WORLDCLIENT::MakeSalt(salt); }

    std::vector<ChatLine> chats;
};

// The world client on a working folder with the definitions a test needs (standings
// of factions 3 to 6 towards faction 1, one bonus gameplay setting), a session
// manager that keeps what is sent, a faction table, the two name texts and a
// controlled player that answers as told.
class WorldClientNetHostTest : public testsupport::WinsockTest {
public:  // the tables' checks read the fixture
    static constexpr const char* kUser = "pilot";
    // 14 characters, so 14 bytes in a narrow login and 28 in a wide one. ThePasswordIsNeverLogged
    // searches the logs for it, so it should stay a string that cannot turn up there by chance.
    static constexpr const char* kPassword = "hunter2-secret";

    // The order counts. The folders are set before anything is written to them, the definition
    // files exist before CreateDatabase loads them, and host_ has its pointers before a test
    // builds a client on it.
    void SetUp() override {
        testsupport::WinsockTest::SetUp();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        // The chat tests need standings on both sides of the hostile limit of -32: factions 3 and
        // 4 lie below it, faction 5 misses it by one at -31 and faction 6 is friendly. The second
        // row of faction 6 shows that a standing belongs to a pair and not to a faction alone.
        testfiles::WriteFile(logs_ / "definitions" / "FactionStandings.csv",
                             "EntryId,Enabled,OtherFactionId,Standing\n"
                             "3,1,1,-40\n4,1,1,-50\n5,1,1,-31\n6,1,1,10\n6,1,2,-90\n");
        // Entry 2 is the setting that the update in TheClientHandlesWhatTheNetHostSends raises to
        // 1.5. The announcement of 150% that follows depends on this row.
        testfiles::WriteFile(logs_ / "definitions" / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n2,1,\"XpGain\",1.0\n");
        Def::CreateDatabase();
        texts_ = std::make_unique<TEXTRSCMGR>(&host_);
        // Text 202 is the pattern that a found name is put into, and text 205 is the line for a
        // player without a name.
        const char* found[] = {"Player: %s"};
        const char* missing[] = {"No such player"};
        texts_->AddText(1, found, 202, 6);
        texts_->AddText(1, missing, 205, 6);
        host_.console = &console_;
        host_.sessionManager = &session_;
        host_.texts = host_.englishTexts = texts_.get();
        host_.effectsOn = 0;
        // The client's first world is the engine's empty one.
        manager_.emplace();
        ASSERT_TRUE(manager_->engine().ok());
        host_.engineManager = &*manager_;
        factions_ = std::make_unique<FACTIONTABLE>(&host_);
    }
    // Takes things down in the reverse order of their use: the client goes before its player, its
    // peer and the tables it reads. The host's pointer to the engine manager is cleared before the
    // manager is destroyed, so that it does not dangle.
    void TearDown() override {
        client_.reset();
        ownPlayer_.reset();
        peer_.reset();
        factions_.reset();
        texts_.reset();
        host_.engineManager = nullptr;
        manager_.reset();
        Def::DestroyDatabase();
        // A test may have installed a function that refers to its own local variables. Those are
        // gone by now, so the function must not stay for the next test.
        platform::testing::SetRandomSource(nullptr);
        testsupport::WinsockTest::TearDown();
    }

    // A new client; its player is the one the factory made, or one of the test's own.
    NetHostClient& Fresh(std::uint64_t address = 0) {
        // The old client goes before the player it points to. Every call to Fresh therefore ends
        // the life of the client returned before, and references to it must not be used
        // afterwards.
        client_.reset();
        ownPlayer_.reset();
        WORLDENTRYINFO record{address, kUser, kPassword, 77, 2, nullptr};
        try {
            client_ = std::make_unique<NetHostClient>(&host_, record);
        } catch (const EXCEPTION& e) {
            ADD_FAILURE() << "construction failed: " << e.GetText();
            // Thrown on, because there is no client to return a reference to. The failure above
            // has already recorded the text.
            throw;
        }
        // The fields the NetHost link reads, as the record gives them.
        client_->netHostAddress = address;
        client_->userName = kUser;
        client_->password = kPassword;
        client_->localPort = 0;
        client_->characterSlot = 2;
        // Exactly one of two owners holds the player: the client's own world when the factory made
        // it, or ownPlayer_. Player() finds it through the context in both cases.
        if (!client_->GetContext()->controlledActor) {
            ownPlayer_ = std::make_unique<NetHostPlayer>(client_->GetContext());
            // The low ten bits of 0x1405 are 5, the owner that the control message case expects.
            // The bits above them show that the id really is masked.
            ownPlayer_->SetId(0x1405);
            client_->SetPlayer(ownPlayer_.get());
        }
        return *client_;
    }
    // Needs a client from Fresh whose controlled actor is a NetHostPlayer. With an actor of
    // another type the cast gives null, and this line would dereference it.
    NetHostPlayer& Player() { return *dynamic_cast<NetHostPlayer*>(client_->GetContext()->controlledActor); }

    // The failure's text, or a test failure when the message does not fail the client.
    std::string Fails(const Bytes& message) {
        // The handler takes a pointer to writable bytes, so it gets a copy. The caller's message
        // stays as it was and can still be printed or sent again.
        Bytes copy = message;
        try {
            client_->HandleNetHostMessage(copy.data(), static_cast<std::int32_t>(copy.size()));
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        // Records the failure and returns an empty text. The caller's search for the expected
        // words then fails as well, and the test goes on to its next case.
        ADD_FAILURE() << "did not fail: " << testsupport::HexBytes(message);
        return {};
    }
    void Handle(const Bytes& message) {
        Bytes copy = message;
        try {
            client_->HandleNetHostMessage(copy.data(), static_cast<std::int32_t>(copy.size()));
        } catch (const EXCEPTION& e) {
            ADD_FAILURE() << "failed: " << e.GetText();
        }
    }

    std::string ErrorLog() {
        ResetErrorLog();
        return logs_.ErrorLog();
    }
    std::string InitLog() const { return testfiles::ReadFile(logs_ / "logs" / "Init.Log"); }
    // True when any printed line contains the part, so a test need not know how many lines were
    // printed or in which order.
    bool Printed(const std::string& part) const {
        for (const std::string& line : console_.lines)
            if (Contains(line, part)) return true;
        return false;
    }

    // --- the real path

    // A peer on 127.0.0.1 and a client whose NetHost address it is, connected through
    // the client's own link under the fake clock (its sleeps wait for the peer).
    void Connect(testsupport::LinkPeerOptions options = {}) {
        // A failed ASSERT in here ends Connect and not the test that called it. The tests follow
        // up with an ASSERT on the peer's messages before they go on.
        peer_ = std::make_unique<LinkPeer>(std::move(options));
        ASSERT_TRUE(peer_->IsListening());
        Fresh(peer_->Address());
        // A fixed salt of 5 to 12 makes the login repeatable, so a test can build the same bytes
        // again and compare. Its first byte is small, which keeps the password at one byte per
        // character.
        client_->saltMaker = [](BYTE salt[8]) {
            for (BYTE i = 0; i < 8; ++i) salt[i] = static_cast<BYTE>(5 + i);
        };
        try {
            client_->DoNetHostProxyConnect();
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(client_->netHost, nullptr);
        // Connect returns once the peer has the station registered, so a test can send to the
        // client straight away.
        ASSERT_TRUE(peer_->WaitRegistered());
    }
    // Polls the link as the frame does until done() holds or the client fails (the
    // failure's text is returned); each wait for bytes is bounded in real time.
    std::string PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        // Measured with the real clock, because the client's time-outs run on the fake one.
        // Waiting for the peer here must not use up the time that a test is counting.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            try {
                // The link is processed before done() is asked, so at least one frame runs. A
                // done() that is true at once therefore means "one frame without a failure", and
                // one that stays false means "run until the client fails".
                if (!client_->ProcessNetHost()) return "no link";
            } catch (const EXCEPTION& e) {
                return e.GetText();
            }
            if (done()) return {};
            // Looked up again on each round, since a frame may have changed or dropped the link.
            // The wait of at most 20 ms keeps the loop from spinning while the peer's bytes are
            // under way.
            SRVSTATION* station = client_->netHost ? client_->netHost->FindStation(peer_->Address()) : nullptr;
            if (station && station->socket) WaitReadable(*station->socket, 20);
        }
        // Not empty, so a caller that expects success by comparing with "" fails and shows why.
        return "timed out";
    }

    testsupport::ScopedRegistry registry_{kMakers};
    int awaitedSends_ = 2;  // the peer's opening before a connect goes on
    // While the client sleeps during a connect, the clock waits for the peer to have sent
    // awaitedSends_ times. The test for peer_ covers the time before Connect, when there is no
    // peer to ask.
    testsupport::WaitingClock clock_{[this] { return peer_ && peer_->Sends() >= awaitedSends_; }};
    testfiles::SavedFolders saved_;
    testfiles::RecordingConsole console_;
    testsupport::RecordingSender session_;
    // Starts zeroed, so the members that SetUp does not fill are null or 0. The objects declared
    // below it are built with its address and are destroyed before it.
    HOSTCONTEXT host_{};
    std::optional<testsupport::TestGenMgr> manager_;
    std::unique_ptr<TEXTRSCMGR> texts_;
    std::unique_ptr<FACTIONTABLE> factions_;
    std::unique_ptr<LinkPeer> peer_;
    std::unique_ptr<NetHostPlayer> ownPlayer_;
    // Declared last and so destroyed first, should the fixture go away without TearDown having
    // run.
    std::unique_ptr<NetHostClient> client_;
};

// --- the login

TEST_F(WorldClientNetHostTest, TheLoginPutsThePasswordLengthBeforeTheUserNameLength) {
    NetHostClient& client = Fresh();
    const BYTE salt[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    // Three characters give p = 3 and three scrambled bytes at the end: 'a' + 5 is 'f'. With the
    // 26-byte header and the 6 bytes of the user name the login is 35 bytes long.
    client.password = "abc";
    // Salt 5 is below the wide threshold: each password byte is the salt's first plus the character.
    const Bytes expected{131, 1,                                       // type, kind
                         0x7f, 0x00, 0x00, 0x01,                       // this host, 127.0.0.1
                         0, 0, 0, 0,                                   // local port
                         5, 6, 7, 8, 9, 10, 11, 12,                    // salt
                         2, 0, 0, 0,                                   // character slot
                         3, 0,                                         // p: the scrambled password
                         6, 0,                                         // u: "pilot" and its NUL
                         'p', 'i', 'l', 'o', 't', 0, 'a' + 5, 'b' + 5, 'c' + 5};
    // Only the IP of the address is expected in the login. The port 4711 appears nowhere, and the
    // four bytes for the local port are zero.
    EXPECT_EQ(client.BuildNetHostLogin(MakeAddressValue(0x0100007f, 4711), salt), expected)
        << testsupport::HexBytes(client.BuildNetHostLogin(MakeAddressValue(0x0100007f, 4711), salt));
}

TEST_F(WorldClientNetHostTest, AWideSaltDoublesThePasswordAndItStillDecodes) {
    NetHostClient& client = Fresh();
    const BYTE salt[8] = {0xc8, 1, 2, 3, 4, 5, 6, 7};
    const Bytes login = client.BuildNetHostLogin(0, salt);
    // The password's length comes first, although the user name is the first of the two in the
    // body. Both lengths are 16 bits with the low byte first.
    const std::size_t p = static_cast<std::size_t>(login[22] | login[23] << 8);
    const std::size_t u = static_cast<std::size_t>(login[24] | login[25] << 8);
    ASSERT_EQ(p, 2 * std::strlen(kPassword));
    ASSERT_EQ(u, std::strlen(kUser) + 1);
    ASSERT_EQ(login.size(), 26 + u + p);
    std::string decoded;
    // Two bytes carry one character: the upper half of the first is the value's low nibble and the
    // lower half of the second its high nibble. For 'h', 0x68 + 0xc8 is 0x130 and keeps 0x30, so
    // the nibbles are 0 and 3. Reading back, 0x30 - 0xc8 wraps to 0x68. The other two halves are
    // not looked at.
    for (std::size_t i = 26 + u; i < login.size(); i += 2) {
        const unsigned v = (login[i] >> 4) | (login[i + 1] & 0x0Fu) << 4;
        decoded += static_cast<char>((v - 0xc8u) & 0xFFu);
    }
    EXPECT_EQ(decoded, kPassword);
}

// Two limits apply. The scrambled password may take 100 bytes, which is 100 narrow or 50 wide
// characters, and the whole login may take 250 bytes. A refusal is an empty vector and not a
// shortened login.
TEST_F(WorldClientNetHostTest, WhatDoesNotFitTheLoginIsLeftOutOrRefused) {
    NetHostClient& client = Fresh();
    // The first byte of the salt decides between the narrow and the wide form, so the rest can
    // stay zero.
    const BYTE narrow[8] = {1};
    const BYTE wide[8] = {0xff};
    struct Case {
        const char* what;
        std::size_t user;
        std::size_t password;
        const BYTE* salt;
        std::size_t size;  // 0: refused
    };
    // The sizes add up as header, user name with its NUL, and password. 26 + 124 + 100 is exactly
    // 250, and one more character in the user name makes 251 and is refused.
    const Case cases[] = {
        {"100 password bytes fit", 5, 100, narrow, 26 + 6 + 100},
        {"101 do not: refused, never sent empty", 5, 101, narrow, 0},
        {"50 wide characters fit", 5, 50, wide, 26 + 6 + 100},
        {"51 do not under a wide key", 5, 51, wide, 0},
        {"a login of 250 bytes", 123, 100, narrow, 250},
        {"251 bytes are refused", 124, 100, narrow, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.userName = std::string(c.user, 'u');
        client.password = std::string(c.password, 'p');
        EXPECT_EQ(client.BuildNetHostLogin(0, c.salt).size(), c.size);
    }
    EXPECT_TRUE(Contains(ErrorLog(), "password too long to send"));
}

TEST_F(WorldClientNetHostTest, TheSaltComesFromTheLayersRandomSource) {
    NetHostClient& client = Fresh();
    // The source gives one number for the first draw and another for the second. The expected 1 to
    // 8 shows that the salt takes two 32-bit draws and stores each with its low byte first.
    std::uint32_t next = 0x04030201;
    platform::testing::SetRandomSource([&next] {
        const std::uint32_t value = next;
        next = 0x08070605;
        return value;
    });
    BYTE salt[8] = {};
    client.Salt(salt);
    const Bytes expected{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Bytes(salt, salt + 8), expected);
}

// --- the kinds

TEST_F(WorldClientNetHostTest, EveryKindAsTheNetHostSendsIt) {
    // The longest world name the client takes. The same string with one more character is the
    // first that it refuses.
    const std::string longest(127, 'w');
    struct Case {
        const char* what;
        Bytes message;
        std::string failure;  // empty: the client goes on
        std::function<void(NetHostClient&, WorldClientNetHostTest&)> check;
    };
    // What must still hold after a message without effect, and also after one that failed the
    // client: no state, id, world name or chat line may be left from a message that was refused
    // halfway.
    const auto unchanged = [](NetHostClient& c, WorldClientNetHostTest& t) {
        EXPECT_EQ(c.GetNetHostState(), WORLDCLIENT::NetHostConnecting);
        EXPECT_EQ(c.GetClientId(), 0u);
        EXPECT_TRUE(c.GetWorldFileName().empty());
        EXPECT_FALSE(c.mayChange);
        EXPECT_TRUE(t.Player().controls.empty());
        EXPECT_TRUE(t.Player().hudTexts.empty());
        EXPECT_TRUE(c.chats.empty());
    };
    // A message that is too short changes nothing and leaves a line in the error log, but does not
    // end the client.
    const auto ignored = [unchanged](NetHostClient& c, WorldClientNetHostTest& t) {
        unchanged(c, t);
        EXPECT_TRUE(Contains(t.ErrorLog(), "bytes ignored"));
    };
    Bytes tooShortName = WorldName(9, 0, 0, "");
    tooShortName.pop_back();  // 14 bytes: no name at all

    // Each message gets a client of its own. For a rejection, reasons 1 and 3 give the "Report
    // this" text, and reasons 0 and 2 give the plain one. The text is cut at 400 characters, and
    // since the words before it take 46, 354 of the 600 remain.
    const Case cases[] = {
        {"rejected, reason 1", Rejected(1, "banned"), "Report this ASAP to the ZEQ STAFF! banned!\n",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             EXPECT_TRUE(Contains(t.InitLog(), "Report this ASAP to the ZEQ STAFF! banned!\n"));
         }},
        {"rejected, reason 3", Rejected(3, "x"), "Report this ASAP to the ZEQ STAFF! x!", nullptr},
        {"rejected, reason 2", Rejected(2, "server full"), "WorldClient: Connection rejected by nethost : server full!\n",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             EXPECT_TRUE(Contains(t.InitLog(), "WorldClient: Connection rejected by nethost : server full!\n"));
         }},
        {"rejected, reason 0", Rejected(0, "no"), "WorldClient: Connection rejected by nethost : no!", nullptr},
        {"rejected without a text or its end", Bytes{131, 3, 2}, "WorldClient: Connection rejected by nethost : !",
         nullptr},
        {"rejected with a long text: 400 characters", Rejected(2, std::string(600, 'z')),
         "nethost : " + std::string(400 - 46, 'z'),
         [](NetHostClient&, WorldClientNetHostTest& t) {
             const std::string log = t.InitLog();
             EXPECT_TRUE(Contains(log, "nethost : " + std::string(354, 'z')));
             // One character more than fits must be missing, which together with the line above
             // pins the cut to the exact place.
             EXPECT_FALSE(Contains(log, std::string(355, 'z')));
         }},
        {"rejected without a reason", Bytes{131, 3}, "", ignored},
        {"accepted", Accepted(41, 4242, 0x0100007f, 12000), "",
         [](NetHostClient& c, WorldClientNetHostTest&) {
             // Being accepted also moves the session on to joining. The address goes into two
             // fields, the world server's address and the one to join, and both must hold the same
             // value.
             EXPECT_EQ(c.GetNetHostState(), WORLDCLIENT::NetHostAccepted);
             EXPECT_EQ(c.GetSessionState(), WORLDCLIENT::SessionJoin);
             EXPECT_EQ(c.GetClientId(), 41u);
             EXPECT_EQ(c.GetCharacterId(), 4242u);
             EXPECT_EQ(c.GetWorldServerAddress(), MakeAddressValue(0x0100007f, 12000));
             EXPECT_EQ(c.joinAddress, MakeAddressValue(0x0100007f, 12000));
             EXPECT_EQ(Bytes(c.GetProxyToken().begin(), c.GetProxyToken().end()), kToken);
         }},
        {"accepted, one byte short", Shorter(Accepted(41, 1, 2, 3)), "", ignored},
        {"a world name of 127 characters", WorldName(2, 0x10, 0x400, longest), "",
         [longest](NetHostClient& c, WorldClientNetHostTest& t) {
             EXPECT_EQ(c.GetWorldFileName(), ".\\worlds\\" + longest + ".bsp");
             EXPECT_EQ(c.GetWorldChange().targetWorld, 2);
             EXPECT_EQ(c.GetWorldChange().worldValues[0], 0x10u);
             EXPECT_EQ(c.GetWorldChange().worldValues[1], 0x400u);
             EXPECT_TRUE(c.mayChange);
             EXPECT_TRUE(c.nameReceived);
             EXPECT_EQ(c.GetNetHostState(), WORLDCLIENT::NetHostAccepted);
             EXPECT_EQ(c.GetSessionState(), WORLDCLIENT::SessionReconnect);
             EXPECT_EQ(t.session_.GetSettings().suspended.load(), 0) << "the session's checks resume";
             EXPECT_TRUE(t.Printed("WORLDCLIENT : new world name received .\\worlds\\" + longest + ".bsp 0"));
         }},
        {"a terrain", WorldName(3, 0, 0, "terrain/plains"), "",
         [](NetHostClient& c, WorldClientNetHostTest&) {
             EXPECT_EQ(c.GetWorldFileName(), ".\\terrain/plains.bsp");
         }},
        {"a world name of 128 characters", WorldName(2, 0, 0, longest + "w"), "WORLDCLIENT : corrupted Worldname",
         unchanged},
        {"a world name without its end", Shorter(WorldName(2, 0, 0, "hall")), "",
         [](NetHostClient& c, WorldClientNetHostTest&) { EXPECT_EQ(c.GetWorldFileName(), ".\\worlds\\hall.bsp"); }},
        {"a long world name without its end", Shorter(WorldName(2, 0, 0, longest + "w")),
         "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a terrain that climbs out", WorldName(3, 0, 0, "terrain/../../etc"), "WORLDCLIENT : corrupted Worldname",
         unchanged},
        {"..", WorldName(2, 0, 0, "..\\kelvara"), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a drive", WorldName(2, 0, 0, "C:\\worlds\\x"), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a colon", WorldName(2, 0, 0, "x:stream"), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a leading slash", WorldName(2, 0, 0, "/etc/passwd"), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a leading backslash", WorldName(2, 0, 0, "\\worlds\\x"), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"an empty world name", WorldName(2, 0, 0, ""), "WORLDCLIENT : corrupted Worldname", unchanged},
        {"a world name message without a name", tooShortName, "", ignored},
        {"told to wait", Bytes{131, 13}, "",
         [](NetHostClient& c, WorldClientNetHostTest& t) {
             // Unlike the world name, this message suspends the session's checks and hides the
             // world. The player is told so with a CharacterReady message whose two bytes are both
             // 0.
             EXPECT_EQ(c.GetNetHostState(), WORLDCLIENT::NetHostWait);
             EXPECT_EQ(t.session_.GetSettings().suspended.load(), 1) << "the session's checks wait";
             EXPECT_TRUE(t.Printed(" connecting ... please wait..."));
             // The world is hidden until the wait ends.
             EXPECT_FALSE(c.IsSynced());
             EXPECT_TRUE(c.IsWorldNotReady());
             ASSERT_FALSE(t.Player().messages.empty());
             EXPECT_EQ(t.Player().messages.back().first, CtrlMessage::CharacterReady);
             EXPECT_EQ(t.Player().messages.back().second, (Bytes{0, 0}));
         }},
        {"a player's name", NameQuery(77), "",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             ASSERT_EQ(t.Player().askedNames, std::vector<std::uint32_t>{77});
             ASSERT_EQ(t.Player().hudTexts.size(), 1u);
             EXPECT_EQ(t.Player().hudTexts[0].first, 4012);
             EXPECT_EQ(t.Player().hudTexts[0].second, "Player: Vexa");
         }},
        {"a player without a name", NameQuery(78), "",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             ASSERT_EQ(t.Player().hudTexts.size(), 1u);
             EXPECT_EQ(t.Player().hudTexts[0].second, "No such player");
         }},
        {"a long name: 64 characters shown", NameQuery(79), "",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             ASSERT_EQ(t.Player().hudTexts.size(), 1u);
             // The limit covers the whole line and not the name: "Player: " takes 8 characters, so
             // 56 of the 80 in the name are left.
             EXPECT_EQ(t.Player().hudTexts[0].second, "Player: " + std::string(56, 'n'));
         }},
        {"a name question one byte short", Bytes{131, 24, 1, 77, 0, 0}, "", ignored},
        {"a control message", Control(37, 3, {9, 8, 7}), "",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             // The player's id 0x1405 masked to its owner, 5.
             const std::uint32_t owner = t.Player().GetId() & 0x3FF;
             // The player gets a header of four bytes, made of 21, the owner as 16 bits with the
             // low byte first, and the sub type. The data follows. The 14-byte NetHost header and
             // its length are gone.
             const Bytes expected{21, static_cast<BYTE>(owner), static_cast<BYTE>(owner >> 8), 37, 9, 8, 7};
             EXPECT_EQ(t.Player().controls, std::vector<Bytes>{expected});
         }},
        {"a control message past the 1024-byte buffer", Control(62, 1500, Bytes(1500, 0x5a)), "",
         [](NetHostClient&, WorldClientNetHostTest& t) {
             ASSERT_EQ(t.Player().controls.size(), 1u);
             // 1500 bytes of data and the four-byte header. Nothing is cut, although the message
             // is larger than 1024 bytes.
             ASSERT_EQ(t.Player().controls[0].size(), 1504u);
             EXPECT_EQ(t.Player().controls[0][3], 62);
             EXPECT_EQ(t.Player().controls[0].back(), 0x5a);
         }},
        {"a control message whose length runs past its end", Control(37, 4, {9, 8, 7}), "", ignored},
        {"a control message whose length wraps", Control(37, 0xFFFFFFFFu, {9}), "", ignored},
        {"a control message of 14 bytes", Control(37, 0, {}), "", ignored},
        {"kind 143", Bytes{131, 143, 1, 2, 3}, "",
         [unchanged](NetHostClient& c, WorldClientNetHostTest& t) {
             // This kind is known but has no effect, so the client stays unchanged and there is no
             // complaint about an unknown type. The next case differs in just that complaint.
             unchanged(c, t);
             EXPECT_FALSE(Contains(t.ErrorLog(), "Unknown NetHost Message Type"));
         }},
        {"an unknown kind", Bytes{131, 99, 1}, "",
         [unchanged](NetHostClient& c, WorldClientNetHostTest& t) {
             unchanged(c, t);
             EXPECT_TRUE(Contains(t.ErrorLog(), "Unknown NetHost Message Type: 99"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetHostClient& client = Fresh();
        // Player 77 has a short name and 79 one of 80 characters. 78 is left out on purpose and
        // stands for a player without a name.
        Player().names = {{77, "Vexa"}, {79, std::string(80, 'n')}};
        session_.Receive(GAMENETMGR::MsgSuspendChecks, 0, nullptr);  // as during a change
        // The message to wait must suspend the checks itself. If they were still suspended from
        // the line above, the value 1 found afterwards would prove nothing.
        if (c.message.size() > 1 && c.message[1] == 13) session_.Receive(GAMENETMGR::MsgResumeChecks, 0, nullptr);
        if (c.failure.empty()) {
            Handle(c.message);
        } else {
            EXPECT_TRUE(Contains(Fails(c.message), c.failure)) << c.failure;
        }
        // Runs after failures too, so a case can check the log and that a refused message left
        // nothing behind.
        if (c.check) c.check(client, *this);
        // The checks search whole logs and all console lines. What one case wrote must be gone
        // before the next, or an old line could satisfy it.
        ResetErrorLog();
        std::filesystem::remove_all(logs_ / "logs");
        std::filesystem::create_directories(logs_ / "logs");
        console_.lines.clear();
    }
}

TEST_F(WorldClientNetHostTest, ANewWorldNameDuringACommittedChangeMarksItsInfoReceived) {
    NetHostClient& client = Fresh();
    // The world's information counts as received when the name arrives while a change is both
    // pending and committed. The printed line ends in 1 here, and in 0 for a client without such a
    // change.
    client.change.pending = true;
    client.change.committed = true;
    client.change.infoReceived = false;
    client.sessionConnected = true;
    Handle(WorldName(4, 0, 0, "hall"));
    EXPECT_TRUE(client.GetWorldChange().infoReceived);
    EXPECT_TRUE(Printed("WORLDCLIENT : new world name received .\\worlds\\hall.bsp 1"));

    // The counterpart with committed left false: the name is still taken, but infoReceived stays
    // false. Fresh has destroyed the first client by now, so the reference to it must not be used
    // any more.
    NetHostClient& uncommitted = Fresh();
    uncommitted.change.pending = true;
    uncommitted.change.committed = false;
    Handle(WorldName(4, 0, 0, "hall"));
    EXPECT_FALSE(uncommitted.GetWorldChange().infoReceived);
    EXPECT_EQ(uncommitted.GetWorldFileName(), ".\\worlds\\hall.bsp");
}

TEST_F(WorldClientNetHostTest, AnOddNameTextIsShownAsItStandsWithoutFormatting) {
    TEXTRSCMGR odd(&host_);
    // Only %s is replaced and %% becomes a single %. The %d, %n and %x stay as plain characters,
    // which shows that the text does not go through a printf-like call, where they would read or
    // write arguments that do not exist.
    const char* pattern[] = {"%d%% of %s, %n%x"};
    odd.AddText(1, pattern, 202, 6);
    host_.texts = &odd;
    Fresh();
    // The usual texts are back before the message arrives, yet the odd pattern is what is shown.
    // The client therefore goes by what it picked up from the host while it was built.
    host_.texts = texts_.get();
    Player().names = {{77, "Vexa"}};
    Handle(NameQuery(77));
    ASSERT_EQ(Player().hudTexts.size(), 1u);
    EXPECT_EQ(Player().hudTexts[0].second, "%d% of Vexa, %n%x");
}

// --- chat

TEST_F(WorldClientNetHostTest, ChatChannelsAndTheirRelations) {
    struct Case {
        const char* what;
        BYTE channel;
        BYTE faction;          // the line's
        std::uint32_t player;  // the player's faction
        bool globalChat;
        bool posted;
        std::int32_t shownChannel;
        std::intptr_t relation;
    };
    // Ordinary channels pass with relation -1, and channel 5 passes with the line's faction. 128,
    // 129 and 130 are filters that show on channel 5 with relation 0, 1 or 2. For 130 both
    // factions must lie on the same side of -32 in their standing towards faction 1: 3 at -40 and
    // 4 at -50 agree, while 5 at -31 and 4 do not. A faction without a row counts as 0.
    const Case cases[] = {
        {"channel 0", 0, 9, 4, false, true, 0, -1},
        {"channel 4", 4, 9, 4, false, true, 4, -1},
        {"faction channel", 5, 9, 4, false, true, 5, 9},
        {"global chat off", 128, 9, 4, false, false, 0, 0},
        {"global chat on", 128, 9, 4, true, true, 5, 0},
        {"the own faction", 129, 4, 4, false, true, 5, 1},
        {"another faction", 129, 3, 4, false, false, 0, 0},
        {"a faction id of 100 or more counts as 1", 129, 1, 150, false, true, 5, 1},
        {"allied, both without a standing", 130, 9, 8, false, true, 5, 2},
        {"allied, both at -32 or below", 130, 3, 4, false, true, 5, 2},
        {"allied, one hostile one not", 130, 3, 6, false, false, 0, 0},
        {"allied, -31 is not hostile", 130, 5, 4, false, false, 0, 0},
        {"allied, both friendly", 130, 6, 9, false, true, 5, 2},
        {"allied, faction 7 never", 130, 9, 7, false, false, 0, 0},
        {"allied, faction 11 never", 130, 9, 11, false, false, 0, 0},
        {"allied, faction 13 never", 130, 9, 13, false, false, 0, 0},
        {"allied, faction 20 never", 130, 9, 20, false, false, 0, 0},
        {"channel 6", 6, 9, 4, false, true, 6, -1},
        {"channel 127", 127, 9, 4, false, true, 127, -1},
        {"channel 131", 131, 9, 4, false, true, 131, -1},
        {"channel 252", 252, 9, 4, false, true, 252, -1},
        {"channel 253", 253, 9, 4, false, true, 253, -1},
        {"channel 255", 255, 9, 4, false, true, 255, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetHostClient& client = Fresh();
        client.globalChatShown = c.globalChat;
        Player().faction = c.player;
        Handle(Chat(0x1405, c.channel, c.faction, "Rin", "hello there"));
        if (!c.posted) {
            // A filtered line is not posted at all. The shown channel and the relation in such a
            // case are fillers that nothing reads.
            EXPECT_TRUE(client.chats.empty());
            continue;
        }
        ASSERT_EQ(client.chats.size(), 1u);
        const ChatLine& line = client.chats[0];
        EXPECT_EQ(line.speaker, 0x1405);
        EXPECT_EQ(line.channel, c.shownChannel);
        EXPECT_EQ(line.relation, c.relation);
        EXPECT_EQ(line.name, "Rin");
        EXPECT_EQ(line.text, "hello there");
    }
}

TEST_F(WorldClientNetHostTest, ASeatedPlayersFactionComesFromTheSeat) {
    NetHostClient& client = Fresh();
    NetHostSeat seat;
    seat.faction = 4;
    // The player's own faction is left at 0 and the query goes unanswered, so the 4 that matches
    // below can come from nowhere but the seat.
    Player().answersFaction = false;
    Player().seat = &seat;
    Handle(Chat(1, 129, 4, "Rin", "hi"));
    ASSERT_EQ(client.chats.size(), 1u);
    EXPECT_EQ(client.chats[0].relation, 1);
    // A line for faction 3 must be dropped and the count stay at 1. Without this step, a client
    // that let every line through would pass the test.
    Handle(Chat(1, 129, 3, "Rin", "hi"));
    EXPECT_EQ(client.chats.size(), 1u);
}

// A line is 10 to 407 bytes long, which is the 9-byte header and 1 to 398 bytes of name and text.
// The name may take 100 of them. An empty text is allowed as long as the name brings the message
// to 10 bytes.
TEST_F(WorldClientNetHostTest, ChatLinesOutsideTheirBoundsAreIgnored) {
    struct Case {
        const char* what;
        Bytes message;
        bool posted;
        std::string name;
        std::string text;
    };
    // Starts from the bare 9-byte header with a name length of 0, so every byte added by resize
    // counts as text.
    const auto sized = [](std::size_t total) {
        Bytes message = Chat(1, 0, 0, "", "");
        message.resize(total, 'x');
        return message;
    };
    Bytes pastEnd = Chat(1, 0, 0, "", "t");
    // Byte 6 is the length of the name. It says 2 while a single byte follows the header.
    pastEnd[6] = 2;  // the name would run past the end
    Bytes stopped = Chat(1, 0, 0, "ab", "cd");
    stopped.insert(stopped.end(), {0, 'e'});
    Bytes nulInName = Chat(1, 0, 0, "ab", "cd");
    // The name starts at byte 9, so this overwrites its second character. The length byte still
    // says 2, and "cd" is therefore read from byte 11 as before.
    nulInName[10] = 0;  // "a\0": the text still starts after the name's n bytes
    const Case cases[] = {
        {"9 bytes", sized(9), false, "", ""},
        {"10 bytes", sized(10), true, "", "x"},
        {"407 bytes", sized(407), true, "", std::string(398, 'x')},
        {"408 bytes", sized(408), false, "", ""},
        {"a name of 100 bytes", Chat(1, 0, 0, std::string(100, 'n'), "t"), true, std::string(100, 'n'), "t"},
        {"a name of 101 bytes", Chat(1, 0, 0, std::string(101, 'n'), "t"), false, "", ""},
        {"a name past the end", pastEnd, false, "", ""},
        {"a name that fills the message", Chat(1, 0, 0, "n", ""), true, "n", ""},
        {"the text ends at its NUL", stopped, true, "ab", "cd"},
        {"the name ends at its NUL", nulInName, true, "a", "cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetHostClient& client = Fresh();
        Handle(c.message);
        if (!c.posted) {
            EXPECT_TRUE(client.chats.empty());
            continue;
        }
        ASSERT_EQ(client.chats.size(), 1u);
        EXPECT_EQ(client.chats[0].name, c.name);
        EXPECT_EQ(client.chats[0].text, c.text);
    }
}

TEST_F(WorldClientNetHostTest, FactionStandingsComeFromTheDefinitions) {
    // The first number is the faction whose row is read and the second the faction it feels about.
    // Anything missing, be it the row, the faction, the table or the definitions, gives 0, which
    // the chat rules count as not hostile.
    EXPECT_EQ(GetFactionRelation(factions_.get(), 3, 1), -40);
    EXPECT_EQ(GetFactionRelation(factions_.get(), 6, 2), -90);
    EXPECT_EQ(GetFactionRelation(factions_.get(), 6, 3), 0) << "no row for the pair";
    EXPECT_EQ(GetFactionRelation(factions_.get(), 99, 1), 0) << "no such faction";
    EXPECT_EQ(GetFactionRelation(nullptr, 3, 1), 0) << "no table";
    EXPECT_EQ(GetFactionTable(), factions_.get());
    // TearDown calls DestroyDatabase again after this, so a second call without a database has to
    // be tolerated.
    Def::DestroyDatabase();
    EXPECT_EQ(GetFactionRelation(factions_.get(), 3, 1), 0) << "no definitions";
}

// --- the real link

TEST_F(WorldClientNetHostTest, TheLoginAndTheSettingsRequestArriveAtTheNetHost) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    std::uint64_t local = 0;
    // The login carries the address of this end of the link, so the comparison needs the address
    // the link really has.
    ASSERT_TRUE(client_->netHost->GetLocalAddress(local));
    const BYTE salt[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<Bytes> arrived = peer_->Messages();
    // Comparing with the builder's own output shows that the bytes arrive unchanged. It cannot
    // show that the builder is right, which is why the fields are also read one by one below.
    EXPECT_EQ(arrived[0], client_->BuildNetHostLogin(local, salt)) << testsupport::HexBytes(arrived[0]);
    // The parts a NetHost reads, from the bytes.
    ASSERT_GE(arrived[0].size(), 26u);
    EXPECT_EQ(arrived[0][0], 131);
    EXPECT_EQ(arrived[0][1], 1);
    EXPECT_EQ(Bytes(arrived[0].begin() + 10, arrived[0].begin() + 18), Bytes(salt, salt + 8));
    const std::size_t p = static_cast<std::size_t>(arrived[0][22] | arrived[0][23] << 8);
    const std::size_t u = static_cast<std::size_t>(arrived[0][24] | arrived[0][25] << 8);
    ASSERT_EQ(arrived[0].size(), 26 + u + p);
    // The string ends at the user name's own NUL. The 16-bit length u counts that NUL, so the
    // password starts right after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(arrived[0].data() + 26)), kUser);
    std::string password;
    // The salt's first byte is 5, so the narrow form applies and each byte is its character plus
    // 5.
    for (std::size_t i = 26 + u; i < arrived[0].size(); ++i) password += static_cast<char>(arrived[0][i] - 5);
    EXPECT_EQ(password, kPassword);
    // The gameplay-settings receiver asks for the values at once.
    EXPECT_EQ(arrived[1], (Bytes{160, 3}));

    const std::string init = InitLog();
    EXPECT_TRUE(Contains(init, "WorldClient: Connecting to NetHost . . . succeed!\n")) << init;
    EXPECT_EQ(client_->GetNetHostState(), WORLDCLIENT::NetHostConnecting);
    // An exact comparison is possible because the time is faked. The connect time-out is counted
    // from this value.
    EXPECT_EQ(client_->stateClock, GetTimeMs());
}

TEST_F(WorldClientNetHostTest, ThePasswordIsNeverLogged) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    ASSERT_TRUE(peer_->SendMessage(Rejected(2, "wrong password")));
    // Runs until the client throws. The rejection makes the client write its logs and end, so the
    // search below covers a failed login and not just a quiet one.
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "wrong password"));
    const std::string everything = ErrorLog() + InitLog();
    EXPECT_FALSE(Contains(everything, kPassword));
    for (const std::string& line : console_.lines) EXPECT_FALSE(Contains(line, kPassword)) << line;
}

TEST_F(WorldClientNetHostTest, TheClientHandlesWhatTheNetHostSends) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    // Off, so the line on channel 128 further down is dropped and must be missing from the two
    // lines counted at the end.
    client_->globalChatShown = false;
    // Told to wait, then accepted, given a world, chat, a settings update and strays.
    ASSERT_TRUE(peer_->SendMessage({131, 13}));
    EXPECT_EQ(PumpUntil([&] { return client_->GetNetHostState() == WORLDCLIENT::NetHostWait; }), "");
    ASSERT_TRUE(peer_->SendMessage(Accepted(41, 4242, 0x0100007f, 12000)));
    EXPECT_EQ(PumpUntil([&] { return client_->GetNetHostState() == WORLDCLIENT::NetHostAccepted; }), "");
    EXPECT_EQ(client_->GetClientId(), 41u);
    EXPECT_EQ(client_->GetWorldServerAddress(), MakeAddressValue(0x0100007f, 12000));
    EXPECT_EQ(client_->GetSessionState(), WORLDCLIENT::SessionJoin);

    // A settings update: type 160, kind 2, the entry's id and the bits of a float. 1.5 is
    // 0x3FC00000 and goes out as 00 00 C0 3F; the announcement makes 150% of it.
    Bytes update{160, 2};
    PutU32(update, 2);
    const float value = 1.5f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(update, bits);
    ASSERT_TRUE(peer_->SendMessage(update));
    ASSERT_TRUE(peer_->SendMessage(Chat(7, 128, 0, "Glob", "not shown")));
    ASSERT_TRUE(peer_->SendMessage(Chat(7, 2, 0, "Rin", "over here")));
    // A message of an unknown type, and then one that has the right type but no kind byte. Each
    // leaves a line in the error log, and the client goes on to the next message.
    ASSERT_TRUE(peer_->SendMessage({77, 1, 2}));
    ASSERT_TRUE(peer_->SendMessage({131}));
    ASSERT_TRUE(peer_->SendMessage(WorldName(2, 0, 0, "hall")));
    // The world name was sent last and the link keeps the order. Once the name is there, the
    // messages before it have been handled, and the chat lines and the log can be checked without
    // a further wait.
    EXPECT_EQ(PumpUntil([&] { return !client_->GetWorldFileName().empty(); }), "");
    EXPECT_EQ(client_->GetWorldFileName(), ".\\worlds\\hall.bsp");
    EXPECT_EQ(client_->GetSessionState(), WORLDCLIENT::SessionReconnect);

    ASSERT_EQ(client_->chats.size(), 2u);
    EXPECT_EQ(client_->chats[0].channel, 255) << "the settings receiver's announcement";
    EXPECT_EQ(client_->chats[0].name, "SPECIAL");
    EXPECT_EQ(client_->chats[0].text, "Experience gain increased to 150%");
    EXPECT_EQ(client_->chats[1].name, "Rin");
    EXPECT_EQ(client_->chats[1].text, "over here");
    EXPECT_EQ(client_->chats[1].channel, 2);
    const std::string log = ErrorLog();
    EXPECT_TRUE(Contains(log, "Unknown Message Type: 77"));
    EXPECT_TRUE(Contains(log, "NetHost message of 1 bytes ignored"));
    EXPECT_TRUE(client_->netHost->IsConnected(peer_->Address()));
}

TEST_F(WorldClientNetHostTest, ARejectionFromTheNetHostEndsTheClientWithItsText) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    ASSERT_TRUE(peer_->SendMessage(Rejected(1, "old client")));
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "Report this ASAP to the ZEQ STAFF! old client!"));
    EXPECT_TRUE(Contains(InitLog(), "Report this ASAP to the ZEQ STAFF! old client!\n"));
}

TEST_F(WorldClientNetHostTest, AWorldNameThatLeavesTheWorldsFolderEndsTheClient) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    ASSERT_TRUE(peer_->SendMessage(Accepted(41, 4242, 0x0100007f, 12000)));
    // Sent after an acceptance, as in a normal login, so that the bad name alone is what ends the
    // client.
    ASSERT_TRUE(peer_->SendMessage(WorldName(2, 0, 0, "../../home/x")));
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "WORLDCLIENT : corrupted Worldname"));
    // The name is checked before it is stored, so the refused path is not left in the client.
    EXPECT_TRUE(client_->GetWorldFileName().empty());
}

TEST_F(WorldClientNetHostTest, ANetHostThatClosesTheLinkEndsTheClient) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    ASSERT_TRUE(peer_->SendMessage(Accepted(41, 4242, 0x0100007f, 12000)));
    // The client is accepted before the peer closes, so the failure that follows is about the lost
    // link and not about a login that was still open.
    EXPECT_EQ(PumpUntil([&] { return client_->GetNetHostState() == WORLDCLIENT::NetHostAccepted; }), "");
    peer_->Close();
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "WORLDCLIENT : connection to nethost lost"));
    EXPECT_TRUE(Contains(InitLog(), "WorldClient: Lost connection to NetHost!\n"));
}

TEST_F(WorldClientNetHostTest, ANetHostThatNeverAcceptsTimesOutAfterTwentySeconds) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    // Reaching the limit exactly is not enough to fail. One frame passes at this point, and one
    // more millisecond ends the client, so the comparison is "more than" and not "at least".
    clock_.AdvanceMs(WORLDCLIENT::NetHostConnectMs);
    EXPECT_EQ(PumpUntil([] { return true; }), "") << "not before the twenty seconds have passed";
    clock_.AdvanceMs(1);
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "WORLDCLIENT : connect to nethost failed"));
    EXPECT_TRUE(Contains(InitLog(), "WorldClient: Connecting to NetHost timed out!\n"));
}

TEST_F(WorldClientNetHostTest, AClientToldToWaitFailsOnlyAfter320Seconds) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    // Uses up 15 of the 20 seconds first. If the wait did not restart the clock, the time counted
    // below would begin with these 15 seconds and the client would fail too early.
    clock_.AdvanceMs(15000);
    ASSERT_TRUE(peer_->SendMessage({131, 13}));
    EXPECT_EQ(PumpUntil([&] { return client_->GetNetHostState() == WORLDCLIENT::NetHostWait; }), "");
    // The wait restarts the clock: the twenty seconds of connecting no longer count.
    clock_.AdvanceMs(WORLDCLIENT::NetHostWaitMs);
    EXPECT_EQ(PumpUntil([] { return true; }), "");
    clock_.AdvanceMs(1);
    EXPECT_TRUE(Contains(PumpUntil([] { return false; }), "WORLDCLIENT : connect to nethost failed"));
    EXPECT_TRUE(Contains(InitLog(), "WorldClient: Connecting to NetHost - maximum of tries reached!\n"));
}

TEST_F(WorldClientNetHostTest, AnAcceptedClientHasNoNetHostTimeOut) {
    Connect();
    ASSERT_TRUE(peer_->WaitMessages(2));
    // Goes through the wait on purpose, so that the acceptance has to end the longer time-out as
    // well and not just the one for connecting.
    ASSERT_TRUE(peer_->SendMessage({131, 13}));
    ASSERT_TRUE(peer_->SendMessage(Accepted(41, 4242, 0x0100007f, 12000)));
    EXPECT_EQ(PumpUntil([&] { return client_->GetNetHostState() == WORLDCLIENT::NetHostAccepted; }), "");
    // The session's own state machine times what follows; the link only its own states.
    client_->stateClock = GetTimeMs();
    // One millisecond past the longer of the two limits, counted from the state clock set just
    // above. In either of the other two states this frame would fail.
    clock_.AdvanceMs(WORLDCLIENT::NetHostWaitMs + 1);
    EXPECT_EQ(PumpUntil([] { return true; }), "");
}

TEST_F(WorldClientNetHostTest, NoLinkIsReportedSoThatTheFrameOpensOne) {
    NetHostClient& client = Fresh();
    // Reported as a return value and not as a failure, so the caller can tell "open a link" from
    // "the client is finished".
    EXPECT_FALSE(client.ProcessNetHost());
}

TEST_F(WorldClientNetHostTest, ALinkThatCannotBeMadeOrConnectedEndsTheClient) {
    NetHostClient& client = Fresh();
    int made = 0;
    // Stands in for the link's maker and gives back nothing. The count shows that the client asks
    // once and does not try again.
    client.linkMaker = [&made] {
        ++made;
        return std::unique_ptr<SRVNETMGR>();
    };
    try {
        client.DoNetHostProxyConnect();
        ADD_FAILURE() << "connected";
    } catch (const EXCEPTION& e) {
        EXPECT_TRUE(Contains(e.GetText(), "WORLDCLIENT : netmgr creation failed")) << e.GetText();
    }
    EXPECT_EQ(made, 1);

    // A port where nobody listens any more.
    std::uint64_t gone = 0;
    {
        // Listens for a moment to get a port from the system. The peer ends with this block, which
        // leaves an address where a connect is refused.
        LinkPeer closed;
        ASSERT_TRUE(closed.IsListening());
        gone = closed.Address();
    }
    // A new client, so the maker set above is gone and the connect takes the usual way.
    NetHostClient& refused = Fresh(gone);
    try {
        refused.DoNetHostProxyConnect();
        ADD_FAILURE() << "connected";
    } catch (const EXCEPTION& e) {
        EXPECT_TRUE(Contains(e.GetText(), "WORLDCLIENT : connection to nethost failed")) << e.GetText();
    }
    EXPECT_TRUE(Contains(InitLog(), "WorldClient: Connecting to NetHost . . . failed!\n"));
    // A failed connect leaves neither a link nor a settings receiver behind, so the client does
    // not hold a half-made link.
    EXPECT_EQ(refused.netHost, nullptr);
    EXPECT_EQ(refused.settingsReceiver, nullptr);
}

TEST_F(WorldClientNetHostTest, OpeningTheLinkAgainReplacesTheLinkAndItsReceiver) {
    testsupport::LinkPeerOptions options;
    // The peer has to take a second connection from the same client, the one made after the first
    // link is dropped.
    options.maxConnections = 2;
    Connect(options);
    ASSERT_TRUE(peer_->WaitMessages(2));
    // A full reconnect drops the link; the frame then finds none and opens another.
    client_->netHost.reset();
    client_->netHostState = WORLDCLIENT::NetHostConnecting;
    EXPECT_FALSE(client_->ProcessNetHost());
    // The count goes on from the first connection. With the old value of 2 the clock's condition
    // would already hold, and the second connect would not wait for the peer's opening.
    awaitedSends_ = peer_->Sends() + 2;
    try {
        client_->DoNetHostProxyConnect();
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(client_->netHost, nullptr);
    EXPECT_EQ(peer_->Connections(), 2);
    // The peer counts messages over both connections: 0 and 1 are the first login and its settings
    // request, and 2 and 3 those of the second.
    ASSERT_TRUE(peer_->WaitMessages(4));
    EXPECT_EQ(peer_->Messages()[2][0], 131) << "a new login";
    EXPECT_EQ(peer_->Messages()[3], (Bytes{160, 3})) << "the new receiver asks the new link";
}

}  // namespace worldclientnethosttest
