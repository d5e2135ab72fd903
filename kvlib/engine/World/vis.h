// Visibility of a world from its camera: the potentially visible set of the camera's
// leaf narrowed by the area portals that doors open, marked as visibility-frame numbers.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvCamera;
struct kvEngine;
struct kvFrustum;
struct kvWorld;
struct KBSP_Data;
struct WorldLeafRecord;

// Recomputes the visible set when the camera changed leaf or the world is marked dirty, then
// marks the models and fogs seen this render frame; 1.
std::int32_t Vis_UpdateWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum* Frustum);
// Marks the area and, through open portals, every area it reaches.
void Vis_FloodAreas(kvWorld* World, std::int32_t Area);
// The leaf of the tree below Node holding the point; -1 when the world has no such tree.
std::int32_t Vis_FindLeaf(const kvWorld* World, std::int32_t Node, const kvVector3* Point);
// Parent of every node and leaf below Node (Parent for Node itself).
void Vis_ComputeParents(const KBSP_Data* Data, std::int32_t Node, std::int32_t Parent, WorldLeafRecord* Leafs,
                        std::int32_t NumLeafs, std::int32_t* NodeParents);
// Flags the surfaces of model 0's leaves with contents 0x10010 (WorldSurface_InMarkedLeaf).
void Vis_MarkContentsFaces(kvWorld* World);
// True when the world box reaches a leaf of model 0 marked in the current visible set.
bool Vis_BoxInVisibleLeaf(const kvWorld* World, const kvVector3* Min, const kvVector3* Max);
