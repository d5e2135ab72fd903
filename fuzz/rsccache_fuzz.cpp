// The server's data blocks and invalidations as the world client hands them to the
// cache, mixed with the owner's lookups and the passing of time. The input is a
// stream of operations: op byte, category byte, u32 id (little-endian), then for an
// added block u16 length and that many bytes (cut at the end of the input), for a
// time step a u16 of milliseconds times 64.
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "fuzz/fuzzsupport.h"
#include "host/basehost.h"
#include "kelvara/globaldatabase.h"
#include "platform/testing.h"

namespace {

// Answers must carry a block and requesters that are all readable.
class RscCacheOwner : public LOCALRECEIVER {
public:
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == GlobalDatabase::MsgRequest) {
            FUZZ_CHECK(size == sizeof(GLOBALDBREQUEST));
            ++requests;
        } else if (id == GlobalDatabase::MsgAnswer) {
            FUZZ_CHECK(size == sizeof(GLOBALDBANSWER));
            const auto* answer = static_cast<const GLOBALDBANSWER*>(data);
            FUZZ_CHECK(answer->category < GlobalDatabase::Categories);
            FUZZ_CHECK(answer->count > 0 && answer->requesters);
            for (std::int32_t i = 0; i < answer->count; ++i) FUZZ_CHECK(answer->requesters[i] >= 0);
            std::string copy(static_cast<const char*>(answer->data), answer->length);
            FUZZ_CHECK(copy.size() == answer->length);
        }
        return true;
    }
    int requests = 0;
};

struct RscCacheReader {
    std::string_view input;
    bool Byte(std::uint8_t* out) {
        if (input.empty()) return false;
        *out = static_cast<std::uint8_t>(input[0]);
        input.remove_prefix(1);
        return true;
    }
    bool Le(int bytes, std::uint32_t* out) {
        if (input.size() < static_cast<std::size_t>(bytes)) return false;
        *out = 0;
        for (int i = 0; i < bytes; ++i) *out |= std::uint32_t{static_cast<std::uint8_t>(input[i])} << (8 * i);
        input.remove_prefix(static_cast<std::size_t>(bytes));
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::StillClock clock;
    platform::testing::SetClock(&clock);
    {
        RscCacheOwner owner;
        GlobalDatabase cache(&owner);
        // What was last added per (category, id): a fresh lookup must give exactly it.
        std::map<std::pair<unsigned, std::uint32_t>, std::string> added;
        RscCacheReader in{fuzz::Bytes(data, size)};
        std::uint8_t op = 0, category = 0;
        std::uint32_t id = 0;
        while (in.Byte(&op) && in.Byte(&category) && in.Le(4, &id)) {
            const auto key = std::make_pair(static_cast<unsigned>(category), id);
            switch (op % 4) {
            case 0: {
                const void* block = nullptr;
                WORD length = 0;
                const bool found = cache.Lookup(category, id, &block, &length, static_cast<std::int8_t>(op) >> 2);
                if (!found) {
                    FUZZ_CHECK(block == nullptr && length == 0);
                } else {
                    FUZZ_CHECK(category < GlobalDatabase::Categories);
                    const auto known = added.find(key);
                    FUZZ_CHECK(known != added.end());
                    FUZZ_CHECK(std::string(static_cast<const char*>(block), length) == known->second);
                }
                break;
            }
            case 1: {
                std::uint32_t length = 0;
                if (!in.Le(2, &length)) length = 0;
                const std::string_view block = in.input.substr(0, length);
                in.input.remove_prefix(block.size());
                const bool stored = cache.Add(category, id, block.data(), static_cast<WORD>(block.size()));
                FUZZ_CHECK(stored == (category < GlobalDatabase::Categories));
                if (stored) added[key] = std::string(block);
                break;
            }
            case 2:
                cache.Remove(category, id);
                added.erase(key);
                break;
            default: {
                std::uint32_t step = 0;
                if (in.Le(2, &step)) clock.Sleep(step * 64u);
                break;
            }
            }
        }
    }
    platform::testing::SetClock(nullptr);
    return 0;
}
