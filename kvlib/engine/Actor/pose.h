// Poses: the skeleton state of one actor. A root joint plus one joint per body bone, each
// with a fixed attachment to its parent and a motion rotation and translation; world
// transforms are worked out on the first query after a change, for changed joints only.
#pragma once

#include <cstdint>

#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

struct kvMotion;
struct kvStrBlock;
struct kvXFArray;

constexpr int kvPose_ErrorCreate = 81;
constexpr int kvPose_ErrorAddJoint = 82;

struct kvPoseJoint {
    std::int32_t Parent;  // -1, or any index out of range, is the root
    kvTransform* World;   // its element of the pose's array; the root's is in the pose
    kvQuat WorldRotation;
    kvVector3 UnscaledTranslation;
    kvQuat AttachRotation;
    kvTransform Attach;  // translation multiplied by the pose scale
    kvVector3 MotionTranslation;  // already scaled
    kvQuat MotionRotation;
    std::int32_t Changed;
    std::int32_t IdentityAttach;  // attachment rotation's x, y, z all within (-0.0001, 0.0001)
};

struct kvPose {
    std::int32_t JointCount;
    kvPoseJoint* Joints;
    kvStrBlock* Names;  // entry i names joint i
    std::int32_t NameChecksum;
    std::int32_t Changed;
    kvVector3 Scale;
    kvPoseJoint Root;
    kvTransform RootWorld;
    kvXFArray* WorldTransforms;  // element i is joint i's
};

// Blending types of kvPose_BlendMotion.
constexpr std::int32_t kvPose_BlendLinear = 0;
constexpr std::int32_t kvPose_BlendHermite = 1;

kvPose* kvPose_Create();  // null (error 81) on allocation failure
void kvPose_Destroy(kvPose** Pose);
// False (error 82) with the pose unchanged when it cannot grow.
bool kvPose_AddJoint(kvPose* Pose, std::int32_t Parent, const char* Name, const kvTransform* Attachment,
                     std::int32_t* Index);
void kvPose_InitJoint(kvPoseJoint* Joint, std::int32_t Parent, const kvTransform* Attachment);
void kvPose_Clear(kvPose* Pose, const kvTransform* Root);
void kvPose_SetMotion(kvPose* Pose, kvMotion* Motion, float Time, const kvTransform* Root);
void kvPose_BlendMotion(kvPose* Pose, kvMotion* Motion, float Time, const kvTransform* Root, float Amount,
                        std::int32_t BlendingType);
void kvPose_SetScale(kvPose* Pose, const kvVector3* Scale);
kvVector3 kvPose_GetScale(const kvPose* Pose);
void kvPose_Update(kvPose* Pose);
// Indexes out of range give the root.
void kvPose_GetJointTransform(kvPose* Pose, std::int32_t Index, kvTransform* Out);
const kvTransform* kvPose_GetAllJointTransforms(kvPose* Pose, std::int32_t* Count);
void kvPose_GetJointLocalTransform(const kvPose* Pose, std::int32_t Index, kvTransform* Out);
void kvPose_SetJointLocalTransform(kvPose* Pose, std::int32_t Index, const kvTransform* Transform);
