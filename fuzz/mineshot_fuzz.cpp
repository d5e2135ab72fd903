// The mines' records as they come from another machine: the first byte picks the mine
// kind, whether this machine is the authority, and whether the rest is a record the
// world-actor factory builds a mine from or an update message for a placed mine. The
// spawn record is taken only at 40 bytes with finite values, the state record only at 12;
// an update is read only from a type-17 message by a copy, never past its 12 bytes, and
// leaves a mine whose state is finite and writes back what it read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "worldactor/shot/mineshots.h"

namespace {

void mineshot_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Shots.csv",
                        "EntryId,Enabled,DamageId,Mass,Radius,Speed,HitSoundId,FrameFx,HitFx,DynamicLightRed,"
                        "DynamicLightGreen,DynamicLightBlue,DynamicLightSize,Type,CustomType,HitFlags\n"
                        "10,1,1,100,200,0,0,,,0,0,0,0,0,0,0\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::uint32_t mineshot_fuzz_Kinds[] = {LASERMINE::TypeId, MOVEMENTMINE::TypeId, TIMEMINE::TypeId};

bool mineshot_fuzz_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

void mineshot_fuzz_CheckSound(const MINESHOT& mine) {
    FUZZ_CHECK(mineshot_fuzz_Finite(mine.GetPosition()));
    FUZZ_CHECK(mineshot_fuzz_Finite(mine.GetOrientation()));
    FUZZ_CHECK(std::isfinite(mine.GetArmTimer()));
    FUZZ_CHECK(mine.GetArmTimer() >= 0.0f && mine.GetArmTimer() <= 25.5f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    mineshot_fuzz_Install();
    const std::uint32_t typeId = mineshot_fuzz_Kinds[(data[0] & 0x3) % 3];
    const bool authority = (data[0] & 0x80) != 0;
    const bool asRecord = (data[0] & 0x40) != 0;
    HOSTCONTEXT context{};
    context.isClient = authority ? 0 : 1;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);

    if (asRecord) {
        // The readers and the factory agree on what makes a mine.
        MINESPAWNRECORD spawn;
        const bool spawnForm = ReadMineRecord(rest, &spawn);
        FUZZ_CHECK(!spawnForm || rest.size() == MINESPAWNRECORD::Size);
        if (spawnForm) {
            FUZZ_CHECK(mineshot_fuzz_Finite(spawn.position) && mineshot_fuzz_Finite(spawn.orientation));
            const std::vector<std::byte> again = WriteMineRecord(spawn);
            MINESPAWNRECORD back;
            FUZZ_CHECK(ReadMineRecord(again, &back));
            FUZZ_CHECK(std::memcmp(&back.position, &spawn.position, sizeof back.position) == 0);
            FUZZ_CHECK(back.weaponId == spawn.weaponId);
        }
        std::unique_ptr<COMPONENT> made(CreateWorldActor(&context, 3, typeId, 0x80000405u,
                                                         static_cast<std::int32_t>(rest.size()),
                                                         rest.empty() ? nullptr : rest.data(), 2.0f));
        const bool expected = spawnForm || rest.size() == MINESTATERECORD::Size;
        FUZZ_CHECK((made != nullptr) == expected);
        if (auto* mine = dynamic_cast<MINESHOT*>(made.get())) {
            mineshot_fuzz_CheckSound(*mine);
            FUZZ_CHECK(mine->GetClassId() == typeId);
            mine->Update(0.0f, 0.5f);
            mineshot_fuzz_CheckSound(*mine);
        }
        return 0;
    }

    MINESPAWNRECORD placed;
    placed.position = {1, 2, 3};
    placed.orientation = {10, 20, 30};
    placed.factor = 1.5f;
    placed.weaponId = 7;
    const std::vector<std::byte> record = WriteMineRecord(placed);
    std::unique_ptr<COMPONENT> made(
        CreateWorldActor(&context, 3, typeId, 0x80000405u, static_cast<std::int32_t>(record.size()), record.data(), 1.0f));
    auto* mine = dynamic_cast<MINESHOT*>(made.get());
    FUZZ_CHECK(mine != nullptr);
    const kvVector3 before = mine->GetPosition();

    std::vector<BYTE> bytes(data + 1, data + size);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), 0};
    FUZZ_CHECK(mine->OnUpdateMessage(&message));
    mineshot_fuzz_CheckSound(*mine);
    const bool read = !authority && bytes.size() >= 6 + 6 && bytes[0] == 17;
    if (!read) FUZZ_CHECK(std::memcmp(&before, &mine->GetPosition(), sizeof before) == 0);

    // What the mine writes reads back to its state.
    BYTE out[61] = {};
    FUZZ_CHECK(mine->WriteState(out, static_cast<std::int32_t>(sizeof out)) == 12);
    MINESTATERECORD back;
    FUZZ_CHECK(ReadMineState(out, 12, &back) == 12);
    FUZZ_CHECK(back.weaponId == 7);
    if (read) {
        MINESTATERECORD sent;
        FUZZ_CHECK(ReadMineState(bytes.data() + 6, static_cast<std::int32_t>(bytes.size() - 6), &sent) >= 6);
        FUZZ_CHECK(back.position.X == sent.position.X && back.position.Y == sent.position.Y &&
                   back.position.Z == sent.position.Z);
    }
    mine->Update(0.0f, 0.25f);
    mineshot_fuzz_CheckSound(*mine);
    return 0;
}
