// Character records from the server and character dumps: the bytes go through the
// record reader of a server's, a client's and an offline character (the offline one
// with no dump of its own to read), bounded as the dump is. What each keeps it writes
// as a record that reads into a fresh character of the same role and writes again to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

std::vector<std::uint8_t> charrecord_fuzz_Write(FULLCHARSYSTEM& record) {
    std::vector<std::uint8_t> out(charsys::DumpMaxBytes);
    const std::int32_t length = record.WriteCharacterRecord(out.data(), charsys::DumpMaxBytes);
    FUZZ_CHECK(length <= charsys::DumpMaxBytes);
    if (length < 0) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// A fresh character of the role; an offline one finds no dump and leaves none.
std::unique_ptr<FULLCHARSYSTEM> charrecord_fuzz_Make(HOSTCONTEXT& context) {
    std::error_code ignored;
    std::filesystem::remove(FULLCHARSYSTEM::DumpPath(), ignored);
    return std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
}

void charrecord_fuzz_Role(const std::vector<std::uint8_t>& bytes, bool server, bool client) {
    HOSTCONTEXT context{};
    context.isServer = server ? 1 : 0;
    context.isClient = client ? 1 : 0;
    std::vector<std::uint8_t> first;
    {
        auto record = charrecord_fuzz_Make(context);
        const std::int32_t read = record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        FUZZ_CHECK(read >= 0 && read <= static_cast<std::int32_t>(bytes.size()));
        FUZZ_CHECK(record->inventory.size() <= static_cast<std::size_t>(charsys::MaxInventoryEntries));
        FUZZ_CHECK(record->factionValues.size() <= 3000u || record->factionValues.empty());
        FUZZ_CHECK(record->activeSlot >= 0 && record->activeSlot <= charsys::NoActiveSlot + 1);
        first = charrecord_fuzz_Write(*record);
    }
    if (first.empty()) return;  // more than a record holds
    auto copy = charrecord_fuzz_Make(context);
    FUZZ_CHECK(copy->ReadCharacterRecord(first.data(), static_cast<std::int32_t>(first.size())) ==
               static_cast<std::int32_t>(first.size()));
    FUZZ_CHECK(charrecord_fuzz_Write(*copy) == first);
    copy.reset();
    std::error_code ignored;
    std::filesystem::remove(FULLCHARSYSTEM::DumpPath(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size > static_cast<std::size_t>(charsys::DumpMaxBytes)) size = charsys::DumpMaxBytes;
    // An exact copy, so a read past the record is a read past its heap block.
    const std::vector<std::uint8_t> bytes(data, data + size);
    charrecord_fuzz_Role(bytes, true, false);
    charrecord_fuzz_Role(bytes, false, true);
    charrecord_fuzz_Role(bytes, false, false);
    return 0;
}
