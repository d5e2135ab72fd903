// A placed static actor for the furnishing tools' tests, until the world's own static
// actor answers: made from the 68-byte placed-actor record (or set by the test), it
// answers message 74 kind 1 (28 bytes: model, world model, orientation, valid) and kind 4
// (8 bytes: the removal value) for their exact sizes only, and counts what it was asked.
// Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/weapon/actorplacement.h"

namespace testsupport {

class PlacedStaticActor : public BASEWORLDACTOR {
public:
    PlacedStaticActor(HOSTCONTEXT* context, std::uint32_t id, const PLACEDACTORRECORD& record)
        : BASEWORLDACTOR(context), record(record) {
        SetId(id);
        position = this->record.position;
    }
    // From the record's bytes; an unreadable record leaves a zero record and the actor
    // not valid.
    PlacedStaticActor(HOSTCONTEXT* context, std::uint32_t id, std::span<const std::byte> bytes)
        : BASEWORLDACTOR(context) {
        SetId(id);
        valid = ReadPlacedActorRecord(bytes, &record);
        position = this->record.position;
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != StaticActorQuery::Code || !data || size < 2) return BASEWORLDACTOR::ProcessMessage(code, size, data);
        std::uint16_t kind = 0;
        std::memcpy(&kind, data, sizeof kind);
        if (kind == StaticActorQuery::KindInfo && size == StaticActorQuery::InfoSize) {
            ++infoAsked;
            STATICACTORINFO info;
            info.modelId = record.modelId;
            info.worldModelId = record.worldModelId;
            info.angles = record.angles;
            info.valid = valid ? 1 : 0;
            std::memcpy(data, &info, sizeof info);
            return 1;
        }
        if (kind == StaticActorQuery::KindRemovable && size == StaticActorQuery::RemovableSize) {
            ++removableAsked;
            if (!answersRemovable) return 0;
            STATICACTORREMOVABLE answer;
            answer.value = removableValue;
            std::memcpy(data, &answer, sizeof answer);
            return 1;
        }
        return 0;
    }

    PLACEDACTORRECORD record;
    bool valid = true;
    bool answersRemovable = true;
    std::int32_t removableValue = 0;
    int infoAsked = 0;
    int removableAsked = 0;
};

}  // namespace testsupport
