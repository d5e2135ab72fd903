// Engine actors made from actor definitions. A stand-in: the actor subsystem's own work
// replaces the insides (bodies, poses, the mesh cache); these actors draw nothing.
#pragma once

struct kvActor_Def;
struct kvEngine;
struct kvWorld;
struct kvCamera;

struct kvActor {
    kvActor_Def* Def;  // not owned
};

// Null for a null definition.
kvActor* kvActor_Create(kvActor_Def* Def);
// False when a part is missing; draws nothing yet.
bool kvActor_RenderImmediate(kvActor* Actor, kvEngine* Engine, kvWorld* World, kvCamera* Camera);
void kvActor_Destroy(kvActor* Actor);  // null is ignored
