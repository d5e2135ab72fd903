#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/tempfolder.h"
#include "tools/mkactor/actorsource.h"

namespace fs = std::filesystem;

namespace mkactortest {

using actorsource::ParseSource;
using actorsource::Source;
using actorsource::SourceError;

const fs::path kSampleModels = fs::path(testfiles::SourceDir()) / "data/models";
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

Source ParseFixture() { return ParseSource(kFixture, "fixture.act.txt"); }

TEST(ActorSource, ReadsBonesMaterialsAndBitmaps) {
    const Source source = ParseFixture();
    EXPECT_EQ(source.outputs, (std::vector<std::string>{"test/one.act", "test/two.act"}));

    ASSERT_EQ(source.bones.size(), 2u);
    EXPECT_EQ(source.bones[0].name, "hips");
    EXPECT_EQ(source.bones[0].parent, actorsource::kRoot);
    EXPECT_FLOAT_EQ(source.bones[0].offset.y, 10);
    EXPECT_EQ(source.bones[1].parent, 0);
    EXPECT_FLOAT_EQ(source.bones[1].turn.y, 90);
    EXPECT_TRUE(source.bones[1].hasBox);
    EXPECT_FLOAT_EQ(source.bones[1].boxMin.x, -1);

    ASSERT_EQ(source.materials.size(), 2u);
    EXPECT_EQ(source.materials[0].name, "red");
    EXPECT_FLOAT_EQ(source.materials[0].green, 10);
    EXPECT_EQ(source.materials[0].bitmap, 0);
    EXPECT_EQ(source.materials[1].bitmap, -1);

    ASSERT_EQ(source.bitmaps.size(), 2u);
    const actorsource::Bitmap& check = source.bitmaps[0];
    ASSERT_EQ(check.width, 4);
    ASSERT_EQ(check.height, 2);
    ASSERT_EQ(check.pixels.size(), 8u);
    EXPECT_EQ(check.pixels[1].r, 255);  // left half red, right half blue, both rows
    EXPECT_EQ(check.pixels[2].b, 255);
    EXPECT_EQ(check.pixels[6].b, 255);
    EXPECT_EQ(check.pixels[6].r, 0);
    const actorsource::Bitmap& plain = source.bitmaps[1];
    ASSERT_EQ(plain.pixels.size(), 4u);
    EXPECT_EQ(plain.pixels[3].g, 0x20);
}

TEST(ActorSource, ReadsLevels) {
    const Source source = ParseFixture();
    ASSERT_EQ(source.levels.size(), 3u);

    // The cube: four corners, one normal and two faces a side.
    const actorsource::Level& cube = source.levels[0];
    EXPECT_EQ(cube.vertices.size(), 24u);
    EXPECT_EQ(cube.normals.size(), 6u);
    ASSERT_EQ(cube.faces.size(), 12u);
    EXPECT_TRUE(cube.alphaFaces.empty());
    std::set<int> used;
    for (const actorsource::Face& face : cube.faces) {
        EXPECT_EQ(face.material, 0);
        EXPECT_EQ(face.flags, 2);
        for (int v : face.vertices) used.insert(v);
        // All three corners on the side whose normal the face takes.
        const actorsource::Vec n = cube.normals[static_cast<std::size_t>(face.normals[0])];
        for (int v : face.vertices) {
            const actorsource::Vec p = cube.vertices[static_cast<std::size_t>(v)].position;
            const float along = n.x * p.x + n.y * (p.y - 1) + n.z * p.z;
            EXPECT_FLOAT_EQ(along, 1.0f);
        }
    }
    EXPECT_EQ(used.size(), 24u);
    for (const actorsource::Vertex& v : cube.vertices) EXPECT_EQ(v.bone, 1);

    const actorsource::Level& hand = source.levels[1];
    ASSERT_EQ(hand.vertices.size(), 3u);
    EXPECT_EQ(hand.vertices[2].bone, actorsource::kRoot);
    EXPECT_FLOAT_EQ(hand.vertices[1].u, 1);
    ASSERT_EQ(hand.faces.size(), 1u);
    EXPECT_EQ(hand.faces[0].material, 1);
    ASSERT_EQ(hand.alphaFaces.size(), 1u);
    EXPECT_EQ(hand.alphaFaces[0].vertices[0], 2);
    EXPECT_EQ(hand.alphaFaces[0].flags, 4);

    const actorsource::Level& quad = source.levels[2];
    ASSERT_EQ(quad.vertices.size(), 4u);
    ASSERT_EQ(quad.faces.size(), 2u);
    EXPECT_EQ(quad.faces[1].flags, 3);
    float minX = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const actorsource::Vertex& v : quad.vertices) {
        minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x), maxY = std::max(maxY, v.position.y);
        EXPECT_FLOAT_EQ(v.position.z, 0);
    }
    EXPECT_FLOAT_EQ(minX, -5);
    EXPECT_FLOAT_EQ(maxX, 5);
    EXPECT_FLOAT_EQ(maxY, 20);
}

TEST(ActorSource, ReadsMotionKeysPerBone) {
    const Source source = ParseFixture();
    ASSERT_EQ(source.motions.size(), 1u);
    const actorsource::Motion& wave = source.motions[0];
    EXPECT_EQ(wave.name, "wave");
    EXPECT_TRUE(wave.looped);
    ASSERT_EQ(wave.keys.size(), 2u);  // one list per bone, hips first
    ASSERT_EQ(wave.keys[0].size(), 1u);
    EXPECT_FLOAT_EQ(wave.keys[0][0].time, 0.25f);
    EXPECT_FALSE(wave.keys[0][0].hasMove);
    ASSERT_EQ(wave.keys[1].size(), 2u);
    EXPECT_FLOAT_EQ(wave.keys[1][1].turn.z, 45);
    EXPECT_TRUE(wave.keys[1][1].hasMove);
    EXPECT_FLOAT_EQ(wave.keys[1][1].move.y, 1);
}

// Boxes left out are made around level 0 as it stands at rest.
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
    EXPECT_GT(empty.boxMin.x, empty.boxMax.x);
}

TEST(ActorSource, TurnsAboutXThenYThenZ) {
    auto rotate = [](const actorsource::Vec& turn, float x, float y, float z) {
        const std::array<float, 4> q = actorsource::TurnQuaternion(turn);
        // v' = v + 2 w (u x v) + 2 u x (u x v), u the vector part.
        const float ux = q[1], uy = q[2], uz = q[3], w = q[0];
        const float cx = uy * z - uz * y, cy = uz * x - ux * z, cz = ux * y - uy * x;
        return actorsource::Vec{x + 2 * (w * cx + uy * cz - uz * cy), y + 2 * (w * cy + uz * cx - ux * cz),
                                z + 2 * (w * cz + ux * cy - uy * cx)};
    };
    const actorsource::Vec a = rotate({0, 90, 0}, 1, 0, 0);
    EXPECT_NEAR(a.x, 0, 1e-6);
    EXPECT_NEAR(a.z, -1, 1e-6);
    // y turned about x lies along z, which the turn about y then takes to x.
    const actorsource::Vec b = rotate({90, 90, 0}, 0, 1, 0);
    EXPECT_NEAR(b.x, 1, 1e-6);
    EXPECT_NEAR(b.y, 0, 1e-6);
    EXPECT_NEAR(b.z, 0, 1e-6);
    // A positive turn about x swings a hanging limb forward, towards -z.
    const actorsource::Vec c = rotate({30, 0, 0}, 0, -1, 0);
    EXPECT_LT(c.z, -0.4f);
}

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
    EXPECT_EQ(source.levels.at(0).faces.size(), 2u);
}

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

struct BadSource {
    const char* name;
    const char* text;
    int line;
    const char* message;  // part of what the error says
};

class ActorSourceErrorTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(ActorSourceErrorTest, NamesFileAndLine) {
    try {
        ParseSource(GetParam().text, "bad.act.txt");
        FAIL() << "no error";
    } catch (const SourceError& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.rfind("bad.act.txt:" + std::to_string(GetParam().line) + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
    }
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
        BadSource{"Continued", HEAD "cube root m 0 0 0 \\\n 1 1 1 \\\n 9 9\n", 4, "takes 8 to 9 values"}),
    [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.name); });

#undef HEAD

// Every source of the sample reads, and between them they make the models the sample needs.
TEST(ActorSourceSample, SourcesRead) {
    std::set<std::string> outputs;
    int sources = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSampleModels)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".act.txt") != 0) continue;
        ++sources;
        SCOPED_TRACE(name);
        const Source source = actorsource::LoadSourceFile(entry.path(), actorsource::Options{kSamplePictures});
        for (const std::string& output : source.outputs) EXPECT_TRUE(outputs.insert(output).second) << output;
    }
    EXPECT_GE(sources, 3);
    for (const char* needed : {"misc/box.act", "player/male.act", "grass_A.act"}) EXPECT_EQ(outputs.count(needed), 1u);
}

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
    std::set<std::string> motions;
    for (const actorsource::Motion& motion : figure.motions) motions.insert(motion.name);
    EXPECT_EQ(motions, (std::set<std::string>{"idle", "walk"}));
    // Feet on the floor, a person's height in a 128-unit room.
    EXPECT_NEAR(figure.boxMin.y, 0, 0.01);
    EXPECT_GT(figure.boxMax.y, 60);
    EXPECT_LT(figure.boxMax.y, 72);
}

}  // namespace mkactortest
