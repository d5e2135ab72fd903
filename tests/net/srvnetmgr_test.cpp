/*
 * Drives SRVNETMGR over loopback sockets against a scripted LinkPeer and checks registration,
 * framing, size limits, lost connections and the listening side. The usual path is MakeLink for a
 * polled link, ConnectTo for the registration exchange, then Send or ReceiveNow, after which a
 * test looks at the station, the peer's record, the console or the error log. Time spent waiting
 * for registration is measured on a fake clock. On a polled link a lost station stays findable
 * until a call such as IsConnected deletes it, so the order of the checks matters.
 */
#include "net/srvnetmgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/linkpeer.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/winsocktest.h"

namespace {

using testsupport::LinkPeer;
using testsupport::LinkPeerOptions;
using Bytes = std::vector<BYTE>;

using testsupport::WaitingClock;

// SRVNETMGR has a network Receive that also takes three arguments. Going through the base
// reference selects the one for local messages.
LOCALRECEIVER& Local(SRVNETMGR& link) { return link; }

// Frames in before go out ahead of the peer's own opening. With openExchange false they are all
// the peer sends by itself, which changes the number of sends a WaitingClock has to wait for.
LinkPeerOptions Options(std::string protocol, std::vector<Bytes> before = {}, bool openExchange = true) {
    LinkPeerOptions options;
    options.protocol = std::move(protocol);
    options.before = std::move(before);
    options.openExchange = openExchange;
    return options;
}

// The values run 8, 15, 22 and so on from index 1 and repeat only after 256 bytes, since 7 and 256
// share no factor. A piece that is lost or put in the wrong place therefore shows up in a
// comparison.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
    if (size > 0) bytes[0] = 0x11;  // no registration message
    return bytes;
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the three bytes of a registration: the id 0x80, a position, and the protocol's character
// at that position. The position must lie inside the string, as it is used as an index without a
// check.
Bytes Registration(const std::string& protocol, int position) {
    return {0x80, static_cast<BYTE>(position), static_cast<BYTE>(protocol[static_cast<std::size_t>(position)])};
}

class SrvNetMgrTest : public testsupport::WinsockTest {
protected:
    void TearDown() override {
        // The link goes first, while the base fixture's set-up is still in place. It also holds a
        // pointer to console_, which is declared before it and so outlives it.
        link_.reset();
        testsupport::WinsockTest::TearDown();
    }

    // A link of the client's kind (no listen socket, polled).
    SRVNETMGR& MakeLink(BYTE verbosity = 0) {
        // A second call in one test destroys the previous link, so references and station pointers
        // taken from that one must not be used afterwards.
        link_ = std::make_unique<SRVNETMGR>(&console_);
        if (verbosity != 0) Local(*link_).Receive(SRVNETMGR::SetVerbosityMessage, 1, &verbosity);
        EXPECT_TRUE(link_->Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen));
        return *link_;
    }

    // Connects to the peer under a clock whose sleeps wait for the peer's opening.
    bool ConnectTo(LinkPeer& peer) {
        // The default opening is two sends, at positions 1 and 3. Connect's first sleep therefore
        // lasts until both have left the peer, and the result does not depend on how fast the
        // peer's side runs.
        WaitingClock clock([&peer] { return peer.Sends() >= 2; });
        return link_->Connect(peer.Address());
    }

    // Waits (real time, bounded) until the station's socket has bytes or an end to read.
    void AwaitBytes(const LinkPeer& peer) {
        SRVSTATION* station = link_->FindStation(peer.Address());
        ASSERT_NE(station, nullptr);
        ASSERT_TRUE(WaitReadable(*station->socket, 3000));
    }

    // Receive after the bytes have arrived: one message, or none.
    bool ReceiveNow(const LinkPeer& peer, Bytes& out) {
        AwaitBytes(peer);
        std::uint64_t from = 0;
        SRVNETMESSAGE message;
        if (!link_->Receive(from, message, 0)) return false;
        EXPECT_EQ(from, peer.Address());
        out.assign(message.data, message.data + message.length);
        return true;
    }

    testfiles::RecordingConsole console_;
    std::unique_ptr<SRVNETMGR> link_;
};

TEST_F(SrvNetMgrTest, ProtocolStringIsTheSharedSetting) {
    const std::string protocol = GetLinkProtocol();
    EXPECT_EQ(protocol, "kelvarastations");
    EXPECT_EQ(protocol.size(), 15u);
    SRVNETMGR link(nullptr);
    // "abc" has positions 0 to 2 only, so there is no character to send for position 3 and Init
    // has to refuse the string.
    EXPECT_FALSE(link.Init(0, "abc", nullptr, SRVNETMGR::FlagNoListen));  // the accepting side opens at 3
    EXPECT_FALSE(link.IsLinkInitialised());
}

TEST_F(SrvNetMgrTest, ConnectRegistersWithTheAcceptingSide) {
    LinkPeer peer;
    ASSERT_TRUE(peer.IsListening());
    SRVNETMGR& link = MakeLink();
    EXPECT_FALSE(link.IsConnected(peer.Address()));
    ASSERT_TRUE(ConnectTo(peer));
    EXPECT_TRUE(link.IsConnected(peer.Address()));
    ASSERT_TRUE(peer.WaitRegistered());
    // The answer is position 0; the peer's position-3 opening is dropped without a line.
    const std::string protocol = GetLinkProtocol();
    // Comparing the whole list also proves that there was exactly one answer. With the setting
    // checked in the test above it is 0x80, 0, 'k'.
    EXPECT_EQ(peer.Registrations(), std::vector<Bytes>{Registration(protocol, 0)});
    const std::string log = logs_.ErrorLog();
    EXPECT_EQ(log.find("Wrong protocol"), std::string::npos) << log;

    // The temporary vector lives until the full expression ends, so its data pointer stays valid
    // for the whole Send call.
    ASSERT_TRUE(link.Send(peer.Address(), SRVNETMESSAGE{2, Bytes{160, 3}.data()}, 0));
    ASSERT_TRUE(peer.WaitMessages(1));
    EXPECT_EQ(peer.Messages()[0], (Bytes{160, 3}));
}

TEST_F(SrvNetMgrTest, MismatchingProtocolGivesUpAfterTenSeconds) {
    std::string other = GetLinkProtocol();
    // Picks a character that is sure to differ, whatever the setting is. With the present one 'e'
    // becomes 'x', so the expected log line ends in 120, the character's numeric value.
    other[1] = other[1] == 'x' ? 'y' : 'x';
    LinkPeer peer(Options(other));
    SRVNETMGR& link = MakeLink();
    const auto started = std::chrono::steady_clock::now();
    WaitingClock clock([&peer] { return peer.Sends() >= 2; });
    EXPECT_FALSE(link.Connect(peer.Address()));
    // SleptMs adds up the sleeps asked of the fake clock, so the full registration wait is checked
    // there, while the steady clock below shows that the test did not really spend it.
    EXPECT_GE(clock.SleptMs(), SRVNETMGR::RegisterWaitMs - 50);
    EXPECT_LE(clock.SleptMs(), SRVNETMGR::RegisterWaitMs + 50);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(link.FindStation(peer.Address()), nullptr);
    EXPECT_FALSE(peer.Registered());
    EXPECT_NE(logs_.ErrorLog().find("NETMGR : Wrong protocol : Pos: 1 SendPos: 1 RecvChar:" +
                                    std::to_string(static_cast<int>(other[1]))),
              std::string::npos);
}

TEST_F(SrvNetMgrTest, RegistrationMessageOfFourBytesIsIgnored) {
    const std::string protocol = GetLinkProtocol();
    // Position and character are the right ones and only the extra zero byte is wrong, so nothing
    // but the length can be the cause of the refusal.
    const Bytes four = Join(Registration(protocol, 1), {0});
    {
        // Alone it registers nothing.
        LinkPeer peer(Options({}, {LinkPeer::Frame(four)}, false));
        SRVNETMGR& link = MakeLink();
        WaitingClock clock([&peer] { return peer.Sends() >= 1; });
        EXPECT_FALSE(link.Connect(peer.Address()));
        EXPECT_NE(logs_.ErrorLog().find("NETMGR : wrong reg msg size 4"), std::string::npos);
        EXPECT_TRUE(peer.Registrations().empty());
    }
    // Before the real opening it changes nothing.
    LinkPeer peer(Options({}, {LinkPeer::Frame(four)}));
    MakeLink();
    // Three sends: the four-byte frame and then the two openings. Waiting for two could let
    // Connect look before the whole exchange has left.
    WaitingClock clock([&peer] { return peer.Sends() >= 3; });
    EXPECT_TRUE(link_->Connect(peer.Address()));
}

TEST_F(SrvNetMgrTest, MessagesBeforeRegistrationAreDroppedAndTheOneAfterIsKept) {
    const std::string protocol = GetLinkProtocol();
    // One read: a message too early, the opening, and a message after it.
    const Bytes all = Join(Join(Join(LinkPeer::Frame({1, 2, 3}), LinkPeer::Frame(Registration(protocol, 1))),
                                LinkPeer::Frame(Registration(protocol, 3))),
                           LinkPeer::Frame({4, 5}));
    LinkPeer peer(Options({}, {all}, false));
    SRVNETMGR& link = MakeLink();
    // All four frames leave in a single send, so one is the count to wait for.
    WaitingClock clock([&peer] { return peer.Sends() >= 1; });
    ASSERT_TRUE(link.Connect(peer.Address()));
    std::uint64_t from = 0;
    SRVNETMESSAGE message;
    ASSERT_TRUE(link.Receive(from, message, 0));
    EXPECT_EQ(Bytes(message.data, message.data + message.length), (Bytes{4, 5}));
    EXPECT_FALSE(link.Receive(from, message, 0));
    EXPECT_NE(logs_.ErrorLog().find("message before registration dropped"), std::string::npos);
}

TEST_F(SrvNetMgrTest, LongestMessageIsSentAndOneMoreIsRefused) {
    LinkPeer peer;
    SRVNETMGR& link = MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    Bytes longest = Pattern(SRVNETMGR::MaxMessageLength);
    EXPECT_EQ(longest.size(), 15996u);
    EXPECT_TRUE(link.Send(peer.Address(), SRVNETMESSAGE{static_cast<std::uint16_t>(longest.size()), longest.data()}, 0));
    Bytes tooLong = Pattern(15997);
    EXPECT_FALSE(link.Send(peer.Address(), SRVNETMESSAGE{15997, tooLong.data()}, 0));
    // The numbers are the first six bytes of Pattern in decimal: 0x11 is 17, then 1 * 7 + 1 = 8, 2
    // * 7 + 1 = 15, up to 5 * 7 + 1 = 36.
    EXPECT_NE(logs_.ErrorLog().find("SRVNETMGR : packet Size too high 15997 : msg: 17 8 15 22 29 36"),
              std::string::npos);
    Bytes last{9, 9};
    EXPECT_TRUE(link.Send(peer.Address(), SRVNETMESSAGE{2, last.data()}, 0));
    // Exactly two messages and no wrong marker mean that the refused one put no bytes on the
    // stream. Even a stray header would have shifted the frame of the message after it.
    ASSERT_TRUE(peer.WaitMessages(2));
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], longest);
    EXPECT_EQ(messages[1], last);
    EXPECT_EQ(peer.WrongMarkers(), 0);
    // A refused message leaves the station as it was.
    EXPECT_TRUE(link.IsConnected(peer.Address()));
    // A station nobody connected to.
    EXPECT_FALSE(link.Send(peer.Address() + 1, SRVNETMESSAGE{2, last.data()}, 0));
    EXPECT_NE(logs_.ErrorLog().find("Station not found."), std::string::npos);
}

// What went out does not stay in the station's send buffer: a login's frame carries the
// scrambled password with its salt.
TEST_F(SrvNetMgrTest, ASentFrameIsWipedFromTheSendBuffer) {
    LinkPeer peer;
    ASSERT_TRUE(peer.IsListening());
    SRVNETMGR& link = MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    ASSERT_TRUE(peer.WaitRegistered());
    Bytes login(300);
    // The product wraps at 256, so nearly all of these bytes are nonzero and any stretch left
    // behind in the buffer would lower the count of zeros below.
    for (std::size_t i = 0; i < login.size(); ++i) login[i] = static_cast<BYTE>(i * 37 + 1);
    login[0] = 132;
    ASSERT_TRUE(link.Send(peer.Address(), SRVNETMESSAGE{static_cast<std::uint16_t>(login.size()), login.data()}, 0));
    ASSERT_TRUE(peer.WaitMessages(1));
    EXPECT_EQ(peer.Messages()[0], login) << "sent whole";
    SRVSTATION* station = link.FindStation(peer.Address());
    ASSERT_NE(station, nullptr);
    const BYTE* buffer = station->sendBuffer.get();
    // The count must equal the buffer's full size, so the frame's header has to be wiped as well
    // as the message.
    EXPECT_EQ(std::count(buffer, buffer + SRVSTATION::BufferSize, BYTE{0}), SRVSTATION::BufferSize);
}

// Pieces of one frame arriving in separate reads: cut in the header and after it.
TEST_F(SrvNetMgrTest, FrameSplitInAndAfterItsHeaderIsDeliveredWhole) {
    LinkPeer peer;
    MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    const Bytes message = Pattern(10);
    const Bytes frame = LinkPeer::Frame(message);
    const std::vector<std::vector<std::size_t>> cases = {{1}, {2}, {3}, {5}, {12}, {1, 2}, {1, 3, 4, 12}};
    for (const auto& cuts : cases) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        std::size_t from = 0;
        Bytes got;
        // There is one piece more than there are cuts. For {1, 3, 4, 12} the pieces are bytes 0, 1
        // to 2, 3, 4 to 11, and 12 to the end. The first four receives must report nothing and the
        // fifth the whole message.
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? cuts[i] : frame.size();
            ASSERT_TRUE(peer.SendRaw(Bytes(frame.begin() + static_cast<std::ptrdiff_t>(from),
                                           frame.begin() + static_cast<std::ptrdiff_t>(to))));
            from = to;
            const bool last = i == cuts.size();
            EXPECT_EQ(ReceiveNow(peer, got), last);
        }
        EXPECT_EQ(got, message);
    }
    // One link and one connection serve all the cases, so reassembly state left over from one
    // would spoil the next.
    EXPECT_TRUE(link_->IsConnected(peer.Address()));
}

// A read that ends with one to three header bytes of the next frame: they are kept.
TEST_F(SrvNetMgrTest, HeaderBytesEndingAReadAreKeptForTheNext) {
    LinkPeer peer;
    MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    for (std::size_t kept : {1u, 2u, 3u}) {
        SCOPED_TRACE(kept);
        const Bytes first = Pattern(6);
        // The length differs from round to round (10, 11, 12), so a length remembered from an
        // earlier frame would not pass for the right one.
        const Bytes second = Pattern(9 + kept);
        const Bytes next = LinkPeer::Frame(second);
        ASSERT_TRUE(peer.SendRaw(Join(LinkPeer::Frame(first), Bytes(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(kept)))));
        Bytes got;
        ASSERT_TRUE(ReceiveNow(peer, got));
        EXPECT_EQ(got, first);
        std::uint64_t from = 0;
        SRVNETMESSAGE message;
        // Called directly because the kept header bytes have already left the socket and there is
        // nothing for AwaitBytes to wait for.
        EXPECT_FALSE(link_->Receive(from, message, 0));
        ASSERT_TRUE(peer.SendRaw(Bytes(next.begin() + static_cast<std::ptrdiff_t>(kept), next.end())));
        ASSERT_TRUE(ReceiveNow(peer, got));
        EXPECT_EQ(got, second);
    }
    EXPECT_EQ(logs_.ErrorLog().find("Corrupted"), std::string::npos);
}

TEST_F(SrvNetMgrTest, TwoFramesInOneReadComeOutOfTwoReceives) {
    LinkPeer peer;
    MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    // An empty message is a message too.
    ASSERT_TRUE(peer.SendRaw(Join(Join(LinkPeer::Frame({1, 2}), LinkPeer::Frame({})), LinkPeer::Frame({3}))));
    Bytes got;
    ASSERT_TRUE(ReceiveNow(peer, got));
    EXPECT_EQ(got, (Bytes{1, 2}));
    std::uint64_t from = 0;
    SRVNETMESSAGE message;
    // The remaining frames are already in the link's hands, so no wait comes first. The return
    // value is what tells an empty message (true, length 0) from no message at all (false).
    ASSERT_TRUE(link_->Receive(from, message, 0));
    EXPECT_EQ(message.length, 0);
    ASSERT_TRUE(link_->Receive(from, message, 0));
    EXPECT_EQ(Bytes(message.data, message.data + message.length), (Bytes{3}));
    EXPECT_FALSE(link_->Receive(from, message, 0));
}

TEST_F(SrvNetMgrTest, BytesNotStartingWithTheMarkerAreDropped) {
    LinkPeer peer;
    MakeLink();
    ASSERT_TRUE(ConnectTo(peer));
    Bytes got;
    ASSERT_TRUE(peer.SendRaw(Join({0x00, 0x05, 0x00, 0x01}, LinkPeer::Frame({7, 7}))));
    // The well-formed {7, 7} frame behind the four bad bytes is lost with them: the link drops
    // what it has read and does not search it for the next marker.
    EXPECT_FALSE(ReceiveNow(peer, got));
    EXPECT_NE(logs_.ErrorLog().find("SRVNETMGR : Corrupted Message Stream. Address:"), std::string::npos);
    // The next read starts clean.
    ASSERT_TRUE(peer.SendMessage({8}));
    ASSERT_TRUE(ReceiveNow(peer, got));
    EXPECT_EQ(got, (Bytes{8}));
    EXPECT_TRUE(link_->IsConnected(peer.Address()));
}

// Frames up to the reassembly buffer's size are collected; a longer one would not fit
// and loses the station.
TEST_F(SrvNetMgrTest, FrameLongerThanTheBufferLosesTheStation) {
    struct Case {
        std::uint32_t length;
        bool delivered;
    };
    // 16000 is the last length that fits, 16001 the first that does not, and 65535 the highest a
    // 16-bit length can express. The limit applies to the body without its header, so it lies four
    // above the 15996 that Send accepts.
    for (const Case c : {Case{16000, true}, Case{16001, false}, Case{65535, false}}) {
        SCOPED_TRACE(c.length);
        LinkPeer peer;
        MakeLink();
        ASSERT_TRUE(ConnectTo(peer));
        const Bytes body = Pattern(c.length);
        const Bytes frame = LinkPeer::Frame(body);
        ASSERT_TRUE(peer.SendRaw(frame));
        Bytes got;
        bool received = false;
        std::uint64_t from = 0;
        SRVNETMESSAGE message;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // A long frame may take several reads, so this polls until the message is complete, the
        // station is gone or no longer active, or three seconds have passed.
        while (!received && link_->FindStation(peer.Address()) != nullptr &&
               link_->FindStation(peer.Address())->state == SRVSTATION::StateActive &&
               std::chrono::steady_clock::now() < until) {
            received = link_->Receive(from, message, 0);
            if (!received) std::this_thread::yield();
        }
        EXPECT_EQ(received, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(Bytes(message.data, message.data + message.length), body);
            EXPECT_TRUE(link_->IsConnected(peer.Address()));
        } else {
            EXPECT_NE(logs_.ErrorLog().find("SRVNETMGR : Corrupted Message Stream."), std::string::npos);
            // This has to come before the FindStation check, because a station that is merely
            // marked lost can still be found until IsConnected removes it.
            EXPECT_FALSE(link_->IsConnected(peer.Address()));
            EXPECT_EQ(link_->FindStation(peer.Address()), nullptr);
        }
    }
}

TEST_F(SrvNetMgrTest, ClosedPeerLosesTheStation) {
    LinkPeer peer;
    SRVNETMGR& link = MakeLink(2);
    ASSERT_TRUE(ConnectTo(peer));
    peer.Close();
    Bytes got;
    // A closed connection also makes the socket readable, so the wait inside ReceiveNow succeeds
    // and it is Receive that finds the end and marks the station lost.
    EXPECT_FALSE(ReceiveNow(peer, got));
    SRVSTATION* station = link.FindStation(peer.Address());
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->state, SRVSTATION::StateLost);
    // This call deletes the lost station, so the station pointer must not be used from here on.
    EXPECT_FALSE(link.IsConnected(peer.Address()));
    EXPECT_EQ(link.FindStation(peer.Address()), nullptr);
    Bytes one{1};
    EXPECT_FALSE(link.Send(peer.Address(), SRVNETMESSAGE{1, one.data()}, 0));
    const std::string line = "Disconnected From IP:127.0.0.1 Port:" + std::to_string(peer.Port()) + "\r\n";
    EXPECT_NE(std::find(console_.lines.begin(), console_.lines.end(), line), console_.lines.end());
}

// A send that finds the connection gone loses the station, and the failed Send
// deletes it unless told to leave it.
TEST_F(SrvNetMgrTest, SendThatFindsTheConnectionGoneDeletesTheStation) {
    struct Case {
        int flags;
        bool kept;
    };
    for (const Case c : {Case{0, false}, Case{SRVNETMGR::SendKeepLost, true}}) {
        SCOPED_TRACE(c.flags);
        console_.lines.clear();
        LinkPeer peer;
        MakeLink(2);
        ASSERT_TRUE(ConnectTo(peer));
        // Only the link's send call is replaced, and the connection underneath stays up. The reset
        // error thus appears at a known moment without depending on when a real close would be
        // noticed.
        SOCKETMGR::SetStreamSendCall([](SOCKET, const char*, int, int) {
            WSASetLastError(WSAECONNRESET);
            return SOCKET_ERROR;
        });
        Bytes one{1};
        const bool sent = link_->Send(peer.Address(), SRVNETMESSAGE{1, one.data()}, c.flags);
        // The replacement is shared by all sockets of the class, so it is removed straight after
        // the one Send and before any check. The next case needs working sends to register.
        SOCKETMGR::SetStreamSendCall(nullptr);
        EXPECT_FALSE(sent);
        SRVSTATION* station = link_->FindStation(peer.Address());
        EXPECT_EQ(station != nullptr, c.kept);
        if (station != nullptr) {
            EXPECT_EQ(station->state, SRVSTATION::StateLost);
            EXPECT_TRUE(station->socket->IsShutDown());
        }
        // With SendKeepLost the station is still there, marked lost, and this call is what removes
        // it. With flags 0 it has already gone, so both cases end the same way.
        EXPECT_FALSE(link_->IsConnected(peer.Address()));
        EXPECT_EQ(link_->FindStation(peer.Address()), nullptr);
        const std::string line = "Disconnected From IP:127.0.0.1 Port:" + std::to_string(peer.Port()) + "\r\n";
        EXPECT_NE(std::find(console_.lines.begin(), console_.lines.end(), line), console_.lines.end());
    }
}

// Local message 6100 sets the verbosity; above 1 the link prints its connect line.
TEST_F(SrvNetMgrTest, MessageSixThousandOneHundredSetsTheVerbosity) {
    struct Case {
        BYTE verbosity;
        bool printed;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{7, true}}) {
        SCOPED_TRACE(static_cast<int>(c.verbosity));
        console_.lines.clear();
        LinkPeer peer;
        link_ = std::make_unique<SRVNETMGR>(&console_);
        BYTE value = c.verbosity;
        // The value is set before Init and ConnectTo so that it already applies when the connect
        // line would be printed. False is returned even though the value was taken.
        EXPECT_FALSE(Local(*link_).Receive(6100, 1, &value));  // never reported handled
        EXPECT_EQ(link_->GetVerbosity(), c.verbosity);
        ASSERT_TRUE(link_->Init(0, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen));
        ASSERT_TRUE(ConnectTo(peer));
        const std::string line = "Connected To IP:127.0.0.1 Port:" + std::to_string(peer.Port()) + "\r\n";
        EXPECT_EQ(std::find(console_.lines.begin(), console_.lines.end(), line) != console_.lines.end(), c.printed);
    }
    // Other ids and a message without data change nothing.
    BYTE three = 3;
    EXPECT_FALSE(Local(*link_).Receive(6101, 1, &three));
    EXPECT_FALSE(Local(*link_).Receive(6100, 0, &three));
    EXPECT_FALSE(Local(*link_).Receive(6100, 1, nullptr));
    // 7 is left from the last case of the loop. Any of the three calls above taking effect would
    // have made it 3.
    EXPECT_EQ(link_->GetVerbosity(), 7);
}

TEST_F(SrvNetMgrTest, NotInitialisedLinkRefusesEverything) {
    SRVNETMGR link(nullptr);
    std::uint64_t address = 5;
    SRVNETMESSAGE message;
    EXPECT_FALSE(link.Connect(0x0100007f));
    EXPECT_FALSE(link.IsConnected(0x0100007f));
    EXPECT_FALSE(link.Receive(address, message, 0));
    EXPECT_FALSE(link.Send(0x0100007f, message, 0));
    EXPECT_FALSE(link.GetLocalAddress(address));
    // The two getters fail differently: GetLocalAddress leaves the caller's value alone, while
    // GetAdapterAddress overwrites it with all bits set. The 5 must therefore be checked before
    // the second call.
    EXPECT_EQ(address, 5u);
    EXPECT_FALSE(link.GetAdapterAddress(address));
    EXPECT_EQ(address, ~std::uint64_t{0});
    link.Exit();
}

// The server side: a listen thread accepts the peer, which opens at position 0 of
// the exchange; a receive thread hands its messages to the receiver.
class RecordingLinkReceiver : public SRVNETRECEIVER {
public:
    // Runs on the link's receive thread, so the bytes are copied into the list under the lock for
    // the test's thread to read.
    void Receive(std::uint64_t address, const SRVNETMESSAGE& message) override {
        std::lock_guard<std::mutex> lock(mutex);
        from = address;
        messages.emplace_back(message.data, message.data + message.length);
        changed.notify_all();
    }
    // The condition is tested before sleeping, so a message that arrived earlier is not missed.
    // Returns false if the count is not reached within three seconds.
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(3), [&] { return messages.size() >= count; });
    }
    // Guards from and messages. The test reads both without it once WaitFor has returned, which
    // relies on the peer having no further message under way.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t from = 0;
    std::vector<Bytes> messages;
};

// Binding to port 0 lets the system choose a free port, getsockname reads it back, and closing the
// socket releases it for the link to listen on. Returns 0 if either call fails. Winsock must be
// started before this is called.
WORD FreeLoopbackPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    WORD port = 0;
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) == 0)
        port = ntohs(at.sin_port);
    closesocket(s);
    return port;
}

TEST_F(SrvNetMgrTest, ListeningLinkRegistersAConnectingPeerAndReadsItOnAThread) {
    RecordingLinkReceiver receiver;
    link_ = std::make_unique<SRVNETMGR>(&console_);
    WSADATA data{};
    // FreeLoopbackPort runs before Init, so the test makes its own startup for it and gives that
    // up straight afterwards. Winsock counts startups, so the pair does not disturb others.
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    const WORD port = FreeLoopbackPort();
    WSACleanup();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(link_->Init(port, GetLinkProtocol().c_str(), &receiver, SRVNETMGR::FlagReceiveThreads));
    {
        LinkPeerOptions connecting;
        connecting.accepting = false;
        connecting.connectPort = port;
        LinkPeer peer(connecting);
        ASSERT_TRUE(peer.WaitRegistered()) << "connected " << peer.Connected() << ", connections "
                                           << peer.Connections() << ", finished " << peer.Finished();
        ASSERT_TRUE(peer.SendMessage({42, 43}));
        ASSERT_TRUE(receiver.WaitFor(1));
        EXPECT_EQ(receiver.messages[0], (Bytes{42, 43}));
        const std::uint64_t station = receiver.from;
        EXPECT_EQ(AddressOfValue(station), 0x0100007fu);
        EXPECT_TRUE(link_->IsConnected(station));
        // With a host name that resolves, the local address carries the listen port.
        std::uint64_t local = 0;
        if (link_->GetLocalAddress(local)) {
            EXPECT_EQ(PortOfValue(local), port);
        }
        Bytes answer{44};
        EXPECT_TRUE(link_->Send(station, SRVNETMESSAGE{1, answer.data()}, 0));
        ASSERT_TRUE(peer.WaitMessages(1));
        EXPECT_EQ(peer.Messages()[0], answer);
        peer.Close();
        // The receive thread deletes the lost station.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // FindStation only looks, whereas IsConnected could delete the station itself and hide
        // whether the receive thread had done so.
        while (link_->FindStation(station) != nullptr && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_EQ(link_->FindStation(station), nullptr);
    }
    // The link was given the address of receiver, a local of this test, so it is shut down while
    // that object still exists.
    link_->Exit();
    EXPECT_FALSE(link_->IsLinkInitialised());
}

}  // namespace
