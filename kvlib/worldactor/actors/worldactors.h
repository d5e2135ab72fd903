// The world actors, items, spawners and static actors the actor factory makes, and the
// three actor-side world effects. Each records its constructor's arguments until the
// real class lands.
#pragma once

#include <cstdint>
#include <memory>

#include "worldactor/standin.h"

class ACTOROBJECT;
class CS_BASEITEMDATA;

// (context, record, creation time)
KV_STANDIN_WORLDACTOR(GLIDER);
KV_STANDIN_WORLDACTOR(MISCCHARACTER);
KV_STANDIN_WORLDACTOR(WORLDOBJECT);
KV_STANDIN_WORLDACTOR(RESPAWNOBJECT);
KV_STANDIN_WORLDACTOR(DECACTOR);
KV_STANDIN_WORLDACTOR(WORLDITEM_LST);
KV_STANDIN_WORLDACTOR(WORLDITEMCONTAINER_SRV);
KV_STANDIN_WORLDACTOR(WORLDITEMBACKPACK_SRV);
KV_STANDIN_WORLDACTOR(DYNAMICFXCONTROLLER);

// (context, 24-byte record, creation time) and (context, 32-byte record {f32 x, y, z;
// f32 velocity x, y, z; item pointer}, creation time); the second one owns the item.
class WORLDITEM_SRV : public STANDINWORLDACTOR {
public:
    WORLDITEM_SRV(HOSTCONTEXT* context, STANDINRECORD record, float time);
    ~WORLDITEM_SRV() override;
    CS_BASEITEMDATA* GetItem() const { return item; }

private:
    CS_BASEITEMDATA* item = nullptr;
};

// (context, record)
KV_STANDIN_WORLDACTOR(PHYSICSOBJECT);
KV_STANDIN_WORLDACTOR(PHYSICSJOINT);
KV_STANDIN_WORLDACTOR(PHYSICSSYSTEM);
KV_STANDIN_WORLDACTOR(ITEM);
KV_STANDIN_WORLDACTOR(TERMINALACTOR);

// (context, actor id, record, creation time)
KV_STANDIN_WORLDACTOR(DRONEACTOR);
KV_STANDIN_WORLDACTOR(NPCSPAWNPOINT);
KV_STANDIN_WORLDACTOR(NPCGROUPSPAWN);
KV_STANDIN_WORLDACTOR(NPCWAVESPAWN);

// (context, 36- or 68-byte static-actor record, actor id). Until the static actors' own
// behaviour lands, each stands where its record puts it with its model (effects on), so
// players and tools can aim at it, and answers what the furnishing and mining tools ask:
// 74 kind 1 (28 bytes: model, world model, orientation, valid: set for the authority's and
// the mirrored form) and kind 4 (8 bytes: 0, no container contents), and 51 (4 bytes) as a
// dispenser (WorldModels Type 5) whose charges return one per 30 s, up to 3; with UseFlags
// bit 0x10 it answers 31 (its reach, 50), which makes it a target players aim at.
class STATICACTORSTANDIN : public STANDINWORLDACTOR {
public:
    static constexpr std::int32_t DispenserType = 5;
    static constexpr std::int32_t MaxCharges = 3;
    static constexpr float ChargeSeconds = 30.0f;

    STATICACTORSTANDIN(const char* name, HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id, bool placed);
    ~STATICACTORSTANDIN() override;

    void Update(float previousFrameTime, float dt) override;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    std::int32_t GetModelResource() const { return modelResource; }
    std::int32_t GetWorldModelId() const { return worldModelId; }
    std::int32_t GetCharges() const { return charges; }
    const kvVector3& GetAngles() const { return angles; }
    ACTOROBJECT* GetModel() const { return model.get(); }

private:
    bool placed;  // the authority's or the mirrored form: one the tools may take away
    kvVector3 angles{0, 0, 0};
    std::int32_t modelResource = 0;
    std::int32_t modelSection = 0;
    std::int32_t worldModelId = 0;
    float scale = 1.0f;
    std::int32_t type = 0;   // of the WorldModels row, 0 without one
    std::int32_t value = 0;  // of the WorldModels row
    std::uint32_t useFlags = 0;
    std::int32_t charges = 0;
    float chargeTime = 0.0f;
    std::unique_ptr<ACTOROBJECT> model;
};

class STATICACTOR : public STATICACTORSTANDIN {
public:
    STATICACTOR(HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id)
        : STATICACTORSTANDIN("STATICACTOR", context, record, id, false) {}
};
class SRVSTATICACTOR : public STATICACTORSTANDIN {
public:
    SRVSTATICACTOR(HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id)
        : STATICACTORSTANDIN("SRVSTATICACTOR", context, record, id, true) {}
};
class LSTSTATICACTOR : public STATICACTORSTANDIN {
public:
    LSTSTATICACTOR(HOSTCONTEXT* context, STANDINRECORD record, std::uint32_t id)
        : STATICACTORSTANDIN("LSTSTATICACTOR", context, record, id, true) {}
};

// World effects: (context, 16-byte record) and, for the spawner, (context, 40-byte
// record, creation time).
KV_STANDIN_WORLDGFX(GLIDERSYSTEM);
KV_STANDIN_WORLDGFX(MISCCHARSYSTEM);
KV_STANDIN_WORLDGFX(DECACTORSPAWN);
