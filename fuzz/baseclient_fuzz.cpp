// The client screen's network entry: messages as the session layer hands them over
// (the server's time answers taken at once, the rest through the net buffer), with a
// process step now and then. Whatever arrives, the clock stays within a day and
// nothing reads outside the messages or the ring.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/hostcontext.h"
#include "tests/kelvara/testclient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HOSTCONTEXT host{};
    testclient::TESTCLIENT client(&host);
    client.Ready();
    std::uint32_t now = 1000;
    std::size_t at = 0;
    int messages = 0;
    // Each message: [u16 length][byte station][length bytes], cut at the end of the input.
    while (at + 3 <= size && messages < 4096) {
        std::size_t length = data[at] | (data[at + 1] << 8);
        const BYTE station = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        std::vector<BYTE> copy(data + at, data + at + length);  // exact bounds for the sanitizers
        at += length;
        NETMESSAGE message;
        message.length = static_cast<std::int32_t>(copy.size());
        message.data = copy.empty() ? nullptr : copy.data();
        message.station = station;
        client.NetUpdate(station, &message);
        if (++messages % 8 == 0) client.ProcessFrame(now += 16);
        if (client.GetWorldTime() < 0 || client.GetWorldTime() >= static_cast<std::int32_t>(BASECLIENT::DayUnits))
            std::abort();
    }
    client.ProcessFrame(now += 16);
    return 0;
}
