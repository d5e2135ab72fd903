// The recorded player stream: any text is read or refused without a fault; what is read
// holds messages of 1 to MaxMessage bytes at times that never go back, and writes out to
// text that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzzsupport.h"
#include "tests/support/playerstream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto stream = testsupport::playerstream::Read(text, &error);
    if (!stream) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    double last = 0;
    for (const testsupport::StreamMessage& m : *stream) {
        FUZZ_CHECK(!m.bytes.empty() && m.bytes.size() <= testsupport::playerstream::MaxMessage);
        FUZZ_CHECK(m.time >= last);
        last = m.time;
    }
    // Times are written to the millisecond: the bytes come back whole, in order.
    const auto again = testsupport::playerstream::Read(testsupport::playerstream::Write(*stream));
    FUZZ_CHECK(again && again->size() == stream->size());
    for (std::size_t i = 0; again && i < again->size() && i < stream->size(); ++i)
        FUZZ_CHECK((*again)[i].bytes == (*stream)[i].bytes);
    return 0;
}
