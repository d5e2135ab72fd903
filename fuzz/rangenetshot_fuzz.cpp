// The range shots' updates as another station sends them: the first byte picks the shot
// class, the rest is the whole update message ([type][u32 id][class][payload]). Whatever
// the message holds, the shot answers it handled, keeps finite values, flies on and
// writes a state record its own reader takes back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/component.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/shot/shotrecords.h"

namespace {

constexpr std::uint32_t rangenetshot_fuzz_Types[] = {9, 15, 19, 34, 213, 219, 221, 223};

// The static local runs its initialiser on the first call only, so later inputs reuse the same
// database. Both table writes come before Def::CreateDatabase, which otherwise would not have
// these shot rows to load.
void rangenetshot_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        std::string shots = "EntryId,Enabled,DamageId,Mass,Radius,Speed,HitSoundId,FrameFx,HitFx,DynamicLightRed,"
                            "DynamicLightGreen,DynamicLightBlue,DynamicLightSize,Type,CustomType,HitFlags\n";
        // Rows 0 to 40 differ only in EntryId. Row 3, the shot used below, has speed 1000, two
        // empty effect names, light size 2 and hit flags 17.
        for (int id = 0; id <= 40; ++id) shots += std::to_string(id) + ",1,1,100,200,1000,0,,,0,0,0,2,0,0,17\n";
        fuzz::WriteFile("definitions/Shots.csv", shots);
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

bool rangenetshot_fuzz_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    rangenetshot_fuzz_Install();
    // The modulo keeps the index inside the eight types: a first byte of 10 gives index 2, type
    // 19.
    const std::uint32_t typeId = rangenetshot_fuzz_Types[data[0] % std::size(rangenetshot_fuzz_Types)];
    // These two types have a 43-byte state record, the others 41 bytes; the flag drives the size
    // checks below.
    const bool custom = typeId == 221 || typeId == 223;
    SHOTRANGESTATERECORD state;
    state.position = {10, 20, 30};
    state.velocity = {0, 0, 100};
    state.yaw = 180.0f;
    state.factor = 1.0f;
    state.shotId = 3;
    const std::vector<std::byte> record = WriteShotRecord(state, custom);

    HOSTCONTEXT context{};
    const std::unique_ptr<COMPONENT> made(CreateWorldActor(&context, 3, typeId, 0xC0000405u,
                                                           static_cast<std::int32_t>(record.size()), record.data(),
                                                           1.0f));
    // The cast yields null when the factory made nothing or another class. The pointer only
    // borrows; made keeps ownership.
    auto* shot = dynamic_cast<RANGENETSHOT*>(made.get());
    FUZZ_CHECK(shot != nullptr);

    // A copy, since the input is const and the message takes writable bytes. An input of one byte
    // sends an empty message with a null pointer.
    std::vector<BYTE> bytes(data + 1, data + size);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), 3};
    const kvVector3 before = shot->GetPosition();
    FUZZ_CHECK(shot->OnUpdateMessage(&message));
    FUZZ_CHECK(rangenetshot_fuzz_Finite(shot->GetPosition()));
    kvVector3 velocity{0, 0, 0};
    shot->GetVelocity(&velocity);
    FUZZ_CHECK(rangenetshot_fuzz_Finite(velocity));
    // A short or refused update leaves the shot where it was.
    kvVector3 p, v, o;
    // The 6 bytes are type, 32-bit id and class, so a whole message needs 47 bytes, or 49 for a
    // custom shot. The size test stands first so that bytes[0] is not read from an empty message.
    // p, v and o are compared only when this holds.
    const bool read = bytes.size() >= 6 + (custom ? 43u : 41u) && bytes[0] == 17 &&
                      ReadRangeShotState(bytes.data() + 6, static_cast<std::int32_t>(bytes.size() - 6), &p, &v, &o);
    if (!read) {
        FUZZ_CHECK(shot->GetPosition().X == before.X && shot->GetPosition().Z == before.Z);
    } else {
        FUZZ_CHECK(shot->GetPosition().X == p.X && shot->GetPosition().Y == p.Y);
    }

    BYTE out[64];
    const std::int32_t written = shot->WriteState(out, sizeof out);
    FUZZ_CHECK(written == static_cast<std::int32_t>(custom ? 43 : 41));
    // The reader answers 41 for the 43-byte custom record too. It overwrites p, which is then
    // compared with the shot's present position.
    FUZZ_CHECK(ReadRangeShotState(out, written, &p, &v, &o) == 41);
    FUZZ_CHECK(p.X == shot->GetPosition().X && p.Y == shot->GetPosition().Y && p.Z == shot->GetPosition().Z);

    // Without a world nothing is hit; every frame ends.
    for (int frame = 0; frame < 3 && !shot->IsFinished(); ++frame) {
        // The clock is asked again for each call, so PreRender gets the time as Update left it.
        shot->Update(shot->GetClock(), 0.1f);
        shot->PreRender(shot->GetClock(), 0.1f);
    }
    return 0;
}
