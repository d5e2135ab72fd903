/*
 * Fills a body and an actor definition in memory and links them by pointers: the definition to the
 * body, the body to the bone array. These point into the object itself, so it must stay alive
 * while they are used.
 */
#include "tests/support/testactors.h"

#include "engine/Actor/strblock.h"
#include "engine/Engine/vecmath.h"

TestActorDef::TestActorDef() : TestActorDef({}, 1, false) {}

TestActorDef::TestActorDef(const std::vector<TestBone>& bones, std::int32_t levels, bool loadMaterials,
                           kvVector3 boxMin, kvVector3 boxMax) {
    body_.LoadMaterials = loadMaterials ? 1 : 0;
    body_.LevelCount = levels;
    body_.BoxMin = boxMin;
    body_.BoxMax = boxMax;
    // Sized once, before the body takes a pointer to the array; growing it later could move the
    // bones and leave that pointer dangling.
    bones_.resize(bones.size());
    body_.BoneNames = kvStrBlock_Create();
    for (std::size_t i = 0; i < bones.size(); ++i) {
        kvBodyBone& bone = bones_[i];
        bone = kvBodyBone{};
        if (bones[i].HasBox) {
            bone.BoxMin = bones[i].BoxMin;
            bone.BoxMax = bones[i].BoxMax;
        } else {
            bone.BoxMin = {1.0f, 1.0f, 1.0f};  // reversed: no box
            bone.BoxMax = {-1.0f, -1.0f, -1.0f};
        }
        kvTransform_SetIdentity(&bone.Attachment);
        bone.Attachment.Translation = bones[i].Offset;
        bone.Parent = static_cast<std::int16_t>(bones[i].Parent);
        // Names are appended in bone order, so name i belongs to bone i.
        kvStrBlock_Append(&body_.BoneNames, bones[i].Name.c_str());
    }
    body_.BoneCount = static_cast<std::int16_t>(bones.size());
    body_.Bones = bones_.empty() ? nullptr : bones_.data();
    def_.Body = &body_;
    for (float& d : def_.LodDistances) d = kvActor_DefaultLodDistance;
}

TestActorDef::~TestActorDef() { kvStrBlock_Destroy(&body_.BoneNames); }

kvActor* TestActor_Create(kvActor_Def* Def) { return kvActor_Create(Def); }
