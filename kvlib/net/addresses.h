// Address helpers and Winsock error texts shared by the connection manager and the
// socket layer.
#pragma once

#include <cstdint>

// An IPv4 address in network order and a port in host order.
struct NETADDRESS {
    std::uint32_t address = 0;
    std::uint32_t port = 0;
};

// The 64-bit address value: the address (network order) in the low 32 bits, the port
// in the high 32 bits. Stations are keyed by it.
inline std::uint64_t MakeAddressValue(std::uint32_t address, std::uint32_t port) {
    return (std::uint64_t{port} << 32) | address;
}
inline std::uint32_t AddressOfValue(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
inline std::uint32_t PortOfValue(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

// "%d.%d.%d.%d" of the address bytes in memory order, cut to the buffer and always
// terminated; the number of characters written (0 without room).
int FormatAddress(std::uint32_t address, char* buffer, int size);

// "a.b.c.d" or "a.b.c.d:port" into the 64-bit value; no name look-up. A text of 31
// characters or more is taken whole. A text that is no address (or carries a port
// that is no number up to 65535) gives 0, the address every sender refuses, and is
// logged.
std::uint64_t ParseHostAddress(const char* text);
// The address of a server setting; the same as ParseHostAddress.
std::uint64_t ResolveHostAddress(const char* text);

// One line of the connection manager's texts ("WNSOCKMGR :") for a Winsock error code.
void LogWinsockError(int code);
