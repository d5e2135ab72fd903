// Replicated state streams into a player's and a world session's state managers: input
// records of [length][bytes], each one stream; a stream whose first byte is odd is read
// as changes, else as the full state. After every read the full state written out reads
// back into a fresh manager as the same bytes, the changes reader answers the changed
// flag, no blob holds more than 255 bytes, and after a commit no change is written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/wsappmgr.h"
#include "worldactor/player/playerappmgr.h"

namespace {

template <class Manager>
void appmgr_Check(Manager& state, BYTE blobs) {
    std::vector<std::byte> full;
    state.WriteAll(full);
    Manager mirror;
    mirror.ReadAll(full);
    std::vector<std::byte> again;
    mirror.WriteAll(again);
    FUZZ_CHECK(again == full);
    for (BYTE i = 0; i < blobs; ++i) {
        const BYTE* data = nullptr;
        WORD size = 0;
        state.GetBlob(i, &data, &size);
        FUZZ_CHECK(size <= 255);
    }
}

template <class Manager>
void appmgr_Run(const std::vector<std::span<const std::byte>>& streams, BYTE blobs) {
    Manager state;
    for (const std::span<const std::byte> stream : streams) {
        if (!stream.empty() && (static_cast<unsigned>(stream[0]) & 1)) {
            const BYTE answer = state.ReadChanges(stream.subspan(1));
            FUZZ_CHECK((answer != 0) == state.HasChanges());
        } else {
            state.ReadAll(stream.empty() ? stream : stream.subspan(1));
        }
        appmgr_Check(state, blobs);
    }
    state.CommitChanges();
    FUZZ_CHECK(!state.HasChanges());
    std::vector<std::byte> changes;
    state.WriteChanges(changes);
    FUZZ_CHECK(changes.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::span<const std::byte>> streams;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        streams.emplace_back(reinterpret_cast<const std::byte*>(data + at + 1), length);
        at += 1 + length;
    }
    appmgr_Run<PLAYERAPPMGR>(streams, PLAYERAPPMGR::Blobs);
    appmgr_Run<WSAPPMGR>(streams, 1);
    return 0;
}
