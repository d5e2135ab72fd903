#include "net/addresses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/socketmgr.h"
#include "tests/support/logfolder.h"

namespace {

// An address in network order from its dotted parts.
constexpr std::uint32_t AddressesIp(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return a | b << 8 | c << 16 | d << 24;
}

class AddressesTest : public ::testing::Test {
protected:
    bool Logged(const std::string& text) const { return logs_.ErrorLog().find(text) != std::string::npos; }
    // A whole log line: the text is the end of the line, trailing spaces included.
    bool LoggedLine(const std::string& text) const { return Logged(" " + text + "\n"); }

    testfiles::LogFolder logs_;
};

struct AddressesParseCase {
    const char* text;
    std::uint32_t address;
    std::uint32_t port;
    bool logged;  // an invalid text
};

TEST_F(AddressesTest, ParsesAddressAndPortOrAnswersNoAddress) {
    const AddressesParseCase cases[] = {
        {"10.0.0.5:9000", AddressesIp(10, 0, 0, 5), 9000, false},
        {"10.0.0.5", AddressesIp(10, 0, 0, 5), 0, false},
        {"127.0.0.1:65535", AddressesIp(127, 0, 0, 1), 65535, false},
        {"10.0.0.5:", AddressesIp(10, 0, 0, 5), 0, false},
        {"255.255.255.255", 0xffffffffu, 0, false},  // said on purpose, unlike a typo
        {"", 0, 0, true},
        {"10.0.0.500:7000", 0, 0, true},
        {"gameserver:7000", 0, 0, true},
        {"10.0.0.5:70000", 0, 0, true},
        {"10.0.0.5:-1", 0, 0, true},
        {"10.0.0.5:90x", 0, 0, true},
        // The tail from the colon on is 15 characters: the text is taken whole.
        {"10.0.0.5:12345678901234", 0, 0, true},
    };
    for (const AddressesParseCase& c : cases) {
        testfiles::LogFolder logs;
        const std::uint64_t value = ParseHostAddress(c.text);
        EXPECT_EQ(AddressOfValue(value), c.address) << c.text;
        EXPECT_EQ(PortOfValue(value), c.port) << c.text;
        EXPECT_EQ(logs.ErrorLog().find("SOCKETMGR : invalid host address") != std::string::npos, c.logged)
            << c.text << "\n" << logs.ErrorLog();
    }
}

TEST_F(AddressesTest, InvalidTextNeverBecomesTheBroadcastAddress) {
    EXPECT_EQ(ParseHostAddress("10.0.0.x"), 0u);
    EXPECT_TRUE(Logged("SOCKETMGR : invalid host address \"10.0.0.x\""));
    EXPECT_EQ(ParseHostAddress(nullptr), 0u);
}

TEST_F(AddressesTest, LogOfABadTextStaysOneLine) {
    EXPECT_EQ(ParseHostAddress("10.0.x\tfake"), 0u);
    EXPECT_TRUE(Logged("invalid host address \"10.0.x?fake\"\n"));
}

TEST_F(AddressesTest, TextsOf31CharactersOrMoreAreNotSplit) {
    // Padding after the address is allowed by the conversion, so both texts name
    // 10.0.0.5; only the shorter one is split at its colon.
    const std::string split = "10.0.0.5" + std::string(17, ' ') + ":9000";
    const std::string whole = "10.0.0.5" + std::string(18, ' ') + ":9000";
    ASSERT_EQ(split.size(), 30u);
    ASSERT_EQ(whole.size(), 31u);
    const std::uint64_t splitValue = ParseHostAddress(split.c_str());
    EXPECT_EQ(PortOfValue(splitValue), 9000u);
    EXPECT_EQ(AddressOfValue(splitValue), AddressesIp(10, 0, 0, 5));
    const std::uint64_t wholeValue = ParseHostAddress(whole.c_str());
    EXPECT_EQ(PortOfValue(wholeValue), 0u);
    EXPECT_EQ(AddressOfValue(wholeValue), AddressesIp(10, 0, 0, 5));
}

TEST_F(AddressesTest, ResolveKeepsEveryAddressAsGiven) {
    EXPECT_EQ(ResolveHostAddress("172.0.0.1:7000"), MakeAddressValue(AddressesIp(172, 0, 0, 1), 7000));
    EXPECT_EQ(ResolveHostAddress("127.0.0.1:7000"), MakeAddressValue(AddressesIp(127, 0, 0, 1), 7000));
    EXPECT_EQ(ResolveHostAddress("bad"), 0u);
}

TEST_F(AddressesTest, FormatAddressNeverWritesPastItsBuffer) {
    const std::uint32_t address = AddressesIp(255, 254, 253, 252);
    const std::string full = "255.254.253.252";
    for (int size = 0; size <= 20; ++size) {
        char block[32];
        std::memset(block, 0x5a, sizeof block);
        const int length = FormatAddress(address, block, size);
        const int expected = size == 0 ? 0 : std::min<int>(static_cast<int>(full.size()), size - 1);
        EXPECT_EQ(length, expected) << size;
        if (size > 0) {
            EXPECT_EQ(std::string(block, static_cast<std::size_t>(length)), full.substr(0, expected)) << size;
            EXPECT_EQ(block[length], '\0') << size;
        }
        for (int i = std::max(size, expected + 1); i < static_cast<int>(sizeof block); ++i)
            ASSERT_EQ(block[i], 0x5a) << "size " << size << " byte " << i;
    }
    char dotted[20];
    EXPECT_EQ(FormatAddress(AddressesIp(10, 0, 0, 5), dotted, sizeof dotted), 8);
    EXPECT_STREQ(dotted, "10.0.0.5");
    EXPECT_EQ(FormatAddress(AddressesIp(10, 0, 0, 5), nullptr, 20), 0);
}

struct AddressesErrorCase {
    int code;
    const char* connection;
    const char* socketLayer;
};

TEST_F(AddressesTest, WinsockErrorLinesOfBothTables) {
    const AddressesErrorCase cases[] = {
        {WSAEINTR, "WNSOCKMGR :  The (blocking) call was canceled through WSACancelBlockingCall. ",
         "SOCKMGR :  The (blocking) call was canceled through WSACancelBlockingCall. "},
        {WSAEWOULDBLOCK, "WNSOCKMGR :  The socket is marked as nonblocking and the recvfrom operation would block. ",
         "SOCKMGR :  The socket is marked as nonblocking and the recvfrom operation would block. "},
        {WSAEALREADY, "WINSOCKMGR : Unspecified error value: 10037", "SOCKMGR :   Operation already in progress. "},
        {WSAEADDRINUSE,
         "WNSOCKMGR :   A process on the machine is already bound to the same fully-qualified address and the "
         "socket has not been marked to allow address re-use with SO_REUSEADDR.",
         "SOCKMGR :   A process on the machine is already bound to the same fully-qualified address and the socket "
         "has not been marked to allow address re-use with SO_REUSEADDR. For example, IP address and port are bound "
         "in the af_inet case) . (See the SO_REUSEADDR socket option under setsockopt.)."},
        {WSAECONNRESET,
         "WNSOCKMGR :  The virtual circuit was reset by the remote side executing a hard or abortive close. The "
         "application should close the socket as it is no longer usable. On a UDP datagram socket this error would "
         "indicate that a previous send operation resulted in an ICMP Port Unreachable message. ",
         "SOCKMGR :  The virtual circuit was reset by the remote side executing a hard or abortive close. The "
         "application should close the socket as it is no longer usable. On a UDP datagram socket this error would "
         "indicate that a previous send operation resulted in an ICMP Port Unreachable message. "},
        {WSAECONNREFUSED, "WINSOCKMGR : Unspecified error value: 10061", "SOCKMGR :   Connection refused."},
        {WSANOTINITIALISED, "WNSOCKMGR : A successful WSAStartup must occur before using this function.",
         "SOCKMGR : A successful WSAStartup must occur before using this function."},
        {WSAEPFNOSUPPORT, "WINSOCKMGR : Unspecified error value: 10046", "SOCKMGR : Unspecified error value"},
        {0, "WINSOCKMGR : Unspecified error value: 0", "SOCKMGR : Unspecified error value"},
    };
    for (const AddressesErrorCase& c : cases) {
        testfiles::LogFolder logs;
        LogWinsockError(c.code);
        SOCKETMGR::LogWinsockError(c.code);
        const std::string log = logs.ErrorLog();
        EXPECT_NE(log.find(std::string(" ") + c.connection + "\n"), std::string::npos) << c.code << "\n" << log;
        EXPECT_NE(log.find(std::string(" ") + c.socketLayer + "\n"), std::string::npos) << c.code << "\n" << log;
    }
}

}  // namespace
