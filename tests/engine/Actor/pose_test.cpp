/*
 * Checks kvPose by building small skeletons, driving them with motions, blends, scales and root
 * transforms, then reading the joints back. The main oracle, ExpectWorldsAsComposed, recomputes
 * world transforms as plain matrix products from each joint's stored attachment and motion and
 * compares them with what the pose returns. World transforms are cached and brought up to date
 * when read, so some tests write marks into the cache or inspect the Changed flags to see which
 * joints were recalculated. Joint indexes follow the order of adding, and -1 stands for the root.
 * A tolerance of 0 is used where a value must be kept or copied, not merely come out close.
 */
#include "engine/Actor/pose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/xfarray.h"
#include "engine/Engine/quat.h"
#include "tests/support/engineerrors.h"
#include "tests/support/vecmath_expect.h"

namespace pose_test {

using testsupport::ExpectNear;

// Owns one pose for the length of a scope. Copying is deleted because two owners would destroy the
// same pose.
struct Pose {
    kvPose* pose = kvPose_Create();
    // A fatal ASSERT cannot be used in a constructor, so a failed creation is recorded here and
    // the test carries on.
    Pose() { EXPECT_NE(pose, nullptr); }
    ~Pose() { kvPose_Destroy(&pose); }
    Pose(const Pose&) = delete;
    Pose& operator=(const Pose&) = delete;
    kvPose* operator->() const { return pose; }
};

// Owns a motion in the same way. A non-zero maintainNames lets its paths be matched to joints by
// name; 0 makes a motion that can't be searched by name.
struct Motion {
    kvMotion* motion;
    explicit Motion(std::int32_t maintainNames) : motion(kvMotion_Create(maintainNames)) {}
    ~Motion() { kvMotion_Destroy(&motion); }
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
};

kvTransform Translation(float x, float y, float z) {
    kvTransform t;
    // Fills the rotation part, which would otherwise be uninitialised; the offset is then put on
    // top.
    kvTransform_SetIdentity(&t);
    t.Translation = {x, y, z};
    return t;
}

kvTransform RotationZ(float angle, kvVector3 translation = {0, 0, 0}) {
    kvTransform t;
    kvTransform_SetRotationZ(&t, angle);
    // Assigned after the rotation call, so the caller's offset is the one that counts, whatever
    // that call left there.
    t.Translation = translation;
    return t;
}

kvTransform RotationX(float angle, kvVector3 translation = {0, 0, 0}) {
    kvTransform t;
    kvTransform_SetRotationX(&t, angle);
    t.Translation = translation;
    return t;
}

// The left operand is the outer frame: nested calls read from the parent down to the child. The
// result goes to a separate object, so neither input is overwritten while it is being read.
kvTransform Product(const kvTransform& a, const kvTransform& b) {
    kvTransform out;
    kvTransform_Multiply(&a, &b, &out);
    return out;
}

// The transform a joint's motion rotation and translation stand for.
kvTransform MotionOf(const kvPoseJoint& joint) {
    kvTransform t;
    kvQuat_ToTransform(&joint.MotionRotation, &t);
    // Set after the conversion for the same reason as in RotationZ: the quaternion supplies the
    // turn and the joint supplies the offset.
    t.Translation = joint.MotionTranslation;
    return t;
}

kvQuat QuatOf(const kvTransform& t) {
    // Components are listed W first, so this is the quaternion of no turn.
    kvQuat q{1, 0, 0, 0};
    kvQuat_FromTransform(&t, &q);
    return q;
}

// Compares component by component after choosing the sign of the expected value from the
// four-component dot product. For example, {-1, 0, 0, 0} against {1, 0, 0, 0} gives a dot product
// of -1, the expected W becomes -1 and the two match. With a tolerance of 0 the components must be
// equal apart from that common sign.
void ExpectSameRotation(const kvQuat& actual, const kvQuat& expected, float tolerance = 1e-5f) {
    // q and -q turn alike.
    const float sign = actual.W * expected.W + actual.X * expected.X + actual.Y * expected.Y +
                                   actual.Z * expected.Z < 0
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(actual.W, sign * expected.W, tolerance);
    EXPECT_NEAR(actual.X, sign * expected.X, tolerance);
    EXPECT_NEAR(actual.Y, sign * expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, sign * expected.Z, tolerance);
}

// Reading is enough to bring waiting changes up to date, so callers need no kvPose_Update first.
// That also makes this call a step in a test: it settles the cache at that point.
kvTransform JointWorld(kvPose* pose, std::int32_t index) {
    kvTransform out;
    kvPose_GetJointTransform(pose, index, &out);
    return out;
}

std::int32_t Add(kvPose* pose, std::int32_t parent, const char* name, const kvTransform& attachment) {
    // An index that no successful add hands out, so a failed add can't be mistaken for a joint.
    std::int32_t index = -7;
    EXPECT_TRUE(kvPose_AddJoint(pose, parent, name, &attachment, &index));
    return index;
}

// A path of rotation and translation keys; one key holds its value at every time.
kvPath* Keyed(const std::vector<std::pair<float, kvTransform>>& keys) {
    // The path belongs to the caller; the tests hand it straight to AddPath, which destroys it.
    // With linear keys, values between two keys can be worked out by hand.
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeLinear, 0);
    for (const auto& [time, key] : keys)
        EXPECT_TRUE(kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, time, &key));
    return path;
}

// Takes over the path. The local handle is destroyed once the motion has it, and the motion is
// still sampled afterwards, so it doesn't depend on that handle. A caller must not use its own
// pointer after this call. The name may be null for a motion without names.
void AddPath(kvMotion* motion, kvPath* path, const char* name) {
    std::int32_t index = -1;
    EXPECT_TRUE(kvMotion_AddPath(motion, path, name, &index));
    kvPath_Destroy(&path);
}

// root -> hip (0) -> knee (1) -> foot (2), and arm (3) on the root.
void AddFigure(kvPose* pose) {
    // Tests use these indexes as literals, so the order of the adds matters. Hip and knee turn
    // about different axes, which makes a swapped multiplication show up, while the foot has a
    // pure offset and so covers the identity attachment case.
    EXPECT_EQ(Add(pose, -1, "hip", RotationZ(0.5f, {0, 1, 0})), 0);
    EXPECT_EQ(Add(pose, 0, "knee", RotationX(-0.3f, {0, -0.5f, 0.1f})), 1);
    EXPECT_EQ(Add(pose, 1, "foot", Translation(0.2f, -0.5f, 0)), 2);
    EXPECT_EQ(Add(pose, -1, "arm", RotationX(1.0f, {0.4f, 1.5f, 0})), 3);
}

// World transforms worked out by matrix products: parent world x attachment x motion.
std::vector<kvTransform> ExpectedWorlds(const kvPose* pose) {
    // The root is composed like a joint, but with no parent above it.
    const kvTransform root = Product(pose->Root.Attach, MotionOf(pose->Root));
    std::vector<kvTransform> out;
    // One forward pass is enough because a parent inside the pose has a lower index than its
    // child, so its world is already in the list.
    for (std::int32_t i = 0; i < pose->JointCount; ++i) {
        const kvPoseJoint& joint = pose->Joints[i];
        // A parent of -1, or one that doesn't come before the joint, falls back to the root.
        const kvTransform& parent = joint.Parent >= 0 && joint.Parent < i ? out[joint.Parent] : root;
        // The parent reference may point into the vector. The product is finished before push_back
        // can move the elements, and the reference isn't used after that.
        out.push_back(Product(Product(parent, joint.Attach), MotionOf(joint)));
    }
    return out;
}

// Compares both ways of reading, the whole array and joint by joint, with the same products. The
// expected values come from the stored attachment and motion, so this checks composition and not
// whether the motion was sampled correctly; tests check that separately. A failed ASSERT here
// leaves this helper, not the calling test.
void ExpectWorldsAsComposed(kvPose* pose) {
    const std::vector<kvTransform> expected = ExpectedWorlds(pose);
    // Starts at a count no pose has, so a call that fails to write it is caught.
    std::int32_t count = -1;
    const kvTransform* all = kvPose_GetAllJointTransforms(pose, &count);
    ASSERT_EQ(count, pose->JointCount);
    ASSERT_NE(all, nullptr);
    for (std::int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("joint " + std::to_string(i));
        ExpectNear(all[i], expected[i], 1e-5f);
        ExpectNear(JointWorld(pose, i), expected[i], 1e-5f);
    }
}

TEST(Pose, NewPoseIsEmptyWithItsRootAtTheOrigin) {
    Pose p;
    EXPECT_EQ(p->JointCount, 0);
    ExpectNear(kvPose_GetScale(p.pose), {1, 1, 1}, 0);
    std::int32_t count = -1;
    kvPose_GetAllJointTransforms(p.pose, &count);
    EXPECT_EQ(count, 0);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    ExpectNear(JointWorld(p.pose, -1), identity, 0);
    // The root's world lives in the pose itself, apart from the joints' array, so it isn't tied to
    // where that array lies.
    EXPECT_EQ(p->Root.World, &p->RootWorld);
}

TEST(Pose, DestroyClearsThePointerAndIgnoresNull) {
    kvPose* pose = kvPose_Create();
    ASSERT_NE(pose, nullptr);
    Add(pose, -1, "a", Translation(1, 2, 3));
    kvPose_Destroy(&pose);
    EXPECT_EQ(pose, nullptr);
    // Two different nulls: first a valid address holding a null pose, then a null address.
    kvPose_Destroy(&pose);
    kvPose_Destroy(nullptr);
}

TEST(Pose, AddedJointsGetTheirIndexNameAndChecksum) {
    Pose p;
    EXPECT_EQ(Add(p.pose, -1, "hip", Translation(0, 1, 0)), 0);
    std::int32_t index = -1;
    // A null name is stored as an empty string and a null attachment as identity, and the joint
    // still takes up a name slot, so "foot" is found at 2.
    ASSERT_TRUE(kvPose_AddJoint(p.pose, 0, nullptr, nullptr, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Add(p.pose, 1, "foot", Translation(0, -1, 0)), 2);

    EXPECT_EQ(p->JointCount, 3);
    EXPECT_STREQ(kvStrBlock_GetString(p->Names, 0), "hip");
    EXPECT_STREQ(kvStrBlock_GetString(p->Names, 1), "");
    EXPECT_STREQ(kvStrBlock_GetString(p->Names, 2), "foot");
    // Builds a separate block with the same three names to get the checksum the pose should have
    // reached by adding them one at a time. The empty name goes in too.
    kvStrBlock* names = kvStrBlock_Create();
    for (const char* name : {"hip", "", "foot"}) ASSERT_TRUE(kvStrBlock_Append(&names, name));
    EXPECT_EQ(p->NameChecksum, kvStrBlock_GetChecksum(names));
    kvStrBlock_Destroy(&names);

    ASSERT_EQ(p->WorldTransforms->count, 3);
    // The joints hold pointers into the array, so each add that moves the elements has to aim the
    // earlier joints at their new places. Checking after the third add covers the pointers set by
    // the first two.
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(p->Joints[i].World, &p->WorldTransforms->elements[i]);
    // No attachment: identity rotation and no offset.
    kvTransform local;
    kvPose_GetJointLocalTransform(p.pose, 1, &local);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    ExpectNear(local, identity, 0);
    EXPECT_EQ(p->Joints[1].IdentityAttach, 1);
}

TEST(Pose, JointsAddedAfterAnUpdateKeepTheEarlierWorldTransforms) {
    Pose p;
    Add(p.pose, -1, "hip", Translation(0, 1, 0));
    // This read settles the hip before the knee is added. Without it both joints would still be
    // waiting, and a lost hip transform would simply be worked out again unnoticed.
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 1, 0});
    Add(p.pose, 0, "knee", Translation(0, 0, 2));
    // Only the new joint is due; the old one must not come back as identity.
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 1, 0});
    // Hip {0, 1, 0} plus the knee's offset {0, 0, 2}; neither joint turns.
    ExpectNear(JointWorld(p.pose, 1).Translation, {0, 1, 2});
}

TEST(Pose, FailedAddLeavesThePoseAsItWas) {
    Pose p;
    Add(p.pose, -1, "hip", Translation(0, 1, 0));
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 1, 0});
    const std::int32_t checksum = p->NameChecksum;
    // Kept as a pointer so that replacing the array shows up even if its contents are the same.
    const kvXFArray* transforms = p->WorldTransforms;
    // Set up before the failing call so that its report is caught.
    testsupport::EngineErrors errors;

    // The name block refuses a name this long, so the joint cannot be added.
    const std::string tooLong(kvStrBlock_MaxLength + 1, 'x');
    const kvTransform attachment = Translation(5, 5, 5);
    // Must still be -7 afterwards: a failed add doesn't write the index.
    std::int32_t index = -7;
    EXPECT_FALSE(kvPose_AddJoint(p.pose, 0, tooLong.c_str(), &attachment, &index));
    EXPECT_EQ(index, -7);
    ASSERT_EQ(errors.Count(), 1);
    // rfind with position 0 finds a match only at the start, so this is a prefix test.
    EXPECT_EQ(errors.Since()[0].rfind("kvlib/engine/Actor/pose RELEASE ", 0), 0u) << errors.Since()[0];

    EXPECT_EQ(p->JointCount, 1);
    EXPECT_EQ(p->NameChecksum, checksum);
    EXPECT_EQ(p->WorldTransforms, transforms);
    EXPECT_EQ(p->WorldTransforms->count, 1);
    // Null means there is no second entry at all; a joint without a name would give an empty
    // string instead.
    EXPECT_EQ(kvStrBlock_GetString(p->Names, 1), nullptr);
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 1, 0});
    // And it still grows afterwards.
    EXPECT_EQ(Add(p.pose, 0, "knee", Translation(0, 0, 1)), 1);
    ExpectNear(JointWorld(p.pose, 1).Translation, {0, 1, 1});
}

TEST(Pose, IndexesOutOfRangeAddressTheRoot) {
    Pose p;
    AddFigure(p.pose);
    const kvTransform root = RotationZ(0.7f, {5, 6, 7});
    // The transform given to Clear becomes the root's motion. Its attachment is still identity, so
    // the root's world equals it.
    kvPose_Clear(p.pose, &root);
    const kvTransform rootWorld = JointWorld(p.pose, -1);
    ExpectNear(rootWorld, root);

    // Covers both sides of the range, including the count itself, 4, which is one past the last
    // joint.
    for (std::int32_t index : {-1, -2, p->JointCount, 1000}) {
        SCOPED_TRACE("index " + std::to_string(index));
        ExpectNear(JointWorld(p.pose, index), rootWorld, 0);
    }
    // A parent out of range hangs the joint from the root too.
    std::int32_t stray = -1;
    const kvTransform offset = Translation(1, 0, 0);
    ASSERT_TRUE(kvPose_AddJoint(p.pose, 1000, "stray", &offset, &stray));
    // The product starts at the root, with no other joint in between.
    ExpectNear(JointWorld(p.pose, stray), Product(root, offset));

    // The local transform of an index out of range is the root's attachment.
    const kvTransform lifted = Translation(0, 3, 0);
    kvPose_SetJointLocalTransform(p.pose, 1000, &lifted);
    kvTransform local;
    kvPose_GetJointLocalTransform(p.pose, -1, &local);
    ExpectNear(local, lifted, 0);
    kvPose_GetJointLocalTransform(p.pose, p->JointCount, &local);
    ExpectNear(local, lifted, 0);
    // The new attachment comes before the motion: the offset {0, 3, 0} carries the root from {5,
    // 6, 7} to {5, 9, 7}.
    ExpectNear(JointWorld(p.pose, -1), Product(lifted, root));
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, WorldTransformsComposeParentAttachmentAndMotion) {
    Pose p;
    AddFigure(p.pose);
    Motion m(1);
    // The hip alone has two keys, so sampling at 0.5 has to interpolate: the angle goes from 0.2
    // to 0.6 and gives 0.4, and X goes from 0 to 0.5 and gives 0.25. Hip and knee motions turn
    // about another axis than their attachments, so swapping the two factors would be noticed.
    AddPath(m.motion, Keyed({{0, RotationX(0.2f, {0, 0, 0})}, {1, RotationX(0.6f, {0.5f, 0, 0})}}), "hip");
    AddPath(m.motion, Keyed({{0, RotationZ(-0.4f, {0, 0.25f, 0})}}), "knee");
    AddPath(m.motion, Keyed({{0, RotationZ(0.9f, {0.1f, 0.2f, 0.3f})}}), "foot");
    AddPath(m.motion, Keyed({{0, RotationX(-0.8f, {0, 0, 0})}}), "arm");
    const kvTransform root = RotationZ(1.2f, {10, 0, -4});
    kvPose_SetMotion(p.pose, m.motion, 0.5f, &root);
    // The hip is halfway between its keys.
    ExpectNear(p->Joints[0].MotionTranslation, {0.25f, 0, 0});
    ExpectSameRotation(p->Joints[0].MotionRotation, QuatOf(RotationX(0.4f)));
    ExpectNear(JointWorld(p.pose, -1), root);
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, IdentityAttachmentThreshold) {
    // A near-identity matrix whose quaternion has exactly the value v in one component:
    // trace 3 gives s = 2, f = 0.25, and the component is (2v + 2v) x 0.25.
    struct Case {
        // Indexes from q.X below, which relies on X, Y and Z lying next to each other in that
        // order.
        int component;  // 0 x, 1 y, 2 z
        float value;
        // The limit is exclusive and ignores the sign: 0.00009 still counts as identity, 0.0001
        // and -0.0001 don't.
        int identity;
    } cases[] = {{0, 0.00005f, 1}, {0, -0.00005f, 1}, {0, 0.0001f, 0}, {0, -0.0001f, 0},
                 {1, 0.00005f, 1}, {1, 0.0001f, 0},  {2, 0.00009f, 1}, {2, -0.0001f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("component " + std::to_string(c.component) + " value " + std::to_string(c.value));
        kvTransform t = Translation(0, 1, 0);
        const float two = 2 * c.value;
        // The quaternion component comes from the difference of the pair, so the two entries get
        // opposite signs. For 0.00005 they are 0.0001 and -0.0001, their difference is 0.0002, and
        // a quarter of that is 0.00005 again. The comma keeps both assignments under the if.
        if (c.component == 0) t.CY = two, t.BZ = -two;
        if (c.component == 1) t.AZ = two, t.CX = -two;
        if (c.component == 2) t.BX = two, t.AY = -two;
        const kvQuat q = QuatOf(t);
        // Guards the case itself: if rounding moved the value off the limit, the checks below
        // would prove nothing about it.
        ASSERT_EQ((&q.X)[c.component], c.value);

        Pose p;
        Add(p.pose, -1, "j", t);
        EXPECT_EQ(p->Joints[0].IdentityAttach, c.identity);
        // An identity attachment adds only its offset: the world rotation stays exactly none.
        const kvTransform world = JointWorld(p.pose, 0);
        // Reads one entry from each pair, so whichever component the case set is seen. A joint
        // that isn't identity must carry the tiny turn into its world.
        EXPECT_EQ(world.CY == 0 && world.AZ == 0 && world.BX == 0 ? 1 : 0, c.identity);
        ExpectNear(world.Translation, {0, 1, 0});

        // Setting the local transform decides again.
        kvPose_SetJointLocalTransform(p.pose, 0, &t);
        EXPECT_EQ(p->Joints[0].IdentityAttach, c.identity);
        // Well past the limit, so a flag that was 1 has to drop back to 0.
        const kvTransform turned = RotationZ(0.5f);
        kvPose_SetJointLocalTransform(p.pose, 0, &turned);
        EXPECT_EQ(p->Joints[0].IdentityAttach, 0);
    }
}

TEST(Pose, ChangedParentMovesGrandchildrenInOneUpdate) {
    Pose p;
    AddFigure(p.pose);
    ExpectWorldsAsComposed(p.pose);
    // The arm hangs from the root, not the hip, so it must come out bit for bit the same after the
    // hip moves.
    const kvTransform armBefore = JointWorld(p.pose, 3);

    const kvTransform hip = RotationZ(-0.2f, {3, 1, 0});
    kvPose_SetJointLocalTransform(p.pose, 0, &hip);
    // The foot is read first, so the change has to pass through the knee within this single read.
    // No motion has been sampled, so the hip and knee factors are their attachments alone.
    ExpectNear(JointWorld(p.pose, 2), Product(Product(Product(hip, p->Joints[1].Attach), p->Joints[2].Attach),
                                              MotionOf(p->Joints[2])));
    ExpectWorldsAsComposed(p.pose);
    ExpectNear(JointWorld(p.pose, 3), armBefore, 0);
    // The flags must be cleared once the worlds are current, or later reads would repeat the work.
    EXPECT_EQ(p->Changed, 0);
    for (std::int32_t i = 0; i < p->JointCount; ++i) EXPECT_EQ(p->Joints[i].Changed, 0);
}

TEST(Pose, NothingIsWorkedOutAgainUntilSomethingChanges) {
    Pose p;
    AddFigure(p.pose);
    // Settles all joints first; otherwise the next read would overwrite the marks written below.
    kvPose_Update(p.pose);
    // Marks written by hand stay while nothing changes, however often the pose is asked.
    kvTransform* elements = p->WorldTransforms->elements;
    // Far from any position the figure reaches, so recalculating a marked joint can't go
    // unnoticed.
    const kvTransform mark = Translation(99, 98, 97);
    elements[2] = mark;
    elements[3] = mark;
    ExpectNear(JointWorld(p.pose, 2), mark, 0);
    std::int32_t count = 0;
    ExpectNear(kvPose_GetAllJointTransforms(p.pose, &count)[3], mark, 0);
    ExpectNear(JointWorld(p.pose, 2), mark, 0);

    // A change below the hip works out the hip's line only: the arm keeps its mark.
    const kvTransform knee = Translation(0, -0.6f, 0);
    kvPose_SetJointLocalTransform(p.pose, 1, &knee);
    // The foot hangs from the knee, so its mark must be gone.
    EXPECT_NE(JointWorld(p.pose, 2).Translation.X, 99.0f);
    ExpectNear(JointWorld(p.pose, 3), mark, 0);

    // The root moves everything.
    const kvTransform root = Translation(0, 0, 1);
    // Both lines start at the root, so the arm's leftover mark would now fail the comparison.
    kvPose_Clear(p.pose, &root);
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, BlendWeights) {
    struct Case {
        float amount;
        std::int32_t type;
        // How far the result moves from the old value towards the target. The Hermite weights fit
        // 3a² - 2a³: for 0.25 that is 0.1875 - 0.03125 = 0.15625. Linear uses the amount itself,
        // and so does a type the pose doesn't know, such as 7.
        float weight;
    } cases[] = {{0.25f, kvPose_BlendHermite, 0.15625f},
                 {0.5f, kvPose_BlendHermite, 0.5f},
                 {1.0f, kvPose_BlendHermite, 1.0f},
                 {0.25f, kvPose_BlendLinear, 0.25f},
                 {0.25f, 7, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("amount " + std::to_string(c.amount) + " type " + std::to_string(c.type));
        Pose p;
        Add(p.pose, -1, "hip", Translation(0, 1, 0));
        const kvTransform start = Translation(2, 0, 0);
        // Gives the root a place to blend from other than the origin, so that blending from the
        // current value can be told from scaling the target.
        kvPose_Clear(p.pose, &start);
        Motion m(1);
        const kvTransform key = RotationZ(1.0f, {4, 8, 0});
        AddPath(m.motion, Keyed({{0, key}}), "hip");
        const kvTransform root = RotationX(0.8f, {6, 0, 0});
        kvPose_BlendMotion(p.pose, m.motion, 0, &root, c.amount, c.type);

        // The hip starts without motion, so its offset is the weight times the key: {0.625, 1.25,
        // 0} for the first case.
        ExpectNear(p->Joints[0].MotionTranslation, {4 * c.weight, 8 * c.weight, 0});
        kvQuat none{1, 0, 0, 0}, expected;
        const kvQuat target = QuatOf(key);
        kvQuat_Slerp(&none, &target, c.weight, &expected);
        ExpectSameRotation(p->Joints[0].MotionRotation, expected);
        // From 2 towards 6, so the first case gives 2 + 4 x 0.15625 = 2.625.
        ExpectNear(p->Root.MotionTranslation, {2 + 4 * c.weight, 0, 0});
        const kvQuat rootTarget = QuatOf(root);
        kvQuat_Slerp(&none, &rootTarget, c.weight, &expected);
        ExpectSameRotation(p->Root.MotionRotation, expected);
        ExpectWorldsAsComposed(p.pose);
    }
}

TEST(Pose, BlendWithoutMotionMovesOnlyTheRoot) {
    Pose p;
    AddFigure(p.pose);
    Motion m(1);
    AddPath(m.motion, Keyed({{0, RotationZ(0.3f, {0, 0.5f, 0})}}), "knee");
    // Gives the knee a motion that the later blends could lose. With no transform passed, the root
    // stays at the origin.
    kvPose_SetMotion(p.pose, m.motion, 0, nullptr);
    ExpectWorldsAsComposed(p.pose);
    // A copy, not a reference, because the pose's own joint could be changed by the blend.
    const kvPoseJoint knee = p->Joints[1];

    const kvTransform root = Translation(10, 0, 0);
    kvPose_BlendMotion(p.pose, nullptr, 0, &root, 0.5f, kvPose_BlendLinear);
    // Halfway from 0 to 10.
    ExpectNear(p->Root.MotionTranslation, {5, 0, 0});
    ExpectNear(p->Joints[1].MotionTranslation, knee.MotionTranslation, 0);
    ExpectSameRotation(p->Joints[1].MotionRotation, knee.MotionRotation, 0);
    // The joints follow the root.
    ExpectWorldsAsComposed(p.pose);
    // The root's 5 plus the arm's offset of 0.4.
    EXPECT_NEAR(JointWorld(p.pose, 3).Translation.X, 5.4f, 1e-5f);

    // Neither motion nor root: nothing at all.
    kvPose_BlendMotion(p.pose, nullptr, 0, nullptr, 0.5f, kvPose_BlendLinear);
    ExpectNear(p->Root.MotionTranslation, {5, 0, 0});
}

TEST(Pose, ScaleRoundTrip) {
    Pose p;
    Add(p.pose, -1, "hip", Translation(0, 1, 0));
    Add(p.pose, 0, "knee", RotationZ(0.4f, {0.5f, -1, 0.25f}));
    const kvTransform rootLocal = Translation(0, 5, 0);
    // Index -1 sets the root's attachment.
    kvPose_SetJointLocalTransform(p.pose, -1, &rootLocal);

    const kvVector3 twice{2, 2, 2};
    kvPose_SetScale(p.pose, &twice);
    ExpectNear(kvPose_GetScale(p.pose), twice, 0);
    kvTransform local;
    kvPose_GetJointLocalTransform(p.pose, 0, &local);
    ExpectNear(local.Translation, {0, 2, 0}, 0);
    // The root's unscaled 5 plus the hip's 1 x 2.
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 7, 0});
    kvPose_GetJointLocalTransform(p.pose, 1, &local);
    ExpectNear(local.Translation, {1, -2, 0.5f}, 0);
    // The root is not rescaled.
    kvPose_GetJointLocalTransform(p.pose, -1, &local);
    ExpectNear(local.Translation, {0, 5, 0}, 0);
    ExpectWorldsAsComposed(p.pose);

    // A new scale replaces the last one instead of multiplying it. If they piled up, the hip's
    // offset would stay at 2 here instead of returning to 1.
    const kvVector3 once{1, 1, 1};
    kvPose_SetScale(p.pose, &once);
    kvPose_GetJointLocalTransform(p.pose, 0, &local);
    ExpectNear(local.Translation, {0, 1, 0}, 0);
    kvPose_GetJointLocalTransform(p.pose, 1, &local);
    ExpectNear(local.Translation, {0.5f, -1, 0.25f}, 0);
    ExpectNear(JointWorld(p.pose, 0).Translation, {0, 6, 0});
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, ScaleMultipliesSampledTranslationsAndLaterJoints) {
    Pose p;
    Add(p.pose, -1, "hip", Translation(0, 1, 0));
    // A different factor per axis, so mixed-up axes show.
    const kvVector3 scale{2, 3, 4};
    kvPose_SetScale(p.pose, &scale);
    Motion m(1);
    AddPath(m.motion, Keyed({{0, Translation(1, 1, 1)}}), "hip");
    // Names a joint the pose doesn't have yet; it takes effect at the second kvPose_SetMotion,
    // after the knee is added.
    AddPath(m.motion, Keyed({{0, Translation(1, 0, -1)}}), "knee");
    kvPose_SetMotion(p.pose, m.motion, 0, nullptr);
    ExpectNear(p->Joints[0].MotionTranslation, {2, 3, 4}, 0);

    // A joint added under a scale is scaled like the others, and keeps its unscaled offset.
    Add(p.pose, 0, "knee", Translation(0, -1, 0));
    kvTransform local;
    kvPose_GetJointLocalTransform(p.pose, 1, &local);
    ExpectNear(local.Translation, {0, -3, 0}, 0);
    kvPose_SetMotion(p.pose, m.motion, 0, nullptr);
    // {1, 0, -1} times {2, 3, 4}, axis by axis.
    ExpectNear(p->Joints[1].MotionTranslation, {2, 0, -4}, 0);
    const kvVector3 once{1, 1, 1};
    kvPose_SetScale(p.pose, &once);
    kvPose_GetJointLocalTransform(p.pose, 1, &local);
    ExpectNear(local.Translation, {0, -1, 0}, 0);
}

TEST(Pose, SampledByIndexWhenMotionNamesMatchThePose) {
    // "ab" and "ba" weigh the same, so both orders give one checksum: a motion naming
    // them the other way round is still sampled by index.
    Pose p;
    Add(p.pose, -1, "ab", Translation(0, 0, 0));
    Add(p.pose, -1, "ba", Translation(0, 0, 0));
    Motion m(1);
    AddPath(m.motion, Keyed({{0, Translation(1, 0, 0)}}), "ba");
    AddPath(m.motion, Keyed({{0, Translation(2, 0, 0)}}), "ab");
    // Equal checksums are what select sampling by index; without them the values below would test
    // the other route.
    ASSERT_EQ(kvMotion_GetNameChecksum(m.motion), p->NameChecksum);
    kvPose_SetMotion(p.pose, m.motion, 0, nullptr);
    // Joint 0 is "ab" and takes the first path, named "ba". A lookup by name would have given 2.
    EXPECT_EQ(p->Joints[0].MotionTranslation.X, 1.0f);
    EXPECT_EQ(p->Joints[1].MotionTranslation.X, 2.0f);
}

TEST(Pose, OtherNamesAreSampledByNameAndAbsentJointsKeepTheirValues) {
    Pose p;
    AddFigure(p.pose);
    const kvTransform root = RotationZ(0.3f, {1, 2, 3});
    Motion first(1);
    for (const char* name : {"hip", "knee", "foot", "arm"})
        AddPath(first.motion, Keyed({{0, RotationX(0.25f, {0.5f, 0.5f, 0.5f})}}), name);
    // Gives the joints and the root non-zero values first, so that keeping them can be told from
    // resetting them.
    kvPose_SetMotion(p.pose, first.motion, 0, &root);
    // Copied by value because the next sampling writes into the same joints.
    const std::vector<kvPoseJoint> before(p->Joints, p->Joints + p->JointCount);

    // Names maintained, another checksum: the foot and the hip by name, the rest untouched.
    Motion second(1);
    AddPath(second.motion, Keyed({{0, Translation(7, 0, 0)}}), "foot");
    // No joint has this name, so the path must be passed over without disturbing the others.
    AddPath(second.motion, Keyed({{0, Translation(0, 7, 0)}}), "tail");
    AddPath(second.motion, Keyed({{0, Translation(0, 0, 7)}}), "hip");
    ASSERT_NE(kvMotion_GetNameChecksum(second.motion), p->NameChecksum);
    kvPose_SetMotion(p.pose, second.motion, 0, nullptr);
    ExpectNear(p->Joints[0].MotionTranslation, {0, 0, 7}, 0);
    ExpectNear(p->Joints[2].MotionTranslation, {7, 0, 0}, 0);
    // Knee and arm, the two joints the second motion doesn't name.
    for (std::int32_t i : {1, 3}) {
        ExpectNear(p->Joints[i].MotionTranslation, before[i].MotionTranslation, 0);
        ExpectSameRotation(p->Joints[i].MotionRotation, before[i].MotionRotation, 0);
    }
    // The root has neither a base transform nor a given one, so it stays.
    ExpectNear(JointWorld(p.pose, -1), root);
    ExpectWorldsAsComposed(p.pose);

    // A motion without names has nothing to look up by name.
    Motion unnamed(0);
    AddPath(unnamed.motion, Keyed({{0, Translation(3, 3, 3)}}), nullptr);
    kvPose_SetMotion(p.pose, unnamed.motion, 0, nullptr);
    // The hip keeps its value from the second motion and doesn't take 3 from the unnamed path.
    ExpectNear(p->Joints[0].MotionTranslation, {0, 0, 7}, 0);

    // By index, a joint past the motion's paths keeps its values too: one path named
    // "aaa" weighs as much as the joints "a" and "".
    Pose q;
    Add(q.pose, -1, "a", Translation(0, 0, 0));
    Add(q.pose, 0, "", Translation(0, 0, 0));
    // Written by hand so that a joint left alone shows 5, while one that was reset would show 0.
    q->Joints[1].MotionTranslation = {5, 0, 0};
    Motion one(1);
    AddPath(one.motion, Keyed({{0, Translation(6, 0, 0)}}), "aaa");
    ASSERT_EQ(kvMotion_GetNameChecksum(one.motion), q->NameChecksum);
    kvPose_SetMotion(q.pose, one.motion, 0, nullptr);
    // Path 0 goes to joint 0 although their names differ, which shows the index route was taken;
    // joint 1 has no path at its index.
    EXPECT_EQ(q->Joints[0].MotionTranslation.X, 6.0f);
    EXPECT_EQ(q->Joints[1].MotionTranslation.X, 5.0f);
}

TEST(Pose, RootTakesTheGivenTransformWhenTheMotionHasNoBase) {
    // Motions carry no base transform, so the root takes T, or stays without one.
    Pose p;
    AddFigure(p.pose);
    Motion m(1);
    AddPath(m.motion, Keyed({{0, RotationZ(0.2f)}}), "hip");
    const kvTransform root = RotationX(0.6f, {0, 24, 128});
    kvPose_SetMotion(p.pose, m.motion, 0, &root);
    ExpectNear(JointWorld(p.pose, -1), root);
    ExpectWorldsAsComposed(p.pose);
    // Without a transform the root keeps its last place and doesn't go back to the origin.
    kvPose_SetMotion(p.pose, m.motion, 0, nullptr);
    ExpectNear(JointWorld(p.pose, -1), root);
    // Set with a transform but no motion still places the root.
    const kvTransform moved = Translation(128, 24, 400);
    // The joints keep the motion sampled before and are carried along by the new root.
    kvPose_SetMotion(p.pose, nullptr, 0, &moved);
    ExpectNear(JointWorld(p.pose, -1), moved);
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, ClearResetsEveryJointsMotion) {
    Pose p;
    AddFigure(p.pose);
    Motion m(1);
    for (const char* name : {"hip", "knee", "foot", "arm"})
        AddPath(m.motion, Keyed({{0, RotationZ(0.7f, {1, 1, 1})}}), name);
    const kvTransform root = RotationZ(0.1f, {4, 0, 0});
    // Gives each joint both a turn and an offset, so the reset has something to remove from both
    // parts.
    kvPose_SetMotion(p.pose, m.motion, 0, &root);
    ExpectWorldsAsComposed(p.pose);

    kvPose_Clear(p.pose, nullptr);
    for (std::int32_t i = 0; i < p->JointCount; ++i) {
        ExpectNear(p->Joints[i].MotionTranslation, {0, 0, 0}, 0);
        ExpectSameRotation(p->Joints[i].MotionRotation, {1, 0, 0, 0}, 0);
    }
    ExpectNear(JointWorld(p.pose, -1), root);  // no transform: the root keeps its place
    // The attachments outlast the clear, so the figure returns to its rest shape under the root's
    // current place.
    ExpectWorldsAsComposed(p.pose);

    const kvTransform elsewhere = Translation(0, 0, -3);
    kvPose_Clear(p.pose, &elsewhere);
    ExpectNear(JointWorld(p.pose, -1), elsewhere);
    ExpectWorldsAsComposed(p.pose);
}

TEST(Pose, NullPoseIsIgnored) {
    kvTransform t = Translation(1, 2, 3);
    // The calls below receive t both as input and as output, so one comparison shows that none of
    // them wrote to it.
    const kvTransform before = t;
    kvPose_Update(nullptr);
    kvPose_Clear(nullptr, &t);
    kvPose_SetMotion(nullptr, nullptr, 0, &t);
    kvPose_BlendMotion(nullptr, nullptr, 0, &t, 1, kvPose_BlendHermite);
    kvPose_SetScale(nullptr, &t.Translation);
    kvPose_SetJointLocalTransform(nullptr, 0, &t);
    kvPose_GetJointTransform(nullptr, 0, &t);
    kvPose_GetJointLocalTransform(nullptr, 0, &t);
    ExpectNear(t, before, 0);
    // Starts non-zero because, unlike the getters above, this call does write its output for a
    // null pose: the count becomes 0.
    std::int32_t count = 5;
    EXPECT_EQ(kvPose_GetAllJointTransforms(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    testsupport::EngineErrors errors;
    // Adding to a null pose is reported as an error as well as returning false.
    EXPECT_FALSE(kvPose_AddJoint(nullptr, -1, "a", nullptr, nullptr));
    EXPECT_EQ(errors.Count(), 1);
}

}  // namespace pose_test
