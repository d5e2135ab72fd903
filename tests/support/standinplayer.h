// What the client tests and fuzz targets give the clients as a player of their own: a
// controlled player that takes every message and does nothing, to be given the checks
// or records a test needs, and the creator record that makes one type of player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "worldactor/player/ctrlactor.h"

namespace testsupport {

class QuietCtrlPlayer : public BASEWORLDACTOR, public CTRLACTOR {
public:
    explicit QuietCtrlPlayer(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}

    // Also the CTRLACTOR query.
    void* QueryInterface(std::uint32_t kind) override {
        if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
        return BASEWORLDACTOR::QueryInterface(kind);
    }
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t, void*) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
};

// Makes a Player from its context alone and gives it the id asked for.
template <class Player>
COMPONENT* MakeWithId(HOSTCONTEXT* context, std::uint32_t id, std::int32_t, const std::byte*, float) {
    auto* player = new Player(context);
    player->SetId(id);
    return player;
}

using PLAYERMAKER = COMPONENT* (*)(HOSTCONTEXT* context, std::uint32_t id, std::int32_t size,
                                   const std::byte* data, float creationTime);

// The creator of player type TypeId (category 3) alone, made by Make.
template <std::uint32_t TypeId, PLAYERMAKER Make>
CREATORRECORD* PlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = [](HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                        std::int32_t size, const std::byte* data, float time) -> COMPONENT* {
        if (category != 3 || typeId != TypeId) return nullptr;
        return Make(context, id, size, data, time);
    };
    record->listTypeIds = [](std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
        ids = std::make_unique<std::int32_t[]>(1);
        ids[0] = static_cast<std::int32_t>(TypeId);
        count = 1;
        return true;
    };
    return record;
}

}  // namespace testsupport
