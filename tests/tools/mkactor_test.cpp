/*
 * Follows actor sources from their text to the files the client loads. The first tests parse text
 * into a Source and look at its bones, levels, motions, boxes and errors; the next hold the
 * sample's own sources to what the client needs. The rest turn a Source into file bytes, either in
 * this process through ActorFileBytes or by running the mkactor program, and read them back with
 * the engine's own functions. Most of them share one fixture text, so changing it moves the
 * expected counts and indices in many tests. A Source with several outputs goes through ForOutput
 * before its bytes are made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/motion.h"
#include "engine/Actor/strblock.h"
#include "engine/Engine/quat.h"
#include "host/vfile.h"
#include "tests/support/animfiles.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tools/mkactor/actorbuild.h"
#include "tools/mkactor/actorsource.h"

namespace fs = std::filesystem;

namespace mkactortest {

using actorsource::ParseSource;
using actorsource::Source;
using actorsource::SourceError;

const fs::path kSampleModels = fs::path(testfiles::SourceDir()) / "data/models";
const std::string kMkactor = testfiles::BinaryDir() + "/tools/mkactor";
const fs::path kSamplePictures = fs::path(testfiles::SourceDir()) / "data/gfx/pictures.txt";

// Two bones, two materials (one with a drawn bitmap), a cube level, a hand-made
// level with an alpha face, a billboard level and a motion.
const char* kFixture = R"(# a test figure
writes test/one.act
writes test/two.act
bitmap check draw 4x2   # two colours side by side
  fill #ff0000
  rect 2 0 2 2 #0000ff
end
bitmap plain solid #102030 2x2
material red 255 10 10 check
material dull 20 30 40
bone hips - 0 10 0
bone chest hips 0 5 0 turn 0 90 0 box -1 -1 -1 1 1 1
level
cube chest red -1 0 -1 1 2 1 2
level
vertex hips 0 0 0 0 0
vertex chest 1 0 0 1 0
vertex - 0 1 0 0 1
normal 0 0 1
face 0 1 2 0 0 0 dull
alphaface 2 1 0 0 0 0 red 4
level
quad dull -5 0 5 20 3
motion wave looped
key chest 0 0 0 0
key chest 0.5 0 0 45 0 1 0
key hips 0.25 10 0 0
)";

// Parses the text anew on each call, so no test sees another's changes. No picture recipes are
// given, so the fixture can hold drawn and solid bitmaps but no 'picture' ones.
Source ParseFixture() { return ParseSource(kFixture, "fixture.act.txt"); }

// How far the face's corners turn counter-clockwise about its first normal: above 0 when
// they run counter-clockwise seen from the side the normal points to, as the world's
// faces do (the mesh builder reverses them into the driver's clockwise front faces).
float Turning(const actorsource::Level& level, const actorsource::Face& face) {
    // The result is n . (u x v), with u and v the edges from the first corner. For corners
    // (0,0,0), (1,0,0), (0,1,0) and normal (0,0,1) it is 1; with the last two corners swapped it
    // is -1. A face collapsed to a line gives 0, which the callers' test for above 0 refuses too.
    const actorsource::Vec a = level.vertices[static_cast<std::size_t>(face.vertices[0])].position;
    const actorsource::Vec b = level.vertices[static_cast<std::size_t>(face.vertices[1])].position;
    const actorsource::Vec c = level.vertices[static_cast<std::size_t>(face.vertices[2])].position;
    const actorsource::Vec n = level.normals[static_cast<std::size_t>(face.normals[0])];
    const actorsource::Vec u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    return n.x * (u.y * v.z - u.z * v.y) + n.y * (u.z * v.x - u.x * v.z) + n.z * (u.x * v.y - u.y * v.x);
}

// Bones, materials and bitmaps refer to each other by index in the order of their declaration, so
// the numbers below depend on the order of lines in the fixture.
TEST(ActorSource, ReadsBonesMaterialsAndBitmaps) {
    const Source source = ParseFixture();
    EXPECT_EQ(source.outputs, (std::vector<std::string>{"test/one.act", "test/two.act"}));

    ASSERT_EQ(source.bones.size(), 2u);
    EXPECT_EQ(source.bones[0].name, "hips");
    // A parent written as '-' becomes kRoot; a named parent becomes the index of that earlier
    // bone.
    EXPECT_EQ(source.bones[0].parent, actorsource::kRoot);
    EXPECT_FLOAT_EQ(source.bones[0].offset.y, 10);
    EXPECT_EQ(source.bones[1].parent, 0);
    EXPECT_FLOAT_EQ(source.bones[1].turn.y, 90);
    EXPECT_TRUE(source.bones[1].hasBox);
    EXPECT_FLOAT_EQ(source.bones[1].boxMin.x, -1);

    ASSERT_EQ(source.materials.size(), 2u);
    EXPECT_EQ(source.materials[0].name, "red");
    EXPECT_FLOAT_EQ(source.materials[0].green, 10);
    // The index of the bitmap in source.bitmaps, or -1 for a material that names none.
    EXPECT_EQ(source.materials[0].bitmap, 0);
    EXPECT_EQ(source.materials[1].bitmap, -1);

    ASSERT_EQ(source.bitmaps.size(), 2u);
    const actorsource::Bitmap& check = source.bitmaps[0];
    ASSERT_EQ(check.width, 4);
    ASSERT_EQ(check.height, 2);
    // Pixels lie row by row, so column x of row y is at y * 4 + x: index 2 is the third of the
    // first row and 6 the third of the second. The rect starts at column 2 and is 2 wide and 2
    // high, which covers the right half of both rows.
    ASSERT_EQ(check.pixels.size(), 8u);
    EXPECT_EQ(check.pixels[1].r, 255);  // left half red, right half blue, both rows
    EXPECT_EQ(check.pixels[2].b, 255);
    EXPECT_EQ(check.pixels[6].b, 255);
    EXPECT_EQ(check.pixels[6].r, 0);
    const actorsource::Bitmap& plain = source.bitmaps[1];
    ASSERT_EQ(plain.pixels.size(), 4u);
    // The middle byte of #102030, in the last of the four pixels.
    EXPECT_EQ(plain.pixels[3].g, 0x20);
}

// Covers the three ways to make a level: from a cube, vertex by vertex, and as a billboard quad.
TEST(ActorSource, ReadsLevels) {
    const Source source = ParseFixture();
    ASSERT_EQ(source.levels.size(), 3u);

    // The cube: four corners, one normal and two faces a side.
    const actorsource::Level& cube = source.levels[0];
    // Corners are not shared between sides, as each side has its own normal: 6 sides of 4 corners
    // make 24, and 2 triangles a side make 12 faces.
    EXPECT_EQ(cube.vertices.size(), 24u);
    EXPECT_EQ(cube.normals.size(), 6u);
    ASSERT_EQ(cube.faces.size(), 12u);
    EXPECT_TRUE(cube.alphaFaces.empty());
    // Collects the corners the faces use, to show further down that none of the 24 is left over.
    std::set<int> used;
    for (const actorsource::Face& face : cube.faces) {
        EXPECT_EQ(face.material, 0);
        EXPECT_EQ(face.flags, 2);
        for (int v : face.vertices) used.insert(v);
        // All three corners on the side whose normal the face takes.
        const actorsource::Vec n = cube.normals[static_cast<std::size_t>(face.normals[0])];
        for (int v : face.vertices) {
            const actorsource::Vec p = cube.vertices[static_cast<std::size_t>(v)].position;
            // The cube runs from (-1,0,-1) to (1,2,1), so its middle is (0,1,0) and each side lies
            // 1 away from it. The corner (1,2,1) gives 2 - 1 = 1 along the normal (0,1,0); a
            // corner of the opposite side would give -1.
            const float along = n.x * p.x + n.y * (p.y - 1) + n.z * p.z;
            EXPECT_FLOAT_EQ(along, 1.0f);
        }
        EXPECT_GT(Turning(cube, face), 0) << "a face turned inwards";
    }
    EXPECT_EQ(used.size(), 24u);
    for (const actorsource::Vertex& v : cube.vertices) EXPECT_EQ(v.bone, 1);

    const actorsource::Level& hand = source.levels[1];
    ASSERT_EQ(hand.vertices.size(), 3u);
    // A '-' in place of the bone name ties the vertex to the root and to no bone.
    EXPECT_EQ(hand.vertices[2].bone, actorsource::kRoot);
    EXPECT_FLOAT_EQ(hand.vertices[1].u, 1);
    ASSERT_EQ(hand.faces.size(), 1u);
    EXPECT_EQ(hand.faces[0].material, 1);
    ASSERT_EQ(hand.alphaFaces.size(), 1u);
    // Alpha faces have a list of their own and keep their corners in the order written, here 2 1
    // 0. They index the same vertices as the plain faces.
    EXPECT_EQ(hand.alphaFaces[0].vertices[0], 2);
    EXPECT_EQ(hand.alphaFaces[0].flags, 4);

    const actorsource::Level& quad = source.levels[2];
    ASSERT_EQ(quad.vertices.size(), 4u);
    ASSERT_EQ(quad.faces.size(), 2u);
    EXPECT_EQ(quad.faces[1].flags, 3);
    // The extremes start beyond any corner on the wrong side, so the first vertex replaces them.
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const actorsource::Vertex& v : quad.vertices) {
        minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x), maxY = std::max(maxY, v.position.y);
        EXPECT_FLOAT_EQ(v.position.z, 0);
    }
    // Both halves of the quad must turn the same way, or one of them would face backwards.
    for (const actorsource::Face& face : quad.faces) EXPECT_GT(Turning(quad, face), 0);
    EXPECT_FLOAT_EQ(minX, -5);
    EXPECT_FLOAT_EQ(maxX, 5);
    EXPECT_FLOAT_EQ(maxY, 20);
}

// Keys are stored by bone index and not in the order of the text: the fixture gives the chest's
// keys first, yet the hips' list comes first because hips is bone 0.
TEST(ActorSource, ReadsMotionKeysPerBone) {
    const Source source = ParseFixture();
    ASSERT_EQ(source.motions.size(), 1u);
    const actorsource::Motion& wave = source.motions[0];
    EXPECT_EQ(wave.name, "wave");
    EXPECT_TRUE(wave.looped);
    ASSERT_EQ(wave.keys.size(), 2u);  // one list per bone, hips first
    ASSERT_EQ(wave.keys[0].size(), 1u);
    EXPECT_FLOAT_EQ(wave.keys[0][0].time, 0.25f);
    // A key with three numbers after its time holds a turn alone; three more add a move. hasMove
    // tells a missing move from a move of zero.
    EXPECT_FALSE(wave.keys[0][0].hasMove);
    ASSERT_EQ(wave.keys[1].size(), 2u);
    EXPECT_FLOAT_EQ(wave.keys[1][1].turn.z, 45);
    EXPECT_TRUE(wave.keys[1][1].hasMove);
    EXPECT_FLOAT_EQ(wave.keys[1][1].move.y, 1);
}

// Boxes left out are made around level 0 as it stands at rest.
// Names in quotes may hold blanks, as the players' skeleton names do.
TEST(ActorSource, QuotedNamesHoldBlanks) {
    // The second bone line separates its words with two blanks and a tab, and the motion gives its
    // options as 'partial looped', so neither the kind of blank nor the order of options may
    // matter. The cube comes without a 'level' line and opens level 0 by itself.
    const Source source = ParseSource("writes a.act\nmaterial m 1 1 1\nbone \"BIP01 PELVIS\" - 0 1 0\n"
                                      "bone  \"BIP01 HEAD\"\t\"BIP01 PELVIS\" 0 2 0\n"
                                      "cube \"BIP01 HEAD\" m 0 0 0 1 1 1\nmotion \"U IDLE\" partial looped\n"
                                      "key \"BIP01 HEAD\" 0 0 0 10\n",
                                      "quoted.act.txt");
    ASSERT_EQ(source.bones.size(), 2u);
    EXPECT_EQ(source.bones[0].name, "BIP01 PELVIS");
    EXPECT_EQ(source.bones[1].name, "BIP01 HEAD");
    EXPECT_EQ(source.bones[1].parent, 0);
    EXPECT_EQ(source.levels[0].vertices[0].bone, 1);
    ASSERT_EQ(source.motions.size(), 1u);
    EXPECT_EQ(source.motions[0].name, "U IDLE");
    EXPECT_TRUE(source.motions[0].looped);
    EXPECT_TRUE(source.motions[0].partial);
    EXPECT_EQ(source.motions[0].keys[1].size(), 1u);
    // A bone without keys still has its list, an empty one, so that keys can be indexed by bone.
    EXPECT_TRUE(source.motions[0].keys[0].empty());
}

TEST(ActorSource, BoxesDefaultToLevelZeroAtRest) {
    const Source source = ParseSource(R"(writes a.act
material m 1 2 3
bone root - 0 10 0
bone arm root 2 0 0 turn 0 0 90
bone empty root 0 0 0
vertex arm 0 -3 0 0 0
vertex arm 0 0 1 0 0
vertex root 0 0 0 0 0
normal 0 0 1
face 0 1 2 0 0 0 m
)",
                                      "boxes.act.txt");
    // The arm turned a quarter about z: its -y points along +x.
    EXPECT_NEAR(source.boxMin.x, 0, 1e-5);
    // The root stands at (0,10,0) and the arm at (2,10,0). Turned by 90 degrees about z, the arm's
    // vertex (0,-3,0) becomes (3,0,0) and stands at (5,10,0); its (0,0,1) is left as it is by the
    // turn and stands at (2,10,1). With the root's own vertex at (0,10,0) the box runs from
    // (0,10,0) to (5,10,1).
    EXPECT_NEAR(source.boxMin.y, 10, 1e-5);
    EXPECT_NEAR(source.boxMin.z, 0, 1e-5);
    EXPECT_NEAR(source.boxMax.x, 5, 1e-5);
    EXPECT_NEAR(source.boxMax.y, 10, 1e-5);
    EXPECT_NEAR(source.boxMax.z, 1, 1e-5);
    // Bone boxes stay in their bone's own space; a bone without vertices has none.
    const actorsource::Bone& arm = source.bones[1];
    EXPECT_FLOAT_EQ(arm.boxMin.y, -3);
    EXPECT_FLOAT_EQ(arm.boxMax.z, 1);
    const actorsource::Bone& empty = source.bones[2];
    // A smallest corner beyond the largest marks the box as empty; a box of zeros would read as a
    // point at the bone.
    EXPECT_GT(empty.boxMin.x, empty.boxMax.x);
}

// Fixes the order and the sign of the three turns of a bone or key. Swapping two axes would still
// pass for a turn about one axis, which is why one case below turns about two.
TEST(ActorSource, TurnsAboutXThenYThenZ) {
    auto rotate = [](const actorsource::Vec& turn, float x, float y, float z) {
        // The quaternion comes with w first and then x, y, z, as the indices two lines down show.
        const std::array<float, 4> q = actorsource::TurnQuaternion(turn);
        // v' = v + 2 w (u x v) + 2 u x (u x v), u the vector part.
        const float ux = q[1], uy = q[2], uz = q[3], w = q[0];
        // (cx, cy, cz) is u x v, used twice in the formula.
        const float cx = uy * z - uz * y, cy = uz * x - ux * z, cz = ux * y - uy * x;
        return actorsource::Vec{x + 2 * (w * cx + uy * cz - uz * cy), y + 2 * (w * cy + uz * cx - ux * cz),
                                z + 2 * (w * cz + ux * cy - uy * cx)};
    };
    const actorsource::Vec a = rotate({0, 90, 0}, 1, 0, 0);
    // A quarter turn about y takes (1,0,0) to (0,0,-1).
    EXPECT_NEAR(a.x, 0, 1e-6);
    EXPECT_NEAR(a.z, -1, 1e-6);
    // y turned about x lies along z, which the turn about y then takes to x.
    const actorsource::Vec b = rotate({90, 90, 0}, 0, 1, 0);
    // Done in this order, (0,1,0) goes to (0,0,1) and then to (1,0,0). With y first it would stay
    // as it is under the y turn and end at (0,0,1).
    EXPECT_NEAR(b.x, 1, 1e-6);
    EXPECT_NEAR(b.y, 0, 1e-6);
    EXPECT_NEAR(b.z, 0, 1e-6);
    // A positive turn about x swings a hanging limb forward, towards -z.
    const actorsource::Vec c = rotate({30, 0, 0}, 0, -1, 0);
    // The exact value is -sin 30 = -0.5; the test is for the direction, so the limit leaves some
    // room.
    EXPECT_LT(c.z, -0.4f);
}

// The '#' opens a comment at the start of a line or before a blank, but not in a colour such as
// #abcdef. The '#material' line must therefore vanish whole, while the bitmap line keeps its
// colour and loses its remark. A backslash at the end of a line joins the next one to it, which
// completes the quad's four numbers.
TEST(ActorSource, ColoursAreNoComments) {
    const Source source = ParseSource("writes a.act # what it makes\n"
                                      "bitmap b solid #abcdef 1x1 # one texel\n"
                                      "#material hidden 1 1 1\n"
                                      "material m 1 2 3 b\n"
                                      "bone root - 0 0 0\n"
                                      "quad m 0 0 1 \\\n 1\n",
                                      "colours.act.txt");
    ASSERT_EQ(source.bitmaps.size(), 1u);
    EXPECT_EQ(source.bitmaps[0].pixels[0].g, 0xcd);
    ASSERT_EQ(source.materials.size(), 1u);
    // Two faces show that the quad was read across the joined lines; at() throws if no level was
    // made at all.
    EXPECT_EQ(source.levels.at(0).faces.size(), 2u);
}

// The bitmap's size and pixels come from the recipe file named in the options. The source asks for
// GFX/A.BMP and the recipe is called gfx/a.bmp, so names match whatever their case.
TEST(ActorSource, TakesPicturesFromTheRecipes) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "pictures.txt", "picture gfx/a.bmp bmp24 2x2\nfill #00ff00\n");
    const Source source = ParseSource("writes a.act\nbitmap pic picture GFX/A.BMP\nmaterial m 1 2 3 pic\n"
                                      "bone root - 0 0 0\nquad m 0 0 1 1\n",
                                      "pic.act.txt", actorsource::Options{dir / "pictures.txt"});
    ASSERT_EQ(source.bitmaps.size(), 1u);
    ASSERT_EQ(source.bitmaps[0].pixels.size(), 4u);
    EXPECT_EQ(source.bitmaps[0].pixels[3].g, 255);
}

// One faulty source and the error it must give. The text breaks one rule at a time where it can,
// as parsing stops at the first error.
struct BadSource {
    // Becomes the last part of the test's name, so it must be unique in the list and hold letters
    // and digits only.
    const char* name;
    const char* text;
    // Counted from 1 over the whole text, HEAD included.
    int line;
    const char* message;  // part of what the error says
};

class ActorSourceErrorTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(ActorSourceErrorTest, NamesFileAndLine) {
    try {
        ParseSource(GetParam().text, "bad.act.txt");
        // FAIL returns from the test and by default throws nothing, so the handler below does not
        // take it for a parse error.
        FAIL() << "no error";
    } catch (const SourceError& error) {
        const std::string what = error.what();
        // A search from the back that may start only at 0 finds the text just when it is the
        // beginning, so the message must open with file and line.
        EXPECT_EQ(what.rfind("bad.act.txt:" + std::to_string(GetParam().line) + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
    }
}

// A scaled output takes every length of the source times its scale, and nothing else.
TEST(ActorSource, AScaledOutputMultipliesTheLengthsOnly) {
    // The scaled output is put in front of the fixture, so it is output 0 and the fixture's own
    // two, at scale 1, are outputs 1 and 2.
    const Source source = ParseSource(std::string("writes test/big.act scale 2\n") + kFixture, "fixture.act.txt");
    ASSERT_EQ(source.outputs.size(), 3u);
    EXPECT_EQ(source.outputScales, (std::vector<float>{2.0f, 1.0f, 1.0f}));
    // ForOutput gives a Source made for one output and leaves the parsed one as it was, so both
    // versions can be taken from it and compared.
    const Source plain = actorsource::ForOutput(source, 1);
    const Source big = actorsource::ForOutput(source, 0);
    EXPECT_FLOAT_EQ(plain.bones[0].offset.y, 10);
    EXPECT_FLOAT_EQ(big.bones[0].offset.y, 20);
    EXPECT_FLOAT_EQ(big.bones[1].boxMin.x, -2);
    EXPECT_FLOAT_EQ(big.bones[1].turn.y, 90) << "turns stay";
    // The body's box has to grow with the vertices it was made around.
    EXPECT_FLOAT_EQ(big.boxMax.y, 2 * plain.boxMax.y);
    ASSERT_EQ(big.levels.size(), plain.levels.size());
    for (std::size_t l = 0; l < big.levels.size(); ++l)
        for (std::size_t v = 0; v < big.levels[l].vertices.size(); ++v) {
            EXPECT_FLOAT_EQ(big.levels[l].vertices[v].position.x, 2 * plain.levels[l].vertices[v].position.x);
            EXPECT_FLOAT_EQ(big.levels[l].vertices[v].position.y, 2 * plain.levels[l].vertices[v].position.y);
            // Texture coordinates are no lengths: scaled ones would repeat or shift the picture.
            EXPECT_FLOAT_EQ(big.levels[l].vertices[v].u, plain.levels[l].vertices[v].u);
        }
    // The second key of bone 1, the chest: its move of 1 up becomes 2, its turn of 45 degrees
    // stays.
    const actorsource::Key& moved = big.motions[0].keys[1][1];
    EXPECT_FLOAT_EQ(moved.move.y, 2);
    EXPECT_FLOAT_EQ(moved.turn.z, 45);
    EXPECT_EQ(big.levels[1].normals[0].z, 1) << "normals stay";
}

#define HEAD "writes a.act\nmaterial m 255 255 255\nbone root - 0 0 0\n"

INSTANTIATE_TEST_SUITE_P(
    Faults, ActorSourceErrorTest,
    ::testing::Values(
        BadSource{"Unknown", HEAD "\nsphere root m 1\n", 5, "unknown statement 'sphere'"},
        BadSource{"NoOutput", "bone root - 0 0 0\nquad m 0 0 1 1\n", 2, "unknown material"},
        BadSource{"WritesNothing", "material m 1 1 1\nbone root - 0 0 0\nquad m 0 0 1 1\n", 3, "writes no actor file"},
        BadSource{"OutputOutside", "writes ../a.act\n", 1, "no relative path"},
        BadSource{"OutputNotActor", "writes a.bmp\n", 1, "ending in \".act\""},
        BadSource{"OutputTwice", "writes a.act\nwrites A.act\n", 2, "written twice"},
        BadSource{"OutputOption", "writes a.act size 2\n", 1, "only 'scale F'"},
        BadSource{"OutputScaleZero", "writes a.act scale 0\n", 1, "above 0"},
        BadSource{"OutputZUpTwice", "writes a.act zup zup\n", 1, "'zup'"},
        BadSource{"OutputScaleWithoutValue", "writes a.act zup scale\n", 1, "only 'scale F'"},
        BadSource{"ZUpBoneTaken", "writes a.act zup\nmaterial m 255 255 255\nbone zup - 0 0 0\nquad m 0 0 1 1\n", 4,
                  "adds the bone 'zup'"},
        BadSource{"VertexOutOfLevel", HEAD "vertex root 0 0 0 0 0\nnormal 0 0 1\nface 0 0 1 0 0 0 m\n", 6,
                  "vertex 1 is not in this level"},
        BadSource{"NormalOutOfLevel", HEAD "vertex root 0 0 0 0 0\nnormal 0 0 1\nface 0 0 0 0 0 -1 m\n", 6,
                  "normal -1 is not in this level"},
        BadSource{"UnknownBone", HEAD "vertex hand 0 0 0 0 0\n", 4, "unknown bone 'hand'"},
        BadSource{"ParentAfterChild", "writes a.act\nbone arm body 0 0 0\nbone body - 0 0 0\n", 2,
                  "unknown bone 'body'"},
        BadSource{"BoneTwice", "writes a.act\nbone a - 0 0 0\nbone a - 0 0 0\n", 3, "declared twice"},
        BadSource{"BoneAfterLevel", HEAD "quad m 0 0 1 1\nbone late - 0 0 0\n", 5, "before the levels"},
        BadSource{"BoneOption", "writes a.act\nbone a - 0 0 0 spin 1 2 3\n", 2, "not 'spin'"},
        BadSource{"BadNumber", "writes a.act\nbone a - 0 1,5 0\n", 2, "'1,5' is not a number"},
        BadSource{"FiveLevels", HEAD "level\nquad m 0 0 1 1\nlevel\nquad m 0 0 1 1\nlevel\nquad m 0 0 1 1\n"
                                     "level\nquad m 0 0 1 1\nlevel\n",
                  12, "at most 4 levels"},
        BadSource{"EmptyLevel", HEAD "level\nquad m 0 0 1 1\nlevel\n", 6, "level 1 has no vertices"},
        BadSource{"QuadNotAlone", HEAD "vertex root 0 0 0 0 0\nquad m 0 0 1 1\n", 5, "level of its own"},
        BadSource{"AfterQuad", HEAD "quad m 0 0 1 1\nnormal 0 0 1\n", 5, "holds nothing else"},
        BadSource{"FlatCube", HEAD "cube root m 0 0 0 1 0 1\n", 4, "not below its second"},
        BadSource{"UnknownBitmap", "writes a.act\nmaterial m 1 1 1 wood\n", 2, "unknown bitmap 'wood'"},
        BadSource{"ColourRange", "writes a.act\nmaterial m 1 256 1\n", 2, "outside 0..255"},
        BadSource{"BitmapNoEnd", "writes a.act\nbitmap b draw 2x2\nfill #ffffff\n", 2, "has no 'end'"},
        BadSource{"BitmapRecipe", "writes a.act\nbitmap b draw 2x2\n\nfill #ffffff\nrect 1 1 #ffffff\nend\n", 5,
                  "rect needs 4 numbers"},
        BadSource{"BitmapKind", "writes a.act\nbitmap b photo x\n", 2, "not solid, picture or draw"},
        BadSource{"BitmapSize", "writes a.act\nbitmap b solid #ffffff 2048x2\n", 2, "bad size '2048x2'"},
        BadSource{"NoRecipes", "writes a.act\nbitmap b picture gfx/a.bmp\n", 2, "no picture recipes"},
        BadSource{"StrayEnd", "writes a.act\nend\n", 2, "'end' outside"},
        BadSource{"KeyBeforeMotion", HEAD "key root 0 0 0 0\n", 4, "before the first 'motion'"},
        BadSource{"KeyOnRoot", HEAD "motion m\nkey - 0 0 0 0\n", 5, "not to the root"},
        BadSource{"KeyHalfMove", HEAD "motion m\nkey root 0 0 0 0 1 2\n", 5, "optional move"},
        BadSource{"KeysOutOfOrder", HEAD "motion m\nkey root 1 0 0 0\nkey root 1 0 0 0\n", 6, "rising time"},
        BadSource{"MotionTwice", HEAD "motion walk\nmotion walk looped\n", 5, "declared twice"},
        BadSource{"MotionOption", HEAD "motion walk backwards\n", 4, "not 'looped'"},
        BadSource{"MotionOptionTwice", HEAD "motion walk partial partial\n", 4, "given twice"},
        BadSource{"QuoteOpen", HEAD "bone \"BIP01 HEAD root 0 0 0\n", 4, "quoted word is not closed"},
        BadSource{"QuoteRunsOn", HEAD "bone \"BIP01\"HEAD root 0 0 0\n", 4, "runs into the next"},
        BadSource{"EmptyBoneName", HEAD "bone \"\" root 0 0 0\n", 4, "needs a name"},
        BadSource{"EmptyMotionName", HEAD "motion \"\" looped\n", 4, "needs a name"},
        BadSource{"Continued", HEAD "cube root m 0 0 0 \\\n 1 1 1 \\\n 9 9\n", 4, "takes 8 to 9 values"}),
    [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.name); });

#undef HEAD

// Every source of the sample reads, and between them they make the models the sample needs.
TEST(ActorSourceSample, SourcesRead) {
    std::set<std::string> outputs;
    int sources = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSampleModels)) {
        const std::string name = entry.path().filename().string();
        // The ending has 8 characters. Shorter names are sorted out first, as size() - 8 would
        // wrap around for them.
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".act.txt") != 0) continue;
        ++sources;
        SCOPED_TRACE(name);
        const Source source = actorsource::LoadSourceFile(entry.path(), actorsource::Options{kSamplePictures});
        // insert reports false for a name already there, so this also catches two sources that
        // write the same file.
        for (const std::string& output : source.outputs) EXPECT_TRUE(outputs.insert(output).second) << output;
    }
    // Guards against a pass on an empty folder, where the loop would have checked nothing.
    EXPECT_GE(sources, 3);
    for (const char* needed : {"misc/box.act", "player/male.act", "player/player.act", "grass_A.act"})
        EXPECT_EQ(outputs.count(needed), 1u) << needed;
}

// Holds the sample figure to the shape the client makes use of: two modelled levels, the first
// with more faces, then a billboard of one quad.
TEST(ActorSourceSample, FigureIsJointedWithTwoLevelsAndABillboard) {
    const Source figure =
        actorsource::LoadSourceFile(kSampleModels / "figure.act.txt", actorsource::Options{kSamplePictures});
    EXPECT_GE(figure.bones.size(), 7u);
    EXPECT_LT(figure.bones.size(), 20u);
    ASSERT_EQ(figure.levels.size(), 3u);
    EXPECT_GT(figure.levels[0].faces.size(), figure.levels[1].faces.size());
    EXPECT_EQ(figure.levels[2].vertices.size(), 4u);
    EXPECT_EQ(figure.levels[2].faces.size(), 2u);
    EXPECT_EQ(figure.levels[0].alphaFaces.size(), 1u);
    // The hand-made visor faces the way its normal says, as the cubes do.
    for (const actorsource::Level& level : figure.levels) {
        for (const actorsource::Face& face : level.faces) EXPECT_GT(Turning(level, face), 0);
        for (const actorsource::Face& face : level.alphaFaces) EXPECT_GT(Turning(level, face), 0);
    }
    std::set<std::string> motions;
    for (const actorsource::Motion& motion : figure.motions) motions.insert(motion.name);
    // Compared as sets, so the order of the motions in the source is free.
    EXPECT_EQ(motions, (std::set<std::string>{"idle", "walk"}));
    // Feet on the floor, a person's height in a 128-unit room.
    EXPECT_NEAR(figure.boxMin.y, 0, 0.01);
    EXPECT_GT(figure.boxMax.y, 60);
    EXPECT_LT(figure.boxMax.y, 72);
}

// The players' body of last resort has every biped bone the effects on a player pick for
// their particles: one pick of a bone it lacks ends their picks for good.
TEST(ActorSourceSample, PlayerModelHasEveryBipedBoneTheEffectsPick) {
    const Source player =
        actorsource::LoadSourceFile(kSampleModels / "player.act.txt", actorsource::Options{kSamplePictures});
    // Names must match in case and blanks; the body may have more bones than those listed.
    std::set<std::string> names;
    for (const actorsource::Bone& bone : player.bones) names.insert(bone.name);
    for (const char* picked : {"BIP01 SPINE", "BIP01 HEAD", "BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L HAND",
                               "BIP01 R HAND", "BIP01 R CALF", "BIP01 L CALF", "BIP01 SPINE1", "BIP01 SPINE2",
                               "BIP01 SPINE3"})
        EXPECT_EQ(names.count(picked), 1u) << picked;
}

// ---- The tool, and what the client reads from its files. ----

std::uint32_t U32At(const std::string& bytes, std::size_t at) { return animfiles::GetU32(bytes, at); }

// An actor file opened entry by entry, as the client's reader takes it apart.
class ActorFile {
public:
    // Works on an actor file held in memory. The container is opened on the stream of reader_,
    // which must therefore be built before it and outlive it. If the bytes are no container,
    // container_ stays null and ok() says so.
    explicit ActorFile(const std::string& bytes) : reader_(bytes) {
        container_ = kvVFile_OpenNewSystem(reader_.get(), VFileKind::Container, nullptr, nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory);
    }
    // Frees what the accessors handed out, then the container. reader_ goes last, after this body
    // has run, as the container stands on it.
    ~ActorFile() {
        for (kvMotion*& motion : motions_) kvMotion_Destroy(&motion);
        kvBody_Destroy(body_);
        kvVFile_Close(container_);
    }
    // Two copies would free the same body, motions and container twice.
    ActorFile(const ActorFile&) = delete;
    ActorFile& operator=(const ActorFile&) = delete;

    bool ok() const { return container_ != nullptr; }

    // Returns the raw bytes of one entry. A missing entry gives a marker text instead of an empty
    // string, so a failed comparison tells it from an entry that holds nothing.
    std::string Entry(const char* name) const {
        kvVFile* file = kvVFile_Open(container_, name, VFileOpen::ReadOnly);
        if (!file) return "<missing>";
        // Stream buffer iterators take the bytes as they are; formatted reading would skip those
        // that look like blanks.
        std::string bytes(std::istreambuf_iterator<char>(*file->file), std::istreambuf_iterator<char>());
        kvVFile_Close(file);
        return bytes;
    }

    // Loads the body on the first call and returns the same one afterwards. It belongs to this
    // object: callers must not destroy it or keep it longer. Null means the entry is missing or
    // was refused, and a further call then tries again.
    kvBody* Body() {
        if (!body_) {
            kvVFile* file = kvVFile_Open(container_, "Body", VFileOpen::ReadOnly);
            if (file) body_ = kvBody_CreateFromFile(file, 1, nullptr);
            kvVFile_Close(file);
        }
        return body_;
    }

    // Motion entry i of the "Motions" folder, or null.
    kvMotion* Motion(int index) {
        // Entries are named by their number in decimal, counted from 0. Each call reads the entry
        // anew and gives another motion, which stays valid until this object goes.
        kvVFile* folder = kvVFile_Open(container_, "Motions", VFileOpen::ReadOnly | VFileOpen::Directory);
        if (!folder) return nullptr;
        kvVFile* file = kvVFile_Open(folder, std::to_string(index).c_str(), VFileOpen::ReadOnly);
        kvMotion* motion = file ? kvMotion_CreateFromFile(file) : nullptr;
        // The entry is closed before the folder it was opened from.
        kvVFile_Close(file);
        kvVFile_Close(folder);
        // Kept for the destructor, which frees it; null ones are not listed.
        if (motion) motions_.push_back(motion);
        return motion;
    }

private:
    // Declared first, so it is built before the container that reads from it and destroyed after
    // it.
    animfiles::Reader reader_;
    kvVFile* container_ = nullptr;
    kvBody* body_ = nullptr;
    std::vector<kvMotion*> motions_;
};

// W is the cosine of half the angle: 0.7071 gives 2 * 45 = 90 degrees. A quaternion and its
// negative are the same turn, hence fabs, and rounding may leave W a little above 1, where acos
// would give no number.
float TurnAngleDegrees(const kvQuat& q) { return 2.0f * std::acos(std::min(1.0f, std::fabs(q.W))) * 57.29578f; }

// gtest makes a new object for each test, so each has an empty folder of its own that lasts until
// the test ends.
class MkactorTool : public ::testing::Test {
protected:
    testfiles::ChildResult Run(std::vector<std::string> args) {
        // The program's path goes in front, so tests pass just its arguments.
        args.insert(args.begin(), kMkactor);
        return testfiles::RunChild(args, dir_.path());
    }
    testfiles::TempFolder dir_;
};

// One run must make both files the fixture names, with their subfolder and with equal contents.
TEST_F(MkactorTool, WritesEveryFileTheSourceNames) {
    testfiles::WriteFile(dir_ / "figure.act.txt", kFixture);
    const auto run = Run({"--out", (dir_ / "out").string(), (dir_ / "figure.act.txt").string()});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string one = testfiles::ReadFile(dir_ / "out/test/one.act");
    EXPECT_EQ(one, testfiles::ReadFile(dir_ / "out/test/two.act"));
    EXPECT_TRUE(fs::is_directory(dir_ / "out/test"));
    // No file with 'tmp' in its name may remain beside the results.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_ / "out"))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();

    ActorFile file(one);
    ASSERT_TRUE(file.ok());
    const std::string header = file.Entry("Header");
    // Four bytes of tag and three 32-bit numbers at 4, 8 and 12 make the 16.
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(header.substr(0, 4), "ACTR");
    EXPECT_EQ(U32At(header, 4), 0xF1u);
    EXPECT_NE(U32At(header, 8), 0u) << "has a body";
    EXPECT_EQ(U32At(header, 12), 1u) << "motion count";
}

// The client's reader of actor files takes what the tool wrote.
TEST_F(MkactorTool, DefinitionReadsBack) {
    testfiles::WriteFile(dir_ / "figure.act.txt", kFixture);
    // The exit code is checked first, since without the file the reading below would fail for a
    // less clear reason.
    ASSERT_EQ(Run({"--out", (dir_ / "out").string(), (dir_ / "figure.act.txt").string()}).exitCode, 0);
    animfiles::Reader file(testfiles::ReadFile(dir_ / "out/test/one.act"));
    kvActor_Def* def = kvActor_DefCreateFromFile(file.get(), 1);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->Body, nullptr);
    EXPECT_EQ(kvBody_GetBoneCount(def->Body), 2);
    EXPECT_EQ(kvBody_GetMaterialCount(def->Body), 2);
    // One cube level, one made by hand and the billboard, which counts as a level here.
    EXPECT_EQ(kvBody_GetLodCount(def->Body), 3);
    ASSERT_EQ(kvActor_GetMotionCount(def), 1);
    EXPECT_STREQ(kvActor_GetMotionName(def, 0), "wave");
    EXPECT_NE(kvActor_GetMotionByName(def, "wave"), nullptr);

    // An actor of it stands in the pose its bones give: the chest 5 above the hips at 10.
    kvActor* actor = kvActor_Create(def);
    ASSERT_NE(actor, nullptr);
    kvTransform chest;
    ASSERT_TRUE(kvActor_GetBoneTransform(actor, "chest", &chest));
    // Transforms of an actor's bones are in the actor's space, so the offsets add up: 10 + 5.
    EXPECT_NEAR(chest.Translation.Y, 15, 1e-4);
    // The motion moves the chest 1 further out from the hips, which it tips 10 degrees about x.
    kvActor_SetPose(actor, kvActor_GetMotionByName(def, "wave"), 0.375f, nullptr);
    // The hips have a single key, so their 10 degrees hold at any time, and the chest's one move
    // key holds likewise. The chest is then 5 + 1 = 6 from the hips, which gives y = 10 + 6 * cos
    // 10 = 15.909 and z = 6 * sin 10 = 1.042.
    ASSERT_TRUE(kvActor_GetBoneTransform(actor, "chest", &chest));
    EXPECT_NEAR(chest.Translation.Y, 10 + 6 * std::cos(10 / 57.29578f), 1e-4);
    EXPECT_NEAR(chest.Translation.Z, 6 * std::sin(10 / 57.29578f), 1e-4);
    // The actor was made from the definition and goes first.
    kvActor_Destroy(&actor);
    kvActor_DefDestroy(&def);
}

// What the client's body reader makes of the tool's file.
// A zup output stands the figure along +z under a new first bone; everything else keeps
// its bone and its own space.
TEST_F(MkactorTool, AZUpOutputStandsTheBodyAlongZ) {
    // The zup output is put in front of the fixture, so it is output 0; output 1 is the plain one
    // it is compared with.
    const Source source = ParseSource(std::string("writes test/up.act scale 2 zup\n") + kFixture, "fixture.act.txt");
    ASSERT_EQ(source.outputsZUp, (std::vector<bool>{true, false, false}));
    const Source plain = actorsource::ForOutput(source, 1);
    const Source up = actorsource::ForOutput(source, 0);
    ASSERT_EQ(up.bones.size(), plain.bones.size() + 1);
    EXPECT_EQ(up.bones[0].name, actorsource::kZUpBone);
    EXPECT_EQ(up.bones[1].name, "hips");
    // The new bone takes index 0, so the hips, which hung on the root, now hang on it, and the
    // chest's parent goes from 0 to 1.
    EXPECT_EQ(up.bones[1].parent, 0);
    EXPECT_EQ(up.bones[2].parent, 1);
    EXPECT_FLOAT_EQ(up.bones[1].offset.y, 20) << "scaled, in the new bone's space";
    // Each vertex's bone index goes up by one: hips from 0 to 1, chest from 1 to 2. An index left
    // behind would tie the vertex to the wrong bone.
    for (std::size_t l = 0; l < up.levels.size(); ++l)
        for (std::size_t v = 0; v < up.levels[l].vertices.size(); ++v)
            EXPECT_EQ(up.levels[l].vertices[v].bone, plain.levels[l].vertices[v].bone + 1) << l << "/" << v;
    ASSERT_EQ(up.motions[0].keys.size(), up.bones.size());
    // The list for the new bone is put in front and stays empty, so the other lists move up with
    // their bones and the chest's keys are now at 2.
    EXPECT_TRUE(up.motions[0].keys[0].empty());
    EXPECT_EQ(up.motions[0].keys[2].size(), plain.motions[0].keys[1].size());
    // The body's box: y up becomes z up.
    EXPECT_FLOAT_EQ(up.boxMin.z, 2 * plain.boxMin.y);
    EXPECT_FLOAT_EQ(up.boxMax.z, 2 * plain.boxMax.y);
    EXPECT_FLOAT_EQ(up.boxMin.y, -2 * plain.boxMax.z);

    // On the engine's side the hips' rest place is 20 up along z.
    ActorFile file(actorbuild::ActorFileBytes(up, "fixture"));
    kvBody* body = file.Body();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(kvBody_GetBoneCount(body), 3);
    const char* name = nullptr;
    kvTransform turned, hips;
    std::int32_t parent = 0;
    kvBody_GetBone(body, 0, &name, &turned, &parent);
    EXPECT_STREQ(name, "zup");
    EXPECT_EQ(parent, -1);
    kvBody_GetBone(body, 1, &name, &hips, &parent);
    EXPECT_EQ(parent, 0);
    kvVector3 at;
    // The hips' transform is relative to their parent, so its offset (0,20,0) has to go through
    // the new bone's transform to give the place in the body, (0,0,20).
    kvTransform_TransformPoint(&turned, &hips.Translation, &at);
    EXPECT_NEAR(at.X, 0, 1e-4);
    EXPECT_NEAR(at.Y, 0, 1e-4);
    EXPECT_NEAR(at.Z, 20, 1e-4);
}

TEST_F(MkactorTool, BodyReadsBackAsDescribed) {
    // Makes the bytes in this process, without a file or a run of the tool, so a failure here
    // points to the building or the reading of the body.
    ActorFile file(actorbuild::ActorFileBytes(ParseFixture(), "fixture"));
    kvBody* body = file.Body();
    ASSERT_NE(body, nullptr);

    ASSERT_EQ(kvBody_GetBoneCount(body), 2);
    const char* name = nullptr;
    kvTransform attachment;
    std::int32_t parent = 0;
    kvBody_GetBone(body, 0, &name, &attachment, &parent);
    EXPECT_STREQ(name, "hips");
    // -1 stands for no parent in the body file.
    EXPECT_EQ(parent, -1);
    EXPECT_FLOAT_EQ(attachment.Translation.Y, 10);
    kvBody_GetBone(body, 1, &name, &attachment, &parent);
    EXPECT_STREQ(name, "chest");
    EXPECT_EQ(parent, 0);
    // Relative to the hips, so 5 and not the 15 of the body's space.
    EXPECT_FLOAT_EQ(attachment.Translation.Y, 5);
    // A quarter turn about y takes x to -z.
    kvVector3 x{1, 0, 0}, turned;
    kvTransform_Rotate(&attachment, &x, &turned);
    EXPECT_NEAR(turned.X, 0, 1e-5);
    EXPECT_NEAR(turned.Z, -1, 1e-5);
    kvVector3 lo, hi;
    ASSERT_TRUE(kvBody_GetBoundingBox(body, 1, &lo, &hi));
    EXPECT_FLOAT_EQ(hi.X, 1);
    // The cube of level 0 hangs on the chest alone, so the hips' box is empty and the call reports
    // that there is none.
    EXPECT_FALSE(kvBody_GetBoundingBox(body, 0, &lo, &hi)) << "the hips hold no vertex of level 0";

    ASSERT_EQ(kvBody_GetMaterialCount(body), 2);
    kvBitmap* bitmap = nullptr;
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(kvBody_GetMaterial(body, 0, &name, &bitmap, &r, &g, &b));
    EXPECT_STREQ(name, "red");
    EXPECT_FLOAT_EQ(g, 10);
    ASSERT_NE(bitmap, nullptr);
    // Eight pixels for 4x2, row by row: 0 and 3 are the ends of the first row, 4 and 7 those of
    // the second. Checking both rows shows that a row starts where it should.
    const std::vector<testsupport::Rgb> pixels = testsupport::RgbPixels(bitmap);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels[0], (testsupport::Rgb{255, 0, 0}));
    EXPECT_EQ(pixels[3], (testsupport::Rgb{0, 0, 255}));
    EXPECT_EQ(pixels[4], (testsupport::Rgb{255, 0, 0})) << "the second row";
    EXPECT_EQ(pixels[7], (testsupport::Rgb{0, 0, 255}));
    ASSERT_TRUE(kvBody_GetMaterial(body, 1, &name, &bitmap, &r, &g, &b));
    // The variable still held the first material's bitmap, so null shows that the call wrote it.
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_FLOAT_EQ(b, 40);

    ASSERT_EQ(kvBody_GetLodCount(body), 3);
    EXPECT_EQ(body->Levels[0].VertexCount, 24);
    EXPECT_EQ(body->Levels[0].FaceCount, 12);
    EXPECT_EQ(body->Levels[1].FaceCount, 1);
    EXPECT_EQ(body->Levels[1].AlphaFaceCount, 1);
    ASSERT_NE(body->Levels[1].AlphaFaces, nullptr);
    EXPECT_EQ(body->Levels[1].AlphaFaces[0].Flags, 4);
    // The vertex declared with '-' keeps no bone in the file either.
    EXPECT_EQ(body->Levels[1].Vertices[2].Bone, -1);
    EXPECT_EQ(body->Levels[2].VertexCount, 4);
    // The billboard level is also described as a quad: its width is 5 - (-5) = 10, its height 20 -
    // 0, with the flags 3 and material 1, 'dull', of the quad statement.
    EXPECT_TRUE(body->Quad.HasQuad);
    EXPECT_FLOAT_EQ(body->Quad.Width, 10);
    EXPECT_FLOAT_EQ(body->Quad.Height, 20);
    EXPECT_EQ(body->Quad.Flags, 3);
    EXPECT_EQ(body->Quad.Material, 1);
}

TEST_F(MkactorTool, MotionsReadBackNamedByBone) {
    ActorFile file(actorbuild::ActorFileBytes(ParseFixture(), "fixture"));
    kvMotion* wave = file.Motion(0);
    ASSERT_NE(wave, nullptr);
    // The fixture has one motion, so entry 1 must be missing and not a copy of the first.
    EXPECT_EQ(file.Motion(1), nullptr);
    EXPECT_STREQ(kvMotion_GetName(wave), "wave");
    ASSERT_EQ(kvMotion_GetPathCount(wave), 2);
    EXPECT_EQ(wave->MaintainNames, 1);
    // Paths named by the bones, in bone order: a pose of the body takes path i for joint i.
    kvStrBlock* names = kvStrBlock_Create();
    // The checksum depends on the names, so a block with the bones' names in the expected order
    // must give the same one as the motion.
    ASSERT_TRUE(kvStrBlock_Append(&names, "hips"));
    ASSERT_TRUE(kvStrBlock_Append(&names, "chest"));
    EXPECT_EQ(kvMotion_GetNameChecksum(wave), kvStrBlock_GetChecksum(names));
    kvStrBlock_Destroy(&names);

    kvQuat rotation;
    // Starts at values the motion does not hold, so a call that leaves it alone is noticed.
    kvVector3 move{9, 9, 9};
    // Looped, the last key's time is the first's again; before it the turn grows to 45 degrees about z.
    ASSERT_TRUE(kvMotion_SampleNamed(wave, "chest", 0.375f, &rotation, &move));
    // The chest turns from 0 at time 0 to 45 degrees at 0.5, so at 0.375 it has done three
    // quarters of the way: 0.75 * 45 = 33.75.
    EXPECT_NEAR(TurnAngleDegrees(rotation), 33.75, 0.01);
    // For a turn about one axis that part of the quaternion is the sine of half the angle, here
    // 16.875 degrees; the sign is left open because both signs mean the same turn.
    EXPECT_NEAR(std::fabs(rotation.Z), std::sin(33.75f / 2 / 57.29578f), 1e-4) << "about z";
    EXPECT_NEAR(std::fabs(rotation.X) + std::fabs(rotation.Y), 0, 1e-5);
    // The key at time 0 has no move, so the one at 0.5 is alone and holds over the whole motion.
    EXPECT_NEAR(move.Y, 1, 1e-5) << "the one move key";
    ASSERT_TRUE(kvMotion_SampleNamed(wave, "hips", 0.25f, &rotation, &move));
    EXPECT_NEAR(TurnAngleDegrees(rotation), 10, 0.01);
    // Half of the 10 degrees, for the same reason as above.
    EXPECT_NEAR(std::fabs(rotation.X), std::sin(5.0f / 57.29578f), 1e-4) << "about x";
    float start = -1, end = -1;
    ASSERT_TRUE(kvMotion_GetTimeExtents(wave, &start, &end));
    // The chest's keys from 0 to 0.5 set the length; the hips' single key at 0.25 lies within it.
    EXPECT_FLOAT_EQ(start, 0);
    EXPECT_FLOAT_EQ(end, 0.5f);
}

// A partial motion holds paths for its keyed bones only, so that a pose samples it by
// name and keeps what another motion gave the other joints; a zup output adds no path.
TEST_F(MkactorTool, APartialMotionHasPathsForItsKeyedBonesOnly) {
    const Source source = ParseSource("writes a.act zup\nmaterial m 1 1 1\nbone hips - 0 1 0\nbone chest hips 0 2 0\n"
                                      "bone arm chest 1 0 0\ncube chest m 0 0 0 1 1 1\nmotion full\n"
                                      "key arm 0 0 0 30\nmotion wave partial\nkey arm 0 0 0 30\n",
                                      "partial.act.txt");
    // ForOutput adds the zup bone before the bytes are made; without it the full motion would have
    // one path fewer.
    ActorFile file(actorbuild::ActorFileBytes(actorsource::ForOutput(source, 0), "partial"));
    kvMotion* full = file.Motion(0);
    kvMotion* wave = file.Motion(1);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(wave, nullptr);
    // Zup, hips, chest and arm have a path each, although only the arm has keys.
    EXPECT_EQ(kvMotion_GetPathCount(full), 4) << "the zup bone's, then one per bone";
    ASSERT_EQ(kvMotion_GetPathCount(wave), 1);
    // Different sets of names must not look alike, or a pose would match paths to joints by
    // position and move the wrong ones.
    EXPECT_NE(kvMotion_GetNameChecksum(wave), kvMotion_GetNameChecksum(full));
    kvQuat rotation;
    kvVector3 move;
    EXPECT_TRUE(kvMotion_SampleNamed(wave, "arm", 0, &rotation, &move));
    EXPECT_NEAR(TurnAngleDegrees(rotation), 30, 0.01);
    // False tells the caller that this motion says nothing about the chest.
    EXPECT_FALSE(kvMotion_SampleNamed(wave, "chest", 0, &rotation, &move));
}

// The sample's figure: a walk of about a second whose legs swing against each other.
TEST(MkactorSample, FigureWalks) {
    const Source figure =
        actorsource::LoadSourceFile(kSampleModels / "figure.act.txt", actorsource::Options{kSamplePictures});
    ActorFile file(actorbuild::ActorFileBytes(figure, "figure"));
    kvMotion* walk = nullptr;
    // Looks for the motion by name, as the order of the two is not fixed here.
    for (int i = 0; i < 2; ++i) {
        kvMotion* motion = file.Motion(i);
        ASSERT_NE(motion, nullptr);
        if (std::string(kvMotion_GetName(motion)) == "walk") walk = motion;
    }
    ASSERT_NE(walk, nullptr);
    float start = 0, end = 0;
    ASSERT_TRUE(kvMotion_GetTimeExtents(walk, &start, &end));
    EXPECT_NEAR(end - start, 1.0f, 0.25f);
    kvQuat left, right;
    kvVector3 move;
    ASSERT_TRUE(kvMotion_SampleNamed(walk, "l_thigh", 0, &left, &move));
    ASSERT_TRUE(kvMotion_SampleNamed(walk, "r_thigh", 0, &right, &move));
    EXPECT_GT(TurnAngleDegrees(left), 10);
    // Both turns are mainly about x, where the sign of X gives the direction: a product below 0
    // means one thigh is forward while the other is back.
    EXPECT_LT(left.X * right.X, 0) << "the legs swing the opposite ways";
    // Looped: a cycle later it stands as it began.
    kvQuat later;
    // 0.1 past the end of the first cycle must give the pose at 0.1, which only holds if time
    // wraps around.
    ASSERT_TRUE(kvMotion_SampleNamed(walk, "l_thigh", end - start + 0.1f, &later, &move));
    ASSERT_TRUE(kvMotion_SampleNamed(walk, "l_thigh", 0.1f, &left, &move));
    // The product of two unit quaternions is 1 or -1 when they are the same turn, hence fabs.
    EXPECT_NEAR(std::fabs(later.W * left.W + later.X * left.X + later.Y * left.Y + later.Z * left.Z), 1, 1e-4);

    kvBody* body = file.Body();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Levels[0].AlphaFaceCount, 1);
    EXPECT_TRUE(body->Quad.HasQuad);
    EXPECT_EQ(kvBody_GetLodCount(body), 3);
}

// The mesh gives each material one run of faces: faces written interleaved would draw
// with the wrong material.
TEST_F(MkactorTool, GroupsFacesByMaterial) {
    // The cubes come as one, two, one, so the writer has to bring the first and third together.
    const Source source = ParseSource("writes a.act\nmaterial one 1 1 1\nmaterial two 2 2 2\nbone b - 0 0 0\n"
                                      "cube b one 0 0 0 1 1 1\ncube b two 0 0 0 1 1 1\ncube b one 2 0 0 3 1 1\n",
                                      "mixed.act.txt");
    ActorFile file(actorbuild::ActorFileBytes(source, "mixed"));
    kvBody* body = file.Body();
    ASSERT_NE(body, nullptr);
    const kvBodyLevel& level = body->Levels[0];
    // Three cubes of 12 faces: 24 of material 0, then 12 of material 1. Each cube has 24 vertices,
    // so those of the first are 0 to 23 and those of the third start at 48.
    ASSERT_EQ(level.FaceCount, 36);
    for (int i = 0; i < 36; ++i) {
        const kvBodyFace& face = level.Faces[i];
        EXPECT_EQ(face.Material, i < 24 ? 0 : 1) << i;
        // The first material's faces keep their order: the first cube's, then the third's.
        if (i < 12) {
            EXPECT_LT(face.Vertices[0], 24) << i;
        } else if (i < 24) {
            EXPECT_GE(face.Vertices[0], 48) << i;
        }
    }
}

TEST_F(MkactorTool, FaultySourceWritesNothing) {
    // The good source comes first on the command line, so its files would be there if the tool
    // wrote each one as soon as it was read. It has to read them all before it writes.
    testfiles::WriteFile(dir_ / "good.act.txt", kFixture);
    testfiles::WriteFile(dir_ / "bad.act.txt", "writes bad.act\nbone a - 0 0 0\nvertex b 0 0 0 0 0\n");
    const auto run =
        Run({"--out", (dir_ / "out").string(), (dir_ / "good.act.txt").string(), (dir_ / "bad.act.txt").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.act.txt:3: unknown bone 'b'"), std::string::npos) << run.err;
    // Not even the output folder is made.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(MkactorTool, TakesPicturesFromTheGivenRecipes) {
    testfiles::WriteFile(dir_ / "pictures.txt", "picture gfx/p.bmp bmp8 2x2\nfill #00ff00\n");
    testfiles::WriteFile(dir_ / "p.act.txt", "writes p.act\nbitmap p picture gfx/p.bmp\nmaterial m 1 1 1 p\n"
                                             "bone a - 0 0 0\nquad m 0 0 1 1\n");
    // The same source without --pictures must fail, which shows that the recipes of the second run
    // come from the option.
    auto run = Run({"--out", (dir_ / "out").string(), (dir_ / "p.act.txt").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no picture recipes"), std::string::npos) << run.err;

    run = Run({"--pictures", (dir_ / "pictures.txt").string(), "--out", (dir_ / "out").string(),
               (dir_ / "p.act.txt").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ActorFile file(testfiles::ReadFile(dir_ / "out/p.act"));
    kvBody* body = file.Body();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->Materials[0].Bitmap, nullptr);
    // The last of the 2x2 pixels, green from the recipe's fill.
    EXPECT_EQ(testsupport::RgbPixels(body->Materials[0].Bitmap).at(3), (testsupport::Rgb{0, 255, 0}));
}

TEST_F(MkactorTool, RefusesBadCalls) {
    // In turn: no --out, --out without a folder, no source, --out given twice and an unknown
    // option. The exit code 2 sets a wrong call apart from a faulty source, which gives 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a.act.txt"}, {"--out"}, {"--out", "o"}, {"--out", "o", "--out", "p", "a"},
          {"--fast", "--out", "o", "a"}}) {
        const auto run = Run(args);
        EXPECT_EQ(run.exitCode, 2) << args.size();
        EXPECT_NE(run.err.find("usage: mkactor"), std::string::npos);
    }
}

}  // namespace mkactortest
