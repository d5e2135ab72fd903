// Skeleton: every function answers as if nothing were there; replaced by the real work.
#include "engine/Actor/pose.h"


kvPose* kvPose_Create() { return nullptr; }
void kvPose_Destroy(kvPose**) { }
bool kvPose_AddJoint(kvPose*, std::int32_t, const char*, const kvTransform*, std::int32_t*) { return false; }
void kvPose_InitJoint(kvPoseJoint*, std::int32_t, const kvTransform*) { }
void kvPose_Clear(kvPose*, const kvTransform*) { }
void kvPose_SetMotion(kvPose*, kvMotion*, float, const kvTransform*) { }
void kvPose_BlendMotion(kvPose*, kvMotion*, float, const kvTransform*, float, std::int32_t) { }
void kvPose_SetScale(kvPose*, const kvVector3*) { }
kvVector3 kvPose_GetScale(const kvPose*) { return {1.0f, 1.0f, 1.0f}; }
void kvPose_Update(kvPose*) { }
void kvPose_GetJointTransform(kvPose*, std::int32_t, kvTransform*) { }
const kvTransform* kvPose_GetAllJointTransforms(kvPose*, std::int32_t*) { return nullptr; }
void kvPose_GetJointLocalTransform(const kvPose*, std::int32_t, kvTransform*) { }
void kvPose_SetJointLocalTransform(kvPose*, std::int32_t, const kvTransform*) { }
