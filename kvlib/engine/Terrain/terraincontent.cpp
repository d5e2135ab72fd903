// Skeleton: content placement is being built.
#include "engine/Terrain/terrain.h"

std::int32_t kvTerrain_AddActorContent(kvTerrain*, const kvTerrain_ActorContent*) { return 0; }
std::int32_t kvTerrain_AddSpriteContent(kvTerrain*, const kvTerrain_SpriteContent*) { return 0; }
std::int32_t kvTerrain_AddWorldContent(kvTerrain*, kvTerrain_WorldContent*) { return 1; }
void kvTerrain_RemoveContent(kvTerrain*, const void*) {}
void kvTerrain_RenderNodeContent(kvTerrain*, kvTerrain_Node*, kvCamera*, const kvFrustum*) {}
void kvTerrain_ContentDestroy(kvTerrain*, kvTerrain_QuadTree*) {}
kvTerrain_WorldContent* kvTerrain_FindWorldContentAt(kvTerrain*, const kvVector3*) { return nullptr; }
void kvTerrain_SetSkipWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content) {
    if (Terrain) Terrain->SkipWorld = Content;
}
void kvTerrain_SetAttachedWorldCamera(kvTerrain*, kvCamera*, kvTerrain_WorldContent*) {}
kvWorld* kvTerrain_GetWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content) {
    if (Content) return Content->World;
    return Terrain ? Terrain->World : nullptr;
}
void kvTerrain_SetFog(kvTerrain*, std::int32_t, std::uint32_t, float, float) {}
void kvTerrain_SetLightStyle(kvTerrain*, std::int32_t, const char*) {}
kvWorld* kvTerrain_FindModelWorld(kvTerrain*, const kvWorld_Model*) { return nullptr; }
std::int32_t kvTerrain_GetModelContentTransform(kvTerrain*, const kvWorld_Model*, kvTransform*, kvVector3*) {
    return 0;
}
