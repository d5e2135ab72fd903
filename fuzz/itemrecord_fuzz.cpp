// Item records from the network and from world containers: the first byte picks the
// reader (0 an item record, 1 a container's contents into the player's view, 2 a
// trader's list), the rest is the record. A record read writes back, and what it
// writes reads again to the same bytes; a view writes its contents back as one record
// that fills a new view with as many items.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

struct itemrecord_fuzz_Deleter {
    void operator()(CS_BASEITEMDATA* item) const { DeleteItemData(item); }
};
using itemrecord_fuzz_Item = std::unique_ptr<CS_BASEITEMDATA, itemrecord_fuzz_Deleter>;

std::vector<std::uint8_t> itemrecord_fuzz_Write(const CS_BASEITEMDATA& item) {
    const std::int32_t size = item.GetRecordSize();
    FUZZ_CHECK(size >= 2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) + 8);
    FUZZ_CHECK(item.WriteRecord(out.data(), size - 1) == 0);  // one byte short never writes
    FUZZ_CHECK(item.WriteRecord(out.data(), static_cast<std::int32_t>(out.size())) == size);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

void itemrecord_fuzz_Record(const std::uint8_t* data, std::size_t size) {
    itemrecord_fuzz_Item item(CS_BASEITEMDATA::CreateFromRecord(nullptr, data, static_cast<std::int32_t>(size)));
    if (!item) return;
    FUZZ_CHECK(size >= 2);
    FUZZ_CHECK(item->GetStackSize() >= 1 && item->GetStackSize() <= itemrecord::MaxStackSize);
    FUZZ_CHECK(item->GetQualityCount() <= itemrecord::MaxQualityValues);
    const std::vector<std::uint8_t> first = itemrecord_fuzz_Write(*item);
    itemrecord_fuzz_Item again(
        CS_BASEITEMDATA::CreateFromRecord(nullptr, first.data(), static_cast<std::int32_t>(first.size())));
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->GetTypeId() == item->GetTypeId());
    FUZZ_CHECK(again->GetContainedCount() == item->GetContainedCount());
    FUZZ_CHECK(itemrecord_fuzz_Write(*again) == first);
    while (item->GetContainedCount() > 0) {
        itemrecord_fuzz_Item inner(item->TakeContainedItem(0));
        FUZZ_CHECK(inner != nullptr);
        itemrecord_fuzz_Write(*inner);
    }
    if (item->GetStackSize() > 1) {
        itemrecord_fuzz_Item part(item->SplitStack(1));
        FUZZ_CHECK(part != nullptr && part->GetStackSize() == 1);
    }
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
    if (written == 0) return;  // a trader's goods may not nest
    std::unique_ptr<ITEMCON_PLAYER> copy(CreatePlayerItemContainer(nullptr, nullptr, 0, record.data(), written));
    FUZZ_CHECK(copy != nullptr);
    FUZZ_CHECK(copy->GetItemCount() == view->GetItemCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 70000) return 0;
    const std::uint8_t mode = data[0] % 3;
    if (mode == 0)
        itemrecord_fuzz_Record(data + 1, size - 1);
    else
        itemrecord_fuzz_View(static_cast<std::uint8_t>(mode - 1), data + 1, size - 1);
    return 0;
}
