/*
 * Packs small bodies into in-memory containers, reads them with kvBody_CreateFromFile and compares
 * the fields, arrays and logged error numbers with what was put in. The Read helpers carry most
 * tests: a description goes through the writer, either with faults that make it lie or with its
 * packed entries edited, and the bytes then go to the reader. One test builds the bytes by hand,
 * which ties the writer to the layout and lets the other tests rest on it. The BodyWithCache tests
 * read a body, draw it so that level files exist, and read the same bytes again under the same key
 * to see which arrays are left out.
 */
#include "engine/Actor/body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/meshcache.h"
#include "engine/Actor/strblock.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "tests/support/actorfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/vfiles.h"

namespace body_test {

using actorfiles::Reader;
using actorwriter::Entries;
using actorwriter::Face;
using actorwriter::Faults;
using actorwriter::Normal;
using actorwriter::Vertex;

// unique_ptr calls this for a non-null pointer only, so a refused read, which gives null, destroys
// nothing.
struct BodyDeleter {
    void operator()(kvBody* body) const { kvBody_Destroy(body); }
};
using BodyPtr = std::unique_ptr<kvBody, BodyDeleter>;

// The Reader is a local and is gone before the caller looks at the body, so whatever a test then
// checks has to live in the body itself. A null key reads the body without tying it to any mesh
// cache files.
BodyPtr ReadBytes(const std::string& bytes, std::int32_t loadMaterials = 1, const kvMeshCacheKey* key = nullptr) {
    Reader reader(bytes);
    return BodyPtr(kvBody_CreateFromFile(reader.get(), loadMaterials, key));
}

// The faults change what the writer puts down without changing the description, so a count or a
// tag can disagree with the data around it.
BodyPtr Read(const actorwriter::Body& body, const Faults& faults = {}, std::int32_t loadMaterials = 1) {
    return ReadBytes(actorwriter::BodyFileBytes(body, faults), loadMaterials);
}

// The body's entries changed by edit, packed and read.
BodyPtr ReadEdited(const actorwriter::Body& body, const std::function<void(Entries&)>& edit,
                   std::int32_t loadMaterials = 1) {
    Entries entries = actorwriter::BodyEntries(body);
    // The edit runs after the entries are built and before they are packed, so it can drop or cut
    // an entry while the container around it stays well formed.
    edit(entries);
    return ReadBytes(actorwriter::ContainerBytes(entries), loadMaterials);
}

// True when an entry since the mark carries the body reader's error number.
bool LoggedNumber(const testsupport::EngineErrors& errors, int number) {
    // The closing bracket is part of the search: "kvBody (9" would match 97 and 98 alike, while
    // "kvBody (98)" matches one number.
    const std::string wanted = "kvBody (" + std::to_string(number) + ")";
    for (const std::string& text : errors.Since())
        if (text.find(wanted) != std::string::npos) return true;
    return false;
}

TEST(BodyRead, ReadsBonesMaterialsAndTheLevelAsWritten) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    // Minimum x 1 above maximum x 0 turns this bone's box inside out; the body must still read,
    // and asking for this one box must fail.
    source.Bones[1].BoxMin = {1, 0, 0};
    source.Bones[1].BoxMax = {0, 5, 5};
    // The four values differ so that a mix-up of the key's fields shows: the third is SizeLow and
    // the fourth is Digest.
    const kvMeshCacheKey key{1, 2, 3, 4};
    BodyPtr body = ReadBytes(actorwriter::BodyFileBytes(source), 1, &key);
    ASSERT_NE(body, nullptr);

    EXPECT_EQ(body->LoadMaterials, 1);
    EXPECT_EQ(body->HasKey, 1);
    EXPECT_EQ(body->Key.Digest, 4u);
    EXPECT_EQ(body->Key.SizeLow, 3u);
    ASSERT_EQ(kvBody_GetBoneCount(body.get()), 2);
    const char* name = nullptr;
    kvTransform attachment{};
    // 7 is no parent in a two-bone body, so the 0 expected below has to come from the call.
    std::int32_t parent = 7;
    kvBody_GetBone(body.get(), 1, &name, &attachment, &parent);
    EXPECT_STREQ(name, "arm");
    EXPECT_EQ(parent, 0);
    EXPECT_FLOAT_EQ(attachment.Translation.Y, 1.0f);
    EXPECT_FLOAT_EQ(attachment.AX, 1.0f);
    std::int32_t index = -5;
    EXPECT_TRUE(kvBody_GetBoneByName(body.get(), "arm", &index, &attachment, &parent));
    EXPECT_EQ(index, 1);
    // The lookup tells upper from lower case, so "Arm" does not find "arm". The two null outputs
    // show that a caller may leave out what it does not need.
    EXPECT_FALSE(kvBody_GetBoneByName(body.get(), "Arm", &index, nullptr, nullptr));

    kvVector3 min{}, max{};
    // Index -1 asks for the box of the whole body; 0 and up ask for a bone's own box.
    ASSERT_TRUE(kvBody_GetBoundingBox(body.get(), -1, &min, &max));
    EXPECT_FLOAT_EQ(max.Y, 2.0f);
    ASSERT_TRUE(kvBody_GetBoundingBox(body.get(), 0, &min, &max));
    EXPECT_FLOAT_EQ(min.X, -1.0f);
    EXPECT_FALSE(kvBody_GetBoundingBox(body.get(), 1, &min, &max));  // minimum x above maximum x
    // With two bones the valid indices are 0 and 1, so 2 is the first one refused.
    EXPECT_FALSE(kvBody_GetBoundingBox(body.get(), 2, &min, &max));

    ASSERT_EQ(kvBody_GetMaterialCount(body.get()), 1);
    // A non-null start value shows that the call itself writes null for a material without a
    // bitmap. The pointer is compared and not followed.
    kvBitmap* bitmap = reinterpret_cast<kvBitmap*>(1);
    // Each colour starts away from its expected value, red at 0 against 255 and green at 1 against
    // 0, so an output left untouched fails the test.
    float r = 0, g = 1, b = 1;
    ASSERT_TRUE(kvBody_GetMaterial(body.get(), 0, &name, &bitmap, &r, &g, &b));
    EXPECT_STREQ(name, "red");
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_FLOAT_EQ(r, 255.0f);
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_FALSE(kvBody_GetMaterial(body.get(), 1, &name, &bitmap, &r, &g, &b));

    EXPECT_EQ(kvBody_GetLodCount(body.get()), 1);
    const kvBodyLevel& level = body->Levels[0];
    ASSERT_EQ(level.VertexCount, 4);
    ASSERT_NE(level.Vertices, nullptr);
    EXPECT_FLOAT_EQ(level.Vertices[2].X, 1.0f);
    EXPECT_FLOAT_EQ(level.Vertices[2].V, 1.0f);
    EXPECT_EQ(level.Vertices[2].Bone, 1);
    EXPECT_EQ(level.NormalCount, 1);
    EXPECT_FLOAT_EQ(level.Normals[0].Z, 1.0f);
    ASSERT_EQ(level.FaceCount, 3);
    EXPECT_EQ(level.Faces[1].Vertices[2], 3);
    EXPECT_EQ(level.AlphaFaceCount, 0);
    // Reading a body makes no mesh; that waits for the first draw.
    EXPECT_EQ(level.Mesh, nullptr);
    // Four vertices with three faces make an ordinary level.
    EXPECT_EQ(body->Quad.HasQuad, 0);
}

// Little-endian fields put down one by one, as the layout has them.
struct HandBytes {
    std::string out;
    HandBytes& U32(std::uint32_t v) {
        // The lowest byte goes first: 0xF1 is written as F1 00 00 00. The shifts make the result
        // independent of the byte order of the machine running the test.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    // Negative values go out in two's complement, so -1 becomes FF FF.
    HandBytes& I16(std::int16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        return *this;
    }
    HandBytes& F32(float v) {
        std::uint32_t bits = 0;
        // Copies the bit pattern. A cast to an integer would convert the value instead, turning
        // 0.25 into 0.
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // The size is given so that a caller decides about the closing zero: "root" with 5 includes
    // it, "SBKB" with 4 leaves it out.
    HandBytes& Text(const char* text, std::size_t size) {
        out.append(text, size);
        return *this;
    }
};

// Checks the reader against bytes that do not come from the writer, then checks the writer against
// the same bytes. A mistake shared by reader and writer would pass a plain round trip but not
// this.
TEST(BodyRead, FieldsLieWhereTheLayoutPutsThem) {
    HandBytes g;
    // Tag and version come first, then the box of the whole body, minimum before maximum.
    g.U32(0x5E444F42).U32(0xF1).F32(-1).F32(-2).F32(-3).F32(4).F32(5).F32(6);
    // The vertex count is 16 bits wide, unlike the 32-bit level count further down.
    g.I16(3);
    // A vertex is X, Y, Z, U, V as floats, then Reserved and Bone as 16-bit values, 24 bytes in
    // all. The 99 sits in Reserved, so swapping the last two fields would show.
    g.F32(1).F32(2).F32(3).F32(0.25f).F32(0.5f).I16(99).I16(0);
    g.F32(4).F32(5).F32(6).F32(0.75f).F32(1).I16(0).I16(-1);
    g.F32(7).F32(8).F32(9).F32(0).F32(0).I16(0).I16(0);
    // One normal: its count, three floats and four more bytes that are written as zero.
    g.I16(1).F32(0).F32(0.6f).F32(0.8f).U32(0);
    // The bone count comes after the first level's vertices and normals, so the skeleton can be
    // read without touching the faces.
    g.I16(1);
    g.F32(-0.5f).F32(-0.5f).F32(-0.5f).F32(0.5f).F32(0.5f).F32(0.5f);
    // Nine matrix floats and then the translation. The sixth value, -1, is expected in BZ and the
    // eighth, 1, in CY, so a transposed matrix would be noticed.
    g.F32(1).F32(0).F32(0).F32(0).F32(0).F32(-1).F32(0).F32(1).F32(0).F32(10).F32(20).F32(30);
    // The parent comes first, -1 for a bone without one, followed by two more bytes.
    g.I16(-1).I16(0);
    // The 9 is the four bytes of the number after it plus the five bytes of "root" with its
    // closing zero. The "red" block below has 8 for the same reason: 4 + 4.
    g.Text("SBKB", 4).U32(1).U32(9).U32(4).Text("root", 5);
    g.I16(1).U32(0).F32(12).F32(34).F32(56);
    g.Text("SBKB", 4).U32(1).U32(8).U32(4).Text("red", 4);
    // The level count and the face count are 32 bits wide. The face itself is eight 16-bit values:
    // vertices 2, 1, 0, then three normals, the material and the flags.
    g.U32(1).U32(1).I16(2).I16(1).I16(0).I16(0).I16(0).I16(0).I16(0).I16(3);
    BodyPtr body = ReadBytes(actorwriter::ContainerBytes({{"Geometry", g.out, false}, {"Bitmaps", "", true}}));
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->BoxMin.Z, -3.0f);
    EXPECT_FLOAT_EQ(body->BoxMax.X, 4.0f);
    const kvBodyLevel& level = body->Levels[0];
    ASSERT_EQ(level.VertexCount, 3);
    EXPECT_FLOAT_EQ(level.Vertices[0].Z, 3.0f);
    EXPECT_FLOAT_EQ(level.Vertices[0].V, 0.5f);
    EXPECT_EQ(level.Vertices[0].Reserved, 99);
    EXPECT_EQ(level.Vertices[1].Bone, -1);
    EXPECT_FLOAT_EQ(level.Vertices[1].U, 0.75f);
    EXPECT_FLOAT_EQ(level.Normals[0].Z, 0.8f);
    ASSERT_EQ(body->BoneCount, 1);
    const kvBodyBone& bone = body->Bones[0];
    EXPECT_FLOAT_EQ(bone.BoxMax.Y, 0.5f);
    EXPECT_FLOAT_EQ(bone.Attachment.BZ, -1.0f);
    EXPECT_FLOAT_EQ(bone.Attachment.CY, 1.0f);
    EXPECT_FLOAT_EQ(bone.Attachment.Translation.Z, 30.0f);
    EXPECT_EQ(bone.Parent, -1);
    EXPECT_STREQ(kvStrBlock_GetString(body->BoneNames, 0), "root");
    EXPECT_FLOAT_EQ(body->Materials[0].Green, 34.0f);
    EXPECT_STREQ(kvStrBlock_GetString(body->MaterialNames, 0), "red");
    ASSERT_EQ(level.FaceCount, 1);
    EXPECT_EQ(level.Faces[0].Vertices[0], 2);
    EXPECT_EQ(level.Faces[0].Vertices[1], 1);
    EXPECT_EQ(level.Faces[0].Flags, 3);

    // The writer puts the same description down byte for byte.
    actorwriter::Body same;
    same.BoxMin = {-1, -2, -3};
    same.BoxMax = {4, 5, 6};
    actorwriter::Bone root;
    root.Name = "root";
    root.BoxMin = {-0.5f, -0.5f, -0.5f};
    root.BoxMax = {0.5f, 0.5f, 0.5f};
    root.Attachment = {1, 0, 0, 0, 0, -1, 0, 1, 0, {10, 20, 30}};
    same.Bones = {root};
    actorwriter::Material red;
    red.Name = "red";
    red.Red = 12;
    red.Green = 34;
    red.Blue = 56;
    same.Materials = {red};
    actorwriter::Level l;
    l.Vertices = {Vertex(1, 2, 3, 0.25f, 0.5f, 0), Vertex(4, 5, 6, 0.75f, 1, -1), Vertex(7, 8, 9, 0, 0, 0)};
    // The Vertex helper takes no reserved value, so it is set afterwards to match the 99 in the
    // hand-made bytes.
    l.Vertices[0].Reserved = 99;
    l.Normals = {Normal(0, 0.6f, 0.8f)};
    l.Faces = {Face(2, 1, 0, 0, 0, 0, 0, 3)};
    same.Levels = {l};
    // The comparison covers every byte, including the ones the reader's checks above do not look
    // at.
    EXPECT_EQ(actorwriter::GeometryBytes(same), g.out);
}

TEST(BodyRead, WithoutMaterialsKeepsTheSkeletonAndTheFirstLevelsVerticesOnly) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    // A second level in the file gives the read something to leave out: the level count is
    // expected to stay 1 although two were written.
    source.Levels.push_back(source.Levels[0]);
    // Nothing after the bone names is read: not even a missing "Bitmaps" matters.
    BodyPtr body = ReadEdited(source, [](Entries& e) { ASSERT_TRUE(actorwriter::Remove(e, "Bitmaps")); }, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->LoadMaterials, 0);
    EXPECT_EQ(kvBody_GetLodCount(body.get()), 1);
    EXPECT_EQ(kvBody_GetMaterialCount(body.get()), 0);
    EXPECT_EQ(body->MaterialNames, nullptr);
    EXPECT_EQ(kvBody_GetBoneCount(body.get()), 2);
    const kvBodyLevel& level = body->Levels[0];
    ASSERT_EQ(level.VertexCount, 4);
    ASSERT_NE(level.Vertices, nullptr);
    EXPECT_FLOAT_EQ(level.Vertices[1].X, 1.0f);
    // Vertices and normals lie before the bones in the file, so the first level has them even when
    // the reading stops after the bone names.
    ASSERT_NE(level.Normals, nullptr);
    EXPECT_EQ(level.FaceCount, 0);
    EXPECT_EQ(level.Faces, nullptr);
    // The slot for a second level exists in the body whatever the level count is, and stays at
    // zero when nothing fills it.
    EXPECT_EQ(body->Levels[1].VertexCount, 0);
}

TEST(BodyRead, LevelsOneToFourReadAndOtherCountsFail) {
    // 0 and 5 are the nearest values outside the range; 0xFFFFFFFF would be -1 if the count were
    // taken as signed and compared with the upper limit alone.
    for (std::uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu}) {
        actorwriter::Body source = actorfiles::TwoBoneBody();
        // For a count outside 1 to 4, one real level is written and just the count field lies, so
        // the refusal comes from the count and not from odd level data.
        const std::uint32_t written = count >= 1 && count <= 4 ? count : 1;
        for (std::uint32_t l = 1; l < written; ++l) {
            actorwriter::Level level = source.Levels[0];
            level.Vertices.resize(3);
            level.Faces.resize(1);
            // Level l ends up with 3 + l vertices: 4, 5 and 6 for levels 1, 2 and 3. The sizes
            // differ, so levels read in the wrong order or from the wrong place are caught.
            for (std::uint32_t k = 0; k < l; ++k) level.Vertices.push_back(level.Vertices[0]);
            source.Levels.push_back(level);
        }
        Faults faults;
        faults.LevelCount = count;
        testsupport::EngineErrors errors;
        BodyPtr body = Read(source, faults);
        // The two are equal just for 1 to 4; a count of 0 has written at 1 and goes to the failing
        // branch.
        if (written == count) {
            ASSERT_NE(body, nullptr) << count;
            EXPECT_EQ(kvBody_GetLodCount(body.get()), static_cast<std::int32_t>(count));
            for (std::uint32_t l = 1; l < count; ++l) {
                EXPECT_EQ(body->Levels[l].VertexCount, static_cast<std::int16_t>(3 + l)) << count;
                EXPECT_EQ(body->Levels[l].FaceCount, 1) << count;
                ASSERT_NE(body->Levels[l].Faces, nullptr);
            }
        } else {
            EXPECT_EQ(body, nullptr) << count;
            EXPECT_TRUE(LoggedNumber(errors, 98)) << count;
        }
    }
}

TEST(BodyRead, QuadCornersSortByTruncatedCoordinates) {
    // Given out of order: corner 2, corner 0, corner 3, corner 1.
    const std::vector<kvBodyVertex> given = {Vertex(1.5f, 1.7f, 0.5f, 0.75f, 0.25f, 0),
                                             Vertex(0.4f, 0.2f, 0.0f, 0.25f, 1.0f, 0),
                                             Vertex(0.1f, 1.8f, 0.5f, 0.0f, 0.0f, 0),
                                             Vertex(1.9f, 0.3f, 1.0f, 1.0f, 0.5f, 0)};
    BodyPtr body = Read(actorfiles::QuadBody(given, 0x0B));
    ASSERT_NE(body, nullptr);
    const kvBodyVertex* v = body->Levels[0].Vertices;
    // Truncated, the corners are (0,0), (1,0), (1,1) and (0,1), which gives the order bottom left,
    // bottom right, top right, top left. The given values move as they are; truncation serves the
    // sorting alone.
    const float sortedX[] = {0.4f, 1.9f, 1.5f, 0.1f};
    const float sortedY[] = {0.2f, 0.3f, 1.7f, 1.8f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].X, sortedX[i]) << i;
        EXPECT_FLOAT_EQ(v[i].Y, sortedY[i]) << i;
    }
    const kvBodyQuad& quad = body->Quad;
    EXPECT_EQ(quad.HasQuad, 1);
    // The bottom centre is the middle of sorted corners 0 and 1: X 1.15, Y 0.25, and Z halfway
    // between 0 and 1.
    EXPECT_FLOAT_EQ(quad.BottomCentre.X, (0.4f + 1.9f) / 2);
    EXPECT_FLOAT_EQ(quad.BottomCentre.Y, (0.2f + 0.3f) / 2);
    EXPECT_FLOAT_EQ(quad.BottomCentre.Z, 0.5f);
    // The size spans the extremes of the untruncated coordinates: 1.9 - 0.1 = 1.8 wide and 1.8 -
    // 0.2 = 1.6 high. The truncated ones would give 1 by 1.
    EXPECT_FLOAT_EQ(quad.Width, 1.9f - 0.1f);
    EXPECT_FLOAT_EQ(quad.Height, 1.8f - 0.2f);
    // The minimum is taken over the four corners. Corner 0 has U 0.25 and V 1, so using that
    // corner's own values would fail here.
    EXPECT_FLOAT_EQ(quad.MinU, 0.0f);
    EXPECT_FLOAT_EQ(quad.RangeU, 1.0f);
    EXPECT_FLOAT_EQ(quad.MinV, 0.0f);
    EXPECT_FLOAT_EQ(quad.RangeV, 1.0f);
    EXPECT_EQ(quad.Material, 0);
    EXPECT_EQ(quad.Flags, 0x0B);
}

TEST(BodyRead, QuadCornersFarOutsideTheIntegersStillSort) {
    // Close to the largest float and far beyond any 32-bit integer. Converting such a value
    // directly to an integer is undefined in C++, yet the corners have to come out in the right
    // order.
    const float far = 3.0e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BodyPtr body = Read(actorfiles::QuadBody({Vertex(far, far, 0, 0, 0, 0), Vertex(-far, -far, 0, 0, 0, 0),
                                              Vertex(-far, far, 0, 0, 0, 0), Vertex(far, -far, 0, 0, 0, 0)}));
    ASSERT_NE(body, nullptr);
    const kvBodyVertex* v = body->Levels[0].Vertices;
    // Exact comparison is right here because sorting moves the values without computing new ones.
    EXPECT_EQ(v[0].X, -far);
    EXPECT_EQ(v[0].Y, -far);
    EXPECT_EQ(v[1].X, far);
    EXPECT_EQ(v[1].Y, -far);
    EXPECT_EQ(v[2].X, far);
    EXPECT_EQ(v[2].Y, far);
    EXPECT_EQ(v[3].X, -far);
    EXPECT_EQ(v[3].Y, far);
    // Not a number counts as 0.
    BodyPtr odd = Read(actorfiles::QuadBody(
        {Vertex(nan, nan, 0, 0, 0, 0), Vertex(2, 0, 0, 0, 0, 0), Vertex(2, 2, 0, 0, 0, 0), Vertex(0, 2, 0, 0, 0, 0)}));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->Quad.HasQuad, 1);
    // With both its coordinates counted as 0, the first vertex takes the bottom left corner and
    // (2, 0) follows it.
    EXPECT_FLOAT_EQ(odd->Levels[0].Vertices[1].X, 2.0f);
    EXPECT_FLOAT_EQ(odd->Levels[0].Vertices[1].Y, 0.0f);
}

TEST(BodyRead, ALaterQuadLevelDescribesTheQuad) {
    actorwriter::Body source = actorfiles::QuadBody(
        {Vertex(0, 0, 0, 0, 0, 0), Vertex(2, 0, 0, 1, 0, 0), Vertex(2, 2, 0, 1, 1, 0), Vertex(0, 2, 0, 0, 1, 0)});
    actorwriter::Level wide = source.Levels[0];
    // 8 by 4 against the first level's 2 by 2, so the numbers below tell which level the quad came
    // from.
    wide.Vertices = {Vertex(0, 0, 0, 0, 0, 0), Vertex(8, 0, 0, 1, 0, 0), Vertex(8, 4, 0, 1, 1, 0),
                     Vertex(0, 4, 0, 0, 1, 0)};
    // The quad takes its flags from the level's first face, so this 6 should turn up in
    // Quad.Flags.
    wide.Faces[0].Flags = 6;
    source.Levels.push_back(wide);
    BodyPtr body = Read(source);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->Quad.Width, 8.0f);
    EXPECT_FLOAT_EQ(body->Quad.Height, 4.0f);
    EXPECT_FLOAT_EQ(body->Quad.BottomCentre.X, 4.0f);
    EXPECT_EQ(body->Quad.Flags, 6);
}

TEST(BodyRead, AlphaFacesComeFromGeometry2PerLevel) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    source.Levels.push_back(source.Levels[0]);
    // The two faces differ in vertex order and flags, so the checks on index 1 below notice a face
    // read from the wrong place.
    source.Levels[1].AlphaFaces = {Face(1, 2, 3, 0, 0, 0, 0, 2), Face(3, 2, 1, 0, 0, 0, 0, 4)};
    BodyPtr body = Read(source);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Levels[0].AlphaFaceCount, 0);
    ASSERT_EQ(body->Levels[1].AlphaFaceCount, 2);
    ASSERT_NE(body->Levels[1].AlphaFaces, nullptr);
    EXPECT_EQ(body->Levels[1].AlphaFaces[1].Vertices[0], 3);
    EXPECT_EQ(body->Levels[1].AlphaFaces[1].Flags, 4);

    // Without "Geometry2" the body still reads, with no alpha faces.
    Faults none;
    // The second level still has its two alpha faces in the description; leaving out the entry
    // alone makes the count read as 0.
    none.Geometry2 = false;
    BodyPtr plain = Read(source, none);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Levels[1].AlphaFaceCount, 0);
}

TEST(BodyRead, MaterialBitmapsComeFromTheBitmapsFolder) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    kvBitmap* bitmap = actorfiles::SolidBitmap(8, 4, 10, 20, 30);
    ASSERT_NE(bitmap, nullptr);
    actorwriter::Material plain;
    // A material without a bitmap stands before the textured one, which shows that bitmaps are
    // matched to materials by index and not by a running count of bitmaps.
    plain.Name = "plain";
    source.Materials.push_back(plain);
    actorwriter::Material textured;
    textured.Name = "skin";
    textured.Bitmap = bitmap;
    source.Materials.push_back(textured);
    BodyPtr body = Read(source);
    // The bytes were packed inside Read, so the source bitmap is no longer needed. The body's
    // bitmap is one of its own, read from the folder.
    kvBitmap_Destroy(&bitmap);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(kvBody_GetMaterialCount(body.get()), 3);
    EXPECT_EQ(body->Materials[1].Bitmap, nullptr);
    kvBitmap* read = body->Materials[2].Bitmap;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(kvBitmap_Width(read), 8);
}

TEST(BodyRead, MissingEntriesAndWrongHeadersFailWithTheirNumbers) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    kvBitmap* bitmap = actorfiles::SolidBitmap(2, 2, 1, 2, 3);
    // The bitmap and the alpha face below make the writer produce "Bitmaps\0" and "Geometry2",
    // which the cases then remove, damage or cut.
    source.Materials[0].Bitmap = bitmap;
    source.Levels[0].AlphaFaces = {Face(0, 1, 2, 0, 0, 0, 0, 2)};
    struct Case {
        const char* what;
        std::function<void(Faults&)> faults;
        std::function<void(Entries&)> entries;
        // The error number expected in the log: 97 when a tag is wrong, 98 for the other cases.
        int number;
    };
    // Does nothing. Its parameter is generic, so the same lambda fits both the faults column and
    // the entries column.
    const auto keep = [](auto&) {};
    const Case cases[] = {
        {"no Geometry", keep, [](Entries& e) { actorwriter::Remove(e, "Geometry"); }, 98},
        {"no Bitmaps folder", keep,
         [](Entries& e) {
             // The bitmap inside goes as well as the folder, so no entry is left whose folder is
             // missing.
             actorwriter::Remove(e, "Bitmaps\\0");
             actorwriter::Remove(e, "Bitmaps");
         },
         98},
        {"no bitmap entry", keep, [](Entries& e) { actorwriter::Remove(e, "Bitmaps\\0"); }, 98},
        {"unreadable bitmap", keep, [](Entries& e) { actorwriter::Find(e, "Bitmaps\\0")->Bytes = "KvBm"; }, 98},
        {"Geometry tag", [](Faults& f) { f.GeometryTag = 0x5E444F43; }, keep, 97},
        {"Geometry version", [](Faults& f) { f.GeometryVersion = 0xF0; }, keep, 98},
        {"Geometry2 tag", [](Faults& f) { f.Geometry2Tag = 0; }, keep, 97},
        {"Geometry2 version", [](Faults& f) { f.Geometry2Version = 0xF2; }, keep, 98},
        {"short Geometry2", keep,
         [](Entries& e) {
             std::string& bytes = actorwriter::Find(e, "Geometry2")->Bytes;
             // One byte short is enough: the last alpha face can no longer be read whole.
             bytes.resize(bytes.size() - 1);
         },
         98},
    };
    for (const Case& c : cases) {
        Faults faults;
        // Faults act while the entries are written, the entry edits on the finished bytes, so this
        // must run before BodyEntries and c.entries after it.
        c.faults(faults);
        Entries entries = actorwriter::BodyEntries(source, faults);
        c.entries(entries);
        // Made anew for each case, so a number logged by an earlier case cannot satisfy this one.
        testsupport::EngineErrors errors;
        EXPECT_EQ(ReadBytes(actorwriter::ContainerBytes(entries)), nullptr) << c.what;
        EXPECT_TRUE(LoggedNumber(errors, c.number)) << c.what;
    }
    kvBitmap_Destroy(&bitmap);
    // Not a container at all.
    testsupport::EngineErrors errors;
    EXPECT_EQ(ReadBytes("not a container"), nullptr);
    EXPECT_TRUE(LoggedNumber(errors, 98));
}

TEST(BodyRead, EveryCutOfGeometryFailsCleanly) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    // The second level puts later vertices and faces into the entry, so the cuts fall inside those
    // as well.
    source.Levels.push_back(source.Levels[0]);
    Entries entries = actorwriter::BodyEntries(source);
    const std::string whole = actorwriter::Find(entries, "Geometry")->Bytes;
    // The uncut entry has to read first; otherwise the failures below could have another cause
    // than the cut.
    ASSERT_NE(ReadBytes(actorwriter::ContainerBytes(entries)), nullptr);
    // Stops one byte short of the whole, so the last cut loses a single byte.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        actorwriter::Find(entries, "Geometry")->Bytes = whole.substr(0, size);
        testsupport::EngineErrors errors;
        EXPECT_EQ(ReadBytes(actorwriter::ContainerBytes(entries)), nullptr) << size;
        // Either number will do, since the cut may fall inside the tag or anywhere after it.
        EXPECT_TRUE(LoggedNumber(errors, 98) || LoggedNumber(errors, 97)) << size;
    }
}

TEST(BodyRead, IndicesOutsideTheBodysCountsFail) {
    struct Case {
        const char* what;
        // Takes the faults too, because a name block with more or fewer names than there are bones
        // or materials cannot be described by the body alone.
        std::function<void(actorwriter::Body&, Faults&)> change;
    };
    const Case cases[] = {
        {"face vertex past the end", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[2].Vertices[1] = 4; }},
        {"negative face vertex", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[0].Vertices[0] = -1; }},
        {"face normal past the end", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[1].Normals[2] = 1; }},
        {"negative face normal", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[1].Normals[0] = -3; }},
        {"face material past the end", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[0].Material = 1; }},
        {"negative face material", [](actorwriter::Body& b, Faults&) { b.Levels[0].Faces[0].Material = -1; }},
        {"vertex bone past the end", [](actorwriter::Body& b, Faults&) { b.Levels[0].Vertices[3].Bone = 2; }},
        {"vertex bone below the root", [](actorwriter::Body& b, Faults&) { b.Levels[0].Vertices[0].Bone = -2; }},
        {"parent past the end", [](actorwriter::Body& b, Faults&) { b.Bones[1].Parent = 2; }},
        {"parent below the root", [](actorwriter::Body& b, Faults&) { b.Bones[0].Parent = -2; }},
        {"bone its own parent", [](actorwriter::Body& b, Faults&) { b.Bones[1].Parent = 1; }},
        {"bones each other's parent", [](actorwriter::Body& b, Faults&) { b.Bones[0].Parent = 1; }},
        {"alpha face vertex past the end",
         [](actorwriter::Body& b, Faults&) { b.Levels[0].AlphaFaces = {Face(0, 1, 9, 0, 0, 0, 0)}; }},
        {"alpha face material past the end",
         [](actorwriter::Body& b, Faults&) { b.Levels[0].AlphaFaces = {Face(0, 1, 2, 0, 0, 0, 5)}; }},
        {"too few bone names", [](actorwriter::Body&, Faults& f) { f.BoneNames = std::vector<std::string>{"root"}; }},
        {"too many bone names",
         [](actorwriter::Body&, Faults& f) { f.BoneNames = std::vector<std::string>{"a", "b", "c"}; }},
        {"too many material names",
         [](actorwriter::Body&, Faults& f) { f.MaterialNames = std::vector<std::string>{"red", "blue"}; }},
        {"no material names", [](actorwriter::Body&, Faults& f) { f.MaterialNames = std::vector<std::string>{}; }},
    };
    for (const Case& c : cases) {
        // A fresh body for each case keeps one case's change out of the next. It has four
        // vertices, one normal, two bones and one material, so 4, 1, 2 and 1 are the first indices
        // past the end. For a vertex's bone or a bone's parent -1 is valid, which is why those
        // cases use -2.
        actorwriter::Body source = actorfiles::TwoBoneBody();
        Faults faults;
        c.change(source, faults);
        testsupport::EngineErrors errors;
        EXPECT_EQ(Read(source, faults), nullptr) << c.what;
        EXPECT_TRUE(LoggedNumber(errors, 98)) << c.what;
    }
    // A parent after its child is allowed.
    actorwriter::Body later = actorfiles::TwoBoneBody();
    // Bone 0 now hangs from bone 1, which is the root. The reader therefore may not demand that a
    // parent's index be lower than its child's; what it refuses is a loop.
    later.Bones[0].Parent = 1;
    later.Bones[1].Parent = -1;
    EXPECT_NE(Read(later), nullptr);
}

TEST(BodyRead, WithoutMaterialsTheFirstLevelsIndicesAreStillChecked) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    // The body has two bones, so 5 is outside. Level 0's vertices are kept even when materials are
    // not loaded, and their bone indices must hold then too.
    source.Levels[0].Vertices[1].Bone = 5;
    testsupport::EngineErrors errors;
    EXPECT_EQ(Read(source, {}, 0), nullptr);
    EXPECT_TRUE(LoggedNumber(errors, 98));
}

TEST(Body, CreateGivesAnEmptyBodyWithOneLevel) {
    kvBody* body = kvBody_Create();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->LoadMaterials, 1);
    EXPECT_EQ(kvBody_GetLodCount(body), 1);
    EXPECT_EQ(kvBody_GetBoneCount(body), 0);
    EXPECT_EQ(kvBody_GetMaterialCount(body), 0);
    EXPECT_EQ(body->Levels[0].Vertices, nullptr);
    EXPECT_EQ(body->HasKey, 0);
    // The minimum starts at 5, so the zero checked below comes from the call. A box of no size
    // still counts as valid, unlike one turned inside out.
    kvVector3 min{5, 5, 5}, max{};
    EXPECT_TRUE(kvBody_GetBoundingBox(body, -1, &min, &max));
    EXPECT_FLOAT_EQ(min.X, 0.0f);
    kvBody_Destroy(body);
    // Destroying null is allowed and does nothing.
    kvBody_Destroy(nullptr);
}

// A driver with no device behind it: Touch is overridden to do nothing, and a test fills in just
// the function pointers it needs.
struct MeshDriver : DRV_Driver {
    void Touch() override {}
};
// Kept outside the tests because the driver's callback receives the mesh alone and has no other
// way to hand back what it saw. A test clears it before the step it measures.
std::vector<void*> g_destroyedMeshes;
void RecordMeshDestroy(void* mesh) { g_destroyedMeshes.push_back(mesh); }

TEST(Body, ReleasingAndDestroyingLetGoOfEachLevelMeshThroughTheEnginesDriver) {
    // The driver and the engine are declared before the body, so they are destroyed after it; the
    // body reaches the driver through the engine when it lets go of its meshes.
    MeshDriver driver;
    driver.SkinnedMesh_Destroy = RecordMeshDestroy;
    auto engine = std::make_unique<kvEngine>();
    engine->Driver = &driver;
    BodyPtr body = Read(actorfiles::TwoBoneBody());
    ASSERT_NE(body, nullptr);
    // The addresses serve as mesh handles. RecordMeshDestroy notes them without following them, so
    // plain locals will do.
    int meshA = 0, meshB = 0;
    body->MeshEngine = engine.get();
    body->Levels[0].Mesh = &meshA;
    body->Levels[0].PaletteCount = 2;
    // Four bytes hold the two 16-bit entries that PaletteCount states. They come from the engine's
    // allocator because the body lets go of the palette itself; an array on the stack would not
    // do.
    body->Levels[0].Palette = static_cast<std::uint16_t*>(Ram_AllocClear(4));
    g_destroyedMeshes.clear();
    kvBody_ReleaseMeshes(body.get());
    EXPECT_EQ(g_destroyedMeshes, std::vector<void*>{&meshA});
    EXPECT_EQ(body->Levels[0].Mesh, nullptr);
    EXPECT_EQ(body->Levels[0].Palette, nullptr);
    EXPECT_EQ(body->Levels[0].PaletteCount, 0);
    EXPECT_EQ(body->Levels[0].VertexCount, 4);  // the counts stay

    // A second mesh, with a different address, takes the other path: kvBody_Destroy must hand it
    // to the driver without a call to kvBody_ReleaseMeshes beforehand.
    body->Levels[0].Mesh = &meshB;
    g_destroyedMeshes.clear();
    body.reset();
    EXPECT_EQ(g_destroyedMeshes, std::vector<void*>{&meshB});
}

std::int32_t AcceptAlloc(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 1; }
std::int32_t AcceptVertices(void*, std::int32_t, const void*) { return 1; }
std::int32_t AcceptIndices(void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t, const void*,
                           const void*) {
    return 1;
}

// An open mesh cache in a folder of its own, as the first draw leaves it; closed afterwards.
class BodyWithCache : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no cache is opened without
        // its folder.
        ASSERT_TRUE(client_.ok());
        driver_.MaxBones = 20;
        driver_.SkinnedMesh_Alloc = AcceptAlloc;
        driver_.SkinnedMesh_SetVertices = AcceptVertices;
        driver_.SkinnedMesh_SetIndices = AcceptIndices;
        engine_->Driver = &driver_;
    }
    // Runs before the fixture's members are destroyed, so the cache is closed while its folder,
    // driver and engine still exist.
    void TearDown() override { kvMeshCache_Free(); }

    // Builds (or reads) every level's mesh, so that the cache holds its level files.
    void Draw(kvBody* body) {
        for (std::int32_t l = 0; l < body->LevelCount; ++l) {
            // The outputs are dropped after the call; what the tests want from it is the level
            // file it leaves behind.
            int mesh = 0;
            std::int32_t count = 0;
            const std::uint16_t* palette = nullptr;
            ASSERT_TRUE(kvMeshCache_GetMesh(body, l, engine_.get(), &mesh, &count, &palette)) << l;
        }
        ASSERT_TRUE(kvMeshCache_IsOpen());
    }

    // Order matters: members are initialised as declared, and client_ needs the path of folder_.
    testfiles::LogFolder folder_;
    testfiles::ClientFolder client_{folder_.path()};
    MeshDriver driver_;
    std::unique_ptr<kvEngine> engine_ = std::make_unique<kvEngine>();
};

TEST_F(BodyWithCache, LevelsWhoseFilesAgreeAreNotReadAndOthersAre) {
    actorwriter::Body source = actorfiles::TwoBoneBody();
    // One alpha face here and two on the next level, which is why the loop below can expect l + 1.
    source.Levels[0].AlphaFaces = {Face(0, 2, 3, 0, 0, 0, 0, 2)};
    actorwriter::Level far = source.Levels[0];
    far.Faces = {far.Faces[0], far.Faces[1], far.Faces[1], far.Faces[0]};  // not a quad's two
    far.AlphaFaces = {Face(0, 1, 2, 0, 0, 0, 0, 2), Face(0, 1, 3, 0, 0, 0, 0, 2)};
    source.Levels.push_back(far);
    const kvMeshCacheKey key{7, 8, 9, 10};
    const std::string bytes = actorwriter::BodyFileBytes(source);
    BodyPtr first = ReadBytes(bytes, 1, &key);
    ASSERT_NE(first, nullptr);
    // The first read found no files for this key. This draw writes them, and the second read
    // depends on it.
    Draw(first.get());

    BodyPtr cached = ReadBytes(bytes, 1, &key);
    ASSERT_NE(cached, nullptr);
    for (std::int32_t l = 0; l < 2; ++l) {
        const kvBodyLevel& level = cached->Levels[l];
        EXPECT_EQ(level.Vertices, nullptr) << l;
        EXPECT_EQ(level.Normals, nullptr) << l;
        EXPECT_EQ(level.Faces, nullptr) << l;
        EXPECT_EQ(level.AlphaFaces, nullptr) << l;
        EXPECT_EQ(level.VertexCount, 4) << l;  // the counts are still read
        EXPECT_EQ(level.FaceCount, l == 0 ? 3 : 4) << l;
        EXPECT_EQ(level.AlphaFaceCount, l + 1) << l;
    }

    // Same key, but levels whose face or alpha face counts differ from their files: those
    // levels' arrays are read after all; none where the file has some counts as differing.
    struct Case {
        const char* what;
        std::function<void(actorwriter::Body&)> change;
    };
    const Case cases[] = {
        {"one face less", [](actorwriter::Body& b) { b.Levels[1].Faces.pop_back(); }},
        {"one alpha face more", [](actorwriter::Body& b) { b.Levels[1].AlphaFaces.push_back(b.Levels[1].AlphaFaces[0]); }},
        {"no alpha faces", [](actorwriter::Body& b) { b.Levels[1].AlphaFaces.clear(); }},
    };
    for (const Case& c : cases) {
        actorwriter::Body changed = source;
        c.change(changed);
        // The bytes change but the key does not, so the key alone would call the level files up to
        // date. The counts in the body are what gives the difference away.
        BodyPtr keyed = ReadBytes(actorwriter::BodyFileBytes(changed), 1, &key);
        ASSERT_NE(keyed, nullptr) << c.what;
        // Level 0 was not changed and still agrees with its file, so the decision is made level by
        // level.
        EXPECT_EQ(keyed->Levels[0].Vertices, nullptr) << c.what;
        ASSERT_NE(keyed->Levels[1].Vertices, nullptr) << c.what;
        EXPECT_NE(keyed->Levels[1].Faces, nullptr) << c.what;
        // Level 0's arrays were skipped just before; a right coordinate here shows that the reader
        // passed over them by the correct number of bytes.
        EXPECT_FLOAT_EQ(keyed->Levels[1].Vertices[1].X, 1.0f) << c.what;
    }

    // Another key has no level files at all.
    const kvMeshCacheKey otherKey{7, 8, 9, 11};
    BodyPtr fresh = ReadBytes(bytes, 1, &otherKey);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->Levels[0].Vertices, nullptr);

    // Without materials nothing is skipped: the first level's vertices are what is read.
    BodyPtr skeleton = ReadBytes(bytes, 0, &key);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NE(skeleton->Levels[0].Vertices, nullptr);
}

// Levels without translucent faces, or bodies without "Geometry2" at all, are the common
// case: their level files spare the reading as well, and the draw then reads the level
// file instead of building.
TEST_F(BodyWithCache, LevelsWithoutAlphaFacesAreNotReadEither) {
    struct Case {
        const char* what;
        std::function<void(actorwriter::Body&)> shape;
        // Empty leaves it to the writer whether "Geometry2" is written; true asks for the entry
        // even when there are no alpha faces to put in it.
        std::optional<bool> geometry2;
    };
    const Case cases[] = {
        {"no Geometry2", [](actorwriter::Body&) {}, std::nullopt},
        {"Geometry2 with no alpha faces", [](actorwriter::Body&) {}, true},
        {"alpha faces on the first level only",
         [](actorwriter::Body& b) {
             // The copy is made before the alpha face is added, so the second level has none.
             b.Levels.push_back(b.Levels[0]);
             b.Levels[0].AlphaFaces = {Face(0, 2, 3, 0, 0, 0, 0, 2)};
         },
         std::nullopt},
    };
    // Raised before use, so the cases get digests 101, 102 and 103 and none finds the level files
    // of the one before.
    std::uint32_t digest = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actorwriter::Body source = actorfiles::TwoBoneBody();
        c.shape(source);
        actorwriter::Faults faults;
        faults.Geometry2 = c.geometry2;
        const std::string bytes = actorwriter::BodyFileBytes(source, faults);
        const kvMeshCacheKey key{1, 2, 3, ++digest};
        BodyPtr first = ReadBytes(bytes, 1, &key);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->Levels[0].Vertices, nullptr) << "nothing cached yet";
        Draw(first.get());

        BodyPtr cached = ReadBytes(bytes, 1, &key);
        ASSERT_NE(cached, nullptr);
        for (std::int32_t l = 0; l < cached->LevelCount; ++l) {
            const kvBodyLevel& level = cached->Levels[l];
            EXPECT_EQ(level.Vertices, nullptr) << l;
            EXPECT_EQ(level.Normals, nullptr) << l;
            EXPECT_EQ(level.Faces, nullptr) << l;
            EXPECT_EQ(level.AlphaFaces, nullptr) << l;
            EXPECT_EQ(level.VertexCount, 4) << l;
            EXPECT_EQ(level.FaceCount, 3) << l;
            EXPECT_EQ(level.AlphaFaceCount, first->Levels[l].AlphaFaceCount) << l;
        }
        // The check below looks for a message that must not appear, which proves something only
        // while debug output is switched on. The setting lasts until the end of this pass of the
        // loop.
        platformtest::ScopedEnv debugOutput("KELVARA_DEBUG_OUTPUT", "1");
        ::testing::internal::CaptureStderr();
        // This body holds no vertices or faces, so the draw has to take its meshes from the level
        // files.
        Draw(cached.get());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("Precaching mesh"), std::string::npos) << "read, not built: " << said;

        // The file's alpha faces against a body that has none: a count of 0 is compared too.
        if (first->Levels[0].AlphaFaceCount > 0) {
            // Just the third case gets here: the file has one alpha face on level 0 and this body
            // has none. If a count of 0 were taken as "nothing to compare", the level would be
            // skipped wrongly.
            actorwriter::Body plain = source;
            plain.Levels[0].AlphaFaces.clear();
            BodyPtr differing = ReadBytes(actorwriter::BodyFileBytes(plain), 1, &key);
            ASSERT_NE(differing, nullptr);
            EXPECT_NE(differing->Levels[0].Vertices, nullptr);
            EXPECT_NE(differing->Levels[0].Faces, nullptr);
            EXPECT_EQ(differing->Levels[1].Vertices, nullptr) << "the level that agrees is still skipped";
        }
    }
}

TEST_F(BodyWithCache, AQuadLevelIsAlwaysReadForItsCorners) {
    const std::string bytes = actorwriter::BodyFileBytes(actorfiles::QuadBody(
        {Vertex(0, 0, 0, 0, 0, 0), Vertex(2, 0, 0, 1, 0, 0), Vertex(2, 2, 0, 1, 1, 0), Vertex(0, 2, 0, 0, 1, 0)}));
    const kvMeshCacheKey key{1, 1, 1, 1};
    BodyPtr first = ReadBytes(bytes, 1, &key);
    ASSERT_NE(first, nullptr);
    Draw(first.get());
    // Makes sure the level file exists. Without this the arrays below might be present simply
    // because nothing was cached.
    ASSERT_TRUE(kvMeshCache_HasLevel(first.get(), 0));
    BodyPtr again = ReadBytes(bytes, 1, &key);
    ASSERT_NE(again, nullptr);
    // The quad's centre, size and texture range are worked out from the corners at reading time,
    // so skipping this level's vertices would leave the quad undescribed.
    ASSERT_NE(again->Levels[0].Vertices, nullptr);
    EXPECT_EQ(again->Quad.HasQuad, 1);
    EXPECT_FLOAT_EQ(again->Quad.Width, 2.0f);
}

}  // namespace body_test
