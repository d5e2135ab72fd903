/*
 * Turns a bullet spawn record into SHOT arguments and builds actors that are a SHOT and a STANDIN
 * at once, the second given a copy of the raw record. The bullet class decodes first, in its
 * initializer list, so a refused record throws before the RECORDEDSHOT part is built.
 */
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

// POISONSHOT passes 11 and gets 11 whatever its record says; only -1 lets the record's id through.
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

// Without a time the STANDIN part gets an empty creationTime, and this constructor sets neither
// the record flags nor the clock.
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
