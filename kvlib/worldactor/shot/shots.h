// The shot classes the actor factory makes whose families have not landed yet: the poison
// shot and the mines (the bullets are in bulletshot.h, the creature shots in
// creatureshots.h, the curve shots in curveshot.h, the range net shots in rangenetshot.h,
// the field shots in fieldshot.h, the beams in streamshot.h). The poison shot is a real SHOT
// made from its record (its Shots row looked up, its light made, its trace available) that
// also records its constructor's arguments; the mines only record theirs.
#pragma once

#include <cstdint>

#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"
#include "worldactor/standin.h"

// A class's fixed shot id, or the record's (the custom kinds).
constexpr std::int32_t RECORDEDSHOT_FromRecord = -1;

// The SHOT arguments a record gives.
struct RECORDEDSHOTARGS {
    std::uint16_t shotId = 0;
    float factor = 0.0f;
    std::uint16_t damageId = 0;
    std::uint16_t weaponId = 0;
    kvVector3 position{0, 0, 0};
    BYTE freeShot = 0;
    BYTE secondFlag = 0;
};

class RECORDEDSHOT : public SHOT, public STANDIN {
public:
    RECORDEDSHOT(const char* name, HOSTCONTEXT* context, const RECORDEDSHOTARGS& shot, STANDINRECORD record,
                 float time);
    RECORDEDSHOT(const char* name, HOSTCONTEXT* context, const RECORDEDSHOTARGS& shot, STANDINRECORD record);
};

// (context, 48- or 52-byte bullet record, creation time)
class RECORDEDBULLETSHOT : public RECORDEDSHOT {
public:
    RECORDEDBULLETSHOT(const char* name, std::int32_t shotId, HOSTCONTEXT* context, STANDINRECORD record, float time);
    // Throws EXCEPTION for a record the bullet reader refuses.
    static RECORDEDSHOTARGS Read(std::int32_t shotId, STANDINRECORD record);
};

#define KV_STANDIN_SHOT(NAME, BASE, SHOTID)                                               \
    class NAME : public BASE {                                                           \
    public:                                                                              \
        template <class... Args>                                                         \
        explicit NAME(Args&&... args) : BASE(#NAME, SHOTID, std::forward<Args>(args)...) {} \
    }

KV_STANDIN_SHOT(POISONSHOT, RECORDEDBULLETSHOT, 11);

// (context, 40- or 12-byte record, creation time)
KV_STANDIN_WORLDACTOR(LASERMINE);
KV_STANDIN_WORLDACTOR(MOVEMENTMINE);
KV_STANDIN_WORLDACTOR(TIMEMINE);
