// Item records from the network, world containers and the dump file: the first byte
// picks the reader (0 an item record, 1 a container's contents into the player's view,
// 2 a trader's list), the rest is the record. A record read answers every question,
// writes back what it keeps, and what it writes reads again to the same bytes; edits
// on it stay inside it. A view writes its contents back as one record that fills a new
// view with as many items.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

using itemrecord_fuzz_Item = std::unique_ptr<CS_ITEMDATA, void (*)(CS_ITEMDATA*)>;

itemrecord_fuzz_Item itemrecord_fuzz_Own(CS_ITEMDATA* item) { return itemrecord_fuzz_Item(item, DeleteItemData); }

itemrecord_fuzz_Item itemrecord_fuzz_Parse(const std::vector<std::uint8_t>& bytes) {
    return itemrecord_fuzz_Own(
        CS_BASEITEMDATA::CreateFromRecord(nullptr, bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

// Every getter; the entries found are read to their stated length.
std::uint32_t itemrecord_fuzz_Ask(const CS_ITEMDATA& item, int depth) {
    std::uint32_t sum = item.GetType() + item.GetLoad() + item.GetModBits() + item.GetTag() + item.HasTag() +
                        static_cast<std::uint32_t>(item.GetGrade() + item.GetQualityLimit()) + item.IsStackable() +
                        item.HasOnlyGuid() + item.CheckQualityCap() + item.GetSectionFlags() +
                        static_cast<std::uint32_t>(item.GetDefaultZero()) + item.GetDefinitionId();
    const std::int32_t conditions = item.GetConditionCount();
    FUZZ_CHECK(conditions >= 0 && conditions <= itemrecord::MaxConditionValues);
    for (std::int32_t i = -1; i <= 9; ++i) sum += static_cast<std::uint32_t>(item.GetCondition(i));
    FUZZ_CHECK(item.GetSlotsUsed() <= item.GetSlotCapacity());
    for (std::int32_t i = -1; i <= item.GetSlotCapacity(); ++i) sum += item.GetSlotItem(i);
    FUZZ_CHECK(item.GetStackCount() >= 1 || item.HasStackCount());
    sum += static_cast<std::uint32_t>(item.GetStackCount());
    for (int kind = 0; kind < 256; ++kind) {
        const std::uint8_t* entry = item.FindSpecial(static_cast<std::uint8_t>(kind));
        if (!entry) continue;
        FUZZ_CHECK(entry[0] == kind && entry[1] >= itemrecord::MinEntryLength(static_cast<std::uint8_t>(kind)));
        for (int b = 0; b < entry[1]; ++b) sum += entry[b];
    }
    std::uint32_t guid[3] = {};
    if (item.GetGuid(guid)) sum += guid[0] ^ guid[1] ^ guid[2];
    const CS_ITEMCOLOR colour = item.GetQualityColor();
    FUZZ_CHECK(colour.alpha == 255.0f);
    const std::int32_t contents = item.GetContentCount();
    FUZZ_CHECK(contents >= 0 && (contents == 0 || item.HasContents()));
    for (std::int32_t i = -1; i <= contents; ++i) sum += item.GetContentType(i);
    FUZZ_CHECK(item.CreateContentItem(contents) == nullptr);
    for (std::int32_t i = 0; i < contents && i < 64; ++i) {
        itemrecord_fuzz_Item inner = itemrecord_fuzz_Own(item.CreateContentItem(i));
        FUZZ_CHECK(inner != nullptr);
        FUZZ_CHECK(inner->GetType() == item.GetContentType(i));
        if (depth < 3) sum += itemrecord_fuzz_Ask(*inner, depth + 1);
    }
    return sum;
}

// WriteRecord writes all of the record or nothing, and never changes the item.
std::vector<std::uint8_t> itemrecord_fuzz_Write(const CS_ITEMDATA& item) {
    const std::vector<std::uint8_t> whole = item.Serialize();
    FUZZ_CHECK(whole.size() >= 3);
    std::vector<std::uint8_t> out(whole.size() + 8, 0xEE);
    FUZZ_CHECK(item.WriteRecord(out.data(), static_cast<std::int32_t>(whole.size()) - 1) == 0 ||
               whole.size() == 3);
    const std::int32_t written = item.WriteRecord(out.data(), static_cast<std::int32_t>(out.size()));
    FUZZ_CHECK(written == 0 || written == static_cast<std::int32_t>(whole.size()));
    if (written > 0) FUZZ_CHECK(std::vector<std::uint8_t>(out.begin(), out.begin() + written) == whole);
    FUZZ_CHECK(out[whole.size()] == 0xEE);
    FUZZ_CHECK(item.Serialize() == whole);
    return whole;
}

void itemrecord_fuzz_Record(const std::uint8_t* data, std::size_t size) {
    itemrecord_fuzz_Item item =
        itemrecord_fuzz_Own(CS_BASEITEMDATA::CreateFromRecord(nullptr, data, static_cast<std::int32_t>(size)));
    if (!item) {
        FUZZ_CHECK(size < 2);
        return;
    }
    itemrecord_fuzz_Ask(*item, 0);
    const std::vector<std::uint8_t> first = itemrecord_fuzz_Write(*item);
    // What a record keeps is well formed: it reads again to the same bytes. (The id a
    // record without one is given may carry it past what a read accepts; then the
    // second read keeps what the first read of that gives.)
    itemrecord_fuzz_Item again = itemrecord_fuzz_Parse(first);
    FUZZ_CHECK(again != nullptr);
    if (again->Serialize() != first) {
        const std::vector<std::uint8_t> second = again->Serialize();
        FUZZ_CHECK(itemrecord_fuzz_Parse(second)->Serialize() == second);
    }

    // Edits in place, then everything again.
    const std::uint8_t seed = size > 3 ? data[3] : 0;
    item->SetCondition(0, seed);
    item->SetSlotItem(seed % 6, 700);
    item->SetLoad(seed);
    item->SetModBits(seed);
    const std::uint8_t entry[6] = {5, 6, seed, 1, 2, 3};
    item->SetSpecial(5, entry);
    item->SetSpecial(static_cast<std::uint8_t>(seed % 21), entry);
    if (!item->HasContents()) item->SetStackCount(2 + seed % 200);
    if (seed & 1) item->AddContent(again.get());
    if (item->GetContentCount() > 1) item->RemoveContent(seed % item->GetContentCount());
    item->NewGuid();
    if (item->HasStackCount() && item->GetStackCount() > 1) {
        itemrecord_fuzz_Item part = itemrecord_fuzz_Own(item->SplitStack(1));
        FUZZ_CHECK(part != nullptr && !part->HasStackCount());
        item->MergeStack(part.get());
    }
    itemrecord_fuzz_Ask(*item, 0);
    const std::vector<std::uint8_t> edited = itemrecord_fuzz_Write(*item);
    itemrecord_fuzz_Item read = itemrecord_fuzz_Parse(edited);
    FUZZ_CHECK(read != nullptr);
    itemrecord_fuzz_Ask(*read, 0);
}

void itemrecord_fuzz_View(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<ITEMCON_PLAYER> view(
        CreatePlayerItemContainer(nullptr, nullptr, kind, data, static_cast<std::int32_t>(size)));
    FUZZ_CHECK(view != nullptr);
    FUZZ_CHECK(view->GetKind() == kind);
    FUZZ_CHECK(view->GetItemCount() <= view->GetSlotCount());
    for (std::int32_t i = -1; i <= view->GetSlotCount(); ++i) view->GetBuyPrice(i, 1.0f);
    std::vector<std::uint8_t> record(70000);
    const std::int32_t written = view->WriteRecord(record.data(), static_cast<std::int32_t>(record.size()));
    if (written == 0) return;  // an item too long to nest
    std::unique_ptr<ITEMCON_PLAYER> copy(CreatePlayerItemContainer(nullptr, nullptr, 0, record.data(), written));
    FUZZ_CHECK(copy != nullptr);
    FUZZ_CHECK(copy->GetItemCount() == view->GetItemCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 70000) return 0;
    const std::uint8_t mode = data[0] % 3;
    // An exact copy, so a read past the record is a read past its heap block.
    const std::vector<std::uint8_t> record(data + 1, data + size);
    if (mode == 0)
        itemrecord_fuzz_Record(record.data(), record.size());
    else
        itemrecord_fuzz_View(static_cast<std::uint8_t>(mode - 1), record.data(), record.size());
    return 0;
}
