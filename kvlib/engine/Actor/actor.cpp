// Stand-in insides: the actor subsystem's own work replaces them.
#include "engine/Actor/actor.h"

#include <new>

kvActor* kvActor_Create(kvActor_Def* Def) {
    if (!Def) return nullptr;
    kvActor* actor = new (std::nothrow) kvActor{};
    if (actor) actor->Def = Def;
    return actor;
}

bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera) {
    return Actor && Engine && World && Camera;
}

void kvActor_Destroy(kvActor* Actor) { delete Actor; }
