#include "worldactor/shot/shots.h"

#include "host/exception.h"

namespace {

STANDINARGS shots_Args(HOSTCONTEXT* context, STANDINRECORD record, std::optional<float> time) {
    STANDINARGS args;
    args.context = context;
    args.record.emplace(record.begin(), record.end());
    args.creationTime = time;
    return args;
}

std::uint16_t shots_ShotId(std::int32_t fixed, std::uint16_t fromRecord) {
    return fixed == RECORDEDSHOT_FromRecord ? fromRecord : static_cast<std::uint16_t>(fixed);
}

[[noreturn]] void shots_Corrupt(STANDINRECORD record) {
    throw EXCEPTION("SHOT : corrupt spawn record (%d bytes)", static_cast<int>(record.size()));
}

}  // namespace

RECORDEDSHOT::RECORDEDSHOT(const char* name, HOSTCONTEXT* context, const RECORDEDSHOTARGS& shot, STANDINRECORD record,
                           float time)
    : SHOT(context, shot.shotId, shot.factor, shot.damageId, shot.weaponId),
      STANDIN(name, shots_Args(context, record, time)) {
    position = shot.position;
    SetRecordFlags(shot.freeShot, shot.secondFlag);
    SetClock(time);
}

RECORDEDSHOT::RECORDEDSHOT(const char* name, HOSTCONTEXT* context, const RECORDEDSHOTARGS& shot, STANDINRECORD record)
    : SHOT(context, shot.shotId, shot.factor, shot.damageId, shot.weaponId),
      STANDIN(name, shots_Args(context, record, std::nullopt)) {
    position = shot.position;
}

RECORDEDBULLETSHOT::RECORDEDBULLETSHOT(const char* name, std::int32_t shotId, HOSTCONTEXT* context,
                                       STANDINRECORD record, float time)
    : RECORDEDSHOT(name, context, Read(shotId, record), record, time) {}

RECORDEDSHOTARGS RECORDEDBULLETSHOT::Read(std::int32_t shotId, STANDINRECORD record) {
    SHOTBULLETRECORD in;
    if (!ReadShotRecord(record, &in)) shots_Corrupt(record);
    RECORDEDSHOTARGS out;
    out.shotId = shots_ShotId(shotId, in.shotId);
    out.factor = in.factor;
    out.damageId = in.damageId;
    out.weaponId = in.weaponId;
    out.position = in.start;
    out.freeShot = in.freeShot;
    out.secondFlag = in.secondFlag;
    return out;
}

RECORDEDFIELDSHOT::RECORDEDFIELDSHOT(const char* name, std::int32_t shotId, HOSTCONTEXT* context,
                                     STANDINRECORD record)
    : RECORDEDSHOT(name, context, Read(shotId, record), record) {}

RECORDEDSHOTARGS RECORDEDFIELDSHOT::Read(std::int32_t shotId, STANDINRECORD record) {
    RECORDEDSHOTARGS out;
    SHOTFIELDRECORD spawn;
    if (ReadShotRecord(record, &spawn)) {
        out.shotId = shots_ShotId(shotId, spawn.shotId);
        out.factor = spawn.factor;
        out.weaponId = spawn.weaponId;
        out.position = spawn.position;
        return out;
    }
    // The state form: factor x 64 in byte 12, weapon id at 15, the custom form's shot id at 17.
    if (record.size() != 17 && record.size() != 23) shots_Corrupt(record);
    const auto u8 = [&](std::size_t at) { return static_cast<std::uint8_t>(record[at]); };
    out.factor = static_cast<float>(u8(12)) / 64.0f;
    out.weaponId = static_cast<std::uint16_t>(u8(15) | u8(16) << 8);
    out.shotId = shots_ShotId(shotId, record.size() == 23 ? static_cast<std::uint16_t>(u8(17) | u8(18) << 8) : 0);
    return out;
}
