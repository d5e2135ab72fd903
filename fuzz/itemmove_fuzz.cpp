// The player's item moves over an outside container message: input byte 0 picks the
// container kind (bit 0: 1 a trader's list, else an item record), the role (bit 1
// server, bit 2 client) and whether the character system takes items and money (bit 3);
// byte 1 is the trade factor in tenths. Then {u16 length, that many bytes}: the contents
// the container message carries. Then steps of 11 bytes {u8 op, 10 bytes}: op % 4 is 0
// a move request, 1 a sort request, 2 a take from the open container (u16 position,
// u16 count), 3 a put of a new item of the u16 type at a position. Every step leaves the
// open container holding no item twice and writing a record that reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace {

class itemmove_fuzz_Player : public PLAYERBASE {
public:
    explicit itemmove_fuzz_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {}
    bool Receive(std::int32_t id, std::int32_t size, void* data) override {
        if (BASEPLAYERCHARSYS::Receive(id, size, data)) return true;
        return id == 32;  // the text on the HUD
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 141 && size == 8 && data) {
            DeleteItemData(static_cast<CS_BASEITEMDATA*>(data));  // the ground takes it
            return 1;
        }
        return 0;
    }
};

class itemmove_fuzz_Object : public BASEWORLDACTOR {
public:
    explicit itemmove_fuzz_Object(HOSTCONTEXT* context) : BASEWORLDACTOR(context) { SetId(0x301); }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 42 && size == 20 && data) {
            const std::uint32_t id = 9;
            std::memcpy(data, &id, 4);
            return 1;
        }
        return 0;
    }
};

template <class T>
T itemmove_fuzz_Get(const void* block, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}

template <class T>
void itemmove_fuzz_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

// The open container holds no item twice, and its record reads back as many items.
void itemmove_fuzz_Check(HOSTCONTEXT* context, const ITEMCON_PLAYER* container) {
    if (!container) return;
    std::vector<const CS_BASEITEMDATA*> seen;
    for (std::int32_t position = 0; position < container->GetSlotCount(); ++position) {
        const CS_BASEITEMDATA* item = container->GetItemAt(position);
        if (!item) continue;
        FUZZ_CHECK(std::find(seen.begin(), seen.end(), item) == seen.end());
        seen.push_back(item);
    }
    FUZZ_CHECK(static_cast<std::int32_t>(seen.size()) == container->GetItemCount());
    std::vector<std::uint8_t> record(10000);
    const std::int32_t written = container->WriteRecord(record.data(), static_cast<std::int32_t>(record.size()));
    if (written <= 0) return;
    CS_BASEITEMDATA* back = CS_BASEITEMDATA::CreateFromRecord(context, record.data(), written);
    FUZZ_CHECK(back != nullptr);
    if (back) FUZZ_CHECK(back->GetContentCount() == container->GetItemCount());
    DeleteItemData(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    HOSTCONTEXT context{};
    const BYTE kind = data[0] & 1;
    context.isServer = (data[0] & 2) ? 1 : 0;
    context.isClient = (data[0] & 4) ? 1 : 0;
    const bool takes = (data[0] & 8) != 0;
    const float factor = static_cast<float>(data[1]) / 10.0f;
    std::uint16_t length = 0;
    std::memcpy(&length, data + 2, 2);
    std::size_t at = 4;
    const std::size_t contents = std::min<std::size_t>(length, size - at);

    itemmove_fuzz_Player player(&context);
    player.SetId(0x405);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    player.CreateCharSystem(&player);
    TESTCHARSYSTEM* cs = TestCharSystem(player.GetCharSystem());
    FUZZ_CHECK(cs != nullptr);
    if (!cs) return 0;

    // The character system's side: its containers hand out new items and take what
    // they are given, the open container goes through the share as the real one does.
    std::vector<CS_BASEITEMDATA*> large(40, nullptr);
    auto takeOrPut = [takes](std::size_t itemAt, std::size_t outAt) {
        return [takes, itemAt, outAt](std::int32_t blockSize, void* block) {
            if (blockSize != 24 || !takes) return false;
            if (auto* item = itemAt < 24 ? itemmove_fuzz_Get<CS_BASEITEMDATA*>(block, itemAt) : nullptr) {
                DeleteItemData(item);
                return true;
            }
            itemmove_fuzz_Put(block, outAt, CS_BASEITEMDATA::CreateNewItem(nullptr, 500, 0.0f, 0.0f, 0));
            return true;
        };
    };
    cs->SetAnswer(128, takeOrPut(8, 8));
    cs->SetAnswer(129, takeOrPut(24, 8));  // only ever a take
    cs->SetAnswer(165, takeOrPut(8, 16));
    cs->SetAnswer(184, takeOrPut(8, 8));
    cs->SetAnswer(166, [&player](std::int32_t blockSize, void* block) {
        if (blockSize != 24) return false;
        BYTE slot[24] = {};
        itemmove_fuzz_Put(slot, 0, itemmove_fuzz_Get<std::uint16_t>(block, 2));
        auto* item = itemmove_fuzz_Get<CS_BASEITEMDATA*>(block, 8);
        if (!item) itemmove_fuzz_Put(slot, 2, itemmove_fuzz_Get<std::uint16_t>(block, 4));
        itemmove_fuzz_Put(slot, 8, item);
        const bool handled = player.Receive(8009, sizeof slot, slot);
        if (!item) itemmove_fuzz_Put(block, 16, itemmove_fuzz_Get<CS_BASEITEMDATA*>(slot, 16));
        return handled;
    });
    cs->SetAnswer(186, [&large](std::int32_t blockSize, void* block) {
        const auto position = itemmove_fuzz_Get<std::uint16_t>(block, 4);
        if (blockSize != 16 || position >= large.size()) return false;
        itemmove_fuzz_Put(block, 8, large[position]);
        return true;
    });
    cs->SetAnswer(210, [&large](std::int32_t blockSize, void* block) {
        const auto position = itemmove_fuzz_Get<std::uint16_t>(block, 2);
        if (blockSize != 24 || position >= large.size()) return false;
        large[position] = itemmove_fuzz_Get<CS_BASEITEMDATA*>(block, 8);
        return true;
    });
    cs->SetAnswer(138, [factor](std::int32_t blockSize, void* block) {
        if (blockSize != 24) return false;
        itemmove_fuzz_Put(block, 16, factor);
        return true;
    });
    cs->SetAnswer(126, [takes](std::int32_t blockSize, void*) { return blockSize == 40 && takes; });
    for (std::size_t i = 0; i < large.size(); i += 3)
        large[i] = CS_BASEITEMDATA::CreateNewItem(nullptr, static_cast<std::uint16_t>(500 + i % 4), 0.0f, 0.0f, 0);

    itemmove_fuzz_Object object(&context);
    player.UseContainer(&object, kind, contents ? data + at : nullptr, static_cast<std::uint16_t>(contents));
    at += contents;
    itemmove_fuzz_Check(&context, player.GetOpenContainer());

    int steps = 0;
    while (at + 11 <= size && steps++ < 256) {
        const BYTE op = data[at] % 4;
        BYTE block[10];
        std::memcpy(block, data + at + 1, sizeof block);
        at += 11;
        switch (op) {
        case 0: player.Receive(134, 10, block); break;
        case 1: player.Receive(137, 7, block); break;
        default: {
            BYTE slot[24] = {};
            std::memcpy(slot, block, 4);
            CS_BASEITEMDATA* item = nullptr;
            if (op == 3) item = CS_BASEITEMDATA::CreateNewItem(nullptr, itemmove_fuzz_Get<std::uint16_t>(block, 4),
                                                               0.0f, 0.0f, 0);
            itemmove_fuzz_Put(slot, 8, item);
            const bool open = player.IsContainerOpen() && player.GetOpenContainer();
            player.Receive(8009, sizeof slot, slot);
            if (op == 3 && !open) DeleteItemData(item);  // nothing took it
            if (op == 2) DeleteItemData(itemmove_fuzz_Get<CS_BASEITEMDATA*>(slot, 16));
            break;
        }
        }
        itemmove_fuzz_Check(&context, player.GetOpenContainer());
    }
    player.ReleaseContainer();
    FUZZ_CHECK(!player.IsContainerOpen());

    std::vector<CS_BASEITEMDATA*> held;
    for (CS_BASEITEMDATA* item : large)
        if (item && std::find(held.begin(), held.end(), item) == held.end()) held.push_back(item);
    for (CS_BASEITEMDATA* item : held) DeleteItemData(item);
    return 0;
}
