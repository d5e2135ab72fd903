/*
 * Keeps a tree of joints whose world transforms are worked out from each joint's parent,
 * attachment and motion. Setters, motion sampling and blending write only the local parts and
 * raise Changed flags; no world transform is recomputed until kvPose_Update runs, which the two
 * world-transform getters do first. Joints, names and world transforms are three parallel arrays
 * sharing one index, while the root lives inside the pose itself. The update is a single pass in
 * index order, so a parent has to be added before its children.
 */
#include "engine/Actor/pose.h"

#include <cstddef>

#include "engine/Actor/motion.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/xfarray.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"

namespace {

constexpr const char* PoseSource = "kvlib/engine/Actor/pose";
constexpr float PoseIdentityLimit = 0.0001f;

// The line comes from the caller, so the record points at the branch that failed and not at this
// helper.
void PoseError(int number, int line) { kvErrorLog_Record(number, PoseSource, "RELEASE", line, "", nullptr); }

// For a unit quaternion, X, Y and Z near zero mean almost no turn, about 0.0002 radians at this
// limit. W isn't tested because W = 1 and W = -1 stand for the same rotation.
bool PoseIsIdentityRotation(const kvQuat& q) {
    return q.X > -PoseIdentityLimit && q.X < PoseIdentityLimit && q.Y > -PoseIdentityLimit &&
           q.Y < PoseIdentityLimit && q.Z > -PoseIdentityLimit && q.Z < PoseIdentityLimit;
}

void PoseApplyScale(const kvVector3& scale, const kvVector3& v, kvVector3* out) {
    out->X = v.X * scale.X;
    out->Y = v.Y * scale.Y;
    out->Z = v.Z * scale.Z;
}

bool PoseInRange(const kvPose* pose, std::int32_t index) { return index >= 0 && index < pose->JointCount; }

// An index outside 0..JointCount-1 yields the root, not an error. That is how a parent of -1
// attaches a joint to the root, and why the public calls that take an index read or write the root
// when it is out of range.
kvPoseJoint* PoseJointAt(kvPose* pose, std::int32_t index) {
    return PoseInRange(pose, index) ? &pose->Joints[index] : &pose->Root;
}

const kvPoseJoint* PoseJointAt(const kvPose* pose, std::int32_t index) {
    return PoseInRange(pose, index) ? &pose->Joints[index] : &pose->Root;
}

// The transform the root takes for this time: T x B, B, T, or none (false).
bool PoseRootTarget(kvMotion* motion, float time, const kvTransform* root, kvTransform* out) {
    kvTransform base;
    // With both a base transform and a caller's root, the two are combined; false tells the caller
    // to leave the root's motion alone.
    if (motion && kvMotion_GetBaseTransform(motion, time, &base)) {
        if (root)
            kvTransform_Multiply(root, &base, out);
        else
            *out = base;
        return true;
    }
    if (!root) return false;
    *out = *root;
    return true;
}

// A rotation for the transform; identity where the matrix gives none.
kvQuat PoseRotationOf(const kvTransform& transform) {
    kvQuat q;
    // Set first so that q holds a valid rotation even if the conversion writes nothing.
    kvQuat_SetNoRotation(&q);
    kvQuat_FromTransform(&transform, &q);
    return q;
}

// Calls take(joint, rotation, scaled translation) for every joint the motion has a sample for.
template <class Take>
void PoseSampleJoints(kvPose* pose, kvMotion* motion, float time, Take take) {
    // Equal name checksums are taken to mean that path i belongs to joint i, which saves a name
    // lookup per joint. Otherwise each joint is looked up by its own name. Motion must not be null
    // here; both callers return before this when it is.
    const bool byIndex = motion->MaintainNames && kvMotion_GetNameChecksum(motion) == pose->NameChecksum;
    const std::int32_t paths = byIndex ? kvMotion_GetPathCount(motion) : 0;
    for (std::int32_t i = 0; i < pose->JointCount; ++i) {
        kvQuat rotation;
        kvVector3 translation;
        kvQuat_SetNoRotation(&rotation);
        kvVector3_Clear(&translation);
        if (byIndex) {
            // With 10 paths and 12 joints, joints 10 and 11 are skipped and keep the motion they
            // had.
            if (i >= paths) continue;
            kvMotion_Sample(motion, i, time, &rotation, &translation);
        } else {
            const char* name = kvStrBlock_GetString(pose->Names, i);
            if (!name || !kvMotion_SampleNamed(motion, name, time, &rotation, &translation)) continue;
        }
        // Scaling happens at sampling time, so the stored motion translation already carries the
        // pose's scale. The root's motion does not pass through here and stays unscaled.
        PoseApplyScale(pose->Scale, translation, &translation);
        take(pose->Joints[i], rotation, translation);
    }
}

// Moves from one point towards the other: from 2 to 10 with amount 0.25 gives 2 + 8 × 0.25 = 4.
// The delta is finished before out is written, so out may be the same vector as from.
void PoseBlendTranslation(const kvVector3& from, const kvVector3& to, float amount, kvVector3* out) {
    kvVector3 delta;
    kvVector3_Subtract(&to, &from, &delta);
    kvVector3_AddScaled(&from, &delta, amount, out);
}

// J's world rotation and transform from its parent's.
void PoseComputeJoint(kvPoseJoint& joint, const kvPoseJoint& parent) {
    // The parent's world rotation and transform must already be final, since both are read here.
    kvQuat rotation;
    kvVector3 local;
    // Without an attachment rotation the matrix work reduces to an addition: motion (1, 0, 0) on
    // attachment (0, 5, 0) gives local (1, 5, 0). The flag must therefore be refreshed whenever
    // the attachment changes.
    if (joint.IdentityAttach) {
        kvQuat_Multiply(&parent.WorldRotation, &joint.MotionRotation, &rotation);
        kvVector3_Add(&joint.MotionTranslation, &joint.Attach.Translation, &local);
    } else {
        kvQuat_Multiply(&parent.WorldRotation, &joint.AttachRotation, &rotation);
        kvQuat_Multiply(&rotation, &joint.MotionRotation, &rotation);
        kvTransform_TransformPoint(&joint.Attach, &joint.MotionTranslation, &local);
    }
    joint.WorldRotation = rotation;
    kvQuat_ToTransform(&rotation, joint.World);
    kvTransform_TransformPoint(parent.World, &local, &joint.World->Translation);
}

}  // namespace

kvPose* kvPose_Create() {
    auto* pose = static_cast<kvPose*>(Ram_AllocClear(sizeof(kvPose)));
    if (!pose) {
        PoseError(kvPose_ErrorCreate, __LINE__);
        return nullptr;
    }
    pose->Names = kvStrBlock_Create();
    pose->WorldTransforms = kvXFArray_Create(0);
    if (!pose->Names || !pose->WorldTransforms) {
        kvStrBlock_Destroy(&pose->Names);
        kvXFArray_Destroy(&pose->WorldTransforms);
        Ram_Free(pose);
        PoseError(kvPose_ErrorCreate, __LINE__);
        return nullptr;
    }
    pose->JointCount = 0;
    pose->Joints = nullptr;
    pose->NameChecksum = kvStrBlock_GetChecksum(pose->Names);
    pose->Changed = 1;
    pose->Scale = {1.0f, 1.0f, 1.0f};
    // Root.World points into this same allocation, so a pose can't be copied byte by byte. It is
    // set before kvPose_InitJoint, which writes the identity through it.
    pose->Root.World = &pose->RootWorld;
    kvPose_InitJoint(&pose->Root, -1, nullptr);
    return pose;
}

// Frees the joints, names and world transforms with the pose. Motions are not touched, because the
// pose copies their samples and keeps no pointer to them.
void kvPose_Destroy(kvPose** Pose) {
    if (!Pose || !*Pose) return;
    kvPose* pose = *Pose;
    kvStrBlock_Destroy(&pose->Names);
    kvXFArray_Destroy(&pose->WorldTransforms);
    Ram_Free(pose->Joints);
    Ram_Free(pose);
    *Pose = nullptr;
}

bool kvPose_AddJoint(kvPose* Pose, std::int32_t Parent, const char* Name, const kvTransform* Attachment,
                     std::int32_t* Index) {
    // The limit keeps count + 1 from overflowing; the byte size is computed in 64 bits and checked
    // before it is narrowed for the allocator.
    if (!Pose || Pose->JointCount >= INT32_MAX - 1) {
        PoseError(kvPose_ErrorAddJoint, __LINE__);
        return false;
    }
    // Everything that can fail comes first: new transforms, grown joint block, then the name.
    // JointCount is raised only after all three succeed, so a failed call adds no joint.
    const std::int32_t count = Pose->JointCount;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count + 1) * sizeof(kvPoseJoint);
    kvXFArray* transforms = bytes <= UINT32_MAX ? kvXFArray_Create(count + 1) : nullptr;
    if (!transforms) {
        PoseError(kvPose_ErrorAddJoint, __LINE__);
        return false;
    }
    // A grown block that is not used yet leaves the pose as it was: the count still rules.
    auto* joints = static_cast<kvPoseJoint*>(Ram_Realloc(Pose->Joints, static_cast<std::uint32_t>(bytes)));
    if (!joints) {
        kvXFArray_Destroy(&transforms);
        PoseError(kvPose_ErrorAddJoint, __LINE__);
        return false;
    }
    // Stored at once, even though the name may still fail, because the reallocation may have moved
    // the block and left the old pointer dead.
    Pose->Joints = joints;
    // A missing name is stored as an empty string, so that name i still belongs to joint i.
    if (!kvStrBlock_Append(&Pose->Names, Name ? Name : "")) {
        kvXFArray_Destroy(&transforms);
        PoseError(kvPose_ErrorAddJoint, __LINE__);
        return false;
    }

    // The old joints keep their world transforms: an unchanged joint is not worked out again.
    for (std::int32_t i = 0; i < count; ++i) {
        transforms->elements[i] = *joints[i].World;
        // Each World pointer has to move to the new array before the old one is destroyed below.
        // Pointers handed out earlier by kvPose_GetAllJointTransforms die with that old array.
        joints[i].World = &transforms->elements[i];
    }
    kvXFArray_Destroy(&Pose->WorldTransforms);
    Pose->WorldTransforms = transforms;

    kvPoseJoint& joint = joints[count];
    joint.World = &transforms->elements[count];
    kvPose_InitJoint(&joint, Parent, Attachment);
    // kvPose_InitJoint stores the translation unscaled, so the scale already set on the pose is
    // applied here for the new joint.
    PoseApplyScale(Pose->Scale, joint.UnscaledTranslation, &joint.Attach.Translation);
    Pose->JointCount = count + 1;
    Pose->Changed = 1;
    Pose->NameChecksum = kvStrBlock_GetChecksum(Pose->Names);
    if (Index) *Index = count;
    return true;
}

// World must be null or point at valid storage before the call, as the identity is written through
// it. The attachment's translation is also kept unscaled, so later scales can start from it.
void kvPose_InitJoint(kvPoseJoint* Joint, std::int32_t Parent, const kvTransform* Attachment) {
    if (!Joint) return;
    Joint->Parent = Parent;
    if (Attachment) {
        Joint->AttachRotation = PoseRotationOf(*Attachment);
        Joint->Attach = *Attachment;
    } else {
        kvQuat_SetNoRotation(&Joint->AttachRotation);
        kvTransform_SetIdentity(&Joint->Attach);
    }
    Joint->UnscaledTranslation = Joint->Attach.Translation;
    if (Joint->World) kvTransform_SetIdentity(Joint->World);
    kvQuat_SetNoRotation(&Joint->WorldRotation);
    kvQuat_SetNoRotation(&Joint->MotionRotation);
    kvVector3_Clear(&Joint->MotionTranslation);
    Joint->Changed = 1;
    Joint->IdentityAttach = PoseIsIdentityRotation(Joint->AttachRotation) ? 1 : 0;
}

// Resets the joints to their attachments. A null Root leaves the root's motion as it was, though
// everything is still marked for recomputing.
void kvPose_Clear(kvPose* Pose, const kvTransform* Root) {
    if (!Pose) return;
    if (Root) {
        kvQuat_FromTransform(Root, &Pose->Root.MotionRotation);
        Pose->Root.MotionTranslation = Root->Translation;
    }
    Pose->Root.Changed = 1;
    for (std::int32_t i = 0; i < Pose->JointCount; ++i) {
        kvPoseJoint& joint = Pose->Joints[i];
        kvVector3_Clear(&joint.MotionTranslation);
        kvQuat_SetNoRotation(&joint.MotionRotation);
        joint.Changed = 1;
    }
    Pose->Changed = 1;
}

// Replaces the motion outright. With no motion, only the root can change; joints the motion has no
// sample for keep their previous rotation and translation.
void kvPose_SetMotion(kvPose* Pose, kvMotion* Motion, float Time, const kvTransform* Root) {
    if (!Pose) return;
    kvTransform target;
    if (PoseRootTarget(Motion, Time, Root, &target)) {
        kvQuat_FromTransform(&target, &Pose->Root.MotionRotation);
        Pose->Root.MotionTranslation = target.Translation;
        Pose->Root.Changed = 1;
        Pose->Changed = 1;
    }
    if (!Motion) return;
    PoseSampleJoints(Pose, Motion, Time, [](kvPoseJoint& joint, const kvQuat& rotation, const kvVector3& translation) {
        joint.MotionRotation = rotation;
        joint.MotionTranslation = translation;
        joint.Changed = 1;
    });
    Pose->Changed = 1;
}

void kvPose_BlendMotion(kvPose* Pose, kvMotion* Motion, float Time, const kvTransform* Root, float Amount,
                        std::int32_t BlendingType) {
    if (!Pose) return;
    // The Hermite curve eases in and out: 0.25 becomes 0.1875 - 0.03125 = 0.15625, while 0, 0.5
    // and 1 stay put. Amount is not clamped.
    const float a = BlendingType == kvPose_BlendHermite ? 3.0f * Amount * Amount - 2.0f * Amount * Amount * Amount
                                                        : Amount;
    kvTransform target;
    if (PoseRootTarget(Motion, Time, Root, &target)) {
        kvPoseJoint& root = Pose->Root;
        const kvQuat rotation = PoseRotationOf(target);
        // The blend starts from the motion now stored and overwrites it, so calls build up: two
        // blends of 0.5 towards the same target end 0.75 of the way there.
        kvQuat_Slerp(&root.MotionRotation, &rotation, a, &root.MotionRotation);
        PoseBlendTranslation(root.MotionTranslation, target.Translation, a, &root.MotionTranslation);
        root.Changed = 1;
        Pose->Changed = 1;
    }
    if (!Motion) return;
    PoseSampleJoints(Pose, Motion, Time, [a](kvPoseJoint& joint, const kvQuat& rotation, const kvVector3& translation) {
        kvQuat_Slerp(&joint.MotionRotation, &rotation, a, &joint.MotionRotation);
        PoseBlendTranslation(joint.MotionTranslation, translation, a, &joint.MotionTranslation);
        joint.Changed = 1;
    });
    Pose->Changed = 1;
}

void kvPose_SetScale(kvPose* Pose, const kvVector3* Scale) {
    if (!Pose || !Scale) return;
    Pose->Scale = *Scale;
    for (std::int32_t i = 0; i < Pose->JointCount; ++i) {
        kvPoseJoint& joint = Pose->Joints[i];
        // Starting from the unscaled translation keeps scales from compounding: setting 2 and then
        // 3 gives 3, not 6. Motion translations already stored keep the scale they were sampled
        // with until they are set again.
        PoseApplyScale(Pose->Scale, joint.UnscaledTranslation, &joint.Attach.Translation);
        joint.Changed = 1;
    }
    Pose->Changed = 1;
}

kvVector3 kvPose_GetScale(const kvPose* Pose) { return Pose ? Pose->Scale : kvVector3{1.0f, 1.0f, 1.0f}; }

void kvPose_Update(kvPose* Pose) {
    if (!Pose) return;
    kvPoseJoint& root = Pose->Root;
    const bool rootChanged = root.Changed != 0;
    if (rootChanged) {
        kvQuat_Multiply(&root.AttachRotation, &root.MotionRotation, &root.WorldRotation);
        kvQuat_ToTransform(&root.WorldRotation, root.World);
        kvTransform_TransformPoint(&root.Attach, &root.MotionTranslation, &root.World->Translation);
    }
    // A moved root moves every joint even when nothing else was touched.
    if (Pose->Changed || rootChanged) {
        for (std::int32_t i = 0; i < Pose->JointCount; ++i) {
            kvPoseJoint& joint = Pose->Joints[i];
            const kvPoseJoint& parent = *PoseJointAt(Pose, joint.Parent);
            // Changes flow down the tree through the flags. If joint 0 changed, its child 1 is
            // recomputed and marked in turn for its own children, while joint 2 on an unchanged
            // root is skipped.
            if (!joint.Changed && !parent.Changed) continue;
            joint.Changed = 1;
            PoseComputeJoint(joint, parent);
        }
    }
    // Flags are cleared only after the whole pass, since children read their parent's flag during
    // it.
    root.Changed = 0;
    for (std::int32_t i = 0; i < Pose->JointCount; ++i) Pose->Joints[i].Changed = 0;
    Pose->Changed = 0;
}

void kvPose_GetJointTransform(kvPose* Pose, std::int32_t Index, kvTransform* Out) {
    if (!Pose || !Out) return;
    kvPose_Update(Pose);
    *Out = *PoseJointAt(Pose, Index)->World;
}

// The array holds the joints only, in index order, without the root. It belongs to the pose and is
// replaced by the next successful kvPose_AddJoint.
const kvTransform* kvPose_GetAllJointTransforms(kvPose* Pose, std::int32_t* Count) {
    if (!Pose) {
        if (Count) *Count = 0;
        return nullptr;
    }
    kvPose_Update(Pose);
    return kvXFArray_GetElements(Pose->WorldTransforms, Count);
}

void kvPose_GetJointLocalTransform(const kvPose* Pose, std::int32_t Index, kvTransform* Out) {
    if (!Pose || !Out) return;
    *Out = PoseJointAt(Pose, Index)->Attach;
}

void kvPose_SetJointLocalTransform(kvPose* Pose, std::int32_t Index, const kvTransform* Transform) {
    if (!Pose || !Transform) return;
    kvPoseJoint* joint = PoseJointAt(Pose, Index);
    // The cached rotation, the unscaled translation and the identity flag all derive from the
    // attachment and must change with it, because PoseComputeJoint and kvPose_SetScale work from
    // them.
    kvQuat_FromTransform(Transform, &joint->AttachRotation);
    joint->Attach = *Transform;
    joint->UnscaledTranslation = Transform->Translation;
    joint->IdentityAttach = PoseIsIdentityRotation(joint->AttachRotation) ? 1 : 0;
    joint->Changed = 1;
    Pose->Changed = 1;
}
