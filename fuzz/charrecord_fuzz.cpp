// Character dumps and record transfers: the bytes go through the record reader of a
// client's character (which never touches the dump file), bounded as the dump is.
// What it keeps it writes as a record that reads into a fresh character and writes
// again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

std::vector<std::uint8_t> charrecord_fuzz_Write(FULLCHARSYSTEM& record) {
    std::vector<std::uint8_t> out(charsys::DumpLimit);
    const std::int32_t length = record.WriteCharacterRecord(out.data(), charsys::DumpLimit);
    FUZZ_CHECK(length <= charsys::DumpLimit);
    if (length < 0) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size > static_cast<std::size_t>(charsys::DumpLimit)) size = charsys::DumpLimit;
    // An exact copy, so a read past the record is a read past its heap block.
    const std::vector<std::uint8_t> bytes(data, data + size);
    HOSTCONTEXT context{};
    context.isClient = 1;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    const std::int32_t read = record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    FUZZ_CHECK(read >= 0 && read <= static_cast<std::int32_t>(bytes.size()));
    FUZZ_CHECK(record->inventory.size() <= static_cast<std::size_t>(charsys::MaxInventoryEntries));
    const std::vector<std::uint8_t> first = charrecord_fuzz_Write(*record);
    if (first.empty()) return 0;  // more than a dump holds
    auto copy = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    FUZZ_CHECK(copy->ReadCharacterRecord(first.data(), static_cast<std::int32_t>(first.size())) ==
               static_cast<std::int32_t>(first.size()));
    FUZZ_CHECK(charrecord_fuzz_Write(*copy) == first);
    return 0;
}
