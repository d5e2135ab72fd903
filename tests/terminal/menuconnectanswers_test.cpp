// The login link's reading of the server's answers, one message at a time, and the
// creation body the create request carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "net/addresses.h"
#include "platform/winsock/winsock.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

// Little-endian message bytes, built field by field.
struct Bytes {
    std::vector<BYTE> data;
    // Keeps the low 8 bits and returns the object, so calls chain. The cast lets callers pass
    // sizes and sums as they are.
    Bytes& u8(unsigned v) {
        data.push_back(static_cast<BYTE>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Low half first, and u16 puts its low byte first, so 0x01020304 becomes 04 03 02 01.
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Writes no length of its own: the caller puts the length byte ahead and must count the
    // terminator in it when nul is true.
    Bytes& text(const std::string& s, bool nul = false) {
        data.insert(data.end(), s.begin(), s.end());
        if (nul) data.push_back(0);
        return *this;
    }
    Bytes& fill(std::size_t count, BYTE value = 0) {
        data.insert(data.end(), count, value);
        return *this;
    }
};

// The declared key length and the number of key bytes written are separate, so a test can make
// them disagree. The part before the key is 12 bytes: 2 + 4 + 4 + 2.
Bytes LoginAnswer(std::int32_t account, std::uint16_t keyLength, std::size_t keyBytes) {
    Bytes b;
    b.u8(131).u8(129).u32(static_cast<std::uint32_t>(account)).u32(0).u16(keyLength);
    // Key bytes count up from 0xA0 and wrap in u8, so a 128-byte key ends in 0x1F.
    for (std::size_t i = 0; i < keyBytes; ++i) b.u8(0xA0 + i);
    return b;
}

struct ServerEntry {
    std::uint32_t ip;
    std::uint32_t port;
    std::string name;
    BYTE valueB;
    std::uint16_t valueA;
    std::uint16_t valid;
};

// The count and the entry header size are written as given, not taken from the entries, so a test
// can state false ones. The fixed fields of an entry take 14 bytes: 4 + 4 + 1 + 1 + 2 + 2.
Bytes ServerList(std::uint16_t count, std::uint16_t header, const std::vector<ServerEntry>& entries) {
    Bytes b;
    b.u8(131).u8(131).u16(count).u16(header);
    for (const ServerEntry& e : entries) {
        b.u32(e.ip).u32(e.port).u8(e.name.size()).u8(e.valueB).u16(e.valueA).u16(e.valid);
        // A larger header is padded between the fixed fields and the name, so a reader that
        // ignored the declared size would take 0xEE for the name's start. The test also keeps the
        // unsigned subtraction from wrapping for a header under 14.
        if (header > 14) b.fill(header - 14u, 0xEE);
        b.text(e.name);
    }
    return b;
}

// A 41-byte character entry whose fields are numbered after the character id.
void LongCharacter(Bytes& b, std::uint32_t id, const std::string& name) {
    // The slot fields value20, value30, value31 and value37 carry the byte offset at which each is
    // written here. The name's length sits at offset 24, and the name follows the 41 bytes.
    b.u32(id);
    for (int i = 0; i < 5; ++i) b.u16(id * 10 + i);
    for (int i = 0; i < 3; ++i) b.u16(id * 100 + i);
    // The length counts the terminator, so "Ann" gives 4. An empty name gives 0 and no name bytes
    // at all, not even a terminator.
    b.u32(id + 20).u8(name.empty() ? 0 : name.size() + 1);
    for (int i = 0; i < 5; ++i) b.u8(id + 50 + i);
    b.u8(id + 30).u32(id + 31).u8(id % 4).u8(1).u32(id + 37);
    if (!name.empty()) b.text(name, true);
}

// SIZE_MAX stands for the text's real length; another value is declared in its place, whatever the
// text holds.
Bytes Result(std::uint16_t code, const std::string& text, std::size_t declared = SIZE_MAX) {
    Bytes b;
    b.u8(131).u8(134).u16(code).u16(declared == SIZE_MAX ? text.size() : declared).text(text);
    if (text.empty()) b.u8(0);  // the answer is never under 7 bytes
    return b;
}

class MenuConnectAnswersTest : public ::testing::Test {
protected:
    testfiles::LogFolder logs_;
    MenuConnectLink link{nullptr, nullptr};
    void Take(const Bytes& b) { link.HandleMessage(b.data); }
};

TEST_F(MenuConnectAnswersTest, LoginAnswersByAccountId) {
    struct Case {
        std::int32_t account;
        bool loggedIn;
        bool failed;
        const char* text;
    };
    for (const Case& c : {Case{42, true, false, "None"}, Case{0, false, true, "User ID not found"},
                          Case{-7, false, true, "Incorrect user or password!"}}) {
        // A new link for each case, so that flags and error text set by one answer cannot pass for
        // the result of the next.
        MenuConnectLink fresh(nullptr, nullptr);
        fresh.HandleMessage(LoginAnswer(c.account, 3, 3).data);
        EXPECT_EQ(fresh.loggedIn.load(), c.loggedIn) << c.account;
        EXPECT_EQ(fresh.requestFailed.load(), c.failed) << c.account;
        EXPECT_EQ(fresh.LastError(), c.text);
        // The id is stored for refused logins too: 0 and -7 both stay readable afterwards.
        EXPECT_EQ(fresh.accountId.load(), c.account);
    }
    Take(LoginAnswer(42, 3, 3));
    EXPECT_EQ(link.SessionKey(), (std::vector<BYTE>{0xA0, 0xA1, 0xA2}));
    // The key goes back in every request, after the header.
    const std::vector<BYTE> request = link.AccountRequest(1, 0, 15);
    // Two head bytes, the account id 42 in four bytes, five bytes for the three arguments, then
    // the key with no length before it.
    EXPECT_EQ(request, (std::vector<BYTE>{132, 130, 42, 0, 0, 0, 1, 0, 0, 15, 0, 0xA0, 0xA1, 0xA2}));
}

TEST_F(MenuConnectAnswersTest, LoginAnswersThatDoNotHoldTheirKeyAreIgnored) {
    Take(LoginAnswer(42, 129, 129));  // above 128
    Take(LoginAnswer(42, 20, 10));    // key cut short
    Take(LoginAnswer(42, 0, 0));      // 12 bytes
    EXPECT_FALSE(link.loggedIn.load());
    EXPECT_FALSE(link.requestFailed.load());
    // -1 is the value before any login answer. An ignored answer leaves it, unlike a refused one,
    // which stores its id and sets requestFailed.
    EXPECT_EQ(link.accountId.load(), -1);
    EXPECT_TRUE(link.SessionKey().empty());
    // 128 is the longest key taken, and the earlier ignored answers do not stop the same link from
    // logging in.
    Take(LoginAnswer(42, 128, 128));
    EXPECT_TRUE(link.loggedIn.load());
    EXPECT_EQ(link.SessionKey().size(), 128u);
}

TEST_F(MenuConnectAnswersTest, ServerListEntries) {
    const std::uint32_t ip = htonl(0x0A000005);  // 10.0.0.5 in network order
    // Header size 16 puts two filler bytes before each name. The second entry is found only if
    // both the filler and the first name are stepped over: 6 + 16 + 5 puts it at byte 27.
    Take(ServerList(2, 16, {{ip, 7000, "Alpha", 3, 120, 1}, {ip, 7001, "Beta Station", 9, 55, 0}}));
    ASSERT_TRUE(link.serverListReceived.load());
    ASSERT_EQ(link.ServerCount(), 2);
    std::string name;
    std::uint64_t address = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    ASSERT_TRUE(link.Server(0, name, address, a, b));
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(address, MakeAddressValue(ip, 7000));
    EXPECT_EQ(a, 120);
    EXPECT_EQ(b, 3);
    ASSERT_TRUE(link.Server(1, name, address, a, b));
    EXPECT_EQ(name, "Beta Station");
    EXPECT_EQ(a, -1);  // value A not valid
    // An index equal to the count is refused.
    EXPECT_FALSE(link.Server(2, name, address, a, b));
}

TEST_F(MenuConnectAnswersTest, ServerListsOutOfBounds) {
    Take(ServerList(1, 14, {{1, 2, "Kept", 0, 0, 0}}));
    ASSERT_EQ(link.ServerCount(), 1);
    // Cleared so that a true seen later could come only from one of the messages meant to be
    // ignored.
    link.serverListReceived = false;
    // A short entry header, a name or an entry past the end: ignored, the list kept.
    Take(ServerList(1, 13, {{1, 2, "Short", 0, 0, 0}}));
    Bytes cut = ServerList(1, 14, {{1, 2, "Cut", 0, 0, 0}});
    // The fixed fields stay whole and the name loses its last byte, which is the cut name looked
    // for in the log. The message after it declares two entries but holds one, which is the cut
    // entry.
    cut.data.pop_back();
    Take(cut);
    Take(ServerList(2, 14, {{1, 2, "One", 0, 0, 0}}));
    EXPECT_FALSE(link.serverListReceived.load());
    EXPECT_EQ(link.ServerCount(), 1);
    EXPECT_NE(logs_.ErrorLog().find("CONNMGR : server list ignored: a name is cut short"), std::string::npos);
    EXPECT_NE(logs_.ErrorLog().find("CONNMGR : server list ignored: an entry is cut short"), std::string::npos);
    // A count of 0 or above 1000 empties the list and leaves it not received.
    for (std::uint16_t count : {0, 1001}) {
        // Refilled on each pass, since otherwise the second count would be tried on a list that is
        // already empty.
        Take(ServerList(1, 14, {{1, 2, "Kept", 0, 0, 0}}));
        link.serverListReceived = false;
        Take(ServerList(count, 14, {}).u8(0));
        EXPECT_EQ(link.ServerCount(), 0) << count;
        EXPECT_FALSE(link.serverListReceived.load()) << count;
    }
}

TEST_F(MenuConnectAnswersTest, FiveCharactersFillFourSlots) {
    Bytes b;
    b.u8(131).u8(133).u16(0).u16(5).u16(41);
    LongCharacter(b, 11, "Ann");
    // The nameless entry still uses up its place: slot 1 stays empty and "Cyd" lands in slot 2,
    // not in slot 1.
    LongCharacter(b, 12, "");  // an empty slot
    LongCharacter(b, 13, "Cyd");
    LongCharacter(b, 14, "Dee");
    // A fifth entry is legal in the message but has no slot, so it is dropped without disturbing
    // the first four.
    LongCharacter(b, 15, "Eve");
    Take(b);
    ASSERT_TRUE(link.answerReceived.load());
    ASSERT_TRUE(link.Slot(0).has_value());
    const MenuCharacterSlot first = *link.Slot(0);
    EXPECT_EQ(first.name, "Ann");
    EXPECT_EQ(first.characterId, 11u);
    // Worked from id 11: 11 * 10 + 0..4 here, 11 * 100 + 0..2 for the values, 11 + 50..54 for the
    // extra bytes, and 11 % 4 = 3 for the model class.
    EXPECT_EQ(first.appearance, (std::array<std::uint16_t, 5>{110, 111, 112, 113, 114}));
    EXPECT_EQ(first.values, (std::array<std::uint16_t, 3>{1100, 1101, 1102}));
    EXPECT_EQ(first.value20, 31u);
    EXPECT_EQ(first.extra, (std::array<BYTE, 5>{61, 62, 63, 64, 65}));
    EXPECT_EQ(first.value30, 41);
    EXPECT_EQ(first.value31, 42u);
    EXPECT_EQ(first.modelClass, 3);
    EXPECT_EQ(first.modelVariant, 1);
    EXPECT_EQ(first.value37, 48u);
    EXPECT_FALSE(link.Slot(1).has_value());
    EXPECT_EQ(link.Slot(2)->name, "Cyd");
    EXPECT_EQ(link.Slot(3)->name, "Dee");
    EXPECT_FALSE(link.Slot(4).has_value());
}

TEST_F(MenuConnectAnswersTest, CharacterListHeaderSizes) {
    Bytes shortEntries;
    // Header size 5 is the short form: a four-byte id and the name's length. The second entry has
    // an id but length 0, so it too makes an empty slot.
    shortEntries.u8(131).u8(133).u16(0).u16(2).u16(5).u32(77).u8(4).text("Bob", true).u32(78).u8(0);
    Take(shortEntries);
    ASSERT_TRUE(link.answerReceived.load());
    EXPECT_EQ(link.Slot(0)->name, "Bob");
    EXPECT_EQ(link.Slot(0)->characterId, 77u);
    EXPECT_FALSE(link.Slot(1).has_value());

    // Another header size: answered, with every slot empty.
    link.answerReceived = false;
    Bytes other;
    other.u8(131).u8(133).u16(0).u16(1).u16(7).fill(8);
    Take(other);
    EXPECT_TRUE(link.answerReceived.load());
    EXPECT_FALSE(link.Slot(0).has_value());

    // Ignored: a count outside 1..1000, a header under 5, an entry past the end.
    Take(shortEntries);
    link.answerReceived = false;
    // Each message carries one whole entry with its name, so the count or the header size is the
    // thing that gets it ignored.
    for (auto [count, header] : {std::pair<unsigned, unsigned>{0, 5}, {1001, 5}, {1, 4}}) {
        Bytes b;
        b.u8(131).u8(133).u16(0).u16(count).u16(header).u32(9).u8(2).text("Z", true);
        Take(b);
    }
    Bytes cut;
    // Declares a name of 20 bytes where 4 follow.
    cut.u8(131).u8(133).u16(0).u16(1).u16(5).u32(9).u8(20).text("Zed", true);
    Take(cut);
    EXPECT_FALSE(link.answerReceived.load());
    EXPECT_EQ(link.Slot(0)->name, "Bob");
}

TEST_F(MenuConnectAnswersTest, ResultCodes) {
    struct Case {
        std::uint16_t code;
        std::string text;
        bool failed;
        bool answered;
        std::string lastError;
    };
    const std::string longText(250, 'x');
    // Code 1 is the success and leaves the error text at "None". A 0 without text takes the link's
    // own wording, one with text takes the server's, and a text of 250 characters is kept to its
    // first 199.
    for (const Case& c : {Case{1, "", false, true, "None"}, Case{0, "", true, false, "Unkown error"},
                          Case{0, "Banned", true, false, "Banned"}, Case{4, longText, true, false, longText.substr(0, 199)},
                          Case{6, "Full", true, false, "Full"}}) {
        MenuConnectLink fresh(nullptr, nullptr);
        fresh.HandleMessage(Result(c.code, c.text).data);
        EXPECT_EQ(fresh.requestFailed.load(), c.failed) << c.code;
        EXPECT_EQ(fresh.answerReceived.load(), c.answered) << c.code;
        // Set for refusals as well as for success, while answerReceived is set for code 1 alone
        // among these cases.
        EXPECT_TRUE(fresh.nameAnswerReceived.load()) << c.code;
        EXPECT_EQ(fresh.resultCode.load(), c.code);
        EXPECT_EQ(fresh.LastError(), c.lastError);
    }
    // Code 7, a text running past the answer, and a 6-byte answer are ignored.
    Take(Result(7, "Later"));
    Take(Result(2, "Cut", 40));
    Bytes six;
    six.u8(131).u8(134).u16(1).u16(0);
    Take(six);
    EXPECT_FALSE(link.nameAnswerReceived.load());
    EXPECT_FALSE(link.requestFailed.load());
    // Still the starting 0: the ignored messages carry 7, 2 and 1, so any of them being stored
    // would show.
    EXPECT_EQ(link.resultCode.load(), 0);
}

TEST_F(MenuConnectAnswersTest, OtherMessagesChangeNothing) {
    // The second message has the layout of a good login answer, with account 1 and a one-byte key,
    // but begins with 132 instead of 131. The others are a bare type byte, an unknown second byte,
    // two of type 160 and an empty message.
    for (const Bytes& b : {Bytes{{131}}, Bytes{{132, 129, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5}}, Bytes{{131, 200, 1, 2}},
                           Bytes{{160, 1, 2, 0, 0, 0}}, Bytes{{160}}, Bytes{}})
        Take(b);
    EXPECT_FALSE(link.loggedIn.load());
    EXPECT_FALSE(link.gameplaySettingsReceived.load());  // no receiver before a login
    EXPECT_EQ(link.accountId.load(), -1);
}

// The creation body over a Skills table whose sub-skill lists test the rules: the
// first nine entries count, ids outside 1..999 and points of 0 or less give no pair,
// a main skill without a row gives none.
class CreationBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        testfiles::WriteFile(work_ / "definitions" / "Skills.csv",
                             "EntryId,Enabled,Name,ShortName,SubSkillIds\n"
                             "1,1,\"Strength\",\"STR\",\"10,11,0,1000,12,13,14,15,16,17\"\n"
                             "2,1,\"Reflex\",\"REF\",\"20,21\"\n"
                             "4,1,\"Mind\",\"MND\",\"40\"\n");
        // Comes after the folders are set and the tables written, so that the Skills rows above
        // are there to be loaded. There is no row 3 on purpose of the missing-row rule.
        Def::CreateDatabase();
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // Members are destroyed in reverse order, so saved_ goes first, while work_ still exists.
    testfiles::GameLogFolder work_;
    testfiles::SavedFolders saved_;
};

TEST_F(CreationBodyTest, SubSkillPairs) {
    // Ten points to a main skill: those of skill n start at (n - 1) * 10, so skill 4 starts at 30.
    std::int32_t points[50] = {};
    for (int i = 0; i < 10; ++i) points[i] = i + 1;  // skill 1: 1..10
    points[10] = 0;                                  // skill 2, id 20: none
    points[11] = -3;                                 // skill 2, id 21: none
    points[20] = 9;                                  // skill 3 has no row
    points[30] = 4;                                  // skill 4, id 40
    MenuCreationValues values;
    values.value1 = 0x01020304;
    values.byte1 = 5;
    values.value2 = 0x06070809;
    values.byte2 = 10;
    for (int i = 0; i < 8; ++i) values.values3to10[i] = 100 + i;
    values.value11 = 0xAABBCCDD;
    const std::vector<BYTE> body = MenuConnectMgr::CreationBody(values, "Nova", points);

    Bytes expected;
    // The fixed part is 48 bytes: 10 here, 32 for the eight values, 4 for value11, then the name's
    // length with its terminator and the number of pairs. The name follows, then the pairs.
    expected.u32(0x01020304).u8(5).u32(0x06070809).u8(10);
    for (int i = 0; i < 8; ++i) expected.u32(100 + i);
    expected.u32(0xAABBCCDD).u8(5).u8(8).text("Nova", true);
    // Skill 1: ids 10 and 11 at positions 0 and 1, 12..16 at 4..8 (0 and 1000 skipped;
    // 17 is the tenth entry); skill 4: id 40.
    for (auto [id, given] : {std::pair{10, 1}, {11, 2}, {12, 5}, {13, 6}, {14, 7}, {15, 8}, {16, 9}, {40, 4}})
        expected.u8(id).u8(given);
    EXPECT_EQ(body, expected.data);
}

TEST_F(CreationBodyTest, NoPointsTableGivesNoPairs) {
    // A null points table is allowed and gives a pair count of 0, so the body ends with the name:
    // 48 bytes and "A" with its terminator.
    const std::vector<BYTE> body = MenuConnectMgr::CreationBody({}, "A", nullptr);
    ASSERT_EQ(body.size(), 48u + 2);
    EXPECT_EQ(body[46], 2);
    EXPECT_EQ(body[47], 0);
    EXPECT_EQ(body[48], 'A');
    EXPECT_EQ(body[49], 0);
}

}  // namespace
