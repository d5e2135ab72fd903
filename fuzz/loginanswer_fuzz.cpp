// The login server's answers into the menu's link: input records of [u16 length][bytes],
// each one message. Whatever arrives, the stored lists stay within their bounds, the
// key within 128 bytes, and a login only holds with an account id above 0.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "terminal/menuconnectmgr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    MenuConnectLink link(nullptr, nullptr);
    std::size_t longest = 0;  // slots and servers keep what earlier messages gave
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const std::vector<BYTE> message(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        longest = std::max(longest, length);
        link.HandleMessage(message);

        FUZZ_CHECK(link.ServerCount() <= MenuConnectLink::MaxServers);
        FUZZ_CHECK(link.SessionKey().size() <= static_cast<std::size_t>(MenuConnectLink::MaxKeyLength));
        FUZZ_CHECK(!link.loggedIn || link.accountId > 0);
        FUZZ_CHECK(link.LastError().size() < static_cast<std::size_t>(MenuConnectLink::TextBufferSize));
        for (int slot = 0; slot < MenuConnectLink::Slots; ++slot)
            if (const auto record = link.Slot(slot)) FUZZ_CHECK(record->name.size() < longest);
        for (int i = 0; i < link.ServerCount(); ++i) {
            std::string name;
            std::uint64_t address = 0;
            std::int32_t a = 0;
            std::int32_t b = 0;
            FUZZ_CHECK(link.Server(i, name, address, a, b));
            FUZZ_CHECK(name.size() < 256 && name.size() < longest && a >= -1 && a <= 0xFFFF && b >= 0 && b <= 0xFF);
        }
    }
    return 0;
}
