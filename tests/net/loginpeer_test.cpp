/*
 * These tests drive a LoginPeer with a real SRVNETMGR link over loopback and compare its answers
 * byte for byte. Small helpers build the login and account requests, the fixture connects, sends
 * and polls for the next message, and the tests then look at what the peer recorded. A link must
 * be connected before anything is asked on it, and account requests are accepted only after a
 * login on that link. The last two tests run the kvpeer program as a child process and judge it by
 * its answers, output and exit code.
 */
#include "tests/support/loginpeer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/scramble.h"
#include "net/srvnetmgr.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/rawconnection.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/tempfolder.h"
#include "tests/support/winsocktest.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace loginpeertest {

using testsupport::LoginPeer;
using testsupport::LoginPeerOptions;
using Bytes = std::vector<BYTE>;

constexpr std::uint16_t kClientVersion = 2989;
// Sent XORed with the request's k and expected back from the peer in this plain form.
const Bytes kHardware{0x00, 0x1b, 0x21, 0x3c, 0x4d, 0x5e, 0xff, 0xff};

using testsupport::WaitingClock;

// Low byte first: 2989 is 0x0BAD and goes out as AD 0B.
void PutU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

// Low byte first: 9000 is 0x2328 and goes out as 28 23 00 00. The shift binds before the mask, so
// each turn takes one byte.
void PutU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift & 0xFF));
}

void PutText(Bytes& out, const std::string& text, bool nul) {
    out.insert(out.end(), text.begin(), text.end());
    if (nul) out.push_back(0);
}

// The login request as the client builds it.
Bytes LoginRequest(const std::string& user, const std::string& password, BYTE salt0, BYTE k = 0x2a) {
    // The offsets matter, because the malformed-login test patches them: salt at 2, client version
    // at 10, version byte at 12, ten zeros at 13, k field at 23, hardware at 25, user length at
    // 33, password length at 35, user name at 37.
    Bytes out{132, 128};
    const Bytes salt{salt0, 2, 3, 4, 5, 6, 7, 8};
    out.insert(out.end(), salt.begin(), salt.end());
    PutU16(out, kClientVersion);
    out.push_back(3);  // the installation's version byte
    out.insert(out.end(), 10, 0);
    // The field carries k times 16, so 0x2a travels as 0x2a0. Even k = 255 gives 4080, which fits
    // the 16 bits.
    PutU16(out, static_cast<std::uint16_t>(k * 16));
    for (BYTE b : kHardware) out.push_back(static_cast<BYTE>(b ^ k));
    BYTE scrambled[100] = {};
    // The length that goes on the wire is p, not the password's own length: in the pair form of
    // the scramble the result is longer than the text.
    const int p = ScramblePassword(reinterpret_cast<const BYTE*>(password.data()), static_cast<int>(password.size()),
                                   salt.data(), 1, scrambled, 100);
    EXPECT_GE(p, 0);
    // The two lengths count differently. The user's includes its NUL, so "pilot" gives 6, while
    // the password's leaves out the zero that closes the request.
    PutU16(out, static_cast<std::uint16_t>(user.size() + 1));
    PutU16(out, static_cast<std::uint16_t>(p));
    PutText(out, user, true);
    out.insert(out.end(), scrambled, scrambled + p);
    out.push_back(0);
    return out;
}

// An account request: [132][130][account][code][body length][key field][key][body][padding].
Bytes AccountRequest(std::int32_t account, BYTE code, const Bytes& key, const Bytes& body) {
    // Fixed offsets again: account at 2, code at 6, body length at 7, key field at 9, key at 11,
    // and the body straight after the key.
    Bytes out{132, 130};
    PutU32(out, static_cast<std::uint32_t>(account));
    out.push_back(code);
    PutU16(out, static_cast<std::uint16_t>(body.size()));
    // Codes 1 and 6 ask for a list and put the key length plus 12 in the key field. With the
    // three-byte key that is 15 for a list and 3 for the other codes.
    const bool list = code == 1 || code == 6;
    PutU16(out, static_cast<std::uint16_t>(list ? key.size() + 12 : key.size()));
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), body.begin(), body.end());
    // This padding byte is counted neither in the body length nor in the key field.
    if (list || code == 5) out.push_back(0);
    return out;
}

// The NUL belongs to the body and is counted in its length: "Nova" makes a body of 5 bytes.
Bytes NameBody(const std::string& name) {
    Bytes body;
    PutText(body, name, true);
    return body;
}

// The length field leaves out the NUL: "Not logged in" is announced as 13 and followed by 14
// bytes. In these tests code 1 is success, 2 a name in use, 3 a refused request or an empty slot,
// and 4 no free slot.
Bytes Result(std::uint16_t code, const std::string& text) {
    Bytes out{131, 134};
    PutU16(out, code);
    PutU16(out, static_cast<std::uint16_t>(text.size()));
    PutText(out, text, true);  // the NUL keeps an answer without text at 7 bytes
    return out;
}

const Bytes kKey{0xa1, 0xb2, 0xc3};

// Two accounts, so that a test can name one that exists but is not the one logged in. Servers and
// characters stay at their defaults until a test sets them.
LoginPeerOptions SampleOptions() {
    LoginPeerOptions options;
    options.accounts = {{"pilot", "hunter2", 7}, {"other", "x", 8}};
    options.sessionKey = kKey;
    return options;
}

// Holds one client link at a time. The peer is a local of each test, so it is already gone when
// TearDown runs. A test that needs two links moves the first one out of link_ before it connects
// again.
class LoginPeerTest : public testsupport::WinsockTest {
protected:
    void TearDown() override {
        // The link has to go before the base class tears down. Left to the member destructors, it
        // would go only after that.
        link_.reset();
        testsupport::WinsockTest::TearDown();
    }

    // A link of the client's kind, connected to the peer (a new one each call).
    bool Connect(LoginPeer& peer) {
        // The old link is destroyed before the new one is built. The assignment alone would build
        // the new one first and leave both alive for a moment.
        link_.reset();
        link_ = std::make_unique<SRVNETMGR>(&console_);
        if (!link_->Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen)) return false;
        // Taken before connecting, because the count runs over all the peer's connections. If
        // earlier traffic left it at 3, the wait is for 5, the two opening frames of this
        // connection.
        const int before = peer.Link().Sends();
        // Stays in place until Connect has returned, so that each of the link's sleeps on the
        // clock first waits for the peer's opening. Without it the registration wait could run out
        // before the frames were sent.
        WaitingClock clock([&peer, before] { return peer.Link().Sends() >= before + 2; });
        return link_->Connect(peer.Address());
    }

    // Takes the message by value so that the link gets a buffer of this call's own. The length
    // field has 16 bits, so a message must stay below 65536 bytes.
    bool Send(LoginPeer& peer, Bytes message) {
        return link_->Send(peer.Address(), SRVNETMESSAGE{static_cast<std::uint16_t>(message.size()), message.data()}, 0);
    }

    // The next whole message from the peer, waiting (real time, bounded) for its bytes.
    bool Receive(LoginPeer& peer, Bytes& out, int timeoutMs = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            std::uint64_t from = 0;
            SRVNETMESSAGE message;
            // The link is asked before the socket is waited on, since a message it already holds
            // would not make the socket readable again.
            if (link_->Receive(from, message, 0)) {
                EXPECT_EQ(from, peer.Address());
                // Copied, so the result does not depend on how long the link keeps its buffer.
                out.assign(message.data, message.data + message.length);
                return true;
            }
            SRVSTATION* station = link_->FindStation(peer.Address());
            // The link has dropped the connection, so no message can follow. Returning here lets a
            // test that expects a close finish without sitting out the whole timeout.
            if (station == nullptr) return false;
            // A short wait per turn, so that the deadline and the station are looked at again
            // soon.
            WaitReadable(*station->socket, 50);
        }
        return false;
    }

    // Returns whichever message comes next, not one matched to the request. Tests use this to show
    // that an earlier request went unanswered. On failure the test is marked failed and the result
    // is empty, because ASSERT macros cannot be used in a function that returns a value.
    Bytes Ask(LoginPeer& peer, const Bytes& request) {
        Bytes answer;
        EXPECT_TRUE(Send(peer, request));
        EXPECT_TRUE(Receive(peer, answer));
        return answer;
    }

    // Connects and logs in as pilot; the account id of the answer.
    void LogIn(LoginPeer& peer) {
        ASSERT_TRUE(Connect(peer));
        const Bytes answer = Ask(peer, LoginRequest("pilot", "hunter2", 0x10));
        // The size is checked first so that the index below stays inside the answer. Byte 2 is the
        // low byte of the account id.
        ASSERT_GE(answer.size(), 6u);
        ASSERT_EQ(answer[2], 7);
    }

    // Declared before link_, which is given its address: members are destroyed in reverse order,
    // so the console outlives the link.
    testfiles::RecordingConsole console_;
    std::unique_ptr<SRVNETMGR> link_;
};

TEST_F(LoginPeerTest, LoginIsAnsweredByAccount) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(peer.IsListening());
    ASSERT_TRUE(Connect(peer));
    struct Case {
        std::string user;
        std::string password;
        Bytes answer;
    };
    // After 131, 129 come the account id in four bytes, four zeros, the key length in two bytes
    // and the key. A wrong password gives id -1, seen as four 0xff, and an unknown user gives id
    // 0. Both refusals have key length 0 and one closing zero, 13 bytes in all.
    const std::vector<Case> cases = {
        {"pilot", "hunter2", {131, 129, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0xa1, 0xb2, 0xc3}},
        {"pilot", "hunter3", {131, 129, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0}},
        {"nobody", "hunter2", {131, 129, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"other", "", {131, 129, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + "/" + c.password);
        EXPECT_EQ(Ask(peer, LoginRequest(c.user, c.password, 0x10)), c.answer);
    }
    // Refused attempts are recorded too, in the order they came, with the password already
    // unscrambled. All four came over one link, hence connection 1 each time.
    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(logins[i].user, cases[i].user);
        EXPECT_EQ(logins[i].password, cases[i].password);
        EXPECT_EQ(logins[i].connection, 1);
    }
    EXPECT_EQ(logins[0].clientVersion, kClientVersion);
    EXPECT_EQ(logins[0].versionByte, 3);
    EXPECT_EQ(logins[0].salt[0], 0x10);
    EXPECT_EQ(logins[0].salt[7], 8);
    // Recorded as it came on the wire, still multiplied by 16, while the hardware bytes below come
    // back with the XOR undone.
    EXPECT_EQ(logins[0].hardwareKey, 0x2a * 16);
    EXPECT_EQ(Bytes(logins[0].hardware.begin(), logins[0].hardware.end()), kHardware);
    // A wrong password or unknown user is a well-formed request and is not counted as malformed.
    EXPECT_TRUE(peer.Malformed().empty());
}

// Both scramble forms: one byte per character for a low salt byte, pairs for a high one.
TEST_F(LoginPeerTest, PasswordIsDecodedInEitherForm) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    for (BYTE salt0 : {BYTE{0x00}, BYTE{0x01}, BYTE{0x80}, BYTE{0xfe}, BYTE{0xff}}) {
        // The cast makes the trace show a number, as a BYTE would print as a character.
        SCOPED_TRACE(static_cast<int>(salt0));
        const Bytes answer = Ask(peer, LoginRequest("pilot", "hunter2", salt0));
        ASSERT_GE(answer.size(), 3u);
        EXPECT_EQ(answer[2], 7);
        EXPECT_EQ(peer.Logins().back().password, "hunter2");
    }
    // A wrong password is recorded as the client sent it, in the form it came in.
    for (BYTE salt0 : {BYTE{0x05}, BYTE{0xf0}}) {
        SCOPED_TRACE(static_cast<int>(salt0));
        const Bytes answer = Ask(peer, LoginRequest("pilot", "hunter3", salt0));
        ASSERT_GE(answer.size(), 3u);
        // The low byte of account id -1, the answer to a wrong password.
        EXPECT_EQ(answer[2], 0xff);
        EXPECT_EQ(peer.Logins().back().password, "hunter3");
    }
    // The value takes its low digit from the first nibble, 1, and its high digit from the last, 7.
    // The f and the a between them do not show in the result.
    const Bytes pairs{0x1f, 0xa7};  // v = 0x71 from the nibbles; 0x71 - 0x10 = 'a'
    EXPECT_EQ(LoginPeer::UnscrambleWide(pairs, 0x10), std::optional<std::string>("a"));
    // Three bytes do not divide into pairs, so there is no text at all rather than a shortened
    // one.
    EXPECT_EQ(LoginPeer::UnscrambleWide({1, 2, 3}, 0), std::nullopt);
    // The subtraction wraps within a byte: 0x00 - 0x10 is 0xf0. The string is built with its
    // length so that exactly two bytes are compared.
    EXPECT_EQ(LoginPeer::UnscrambleNarrow({0x71, 0x00}, 0x10), std::string("a\xf0", 2));
}

TEST_F(LoginPeerTest, ServerListAnswerCarriesTheEntries) {
    LoginPeerOptions options = SampleOptions();
    testsupport::LoginServer first;
    first.address = 0x0100007fu;
    first.port = 12001;
    first.valueB = 4;
    first.valueA = 0x1234;
    first.valueAValid = 1;
    first.name = "Ash";
    testsupport::LoginServer second;
    second.address = 0x0200007fu;
    // A value above 16 bits shows that the port takes four bytes in the entry: 2, 0, 1, 0.
    second.port = 0x00010002;
    second.valueAValid = 0;
    second.name = "Blue";
    options.servers = {first, second};
    LoginPeer peer(options);
    LogIn(peer);
    // Header: 131, 131, the count 2, then 14, the size of an entry before its name. Those 14 bytes
    // are address, port, name length, valueB, valueA and the valid flag with a zero after it. Port
    // 12001 is 0x2ee1 and appears as e1 2e 00 00. The names follow without a NUL.
    const Bytes expected{131, 131, 2, 0, 14, 0,
                         0x7f, 0, 0, 1, 0xe1, 0x2e, 0, 0, 3, 4, 0x34, 0x12, 1, 0, 'A', 's', 'h',
                         0x7f, 0, 0, 2, 2, 0, 1, 0, 4, 0, 0, 0, 0, 0, 'B', 'l', 'u', 'e'};
    EXPECT_EQ(Ask(peer, AccountRequest(7, 1, kKey, {})), expected);
    const auto requests = peer.AccountRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The key field is kept as sent, 15 here, while the key itself is cut out at its true three
    // bytes.
    EXPECT_EQ(requests[0].keyField, kKey.size() + 12);
    EXPECT_EQ(requests[0].key, kKey);
}

TEST_F(LoginPeerTest, CharacterListSendsEverySlotInEitherLayout) {
    // Each field gets a value of its own, so a field written at the wrong offset or in the wrong
    // width changes the expected bytes.
    testsupport::LoginCharacter rask;
    rask.id = 0x01020304;
    rask.name = "Rask";
    rask.appearance = {1, 2, 3, 4, 5};
    rask.values = {6, 7, 8};
    rask.value20 = 9;
    rask.bytes = {10, 11, 12, 13, 14};
    rask.byte30 = 15;
    rask.value31 = 16;
    rask.modelClass = 2;
    rask.modelVariant = 1;
    rask.value37 = 17;
    // The part before the name is 41 bytes: id at 0, appearance at 4, values at 14, value20 at 20,
    // name length at 24, bytes at 25, byte30 at 30, value31 at 31, modelClass at 35, modelVariant
    // at 36, value37 at 37. The name length counts the NUL, so "Rask" gives 5.
    const Bytes raskEntry{4, 3, 2, 1, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 0, 0, 5,
                          10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 2, 1, 17, 0, 0, 0, 'R', 'a', 's', 'k', 0};
    // An empty slot is the 41 bytes alone, with name length 0 and no NUL after them.
    const Bytes emptyEntry(41, 0);
    {
        LoginPeerOptions options = SampleOptions();
        // The empty slot comes first, to show that it is sent in its place and the character keeps
        // its slot number 1.
        options.characters = {std::nullopt, rask};
        LoginPeer peer(options);
        LogIn(peer);
        // The count, 2, includes the empty slot. The 41 tells the reader where each entry's name
        // begins.
        Bytes expected{131, 133, 0, 0, 2, 0, 41, 0};
        expected.insert(expected.end(), emptyEntry.begin(), emptyEntry.end());
        expected.insert(expected.end(), raskEntry.begin(), raskEntry.end());
        EXPECT_EQ(Ask(peer, AccountRequest(7, 6, kKey, {})), expected);
    }
    {
        // No characters: still one entry, an empty one.
        LoginPeer peer(SampleOptions());
        LogIn(peer);
        Bytes expected{131, 133, 0, 0, 1, 0, 41, 0};
        expected.insert(expected.end(), emptyEntry.begin(), emptyEntry.end());
        EXPECT_EQ(Ask(peer, AccountRequest(7, 6, kKey, {})), expected);
    }
    {
        // The short layout, and more than four characters.
        LoginPeerOptions options = SampleOptions();
        // The short entry has only the id and the name length before the name, 4 + 1 bytes, so
        // each "Rask" below takes 10 bytes.
        options.characterHeaderSize = 5;
        options.characters = {rask, rask, rask, rask, rask};
        LoginPeer peer(options);
        LogIn(peer);
        Bytes expected{131, 133, 0, 0, 5, 0, 5, 0};
        for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {4, 3, 2, 1, 5, 'R', 'a', 's', 'k', 0});
        EXPECT_EQ(Ask(peer, AccountRequest(7, 6, kKey, {})), expected);
    }
}

// The refusals share one code and text, whichever of login, account, key or key field is wrong.
TEST_F(LoginPeerTest, AccountRequestsNeedTheLoggedInAccountAndItsKey) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    // Before any login the account is nobody's.
    EXPECT_EQ(Ask(peer, AccountRequest(7, 1, kKey, {})), Result(3, "Not logged in"));
    ASSERT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", 0x10))[2], 7);
    // Only the last byte differs from the real key, so the whole key has to be compared.
    const Bytes wrongKey{0xa1, 0xb2, 0xc4};
    EXPECT_EQ(Ask(peer, AccountRequest(8, 6, kKey, {})), Result(3, "Not logged in"));
    EXPECT_EQ(Ask(peer, AccountRequest(7, 6, wrongKey, {})), Result(3, "Not logged in"));
    // The list requests carry K + 12 in the key field, the others K.
    Bytes badField = AccountRequest(7, 3, kKey, {0});
    // Offset 9 is the low byte of the key field. It now says 15 where a delete request, code 3,
    // must say 3.
    badField[9] = static_cast<BYTE>(kKey.size() + 12);
    EXPECT_EQ(Ask(peer, badField), Result(3, "Not logged in"));
    // Refused requests are recorded as well: the one before the login, the other account, the
    // wrong key and the wrong key field.
    EXPECT_EQ(peer.AccountRequests().size(), 4u);
    EXPECT_TRUE(peer.Characters().empty());
}

TEST_F(LoginPeerTest, DeleteCheckAndCreateChangeTheCharacters) {
    LoginPeerOptions options = SampleOptions();
    testsupport::LoginCharacter rask;
    rask.id = 11;
    rask.name = "Rask";
    options.characters = {rask, rask};
    options.takenNames = {"Admin"};
    LoginPeer peer(options);
    LogIn(peer);

    // The first delete empties slot 0, the second finds it empty, and slot 9 lies beyond the list
    // of two. The last two get the same refusal.
    EXPECT_EQ(Ask(peer, AccountRequest(7, 3, kKey, {0})), Result(1, ""));
    EXPECT_EQ(Ask(peer, AccountRequest(7, 3, kKey, {0})), Result(3, "No character in that slot"));
    EXPECT_EQ(Ask(peer, AccountRequest(7, 3, kKey, {9})), Result(3, "No character in that slot"));
    // Deleting leaves a hole and does not move the later characters down, so the list still has
    // two slots.
    ASSERT_EQ(peer.Characters().size(), 2u);
    EXPECT_FALSE(peer.Characters()[0].has_value());

    // Code 5 only asks whether a name is free and reserves nothing: "Nova" passes here and can
    // still be created below.
    EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody("Admin"))), Result(2, "Name already taken"));
    EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody("Nova"))), Result(1, ""));

    // The fixed part is 48 bytes: 4 + 1 + 4 + 1, eight values of 4, another 4, then the name
    // length at 46 and the number of pairs at 47. The name and the pairs follow.
    Bytes body;
    PutU32(body, 101);
    body.push_back(1);
    PutU32(body, 102);
    body.push_back(2);
    for (std::uint32_t v = 3; v <= 10; ++v) PutU32(body, v * 100);
    PutU32(body, 111);
    body.push_back(5);  // "Nova" and its NUL
    body.push_back(2);
    PutText(body, "Nova", true);
    body.insert(body.end(), {12, 3, 25, 4});
    ASSERT_EQ(body.size(), 48u + 5 + 4);
    EXPECT_EQ(Ask(peer, AccountRequest(7, 7, kKey, body)), Result(1, ""));
    const auto creations = peer.Creations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].value1, 101u);
    EXPECT_EQ(creations[0].byte1, 1);
    EXPECT_EQ(creations[0].value2, 102u);
    EXPECT_EQ(creations[0].byte2, 2);
    EXPECT_EQ(creations[0].values3to10[0], 300u);
    EXPECT_EQ(creations[0].values3to10[7], 1000u);
    EXPECT_EQ(creations[0].value11, 111u);
    EXPECT_EQ(creations[0].name, "Nova");
    EXPECT_EQ(creations[0].points, (std::vector<std::pair<BYTE, BYTE>>{{12, 3}, {25, 4}}));
    const auto characters = peer.Characters();
    // The request asked for slot 101, which does not exist, so the character went into the first
    // free slot, the one the delete emptied.
    ASSERT_EQ(characters.size(), 2u);
    ASSERT_TRUE(characters[0].has_value());
    EXPECT_EQ(characters[0]->name, "Nova");
    // A created name is taken from then on.
    EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody("Nova"))), Result(2, "Name already taken"));

    // A body whose name runs past its end is not answered: the next request's answer comes first.
    Bytes broken = body;
    // Offset 46 is the name length. It claims 40 bytes where only 9 are left, 5 of name and 4 of
    // pairs.
    broken[46] = 40;
    ASSERT_TRUE(Send(peer, AccountRequest(7, 7, kKey, broken)));
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    // The broken request is kept as malformed, and the creations stay at the one that succeeded.
    EXPECT_EQ(peer.Malformed().size(), 1u);
    EXPECT_EQ(peer.Creations().size(), 1u);
}

// A create request's body: slot, class, profession, gender, the eight model and
// texture values, faction, name, pairs.
Bytes CreationBody(std::uint32_t slot, BYTE characterClass, std::uint32_t profession, BYTE female,
                   const std::array<std::uint32_t, 8>& values, std::uint32_t faction, const std::string& name) {
    // The same layout as the hand-built body in the test above, with a single pair, so the byte
    // after the name length is 1.
    Bytes body;
    PutU32(body, slot);
    body.push_back(characterClass);
    PutU32(body, profession);
    body.push_back(female);
    for (std::uint32_t v : values) PutU32(body, v);
    PutU32(body, faction);
    body.push_back(static_cast<BYTE>(name.size() + 1));
    body.push_back(1);
    PutText(body, name, true);
    body.insert(body.end(), {12, 5});
    return body;
}

// The creation's record comes back in the list entry as the client reads it: model ids
// at 4, texture ids at 14, profession at 20, faction at 30, the start world at 31, class
// and gender at 35 and 36; in the slot the request asked for when that one is free.
TEST_F(LoginPeerTest, ACreatedCharacterStandsInTheNextListWithWhatTheRequestSent) {
    LoginPeerOptions options = SampleOptions();
    testsupport::LoginCharacter rask;
    rask.id = 11;
    rask.name = "Rask";
    options.characters = {rask, std::nullopt};
    // The start world comes from the peer's options and not from the request. It is expected at
    // offset 31 of the entry.
    options.startWorld = 2;
    LoginPeer peer(options);
    LogIn(peer);
    // The request carries these as 32-bit values and the list returns them in 16 bits. The first
    // five become the appearance and the last three the values.
    const std::array<std::uint32_t, 8> values{100, 111, 121, 0, 141, 201, 212, 222};
    ASSERT_EQ(Ask(peer, AccountRequest(7, 7, kKey, CreationBody(2, 3, 14, 1, values, 4, "Nova"))), Result(1, ""));

    // The list held two slots and the request asked for slot 2, so it grows to three.
    Bytes expected{131, 133, 0, 0, 3, 0, 41, 0};
    const Bytes raskEntry{11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5,
                          0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'a', 's', 'k', 0};
    expected.insert(expected.end(), raskEntry.begin(), raskEntry.end());
    expected.insert(expected.end(), 41, 0);  // slot 1 stays empty
    Bytes nova;
    // The id is the peer's own choice, as the request has no field for one.
    PutU32(nova, 9000);
    for (std::uint16_t v : {100, 111, 121, 0, 141, 201, 212, 222}) PutU16(nova, v);
    PutU32(nova, 14);
    nova.push_back(5);
    nova.insert(nova.end(), 5, 0);
    nova.push_back(4);
    PutU32(nova, 2);
    nova.push_back(3);
    nova.push_back(1);
    PutU32(nova, 0);
    PutText(nova, "Nova", true);
    expected.insert(expected.end(), nova.begin(), nova.end());
    EXPECT_EQ(Ask(peer, AccountRequest(7, 6, kKey, {})), expected);
    const auto characters = peer.Characters();
    ASSERT_EQ(characters.size(), 3u);
    ASSERT_TRUE(characters[2].has_value());
    EXPECT_EQ(characters[2]->appearance, (std::array<std::uint16_t, 5>{100, 111, 121, 0, 141}));
    EXPECT_EQ(characters[2]->values, (std::array<std::uint16_t, 3>{201, 212, 222}));
}

// A name in use refuses the creation (code 2) whatever its letters' case; so does a
// list with no free slot of the four (code 4). Neither is recorded, and the slot asked
// for, when taken, gives way to the first free one.
TEST_F(LoginPeerTest, ACreationIsRefusedForANameInUseOrWithoutAFreeSlot) {
    LoginPeerOptions options = SampleOptions();
    testsupport::LoginCharacter rask;
    rask.id = 11;
    rask.name = "Rask";
    // Slot 1 is the only free one of the four, so one creation fills the list.
    options.characters = {rask, std::nullopt, rask, rask};
    options.takenNames = {"Admin"};
    LoginPeer peer(options);
    LogIn(peer);
    const std::array<std::uint32_t, 8> values{};
    struct Case {
        const char* name;
        bool taken;
    };
    // "Raske" begins with a name in use and is still free: whole names are compared, not their
    // beginnings.
    for (const Case& c : {Case{"admin", true}, Case{"RASK", true}, Case{"Rask", true}, Case{"Raske", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody(c.name))),
                  c.taken ? Result(2, "Name already taken") : Result(1, ""));
        // Creation is tried only with the names in use. Creating "Raske" would take the one free
        // slot that the second half of the test needs.
        if (c.taken) {
            EXPECT_EQ(Ask(peer, AccountRequest(7, 7, kKey, CreationBody(1, 0, 1, 0, values, 1, c.name))),
                      Result(2, "Name already taken"));
        }
    }
    EXPECT_TRUE(peer.Creations().empty());

    // Slot 0 is taken: the creation goes to slot 1, the only free one; then none is free.
    ASSERT_EQ(Ask(peer, AccountRequest(7, 7, kKey, CreationBody(0, 0, 1, 0, values, 1, "Nova"))), Result(1, ""));
    ASSERT_EQ(peer.Characters().size(), 4u);
    ASSERT_TRUE(peer.Characters()[1].has_value());
    EXPECT_EQ(peer.Characters()[1]->name, "Nova");
    EXPECT_EQ(Ask(peer, AccountRequest(7, 7, kKey, CreationBody(1, 0, 1, 0, values, 1, "Vela"))),
              Result(4, "No free character slot"));
    // With no slot free, a name in use still gets code 2 and not 4, so the name is checked before
    // the slot.
    EXPECT_EQ(Ask(peer, AccountRequest(7, 7, kKey, CreationBody(1, 0, 1, 0, values, 1, "nova"))),
              Result(2, "Name already taken"));
    EXPECT_EQ(peer.Creations().size(), 1u);
    EXPECT_EQ(peer.Characters().size(), 4u);
}

// No login is made here: gameplay settings are answered on a connection that has only registered.
TEST_F(LoginPeerTest, GameplaySettingsAreAnsweredAndPushed) {
    LoginPeerOptions options = SampleOptions();
    options.gameplaySettings = {{29, 1.0f}, {0x01020304, -2.5f}};
    LoginPeer peer(options);
    ASSERT_TRUE(Connect(peer));
    // Each setting is a four-byte id and a float, both low byte first: 1.0f is 0x3f800000 and
    // -2.5f is 0xc0200000.
    const Bytes answer{160, 1, 29, 0, 0, 0, 0, 0, 0x80, 0x3f, 4, 3, 2, 1, 0, 0, 0x20, 0xc0};
    EXPECT_EQ(Ask(peer, {160, 3}), answer);
    EXPECT_EQ(peer.GameplayRequests(), 1);
    ASSERT_TRUE(peer.SendGameplaySettingsUpdate({{29, 0.5f}}));
    Bytes update;
    ASSERT_TRUE(Receive(peer, update));
    // A push differs from an answer in its second byte, 2 instead of 1, and comes without a
    // request.
    EXPECT_EQ(update, (Bytes{160, 2, 29, 0, 0, 0, 0, 0, 0, 0x3f}));
}

TEST_F(LoginPeerTest, ReloginOpensASecondConnection) {
    LoginPeer peer(SampleOptions());
    LogIn(peer);
    EXPECT_EQ(peer.Link().Connections(), 1);
    // The client drops its link and makes a new one for the next login.
    ASSERT_TRUE(Connect(peer));
    EXPECT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", 0x33))[2], 7);
    // Counts the connections taken so far, closed ones included.
    EXPECT_EQ(peer.Link().Connections(), 2);
    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].connection, 1);
    EXPECT_EQ(logins[1].connection, 2);
    // The peer's Close ends this connection; a third one is taken after it.
    peer.Close();
    // The close takes effect on the peer's side in its own time, so the test waits for it before
    // it connects again.
    ASSERT_TRUE(peer.Link().WaitFor([&peer] { return !peer.Link().Connected(); }));
    ASSERT_TRUE(Connect(peer));
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    EXPECT_EQ(peer.Link().Connections(), 3);
}

TEST_F(LoginPeerTest, ConnectionsStopAtTheLimit) {
    LoginPeerOptions options = SampleOptions();
    // With no total set, this number also bounds the connections taken in all, which is why the
    // peer is finished after two.
    options.maxConnections = 2;
    LoginPeer peer(options);
    ASSERT_TRUE(Connect(peer));
    // Connecting again drops the first link, so the two connections are not meant to be held open
    // together.
    ASSERT_TRUE(Connect(peer));
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    // The peer counts as finished only when its last connection has ended, so the link is dropped
    // before the wait.
    link_.reset();
    ASSERT_TRUE(peer.Link().WaitFor([&peer] { return peer.Link().Finished(); }));
    EXPECT_EQ(peer.Link().Connections(), 2);
}

// Idle connections held open do not hold up a login: each of twenty is answered at once
// and names the connection it came on.
TEST_F(LoginPeerTest, IdleConnectionsHoldUpNoLogin) {
    LoginPeerOptions options = SampleOptions();
    // Six idle connections and twenty logins make 26, so the total has to be raised to leave room
    // for them.
    options.totalConnections = 40;
    LoginPeer peer(options);
    std::vector<std::unique_ptr<testsupport::RawConnection>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<testsupport::RawConnection>(peer.Port()));
        ASSERT_TRUE(idle.back()->Read(12)) << "connection " << i + 1 << " is opened at once";
    }
    for (int round = 0; round < 20; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Connect(peer)) << round;
        EXPECT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", static_cast<BYTE>(0x10 + round)))[2], 7) << round;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << round;
    }
    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), 20u);
    // Connections are numbered from 1 as they are taken. The idle ones hold 1 to 6, so the logins
    // run from 7 to 26.
    for (std::size_t i = 0; i < logins.size(); ++i) EXPECT_EQ(logins[i].connection, static_cast<int>(7 + i));
    for (auto& connection : idle) EXPECT_TRUE(connection->Quiet(0));
    EXPECT_EQ(peer.Link().Expired(), 0);
}

// Two links open at once: each request is answered on the link it came on and recorded
// with its connection, whichever opened last.
TEST_F(LoginPeerTest, LinksOpenAtOnceAreAnsweredEachOnItsOwn) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    // Moved out so that the next Connect, which resets link_, does not destroy it. From here each
    // swap changes which of the two links Send and Receive use.
    std::unique_ptr<SRVNETMGR> older = std::move(link_);
    ASSERT_TRUE(Connect(peer));
    link_.swap(older);
    // link_ is now the older link, connection 1, although connection 2 opened last.
    EXPECT_EQ(Ask(peer, LoginRequest("other", "x", 0x21))[2], 8);
    EXPECT_EQ(Ask(peer, AccountRequest(8, 6, kKey, {}))[1], 133);
    // Back on the newer link, connection 2. The login on the other link does not stand in its way.
    link_.swap(older);
    EXPECT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", 0x10))[2], 7);
    const auto logins = peer.Logins();
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].user, "other");
    EXPECT_EQ(logins[0].connection, 1);
    EXPECT_EQ(logins[1].connection, 2);
    ASSERT_EQ(peer.AccountRequests().size(), 1u);
    EXPECT_EQ(peer.AccountRequests()[0].connection, 1);
    // A close from an answer ends the link it answered; the other goes on.
    peer.CloseAfterAnswers(1);
    // The older link again, so the close that follows the next answer falls on connection 1.
    link_.swap(older);
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    ASSERT_TRUE(peer.Link().WaitFor([&peer] { return !peer.Link().Connected(1); }));
    EXPECT_TRUE(peer.Link().Connected(2));
    link_.swap(older);
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
}

TEST_F(LoginPeerTest, SplitAndDelayedAnswersArriveWhole) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    const Bytes login{131, 129, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0xa1, 0xb2, 0xc3};
    // One cut, two neighbouring cuts and several at once. The expected answer is the same 15 bytes
    // however it was split.
    const std::vector<std::vector<std::size_t>> cases = {{1}, {2}, {3}, {1, 2}, {4, 9, 17}, {17}};
    for (const auto& cuts : cases) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        peer.SetAnswerCuts(cuts, 30);
        EXPECT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", 0x10)), login);
    }
    // Cuts are taken off first, so the time measured below comes from the delay alone.
    peer.SetAnswerCuts({});
    peer.SetAnswerDelayMs(150);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    // Only the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    EXPECT_TRUE(link_->IsConnected(peer.Address()));
}

TEST_F(LoginPeerTest, MalformedLoginIsRecordedAndUnanswered) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    const Bytes good = LoginRequest("pilot", "hunter2", 0x10);
    std::vector<Bytes> cases;
    // Thirty bytes end before the user length at offset 33.
    cases.push_back(Bytes(good.begin(), good.begin() + 30));      // short of the lengths
    // Drops the closing zero and the last two password bytes, while the length field still claims
    // them.
    cases.push_back(Bytes(good.begin(), good.end() - 3));          // the password cut
    Bytes longName = good;
    longName[33] = 200;  // a user name past the end
    cases.push_back(longName);
    Bytes noNul = good;
    // The name starts at 37 and "pilot" has five letters, so its NUL stands at 42.
    noNul[37 + 5] = 'x';  // the name's NUL overwritten
    cases.push_back(noNul);
    Bytes noName = good;
    // Length 0 leaves no room even for the NUL that the length must count.
    noName[33] = 0;
    noName[34] = 0;
    cases.push_back(noName);
    Bytes longPassword = good;
    // One more than the 100 bytes that LoginRequest gives its scrambled password. The request is
    // padded to match, 37 + 6 + 101 + 1 bytes, so the length itself is the only thing wrong with
    // it.
    longPassword[35] = 101;
    longPassword.resize(37 + 6 + 101 + 1, 0);
    cases.push_back(longPassword);
    for (const Bytes& c : cases) ASSERT_TRUE(Send(peer, c));
    // Answers come in order: the first one is the gameplay request's.
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    // The raw bytes are kept in the order sent, so the whole list can be compared.
    EXPECT_EQ(peer.Malformed(), cases);
    EXPECT_TRUE(peer.Logins().empty());
    EXPECT_TRUE(peer.Answers().size() == 1);
}

TEST_F(LoginPeerTest, SilenceReplacementAndClosingShapeTheAnswers) {
    LoginPeer peer(SampleOptions());
    ASSERT_TRUE(Connect(peer));
    // The number is the second byte of the answer to hold back, here the login answer. Other
    // answers still go out.
    peer.SetSilent(129);
    ASSERT_TRUE(Send(peer, LoginRequest("pilot", "hunter2", 0x10)));
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    EXPECT_EQ(peer.Silenced(), 1);
    EXPECT_EQ(peer.Logins().size(), 1u);  // recorded all the same
    // Switched off again, or the login further down would get no answer either.
    peer.SetSilent(129, false);

    peer.ReplaceNextAnswer(7, "");
    EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody("Nova"))), Result(7, ""));
    peer.ReplaceNextAnswer(0, "");
    // The replacement applies to whatever answer comes next, so even a login gets a result
    // message. It lasts for one answer, and the request after it is answered as usual.
    EXPECT_EQ(Ask(peer, LoginRequest("pilot", "hunter2", 0x10)), Result(0, ""));
    EXPECT_EQ(Ask(peer, AccountRequest(7, 5, kKey, NameBody("Nova"))), Result(1, ""));

    peer.CloseAfterAnswers(1);
    // The answer still arrives whole before the connection ends.
    EXPECT_EQ(Ask(peer, {160, 3}), (Bytes{160, 1}));
    Bytes none;
    EXPECT_FALSE(Receive(peer, none));
    EXPECT_FALSE(link_->IsConnected(peer.Address()));
}

using testsupport::KvPeerProcess;
using testsupport::ListenedPort;

TEST_F(LoginPeerTest, KvPeerAnswersALoginAndEndsCleanlyOnSigterm) {
    KvPeerProcess child(
        {"--port", "0", "--user", "captain", "--password", "s3cret-word", "--servers", "3", "--nethost-port", "0"});
    ASSERT_TRUE(child.Started());
    // The port is read from the child's first line, so that line must be complete. Port 0 leaves
    // the choice to the system, which keeps parallel runs from colliding.
    ASSERT_TRUE(child.WaitOutput("\n")) << child.Output();
    const WORD port = ListenedPort(child.Output());
    ASSERT_NE(port, 0) << child.Output();

    link_ = std::make_unique<SRVNETMGR>(&console_);
    ASSERT_TRUE(link_->Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen));
    const std::uint64_t address = MakeAddressValue(htonl(INADDR_LOOPBACK), port);
    {
        // The child prints the connection once its opening is sent: the clock's sleeps wait for that.
        WaitingClock clock([&child] { return child.WaitOutput("connection 1 opened", 100); });
        ASSERT_TRUE(link_->Connect(address));
    }
    Bytes login = LoginRequest("captain", "s3cret-word", 0x10);
    ASSERT_TRUE(link_->Send(address, SRVNETMESSAGE{static_cast<std::uint16_t>(login.size()), login.data()}, 0));
    // Awaited before the answer is read, so a failure shows whether the login reached the child at
    // all.
    ASSERT_TRUE(child.WaitOutput("login of \"captain\"")) << child.Output();
    std::uint64_t from = 0;
    SRVNETMESSAGE message;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool received = false;
    // Written out here because the fixture's Receive takes a LoginPeer, and this peer lives in
    // another process.
    while (!received && std::chrono::steady_clock::now() < until) {
        received = link_->Receive(from, message, 0);
        if (!received) WaitReadable(*link_->FindStation(address)->socket, 50);
    }
    ASSERT_TRUE(received);
    // 13 bytes is the shortest login answer, the one without a key.
    ASSERT_GE(message.length, 13);
    EXPECT_EQ(message.data[0], 131);
    EXPECT_EQ(message.data[1], 129);
    EXPECT_EQ(message.data[2], 1);  // the account's id
    // Closes the connection from this side. The child has to notice that by itself and report it.
    link_.reset();
    ASSERT_TRUE(child.WaitOutput("connection 1 closed")) << child.Output();

    // Exit code 0 shows that the child handled the signal and left in the normal way.
    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    EXPECT_NE(child.Output().find("3 servers"), std::string::npos) << child.Output();
    EXPECT_NE(child.Output().find("stopped"), std::string::npos) << child.Output();
    // The child names the user it served, but no part of the password's first word may appear in
    // its output.
    EXPECT_EQ(child.Output().find("s3cret"), std::string::npos) << child.Output();
}

TEST_F(LoginPeerTest, KvPeerRefusesBadArguments) {
    const std::string program = testfiles::BinaryDir() + "/tools/kvpeer";
    // Values that are no number or out of range, an option without its value, a user without a
    // password and the reverse, an unknown option and a stray word.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "x"},       {"--port", "70000"}, {"--port", "-1"}, {"--port"},
        {"--user", "a"},       {"--password", "b"}, {"--servers", "501"},
        {"--bogus", "1"},      {"extra"},           {"--nethost-port", "70000"}, {"--world-port", "x"},
    };
    testfiles::TempFolder work;
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> command{program};
        command.insert(command.end(), args.begin(), args.end());
        // The time limit matters because a wrongly accepted argument would leave the program
        // running as a server.
        const testfiles::ChildResult result = testfiles::RunChild(command, work.path(), std::chrono::seconds(10));
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: kvpeer"), std::string::npos) << result.err;
        // The usage text goes to the error stream only, so a caller that reads the port from
        // standard output finds nothing there.
        EXPECT_TRUE(result.out.empty());
    }
}

}  // namespace loginpeertest
