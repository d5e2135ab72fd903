// The world actors, items, spawners and static actors the actor factory makes, and the
// three actor-side world effects. Each records its constructor's arguments until the
// real class lands.
#pragma once

#include "worldactor/standin.h"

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

// (context, 36- or 68-byte static-actor record, actor id)
KV_STANDIN_WORLDACTOR(STATICACTOR);
KV_STANDIN_WORLDACTOR(SRVSTATICACTOR);
KV_STANDIN_WORLDACTOR(LSTSTATICACTOR);

// World effects: (context, 16-byte record) and, for the spawner, (context, 40-byte
// record, creation time).
KV_STANDIN_WORLDGFX(GLIDERSYSTEM);
KV_STANDIN_WORLDGFX(MISCCHARSYSTEM);
KV_STANDIN_WORLDGFX(DECACTORSPAWN);
