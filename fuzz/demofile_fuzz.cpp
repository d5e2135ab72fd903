// The demo file as the recorder plays it: the input is "Demo1.dem". Every event read took
// at least its eight bytes of the file behind a header of at least two, none more than
// the count asked for; every event is found by a window over its type and time. Written
// back and played again, the same events come back in the same order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/player/basedemorec.h"

namespace {

struct demofile_fuzz_Seen {
    std::uint16_t type;
    std::uint16_t id;
};

std::vector<demofile_fuzz_Seen> demofile_fuzz_All(BASEDEMOREC& demo, const std::vector<std::uint16_t>& types) {
    std::vector<demofile_fuzz_Seen> seen;
    for (std::uint16_t type : types)
        for (const DEMOEVENT* e : demo.GetEvents(type, -3.0e38f, 3.0e38f, BASEDEMOREC::AnyId))
            if (std::isfinite(e->time)) seen.push_back({e->type, e->id});
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("Demo1.dem", fuzz::Bytes(data, size));
    HOSTCONTEXT context{};
    BASEDEMOREC demo(&context, "Demo1.dem");
    demo.StartPlaying(0.0f);
    const std::uint32_t count = demo.GetEventCount();
    FUZZ_CHECK(count == 0 || (size >= 2 && std::size_t{count} * 8 <= size - 2));
    if (size >= 10 && data[0] == 8 && data[1] == 0) {
        const std::uint32_t asked = static_cast<std::uint32_t>(data[6]) | static_cast<std::uint32_t>(data[7]) << 8 |
                                    static_cast<std::uint32_t>(data[8]) << 16 |
                                    static_cast<std::uint32_t>(data[9]) << 24;
        FUZZ_CHECK(count <= asked);
    }

    // The types present, each asked once.
    std::vector<std::uint16_t> types;
    for (std::uint16_t type : {1, 2, 3})
        types.push_back(type);
    for (std::size_t at = 10; at + 1 < size && types.size() < 8; at += 8) {
        const std::uint16_t type = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
        bool known = false;
        for (std::uint16_t t : types) known = known || t == type;
        if (!known) types.push_back(type);
    }
    const std::vector<demofile_fuzz_Seen> before = demofile_fuzz_All(demo, types);
    FUZZ_CHECK(before.size() <= count);

    demo.StartRecording(0.0f);
    demo.StopRecording();
    FUZZ_CHECK(demo.GetEventCount() == 0);
    demo.StartPlaying(0.0f);
    FUZZ_CHECK(demo.GetEventCount() == count);
    const std::vector<demofile_fuzz_Seen> after = demofile_fuzz_All(demo, types);
    FUZZ_CHECK(after.size() == before.size());
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        FUZZ_CHECK(after[i].type == before[i].type && after[i].id == before[i].id);
    demo.StopPlaying();
    FUZZ_CHECK(demo.GetEventCount() == 0);
    fuzz::RemoveFile("Demo1.dem");
    return 0;
}
