// Every world-content record kind reads the input as the data of its EOInfo record. The
// first byte sets the size the record claims: bit 7 set, that many bytes (low seven
// bits) more than the stream holds; clear, that many fewer, so that the bytes behind
// belong to the next record. A read never consumes more than the record's size or the
// stream holds, and lowers the count by exactly what it consumed. What the record then
// writes is one whole EOInfo record, which reads back completely and writes the same
// bytes again. Applying a record in a context without a world does nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzzsupport.h"
#include "gamebase/basedatobject.h"
#include "gamebase/contentfactory.h"
#include "host/hostcontext.h"
#include "host/kvstream.h"

namespace datobject_fuzz {

struct Read {
    std::int32_t remaining;
    std::int64_t consumed;
};

Read ReadRecord(BaseDatObject& record, std::string_view bytes, std::uint32_t typeId, std::int32_t size) {
    MemReadBuffer buffer(bytes.data(), bytes.size());
    Kv::Iostream stream(&buffer);
    EOInfoReader reader{stream, typeId, size};
    record.Read(reader);
    FUZZ_CHECK(!stream.bad());
    return {reader.remaining, static_cast<std::int64_t>(stream.tellg())};
}

// The record's bytes as Write puts them into a file.
std::string Written(BaseDatObject& record) {
    char* data = nullptr;
    std::size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    FUZZ_CHECK(file != nullptr);
    const bool written = record.Write(file);
    std::fclose(file);
    std::string bytes(data, size);
    std::free(data);
    FUZZ_CHECK(written);
    return bytes;
}

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}

std::unique_ptr<BaseDatObject> Make(HOSTCONTEXT* context, std::uint32_t typeId) {
    COMPONENT* made = CreateContentObject(context, ContentCategory, typeId, 0, 8, nullptr, 0.0f);
    auto* record = dynamic_cast<BaseDatObject*>(made);
    if (!record) delete made;
    return std::unique_ptr<BaseDatObject>(record);
}

}  // namespace datobject_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace datobject_fuzz;
    fuzz::Folder();
    if (size == 0) return 0;
    const std::string_view bytes = fuzz::Bytes(data + 1, size - 1);
    const std::int64_t shift = data[0] & 0x7F;
    std::int64_t claimed = static_cast<std::int64_t>(bytes.size());
    claimed = (data[0] & 0x80) ? claimed + shift : std::max<std::int64_t>(0, claimed - shift);
    const auto sizeClaimed = static_cast<std::int32_t>(claimed);

    HOSTCONTEXT context{};
    context.effectsOn = 1;
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    FUZZ_CHECK(ListContentTypeIds(count, ids));
    for (std::int32_t i = 0; i < count; ++i) {
        const auto typeId = static_cast<std::uint32_t>(ids[i]);
        std::unique_ptr<BaseDatObject> record = Make(&context, typeId);
        if (!record) continue;
        const Read first = ReadRecord(*record, bytes, typeId, sizeClaimed);
        FUZZ_CHECK(first.remaining >= 0 && first.remaining <= sizeClaimed);
        FUZZ_CHECK(first.consumed >= 0 && first.consumed <= std::min<std::int64_t>(claimed, bytes.size()));
        FUZZ_CHECK(first.consumed == claimed - first.remaining);
        record->Apply();

        const std::string written = Written(*record);
        FUZZ_CHECK(written.size() >= 16);
        FUZZ_CHECK(U32(written, 0) == BaseDatObject::HeaderLength && U32(written, 4) == BaseDatObject::Magic);
        FUZZ_CHECK(U32(written, 8) == typeId && U32(written, 12) == written.size() - 16);
        const auto length = static_cast<std::int32_t>(written.size() - 16);

        std::unique_ptr<BaseDatObject> again = Make(&context, typeId);
        const Read second = ReadRecord(*again, std::string_view(written).substr(16), typeId, length);
        FUZZ_CHECK(second.remaining == 0 && second.consumed == length);
        FUZZ_CHECK(Written(*again) == written);
    }
    return 0;
}
