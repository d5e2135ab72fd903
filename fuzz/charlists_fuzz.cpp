// The respawn fields and the contact lists of a character record from the server.
// Byte 0 splits the rest: the first part is read as contact lists (the player actor
// answering every id it is asked to resolve, as the controller does), the second as
// respawn fields. Each read consumes no more than it was given and leaves only offered
// stations and positive ids, each once, within the lists' limits; what is then written
// (after a sort by name, for the stations) reads back into the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/charlists.h"
#include "worldactor/player/baseplayer.h"

namespace {

void charlists_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Respawns.csv",
                        "EntryId,Enabled,WorldId,StationId,HazardLevel,Description,LocationValueX,LocationValueY\n"
                        "1,1,1,1,0,\"hidden\",0,0\n2,1,1,2,0,\"b\",0,0\n3,1,3,4,0,\"a\",0,0\n"
                        "4,1,1026,0,0,\"c\",0,0\n5,1,0,0,0,\"none\",0,0\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

// The player actor's part: a contact to resolve comes straight back as an add.
class charlists_fuzz_Player : public PLAYER {
public:
    bool ChangeWeapon(std::uint16_t, float) override { return false; }
    BYTE GetCurrentMotionKind() const override { return 0; }
    std::uint32_t GetActorId() const override { return 1; }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        FUZZ_CHECK(code == charlists::MsgResolveContact && size == 8 && data);
        std::int32_t block[2];
        std::memcpy(block, data, sizeof block);
        FUZZ_CHECK(block[0] >= 0 && block[0] < charlists::ContactListCount && block[1] >= 0);
        if (lists) lists->Add(static_cast<std::uint32_t>(block[0]), block[1]);
        return 1;
    }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    CS_CONTACTLISTS* lists = nullptr;
};

std::vector<std::uint8_t> charlists_fuzz_Contacts(HOSTCONTEXT& context, const std::uint8_t* data, std::int32_t size,
                                                  std::int32_t* consumed) {
    charlists_fuzz_Player player;
    CS_CONTACTLISTS lists(&context, &player);
    player.lists = &lists;
    const std::int32_t used = lists.Read(data, size);
    FUZZ_CHECK(used >= 0 && used <= size);
    if (consumed) *consumed = used;
    for (std::uint32_t list = 0; list < charlists::ContactListCount; ++list) {
        const std::int32_t count = lists.Count(list);
        FUZZ_CHECK(count >= 0 && count <= (list == 0 ? charlists::TeamLimit : charlists::ContactCapacity));
        std::set<std::int32_t> seen;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t id = lists.Get(list, static_cast<std::uint32_t>(i));
            FUZZ_CHECK(id > 0 && seen.insert(id).second);
        }
        for (std::uint32_t past = static_cast<std::uint32_t>(count); past < 256; ++past)
            FUZZ_CHECK(lists.Get(list, past) == 0);
    }
    std::vector<std::uint8_t> out(2 + 4 + 4 * 4 * charlists::ContactCapacity);
    const std::int32_t written = lists.Write(out.data(), static_cast<std::int32_t>(out.size()));
    FUZZ_CHECK(written >= 6);
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::vector<std::uint8_t> charlists_fuzz_Respawns(HOSTCONTEXT& context, const std::uint8_t* data, std::int32_t size,
                                                  bool sort) {
    CS_RESPAWNPOINTS points(&context);
    const std::int32_t used = points.Read(data, size);
    FUZZ_CHECK(used >= 0 && used <= size);
    FUZZ_CHECK(points.Count() <= 3);  // the offered rows
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (std::int32_t i = 0; i < points.Count(); ++i) {
        const auto at = static_cast<std::uint16_t>(i);
        FUZZ_CHECK(seen.insert({points.GetWorld(at), points.GetStation(at)}).second);
        FUZZ_CHECK(!(points.GetWorld(at) == 1 && points.GetStation(at) == 1));
    }
    if (sort) points.SortByName();
    FUZZ_CHECK(static_cast<std::size_t>(points.Count()) == seen.size());
    std::vector<std::uint8_t> out(3 + 4 * 3);
    const std::int32_t written = points.Write(out.data(), static_cast<std::int32_t>(out.size()));
    FUZZ_CHECK(written == 3 + 4 * points.Count());
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 70000) return 0;
    charlists_fuzz_Install();
    HOSTCONTEXT context{};
    const auto rest = static_cast<std::int32_t>(size - 1);
    const std::int32_t split = std::min<std::int32_t>(rest, data[0] * 4);
    const std::uint8_t* body = data + 1;

    std::int32_t consumed = 0;
    const std::vector<std::uint8_t> contacts = charlists_fuzz_Contacts(context, body, split, &consumed);
    FUZZ_CHECK(charlists_fuzz_Contacts(context, contacts.data(), static_cast<std::int32_t>(contacts.size()),
                                       &consumed) == contacts);
    FUZZ_CHECK(consumed == static_cast<std::int32_t>(contacts.size()));

    const std::vector<std::uint8_t> respawns = charlists_fuzz_Respawns(context, body + split, rest - split, true);
    FUZZ_CHECK(charlists_fuzz_Respawns(context, respawns.data(), static_cast<std::int32_t>(respawns.size()), false) ==
               respawns);
    return 0;
}
