// Address texts, host names and the adapter list.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/winsock/winsock.h"

namespace {

struct AddressCase {
    const char* text;
    ULONG expected;  // host order; INADDR_NONE for refused texts
};

class WinsockInetAddr : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WinsockInetAddr, GivesTheAddressInNetworkOrder) {
    const AddressCase& c = GetParam();
    unsigned long got = inet_addr(c.text);
    if (c.expected == INADDR_NONE) {
        EXPECT_EQ(got, INADDR_NONE);
    } else {
        // inet_addr answers in network order, so the expected value is converted before comparing;
        // on a little-endian machine 0x7f000001 becomes 0x0100007f.
        EXPECT_EQ(got, htonl(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WinsockInetAddr,
                         ::testing::Values(AddressCase{"127.0.0.1", 0x7f000001u}, AddressCase{"10.0.0.5", 0x0a000005u},
                                           AddressCase{"0.0.0.0", 0u}, AddressCase{"192.168.1.254", 0xc0a801feu},
                                           // Every bit set reads as the refusal value, as on Winsock.
                                           AddressCase{"255.255.255.255", INADDR_NONE},
                                           // The short and radix forms inet_addr has always taken.
                                           AddressCase{"127.1", 0x7f000001u}, AddressCase{"10.1.2", 0x0a010002u},
                                           AddressCase{"16909060", 0x01020304u}, AddressCase{"0x7f.0.0.1", 0x7f000001u},
                                           AddressCase{"010.0.0.1", 0x08000001u},
                                           // Refused texts.
                                           AddressCase{"", INADDR_NONE}, AddressCase{"abc", INADDR_NONE},
                                           AddressCase{"1.2.3.256", INADDR_NONE}, AddressCase{"1.2.3.4.5", INADDR_NONE},
                                           AddressCase{"10.0.0.5:9000", INADDR_NONE}, AddressCase{"1..2.3", INADDR_NONE},
                                           AddressCase{"09.0.0.1", INADDR_NONE}, AddressCase{"-1.0.0.1", INADDR_NONE}));

TEST(WinsockInetAddrNull, IsRefused) { EXPECT_EQ(inet_addr(nullptr), INADDR_NONE); }

TEST(WinsockInetNtoa, WritesDottedTextInAPerThreadBuffer) {
    in_addr address;
    address.s_addr = htonl(0x0a000005u);
    char* mine = inet_ntoa(address);
    EXPECT_STREQ(mine, "10.0.0.5");
    std::string other;
    char* theirs = nullptr;
    // The second thread runs to its end while mine is still in use, so a shared buffer would show
    // as changed text below.
    std::thread([&] {
        in_addr far;
        far.s_addr = htonl(0xffffffffu);
        theirs = inet_ntoa(far);
        // Copied while the thread lives, because its buffer may be gone afterwards. The pointer
        // kept in theirs is later compared as an address and not read.
        other = theirs;
    }).join();
    EXPECT_EQ(other, "255.255.255.255");
    EXPECT_NE(mine, theirs);
    EXPECT_STREQ(mine, "10.0.0.5");
    address.s_addr = 0;
    EXPECT_STREQ(inet_ntoa(address), "0.0.0.0");
}

// Host name calls need a started Winsock. Resetting before and after keeps start counts and
// settings of one test out of the next.
class WinsockHostNames : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::ResetWinsock();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { platform::testing::ResetWinsock(); }
};

TEST_F(WinsockHostNames, HostNameFitsOrIsRefused) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name), 0) << WSAGetLastError();
    std::size_t length = std::strlen(name);
    EXPECT_GT(length, 0u);
    // Room for the name and its terminator with nothing to spare: a name of 7 characters gets 8
    // bytes. The 'x' filling makes a missing terminator visible.
    std::vector<char> exact(length + 1, 'x');
    EXPECT_EQ(gethostname(exact.data(), static_cast<int>(exact.size())), 0);
    EXPECT_STREQ(exact.data(), name);
    // One byte less holds the characters but not the terminator; the call must fail, not hand back
    // a cut or unterminated name.
    std::vector<char> short_(length, 'x');
    EXPECT_EQ(gethostname(short_.data(), static_cast<int>(short_.size())), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(gethostname(nullptr, 10), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// Needs an entry with at least one address. The list holds char pointers to bytes in network
// order, so they are copied out, which needs no alignment, and then turned to host order.
ULONG FirstAddress(const hostent* entry) {
    ULONG address;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return ntohl(address);
}

TEST_F(WinsockHostNames, DottedTextAndLocalhostResolve) {
    hostent* dotted = gethostbyname("127.0.0.1");
    ASSERT_NE(dotted, nullptr) << WSAGetLastError();
    EXPECT_EQ(dotted->h_addrtype, AF_INET);
    EXPECT_EQ(dotted->h_length, 4);
    // For dotted text the name is the text itself.
    EXPECT_STREQ(dotted->h_name, "127.0.0.1");
    ASSERT_NE(dotted->h_addr_list[0], nullptr);
    EXPECT_EQ(FirstAddress(dotted), INADDR_LOOPBACK);
    // The address list ends with a null pointer, so this means exactly one address.
    EXPECT_EQ(dotted->h_addr_list[1], nullptr);
    // No aliases means a list holding just its end mark, not a null list, so callers can walk it
    // without a check.
    ASSERT_NE(dotted->h_aliases, nullptr);
    EXPECT_EQ(dotted->h_aliases[0], nullptr);

    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr) << WSAGetLastError();
    EXPECT_EQ(local->h_addrtype, AF_INET);
    ASSERT_NE(local->h_addr_list[0], nullptr);
    EXPECT_EQ(FirstAddress(local) >> 24, 127u);
}

TEST_F(WinsockHostNames, ResultIsKeptPerThread) {
    hostent* mine = gethostbyname("127.0.0.1");
    ASSERT_NE(mine, nullptr);
    // The other thread looks up a different address while mine is still held; with shared storage
    // the name and address checked below would have turned into 10.0.0.5.
    std::thread([] {
        hostent* theirs = gethostbyname("10.0.0.5");
        ASSERT_NE(theirs, nullptr);
        EXPECT_STREQ(theirs->h_name, "10.0.0.5");
    }).join();
    EXPECT_STREQ(mine->h_name, "127.0.0.1");
    EXPECT_EQ(FirstAddress(mine), INADDR_LOOPBACK);
}

TEST_F(WinsockHostNames, OwnHostNameResolves) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    hostent* own = gethostbyname(name);
    ASSERT_NE(own, nullptr) << WSAGetLastError();
    // The address depends on the machine, so the test asks only that there is one.
    EXPECT_NE(own->h_addr_list[0], nullptr);
}

class WinsockAdapters : public ::testing::Test {
protected:
    // SetAdapters replaces the list beyond a single test, and the host list test needs the real
    // one back.
    void TearDown() override { platform::testing::UseHostAdapters(); }
};

TEST_F(WinsockAdapters, AsksForRoomThenFillsALinkedListInsideTheBlock) {
    platform::testing::SetAdapters({{"lo", MIB_IF_TYPE_LOOPBACK, {}},
                                    {"eth0", MIB_IF_TYPE_ETHERNET, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}}});
    ULONG size = 0;
    // A size of 0 is a question, not a mistake: the call fails with the overflow code and writes
    // the needed byte count into size.
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
    const ULONG needed = size;

    // One byte short is still too small, and the block is not touched.
    std::vector<unsigned char> block(needed + 2, 0xCD);
    // The vector has one byte more at each end than the block needs. The block starts at index 1,
    // which makes its address odd if the vector's is even, and index needed + 1 is left as a
    // guard.
    size = needed - 1;
    ASSERT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(block.data() + 1), &size),
              static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, needed);
    EXPECT_EQ(block[1], 0xCD);

    // A byte block at an odd address, as callers pass a char array.
    unsigned char* base = block.data() + 1;
    size = needed;
    ASSERT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(base), &size), 0u);
    IP_ADAPTER_INFO first;
    // Copied out because a structure must not be read in place at an unaligned address.
    std::memcpy(&first, base, sizeof first);
    EXPECT_STREQ(first.AdapterName, "lo");
    EXPECT_EQ(first.Type, static_cast<UINT>(MIB_IF_TYPE_LOOPBACK));
    // Next points into the caller's own block, so the list lasts as long as that block and breaks
    // if the bytes are moved.
    ASSERT_EQ(reinterpret_cast<unsigned char*>(first.Next), base + sizeof(IP_ADAPTER_INFO));

    IP_ADAPTER_INFO second;
    std::memcpy(&second, first.Next, sizeof second);
    EXPECT_STREQ(second.AdapterName, "eth0");
    EXPECT_EQ(second.Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
    EXPECT_EQ(second.AddressLength, 6u);
    const BYTE expected[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(second.Address, expected, 6), 0);
    EXPECT_EQ(second.Next, nullptr);
    // The adapter was given no IP address; the field then holds a zero address as text and not an
    // empty string.
    EXPECT_STREQ(second.IpAddressList.IpAddress, "0.0.0.0");
    EXPECT_EQ(block[needed + 1], 0xCD);  // nothing past the block
}

TEST_F(WinsockAdapters, EmptyListAndMissingSizeAreErrors) {
    platform::testing::SetAdapters({});
    ULONG size = 0;
    // Having no adapters gets its own code, so a caller does not mistake it for a request to
    // allocate 0 bytes.
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
    EXPECT_NE(GetAdaptersInfo(nullptr, nullptr), 0u);
}

TEST_F(WinsockAdapters, HostListHoldsTheLoopback) {
    ULONG size = 0;
    ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    ASSERT_EQ(size % sizeof(IP_ADAPTER_INFO), 0u);
    std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO));
    ASSERT_EQ(GetAdaptersInfo(list.data(), &size), 0u);
    bool loopback = false;
    int count = 0;
    // The limit of 1000 ends the walk if the links ever form a circle.
    for (IP_ADAPTER_INFO* at = list.data(); at != nullptr && count < 1000; at = at->Next, ++count) {
        // The bounds are checked before the entry is read, so a link leading out of the block
        // fails the test instead of reading foreign memory.
        ASSERT_GE(at, list.data());
        ASSERT_LT(at, list.data() + list.size());
        if (at->Type == MIB_IF_TYPE_LOOPBACK) {
            loopback = true;
            EXPECT_STREQ(at->IpAddressList.IpAddress, "127.0.0.1");
        }
    }
    // A chain that ends early would leave entries unreached, and one that loops would count too
    // many.
    EXPECT_EQ(count, static_cast<int>(list.size()));
    EXPECT_TRUE(loopback);
}

}  // namespace
