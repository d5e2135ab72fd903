/*
 * Drives a client connection manager and its direct host-and-joiner counterpart over loopback UDP
 * and checks what they send, report, log and refuse. A scripted peer plays the server, a recording
 * receiver keeps the events and messages handed up by the manager, and a log folder lets a test
 * search the error log. Datagrams move either when the test polls or on the manager's own receive
 * thread, so a test waits with PollUntil in the first case and WaitUntil in the second. Many
 * client tests join first and then clear the receiver, so that later counts start from zero. To
 * show that something was dropped, a test sends a valid datagram after it and waits for that one.
 */
#include "net/connectionmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "net/scramble.h"
#include "net/sessiontoken.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"

namespace {

using testsupport::PollUntil;
using testsupport::ProxyPeer;
using testsupport::ProxyPeerOptions;
using testsupport::RecordingReceiver;
using testsupport::WaitUntil;

// Members are destroyed in reverse order, so the manager goes first while the receiver and the log
// folder it was used with still exist. Keep the manager declared last.
class ClientConnTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a manager
    // that did not start.
    void SetUp() override { ASSERT_TRUE(manager.Init()); }

    // Joins the peer with flags 0 and polls until the replies to all three requests have
    // been handled: on a busy machine the later ones come after the first validates, and
    // a test that clears the receiver must not see them arrive afterwards.
    void JoinAndValidate(ProxyPeer& peer) {
        // The session lives only until this helper returns, while the tests go on using the joined
        // manager. They therefore rely on the join being finished with the session object by then.
        auto session = peer.Session();
        // The last argument is a set of flags, as the tests below show: 1 makes the join wait
        // until connected, 2 starts the receive thread, 3 does both, and 0 leaves all receiving to
        // Poll. A failed ASSERT in this helper returns from the helper only, not from the calling
        // test.
        ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 0));
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsValidated(); }));
        ASSERT_TRUE(PollUntil(manager, [&] { return peer.Answers() >= 3; }));
    }

    // Every test gets a log folder of its own, so a search of the error log finds only lines
    // written during that test.
    testfiles::LogFolder logs;
    RecordingReceiver receiver;
    CLIENTCONMGR manager;
};

// Walks all 256 values at each of the 8 positions. Getting every value back proves that no two
// values share a mapped byte at the same position, so a token can be recovered whole.
TEST(SessionToken, MappingIsInvertedByteForByteAtEveryIndex) {
    for (int index = 0; index < 8; ++index)
        for (int value = 0; value < 256; ++value) {
            const BYTE mapped = MapSessionTokenByte(static_cast<BYTE>(value), index);
            ASSERT_EQ(UnmapSessionTokenByte(mapped, index), value) << "index " << index;
        }
    // Equal token bytes travel differently at different places.
    EXPECT_NE(MapSessionTokenByte(0x42, 0), MapSessionTokenByte(0x42, 1));
}

// Flips the top bit of one token byte at a time, for instance 1 to 0x81 at index 0, and compares
// the four answer bytes with those of the unchanged token. Indexes 0 to 5 must change the answer,
// while 6 and 7 must leave it alone.
TEST(SessionToken, AnswerDependsOnEachOfTheFirstSixBytesOnly) {
    const BYTE token[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE base[4];
    ComputeValidationAnswer(token, base);
    for (int i = 0; i < 8; ++i) {
        BYTE changed[8];
        // Copied afresh in each round, so exactly one byte differs from the base token and a
        // difference can be put down to that index.
        std::memcpy(changed, token, sizeof changed);
        changed[i] ^= 0x80;
        BYTE answer[4];
        ComputeValidationAnswer(changed, answer);
        if (i < 6)
            EXPECT_NE(std::memcmp(answer, base, 4), 0) << "byte " << i;
        else
            EXPECT_EQ(std::memcmp(answer, base, 4), 0) << "byte " << i;
    }
}

TEST(SessionDescription, DataIsCutTo120BytesLengthIncluded) {
    std::vector<BYTE> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
    WINSOCKSESSION session(0x0100007F, 4000);
    session.SetData(static_cast<int>(bytes.size()), bytes.data());
    int length = 0;
    const BYTE* data = session.GetData(&length);
    EXPECT_EQ(length, 120);
    EXPECT_EQ(session.length, 120);
    EXPECT_EQ(std::memcmp(data, bytes.data(), 120), 0);
    // A second, shorter description must replace the first entirely: the length drops from 120 to
    // 5, and the first byte is now 10, the value at offset 10 of the source.
    session.SetData(5, bytes.data() + 10);
    data = session.GetData(&length);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(data[0], 10);
}

// Only two sizes come out. 3 is rounded up to 256, while 2 and the negative -5 both give 2. A
// client needs just the two: slot 0 for its own side and slot 1 for the server.
TEST(StationCapacity, RequestsAboveTwoGetTheFullTable) {
    EXPECT_EQ(WINSOCKMGR(3).GetStationCapacity(), 256);
    EXPECT_EQ(WINSOCKMGR(2).GetStationCapacity(), 2);
    EXPECT_EQ(WINSOCKMGR(-5).GetStationCapacity(), 2);
    EXPECT_EQ(CLIENTCONMGR().GetStationCapacity(), 2);
}

// One length of the server's reply, and whether a reply that long is expected to raise the MUID
// event besides the validated one.
struct ReplyCase {
    int length;
    bool muidEvent;
};

// Adds the parameter to the client fixture, so the parameterised test can use the same manager,
// receiver and join helper as the plain tests.
class ValidateReplyTest : public ClientConnTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ValidateReplyTest, ValidatesAndAnswersWithTheReplysTail) {
    ProxyPeerOptions options;
    options.replyLength = GetParam().length;
    options.stationId = 9;
    // The options are taken when the peer is built, so the reply length and station id have to be
    // set before this line.
    ProxyPeer peer(options);
    ASSERT_TRUE(peer.IsOpen());
    EXPECT_EQ(manager.GetConnectionId(), 0);
    JoinAndValidate(peer);
    // Each of the three requests is answered, and each reply validates again.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 3; }));
    // The join helper has already polled for three answers, so this holds at once. It keeps the
    // exact counts below from depending on that detail of the helper.
    ASSERT_TRUE(PollUntil(manager, [&] { return peer.Answers() >= 3; }));
    EXPECT_EQ(peer.RequestsWithWrongToken(), 0);

    EXPECT_TRUE(manager.IsConnected());
    EXPECT_EQ(manager.GetConnectionId(), 9);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_VALIDATED), 3);
    // The event follows the reply's length and comes once per reply: three times for lengths 5 and
    // 7, not at all for length 2.
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_MUID), GetParam().muidEvent ? 3 : 0);
    for (const auto& e : receiver.Events()) {
        if (e.event == NETMESSAGEOBJECTNOTIFY_MUID) {
            EXPECT_EQ(e.data, (std::vector<BYTE>{9, 0, 0x45, 0x23}));
        }
    }
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 0);

    const auto answer = peer.LastAnswer();
    ASSERT_EQ(answer.size(), 8u);
    const auto expected = peer.ExpectedAnswer();
    // Length 5 is the case that separates the two limits: it is long enough for the MUID event but
    // too short for the two tail bytes, which need a reply of at least 7.
    const bool tail = GetParam().length >= 7;
    // The answer is the kind byte 3, four computed bytes, the station id 9 and two bytes echoed
    // from the reply's end. For length 7 it closes with 9, 0x5A, 0xC3; for lengths 2 and 5 it
    // closes with 9, 0, 0, so its size stays 8 in every case.
    EXPECT_EQ(answer, (std::vector<BYTE>{3, expected[0], expected[1], expected[2], expected[3], 9,
                                          static_cast<BYTE>(tail ? 0x5A : 0), static_cast<BYTE>(tail ? 0xC3 : 0)}));
    EXPECT_EQ(peer.GoodAnswers(), 3);
}

// The lambda names the cases Reply2, Reply5 and Reply7. GoogleTest requires such names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lengths, ValidateReplyTest,
                         ::testing::Values(ReplyCase{2, false}, ReplyCase{5, true}, ReplyCase{7, true}),
                         [](const auto& info) { return "Reply" + std::to_string(info.param.length); });

// A reply with station id 0 is answered, with 0 in the id byte, but does not validate the client.
// The state of station 1 and IsConnected are separate things here: the slot is already Connected
// while the manager as a whole is not, and the receiver hears nothing.
TEST_F(ClientConnTest, StationIdZeroBeforeValidationOnlyAnswers) {
    ProxyPeerOptions options;
    options.stationId = 0;
    options.replyLength = 2;
    ProxyPeer peer(options);
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 0));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 1; }));
    ASSERT_TRUE(PollUntil(manager, [&] { return peer.Answers() >= 1; }));

    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(manager.IsValidated());
    EXPECT_EQ(manager.GetStationState(1), CONNSTATION::Connected);
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_EQ(peer.LastAnswer().at(5), 0);
}

// The same zero id that is harmless before validation ends an established connection. It resets
// the connection id to 0, marks station 1 Disconnected and must not be counted as another
// validation.
TEST_F(ClientConnTest, StationIdZeroAfterValidationDisconnects) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    // Without this the three validated events from the join would still be there, and the check
    // for zero further down would fail.
    receiver.Clear();
    ASSERT_TRUE(peer.SendValidateReply(0));
    ASSERT_TRUE(PollUntil(manager, [&] { return receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED) > 0; }));
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(manager.IsValidated());
    EXPECT_EQ(manager.GetConnectionId(), 0);
    EXPECT_EQ(manager.GetStationState(1), CONNSTATION::Disconnected);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_VALIDATED), 0);
}

// Game data does not have to wait for validation: it reaches the receiver as coming from station
// 1, although IsConnected is still false.
TEST_F(ClientConnTest, GameDataBeforeTheReplyIsPassedOn) {
    ProxyPeerOptions options;
    // The peer keeps quiet after the join request, which holds the client in the unvalidated state
    // for as long as the test needs it.
    options.answerRequests = false;
    ProxyPeer peer(options);
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 0));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 1; }));
    ASSERT_TRUE(peer.SendGameData({42, 1, 2, 3}));
    ASSERT_TRUE(PollUntil(manager, [&] { return !receiver.Messages().empty(); }));
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].station, 1);
    EXPECT_EQ(messages[0].bytes, (std::vector<BYTE>{42, 1, 2, 3}));
    EXPECT_FALSE(manager.IsConnected());
}

TEST_F(ClientConnTest, UnknownSendersAreDropped) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    receiver.Clear();
    // Three kinds that would matter if they came from the server: game data, a validate reply
    // naming station 5, and a goodbye. The connection id staying 3 shows that the reply was not
    // taken, and IsConnected shows the same for the goodbye.
    ASSERT_TRUE(peer.SendFromStranger({20, 7}));
    ASSERT_TRUE(peer.SendFromStranger({4, 5, 0, 1, 2}));
    ASSERT_TRUE(peer.SendFromStranger({8}));
    // A datagram from the server after them shows that they were all taken in.
    ASSERT_TRUE(peer.SendGameData({1}));
    ASSERT_TRUE(PollUntil(manager, [&] { return !receiver.Messages().empty(); }));
    EXPECT_EQ(receiver.Messages().size(), 1u);
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_EQ(manager.GetConnectionId(), 3);
    // The log line carries the first byte as it arrived, 20, and not the value lowered by 15 that
    // a receiver would see.
    EXPECT_NE(logs.ErrorLog().find("Message received for unknown station, 20"), std::string::npos);
}

// Datagrams that seem to come from the client's own receive port must match no station, whether
// the address is given as 0 or as loopback. The server is on loopback too in this test, so the
// port is what tells the two apart.
TEST_F(ClientConnTest, TheClientsOwnAddressAndPortAreNoStation) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    receiver.Clear();
    const DWORD ownPort = manager.GetReceivePort();
    ASSERT_NE(ownPort, 0u);
    EXPECT_EQ(manager.FindStation(0, ownPort), -1);
    EXPECT_EQ(manager.FindStation(htonl(INADDR_LOOPBACK), ownPort), -1);
    EXPECT_EQ(manager.FindStation(peer.Address(), peer.Port()), 1);
    // The right address with a neighbouring port is no match, so both parts of the endpoint count.
    EXPECT_EQ(manager.FindStation(peer.Address(), peer.Port() + 1u), -1);
    for (const DWORD address : {DWORD{0}, DWORD{htonl(INADDR_LOOPBACK)}}) {
        BYTE game[] = {30, 1};
        // Handed straight to the dispatcher, since no other socket could send from the client's
        // own port. First a game datagram, then a goodbye: neither may reach the receiver or end
        // the connection.
        manager.DispatchDatagram(address, ownPort, game, sizeof game, 1);
        BYTE goodbye[] = {8};
        manager.DispatchDatagram(address, ownPort, goodbye, sizeof goodbye, 1);
    }
    EXPECT_TRUE(receiver.Messages().empty());
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_TRUE(manager.IsConnected());
}

// A poll takes a bounded number of datagrams, so one call cannot run on for as long as data keeps
// coming. 25 queued datagrams need three polls: 11, then 11, then the last 3.
TEST_F(ClientConnTest, PollHandlesElevenDatagramsAtMost) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    // On a busy machine the client asks again before the first reply comes, and the
    // replies to those requests wait in its socket. The peer has sent them all once it
    // has the client's answer, which follows the requests; one poll takes them.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Answers() >= 1; }));
    // Empties the socket of replies left over from the join. One left behind would use up one of
    // the eleven places and make the exact counts below wrong.
    ASSERT_TRUE(manager.Poll());
    receiver.Clear();
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(peer.SendGameData({static_cast<BYTE>(i), 0xEE}));
    // Loopback sends land in the receiving socket's queue before sendto returns.
    ASSERT_TRUE(manager.Poll());
    EXPECT_EQ(receiver.Messages().size(), 11u);
    ASSERT_TRUE(manager.Poll());
    EXPECT_EQ(receiver.Messages().size(), 22u);
    ASSERT_TRUE(manager.Poll());
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 25u);
    // The first byte carries the sending number, so this also checks that nothing is reordered or
    // lost between polls.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(messages[static_cast<std::size_t>(i)].bytes[0], i);
}

// Datagrams that carry nothing once unscrambled (empty, or a length word past their
// end) are dropped, and the poll goes on to what follows them: a stranger flooding the
// port must not hold the server's datagrams back to one a poll. The drop is logged once.
TEST_F(ClientConnTest, JunkIsDroppedAndThePollGoesOnToTheGameData) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Answers() >= 1; }));
    ASSERT_TRUE(manager.Poll());
    receiver.Clear();

    // The junk needs a raw socket, because it must go out exactly as written, without passing
    // through the scrambling step.
    WORD strangerPort = 0;
    const SOCKET stranger = testsupport::LoopbackDatagramSocket(&strangerPort);
    ASSERT_NE(stranger, INVALID_SOCKET);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // GetReceivePort gives the port in host order, so it has to be converted here. Addresses, by
    // contrast, are already in network order throughout these tests.
    to.sin_port = htons(static_cast<u_short>(manager.GetReceivePort()));
    const BYTE pastItsEnd[] = {0x12, 0x34, 0xFF, 0xFF, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        // An empty datagram, and one whose length word points past its end.
        ASSERT_EQ(sendto(stranger, reinterpret_cast<const char*>(pastItsEnd), 0, 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  0);
        ASSERT_EQ(sendto(stranger, reinterpret_cast<const char*>(pastItsEnd), sizeof pastItsEnd, 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<int>(sizeof pastItsEnd));
    }
    // The junk has already been queued at the client by now, so closing the sender does not take
    // it back.
    closesocket(stranger);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer.SendGameData({static_cast<BYTE>(i), 0xEE}));

    // Ten junk datagrams and the first game datagram fill one poll's eleven.
    ASSERT_TRUE(manager.Poll());
    EXPECT_EQ(receiver.Messages().size(), 1u);
    // The second poll takes the two game datagrams that are left, which brings the total to three.
    ASSERT_TRUE(manager.Poll());
    ASSERT_EQ(receiver.Messages().size(), 3u);
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_TRUE(manager.IsConnected());
    const std::string log = logs.ErrorLog();
    const auto first = log.find("Receive 0 Buffer");
    ASSERT_NE(first, std::string::npos);
    // Ten drops must leave a single line: a second search, starting one character after the first
    // hit, finds nothing.
    EXPECT_EQ(log.find("Receive 0 Buffer", first + 1), std::string::npos) << "once a second at most:\n" << log;
}

// A token that is too short must be caught before the network is touched. Afterwards there is no
// active session, polling is refused and station 1 has no address.
TEST_F(ClientConnTest, ShortTokenFailsBeforeAnythingIsSent) {
    ProxyPeer peer;
    auto session = peer.Session(7);
    EXPECT_FALSE(manager.JoinSession(&receiver, session.get(), 0, 0));
    EXPECT_FALSE(manager.IsSessionActive());
    EXPECT_FALSE(manager.Poll());
    // A check that something does not happen. The wait must run out its full 50 ms with the
    // predicate false, so this line costs that time on every passing run.
    EXPECT_FALSE(peer.WaitFor([&] { return peer.Requests() > 0 || !peer.Others().empty(); }, 50));
    EXPECT_EQ(manager.GetStationAddress(1), 0u);
}

TEST_F(ClientConnTest, DisconnectFromTheServerEndsTheConnection) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    receiver.Clear();
    // A goodbye from a stranger goes first and must change nothing. The game datagram behind it
    // marks the point where it has been handled; only then does the server send its own goodbye.
    ASSERT_TRUE(peer.SendFromStranger({8}));
    ASSERT_TRUE(peer.SendGameData({2}));
    ASSERT_TRUE(PollUntil(manager, [&] { return !receiver.Messages().empty(); }));
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_TRUE(manager.IsConnected());

    ASSERT_TRUE(peer.SendDisconnect());
    ASSERT_TRUE(PollUntil(manager, [&] { return !receiver.Events().empty(); }));
    const auto events = receiver.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, NETMESSAGEOBJECTNOTIFY_DISCONNECTED);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetStationState(1), CONNSTATION::Disconnected);
    EXPECT_EQ(manager.GetStationAddress(1), 0u);
    // Nothing more can be sent to it.
    BYTE bytes[] = {5, 5};
    NETMESSAGE message{2, bytes, 1};
    // A refused send leaves the caller's buffer as it was: the first byte is still 5 and not 20,
    // so the message could be sent again elsewhere.
    EXPECT_FALSE(manager.SendPacket(1, &message));
    EXPECT_EQ(bytes[0], 5);
}

// Station 255 stands for all stations, which for a client means the server alone. Game bytes
// travel with the first one raised by 15, here 20 to 35, which keeps them clear of the low values
// used for control kinds. The peer reports the lowered value again.
TEST_F(ClientConnTest, SendPacketToAllGoesToTheServerWithTheFirstByteRaised) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    BYTE bytes[] = {20, 9, 8};
    NETMESSAGE message{3, bytes, 0};
    ASSERT_TRUE(manager.SendPacket(255, &message));
    // The raise is done in the caller's own buffer and is not undone. Anyone who reuses the buffer
    // after a successful send must set the first byte again, or it will be raised twice.
    EXPECT_EQ(bytes[0], 35);
    EXPECT_EQ(bytes[1], 9);
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.GameData().empty(); }));
    EXPECT_EQ(peer.GameData().at(0), (std::vector<BYTE>{20, 9, 8}));

    BYTE other[] = {1};
    NETMESSAGE outside{1, other, 0};
    // Station 2 lies outside the client's table of two. Like the other refusals here, it leaves
    // the byte at 1.
    EXPECT_FALSE(manager.SendPacket(2, &outside));
    EXPECT_FALSE(manager.SendPacket(0, &outside));  // this side itself has no address
    EXPECT_EQ(other[0], 1);
    // Station 1 is valid, so the length of 0 is the only reason left for this refusal.
    NETMESSAGE empty{0, other, 0};
    EXPECT_FALSE(manager.SendPacket(1, &empty));
}

TEST_F(ClientConnTest, ReceivedGameDataIsLoweredInPlace) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    BYTE datagram[] = {15 + 77, 1, 2};
    BYTE* seen = nullptr;
    // This records only that the callback ran with bytes in hand; its vector says nothing about
    // where they came from. The lowering in place is shown by datagram[0], which goes from 92 to
    // 77.
    receiver.onMessage = [&](BYTE, const std::vector<BYTE>& bytes) { seen = bytes.empty() ? nullptr : datagram; };
    EXPECT_TRUE(manager.HandleDatagram(1, peer.Address(), peer.Port(), datagram, sizeof datagram, 1, 0));
    EXPECT_EQ(datagram[0], 77);
    EXPECT_EQ(seen, datagram);
    // Kinds of the direct sessions and the empty datagram are not the client's.
    for (BYTE kind : {BYTE{0}, BYTE{1}, BYTE{2}, BYTE{9}, BYTE{14}}) {
        // All five kinds are below 15, so none can be taken for game data, and the client has no
        // handler for them. A false return means the datagram was not accepted.
        BYTE other[] = {kind, 0};
        EXPECT_FALSE(manager.HandleDatagram(1, 0, 0, other, sizeof other, 1, 0)) << int(kind);
    }
    EXPECT_FALSE(manager.HandleDatagram(1, 0, 0, datagram, 0, 1, 0));
    // A validate reply with nothing after its kind byte names no station, so it has to be refused
    // before a byte past the end is read.
    BYTE shortReply[] = {4};
    EXPECT_FALSE(manager.HandleDatagram(1, 0, 0, shortReply, 1, 1, 0));
    BYTE noSession[] = {8};
    // A goodbye that would normally end the connection, but with 0 in place of 1 as the last
    // argument but one. It must be refused, and the connection must still stand on the next line.
    EXPECT_FALSE(manager.HandleDatagram(1, 0, 0, noSession, 1, 0, 0));
    EXPECT_TRUE(manager.IsConnected());
}

// Calls that make sense only for direct sessions give an empty or false result on a client. Asking
// for station 5, beyond the table, gives address 0 in the same way.
TEST_F(ClientConnTest, ClientQueriesOfTheDirectVariantAnswerNothing) {
    EXPECT_TRUE(manager.GetSessions({"127.0.0.1"}).empty());
    const BYTE data[] = {1, 2, 3};
    EXPECT_FALSE(manager.SetSessionDesc(3, data));
    EXPECT_EQ(manager.GetStationAddress(5), 0u);
    EXPECT_FALSE(manager.Close());  // no session
}

TEST_F(ClientConnTest, CloseSaysGoodbyeAndClearsTheTable) {
    ProxyPeer peer;
    JoinAndValidate(peer);
    ASSERT_TRUE(manager.Close());
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.Others().empty(); }));
    // The goodbye is the single byte 8, the same kind the server sends to end a connection.
    EXPECT_EQ(peer.Others().back(), (std::vector<BYTE>{8}));
    EXPECT_FALSE(manager.IsSessionActive());
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetConnectionId(), 0);
    EXPECT_EQ(manager.GetStationAddress(1), 0u);
    EXPECT_FALSE(manager.Poll());
    // Shutting down after a close is allowed and still reports success.
    EXPECT_TRUE(manager.Shutdown());
}

// With flag 1 the join receives on the calling thread and returns on the first validation. That is
// why exactly one validated event is seen here, against three in the polled joins.
TEST_F(ClientConnTest, WaitingJoinReturnsConnected) {
    ProxyPeer peer;
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 1));
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_VALIDATED), 1);
    // Polled afterwards, so the socket is back in non-blocking mode.
    EXPECT_TRUE(manager.Poll());
}

TEST_F(ClientConnTest, WaitingJoinWithoutAnswerFailsAndCloses) {
    ProxyPeerOptions options;
    options.answerRequests = false;
    ProxyPeer peer(options);
    auto session = peer.Session();
    const auto start = std::chrono::steady_clock::now();
    // A waiting join that gets no answer must give up by itself and close what it opened, so that
    // the manager is not left with a half-joined session.
    EXPECT_FALSE(manager.JoinSession(&receiver, session.get(), 0, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(manager.IsSessionActive());
    // A request every turn, not only at the start.
    EXPECT_GE(peer.Requests(), 5);
}

// Silence under the fake clock: the session manager checks once a second.
TEST_F(ClientConnTest, SilentServerGetsSixAliveRequestsThenIsDropped) {
    testsupport::FakeClock clock;
    ProxyPeer peer;
    JoinAndValidate(peer);
    peer.FallSilent();
    receiver.Clear();
    // The time from which the silence is measured. It is read after the join, whose replies were
    // the last datagrams heard from the server.
    const DWORD lastDatagram = timeGetTime();
    std::vector<DWORD> alives;
    DWORD killed = 0;
    // Sixty steps leave room beyond the latest allowed drop at 49 seconds. If the drop never
    // comes, the loop still ends and the check on killed fails.
    for (int second = 0; second < 60 && killed == 0; ++second) {
        clock.AdvanceMs(1000);
        const DWORD now = timeGetTime();
        // The receiver keeps every event, so the count is taken before the check and only events
        // added by this step are read.
        const auto before = receiver.Events().size();
        // 255 checks every station, as it addresses every station in SendPacket. The time is
        // passed in by the caller, and the same value is noted for the events found.
        ASSERT_TRUE(manager.CheckStations(now, 255));
        const auto events = receiver.Events();
        for (std::size_t i = before; i < events.size(); ++i) {
            if (events[i].event == NETMESSAGEOBJECTNOTIFY_CHECKALIVE) {
                // The event data is the number of the silent station.
                EXPECT_EQ(events[i].data, std::vector<BYTE>{1});
                alives.push_back(now);
            }
            if (events[i].event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED) killed = now;
        }
    }
    ASSERT_EQ(alives.size(), 6u);
    DWORD previous = lastDatagram;
    for (DWORD at : alives) {
        // With steps of 1000 ms, the first gap above 6000 is 7000. Six requests then fall at 7000,
        // 14000 and so on up to 42000 after the last datagram. The subtraction is unsigned, so a
        // gap stays right even if the millisecond counter wraps.
        EXPECT_GT(at - previous, 6000u);
        EXPECT_LE(at - previous, 7000u);
        previous = at;
    }
    ASSERT_NE(killed, 0u);
    // The drop cannot come before the sixth request at 42000, and must come no later than one more
    // interval, at 49000.
    EXPECT_GE(killed - lastDatagram, 42000u);
    EXPECT_LE(killed - lastDatagram, 49000u);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetStationState(1), CONNSTATION::Disconnected);
    EXPECT_EQ(manager.GetStationAddress(1), 0u);
    EXPECT_NE(logs.ErrorLog().find("Killing connection"), std::string::npos);
}

// Each round is silent for 7000 ms, enough for one alive request, and then one datagram arrives.
// Five rounds make 35000 ms, still short of the 42000 at which a silent station may be dropped, so
// the missed count going back to 0 is what shows the reset.
TEST_F(ClientConnTest, AnyDatagramResetsTheSilence) {
    testsupport::FakeClock clock;
    ProxyPeer peer;
    JoinAndValidate(peer);
    receiver.Clear();
    for (int round = 0; round < 5; ++round) {
        clock.AdvanceMs(7000);
        ASSERT_TRUE(manager.CheckStations(timeGetTime(), 1));
        ASSERT_TRUE(peer.SendGameData({0}));
        ASSERT_TRUE(PollUntil(manager, [&] { return manager.GetMissedAlives(1) == 0; }));
    }
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CHECKALIVE), 5);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 0);
    EXPECT_TRUE(manager.IsConnected());
}

// The time passed in may be slightly older than the last-heard stamp. Subtracted as unsigned
// values, 5 ms too early would become 4294967291 ms, far above the 6000 limit, and a live server
// would be counted as silent.
TEST_F(ClientConnTest, ALastHeardStampAfterTheCallersClockIsNoSilence) {
    testsupport::FakeClock clock;
    ProxyPeer peer;
    JoinAndValidate(peer);
    receiver.Clear();
    // The caller read its clock just before the datagram was stamped.
    ASSERT_TRUE(manager.CheckStations(timeGetTime() - 5, 255));
    EXPECT_TRUE(receiver.Events().empty());
    EXPECT_EQ(manager.GetMissedAlives(1), 0);
}

// --- the receive thread ---

TEST_F(ClientConnTest, ReceiveThreadJoinsAndStopsCooperatively) {
    ProxyPeer peer;
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 2));
    EXPECT_TRUE(manager.IsReceiveThreadRunning());
    // Polling is refused while the thread is running, so there is only one reader of the socket.
    EXPECT_FALSE(manager.Poll());
    // The thread does the receiving from here on, so the test only waits and never polls.
    ASSERT_TRUE(WaitUntil([&] { return manager.IsValidated(); }));
    ASSERT_TRUE(peer.SendGameData({66, 1}));
    ASSERT_TRUE(WaitUntil([&] { return !receiver.Messages().empty(); }));
    EXPECT_EQ(receiver.Messages().at(0).bytes, (std::vector<BYTE>{66, 1}));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.Close());
    // A stop within 900 ms, together with the missing log line, shows that the thread ended by
    // itself and was not given up after its time ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_FALSE(manager.IsReceiveThreadRunning());
    EXPECT_EQ(logs.ErrorLog().find("rcv thread terminated"), std::string::npos);
}

TEST_F(ClientConnTest, WaitingJoinWithReceiveThread) {
    ProxyPeer peer;
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 3));
    EXPECT_TRUE(manager.IsConnected());
    EXPECT_TRUE(manager.IsReceiveThreadRunning());
    ASSERT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.IsReceiveThreadRunning());
}

// The thread handles the goodbye that ends its own connection, so it has to leave its loop without
// anyone joining it from outside.
TEST_F(ClientConnTest, DisconnectOnTheReceiveThreadEndsTheThread) {
    ProxyPeer peer;
    auto session = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&receiver, session.get(), 0, 2));
    ASSERT_TRUE(WaitUntil([&] { return manager.IsValidated(); }));
    ASSERT_TRUE(peer.SendDisconnect());
    ASSERT_TRUE(WaitUntil([&] { return !manager.IsReceiveThreadRunning(); }));
    // Read after the thread has ended, so the count can no longer grow.
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 1);
    EXPECT_FALSE(manager.IsConnected());
    // Close still succeeds, although it returns false when there is no session. The session thus
    // outlives the lost connection and its thread until it is closed.
    EXPECT_TRUE(manager.Close());
}

// A receiver stuck past the stop budget: the thread is given up, but nothing it uses
// goes away under it; it finishes its datagram and ends once the receiver lets go.
TEST(ClientConnThread, ThreadPastItsBudgetKeepsItsSocketsUntilItEnds) {
    testfiles::LogFolder logs;
    RecordingReceiver receiver;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Set on the receive thread and read on the test's thread, hence atomic.
    std::atomic<bool> inside{false};
    receiver.onMessage = [&](BYTE, const std::vector<BYTE>&) {
        inside = true;
        // Blocks the receive thread inside the callback. The bound of ten seconds lets the thread
        // go even if the test stops early and the release never comes.
        released.wait_for(std::chrono::seconds(10));
    };
    ProxyPeer peer;
    // Held by pointer so that the test can choose the moment of destruction. The receiver and the
    // promise are declared earlier and therefore outlive it on every path.
    auto manager = std::make_unique<CLIENTCONMGR>();
    ASSERT_TRUE(manager->Init());
    auto session = peer.Session();
    ASSERT_TRUE(manager->JoinSession(&receiver, session.get(), 0, 2));
    ASSERT_TRUE(WaitUntil([&] { return manager->IsValidated(); }));
    ASSERT_TRUE(peer.SendGameData({1}));
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));

    // Close reports success although the thread is still stuck in the receiver. The log line and
    // the running thread below show that it was given up and not joined.
    ASSERT_TRUE(manager->Close());
    EXPECT_NE(logs.ErrorLog().find("WNSOCKMGR :  rcv thread terminated"), std::string::npos);
    EXPECT_TRUE(manager->IsReceiveThreadRunning());
    // The release has to come from another thread, because the reset below blocks until the
    // receive thread ends. The delay of 50 ms gives the reset time to begin waiting first. Nothing
    // before the join may return early: destroying a std::thread that is still joinable terminates
    // the process.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    manager.reset();  // waits for the thread before anything is freed
    letGo.join();
    EXPECT_EQ(receiver.Messages().size(), 1u);
}

// --- direct sessions ---

// recv with a bound on the wait, so a missing answer fails the test instead of hanging it.
int ReceiveWithin(SOCKET s, char* buffer, int size, int milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<int>(s), &readable);
    // Splits the wait into seconds and microseconds: 2000 ms becomes {2, 0}, and 1500 ms would
    // become {1, 500000}.
    timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    // A timeout and a failed select both give -1, which callers treat alike as no answer. Winsock
    // ignores the first argument; other systems need the highest descriptor plus one.
    if (select(static_cast<int>(s) + 1, &readable, nullptr, nullptr, &timeout) <= 0) return -1;
    return recv(s, buffer, size, 0);
}

// Binds to port 0 so that the system picks a free port, reads the number back and releases it. The
// port is free only at that moment and another process may take it, which is why callers try
// several times.
int FreeUdpPort() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    closesocket(s);
    return ntohs(at.sin_port);
}

TEST(DirectSession, HostAdmitsAJoinerExchangesDataAndSeesItLeave) {
    testfiles::LogFolder logs;
    // Receivers come before the managers, so they are destroyed after them. The host calls its
    // receiver from its own thread, which must have ended by then.
    RecordingReceiver hostReceiver, joinReceiver;
    WINSOCKMGR host(256), joiner(256);
    ASSERT_TRUE(host.Init());
    ASSERT_TRUE(joiner.Init());
    const BYTE description[] = {'a', 'r', 'e', 'n', 'a'};
    int port = 0;
    // Port 0 means not open yet. Each failed attempt asks for a new candidate, and after five the
    // assertion below fails.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = FreeUdpPort();
        if (host.OpenSession(&hostReceiver, description, sizeof description, candidate)) port = candidate;
    }
    ASSERT_NE(port, 0);
    EXPECT_TRUE(host.IsHost());
    EXPECT_TRUE(host.IsConnected());

    // The session takes the address in network order but the port in host order, as FreeUdpPort
    // returns it.
    WINSOCKSESSION session(htonl(INADDR_LOOPBACK), static_cast<DWORD>(port));
    // The join waits on this thread, so the host has to answer from its own receive thread;
    // nothing in this test polls the host.
    ASSERT_TRUE(joiner.JoinSession(&joinReceiver, &session, 0, 1));
    EXPECT_TRUE(joiner.IsConnected());
    // The joiner's connection id is the slot it was given in the host's table, so the host reports
    // and addresses it as station 1.
    EXPECT_EQ(joiner.GetConnectionId(), 1);
    EXPECT_EQ(joinReceiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 1);
    // The join may return before the host's thread has reported the new station, so the event is
    // waited for and not just read.
    ASSERT_TRUE(WaitUntil([&] { return hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED) == 1; }));
    EXPECT_EQ(hostReceiver.Events().at(0).data, std::vector<BYTE>{1});
    EXPECT_EQ(host.GetStationAddress(1), htonl(INADDR_LOOPBACK));

    BYTE up[] = {50, 1, 2};
    NETMESSAGE upMessage{3, up, 0};
    ASSERT_TRUE(joiner.SendPacket(255, &upMessage));
    ASSERT_TRUE(WaitUntil([&] { return !hostReceiver.Messages().empty(); }));
    EXPECT_EQ(hostReceiver.Messages().at(0).bytes, (std::vector<BYTE>{50, 1, 2}));
    EXPECT_EQ(hostReceiver.Messages().at(0).station, 1);

    BYTE down[] = {60, 4};
    NETMESSAGE downMessage{2, down, 0};
    ASSERT_TRUE(host.SendPacket(255, &downMessage));
    // A host raises the first byte in the caller's buffer just as a client does: 60 becomes 75,
    // and the joiner sees 60 again.
    EXPECT_EQ(down[0], 75);
    ASSERT_TRUE(PollUntil(joiner, [&] { return !joinReceiver.Messages().empty(); }));
    EXPECT_EQ(joinReceiver.Messages().at(0).bytes, (std::vector<BYTE>{60, 4}));

    ASSERT_TRUE(joiner.Close());
    ASSERT_TRUE(WaitUntil([&] { return hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED) == 1; }));
    // The joiner's goodbye frees its slot at the host: the address is cleared as well as the
    // state.
    EXPECT_EQ(host.GetStationAddress(1), 0u);
    EXPECT_EQ(host.GetStationState(1), CONNSTATION::Disconnected);
    ASSERT_TRUE(host.Close());
    EXPECT_FALSE(host.IsReceiveThreadRunning());
    EXPECT_TRUE(host.Shutdown());
}

TEST(DirectSession, RepeatedRequestsAdmitTheJoinerOnce) {
    testfiles::LogFolder logs;
    RecordingReceiver hostReceiver, joinReceiver;
    WINSOCKMGR host(256), joiner(256);
    ASSERT_TRUE(host.Init());
    ASSERT_TRUE(joiner.Init());
    int port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = FreeUdpPort();
        // A host may open without a description, given as null with length 0.
        if (host.OpenSession(&hostReceiver, nullptr, 0, candidate)) port = candidate;
    }
    ASSERT_NE(port, 0);
    WINSOCKSESSION session(htonl(INADDR_LOOPBACK), static_cast<DWORD>(port));
    // Flags 0: three requests at once, then polled.
    ASSERT_TRUE(joiner.JoinSession(&joinReceiver, &session, 0, 0));
    ASSERT_TRUE(PollUntil(joiner, [&] { return joiner.IsConnected(); }));
    // Every repeated answer has come back once the host's alive reply follows them.
    ASSERT_TRUE(WaitUntil([&] { return hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED) >= 1; }));
    // The predicate is never true, so this simply polls for 50 ms and takes in whatever answers
    // are still under way. The false result is expected and ignored. Without it, a second
    // connected event could arrive after the counts were read.
    PollUntil(joiner, [] { return false; }, 50);
    EXPECT_EQ(hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED), 1);
    EXPECT_EQ(joinReceiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 1);
    EXPECT_EQ(joiner.GetConnectionId(), 1);
    // A host's close says goodbye to the joiner.
    ASSERT_TRUE(host.Close());
    ASSERT_TRUE(PollUntil(joiner, [&] { return joinReceiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED) == 1; }));
    EXPECT_FALSE(joiner.IsConnected());
}

TEST(WinsockStart, AnotherVersionFailsAndIsCleanedUp) {
    testfiles::LogFolder logs;
    platform::testing::ResetWinsock();
    // 0x0101 is version 1.1 in Winsock's packed form.
    platform::testing::SetWinsockVersion(0x0101);
    {
        // The inner scope destroys the manager before the calls are compared, so a cleanup done by
        // the destructor is counted too.
        CLIENTCONMGR manager;
        EXPECT_FALSE(manager.Init());
    }
    // A start that succeeds with the wrong version still has to be matched by a cleanup, so the
    // two counts must agree even though Init failed.
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), platform::testing::WinsockCleanupCalls());
    EXPECT_NE(logs.ErrorLog().find("WINSOCKMGR : Get valid Winsock version failed"), std::string::npos);
    // Starts the counts again and drops the version set above; otherwise Init would fail once more
    // and the exact counts of 1 would not hold.
    platform::testing::ResetWinsock();
    CLIENTCONMGR manager;
    EXPECT_TRUE(manager.Init());
    // A second Init on the same manager succeeds without starting Winsock again, which the count
    // of 1 on the next line shows.
    EXPECT_TRUE(manager.Init());
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 1);
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
}

// Asks a host for its description: the datagram of kind 6 that comes back.
std::vector<BYTE> AskDescription(SOCKET s, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<u_short>(port));
    std::vector<BYTE> scrambled;
    const BYTE ask[] = {5};
    ScrambleDatagram(ask, 1, scrambled);
    sendto(s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    char buffer[512];
    const int received = ReceiveWithin(s, buffer, sizeof buffer, 2000);
    // No answer within two seconds gives an empty vector, so the caller's comparison fails instead
    // of the test hanging.
    if (received <= 0) return {};
    // Unscrambles within the buffer and returns the length of the content, which is what the copy
    // below is cut to.
    const int length = UnscrambleDatagram(reinterpret_cast<BYTE*>(buffer), received);
    return std::vector<BYTE>(buffer, buffer + length);
}

TEST(DirectSession, HostDescribesItselfInAtMost120Bytes) {
    testfiles::LogFolder logs;
    RecordingReceiver hostReceiver;
    WINSOCKMGR host(256);
    ASSERT_TRUE(host.Init());
    std::vector<BYTE> description(200);
    // Values run from 1 to 200, so each byte differs from its neighbours and a shifted copy would
    // be noticed.
    for (std::size_t i = 0; i < description.size(); ++i) description[i] = static_cast<BYTE>(i + 1);
    int port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = FreeUdpPort();
        if (host.OpenSession(&hostReceiver, description.data(), 200, candidate)) port = candidate;
    }
    ASSERT_NE(port, 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const auto first = AskDescription(s, port);
    // 200 bytes are offered and 120 are kept; with the kind byte 6 in front, the reply is 121
    // bytes long.
    ASSERT_EQ(first.size(), 121u);
    EXPECT_EQ(first[0], 6);
    EXPECT_TRUE(std::equal(first.begin() + 1, first.end(), description.begin()));

    const BYTE other[] = {'n', 'e', 'w'};
    // The description can be changed while the session is open, and the next query already gets
    // the new one: the kind byte and three letters.
    ASSERT_TRUE(host.SetSessionDesc(3, other));
    EXPECT_EQ(AskDescription(s, port), (std::vector<BYTE>{6, 'n', 'e', 'w'}));
    closesocket(s);
    EXPECT_TRUE(host.Close());
    EXPECT_FALSE(host.SetSessionDesc(3, other));  // no description without a session
}

TEST(DirectSession, HostRefusesAWrongChallengeAnswer) {
    testfiles::LogFolder logs;
    RecordingReceiver hostReceiver;
    WINSOCKMGR host(256);
    ASSERT_TRUE(host.Init());
    int port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = FreeUdpPort();
        if (host.OpenSession(&hostReceiver, nullptr, 0, candidate)) port = candidate;
    }
    ASSERT_NE(port, 0);
    // A raw peer: asks to join, then answers the challenge wrongly.
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<u_short>(port));
    std::vector<BYTE> scrambled;
    const BYTE ask[] = {1, 10};
    ASSERT_TRUE(ScrambleDatagram(ask, 2, scrambled));
    // The first send gives the socket its port, which it keeps. The join request, the wrong answer
    // and the probe therefore all come from one peer in the host's eyes.
    sendto(s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    char buffer[64];
    const int received = ReceiveWithin(s, buffer, sizeof buffer, 2000);
    ASSERT_GT(received, 0);
    const int length = UnscrambleDatagram(reinterpret_cast<BYTE*>(buffer), received);
    ASSERT_EQ(length, 10);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(static_cast<BYTE>(buffer[1]), 20);
    const BYTE wrong[] = {3, 41};
    // The same vector is used for all three datagrams, so the test relies on scrambling to replace
    // its contents and not to add to them.
    ASSERT_TRUE(ScrambleDatagram(wrong, 2, scrambled));
    sendto(s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // An alive probe after it is answered, so the wrong answer was handled by then.
    const BYTE probe[] = {9};
    ASSERT_TRUE(ScrambleDatagram(probe, 1, scrambled));
    sendto(s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int alive = ReceiveWithin(s, buffer, sizeof buffer, 2000);
    ASSERT_GT(alive, 0);
    EXPECT_EQ(UnscrambleDatagram(reinterpret_cast<BYTE*>(buffer), alive), 1);
    // The probe of kind 9 is answered with kind 10 even though this peer was never admitted.
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED), 0);
    // The wrong answer neither admits the peer nor frees its slot: station 1 stays in the state it
    // reached when the join request came in.
    EXPECT_EQ(host.GetStationState(1), CONNSTATION::Connecting);
    closesocket(s);
    EXPECT_TRUE(host.Close());
}

// The raw sends of the direct variant, on sockets of its own without a session.
class SendPathManager : public WINSOCKMGR {
public:
    SendPathManager() : WINSOCKMGR(2) {}
    // The order matters: Winsock must be started before sockets are created, and they must exist
    // before they are bound. The chain stops at the first step that fails. Port 0 lets the system
    // choose.
    bool Open() { return Init() && CreateSockets(INADDR_ANY) && BindSockets(0); }
    SOCKET ReceiveSocket() const { return sockets->receiveSockets[0]; }
    using WINSOCKMGR::SendTo;
    using WINSOCKMGR::SendToSpecific;
};

// The session's sockets ask for queues larger than the system's default, so that a
// burst of datagrams on loopback is not dropped before a poll takes it.
TEST(SessionSockets, QueuesAreLargerThanTheSystemsDefault) {
    testfiles::LogFolder logs;
    SendPathManager manager;
    ASSERT_TRUE(manager.Open());
    // An untouched socket supplies the default at run time, so the test does not depend on a fixed
    // number for one system.
    const SOCKET plain = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(plain, INVALID_SOCKET);
    for (const int name : {SO_RCVBUF, SO_SNDBUF}) {
        int standard = 0, asked = 0;
        int length = sizeof standard;
        ASSERT_EQ(getsockopt(plain, SOL_SOCKET, name, reinterpret_cast<char*>(&standard), &length), 0);
        // getsockopt writes the size back through this variable, so it is set again before the
        // next call.
        length = sizeof asked;
        ASSERT_EQ(getsockopt(manager.ReceiveSocket(), SOL_SOCKET, name, reinterpret_cast<char*>(&asked), &length), 0);
        EXPECT_GT(asked, standard) << name;
    }
    closesocket(plain);
    // No line about a refused size may appear: the system must have accepted both requests.
    EXPECT_EQ(logs.ErrorLog().find("refused"), std::string::npos);
}

// One send through either path, with the expected result and log line. The length counts bytes of
// a five-byte array in the test, so it must not exceed 5.
struct SendPathCase {
    const char* name;
    bool every;     // SendTo on every pair, else SendToSpecific with the index
    int socket;
    bool toPeer;    // else port 0, which the system refuses
    int length;
    bool sent;
    const char* line;  // the failure line logged, null for none
};

// Each case builds its own manager, so this needs no shared fixture state.
class SendPathTest : public ::testing::TestWithParam<SendPathCase> {};

TEST_P(SendPathTest, SendsScrambledOrLogsItsOwnFailureLine) {
    const SendPathCase& c = GetParam();
    testfiles::LogFolder logs;
    SendPathManager manager;
    ASSERT_TRUE(manager.Open());
    WORD peerPort = 0;
    const SOCKET peer = testsupport::LoopbackDatagramSocket(&peerPort);
    ASSERT_NE(peer, INVALID_SOCKET);
    const BYTE bytes[] = {40, 1, 2, 3, 4};
    // Port 0 is no valid destination, which makes the system itself refuse the send after the
    // manager's own checks have passed.
    const DWORD port = c.toPeer ? peerPort : 0;
    const bool sent = c.every ? manager.SendTo(htonl(INADDR_LOOPBACK), port, bytes, c.length)
                                   : manager.SendToSpecific(c.socket, htonl(INADDR_LOOPBACK), port, bytes, c.length);
    EXPECT_EQ(sent, c.sent);
    if (c.sent) {
        char buffer[64];
        const int received = ReceiveWithin(peer, buffer, sizeof buffer, 2000);
        ASSERT_GT(received, 0);
        // Scrambled data has to come back to the same length and the same bytes, which shows that
        // the send path scrambled it exactly once.
        ASSERT_EQ(UnscrambleDatagram(reinterpret_cast<BYTE*>(buffer), received), c.length);
        EXPECT_EQ(std::memcmp(buffer, bytes, static_cast<std::size_t>(c.length)), 0);
    }
    const std::string log = logs.ErrorLog();
    if (c.line != nullptr) {
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // Only the one line of its own: one pair names no socket in SendTo's line.
        if (c.every) {
            // The text expected for SendTo is also the beginning of the line for a single socket,
            // so finding it is not enough. This rules out the longer form.
            EXPECT_EQ(log.find("Send Msg failed (Socket"), std::string::npos) << log;
        }
    } else {
        // Cases refused because of a bad index or a length of 0 return false without a log line;
        // only a send that the system refuses is logged.
        EXPECT_EQ(log.find("Send Msg failed"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Fatal error"), std::string::npos) << log;
    closesocket(peer);
}

// Only pair 0 exists here, so 1 is the first index past the end and -1 lies before the start. The
// two refused cases differ in the socket number at the end of the line, and the last four must
// fail silently.
INSTANTIATE_TEST_SUITE_P(
    Sends, SendPathTest,
    ::testing::Values(SendPathCase{"EveryPair", true, 0, true, 5, true, nullptr},
                      SendPathCase{"ChosenPair", false, 0, true, 5, true, nullptr},
                      SendPathCase{"EveryPairRefused", true, 0, false, 5, false, "WINSOCKMGR : Send Msg failed"},
                      SendPathCase{"ChosenPairRefused", false, 0, false, 5, false, "WINSOCKMGR : Send Msg failed (Socket 0)"},
                      SendPathCase{"PairPastTheCount", false, 1, true, 5, false, nullptr},
                      SendPathCase{"NegativePair", false, -1, true, 5, false, nullptr},
                      SendPathCase{"NothingToSend", true, 0, true, 0, false, nullptr},
                      SendPathCase{"NothingToSendOnAPair", false, 0, true, 0, false, nullptr}),
    [](const ::testing::TestParamInfo<SendPathCase>& info) { return std::string(info.param.name); });

}  // namespace
