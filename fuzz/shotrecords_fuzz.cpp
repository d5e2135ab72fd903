// The shot spawn records as the world-actor factory receives them from a weapon or from
// another machine's update: two bytes pick the shot class (an index into the shot type
// ids), the rest is the record at whatever size it came. The factory makes a shot only
// from a record of the class's exact sizes whose floats are finite (for the fields their
// spawn and their state forms), and the shot carries what the record says; each reader
// takes its exact sizes only, and what it reads it writes back unchanged but for the
// reserved bytes. A bullet or a curve shot made so flies a few frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/component.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/curveshot.h"
#include "worldactor/shot/mineshots.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

namespace {

constexpr std::uint32_t shotrecords_fuzz_Types[] = {9,   10,  15,  16,  17,  18,  19,  30,  34,  35,  50,
                                                    51,  213, 214, 215, 216, 217, 218, 219, 220, 221, 222,
                                                    223, 512, 519, 520, 521, 522, 523, 524, 525, 526, 527,
                                                    528, 529, 530, 531, 532, 533, 534, 537};

void shotrecords_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        // The fixed shot ids and a few a custom record may name.
        std::string shots = "EntryId,Enabled,DamageId,Mass,Radius,Speed,HitSoundId,FrameFx,HitFx,DynamicLightRed,"
                            "DynamicLightGreen,DynamicLightBlue,DynamicLightSize,Type,CustomType,HitFlags\n";
        for (int id = 0; id <= 40; ++id) shots += std::to_string(id) + ",1,1,10,0,6000,0,,,0,0,0,2,0,0,16\n";
        fuzz::WriteFile("definitions/Shots.csv", shots);
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

// The bytes the reader does not read.
bool shotrecords_fuzz_Reserved(SHOTRECORDKIND kind, std::size_t size, std::size_t at) {
    switch (kind) {
    case SHOTRECORDKIND::Bullet:
        return at == 2 || at == 3 || (at >= 33 && at < 36) || at >= 50;
    case SHOTRECORDKIND::Range:
        return size == 52 || size == 56 ? at == 2 || at == 3 || at >= 54 : false;
    case SHOTRECORDKIND::Field:
        return at < 4 || (size == 32 && at >= 30);
    case SHOTRECORDKIND::None:
        return true;
    }
    return true;
}

template <class Record>
bool shotrecords_fuzz_RoundTrip(SHOTRECORDBYTES bytes, SHOTRECORDKIND kind, std::size_t custom) {
    Record record;
    if (!ReadShotRecord(bytes, &record)) return false;
    const std::vector<std::byte> back = WriteShotRecord(record, bytes.size() == custom);
    FUZZ_CHECK(back.size() == bytes.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Every byte of the field state record is read.
        const bool reserved =
            !std::is_same_v<Record, SHOTFIELDSTATERECORD> && shotrecords_fuzz_Reserved(kind, bytes.size(), i);
        if (reserved)
            FUZZ_CHECK(back[i] == std::byte{0});
        else
            FUZZ_CHECK(back[i] == bytes[i]);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    shotrecords_fuzz_Install();
    const std::size_t pick = (data[0] | data[1] << 8) % std::size(shotrecords_fuzz_Types);
    const std::uint32_t typeId = shotrecords_fuzz_Types[pick];
    const std::vector<std::byte> record(reinterpret_cast<const std::byte*>(data) + 2,
                                        reinterpret_cast<const std::byte*>(data) + size);
    const SHOTRECORDBYTES bytes(record);

    const bool bullet = shotrecords_fuzz_RoundTrip<SHOTBULLETRECORD>(bytes, SHOTRECORDKIND::Bullet, 52);
    const bool state = shotrecords_fuzz_RoundTrip<SHOTRANGESTATERECORD>(bytes, SHOTRECORDKIND::Range, 43);
    const bool launch = shotrecords_fuzz_RoundTrip<SHOTRANGELAUNCHRECORD>(bytes, SHOTRECORDKIND::Range, 56);
    const bool field = shotrecords_fuzz_RoundTrip<SHOTFIELDRECORD>(bytes, SHOTRECORDKIND::Field, 36);
    const bool fieldState = shotrecords_fuzz_RoundTrip<SHOTFIELDSTATERECORD>(bytes, SHOTRECORDKIND::Field, 23);
    const SHOTRECORDKIND kind = ShotRecordKindOf(typeId);
    const bool sound = kind == SHOTRECORDKIND::Bullet  ? bullet
                       : kind == SHOTRECORDKIND::Range ? state || launch
                       : kind == SHOTRECORDKIND::Field ? field || fieldState
                                                       : true;
    FUZZ_CHECK(CheckShotSpawnRecord(typeId, bytes) == sound);

    HOSTCONTEXT context{};
    const std::unique_ptr<COMPONENT> made(CreateWorldActor(&context, 3, typeId, 0xC0000405u,
                                                           static_cast<std::int32_t>(record.size()),
                                                           record.empty() ? nullptr : record.data(), 1.0f));
    if (!made) return 0;
    FUZZ_CHECK(sound);
    if (const auto* shot = dynamic_cast<const SHOT*>(made.get())) {
        // Fields and mines the authority made from their spawn record carry bit 0.
        MINESPAWNRECORD mineSpawn;
        const bool mineSpawnForm = dynamic_cast<const MINESHOT*>(shot) && ReadMineRecord(bytes, &mineSpawn);
        FUZZ_CHECK(shot->GetTypeMask() ==
                   (SHOT::ShotTypeMask | ((kind == SHOTRECORDKIND::Field && field) || mineSpawnForm ? 1 : 0)));
        FUZZ_CHECK(FindShotDef(shot->GetShotId()) != nullptr);
        SHOTBULLETRECORD b;
        if (kind == SHOTRECORDKIND::Bullet && ReadShotRecord(bytes, &b)) {
            FUZZ_CHECK(shot->GetWeaponId() == b.weaponId);
            FUZZ_CHECK(shot->GetDamageFactor() == b.factor);
            FUZZ_CHECK(shot->GetDamageId() == (b.damageId ? b.damageId : 1));
        }
    }
    // A bullet flies a few frames on its own: without a world nothing is hit, the clock
    // covers each frame, and it ends when its range is used up.
    if (auto* flying = dynamic_cast<BULLETSHOT*>(made.get())) {
        for (int frame = 0; frame < 4 && !flying->IsFinished(); ++frame) {
            const float clock = flying->GetClock();
            const float range = flying->GetRange();
            flying->Update(clock, 0.5f);
            flying->PreRender(clock, 0.5f);
            if (flying->IsFinished()) break;
            FUZZ_CHECK(std::fabs(flying->GetClock() - (clock + 0.5f)) <= 0.01f + std::fabs(clock) * 1e-5f);
            FUZZ_CHECK(!(flying->GetRange() > range));
        }
    }
    // A curve shot follows its arc a frame late and is gone once past a quarter beyond its
    // end; one whose rate is no number above 0 goes in its first step.
    if (auto* lobbed = dynamic_cast<CURVESHOT*>(made.get())) {
        const float rate = lobbed->GetArcRate();
        const bool flies = rate > 0.0f && std::isfinite(rate);
        for (int frame = 0; frame < 4 && !lobbed->IsFinished(); ++frame) {
            const float flown = lobbed->GetElapsed();
            const kvVector3 next = lobbed->ArcPoint(flown);
            lobbed->Update(lobbed->GetClock(), 0.5f);
            lobbed->PreRender(lobbed->GetClock(), 0.5f);
            if (!flies) {
                FUZZ_CHECK(lobbed->IsFinished());
                break;
            }
            const kvVector3& at = lobbed->GetPosition();
            FUZZ_CHECK(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z));
            FUZZ_CHECK(at.X == next.X && at.Y == next.Y && at.Z == next.Z);
            FUZZ_CHECK(lobbed->GetElapsed() == flown + 0.5f);
            FUZZ_CHECK(lobbed->IsFinished() == (rate * lobbed->GetElapsed() > CURVESHOT::EndParameter));
        }
    }
    return 0;
}
