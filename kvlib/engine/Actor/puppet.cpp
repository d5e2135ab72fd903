// Skeleton: every function answers as if nothing were there; replaced by the real work.
#include "engine/Actor/puppet.h"


kvPuppet* kvPuppet_Create(kvBody*, kvWorld*, kvEngine*) { return nullptr; }
void kvPuppet_Destroy(kvPuppet**) { }
bool kvPuppet_SetMaterial(kvPuppet*, std::int32_t, kvBitmap*, float, float, float, kvEngine*) { return false; }
void kvPuppet_SetShadow(kvPuppet*, std::int32_t, float, kvBitmap*, std::int32_t) { }
void kvPuppet_SetLightingOptions(kvPuppet*, std::int32_t, std::int32_t) { }
void kvPuppet_SetLodDistance(kvPuppet*, std::int32_t, float) { }
void kvPuppet_SetBoneMapping(kvPuppet*, const kvPuppet*) { }
bool kvPuppet_SelectLod(const kvPuppet*, float, kvPuppetLod*, kvPuppetLod*) { return false; }
bool kvPuppet_Render(kvPuppet*, kvPose*, kvEngine*, kvWorld*, kvCamera*) { return false; }
void kvPuppet_RenderShadow(kvPuppet*, kvPose*, kvEngine*, kvWorld*, kvCamera*) { }
void kvPuppet_QueueAlphaFaces(std::int32_t, const void*, DRV_THandle*) { }
void kvPuppet_SampleLight(kvPuppet*) { }
void kvPuppet_SetDetailScale(float) { }
float kvPuppet_GetDetailScale() { return 1.0f; }
