// The actor object on the sample installation: its engine actors in the sample world,
// the references it takes at the resource managers and gives back, render flags, boxes,
// bones and materials, checked on the real engine actors and world.
#include "gamebase/actorobject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Actor/puppet.h"
#include "engine/Engine/genmgr.h"
#include "tests/support/actorobjectsample.h"

namespace {

using namespace actorobjectsample;

// Passed as position and angles where placement does not matter to a test; with zero angles the
// created pose is not turned.
constexpr kvVector3 actorobject_test_Zero{0, 0, 0};

// Adds nothing to the sample; it only gives the plain tests a suite name of their own, apart from
// the parameterized suite below, which derives from the same base.
class ActorObjectTest : public ActorObjectSample {};

// EXPECT_FLOAT_EQ allows only a few units in the last place, so expected values should be whole
// numbers or come from the same arithmetic as the tested box. The checks are non-fatal: one wrong
// box reports all of its wrong sides.
void actorobject_test_ExpectBox(const kvExtBox& box, const kvVector3& min, const kvVector3& max) {
    EXPECT_FLOAT_EQ(box.Mins.X, min.X);
    EXPECT_FLOAT_EQ(box.Mins.Y, min.Y);
    EXPECT_FLOAT_EQ(box.Mins.Z, min.Z);
    EXPECT_FLOAT_EQ(box.Maxs.X, max.X);
    EXPECT_FLOAT_EQ(box.Maxs.Y, max.Y);
    EXPECT_FLOAT_EQ(box.Maxs.Z, max.Z);
}

// Compares the nine rotation entries and leaves the translation out, so callers check that
// themselves. The absolute tolerance is needed because an entry that should be 0 seldom is
// exactly: the cosine of 90 degrees in float is around -4e-8, which a comparison in last places
// would reject.
void actorobject_test_ExpectRotation(const kvTransform& got, const kvTransform& want) {
    EXPECT_NEAR(got.AX, want.AX, 1e-4f);
    EXPECT_NEAR(got.AY, want.AY, 1e-4f);
    EXPECT_NEAR(got.AZ, want.AZ, 1e-4f);
    EXPECT_NEAR(got.BX, want.BX, 1e-4f);
    EXPECT_NEAR(got.BY, want.BY, 1e-4f);
    EXPECT_NEAR(got.BZ, want.BZ, 1e-4f);
    EXPECT_NEAR(got.CX, want.CX, 1e-4f);
    EXPECT_NEAR(got.CY, want.CY, 1e-4f);
    EXPECT_NEAR(got.CZ, want.CZ, 1e-4f);
}

// --- creation ----------------------------------------------------------------------------

TEST_F(ActorObjectTest, CreateMakesTheBodyInTheWorldWithTheModelsSizeAndTheRotation) {
    // Only the address matters: it goes in as user data and must come back from the engine actor
    // unchanged.
    int owner = 0;
    ACTOROBJECT object(&context_);
    const kvVector3 angles{0, 90, 0};
    // The position is deliberately not zero. If it were applied, the pelvis checked at the end
    // would lie at 5, 40, 7 and not at 0, 34, 0.
    ASSERT_TRUE(object.Create(Male, Player, &owner, 1, 0x40, 0, 1.0f, {5, 6, 7}, angles));
    EXPECT_TRUE(object.IsCreated());
    EXPECT_EQ(object.GetEngineWorld(), engineWorld);
    const ACTOROBJECT::Part& body = object.GetPart(0);
    EXPECT_EQ(body.resourceIndex, Male);
    EXPECT_EQ(body.section, Player);
    EXPECT_EQ(body.definition, Loaded(Male, Player));
    EXPECT_EQ(Refs(*actors, Male, Player), 1);
    // Parts 1 and 2 must look unused by both signs, the NoResource index and the null engine
    // actor.
    for (int part : {1, 2}) {
        EXPECT_EQ(object.GetPart(part).resourceIndex, ACTOROBJECT::NoResource);
        EXPECT_EQ(object.GetPartActor(part), nullptr);
    }

    kvActor* actor = object.GetPartActor(0);
    ASSERT_NE(actor, nullptr);
    const kvWorld_ActorEntry* entry = EntryOf(actor);
    ASSERT_NE(entry, nullptr) << "the engine actor is in the world";
    EXPECT_EQ(entry->Flags, 1u);
    EXPECT_EQ(entry->UserFlags, 0x40u);
    EXPECT_EQ(kvActor_GetUserData(actor), &owner);
    EXPECT_EQ(actor->BlendingType, 0) << "linear blending";
    ASSERT_NE(actor->Puppet, nullptr);
    EXPECT_EQ(actor->Puppet->Light.LightingOn, 0) << "part flag 0: no lighting";
    // The lights are counted even though lighting is off, so part flag 0 switches lighting without
    // emptying the light setup.
    EXPECT_EQ(actor->Puppet->Light.LightCount, 3);
    EXPECT_EQ(actor->Puppet->ShadowEnabled, 0);

    // The extent box is the size the index file gives the model: radius 30, height 180.
    actorobject_test_ExpectBox(actor->ExtBox, {-30, 0, -30}, {30, 180, 30});
    // The render-hint box: the posed model's box and 30 more on every side.
    kvExtBox dynamic;
    // The expected hint box is derived from the box the engine reports for the current pose, so no
    // model measurement is written down here. A side at -20 would have to give -50, and one at 20
    // would have to give 50.
    ASSERT_TRUE(kvActor_GetDynamicAABoundingBox(actor, &dynamic));
    EXPECT_EQ(actor->HintEnabled, 1);
    actorobject_test_ExpectBox(actor->HintBox, {dynamic.Mins.X - 30, dynamic.Mins.Y - 30, dynamic.Mins.Z - 30},
                               {dynamic.Maxs.X + 30, dynamic.Maxs.Y + 30, dynamic.Maxs.Z + 30});

    // The angles turn the root; the position is not used.
    EXPECT_FLOAT_EQ(object.GetRotation().Y, 90.0f);
    kvTransform root;
    ASSERT_TRUE(object.FindBone("pelvis", root));
    kvTransform want;
    // No position is passed because only the rotation of this transform is compared; the
    // translation has its own checks below.
    GENMGR::BuildTransform(&want, nullptr, &angles);
    actorobject_test_ExpectRotation(root, want);
    EXPECT_NEAR(root.Translation.X, 0.0f, 1e-3f);
    EXPECT_NEAR(root.Translation.Y, 34.0f, 1e-3f);
    EXPECT_NEAR(root.Translation.Z, 0.0f, 1e-3f);
}

TEST_F(ActorObjectTest, AMissingIndexFallsBackToIndexZeroWithItsWarningAndGivesThatReferenceBack) {
    // Counts are taken relative to this value, so the test does not depend on what the sample
    // world already holds.
    const int before = engineWorld->NumActors;
    {
        ACTOROBJECT object(&context_);
        ASSERT_TRUE(object.Create(77, Free, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
        EXPECT_NE(ErrorLog().find("ACTOROBJECT : Index not Found, Index: 77, Section: 0\n\r"), std::string::npos)
            << ErrorLog();
        // The part keeps 77 while its definition is that of index 0. The two differ after a
        // fallback, so Release cannot go by resourceIndex alone: giving back 77 would leave index
        // 0 with a count of 1.
        EXPECT_EQ(object.GetPart(0).resourceIndex, 77) << "kept as the caller gave it";
        EXPECT_EQ(object.GetPart(0).definition, Loaded(0, Free));
        EXPECT_EQ(Refs(*actors, 0, Free), 1);
        // The manager knows no size of index 77: the extent box stays empty.
        kvVector3 min, max;
        EXPECT_FALSE(object.GetResourceBoundingBox(min, max));
        EXPECT_EQ(engineWorld->NumActors, before + 1);
        EXPECT_TRUE(object.Release());
        EXPECT_EQ(Refs(*actors, 0, Free), 0) << "the reference taken on index 0 went back";
        EXPECT_EQ(engineWorld->NumActors, before);
        // Release reports false once there is nothing left to release, and must not touch the
        // counts a second time.
        EXPECT_FALSE(object.Release()) << "no longer created";
    }
    // Read after the destructor has run on an object that was already released; the count must
    // still be 0, not one lower.
    EXPECT_EQ(Refs(*actors, 0, Free), 0);
}

TEST_F(ActorObjectTest, AMissingMotionSourceFallsBackToTheModelsOwnMotionsWithItsWarning) {
    // A row naming motion source 9, which section PLAYER lacks.
    const float numbers[] = {9};
    // The row loads the male model under a new index 8, so the model itself is found and only its
    // motion source 9 is missing. AutoIndex as the result would mean that the row was not added.
    ASSERT_NE(actors->AddFile(".\\models\\player\\male.act", 1, numbers, 8, Player), BASERESOURCEMGR::AutoIndex);
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(8, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    EXPECT_NE(ErrorLog().find("ACTOROBJECT : Index for Anims not Found, Index: 9, Section: 3\n\r"),
              std::string::npos)
        << ErrorLog();
    const ACTOROBJECT::Part& body = object.GetPart(0);
    // After the fallback the motion definition is the same pointer as the model's own, while
    // motionSource still holds the 9 that was asked for. The two fields must not be taken as
    // describing the same resource here.
    EXPECT_EQ(body.motionDefinition, body.definition);
    EXPECT_EQ(body.motionSource, 9);
    EXPECT_GE(object.GetMotionIndex("walk"), 0);
    ASSERT_TRUE(object.Release());
    // With motions and model sharing index 8, the release has to leave exactly 0 there: a
    // reference too few given back leaves 1, one too many goes below what was taken.
    EXPECT_EQ(Refs(*actors, 8, Player), 0);
}

TEST_F(ActorObjectTest, AMotionSourceLendsItsMotionsAndItsReferenceGoesBack) {
    const float numbers[] = {1};  // motion source: index 1, the male figure
    // Index 7 is the female model with the male figure named as its motion source, so model and
    // motions come from two different resources.
    const WORD female = actors->AddFile(".\\models\\player\\female.act", 1, numbers, 7, Player);
    ASSERT_NE(female, BASERESOURCEMGR::AutoIndex);
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(7, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    const ACTOROBJECT::Part& body = object.GetPart(0);
    EXPECT_EQ(body.motionSource, Male);
    EXPECT_EQ(body.definition, Loaded(7, Player));
    EXPECT_EQ(body.motionDefinition, Loaded(Male, Player));
    EXPECT_NE(body.motionDefinition, body.definition);
    // One reference for the model and one for the motion source, each counted at its own index.
    EXPECT_EQ(Refs(*actors, 7, Player), 1);
    EXPECT_EQ(Refs(*actors, Male, Player), 1);
    EXPECT_EQ(ErrorLog().find("Index for Anims not Found"), std::string::npos);
    ASSERT_TRUE(object.Release());
    EXPECT_EQ(Refs(*actors, 7, Player), 0);
    EXPECT_EQ(Refs(*actors, Male, Player), 0);
    // body refers to the object's own part and not to a copy, so it shows here that Release resets
    // the part in place.
    EXPECT_EQ(body.definition, nullptr);
    EXPECT_EQ(body.resourceIndex, ACTOROBJECT::NoResource);
}

TEST_F(ActorObjectTest, WithEffectsOffNoMotionSourceIsAskedAndThePoseIsPlain) {
    // Has to be set before Create, which reads it when it decides on the motion source, the
    // rotation and the shadow.
    context_.effectsOn = 0;
    ACTOROBJECT object(&context_);
    // Part flags and a 90 degree turn are passed on purpose: the checks below show that neither
    // the shadow nor the rotation takes effect while effects are off.
    ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 3, 1.0f, actorobject_test_Zero, {0, 90, 0}));
    const ACTOROBJECT::Part& body = object.GetPart(0);
    EXPECT_EQ(body.motionSource, Male) << "the resource index itself";
    EXPECT_EQ(body.motionDefinition, body.definition);
    EXPECT_EQ(ErrorLog().find("Index for Anims not Found"), std::string::npos);
    kvTransform root;
    ASSERT_TRUE(object.FindBone("pelvis", root));
    // The pelvis is unturned although 90 degrees were given to Create.
    actorobject_test_ExpectRotation(root, Identity());
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 0) << "no shadow";
}

TEST_F(ActorObjectTest, ReleaseGivesBackEveryReferenceOfAThreePartModelWithAShadow) {
    const float numbers[] = {1};
    actors->AddFile(".\\models\\player\\female.act", 1, numbers, 7, Player);
    const int before = engineWorld->NumActors;
    {
        ACTOROBJECT object(&context_);
        // The second part, index 7, borrows its motions from index 1, which is also the body. That
        // makes Male the resource held twice by one object, for two different reasons.
        ASSERT_TRUE(object.CreateParts({Male, 7, Female}, Player, nullptr, 1, 0, ACTOROBJECT::PartShadow, 1.0f,
                                       actorobject_test_Zero, actorobject_test_Zero));
        EXPECT_EQ(engineWorld->NumActors, before + 3);
        // Release must therefore give Male back twice: once for the model of part 0 and once for
        // the motions of part 1. Doing it per distinct index would leave a count of 1.
        EXPECT_EQ(Refs(*actors, Male, Player), 2) << "the body and the second part's motion source";
        EXPECT_EQ(Refs(*actors, 7, Player), 1);
        EXPECT_EQ(Refs(*actors, Female, Player), 1);
        EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 1);
        ASSERT_TRUE(object.Release());
        EXPECT_EQ(engineWorld->NumActors, before);
        EXPECT_EQ(Refs(*actors, Male, Player), 0);
        EXPECT_EQ(Refs(*actors, 7, Player), 0);
        EXPECT_EQ(Refs(*actors, Female, Player), 0);
        EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 0);
        for (int part = 0; part < ACTOROBJECT::PartCount; ++part)
            EXPECT_EQ(object.GetPartActor(part), nullptr);
        // The world pointer is dropped as well, so a released object no longer refers to the world
        // it was in.
        EXPECT_EQ(object.GetEngineWorld(), nullptr);

        // Created again, and this time let go of by the destructor.
        ASSERT_TRUE(object.CreateParts({Male, 7, Female}, Player, nullptr, 1, 0, ACTOROBJECT::PartShadow, 1.0f,
                                       actorobject_test_Zero, actorobject_test_Zero));
        // A second creation releases the first.
        ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, ACTOROBJECT::PartShadow, 1.0f, actorobject_test_Zero,
                                  actorobject_test_Zero));
        // Without the release inside Create the count would be 3, two from the three-part model
        // and one from the new body, and the world would hold four more actors instead of one.
        EXPECT_EQ(Refs(*actors, Male, Player), 1);
        EXPECT_EQ(Refs(*actors, 7, Player), 0);
        EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 1);
        EXPECT_EQ(engineWorld->NumActors, before + 1);
    }
    // Outside the block the destructor has run without an explicit Release, and must have given
    // back the body, its actor and the shadow texture.
    EXPECT_EQ(engineWorld->NumActors, before);
    EXPECT_EQ(Refs(*actors, Male, Player), 0);
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 0);
}

TEST_F(ActorObjectTest, WithoutAWorldTheEngineActorsAreStillDestroyedOnRelease) {
    // Kept so that the context can be given its world manager back at the end of the test.
    WORLDMGR* manager = context_.worldManager;
    context_.worldManager = nullptr;
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    EXPECT_EQ(object.GetEngineWorld(), nullptr);
    // Fetched before Release, which clears the part. Reading the count afterwards relies on the
    // manager still holding its own reference to the definition.
    const kvActor_Def* definition = object.GetPart(0).definition;
    ASSERT_NE(definition, nullptr);
    const std::int32_t held = definition->RefCount;  // the manager's and the engine actor's
    ASSERT_TRUE(object.Release());
    // With no world to remove the actor from, the drop by one is the sign that the engine actor
    // was destroyed and let go of its definition.
    EXPECT_EQ(definition->RefCount, held - 1) << "the engine actor was freed";
    context_.worldManager = manager;
}

TEST_F(ActorObjectTest, APartThatCannotBeMadeFailsTheCreationAndKeepsNothingOfItsOwn) {
    const int before = engineWorld->NumActors;
    // Section ITEM has no index 0 to fall back to; its index 1 is the medkit.
    constexpr WORD item = 5, medkit = 1;
    ACTOROBJECT alone(&context_);
    // Index 99 is missing and so is the fallback index 0, so there is no definition to build the
    // body from and the creation fails as a whole.
    EXPECT_FALSE(alone.Create(99, item, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    EXPECT_FALSE(alone.IsCreated());
    EXPECT_EQ(alone.GetPartActor(0), nullptr);
    EXPECT_EQ(alone.GetEngineWorld(), engineWorld) << "recorded also on failure";
    EXPECT_EQ(engineWorld->NumActors, before);

    ACTOROBJECT pair(&context_);
    // The three indices are a good one, a missing one and a good one again, to see where the
    // creation stops.
    EXPECT_FALSE(pair.CreateParts({medkit, 99, medkit}, item, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                  actorobject_test_Zero));
    // A false result does not mean an empty object: the body made before the failure stays in the
    // world and holds its reference until Release or the destructor.
    EXPECT_TRUE(pair.IsCreated()) << "the body was made";
    EXPECT_NE(pair.GetPartActor(0), nullptr);
    EXPECT_EQ(pair.GetPartActor(1), nullptr);
    EXPECT_EQ(pair.GetPartActor(2), nullptr) << "not tried after a failure";
    // The third part names the medkit as well, so a count of 2 would show that it had been tried
    // after the second part failed.
    EXPECT_EQ(Refs(*actors, medkit, item), 1) << "the body's only";
    EXPECT_EQ(engineWorld->NumActors, before + 1);
    ASSERT_TRUE(pair.Release());
    EXPECT_EQ(Refs(*actors, medkit, item), 0);
    EXPECT_EQ(engineWorld->NumActors, before);
}

TEST_F(ActorObjectTest, CreatePartsWithoutASecondOrThirdIndexIsCreate) {
    // Both objects get the same arguments and are compared field by field; only the way of
    // creation differs.
    ACTOROBJECT single(&context_), parts(&context_);
    ASSERT_TRUE(single.Create(Male, Player, nullptr, 1, 2, 1, 1.5f, actorobject_test_Zero, {0, 45, 0}));
    // An index of 0 in the second or third place means that there is no such part. It is not
    // looked up, even though 0 is a real index in some sections, such as FREE.
    ASSERT_TRUE(parts.CreateParts({Male, 0, 0}, Player, nullptr, 1, 2, 1, 1.5f, actorobject_test_Zero, {0, 45, 0}));
    for (int part : {1, 2}) {
        EXPECT_EQ(parts.GetPart(part).resourceIndex, ACTOROBJECT::NoResource);
        EXPECT_EQ(parts.GetPartActor(part), nullptr);
    }
    const kvActor* a = single.GetPartActor(0);
    const kvActor* b = parts.GetPartActor(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Def, b->Def);
    // With no third part there is no separate skeleton, so each body is drawn with its own pose.
    EXPECT_EQ(a->HasPoseSource, 0);
    EXPECT_EQ(b->HasPoseSource, 0);
    actorobject_test_ExpectBox(b->ExtBox, a->ExtBox.Mins, a->ExtBox.Maxs);
    actorobject_test_ExpectBox(b->HintBox, a->HintBox.Mins, a->HintBox.Maxs);
    EXPECT_EQ(EntryOf(a)->Flags, EntryOf(b)->Flags);
    EXPECT_EQ(EntryOf(a)->UserFlags, EntryOf(b)->UserFlags);
    EXPECT_EQ(a->Puppet->Light.LightingOn, 1);
    EXPECT_EQ(b->Puppet->Light.LightingOn, 1);
    EXPECT_EQ(single.GetMaterialCount(), parts.GetMaterialCount());
    EXPECT_EQ(single.GetMaterialCount(), 3) << "the figure's body, skin and visor";
    kvTransform x, y;
    ASSERT_TRUE(single.FindBone("head", x));
    ASSERT_TRUE(parts.FindBone("head", y));
    actorobject_test_ExpectRotation(x, y);
}

TEST_F(ActorObjectTest, AThirdPartIsTheSkeletonTheOthersAreDrawnWithAlsoAfterARecreation) {
    ACTOROBJECT object(&context_);
    // The third part uses the same model as the body. Its head can only be told from the body's
    // once the skeleton alone has been turned below.
    ASSERT_TRUE(object.CreateParts({Male, Female, Male}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    kvActor* skeleton = object.GetPartActor(2);
    ASSERT_NE(skeleton, nullptr);
    for (int part : {0, 1}) {
        EXPECT_EQ(object.GetPartActor(part)->HasPoseSource, 1);
        EXPECT_EQ(object.GetPartActor(part)->PoseSource, skeleton);
    }
    // Bones are read from the skeleton.
    kvTransform turned = Identity();
    kvTransform_RotateX(&turned, 1.0f);
    // Set directly on the skeleton's engine actor, bypassing the object, so that the body's own
    // pose stays as it was.
    ASSERT_TRUE(kvActor_SetBoneAttachment(skeleton, "head", &turned));
    kvTransform got;
    ASSERT_TRUE(object.GetBoneTransform("head", got));
    actorobject_test_ExpectRotation(got, turned);
    kvTransform bodyHead;
    // FindPartBone reads the pose of the part it is given, even when that part is drawn with
    // another part's pose.
    ASSERT_TRUE(object.FindPartBone(0, "head", bodyHead));
    kvTransform skeletonHead;
    ASSERT_TRUE(object.FindBone("head", skeletonHead));
    // For a turn about X, BY is the cosine of the angle: about 0.54 at one radian against 1 for an
    // unturned head, well past the 0.1 asked for.
    EXPECT_GT(std::fabs(bodyHead.BY - skeletonHead.BY), 0.1f) << "FindBone asks the skeleton, not the body";

    // Recreating replaces all engine actors, so pointers fetched earlier, such as skeleton, must
    // not be used after this call.
    EXPECT_TRUE(object.RecreateInWorld(engineWorld));
    kvActor* newSkeleton = object.GetPartActor(2);
    ASSERT_NE(newSkeleton, nullptr);
    for (int part : {0, 1}) {
        ASSERT_NE(object.GetPartActor(part), nullptr);
        // The link has to be made again: a body still pointing at the former skeleton would be
        // drawn from an actor that the object has replaced.
        EXPECT_EQ(object.GetPartActor(part)->PoseSource, newSkeleton);
        EXPECT_NE(EntryOf(object.GetPartActor(part)), nullptr);
    }
}

TEST_F(ActorObjectTest, RecreateInWorldTakesTheActorsOutAndPutsNewOnesIn) {
    const int before = engineWorld->NumActors;
    ACTOROBJECT object(&context_);
    // Render flags 5 and user flags 0x40 differ from the values used in most tests, so finding
    // them again later shows that the object stored them and passed them on.
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 5, 0x40, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    EXPECT_EQ(engineWorld->NumActors, before + 2);
    // A null world only takes the engine actors out. The parts keep their definitions and
    // references, so the next call can build new actors from them.
    EXPECT_TRUE(object.RecreateInWorld(nullptr));
    EXPECT_EQ(object.GetPartActor(0), nullptr);
    EXPECT_EQ(object.GetPartActor(1), nullptr);
    EXPECT_EQ(object.GetEngineWorld(), nullptr);
    EXPECT_EQ(engineWorld->NumActors, before);
    EXPECT_EQ(Refs(*actors, Male, Player), 1) << "the models stay held";

    EXPECT_TRUE(object.RecreateInWorld(engineWorld));
    EXPECT_EQ(object.GetEngineWorld(), engineWorld);
    for (int part : {0, 1}) {
        const kvWorld_ActorEntry* entry = EntryOf(object.GetPartActor(part));
        ASSERT_NE(entry, nullptr);
        // Nobody passes the flags to RecreateInWorld; they come from what the object remembers of
        // its creation.
        EXPECT_EQ(entry->Flags, 5u);
        EXPECT_EQ(entry->UserFlags, 0x40u);
    }
    ASSERT_TRUE(object.Release());
    EXPECT_EQ(engineWorld->NumActors, before);
    EXPECT_EQ(Refs(*actors, Male, Player), 0);
    EXPECT_EQ(Refs(*actors, Female, Player), 0);
}

// --- render flags ------------------------------------------------------------------------

TEST_F(ActorObjectTest, UnchangedRenderFlagsCallNothingAndChangedOnesReachEveryPart) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    // Marks in the world's entries show whether the engine was asked.
    for (int part : {0, 1}) engineWorld->Actors[object.GetPartActor(part)->WorldIndex].Flags = 0x77;
    // The object was created with flags 1, so this request changes nothing and returns before the
    // engine is called. Had it been called, the 0x77 mark would be overwritten.
    EXPECT_TRUE(object.SetRenderFlags(1));
    for (int part : {0, 1}) EXPECT_EQ(EntryOf(object.GetPartActor(part))->Flags, 0x77u) << part;
    EXPECT_TRUE(object.SetRenderFlags(2));
    EXPECT_EQ(object.GetRenderFlags(), 2);
    // The mark is gone in both entries, so the changed value was sent to the second part as well
    // as to the body.
    for (int part : {0, 1}) EXPECT_EQ(EntryOf(object.GetPartActor(part))->Flags, 2u) << part;
    EXPECT_TRUE(object.SetRenderFlags(2));
}

// One row of the table below: a render mode, the flags a caller asks for, and the flags the engine
// must end up with.
struct actorobject_test_FlagCase {
    std::int32_t renderMode;
    // Kept by the object as given, so that GetRequestedRenderFlags can return it unaltered.
    std::int32_t requested;
    // The requested value with bit 0x10 set in mode 3 and cleared in the other modes listed.
    std::int32_t effective;
};

class ActorObjectRenderFlags : public ActorObjectSample,
                               public ::testing::WithParamInterface<actorobject_test_FlagCase> {};

TEST_P(ActorObjectRenderFlags, RenderModeThreeCarriesBit0x10AndTheOthersNever) {
    const actorobject_test_FlagCase c = GetParam();
    // Set before Create, which already applies the mode to the flags it gives the engine.
    context_.renderMode = c.renderMode;
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(Male, Player, nullptr, c.requested, 0, 0, 1.0f, actorobject_test_Zero,
                              actorobject_test_Zero));
    EXPECT_EQ(object.GetRenderFlags(), c.effective);
    EXPECT_EQ(object.GetRequestedRenderFlags(), c.requested);
    EXPECT_EQ(EntryOf(object.GetPartActor(0))->Flags, static_cast<std::uint32_t>(c.effective));
    // Asked again through the setter.
    ASSERT_TRUE(object.SetRenderFlags(c.requested ^ 4));
    // Flipping bit 4 makes the request a new one, so the setter cannot return early, and it leaves
    // bit 0x10 alone. In mode 3 a request of 1 becomes 5, and the effective 0x11 becomes 0x15.
    EXPECT_EQ(EntryOf(object.GetPartActor(0))->Flags, static_cast<std::uint32_t>(c.effective ^ 4));
}

// The rows cover the bit being removed when a caller passes it outside mode 3 (0x11 gives 1) and
// added when the caller does not (0 gives 0x10).
INSTANTIATE_TEST_SUITE_P(Modes, ActorObjectRenderFlags,
                         ::testing::Values(actorobject_test_FlagCase{0, 1, 1}, actorobject_test_FlagCase{0, 0x11, 1},
                                           actorobject_test_FlagCase{2, 0x11, 1}, actorobject_test_FlagCase{3, 1, 0x11},
                                           actorobject_test_FlagCase{3, 0, 0x10}));

TEST_F(ActorObjectTest, LightingAndTheShadowFollowThePartFlagsAndRenderModeThreeTurnsThemOff) {
    const std::uint16_t both = ACTOROBJECT::PartLighting | ACTOROBJECT::PartShadow;
    ACTOROBJECT lit(&context_);
    ASSERT_TRUE(lit.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, both, 1.0f, actorobject_test_Zero,
                                actorobject_test_Zero));
    // These point into the engine actors of lit and hold only until it is released or recreated.
    const kvPuppet* body = lit.GetPartActor(0)->Puppet;
    const kvPuppet* second = lit.GetPartActor(1)->Puppet;
    EXPECT_EQ(body->Light.LightingOn, 1);
    EXPECT_EQ(second->Light.LightingOn, 1);
    EXPECT_EQ(body->ShadowEnabled, 1);
    EXPECT_FLOAT_EQ(body->ShadowRadius, 30.0f);
    EXPECT_EQ(body->ShadowBone, -1);
    EXPECT_NE(body->ShadowBitmap, nullptr);
    // The shadow uses the very bitmap held by the texture manager and not a copy, which is why a
    // reference has to be kept while the shadow is on. The cast lets the two differently typed
    // pointers be compared.
    EXPECT_EQ(static_cast<const void*>(body->ShadowBitmap),
              textures->FindEntry(ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection)->resource);
    EXPECT_EQ(second->ShadowEnabled, 0) << "only the body casts the shadow";
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 1);

    // Changed while lit still exists, so that two objects with different shadow states share the
    // texture manager.
    context_.renderMode = 3;
    ACTOROBJECT plain(&context_);
    ASSERT_TRUE(plain.Create(Male, Player, nullptr, 1, 0, both, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    const kvPuppet* flat = plain.GetPartActor(0)->Puppet;
    EXPECT_EQ(flat->Light.LightingOn, 0);
    EXPECT_EQ(flat->ShadowEnabled, 0);
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 1) << "none taken";
    // Requested flags 1 plus the 0x10 that mode 3 adds.
    EXPECT_EQ(plain.GetRenderFlags(), 0x11);
    ASSERT_TRUE(plain.Release());
    // Giving the texture back on the strength of the part flags alone would take the count from 1
    // to 0 while lit still casts its shadow with it.
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 1)
        << "a shadow texture never taken is not given back: the other object's stays";
    ASSERT_TRUE(lit.Release());
    EXPECT_EQ(Refs(*textures, ACTOROBJECT::ShadowTexture, ACTOROBJECT::ShadowSection), 0);
}

// --- placement, boxes and bones ------------------------------------------------------------

TEST_F(ActorObjectTest, AnimatePlacesEveryPartAndLeavesTheTransformWithoutItsTranslation) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    const kvVector3 at{100, 0, 128}, angles{0, 30, 0};
    kvTransform transform;
    GENMGR::BuildTransform(&transform, &at, &angles);
    // Copied first, because Animate changes the transform it is handed and the original rotation
    // is needed for the checks.
    const kvTransform given = transform;
    object.Animate(transform, 1.0f);
    // Callers that need the position after Animate must keep it themselves; only the rotation
    // survives in their transform.
    EXPECT_FLOAT_EQ(transform.Translation.X, 0.0f);
    EXPECT_FLOAT_EQ(transform.Translation.Z, 0.0f);
    for (int part : {0, 1}) {
        kvTransform pelvis;
        ASSERT_TRUE(object.FindPartBone(part, "pelvis", pelvis));
        actorobject_test_ExpectRotation(pelvis, given);
        EXPECT_NEAR(pelvis.Translation.X, 100.0f, 1e-3f) << part;
        // The object is placed at height 0, so the pelvis keeps its own 34 above that point.
        EXPECT_NEAR(pelvis.Translation.Y, 34.0f, 1e-3f) << part;
        EXPECT_NEAR(pelvis.Translation.Z, 128.0f, 1e-3f) << part;
    }
    // AnimateAt builds the same transform and leaves its arguments alone.
    ACTOROBJECT other(&context_);
    ASSERT_TRUE(other.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    // Works from position and angles, which are const here, so the zeroed translation never
    // reaches the caller.
    other.AnimateAt(at, angles, 1.0f);
    kvTransform a, b;
    ASSERT_TRUE(other.FindBone("head", a));
    ASSERT_TRUE(object.FindPartBone(0, "head", b));
    actorobject_test_ExpectRotation(a, b);
    EXPECT_NEAR(a.Translation.X, b.Translation.X, 1e-3f);
    EXPECT_NEAR(a.Translation.Z, b.Translation.Z, 1e-3f);

    // SetPosition moves without turning.
    ASSERT_TRUE(object.SetPosition({50, 0, 60}));
    kvTransform pelvis;
    // The second part is asked, so a SetPosition that moved only the body would be noticed.
    ASSERT_TRUE(object.FindPartBone(1, "pelvis", pelvis));
    EXPECT_NEAR(pelvis.Translation.X, 50.0f, 1e-3f);
    EXPECT_NEAR(pelvis.Translation.Z, 60.0f, 1e-3f);
    // The rotation is still the one given by Animate, which shows that SetPosition replaces only
    // the translation.
    actorobject_test_ExpectRotation(pelvis, given);
}

TEST_F(ActorObjectTest, TheBoxesAreTheUnionsOverTheParts) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    // Sizes from the index file: radius 30, heights 180 and 170.
    kvVector3 min, max;
    // The taller part decides the height: the union of 180 and 170 is 180, while both share the
    // radius 30.
    ASSERT_TRUE(object.GetResourceBoundingBox(min, max));
    actorobject_test_ExpectBox({min, max}, {-30, 0, -30}, {30, 180, 30});

    object.SetPosition({0, 0, 0});
    kvTransform apart = Identity();
    apart.Translation = {200, 0, 0};
    // Without a bone name the attachment moves the whole second part, here 200 along X. Left in
    // the same place, the two boxes would overlap too closely to show a union.
    ASSERT_TRUE(kvActor_SetBoneAttachment(object.GetPartActor(1), nullptr, &apart));
    kvExtBox body, second, both;
    ASSERT_TRUE(kvActor_GetDynamicAABoundingBox(object.GetPartActor(0), &body));
    ASSERT_TRUE(kvActor_GetDynamicAABoundingBox(object.GetPartActor(1), &second));
    ASSERT_TRUE(object.GetBoundingBox(both));
    // Only X takes both parts into account. For Y and Z the body's sides are expected alone, which
    // relies on the second model staying within the body's box on those axes.
    actorobject_test_ExpectBox(both, {std::min(body.Mins.X, second.Mins.X), body.Mins.Y, body.Mins.Z},
                               {std::max(body.Maxs.X, second.Maxs.X), body.Maxs.Y, body.Maxs.Z});
    EXPECT_GT(both.Maxs.X, body.Maxs.X + 100.0f);

    const kvExtBox box{{-5, 0, -5}, {5, 10, 5}};
    ASSERT_TRUE(object.SetBoundingBoxBone(box, "head"));
    ASSERT_TRUE(object.SetRenderHintBox(box, "head"));
    for (int part : {0, 1}) {
        actorobject_test_ExpectBox(object.GetPartActor(part)->ExtBox, box.Mins, box.Maxs);
        actorobject_test_ExpectBox(object.GetPartActor(part)->HintBox, box.Mins, box.Maxs);
        // The bone name is resolved to an index for each part separately, and both models have the
        // head at index 2.
        EXPECT_EQ(object.GetPartActor(part)->ExtBoxBone, 2) << "the head";
    }
    // A bone name that the models lack makes the call fail, unlike a null name.
    EXPECT_FALSE(object.SetBoundingBoxBone(box, "tail"));
}

TEST_F(ActorObjectTest, WithoutPartsTheSettersSucceedTheBoxIsClearedAndTheQueriesFail) {
    // Never created, so every call below meets empty parts.
    ACTOROBJECT object(&context_);
    const kvExtBox box{{-1, -1, -1}, {1, 1, 1}};
    // The setters have no part that could fail and so report success; a true result does not prove
    // that anything was changed.
    EXPECT_TRUE(object.SetRenderFlags(7));
    EXPECT_TRUE(object.SetActorsFlag(0));
    EXPECT_TRUE(object.SetPosition({1, 2, 3}));
    EXPECT_TRUE(object.SetBoneAttachment("head", Identity()));
    EXPECT_TRUE(object.SetBoundingBoxBone(box, nullptr));
    EXPECT_TRUE(object.SetRenderHintBox(box, nullptr));
    // Filled with 9 beforehand, so that the zeros checked next must have been written by
    // GetBoundingBox.
    kvExtBox got{{9, 9, 9}, {9, 9, 9}};
    EXPECT_TRUE(object.GetBoundingBox(got));
    actorobject_test_ExpectBox(got, {0, 0, 0}, {0, 0, 0});
    kvTransform out;
    EXPECT_FALSE(object.GetBoneTransform("head", out));
    EXPECT_FALSE(object.FindBone("head", out));
    EXPECT_FALSE(object.FindPartBone(1, "head", out));
    EXPECT_EQ(object.GetMaterialCount(), 0);
    EXPECT_FALSE(object.GetMaterial(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(object.SetMaterial(0, nullptr, 1, 1, 1));
    EXPECT_EQ(object.GetMotionIndex("walk"), -1);
    EXPECT_EQ(object.GetMotionByName("walk"), nullptr);
    // Empty parts hold null actors, so a bare pointer comparison would find null among them; a
    // null actor must count as not owned.
    EXPECT_FALSE(object.OwnsEngineActor(nullptr));
    EXPECT_FALSE(object.Release());
}

TEST_F(ActorObjectTest, VisibilityAlphaScaleAndOwnershipReachEveryPart) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 2.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    // The scale of 2 given at creation reaches the pose of each part.
    for (int part : {0, 1}) EXPECT_FLOAT_EQ(kvPose_GetScale(object.GetPartActor(part)->Pose).Y, 2.0f);
    // Only the low byte decides: 0x100 is not zero as a whole, yet it hides the actors just as 0
    // does.
    EXPECT_TRUE(object.SetActorsFlag(0x100));  // the low byte is 0
    for (int part : {0, 1}) EXPECT_EQ(object.GetPartActor(part)->Visible, 0);
    EXPECT_TRUE(object.SetActorsFlag(1));
    for (int part : {0, 1}) EXPECT_EQ(object.GetPartActor(part)->Visible, 1);
    object.SetAlpha(300.0f);
    // An alpha above the range is limited to 255 before it reaches the engine.
    for (int part : {0, 1}) EXPECT_FLOAT_EQ(object.GetPartActor(part)->Puppet->Alpha, 255.0f);
    object.SetAlpha(128.0f);
    for (int part : {0, 1}) EXPECT_FLOAT_EQ(object.GetPartActor(part)->Puppet->Alpha, 128.0f);
    object.SetScale(1, 3, 1);
    for (int part : {0, 1}) EXPECT_FLOAT_EQ(kvPose_GetScale(object.GetPartActor(part)->Pose).Y, 3.0f);
    // SetScale writes to the poses only. GetUniformScale goes on returning the 2 given at
    // creation, although the poses now stand at 3 on Y.
    EXPECT_FLOAT_EQ(object.GetUniformScale(), 2.0f) << "the stored scale stays";

    EXPECT_TRUE(object.OwnsEngineActor(object.GetPartActor(0)));
    EXPECT_TRUE(object.OwnsEngineActor(object.GetPartActor(1)));
    ACTOROBJECT other(&context_);
    ASSERT_TRUE(other.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    // The other actor is built from the same model, so ownership goes by the engine actor itself
    // and not by its definition.
    EXPECT_FALSE(object.OwnsEngineActor(other.GetPartActor(0)));
    EXPECT_FALSE(object.OwnsEngineActor(nullptr));
}

// --- motions and materials -------------------------------------------------------------------

TEST_F(ActorObjectTest, GetMotionIndexIgnoresCaseWhileGetMotionByNameDoesNot) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    const std::int32_t walk = object.GetMotionIndex("walk");
    ASSERT_GE(walk, 0);
    EXPECT_EQ(object.GetMotionIndex("WALK"), walk);
    EXPECT_EQ(object.GetMotionIndex("Walk"), walk);
    EXPECT_NE(object.GetMotionIndex("idle"), walk);
    // The whole name has to match, so a beginning such as this one finds nothing.
    EXPECT_EQ(object.GetMotionIndex("wal"), -1);
    EXPECT_EQ(object.GetMotionIndex(nullptr), -1);
    // Both lookups read the motion definition, which can belong to another resource than the
    // model, and agree when the case matches.
    EXPECT_EQ(object.GetMotionByName("walk"), kvActor_GetMotionByIndex(object.GetPart(0).motionDefinition, walk));
    EXPECT_EQ(object.GetMotionByName("WALK"), nullptr);
}

TEST_F(ActorObjectTest, ABodyAloneServesItsOwnMaterialsByIndex) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero, actorobject_test_Zero));
    ASSERT_EQ(object.GetMaterialCount(), 3);
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(object.GetMaterial(1, nullptr, &r, &g, &b));
    float er = 0, eg = 0, eb = 0;
    // The expected colour is read straight from the engine actor, so the test holds whatever
    // colours the model file carries.
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(0), 1, nullptr, &er, &eg, &eb));
    EXPECT_FLOAT_EQ(r, er);
    EXPECT_FLOAT_EQ(g, eg);
    EXPECT_FLOAT_EQ(b, eb);
    // With three materials the valid indices are 0 to 2; both ends are tried.
    EXPECT_FALSE(object.GetMaterial(3, nullptr, &r, &g, &b));
    EXPECT_FALSE(object.GetMaterial(-1, nullptr, &r, &g, &b));
    ASSERT_TRUE(object.SetMaterial(2, nullptr, 10, 20, 30));
    // Read back from the engine actor and not through the object, so the write is known to have
    // arrived.
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(0), 2, nullptr, &er, &eg, &eb));
    EXPECT_FLOAT_EQ(er, 10.0f);
    EXPECT_FLOAT_EQ(eb, 30.0f);
    EXPECT_FALSE(object.SetMaterial(3, nullptr, 1, 1, 1));
}

TEST_F(ActorObjectTest, SeveralPartsReportThreeMaterialsOnePerPart) {
    ACTOROBJECT object(&context_);
    ASSERT_TRUE(object.CreateParts({Male, Female, Male}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                   actorobject_test_Zero));
    // Here 3 stands for the part slots, not for the three materials of the male figure; the two
    // numbers only happen to agree.
    EXPECT_EQ(object.GetMaterialCount(), 3);
    // The index picks the part, and its first material.
    ASSERT_TRUE(object.SetMaterial(2, nullptr, 1, 2, 3));
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(object.GetMaterial(2, nullptr, &r, &g, &b));
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(b, 3.0f);
    // Index 2 reached material 0 of the third part. For a body alone the same index would mean the
    // body's third material.
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(2), 0, nullptr, &r, &g, &b));
    EXPECT_FLOAT_EQ(g, 2.0f);
    EXPECT_FALSE(object.GetMaterial(3, nullptr, &r, &g, &b));
    // The body's colour goes to the second part's second material too.
    ASSERT_TRUE(object.SetMaterial(0, nullptr, 40, 50, 60));
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(0), 0, nullptr, &r, &g, &b));
    EXPECT_FLOAT_EQ(r, 40.0f);
    // Part 0 is the special case: its colour 40, 50, 60 is also written to material 1 of the
    // second part, so the two parts match where they share that colour.
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(1), 1, nullptr, &r, &g, &b));
    EXPECT_FLOAT_EQ(r, 40.0f);
    EXPECT_FLOAT_EQ(b, 60.0f);
    ASSERT_TRUE(kvActor_GetMaterial(object.GetPartActor(1), 0, nullptr, &r, &g, &b));
    EXPECT_NE(r, 40.0f) << "the second part's own colour stays";

    // Two parts count as several too.
    ACTOROBJECT pair(&context_);
    ASSERT_TRUE(pair.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 1.0f, actorobject_test_Zero,
                                 actorobject_test_Zero));
    // The count is 3 even with two parts, so a loop up to GetMaterialCount meets an index without
    // a part and has to check the result of each call.
    EXPECT_EQ(pair.GetMaterialCount(), 3);
    EXPECT_FALSE(pair.GetMaterial(2, nullptr, &r, &g, &b)) << "no third part";
    EXPECT_FALSE(pair.SetMaterial(2, nullptr, 1, 1, 1));
}

}  // namespace
