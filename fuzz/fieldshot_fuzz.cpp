// A field shot's update messages as they come from another station: the first byte picks
// the field class (and whether this machine is the authority), the rest is the whole
// message. A mirrored field takes the state only from a type-17 message whose state
// record is long enough for its class and whose position is finite, and then holds what
// the record says; anything else leaves it as it was, and the authority takes nothing
// from another station. What a field writes of its state reads back to the same state.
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
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/shot/shotrecords.h"

namespace {

void fieldshot_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        std::string shots = "EntryId,Enabled,DamageId,Mass,Radius,Speed,HitSoundId,FrameFx,HitFx,DynamicLightRed,"
                            "DynamicLightGreen,DynamicLightBlue,DynamicLightSize,Type,CustomType,HitFlags\n";
        for (int id = 16; id <= 20; ++id) shots += std::to_string(id) + ",1,1,10,100,0,0,,,0,0,0,0,0,0,0\n";
        shots += "60,1,1,10,100,0,0,fx,,0,0,0,0,4,222,0\n";
        fuzz::WriteFile("definitions/Shots.csv", shots);
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

std::unique_ptr<FIELDSHOT> fieldshot_fuzz_Make(HOSTCONTEXT* context, int kind) {
    SHOTFIELDRECORD record;
    record.position = {1, 2, 3};
    record.factor = 1.5f;
    record.scale = 2.0f;
    record.lifetime = 9.0f;
    record.weaponId = 7;
    record.shotId = 60;
    record.boundActorId = 5;
    const std::vector<std::byte> spawn = WriteShotRecord(record, kind == 5);
    const SHOTRECORDBYTES bytes(spawn);
    switch (kind) {
    case 0: return std::make_unique<POISONFIELDSHOT>(context, bytes);
    case 1: return std::make_unique<STUNFIELDSHOT>(context, bytes);
    case 2: return std::make_unique<EARTHQUAKESHOT>(context, bytes);
    case 3: return std::make_unique<METEORSTORMSHOT>(context, bytes);
    case 4: return std::make_unique<FIREFIELDSHOT>(context, bytes);
    default: return std::make_unique<CUSTOMFIELDSHOT>(context, bytes);
    }
}

struct fieldshot_fuzz_State {
    kvVector3 position;
    float factor, scale, lifetime;
    bool operator==(const fieldshot_fuzz_State& o) const {
        return std::memcmp(&position, &o.position, sizeof position) == 0 && factor == o.factor && scale == o.scale &&
               lifetime == o.lifetime;
    }
};

fieldshot_fuzz_State fieldshot_fuzz_Of(const FIELDSHOT& field) {
    return {field.GetPosition(), field.GetStateFactor(), field.GetFieldScale(), field.GetLifetime()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fieldshot_fuzz_Install();
    const int kind = (data[0] & 0x7F) % 6;
    const bool authority = (data[0] & 0x80) != 0;
    HOSTCONTEXT context{};
    context.isClient = authority ? 0 : 1;
    const std::unique_ptr<FIELDSHOT> field = fieldshot_fuzz_Make(&context, kind);
    const fieldshot_fuzz_State before = fieldshot_fuzz_Of(*field);

    std::vector<BYTE> bytes(data + 1, data + size);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), 0};
    FUZZ_CHECK(field->OnUpdateMessage(&message));

    const std::size_t need = 6 + (kind == 5 ? SHOTFIELDSTATERECORD::CustomSize : SHOTFIELDSTATERECORD::Size);
    SHOTFIELDSTATERECORD state;
    const bool readable =
        !authority && bytes.size() >= need && bytes[0] == 17 &&
        ReadShotRecord(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()) + 6,
                                                  SHOTFIELDSTATERECORD::Size),
                       &state);
    const fieldshot_fuzz_State after = fieldshot_fuzz_Of(*field);
    if (readable) {
        FUZZ_CHECK((after == fieldshot_fuzz_State{state.position, state.factor, state.scale, state.lifetime}));
    } else {
        FUZZ_CHECK(after == before);
    }
    FUZZ_CHECK(std::isfinite(after.position.X) && std::isfinite(after.position.Y) && std::isfinite(after.position.Z));

    // What the field writes reads back to its state, as far as the bytes carry it.
    BYTE out[64] = {};
    const std::int32_t written = field->WriteState(out, static_cast<std::int32_t>(sizeof out));
    FUZZ_CHECK(written == static_cast<std::int32_t>(kind == 5 ? 23 : 17));
    SHOTFIELDSTATERECORD back;
    FUZZ_CHECK(ReadShotRecord(std::span<const std::byte>(reinterpret_cast<const std::byte*>(out),
                                                         static_cast<std::size_t>(written)),
                              &back));
    FUZZ_CHECK(std::memcmp(&back.position, &after.position, sizeof back.position) == 0);
    if (readable) {
        FUZZ_CHECK(back.factor == after.factor && back.scale == after.scale && back.lifetime == after.lifetime);
    }
    FUZZ_CHECK(back.weaponId == 7);

    // A step without a world only counts down.
    field->Update(0.0f, 0.25f);
    FUZZ_CHECK(field->GetLifetime() <= after.lifetime);
    return 0;
}
