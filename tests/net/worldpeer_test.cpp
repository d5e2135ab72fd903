// The world client's two peers driven by the client's own pieces: the station link
// (SRVNETMGR) logs in at the NetHost, and a client session manager joins the world
// server through CLIENTCONMGR, so that a fault of a peer shows apart from the client's.
// Real sockets on 127.0.0.1 need real time: every wait is bounded, and the peers answer
// at once.
#include "tests/support/worldpeer.h"
#include "tools/kvpeer/kvpeerhit.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"
#include "net/scramble.h"
#include "net/srvnetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldpeertest {

using testsupport::ChangeAnswer;
using testsupport::NetHostAnswer;
using testsupport::NetHostPeer;
using testsupport::NetHostPeerOptions;
using testsupport::WorldPeers;
using testsupport::WorldServerPeer;
using testsupport::WorldServerPeerOptions;
using Bytes = std::vector<BYTE>;

// This is the default of JoinWorld, and several tests join peers built with default options and
// expect the token to be accepted. It therefore has to equal the token a default world server peer
// starts with; changing it here alone would make those joins be refused.
const std::array<BYTE, 8> kToken{0x3c, 0x91, 0x5e, 0x07, 0xd2, 0x48, 0xa6, 0x1f};
// The two salts differ in their first byte alone, so any difference in the scrambled length comes
// from that byte: "pilot" scrambles to 5 bytes with this one and to 10 with the other.
const std::array<BYTE, 8> kNarrowSalt{0x10, 2, 3, 4, 5, 6, 7, 8};  // at the threshold: one byte a letter
const std::array<BYTE, 8> kWideSalt{0xF0, 2, 3, 4, 5, 6, 7, 8};    // above it: two

// Low byte first, as the messages carry their numbers: 0x1234 becomes 34 12. The builders below
// rely on this order, and so do the tests that compare whole messages byte by byte.
void PutU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

// Shifts bind tighter than the mask, so each round takes the byte at shift and then cuts it to 8
// bits. 4711 is 0x1267 and comes out as 67 12 00 00.
void PutU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift & 0xFF));
}

// The bits are copied with memcpy because reading a float through an integer pointer would be
// undefined behaviour. 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F.
void PutF32(Bytes& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

// Inverse of PutU32. The subscripts are unchecked, so at + 3 must still lie inside the message; a
// test that is not sure of the length has to assert it first.
std::uint32_t U32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

float F32(const Bytes& bytes, std::size_t at) {
    const std::uint32_t bits = U32(bytes, at);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// No terminating zero is added. Where a message ends its text with one, the caller joins a {0}
// behind it; the chat message, for instance, has none.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Strings the parts together in the order given. Inner braces become the bytes themselves, because
// list initialisation prefers the element list: {0, 0} is two zero bytes, not a count and a value.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The login as the world client lays it out, built here by hand.
Bytes ClientLogin(const std::array<BYTE, 8>& salt, std::uint32_t slot, const std::string& user,
                  const std::string& password) {
    // The fixed part is 26 bytes: type and sub-type, address at 2, a zero number at 6, salt at 10,
    // slot at 18, the password's length at 22 and the name's at 24. The name with its zero starts
    // at 26 and the scrambled password follows it. For "pilot" as both, with the narrow salt, that
    // makes 26 + 6 + 5 = 37 bytes.
    Bytes out{131, 1};
    PutU32(out, 0x0100007Fu);
    PutU32(out, 0);
    out.insert(out.end(), salt.begin(), salt.end());
    PutU32(out, slot);
    BYTE scrambled[100] = {};
    const int p = ScramblePassword(reinterpret_cast<const BYTE*>(password.data()), static_cast<int>(password.size()),
                                   salt.data(), 1, scrambled, 100);
    // A non-fatal check, because googletest's ASSERT macros return without a value and so cannot
    // be used in a function that returns Bytes.
    EXPECT_GE(p, 0);
    PutU16(out, static_cast<std::uint16_t>(p));  // the password's length comes first here
    // The length counts the terminating zero, so "pilot" is announced as 6. The peer is expected
    // to ignore a login whose name does not end in that zero.
    PutU16(out, static_cast<std::uint16_t>(user.size() + 1));
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0);
    // Copies p bytes and not the password's own length, since a scrambled letter can take two
    // bytes: with the wide salt "pilot" fills 10.
    out.insert(out.end(), scrambled, scrambled + p);
    return out;
}

// The change request as the world client lays it out (19 bytes).
Bytes ChangeRequest(BYTE connection, std::uint32_t character, BYTE kind, std::uint16_t entity, std::uint32_t world,
                    std::uint32_t value) {
    // Offsets: 24 at 0, the number 13 at 1, connection at 3, character at 4, kind at 8, entity at
    // 9, target world at 11 and value at 15, so 1 + 2 + 1 + 4 + 1 + 2 + 4 + 4 = 19 bytes.
    Bytes out{24};
    PutU16(out, 13);
    out.push_back(connection);
    PutU32(out, character);
    out.push_back(kind);
    PutU16(out, entity);
    PutU32(out, world);
    PutU32(out, value);
    return out;
}

// Shares the first byte and the total length with ChangeRequest; the number at offset 1, 3 here
// against 13 there, tells the two apart.
Bytes UpToDate(BYTE connection, std::uint32_t character) {
    Bytes out{24};
    PutU16(out, 3);
    out.push_back(connection);
    PutU32(out, character);
    // Only 8 bytes carry something; the other 11 are zeros that bring the report to the same 19
    // bytes as a change request.
    out.resize(19, 0);
    return out;
}

// The world server's log lines, written on its thread and read on the test's.
class worldpeer_test_Lines {
public:
    // The returned function holds a bare pointer to this object and may run on a peer's thread.
    // The object therefore has to outlive whatever was given the sink, and the lock keeps an
    // append from running into a read.
    std::function<void(const std::string& line)> Sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> hold(lock_);
            text_ += line + "\n";
        };
    }
    // Hands back a copy made under the lock, so a test can search it at leisure while the peer
    // goes on logging. Lines that arrive later need a new call.
    std::string Text() const {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }
    // Goes through Text and must not take lock_ itself: std::mutex is not recursive, so locking it
    // twice on one thread is undefined behaviour and would typically hang.
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }

private:
    // Mutable because Text and Has are const and still have to lock.
    mutable std::mutex lock_;
    std::string text_;
};

// Holds two independent ways out of the client: link_ talks to a NetHost, client_ joins a world
// server and reports to screen_. Most tests use one of them, those of the pair and of kvpeer's
// login use both. Peers are locals of the test bodies, so they are destroyed before TearDown runs.
class WorldPeerTest : public testsupport::WinsockTest {
protected:
    // The base class goes first, since the session manager is initialised on top of what it sets
    // up. A fatal failure here makes googletest skip the test body, while TearDown still runs.
    void SetUp() override {
        WinsockTest::SetUp();
        ASSERT_TRUE(client_.Init(nullptr));
    }
    // The session and the link are taken down before the base class is. Left to the member
    // destructors, link_ would go only after the base TearDown, because members are destroyed once
    // TearDown has returned.
    void TearDown() override {
        client_.CloseSession();
        client_.Shutdown();
        link_.reset();
        WinsockTest::TearDown();
    }

    // --- the NetHost through the client's station link

    bool Connect(NetHostPeer& peer) {
        // Counts from the sends made so far and waits for two more. A fixed total would already be
        // met when a test connects to the same peer a second time, and the wait would end before
        // the new opening was sent.
        const int before = peer.Link().Sends();
        return ConnectTo(peer.Address(), [&peer, before] { return peer.Link().Sends() >= before + 2; });
    }

    // ready: the far side has sent its opening.
    bool ConnectTo(std::uint64_t address, const std::function<bool()>& ready) {
        // The old link is destroyed first on purpose. With the assignment alone, make_unique would
        // build the new manager while the old one was still alive.
        link_.reset();
        link_ = std::make_unique<SRVNETMGR>(&console_);
        if (!link_->Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen)) return false;
        // The link's registration wait sleeps on the clock: each sleep first waits for the opening.
        testsupport::WaitingClock clock(ready);
        // The clock above is a local, so it is in place for just this call, and ready is used no
        // longer than ConnectTo runs. Callers can therefore pass lambdas that refer to their own
        // locals.
        return link_->Connect(address);
    }

    bool Send(NetHostPeer& peer, Bytes message) { return SendTo(peer.Address(), std::move(message)); }
    bool SendTo(std::uint64_t address, Bytes message) {
        // The descriptor points into this function's own copy of the message, which lives until
        // Send has returned. The length field has 16 bits, so a message must stay below 65536
        // bytes.
        return link_->Send(address, SRVNETMESSAGE{static_cast<std::uint16_t>(message.size()), message.data()}, 0);
    }

    bool Receive(NetHostPeer& peer, Bytes& out, int timeoutMs = 3000) {
        return ReceiveFrom(peer.Address(), out, timeoutMs);
    }
    // The next whole message from the NetHost, waiting (real time, bounded) for its bytes.
    bool ReceiveFrom(std::uint64_t address, Bytes& out, int timeoutMs = 3000) {
        // False means that the time ran out or that the station is gone; IsConnected tells which.
        // In both cases out keeps its earlier contents, so a caller reusing a buffer must look at
        // the result first. The steady clock keeps the deadline free of wall-clock changes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            std::uint64_t from = 0;
            SRVNETMESSAGE message;
            // Tried before the station is looked up, so whatever the link can still hand out is
            // taken before a lost station ends the wait.
            if (link_->Receive(from, message, 0)) {
                EXPECT_EQ(from, address);
                // Copies the bytes, so that the caller's result does not depend on how long
                // message.data stays valid.
                out.assign(message.data, message.data + message.length);
                return true;
            }
            SRVSTATION* station = link_->FindStation(address);
            // A missing station means the connection has ended, so nothing more can come and
            // waiting out the timeout would be pointless.
            if (station == nullptr) return false;
            // Waits in slices of 20 ms so that the deadline and the station are looked at again in
            // between. With nothing arriving, a 150 ms timeout ends after about eight slices, at
            // most one slice late.
            WaitReadable(*station->socket, 20);
        }
        return false;
    }

    // An unanswered request yields empty Bytes, which the tests of silence compare against. The
    // answer is simply the next message on the link, so anything sent earlier has to be received
    // first or it will be mistaken for the answer.
    Bytes Ask(NetHostPeer& peer, const Bytes& request, int timeoutMs = 3000) {
        Bytes answer;
        EXPECT_TRUE(Send(peer, request));
        Receive(peer, answer, timeoutMs);
        return answer;
    }

    // --- the world server through the client's session manager

    bool JoinWorld(WorldServerPeer& peer, const std::array<BYTE, 8>& token = kToken) {
        // Flags 0 as the world client joins: three requests, then the session is polled.
        return client_.JoinProxySession(&screen_, peer.Address(), peer.Port(), 0, token.data(), 8, 0);
    }

    // The client is polled from the test's thread, so its notifications and messages show up while
    // this runs. peer.WaitFor watches the peer alone and does not stand in for it when the client
    // is to notice something.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 2000) {
        return testsupport::PollUntil([&] { client_.Poll(0); }, done, timeoutMs);
    }

    // Looks at the notifications gathered since screen_ was last cleared. A test that joins a
    // second time after a successful join must clear screen_ first, or this is true at once.
    bool Connected() const { return screen_.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }
    // Joined and told so by the session layer.
    bool JoinConnected(WorldServerPeer& peer) { return JoinWorld(peer) && Pump([&] { return Connected(); }); }
    // A world server whose log lines peerLines_ takes.
    WorldServerPeerOptions LoggedOptions() {
        WorldServerPeerOptions options;
        options.log = peerLines_.Sink();
        return options;
    }

    // Guaranteed and sent at once unless the caller says otherwise, so a test can count on the
    // message reaching the peer. The descriptor refers to the local copy, which lasts through the
    // call.
    bool SendWorld(Bytes message, std::uint16_t flags = NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED) {
        NETMESSAGE descriptor{static_cast<std::int32_t>(message.size()), message.data(), 1};
        return client_.SendToStation(255, &descriptor, 0, flags);
    }

    // The game messages the client has taken from the server.
    std::vector<Bytes> FromServer() const {
        // Order and indices stay put until screen_ is cleared, so the size of this list serves as
        // a mark: taken before a request, it lets Awaited skip everything that was there already.
        std::vector<Bytes> out;
        for (const auto& m : screen_.Messages()) out.push_back(m.bytes);
        return out;
    }

    // The first message from the server at or after index from that starts with the prefix.
    std::optional<Bytes> Awaited(std::size_t from, const Bytes& prefix, int timeoutMs = 2000) {
        // Messages that had arrived before the call count too, as long as their index is not below
        // from. The order of different answers is left open, since each call searches on its own.
        // Example: after a repeated change request, a search from 0 would find the first {25, 7,
        // 0} again, so the test passes a newer mark.
        std::optional<Bytes> found;
        Pump(
            [&] {
                const std::vector<Bytes> all = FromServer();
                for (std::size_t i = from; i < all.size(); ++i)
                    if (all[i].size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), all[i].begin())) {
                        // Copied out, because all is a fresh list in every round and is gone when
                        // the predicate returns.
                        found = all[i];
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Declared ahead of link_, as screen_ is ahead of client_. Members are destroyed in reverse
    // order, so the console and the receiver outlast the managers that were given their addresses.
    testfiles::RecordingConsole console_;
    std::unique_ptr<SRVNETMGR> link_;
    testsupport::RecordingReceiver screen_;
    testsupport::JoiningClient client_;
    worldpeer_test_Lines peerLines_;  // outlives the peers a test makes
};

// --- the NetHost

TEST_F(WorldPeerTest, TheNetHostUnscramblesTheLoginAndAcceptsWithTheWorldServerAndToken) {
    NetHostPeerOptions options;
    // Two different bytes, so that the accept message shows the port's byte order: it has to
    // appear as 34 12.
    options.worldServerPort = 0x1234;
    options.token = kToken;
    NetHostPeer peer(options);
    ASSERT_TRUE(peer.IsListening());
    ASSERT_TRUE(Connect(peer));

    // The peer's own builder lays the login out as the client does.
    EXPECT_EQ(NetHostPeer::LoginMessage(0x0100007Fu, 0, kNarrowSalt, 2, "pilot", "pilot"),
              ClientLogin(kNarrowSalt, 2, "pilot", "pilot"));
    const Bytes narrow = ClientLogin(kNarrowSalt, 2, "pilot", "pilot");
    ASSERT_EQ(narrow.size(), 26u + 6 + 5);
    EXPECT_EQ(narrow[22], 5) << "the scrambled password's length first";
    EXPECT_EQ(narrow[24], 6);

    // The offsets other tests read from: client id at 2, character id at 6, address at 10, port at
    // 14 and token at 20, 28 bytes in all. A change of this layout has to be followed in the tests
    // of the pair and of kvpeer.
    const Bytes accepted = Join({{131, 5},
                                 {0x67, 0x12, 0, 0},         // client id 4711
                                 {101, 0, 0, 0},             // character id
                                 {0x7f, 0, 0, 1},            // 127.0.0.1
                                 {0x34, 0x12, 0, 0},         // port
                                 {0, 0},                     // two bytes before the token
                                 Bytes(kToken.begin(), kToken.end())});
    EXPECT_EQ(Ask(peer, narrow), accepted);
    const Bytes wide = ClientLogin(kWideSalt, 0, "pilot", "pilot");
    EXPECT_EQ(wide[22], 10) << "two bytes a letter above the threshold";
    EXPECT_EQ(Ask(peer, wide), accepted);

    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), 2u);
    for (const auto& login : logins) {
        EXPECT_EQ(login.user, "pilot");
        EXPECT_EQ(login.password, "pilot");
        EXPECT_TRUE(login.credentialsGood);
        EXPECT_EQ(login.answer, NetHostAnswer::Accept);
        EXPECT_EQ(login.localAddress, 0x0100007Fu);
        // Both logins went over the one link, so both belong to connection 1.
        EXPECT_EQ(login.connection, 1);
    }
    EXPECT_EQ(logins[0].characterSlot, 2u);
    EXPECT_EQ(logins[0].salt[0], 0x10);
    EXPECT_EQ(logins[1].salt[0], 0xF0);
    EXPECT_TRUE(peer.Malformed().empty());
}

TEST_F(WorldPeerTest, TheNetHostAnswersEachLoginAsScriptedAndRejectsBadCredentials) {
    NetHostPeerOptions options;
    options.accounts = {{"pilot", "hunter2", 1}};
    // One answer for each login in turn, the last one repeating, so the fourth and fifth logins
    // are both accepted. Wrong credentials outrank the script: the last two logins come when it
    // stands at Accept and are rejected all the same.
    options.answers = {NetHostAnswer::Wait, NetHostAnswer::Reject, NetHostAnswer::Silent, NetHostAnswer::Accept};
    options.rejectReason = 3;
    // Used for the scripted rejection. A rejection for bad credentials carries its own text but
    // the same reason, 3.
    options.rejectText = "Server full";
    NetHostPeer peer(options);
    ASSERT_TRUE(Connect(peer));
    struct Case {
        std::string user, password;
        Bytes answer;  // empty: none comes
    };
    // The port is 0 because these options leave worldServerPort unset.
    const Bytes accepted = NetHostPeer::AcceptedMessage(4711, 101, 0x0100007Fu, 0, options.token);
    const std::vector<Case> cases = {
        {"pilot", "hunter2", {131, 13}},
        {"pilot", "hunter2", Join({{131, 3, 3}, Text("Server full"), {0}})},
        {"pilot", "hunter2", {}},
        {"pilot", "hunter2", accepted},
        {"pilot", "hunter2", accepted},  // the last answer stands
        {"pilot", "hunter3", Join({{131, 3, 3}, Text("Wrong user name or password"), {0}})},
        {"nobody", "hunter2", Join({{131, 3, 3}, Text("Wrong user name or password"), {0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "/" + c.password);
        // Where no answer is expected, the whole timeout is spent waiting, so that case gets 200
        // ms instead of 3000. Its empty expectation matches the empty Bytes that Ask returns.
        EXPECT_EQ(Ask(peer, ClientLogin(kNarrowSalt, 0, c.user, c.password), c.answer.empty() ? 200 : 3000), c.answer);
    }
    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), cases.size());
    EXPECT_EQ(logins[2].answer, NetHostAnswer::Silent);
    EXPECT_FALSE(logins[5].credentialsGood);
    EXPECT_EQ(logins[5].password, "hunter3");
    EXPECT_EQ(logins[5].answer, NetHostAnswer::Reject);
}

TEST_F(WorldPeerTest, TheNetHostIgnoresLoginsWhoseLengthsDoNotHold) {
    NetHostPeer peer;
    ASSERT_TRUE(Connect(peer));
    // 37 bytes: 26 fixed, the name with its zero at 26 to 31, and 5 of password. Each case below
    // breaks one thing in this message.
    const Bytes good = ClientLogin(kNarrowSalt, 0, "pilot", "pilot");
    Bytes longer = good;
    longer.push_back(0);
    Bytes noNul = good;
    noNul[26 + 5] = 'x';  // the name's end
    Bytes emptyName = good;
    // The name's bytes stay in place; just its announced length becomes 0, so the lengths add up
    // to 31 while 37 bytes arrive.
    emptyName[24] = 0;
    Bytes hugePassword = good;
    // Announces 101 scrambled bytes where 5 follow.
    hugePassword[22] = 101;
    // The first case ends inside the 26 fixed bytes, at 25, so the lengths cannot even be read in
    // full. The second lacks the last password byte, 36 instead of 37, and the third has one byte
    // too many.
    const std::vector<Bytes> cases = {
        Bytes(good.begin(), good.begin() + 25), Bytes(good.begin(), good.end() - 1), longer, noNul, emptyName,
        hugePassword,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Ask(peer, cases[i], 150).empty());
    }
    // Malformed logins are recorded apart from the others, and the link survives them, which the
    // last check relies on.
    EXPECT_EQ(peer.Malformed().size(), cases.size());
    EXPECT_TRUE(peer.Logins().empty());
    EXPECT_EQ(Ask(peer, good)[1], 5) << "a whole login after them is answered";
}

TEST_F(WorldPeerTest, TheNetHostNamesWorldsSendsChatAndClosesTheLink) {
    NetHostPeerOptions options;
    options.worlds = {{1, "test", 0, 0}, {2, "hall", 7, 9}};
    NetHostPeer peer(options);
    ASSERT_TRUE(Connect(peer));
    // Connect vouches for the client's side of the link. The peer sends first in this test, so its
    // own side has to count as connected too.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Link().Connected(); }));

    Bytes got;
    ASSERT_TRUE(peer.SendWorld(2));
    ASSERT_TRUE(Receive(peer, got));
    // World 2 was set up with 7 and 9, and they come back as two 32-bit numbers behind the id,
    // ahead of the zero-terminated name.
    EXPECT_EQ(got, Join({{131, 12, 2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}, Text("hall"), {0}}));
    EXPECT_FALSE(peer.SendWorld(5)) << "no such world";
    ASSERT_TRUE(peer.SendChat(42, 128, 3, "Rask", "hello"));
    ASSERT_TRUE(Receive(peer, got));
    // The 4 is the length of "Rask". The chat text has neither a length nor a terminator and runs
    // to the end of the message.
    EXPECT_EQ(got, Join({{131, 23, 42, 0, 0, 0, 4, 128, 3}, Text("Rask"), Text("hello")}));
    ASSERT_TRUE(peer.SendWait());
    ASSERT_TRUE(Receive(peer, got));
    EXPECT_EQ(got, (Bytes{131, 13}));
    // The link's gameplay-settings request is answered as the login server answers it.
    Bytes settings{160, 1, 29, 0, 0, 0};
    PutF32(settings, 1.0f);
    EXPECT_EQ(Ask(peer, {160, 3}), settings);
    EXPECT_EQ(peer.GameplayRequests(), 1);
    ASSERT_EQ(peer.WorldsNamed().size(), 1u);
    EXPECT_EQ(peer.WorldsNamed()[0].name, "hall");
    // The world name, the chat, the wait and the settings answer make 4. The request for world 5
    // failed before anything was sent and does not count.
    EXPECT_EQ(peer.Sent().size(), 4u);

    // The peer's close reaches the client's link; the link opens again.
    peer.Close();
    EXPECT_FALSE(Receive(peer, got, 500));
    EXPECT_FALSE(link_->IsConnected(peer.Address()));
    ASSERT_TRUE(Connect(peer));
    EXPECT_EQ(peer.Connections(), 2);
    // The first connection was ended by the peer itself, so it must not be booked as the client's
    // doing, even though Connect has since replaced the old link object.
    EXPECT_EQ(peer.ClosedByClient(), 0);
    // The client's own end is told apart.
    link_.reset();
    EXPECT_TRUE(peer.WaitFor([&] { return peer.ClosedByClient() == 1; }));
}

// --- the world server

TEST_F(WorldPeerTest, TheWorldServerValidatesTheTokenOncePerJoin) {
    WorldServerPeerOptions options;
    std::vector<int> joined;
    std::mutex lock;
    // Called from the peer, not from the test's own flow, hence the lock. The vector and the mutex
    // are declared before the peer, so they are still there while it shuts down.
    options.onJoined = [&](int join) {
        std::lock_guard<std::mutex> hold(lock);
        joined.push_back(join);
    };
    WorldServerPeer peer(options);
    ASSERT_TRUE(peer.IsOpen());

    std::array<BYTE, 8> wrong = kToken;
    // Flips the lowest bit of the last byte, 0x1f to 0x1e. The token is then refused only if the
    // comparison reaches all the way to its end.
    wrong[7] ^= 1;
    ASSERT_TRUE(JoinWorld(peer, wrong));
    EXPECT_FALSE(Pump([&] { return Connected(); }, 300)) << "a wrong token is refused";
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Joins().size() == 1; }));
    EXPECT_FALSE(peer.Joins()[0].tokenGood);
    // Answered and validated are separate states: the server did reply to this join, but the token
    // failed, so it never became a valid one.
    EXPECT_TRUE(peer.Joins()[0].answered);
    EXPECT_FALSE(peer.Joins()[0].validated);

    ASSERT_TRUE(JoinConnected(peer));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Validated() == 1; }));
    const auto joins = peer.Joins();
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_TRUE(joins[1].tokenGood);
    EXPECT_EQ(joins[1].address, 0x0100007Fu);
    EXPECT_NE(joins[1].port, joins[0].port) << "a new join comes from a new socket";
    // Flags 0 sends three requests, and the last of them may be counted after the client is
    // already connected, so this waits instead of comparing at once.
    EXPECT_TRUE(peer.WaitFor([&] { return peer.Joins()[1].requests == 3; }, 500));
    EXPECT_EQ(screen_.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 1) << "one reply for the three requests";
    EXPECT_EQ(client_.GetConnectionId(), peer.Station());
    EXPECT_TRUE(client_.IsStationActive(GAMENETMGR::ServerStation));
    EXPECT_TRUE(client_.GetStation(GAMENETMGR::ServerStation)->muid == 0x2345);
    ASSERT_TRUE(peer.WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return joined.size() == 1;
    }));
    // Joins are numbered from 1 and the refused one has a number as well. The callback therefore
    // reports 2, and reports nothing for join 1.
    EXPECT_EQ(joined[0], 2);
}

TEST_F(WorldPeerTest, TheWorldServerAnswersTimeSyncCharacterAndPositionRequests) {
    WorldServerPeerOptions options;
    options.characterPosition = {12.5f, -3.0f, 40.0f};
    options.characterExtra = {0xAA, 0xBB};
    options.characterSystem = {9, 8, 7};
    options.worldFlags = 0x21;
    options.changePosition = {0x1111, 0x2222, 0x3333};
    WorldServerPeer peer(options);
    ASSERT_TRUE(JoinConnected(peer));
    EXPECT_EQ(peer.World(), 0u) << "a join starts in no world";
    peer.SetWorld(1);

    // The sync request, then the time request whose clock both answers echo.
    Bytes sync{32};
    // The full form has 16 bytes: type, client id at 1, the eight checksum bytes at 5, their sum
    // at 13 and one more byte at 15. The request sent again later stops after the client id and is
    // recorded as not full.
    PutU32(sync, 4711);
    for (BYTE b = 1; b <= 8; ++b) sync.push_back(b);
    PutU16(sync, 0x0345);
    sync.push_back(0);
    ASSERT_TRUE(SendWorld(sync, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    Bytes time{2};
    PutU32(time, 123456);
    ASSERT_TRUE(SendWorld(time, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    // Each answer is looked for from the start by its first byte, so the test does not depend on
    // which of them the server sends first.
    const auto timeAnswer = Awaited(0, {1});
    const auto syncReply = Awaited(0, {3});
    const auto flags = Awaited(0, {25, 32, 0});
    ASSERT_TRUE(timeAnswer && syncReply && flags);
    // Both answers share one layout: the server's clock at 1, the client's at 5 and two 16-bit
    // numbers at 9 and 11, so 1 + 4 + 4 + 2 + 2 = 13 bytes.
    for (const Bytes* answer : {&*timeAnswer, &*syncReply}) {
        ASSERT_EQ(answer->size(), 13u);
        EXPECT_LT(U32(*answer, 1), 8640000u);
        EXPECT_EQ(U32(*answer, 5), 123456u) << "the client's clock comes back";
        EXPECT_EQ((*answer)[9] | (*answer)[10] << 8, 2760);
        EXPECT_EQ((*answer)[11] | (*answer)[12] << 8, 100);
    }
    EXPECT_EQ(*flags, (Bytes{25, 32, 0, 0x21, 0, 0, 0}));
    auto syncs = peer.SyncRequests();
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_TRUE(syncs[0].full);
    EXPECT_EQ(syncs[0].clientId, 4711u);
    EXPECT_EQ(syncs[0].checksum, (std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(syncs[0].checksumSum, 0x0345);
    EXPECT_EQ(syncs[0].world, 1u);

    // A resent sync request without its time request is still answered, with the last clock.
    const std::size_t before = FromServer().size();
    // Five bytes, type and client id. No time request goes with it, so the answer has to reuse the
    // clock 123456 from the earlier one.
    Bytes again{32};
    PutU32(again, 4711);
    ASSERT_TRUE(SendWorld(again, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    const auto late = Awaited(before, {3}, 2000);
    ASSERT_TRUE(late);
    EXPECT_EQ(U32(*late, 5), 123456u);
    syncs = peer.SyncRequests();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[1].full);
    EXPECT_TRUE(syncs[0].answered && syncs[1].answered);
    EXPECT_EQ(peer.SyncReplies(), 2);

    // Character information: the record with its position at 7, what follows it, and the
    // character-system record.
    const std::size_t mark = FromServer().size();
    // A message of three bytes: 24 and the number 17, low byte first. It goes out guaranteed, by
    // SendWorld's default.
    ASSERT_TRUE(SendWorld({24, 17, 0}));
    const auto info = Awaited(mark, {34, 1});
    const auto system = Awaited(mark, {34, 2});
    ASSERT_TRUE(info && system);
    // A fixed record of 72 bytes and the two bytes of characterExtra, whose first one therefore
    // sits at index 72.
    ASSERT_EQ(info->size(), 72u + 2);
    EXPECT_FLOAT_EQ(F32(*info, 7), 12.5f);
    EXPECT_FLOAT_EQ(F32(*info, 11), -3.0f);
    EXPECT_FLOAT_EQ(F32(*info, 15), 40.0f);
    EXPECT_EQ((*info)[72], 0xAA);
    EXPECT_EQ(*system, (Bytes{34, 2, 0, 9, 8, 7}));
    EXPECT_EQ(peer.CharacterInfoRequests(), 1);

    // A position request of a change kind is answered with the packed position.
    Bytes position{24};
    PutU16(position, 9);
    PutU32(position, 5);
    ASSERT_TRUE(SendWorld(position));
    const auto packed = Awaited(mark, {25, 10, 0});
    ASSERT_TRUE(packed);
    // The head takes 3 bytes and the position three 16-bit numbers, 9 bytes in all. They are the
    // values from changePosition, not the floats of the character record.
    EXPECT_EQ(*packed, (Bytes{25, 10, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));

    // Silenced, the time request goes unanswered (and recorded).
    peer.SetSilent(2);
    const std::size_t silentMark = FromServer().size();
    ASSERT_TRUE(SendWorld(time, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    EXPECT_FALSE(Awaited(silentMark, {1}, 300));
    // Silencing a request stops the answer, not the record: the answered one and the silenced one
    // make 2.
    EXPECT_EQ(peer.TimeRequests(), 2);
}

TEST_F(WorldPeerTest, TheWorldServerStartsAChangeAndRunsTheHandshakeAsScripted) {
    WorldServerPeerOptions options;
    // One entry for each change, not for each request: a request sent again within a change gets
    // that change's answer and does not move the script on.
    options.changeAnswers = {{ChangeAnswer::CommandId, 77}, {ChangeAnswer::Deny, 0}, {ChangeAnswer::Withhold, 0}};
    std::vector<std::int32_t> upToDate;
    std::mutex lock;
    options.onUpToDate = [&](std::int32_t world) {
        std::lock_guard<std::mutex> hold(lock);
        upToDate.push_back(world);
    };
    WorldServerPeer peer(options);
    ASSERT_TRUE(JoinConnected(peer));

    testsupport::WorldChangeTrigger trigger;
    trigger.targetWorld = 2;
    trigger.targetEntity = 5;
    trigger.changeEntity = -1;
    trigger.position = {1.0f, 2.0f, 3.0f};
    trigger.angles = {0.0f, 90.0f, 0.0f};
    ASSERT_TRUE(peer.TriggerChange(trigger));
    const auto started = Awaited(0, {25, 12, 0});
    ASSERT_TRUE(started);
    Bytes expected{25, 12, 0};
    // Six floats behind the 3-byte head end at 3 + 24 = 27, which is where the kind comes next.
    // The numbers after it bring the message to 41 bytes.
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.0f}) PutF32(expected, v);
    PutU16(expected, 0);            // kind 0 at 27: the entity form
    PutU32(expected, 0xFFFFFFFFu);  // change entity at 29
    PutU32(expected, 2);            // target world at 33
    PutU32(expected, 5);            // target entity at 37
    ASSERT_EQ(expected.size(), 41u);
    EXPECT_EQ(*started, expected);
    trigger.kind = 3;
    trigger.value = 640;
    // Built without being sent, so the layout of the valued kinds is checked without starting
    // another change on the server.
    const Bytes valued = WorldServerPeer::ChangeTriggerMessage(trigger);
    EXPECT_EQ(valued[27], 3);
    EXPECT_EQ(U32(valued, 33), 2u);
    EXPECT_EQ(U32(valued, 37), 640u) << "kinds 1-4 carry the value where the entity was";

    // Change 1: the command id, again for the request sent again; the up-to-date report ends it.
    const Bytes request = ChangeRequest(3, 101, 0, 0xFFFF, 2, 5);
    ASSERT_TRUE(SendWorld(request));
    std::size_t mark = FromServer().size();
    ASSERT_TRUE(Awaited(0, {25, 7, 0}));
    EXPECT_EQ(*Awaited(0, {25, 7, 0}), (Bytes{25, 7, 0, 77, 0, 0, 0}));
    mark = FromServer().size();
    // The first change is still open, since no up-to-date report has come, so the same request
    // belongs to it and draws the same command id. The mark just taken keeps the first answer from
    // being found again.
    ASSERT_TRUE(SendWorld(request));
    ASSERT_TRUE(Awaited(mark, {25, 7, 0}));
    ASSERT_TRUE(SendWorld(UpToDate(3, 101)));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.UpToDate().size() == 1; }));
    // The peer's own list holds the number of the change, 1, while the callback below receives the
    // target world, 2.
    EXPECT_EQ(peer.UpToDate()[0], 1);
    // The record and the callback are waited for separately, because the callback may come after
    // the record has become visible.
    ASSERT_TRUE(peer.WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return upToDate.size() == 1;
    }));
    EXPECT_EQ(upToDate[0], 2);
    // A report outside a change is only recorded as a message.
    ASSERT_TRUE(SendWorld(UpToDate(3, 101)));

    // Change 2 is denied; change 3 hears nothing, however often it asks.
    mark = FromServer().size();
    ASSERT_TRUE(SendWorld(ChangeRequest(3, 101, 2, 0, 1, 99)));
    const auto denied = Awaited(mark, {25, 5, 0});
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->size(), 3u);
    mark = FromServer().size();
    ASSERT_TRUE(SendWorld(ChangeRequest(3, 101, 0, 4, 1, 0)));
    ASSERT_TRUE(SendWorld(ChangeRequest(3, 101, 0, 4, 1, 0)));
    // The prefix is the bare 25, so a command id, a denial or any other message of this type would
    // fail the check.
    EXPECT_FALSE(Awaited(mark, {25}, 300));

    const auto changes = peer.ChangeRequests();
    // Two requests of change 1, one of change 2 and two of change 3. The last pair is recorded
    // although it was not answered.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].change, 1);
    EXPECT_EQ(changes[1].change, 1);
    EXPECT_EQ(changes[0].connectionId, 3);
    EXPECT_EQ(changes[0].characterId, 101u);
    EXPECT_EQ(changes[0].changeEntity, 0xFFFF);
    EXPECT_EQ(changes[0].targetWorld, 2);
    EXPECT_EQ(changes[0].value, 5u);
    EXPECT_EQ(changes[2].change, 2);
    EXPECT_EQ(changes[2].kind, 2);
    EXPECT_EQ(changes[2].value, 99u);
    EXPECT_EQ(changes[3].change, 3);
    EXPECT_EQ(changes[4].change, 3);
    // Still 1: the report sent between the changes belonged to none and was not taken as an
    // up-to-date report.
    EXPECT_EQ(peer.UpToDate().size(), 1u);
}

TEST_F(WorldPeerTest, TheWorldServerRecordsMovementUpdates) {
    WorldServerPeer peer;
    ASSERT_TRUE(JoinConnected(peer));
    peer.SetWorld(2);
    // A mask of 0x27 names the position (0x07) and the flags byte (0x20), so the update is 4 + 12
    // + 1 = 17 bytes.
    Bytes moving{22};
    PutU16(moving, 3);
    moving.push_back(0x27);
    for (float v : {10.0f, 0.5f, -7.25f}) PutF32(moving, v);
    moving.push_back(0x01);
    Bytes full{22};
    PutU16(full, 3);
    full.push_back(0x7F);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) PutF32(full, v);
    full.push_back(0);
    Bytes flagsOnly{22};
    PutU16(flagsOnly, 3);
    flagsOnly.push_back(0x20);
    flagsOnly.push_back(0);
    for (const Bytes& m : {moving, full, flagsOnly, Bytes{22, 3, 0}}) ASSERT_TRUE(SendWorld(m, NETMSGFLAG_SENDNOW));
    // Waits on the plain record, which takes the cut message as well. Waiting for three movements
    // could end before the cut one had arrived, and the next check would prove less.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Messages().size() == 4; }));
    const auto movements = peer.Movements();
    ASSERT_EQ(movements.size(), 3u) << "the cut one is not a movement";
    EXPECT_EQ(movements[0].actor, 3);
    EXPECT_EQ(movements[0].world, 2u);
    EXPECT_EQ(movements[0].join, 1);
    ASSERT_TRUE(movements[0].position);
    EXPECT_FLOAT_EQ((*movements[0].position)[2], -7.25f);
    EXPECT_FALSE(movements[0].angles);
    ASSERT_TRUE(movements[1].angles);
    EXPECT_FLOAT_EQ((*movements[1].angles)[1], 5.0f);
    EXPECT_FALSE(movements[2].position);
}

// The player's messages as a client's session sends them, with the send bytes and
// delivery values of the controllers' senders: the peer keeps each control message
// whole and reads each movement update's fields by its mask.
Bytes ControlHead(std::uint16_t actor, BYTE subType) {
    // Four bytes, the shortest control message the peer accepts. Sent bare, it serves as the seat
    // request and as the jump.
    Bytes out{21};
    PutU16(out, actor);
    out.push_back(subType);
    return out;
}

Bytes Movement(std::uint16_t actor, BYTE mask, std::initializer_list<float> floats, std::initializer_list<BYTE> tail) {
    // Nothing checks that the floats and the tail fit the mask. The tests use this to build
    // updates that are too short or too long on purpose.
    Bytes out{22};
    PutU16(out, actor);
    out.push_back(mask);
    for (float v : floats) PutF32(out, v);
    out.insert(out.end(), tail);
    return out;
}

bool SendAs(testsupport::JoiningClient& client, Bytes message, BYTE sendByte, std::uint16_t delivery) {
    // Adds NETMSGFLAG_SENDNOW itself, so a caller names just the guarantee. The send byte passes
    // through unchanged, unlike SendWorld, which uses 0.
    NETMESSAGE descriptor{static_cast<std::int32_t>(message.size()), message.data(), 255};
    return client.SendToStation(255, &descriptor, sendByte, delivery | NETMSGFLAG_SENDNOW);
}

TEST_F(WorldPeerTest, TheWorldServerKeepsControlMessagesAndReadsMovementUpdatesByTheirMask) {
    WorldServerPeer peer(LoggedOptions());
    ASSERT_TRUE(JoinConnected(peer));
    peer.SetWorld(2);

    // A local chat line of 200 characters (send byte 30, guaranteed), the seat request
    // (40, guaranteed) and an answer of sub-type 69 (40, guaranteed).
    Bytes chat = ControlHead(5, 27);
    // 4 bytes of head, 200 letters and a zero give the 205 bytes expected below. The run of one
    // letter makes any leak of the text into the log easy to find.
    chat.insert(chat.end(), 200, 'k');
    chat.push_back(0);
    Bytes answer = ControlHead(5, 69);
    PutU32(answer, 0xDEADBEEF);
    ASSERT_TRUE(SendAs(client_, chat, 30, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(SendAs(client_, ControlHead(5, 34), 40, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(SendAs(client_, answer, 40, NETMSGFLAG_GUARANTEED));
    // Movement (send byte 200): a full update, a seated full update and a flags-only one.
    const Bytes full = Movement(5, 0x7F, {10, 20, 30, -5, 90, 0}, {0x40});
    // Mask 0x80 stands for the seat: a 32-bit object id and a seat number of one byte, 4 + 4 + 1 =
    // 9 bytes.
    Bytes seated = Movement(5, 0x80, {}, {});
    PutU32(seated, 1234);
    seated.push_back(2);
    const Bytes flagsOnly = Movement(5, 0x20, {}, {0x08});
    for (const Bytes& m : {full, seated, flagsOnly}) ASSERT_TRUE(SendAs(client_, m, 200, NETMSGFLAG_NONE));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Controls().size() == 3 && peer.Movements().size() == 3; }));

    const auto controls = peer.Controls();
    EXPECT_EQ(controls[0].subType, 27);
    EXPECT_EQ(controls[0].actor, 5);
    EXPECT_EQ(controls[0].world, 2u);
    EXPECT_EQ(controls[0].join, 1);
    EXPECT_EQ(controls[0].bytes, chat);
    EXPECT_EQ(controls[0].bytes.size(), 205u);
    EXPECT_EQ(controls[1].subType, 34);
    EXPECT_EQ(controls[1].bytes.size(), 4u);
    EXPECT_EQ(controls[2].bytes, answer);

    const auto movements = peer.Movements();
    // Head 4, six floats 24 and the flags byte 1 make 29.
    EXPECT_EQ(movements[0].size, 29u);
    ASSERT_TRUE(movements[0].position && movements[0].angles && movements[0].input);
    EXPECT_FLOAT_EQ((*movements[0].position)[2], 30.0f);
    EXPECT_FLOAT_EQ((*movements[0].angles)[1], 90.0f);
    EXPECT_EQ(*movements[0].input, 0x40);
    EXPECT_FALSE(movements[0].seat);
    ASSERT_TRUE(movements[1].seat);
    EXPECT_EQ(movements[1].seat->first, 1234u);
    EXPECT_EQ(movements[1].seat->second, 2);
    EXPECT_FALSE(movements[1].position);
    EXPECT_EQ(movements[1].size, 9u);
    ASSERT_TRUE(movements[2].input);
    EXPECT_EQ(*movements[2].input, 0x08);
    EXPECT_EQ(peer.JunkControls() + peer.JunkMovements(), 0);

    // One line per message, its kind named; the chat's text never.
    const std::string all = peerLines_.Text();
    // The log names the angles in another order than the message holds them: of -5, 90, 0 the
    // second is printed first, as the heading, and the first after it, as the pitch.
    for (const char* line : {"control message: sub-type 27, 205 bytes, of actor 5",
                             "control message: sub-type 34, 4 bytes, of actor 5",
                             "control message: sub-type 69, 8 bytes, of actor 5",
                             "movement update: mask 0x7F, 29 bytes, of actor 5 at 10,20,30 heading 90.0 pitch -5.0\n",
                             "movement update: mask 0x80, 9 bytes, of actor 5 in seat 2 of object 1234",
                             "movement update: mask 0x20, 5 bytes, of actor 5"})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    EXPECT_EQ(all.find("kkkk"), std::string::npos) << all;
}

TEST_F(WorldPeerTest, ShortOrMisSizedControlAndMovementMessagesAreCountedAndDropped) {
    WorldServerPeer peer(LoggedOptions());
    ASSERT_TRUE(JoinConnected(peer));
    // Seven messages: the first two begin with 21 and count as control junk, the other five begin
    // with 22 and count as movement junk. The mask decides the length wanted: 0x27 names 17 bytes,
    // and three floats without the flags byte make 16.
    const Bytes junk[] = {
        {21},
        {21, 5, 0},
        {22, 5, 0},
        Movement(5, 0x27, {1, 2, 3}, {}),        // the flags byte is missing
        Movement(5, 0x20, {}, {0, 0}),           // a byte more than the mask names
        Movement(5, 0x18, {1, 2}, {}),           // angles cut
        Movement(5, 0x80, {}, {1, 2, 3, 4}),     // the seat number is missing
    };
    for (const Bytes& m : junk) ASSERT_TRUE(SendWorld(m));
    // What comes after them is still taken.
    ASSERT_TRUE(SendWorld(ControlHead(5, 21)));
    ASSERT_TRUE(SendWorld(Movement(5, 0x27, {1, 2, 3}, {0x40})));
    // Well formed, whatever the numbers: kept, and its line prints them.
    ASSERT_TRUE(SendWorld(Movement(5, 0x07, {std::nanf(""), -INFINITY, 3e38f}, {})));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Controls().size() == 1 && peer.Movements().size() == 2; }));
    // The peer keeps a message before it logs it: wait for the last line too.
    // The earlier movement's line also names actor 5: wait for this one's numbers.
    ASSERT_TRUE(peer.WaitFor([&] { return peerLines_.Has("of actor 5 at nan,-inf,3"); }));
    EXPECT_EQ(peer.JunkControls(), 2);
    EXPECT_EQ(peer.JunkMovements(), 5);
    // Seven junk messages and the three good ones, 10 in all. Being dropped keeps a message out of
    // the typed records, not out of this one.
    EXPECT_EQ(peer.Messages().size(), std::size(junk) + 3) << "every message is still in the plain record";
    EXPECT_EQ(peer.Controls()[0].subType, 21);
    const std::string lines = peerLines_.Text();
    for (const char* line : {"control message of 1 bytes: too short, dropped",
                             "control message of 3 bytes: too short, dropped",
                             "movement update of 3 bytes: too short, dropped",
                             "movement update of 16 bytes: mask 0x27 names 17, dropped",
                             "movement update of 6 bytes: mask 0x20 names 5, dropped",
                             "movement update: mask 0x07, 16 bytes, of actor 5 at nan,-inf,3"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
}

// A player's shot, plain or positioned, is recorded with its weapon and the target the
// client named; a shot cut short and a jump (no shot fields) are not.
TEST_F(WorldPeerTest, APlayersShotIsRecordedWithItsWeaponAndTarget) {
    WorldServerPeer peer(LoggedOptions());
    ASSERT_TRUE(JoinConnected(peer));
    // Lays out a plain shot of 20 bytes: head 4, weapon 2, target 4, hit chance 1, a zero byte,
    // then a 32-bit number and a float. The lambda exists so that the cut shot can be made from a
    // whole one.
    const auto plain = [](BYTE subType, std::uint16_t weapon, std::uint32_t target, BYTE chance) {
        Bytes out = ControlHead(3, subType);
        PutU16(out, weapon);
        PutU32(out, target);
        out.push_back(chance);
        out.push_back(0);
        PutU32(out, 12345);
        PutF32(out, 2.5f);
        return out;
    };
    Bytes positioned = ControlHead(3, 32);
    PutU16(positioned, 4);
    for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 90.0f, 0.0f}) PutF32(positioned, v);
    positioned.push_back(0x01);
    PutU32(positioned, 99);
    // The named target, 0x5EC0, is 24256 in the log line. The 99 before it is a different field
    // and must not be reported as the target.
    PutU32(positioned, 0x5EC0);
    PutF32(positioned, 3.0f);
    // The one shot with weapon 2, so the absence of "weapon 2" from the log proves that this one
    // was left out.
    Bytes cut = plain(1, 2, 8, 10);
    cut.pop_back();
    const Bytes sent[] = {plain(1, 1, 7, 50), plain(3, 1, 0, 100), positioned, cut, ControlHead(3, 2)};
    for (const Bytes& m : sent) ASSERT_TRUE(SendWorld(m));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Controls().size() == std::size(sent); }));
    // The jump was sent last, so once its line is there the lines of the shots before it are there
    // too.
    ASSERT_TRUE(peer.WaitFor([&] { return peerLines_.Has("sub-type 2, 4 bytes"); }));
    const std::string lines = peerLines_.Text();
    for (const char* line : {"shot of actor 3 with weapon 1 at target 7, hit chance 50\n",
                             "shot of actor 3 with weapon 1 at target 0, hit chance 100\n",
                             "shot of actor 3 with weapon 4 at target 24256\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    EXPECT_EQ(lines.find("weapon 2"), std::string::npos) << "the cut shot\n" << lines;
    std::size_t shots = 0;
    // Searching on from at + 1 steps past the match just counted; three shots were whole, so three
    // lines are expected.
    for (std::size_t at = lines.find("shot of"); at != std::string::npos; at = lines.find("shot of", at + 1)) ++shots;
    EXPECT_EQ(shots, 3u) << lines;
}

// kvpeer's hits on its second player (7) over the loopback: the client's pistol shots at
// it while it is there come back as its damage answers with the health left, which goes
// no lower than 0; a miss, a shot at someone else and one while it is away are answered
// with nothing. Each hit and the miss are recorded, beside the shot records as they were.
TEST_F(WorldPeerTest, KvpeersHitsOnTheSecondPlayerAreAnsweredWithTheirDamageAndRecorded) {
    WorldServerPeerOptions options;
    std::mutex lock;
    std::string lines;
    // Used from two sides, by the peer for its own lines and by the hits' Tick on the test's
    // thread, so both write into one text under one lock.
    const auto log = [&](const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        lines += line + "\n";
    };
    options.log = log;
    WorldServerPeer peer(options);
    ASSERT_TRUE(JoinWorld(peer));
    ASSERT_TRUE(Pump([&] { return Connected(); }));
    kvpeer::SecondPlayerHits hits(7);
    // Tick lowers this by each hit. Traced through the test: 60, then 50 after the first hit (10),
    // 30 after the second (20), unchanged by the three shots without effect, then 10 and finally
    // 0.
    std::uint16_t health = 60;
    const Bytes answerHead{21, 7, 0, kvpeer::kDamageSubType};
    // The shot sent, taken by the server, and the hits' turn; the answer, if any.
    const auto fire = [&](std::uint32_t target, BYTE chance, bool present) -> std::optional<Bytes> {
        Bytes shot = ControlHead(3, 1);
        PutU16(shot, 1);
        PutU32(shot, target);
        shot.push_back(chance);
        shot.push_back(0);
        PutU32(shot, 12345);
        PutF32(shot, 2.5f);
        // Both marks are taken before the shot goes out. Taken later, they could already include
        // this shot or its answer, and the waits would miss it.
        const std::size_t taken = peer.Controls().size(), from = FromServer().size();
        if (!SendWorld(shot) || !peer.WaitFor([&] { return peer.Controls().size() > taken; })) {
            ADD_FAILURE() << "the shot never reached the server";
            return std::nullopt;
        }
        // Runs after the peer has recorded the shot, since Tick works from what the peer holds;
        // called earlier it would find nothing to answer.
        hits.Tick(peer, present, health, 100, log);
        return Awaited(from, answerHead, 500);
    };
    const auto first = fire(7, 50, true);
    ASSERT_TRUE(first.has_value());
    // The arguments are the player, the damage and the health left. A hit chance of 50 did 10
    // damage here, and one of 100 does 20 below.
    EXPECT_EQ(*first, kvpeer::DamageAnswer(7, 10, 50));
    const auto second = fire(7, 100, true);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, kvpeer::DamageAnswer(7, 20, 30));
    EXPECT_FALSE(fire(7, 0, true).has_value()) << "a miss";
    EXPECT_FALSE(fire(8, 100, true).has_value()) << "someone else";
    EXPECT_FALSE(fire(7, 100, false).has_value()) << "while it is away";
    EXPECT_EQ(health, 30);
    ASSERT_TRUE(fire(7, 100, true).has_value());
    const auto last = fire(7, 100, true);
    ASSERT_TRUE(last.has_value());
    // Only 10 health was left, yet the answer still reports the full damage of 20; the limit
    // applies to the health, not to the damage.
    EXPECT_EQ(*last, kvpeer::DamageAnswer(7, 20, 0)) << "the health goes no lower than 0";

    // The peer is still running and logs under the same lock. Declared after the peer, this guard
    // is released before the peer is destroyed, so its last lines cannot be stuck behind it.
    std::lock_guard<std::mutex> hold(lock);
    for (const char* line : {"world server: hit of actor 3 with weapon 1 on target 7, hit chance 50, damage 10, health 50 of 100\n",
                             "world server: hit of actor 3 with weapon 1 on target 7, hit chance 100, damage 20, health 30 of 100\n",
                             "world server: shot of actor 3 with weapon 1 at target 7 missed (hit chance 0)\n",
                             "world server: hit of actor 3 with weapon 1 on target 7, hit chance 100, damage 20, health 0 of 100\n",
                             "world server: shot of actor 3 with weapon 1 at target 7, hit chance 50\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
    // "hit of" occurs in the lines of real hits and not in "hit chance", so the count leaves out
    // the shot records and the miss.
    std::size_t recorded = 0;
    for (std::size_t at = lines.find("hit of"); at != std::string::npos; at = lines.find("hit of", at + 1)) ++recorded;
    EXPECT_EQ(recorded, 4u) << lines;
}

TEST_F(WorldPeerTest, SpectatorReportsAreReadByTheirClassAndMisSizedOnesAreCountedAndDropped) {
    WorldServerPeer peer;
    ASSERT_TRUE(JoinConnected(peer));
    // Type 35 and a 32-bit actor, low byte first: 03 2C 01 00 is 0x00012C03. The class would be
    // the next byte, so this head alone is already too short.
    const Bytes head{35, 0x03, 0x2C, 0x01, 0x00};
    auto report = [&head](std::initializer_list<BYTE> rest) {
        Bytes out = head;
        out.insert(out.end(), rest);
        return out;
    };
    // Class 3 must be followed by exactly six position bytes and class 4 by none, which makes
    // whole reports 12 and 6 bytes long. An unknown class has no expected length, so the 8-byte
    // one further down is kept.
    const Bytes junk[] = {
        {35},
        head,                                    // no class
        report({3, 1, 0x80, 2, 0x80, 3}),        // position cut
        report({3, 1, 0x80, 2, 0x80, 3, 0x80, 0}),  // a byte too many
        report({4, 0}),                          // removal with a byte more
    };
    for (const Bytes& m : junk) ASSERT_TRUE(SendWorld(m));
    ASSERT_TRUE(SendWorld(report({3, 1, 0x80, 2, 0x80, 3, 0x80})));
    ASSERT_TRUE(SendWorld(report({4})));
    ASSERT_TRUE(SendWorld(report({9, 7, 7})));  // a class the peer does not know: its head is read
    ASSERT_TRUE(peer.WaitFor([&] { return peer.SpectatorReports().size() == 3; }));
    EXPECT_EQ(peer.JunkSpectatorReports(), 5);
    const auto reports = peer.SpectatorReports();
    EXPECT_EQ(reports[0].actor, 0x00012C03u);
    EXPECT_EQ(reports[0].kind, 3);
    ASSERT_TRUE(reports[0].position);
    EXPECT_EQ(*reports[0].position, (std::array<std::uint16_t, 3>{0x8001, 0x8002, 0x8003}));
    EXPECT_EQ(reports[1].kind, 4);
    EXPECT_EQ(reports[1].size, 6u);
    EXPECT_FALSE(reports[1].position);
    EXPECT_EQ(reports[2].kind, 9);
    EXPECT_EQ(reports[2].size, 8u);
}

// The game's own rate over the session, junk among it: every message of the player
// reaches the peer, none is lost to the junk or the rate.
TEST_F(WorldPeerTest, ASoakOfMovementControlAndJunkLosesNothing) {
    WorldServerPeer peer;
    ASSERT_TRUE(JoinConnected(peer));
    constexpr int kRounds = 40;
    constexpr int kPerRound = 10;  // half a second of movement at 20 updates a second
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPerRound; ++i) {
            // Numbers the updates 0 to 399 through their x value. Floats hold these whole numbers
            // exactly, so a lost or swapped update shows at its index.
            const float x = static_cast<float>(round * kPerRound + i);
            ASSERT_TRUE(SendAs(client_, Movement(5, 0x27, {x, 0, 0}, {0x40}), 200, NETMSGFLAG_NONE));
            ASSERT_TRUE(SendAs(client_, Bytes{22, 5, 0}, 200, NETMSGFLAG_NONE));
        }
        ASSERT_TRUE(SendAs(client_, ControlHead(5, 2), 255, NETMSGFLAG_GUARANTEED));  // a jump
        ASSERT_TRUE(SendAs(client_, Bytes{21, 5}, 255, NETMSGFLAG_GUARANTEED));
        const std::size_t want = static_cast<std::size_t>((round + 1) * kPerRound);
        // Waiting in every round keeps the unguaranteed updates from piling up faster than the
        // peer takes them. Pump is used so that the client goes on being polled meanwhile.
        ASSERT_TRUE(Pump([&] { return peer.Movements().size() >= want && peer.Controls().size() >= std::size_t(round + 1); }))
            << "round " << round;
    }
    const auto movements = peer.Movements();
    ASSERT_EQ(movements.size(), static_cast<std::size_t>(kRounds * kPerRound));
    for (std::size_t i = 0; i < movements.size(); ++i) {
        ASSERT_TRUE(movements[i].position);
        EXPECT_FLOAT_EQ((*movements[i].position)[0], static_cast<float>(i)) << "in order, none lost";
    }
    EXPECT_EQ(peer.Controls().size(), static_cast<std::size_t>(kRounds));
    // The rounds waited for the good messages alone, so junk of the last round may still be on its
    // way: 400 cut movements and 40 cut control messages in the end.
    EXPECT_TRUE(peer.WaitFor([&] { return peer.JunkMovements() == kRounds * kPerRound && peer.JunkControls() == kRounds; }));
}

TEST_F(WorldPeerTest, TheWorldServerSeesTheClientLeaveTakesItsNewJoinAndCanDropIt) {
    WorldServerPeerOptions options;
    std::vector<int> left;
    std::mutex lock;
    options.onLeft = [&](int join) {
        std::lock_guard<std::mutex> hold(lock);
        left.push_back(join);
    };
    WorldServerPeer peer(options);
    ASSERT_TRUE(JoinConnected(peer));
    // Guaranteed messages numbered in the first join.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendWorld({24, 17, 0}));
    // Three guaranteed messages have now been numbered. Numbering carried over into the next join
    // would show there, because its first guaranteed message would not be answered.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.CharacterInfoRequests() == 3; }));

    // The client's goodbye ends the join.
    client_.CloseSession();
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Goodbyes() == 1 && !peer.ClientPresent(); }));
    EXPECT_TRUE(peer.Joins()[0].left);

    // A new join starts with fresh numbering: its first guaranteed message is answered.
    screen_.Clear();
    ASSERT_TRUE(JoinConnected(peer));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Validated() == 2; }));
    ASSERT_TRUE(SendWorld({24, 17, 0}));
    EXPECT_TRUE(Awaited(0, {34, 1}));
    // The count runs on across joins: three in the first and one in this one.
    EXPECT_EQ(peer.CharacterInfoRequests(), 4);
    EXPECT_EQ(peer.Messages().back().join, 2);

    // Dropped by the server, the client hears it.
    ASSERT_TRUE(peer.Disconnect());
    // (The session layer tells its receiver of a lost server twice.)
    EXPECT_TRUE(Pump([&] { return screen_.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED) >= 1; }));
    // By now the server has let the client go, which is why a second Disconnect finds nobody and
    // returns false.
    EXPECT_FALSE(peer.ClientPresent());
    EXPECT_TRUE(peer.Joins()[1].left);
    EXPECT_FALSE(peer.Disconnect()) << "nobody left to drop";
    ASSERT_TRUE(peer.WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return left.size() == 2;
    }));
    // One report for each join, in order, whether the client said goodbye (1) or the server
    // dropped it (2).
    EXPECT_EQ(left, (std::vector<int>{1, 2}));
}

// --- the pair

TEST_F(WorldPeerTest, ThePairTakesTheClientFromTheLoginThroughItsJoinAndAWorldChange) {
    // Joins both servers into one setup: the NetHost's accept message carries the world server's
    // address and token, and what happens on the world server makes the NetHost name worlds.
    WorldPeers peers;
    ASSERT_TRUE(peers.IsOpen());
    EXPECT_EQ(peers.NetHostArgument(), "127.0.0.1:" + std::to_string(peers.NetHost().Port()));
    ASSERT_TRUE(Connect(peers.NetHost()));

    // The accept message leads the session to the world server.
    const Bytes accepted = Ask(peers.NetHost(), ClientLogin(kNarrowSalt, 0, "pilot", "pilot"));
    // Asserted before the offsets below are read. The token is the last 8 bytes, 20 to 27.
    ASSERT_EQ(accepted.size(), 28u);
    ASSERT_EQ(accepted[1], 5);
    std::array<BYTE, 8> token{};
    std::copy(accepted.begin() + 20, accepted.end(), token.begin());
    EXPECT_EQ(token, peers.WorldServer().Token());
    ASSERT_TRUE(client_.JoinProxySession(&screen_, U32(accepted, 10), U32(accepted, 14), 0, token.data(), 8, 0));
    ASSERT_TRUE(Pump([&] { return Connected(); }));

    // As the client asks to join, the NetHost names its world: the name goes before the reply.
    EXPECT_EQ(peers.NetHost().WorldsNamed().size(), 1u);
    Bytes named;
    ASSERT_TRUE(Receive(peers.NetHost(), named));
    EXPECT_EQ(named, Join({{131, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Text("test"), {0}}));
    EXPECT_EQ(peers.CurrentWorld(), 1u);
    Bytes sync{32};
    PutU32(sync, U32(accepted, 2));
    ASSERT_TRUE(SendWorld(sync, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(Awaited(0, {3}));

    // The server's change, the command id the client must reach (0 here), the report,
    // and the NetHost names the target.
    testsupport::WorldChangeTrigger trigger;
    trigger.targetWorld = 2;
    ASSERT_TRUE(peers.WorldServer().TriggerChange(trigger));
    ASSERT_TRUE(Awaited(0, {25, 12, 0}));
    // Connection and character come from what the client was told, its session and the accept
    // message, not from constants, so the two servers are shown to agree on them.
    ASSERT_TRUE(SendWorld(ChangeRequest(client_.GetConnectionId(), U32(accepted, 6), 0, 0xFFFF, 2, 0)));
    const auto commandId = Awaited(0, {25, 7, 0});
    ASSERT_TRUE(commandId);
    EXPECT_EQ(U32(*commandId, 3), 0u);
    ASSERT_TRUE(SendWorld(UpToDate(client_.GetConnectionId(), U32(accepted, 6))));
    ASSERT_TRUE(Receive(peers.NetHost(), named));
    EXPECT_EQ(named, Join({{131, 12, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Text("hall"), {0}}));
    EXPECT_EQ(peers.CurrentWorld(), 2u);

    // The client lets the connection go; the next world's server takes it on afresh.
    EXPECT_EQ(peers.WorldServer().HandOvers(), 0);
    // Unlike CloseSession this does not end the join: the server counts a final message and a
    // hand-over, and the number of joins stays at 1.
    EXPECT_TRUE(client_.ShutdownConnection(255));
    // screen_ was not cleared, so the second notification is the one of the new connection.
    ASSERT_TRUE(Pump([&] { return screen_.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) == 2; }));
    EXPECT_EQ(peers.WorldServer().FinalMessages(), 1);
    EXPECT_EQ(peers.WorldServer().HandOvers(), 1);
    EXPECT_EQ(peers.WorldServer().Joins().size(), 1u) << "the same join goes on";
    // Separates the answers of the new world from those of the first one, which start with the
    // same bytes.
    const std::size_t mark = FromServer().size();
    ASSERT_TRUE(SendWorld(sync, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(Awaited(mark, {3}));
    // Fresh numbers on both sides: a guaranteed request goes through.
    ASSERT_TRUE(SendWorld({24, 17, 0}));
    EXPECT_TRUE(Awaited(mark, {34, 1}));
    const auto syncs = peers.WorldServer().SyncRequests();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(syncs[0].world, 1u);
    EXPECT_EQ(syncs[1].world, 2u);
    EXPECT_EQ(syncs[1].clientId, 4711u);

    // Both links dropped at once.
    peers.DropClient();
    EXPECT_TRUE(Pump([&] { return screen_.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED) >= 1; }));
    EXPECT_FALSE(Receive(peers.NetHost(), named, 500));
    EXPECT_FALSE(link_->IsConnected(peers.NetHost().Address()));
}

TEST_F(WorldPeerTest, ThePairCanNameTheWorldOnlyOnceTheFirstSyncOfEachJoinIsAnswered) {
    testsupport::WorldPeersOptions options;
    // By default the pair names the world as the client joins; here the name has to wait for the
    // first sync.
    options.nameOn = testsupport::WorldPeersOptions::NameOn::FirstSync;
    options.startWorld = 2;
    WorldPeers peers(options);
    ASSERT_TRUE(Connect(peers.NetHost()));
    const Bytes accepted = Ask(peers.NetHost(), ClientLogin(kNarrowSalt, 0, "pilot", "pilot"));
    ASSERT_EQ(accepted.size(), 28u);
    for (int join = 1; join <= 2; ++join) {
        SCOPED_TRACE(join);
        // Without this, Connected and the search from 0 would be satisfied by what the first join
        // left behind.
        screen_.Clear();
        ASSERT_TRUE(
            client_.JoinProxySession(&screen_, U32(accepted, 10), U32(accepted, 14), 0, accepted.data() + 20, 8, 0));
        ASSERT_TRUE(Pump([&] { return Connected(); }));
        Bytes named;
        EXPECT_FALSE(Receive(peers.NetHost(), named, 300)) << "not on the join";
        Bytes sync{32};
        PutU32(sync, 4711);
        ASSERT_TRUE(SendWorld(sync, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
        ASSERT_TRUE(Awaited(0, {3}));
        ASSERT_TRUE(Receive(peers.NetHost(), named));
        EXPECT_EQ(named[1], 12);
        EXPECT_EQ(U32(named, 2), 2u);
        // Later syncs of the join name nothing more.
        ASSERT_TRUE(SendWorld(sync, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW));
        EXPECT_FALSE(Receive(peers.NetHost(), named, 400));
        client_.CloseSession();
        // The next join starts only when the server has seen the goodbye; otherwise its requests
        // could meet a session that is still open.
        ASSERT_TRUE(peers.WorldServer().WaitFor([&] { return !peers.WorldServer().ClientPresent(); }));
    }
    const auto syncs = peers.WorldServer().SyncRequests();
    // Two syncs in each of two joins: entries 0 and 1 belong to join 1, 2 and 3 to join 2. The
    // first was recorded with world 0 because its answer is what triggers the naming.
    ASSERT_EQ(syncs.size(), 4u);
    EXPECT_EQ(syncs[0].world, 0u) << "before anything was named";
    EXPECT_EQ(syncs[1].world, 2u);
    EXPECT_EQ(syncs[1].join, 1);
    EXPECT_EQ(syncs[3].join, 2);
    EXPECT_EQ(peers.NetHost().WorldsNamed().size(), 2u);
}

// --- kvpeer

TEST_F(WorldPeerTest, KvPeerRunsTheNetHostAndTheWorldServerBesideTheLoginServer) {
    // Port 0 lets the system choose free ports, so parallel runs do not collide. The real ports
    // are then read from the child's output.
    testsupport::KvPeerProcess child(
        {"--port", "0", "--nethost-port", "0", "--user", "captain", "--password", "s3cret-word"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitOutput("enter the sample world with")) << child.Output();
    // Output can arrive in pieces. The wait above finds the beginning of the line; this one waits
    // for its closing quote, so that the argument checked below is complete.
    ASSERT_TRUE(child.WaitOutput("\"\n")) << child.Output();
    const WORD login = testsupport::ListenedPort(child.Output());
    const WORD netHost = testsupport::ListenedPort(child.Output(), "nethost listening on 127.0.0.1:");
    const WORD world = testsupport::ListenedPort(child.Output(), "world server on 127.0.0.1:");
    ASSERT_NE(login, 0) << child.Output();
    ASSERT_NE(netHost, 0) << child.Output();
    ASSERT_NE(world, 0) << child.Output();
    EXPECT_NE(child.Output().find("-nethost 127.0.0.1:" + std::to_string(netHost) + "\""), std::string::npos)
        << child.Output();

    const std::uint64_t address = MakeAddressValue(htonl(INADDR_LOOPBACK), netHost);
    // The child's log stands in for the send counter that Connect uses, since a peer in another
    // process cannot be asked. Each try waits 100 ms.
    ASSERT_TRUE(ConnectTo(address, [&child] { return child.WaitOutput("nethost connection 1 opened", 100); }));
    ASSERT_TRUE(SendTo(address, ClientLogin(kWideSalt, 1, "captain", "s3cret-word")));
    Bytes accepted;
    ASSERT_TRUE(ReceiveFrom(address, accepted));
    ASSERT_EQ(accepted.size(), 28u);
    ASSERT_EQ(accepted[1], 5);
    // The port handed to the client must be the one the child printed, so that the login really
    // leads to this world server.
    EXPECT_EQ(U32(accepted, 14), world);
    ASSERT_TRUE(
        client_.JoinProxySession(&screen_, U32(accepted, 10), U32(accepted, 14), 0, accepted.data() + 20, 8, 0));
    ASSERT_TRUE(Pump([&] { return Connected(); }));
    Bytes named;
    ASSERT_TRUE(ReceiveFrom(address, named));
    EXPECT_EQ(named, Join({{131, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Text("test"), {0}}));
    ASSERT_TRUE(SendWorld({24, 17, 0}));
    EXPECT_TRUE(Awaited(0, {34, 1}));
    ASSERT_TRUE(child.WaitOutput("character information request")) << child.Output();

    // Both ends are closed from the client's side before the child is stopped, because the log is
    // expected to tell of both departures.
    client_.CloseSession();
    link_.reset();
    ASSERT_TRUE(child.WaitOutput("the client left")) << child.Output();
    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    for (const char* line : {"nethost connection 1 opened", "nethost login of \"captain\", character slot 1",
                             "world server join 1 from 127.0.0.1:", "the client proved its token",
                             "world name \"test\"", "nethost connection 1 closed by the client", "stopped"})
        EXPECT_NE(child.Output().find(line), std::string::npos) << line << "\n" << child.Output();
    // The login carried the password and the child unscrambled it, so this makes sure that it does
    // not reach the output.
    EXPECT_EQ(child.Output().find("s3cret"), std::string::npos) << child.Output();
}

TEST_F(WorldPeerTest, KvPeerPrintsOneLinePerControlMessageAndMovementUpdateAndNoChatText) {
    testsupport::KvPeerProcess child({"--port", "0", "--nethost-port", "0"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitOutput("enter the sample world with")) << child.Output();
    const WORD world = testsupport::ListenedPort(child.Output(), "world server on 127.0.0.1:");
    ASSERT_NE(world, 0) << child.Output();
    // Joins without logging in at the NetHost, which works because the child's token equals
    // kToken.
    ASSERT_TRUE(client_.JoinProxySession(&screen_, htonl(INADDR_LOOPBACK), world, 0, kToken.data(), 8, 0));
    ASSERT_TRUE(Pump([&] { return Connected(); }));

    Bytes chat = ControlHead(7, 59);
    // With this byte, the 32-bit number, 12 letters and a zero the message has 4 + 1 + 4 + 12 + 1
    // = 22 bytes, the size its log line must give.
    chat.push_back(4);
    PutU32(chat, 7);
    for (char c : std::string("secret plans")) chat.push_back(static_cast<BYTE>(c));
    chat.push_back(0);
    ASSERT_TRUE(SendAs(client_, chat, 30, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(SendAs(client_, Movement(7, 0x27, {64, 0, 96}, {0x40}), 200, NETMSGFLAG_NONE));
    ASSERT_TRUE(SendAs(client_, Bytes{21, 7}, 255, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(SendAs(client_, Bytes{22, 7, 0, 0x27, 1}, 200, NETMSGFLAG_NONE));
    // The expected lines include the newline, so nothing, such as the chat's text, may follow what
    // is shown here.
    for (const char* line : {"kvpeer: world server: control message: sub-type 59, 22 bytes, of actor 7\n",
                             "kvpeer: world server: movement update: mask 0x27, 17 bytes, of actor 7 at 64,0,96\n",
                             "kvpeer: world server: control message of 2 bytes: too short, dropped\n",
                             "kvpeer: world server: movement update of 5 bytes: mask 0x27 names 17, dropped\n"})
        EXPECT_TRUE(child.WaitOutput(line)) << line << "\n" << child.Output();

    client_.CloseSession();
    ASSERT_TRUE(child.WaitOutput("the client left")) << child.Output();
    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    EXPECT_EQ(child.Output().find("secret"), std::string::npos) << child.Output();
}

}  // namespace worldpeertest
