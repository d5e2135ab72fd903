// Light styles, the dynamic-light list, surface marking and the lightmap callback on a small
// hand-made world installed in the empty world.
#include "engine/World/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "tests/support/engineerrors.h"

namespace {

// Faces 0..2 belong to the node walk, face 3 is the lightmap face:
//   node 0: plane x = 0, face 0, children node 1 (front) and leaf 1 (behind, solid)
//   node 1: plane y = 0, face 1, both children leaf 0 (empty)
//   node 2: plane x = 0, face 2, model 1's root
// Face 3 lies on z = 0 with texture axes x and y; texel (i, j) at world (16 j, 16 i, 1).
class LightWorldTest : public ::testing::Test {
public:  // the table cases below reach into the fixture
    // World creation has to come first, because the light record under test belongs to the world.
    // The hand-made file data is then built, installed and matched by one surface per face, and
    // the three selections come last. Light_SetupLightmap receives a surface and a changed flag
    // but no world, so it depends on those selections.
    void SetUp() override {
        Light_EngineInit(nullptr);
        world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        lights = world->Lights;  // made by world creation
        ASSERT_NE(lights, nullptr);

        // One plane per axis, all through the origin, with the third member naming the axis. A
        // light's distance from plane 0 or 1 is then simply its x or y coordinate.
        planes = {{{1, 0, 0}, 0.0f, 0}, {{0, 1, 0}, 0.0f, 1}, {{0, 0, 1}, 0.0f, 2}};
        GFX_TexInfo tex{};
        tex.Vecs[0] = {1, 0, 0};
        tex.Vecs[1] = {0, 1, 0};
        GFX_TexInfo noDynamic = tex;
        // Texture info 1 differs from 0 in this bit alone. A face pointed at it takes no dynamic
        // light.
        noDynamic.Flags = 0x2;
        texInfo = {tex, noDynamic};
        faces.assign(4, GFX_Face{});
        for (GFX_Face& f : faces) {
            // A light offset of -1 means the face has no stored lightmap. The tests below point a
            // face at real maps through LightFace.
            f.LightOfs = -1;
            // The first three bytes name styles, with 255 for an unused slot. The fourth is a
            // rebuild marker: 254 asks for a rebuild, 255 for none.
            f.LTypes[0] = f.LTypes[1] = f.LTypes[2] = f.LTypes[3] = 255;
        }
        faces[3].PlaneNum = 2;
        nodes.assign(3, GFX_Node{});
        // The members are children, face count, first face and plane. A child of 0 or more is a
        // node, a negative one is leaf -(n + 1), so -2 is leaf 1 and -1 is leaf 0.
        nodes[0] = {{1, -2}, 1, 0, 0, {}, {}};
        nodes[1] = {{-1, -1}, 1, 1, 1, {}, {}};
        nodes[2] = {{-1, -1}, 1, 2, 0, {}, {}};
        leafs.assign(2, GFX_Leaf{});
        // This is the solid leaf behind node 0. The shadow test relies on it to block the light's
        // traces.
        leafs[1].Contents = 0x1;
        models.assign(2, GFX_Model{});
        models[0].RootNode = 0;
        models[1].RootNode = 2;
        // One filler byte keeps the light data from being empty, so the first map added by
        // LightFace gets offset 1, not 0.
        lightData.assign(1, 0);

        Install();
        world->Surfaces.assign(4, WorldSurface{});
        // The face index is the link from a surface back to its face, and the callback looks up
        // styles and offset through it.
        for (int i = 0; i < 4; ++i) world->Surfaces[static_cast<size_t>(i)].Lightmap.FaceIndex = i;
        // Boxes of the walk's faces.
        Box(0, {0, 0, 0}, {0, 10, 10});
        // The box is flat in y because face 1 lies on the plane y = 0. It starts at x = 50, so a
        // light near face 0 with radius 10 cannot touch it.
        Box(1, {50, 0, 0}, {60, 0, 10});
        Box(2, {0, 0, 0}, {0, 10, 10});
        for (int m = 0; m < 2; ++m) {
            kvWorld_Model& model = world->BSP->Models[m];
            kvTransform_SetIdentity(&model.Transform);
            model.Pivot = {};
            // A model counts as seen when this equals the current frame. Tests that advance the
            // frame must set it again, or Light_SetupFrame passes the model over.
            model.LastVisibleFrame = world->CurrentFrame;
        }
        WorldSurface& s = Face3();
        // The 16 units between texels appear twice: here multiplied by 1024, and as plain world
        // vectors in ColumnStep and RowStep. Both forms have to agree for a light to fall on the
        // expected texel.
        s.SStep = 16 * 1024;
        s.TStep = 16 * 1024;
        s.SScale = 1024;
        s.TScale = 1024;
        s.ColumnStep = {16, 0, 0};
        s.RowStep = {0, 16, 0};
        // The texel positions float one unit above the face's plane z = 0.
        s.Origin = {0, 0, 1};
        engine = std::make_unique<kvEngine>();
        Light_SetKBSP(&bsp);
        Light_SetWorld(world);
        Light_SetEngine(engine.get());
    }
    void TearDown() override {
        // The brightness bias is not part of the world, so a test that changed it would pass it on
        // to the next one. A gamma of 1 brings it back to 0.
        Light_SetGamma(nullptr, 1.0f);
        Light_SetKBSP(nullptr);
        Light_SetWorld(nullptr);
        Light_SetEngine(nullptr);
        // TearDown also runs after a failed assertion in SetUp, where there may be no world to
        // free.
        if (!world) return;
        // The record installed by the fixture lives in its own vectors. The world gets its own
        // record back before it is freed, so that kvWorld_Free works on the data the world was
        // created with.
        world->BSPData = &world->BSP->Data;
        kvWorld_Free(world);
    }

    // Points the record at the vectors; again after a vector changed size.
    void Install() {
        // The record holds raw pointers into the vectors. Growing a vector may move its storage,
        // which is why pointers and counts are all taken anew here.
        bsp = {};
        bsp.GFXPlanes = planes.data();
        bsp.NumGFXPlanes = static_cast<std::int32_t>(planes.size());
        bsp.GFXTexInfo = texInfo.data();
        bsp.NumGFXTexInfo = static_cast<std::int32_t>(texInfo.size());
        bsp.GFXFaces = faces.data();
        bsp.NumGFXFaces = static_cast<std::int32_t>(faces.size());
        bsp.GFXNodes = nodes.data();
        bsp.NumGFXNodes = static_cast<std::int32_t>(nodes.size());
        bsp.GFXLeafs = leafs.data();
        bsp.NumGFXLeafs = static_cast<std::int32_t>(leafs.size());
        bsp.GFXModels = models.data();
        bsp.NumGFXModels = static_cast<std::int32_t>(models.size());
        bsp.GFXLightData = lightData.data();
        bsp.NumGFXLightData = static_cast<std::int32_t>(lightData.size());
        // The world and the selection made with Light_SetKBSP point to the same member, so
        // refilling it in place reaches both without selecting it again.
        world->BSPData = &bsp;
    }
    void Box(int face, kvVector3 mins, kvVector3 maxs) {
        world->Surfaces[static_cast<size_t>(face)].BoxMin = mins;
        world->Surfaces[static_cast<size_t>(face)].BoxMax = maxs;
    }
    WorldSurface& Face3() { return world->Surfaces[3]; }

    // Face 3 gets width x height texels and one map per style byte, map k filled with values[k].
    void LightFace(int width, int height, std::vector<std::uint8_t> styles, std::vector<std::uint8_t> values) {
        // Style lists shorter than three are padded with 255, so a test names just the styles it
        // uses.
        styles.resize(3, 255);
        GFX_Face& f = faces[3];
        for (int i = 0; i < 3; ++i) f.LTypes[i] = styles[static_cast<size_t>(i)];
        f.LTypes[3] = 255;
        f.LWidth = width;
        f.LHeight = height;
        // The offset is taken before anything is appended, so it names the filler byte pushed
        // next. The first map starts one byte later, and map k follows at 1 + k * width * height *
        // 3.
        f.LightOfs = static_cast<std::int32_t>(lightData.size());
        lightData.push_back(0x77);  // the byte before the maps is not read
        for (std::uint8_t v : values) lightData.insert(lightData.end(), static_cast<size_t>(width * height * 3), v);
        // The inserts above may have moved the light data, so the record must be pointed at it
        // again before the next callback.
        Install();
        // The callback takes the size from the surface, not from the face, so both get the same
        // numbers.
        Face3().Lightmap.Width = static_cast<std::int16_t>(width);
        Face3().Lightmap.Height = static_cast<std::int16_t>(height);
    }
    // Used to tell a stored lightmap from a built one by address. The pointer holds until
    // lightData grows again, so it should be fetched after the last LightFace.
    const std::uint8_t* Stored() const { return lightData.data() + faces[3].LightOfs + 1; }
    // Sets a one-letter style and steps twice, so its changed flag is clear again; the
    // markers the steps set go back to 255.
    void SteadyStyle(int style, const char* pattern) {
        // For "m" the first step moves the intensity from 0 to 123 and raises the changed flag;
        // the second finds 123 again and clears it. A pattern with differing letters would not
        // settle this way.
        ASSERT_EQ(kvWorld_SetLightStyle(world, style, pattern), 1);
        Light_StyleStep(world);
        Light_StyleStep(world);
        Markers(255);
    }
    // A style step or gamma change marks all faces at once. Resetting them here lets a test look
    // at the other reasons for an upload by themselves.
    void Markers(std::uint8_t value) {
        for (GFX_Face& f : faces) f.LTypes[3] = value;
    }
    std::int32_t Call(WorldSurface& surface) {
        // -7 is neither of the two answers the callback gives, so a call that left the flag
        // unwritten would show up in the comparisons.
        std::int32_t changed = -7;
        // Clearing the pointer first makes sure that the texels read afterwards come from this
        // call and not from the one before.
        surface.Lightmap.Luxels = nullptr;
        surface.Lightmap.Second = &changed;  // the callback clears it
        Light_SetupLightmap(&surface, &changed);
        EXPECT_EQ(surface.Lightmap.Second, nullptr);
        return changed;
    }
    // Returns a copy, so a result can still be compared after another call. It is empty if no
    // texels were handed out, which is why tests check that before reading element 0.
    std::vector<std::uint8_t> Texels(const WorldSurface& surface) const {
        const size_t n = static_cast<size_t>(surface.Lightmap.Width * surface.Lightmap.Height * 3);
        if (!surface.Lightmap.Luxels) return {};
        return std::vector<std::uint8_t>(surface.Lightmap.Luxels, surface.Lightmap.Luxels + n);
    }
    static std::vector<std::uint8_t> Filled(size_t n, std::uint8_t v) { return std::vector<std::uint8_t>(n, v); }
    // A light of the world's list; colour red = green = blue.
    DynamicLight* AddLight(kvVector3 pos, float radius, float colour, std::int32_t shadows = 0) {
        DynamicLight* light = kvWorld_AddLight(world);
        // The fatal ASSERT macros need a function returning void. This helper reports the failure
        // and returns null instead, and callers that use the pointer can check it.
        EXPECT_NE(light, nullptr);
        if (!light) return nullptr;
        const float rgba[4] = {colour, colour, colour, 255};
        EXPECT_EQ(kvWorld_SetLightAttributes(world, light, &pos, rgba, radius, shadows), 1);
        return light;
    }
    void MarkDynamic(WorldSurface& surface, std::uint32_t mask) {
        // Marks the surface by hand the way Light_SetupFrame does, without a tree walk. Bit n of
        // the mask stands for the lights in slots n and n + 32 and so on.
        surface.DLightFrame = world->CurrentFrame;
        surface.DLightMask = mask;
    }
    void ClearLights() {
        // Running over all slots is fine, since removing an inactive light changes nothing, the
        // active count included.
        for (DynamicLight& l : lights->Lights) kvWorld_RemoveLight(world, &l);
    }
    // Face 3 and its surface as SetUp left them, with no lights and cleared statistics.
    void SetUpFace() {
        ClearLights();
        GFX_Face& f = faces[3];
        f.LightOfs = -1;
        f.TexInfo = 0;
        f.LTypes[0] = f.LTypes[1] = f.LTypes[2] = f.LTypes[3] = 255;
        WorldSurface& s = Face3();
        s.Lightmap.FaceIndex = 3;
        s.DLightFrame = 0;
        s.DLightMask = 0;
        s.Flags = 0;
        for (std::int32_t& v : engine->Statistics) v = 0;
    }

    // Owned by the fixture and freed in TearDown.
    kvWorld* world = nullptr;
    // Points into the world's record and is not owned. It has to be fetched again whenever the
    // record is made anew.
    kvWorld_Lights* lights = nullptr;
    std::unique_ptr<kvEngine> engine;
    // These vectors are the storage behind bsp and must outlive every use of it.
    std::vector<GFX_Plane> planes;
    std::vector<GFX_TexInfo> texInfo;
    std::vector<GFX_Face> faces;
    std::vector<GFX_Node> nodes;
    std::vector<GFX_Leaf> leafs;
    std::vector<GFX_Model> models;
    std::vector<std::uint8_t> lightData;
    KBSP_Data bsp{};
};

// --- light styles

TEST_F(LightWorldTest, StylesStepThroughTheirPatterns) {
    // A step moves on before it reads: "aaz" starts at its second a, then gives z, then wraps to
    // the first a. The changed flag compares with the previous intensity, so the second a in a row
    // gives 0. The letters a, m and z give 9, 123 and 246, in line with 246 * letter / 26 cut to a
    // whole number.
    const struct {
        const char* pattern;
        std::vector<std::int32_t> intensities;
        std::vector<std::int32_t> changed;
        std::uint8_t lastLetter;  // stored as letter code - 96
    } cases[] = {
        {"az", {246, 9, 246, 9, 246}, {1, 1, 1, 1, 1}, 'z' - 96},
        {"m", {123, 123, 123}, {1, 0, 0}, 'm' - 96},
        {"aaz", {9, 246, 9, 9, 246}, {1, 1, 1, 0, 1}, 'z' - 96},
        {"", {0, 0, 0}, {0, 0, 0}, 0},
    };
    // Each case has a style of its own. Light_StyleStep moves all styles, so the earlier ones keep
    // running, but they have already been checked.
    int style = 1;
    for (const auto& c : cases) {
        ASSERT_EQ(kvWorld_SetLightStyle(world, style, c.pattern), 1);
        for (size_t step = 0; step < c.intensities.size(); ++step) {
            Light_StyleStep(world);
            EXPECT_EQ(lights->StyleIntensity[style], c.intensities[step]) << c.pattern << " step " << step;
            EXPECT_EQ(lights->StyleChanged[style], c.changed[step]) << c.pattern << " step " << step;
        }
        EXPECT_EQ(lights->StyleLetter[style], c.lastLetter) << c.pattern;
        ++style;
    }
}

TEST_F(LightWorldTest, AnEmptyPatternIsDarkAndTakesNothingFromTheOtherStyles) {
    SteadyStyle(0, "m");
    ASSERT_EQ(lights->StyleIntensity[0], 123);
    ASSERT_EQ(kvWorld_SetLightStyle(world, 0, ""), 1);
    Light_StyleStep(world);
    // The old intensity of 123 has to go on the first step; an empty pattern does not freeze the
    // style at its last value.
    EXPECT_EQ(lights->StyleIntensity[0], 0);
    EXPECT_EQ(lights->StyleLetter[0], 0);
    EXPECT_EQ(lights->StyleChanged[0], 1);  // m to nothing is a change
    Light_StyleStep(world);
    EXPECT_EQ(lights->StyleChanged[0], 0);

    // A face lit by an empty style 5 after a bright style 1 keeps style 1's light.
    SteadyStyle(1, "z");
    LightFace(1, 1, {1, 5}, {200, 200});
    Face3().Flags = WorldSurface_HasStyles;
    Call(Face3());
    // Style 1 gives 246 * 200 = 49200, which shifted right by 8 is 192. Style 5 has intensity 0
    // and adds nothing.
    EXPECT_EQ(Texels(Face3()), Filled(3, (246 * 200) >> 8));
}

TEST_F(LightWorldTest, AStyleChangeMarksEveryFaceForRebuildingAndNoChangeNone) {
    SteadyStyle(3, "m");
    Light_StyleStep(world);  // nothing changes
    for (const GFX_Face& f : faces) EXPECT_EQ(f.LTypes[3], 255);
    ASSERT_EQ(kvWorld_SetLightStyle(world, 3, "a"), 1);
    Light_StyleStep(world);
    // The step from m to a, 123 to 9, marks the four faces although none of them uses style 3. The
    // marker says that some style changed, not that one of the face's own did.
    for (const GFX_Face& f : faces) EXPECT_EQ(f.LTypes[3], 254);
}

TEST_F(LightWorldTest, StylesOutsideTheTableAreRefusedWithoutTouchingTheRecord) {
    ASSERT_EQ(kvWorld_SetLightStyle(world, 0, "abc"), 1);
    std::vector<unsigned char> before(sizeof(kvWorld_Lights));
    // The whole record is copied, so a write anywhere in it would be noticed, not just one in the
    // pattern table.
    std::memcpy(before.data(), lights, before.size());
    testsupport::EngineErrors errors;
    // 12 is the first index past the table, and 11 is still accepted below. The two extremes catch
    // index arithmetic that would overflow before a range check.
    for (std::int32_t style : {12, -1, 255, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(kvWorld_SetLightStyle(world, style, "zzzz"), 0) << style;
    }
    // One error per refused style. The count is read here, before the null pattern and null world
    // calls that follow.
    EXPECT_EQ(errors.Count(), 5);
    EXPECT_EQ(std::memcmp(before.data(), lights, before.size()), 0);
    EXPECT_EQ(kvWorld_SetLightStyle(world, 11, "zzzz"), 1);
    EXPECT_EQ(kvWorld_SetLightStyle(world, 0, nullptr), 0);
    EXPECT_EQ(kvWorld_SetLightStyle(nullptr, 0, "a"), 0);
}

TEST_F(LightWorldTest, ALongPatternIsCutToSixtyNineLetters) {
    // With 69 letters kept, index 68 is the last one in use. The m at index 69 acts as a probe:
    // its intensity of 123 would appear in the loop below if it had been kept.
    std::string pattern(100, 'a');
    pattern[68] = 'z';  // the last letter kept
    pattern[69] = 'm';  // the first one cut
    ASSERT_EQ(kvWorld_SetLightStyle(world, 4, pattern.c_str()), 1);
    EXPECT_EQ(std::string(lights->StylePattern[4]), pattern.substr(0, 69));
    int brightSteps = 0;
    // 138 steps are exactly two rounds of 69, so the single z must be seen twice and the position
    // ends at 0 again.
    for (int step = 0; step < 69 * 2; ++step) {
        Light_StyleStep(world);
        EXPECT_NE(lights->StyleIntensity[4], 123) << step;
        if (lights->StyleIntensity[4] == 246) ++brightSteps;
        EXPECT_LT(lights->StylePosition[4], 69);
    }
    EXPECT_EQ(brightSteps, 2);  // the pattern wraps after its 69 letters
    // Starting from position 0, thirty steps lead to position 30, which lies far beyond the end of
    // the one-letter pattern set next.
    for (int step = 0; step < 30; ++step) Light_StyleStep(world);
    ASSERT_EQ(lights->StylePosition[4], 30);
    // A shorter pattern set while far into the old one starts again at its beginning.
    ASSERT_EQ(kvWorld_SetLightStyle(world, 4, "m"), 1);
    Light_StyleStep(world);
    EXPECT_EQ(lights->StyleIntensity[4], 123);
    EXPECT_EQ(lights->StylePosition[4], 0);
}

// --- world light record and the light list

TEST_F(LightWorldTest, WorldInitMakesAZeroedRecordAndShutdownFreesIt) {
    // This is the record made by world creation, looked at before any style or light was set.
    for (int s = 0; s < Light_NumStyles; ++s) {
        EXPECT_EQ(lights->StyleIntensity[s], 0);
        EXPECT_EQ(lights->StylePosition[s], 0);
        EXPECT_EQ(lights->StyleChanged[s], 0);
    }
    EXPECT_EQ(lights->NumActive, 0);
    for (const DynamicLight& l : lights->Lights) EXPECT_EQ(l.Active, 0);
    // From here until the record is fetched again at the end of the test, the fixture's lights
    // pointer must not be used.
    Light_WorldShutdown(world);
    EXPECT_EQ(world->Lights, nullptr);
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvWorld_AddLight(world), nullptr);
    EXPECT_EQ(kvWorld_SetLightStyle(world, 0, "a"), 0);
    // With no light record there is nothing to mark, and that counts as success. Adding a light or
    // setting a style fails instead.
    EXPECT_EQ(Light_SetupFrame(world), 1);
    EXPECT_EQ(Light_WorldInit(nullptr), 0);
    EXPECT_GE(errors.Count(), 3);
    // The world gets a new record, so that it reaches TearDown in its normal state.
    ASSERT_EQ(Light_WorldInit(world), 1);
    lights = world->Lights;
}

TEST_F(LightWorldTest, TheTwoHundredFiftySeventhLightFailsAndAFreedSlotIsReusedFirst) {
    std::vector<DynamicLight*> added;
    for (int i = 0; i < 256; ++i) {
        DynamicLight* l = kvWorld_AddLight(world);
        ASSERT_NE(l, nullptr) << i;
        // Slots are handed out in index order. Other tests lean on this when they expect a light
        // in a given slot and mask bit.
        EXPECT_EQ(l, &lights->Lights[i]);
        EXPECT_EQ(l->Active, 1);
        added.push_back(l);
    }
    EXPECT_EQ(lights->NumActive, 256);
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvWorld_AddLight(world), nullptr);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_EQ(lights->NumActive, 256);

    const kvVector3 pos{1, 2, 3};
    const float colour[4] = {10, 20, 30, 40};
    // Slot 200 is filled with non-zero values before its removal, so the checks for a cleared slot
    // further down have something to detect.
    kvWorld_SetLightAttributes(world, added[200], &pos, colour, 99.0f, 1);
    // Slot 200 is freed before slot 10, yet 10 is handed out first below. The search takes the
    // lowest free slot, not the one freed first.
    kvWorld_RemoveLight(world, added[200]);
    kvWorld_RemoveLight(world, added[10]);
    EXPECT_EQ(lights->NumActive, 254);
    kvWorld_RemoveLight(world, added[10]);  // already inactive
    // A light outside the world's array is ignored even though it looks active. Neither the
    // world's count nor the light's own flag may change.
    DynamicLight foreign{};
    foreign.Active = 1;
    kvWorld_RemoveLight(world, &foreign);  // not this world's
    kvWorld_RemoveLight(world, nullptr);
    EXPECT_EQ(lights->NumActive, 254);
    EXPECT_EQ(foreign.Active, 1);

    EXPECT_EQ(kvWorld_AddLight(world), added[10]);
    DynamicLight* again = kvWorld_AddLight(world);
    ASSERT_EQ(again, added[200]);
    EXPECT_EQ(again->Radius, 0.0f);  // cleared
    EXPECT_EQ(again->CastShadow, 0);
    EXPECT_EQ(again->IntColour[0], 0);
    EXPECT_EQ(again->Active, 1);
    EXPECT_EQ(lights->NumActive, 256);
}

TEST_F(LightWorldTest, EngineShutdownForgetsTheSelections) {
    EXPECT_EQ(Light_GetKBSP(), &bsp);
    EXPECT_EQ(Light_GetWorld(), world);
    EXPECT_EQ(Light_GetEngine(), engine.get());
    Light_EngineShutdown(engine.get());
    EXPECT_EQ(Light_GetKBSP(), nullptr);
    EXPECT_EQ(Light_GetWorld(), nullptr);
    EXPECT_EQ(Light_GetEngine(), nullptr);
    // Without selections the callback hands out an empty lightmap.
    LightFace(2, 2, {0}, {90});
    // The styles flag asks for a built lightmap and the map itself is valid. The zeros therefore
    // come from the lost selections alone.
    Face3().Flags = WorldSurface_HasStyles;
    EXPECT_EQ(Call(Face3()), 0);
    EXPECT_EQ(Texels(Face3()), Filled(12, 0));
}

// --- brightness bias

TEST_F(LightWorldTest, GammaGivesTheBiasAddedToEveryBuiltTexel) {
    SteadyStyle(0, "z");  // 246
    LightFace(1, 1, {0}, {0});
    // A gamma of 1 is neutral. 1.5 gives 64 and 0.75 gives -32, while 2.0 and above stay at 127
    // and 0.0 and below at -127. NaN fails every comparison, so it would slip through plain
    // limits; it must give 0.
    const struct {
        float gamma;
        std::int32_t bias;
    } cases[] = {{1.0f, 0},  {2.0f, 127},   {0.0f, -127}, {1.5f, 64},
                 {0.75f, -32}, {5.0f, 127}, {-3.0f, -127}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        Light_SetGamma(world, c.gamma);
        for (std::uint8_t v : {0, 1, 100, 255}) {
            // Overwriting a byte in place does not move the vector, so no Install is needed. Only
            // the red byte changes, and only that one is checked.
            lightData[static_cast<size_t>(faces[3].LightOfs + 1)] = v;
            Face3().Flags = WorldSurface_HasStyles;
            Call(Face3());
            // For v = 100 the light is 24600 >> 8 = 96, and a bias of 64 makes it 160. For v = 255
            // it is 245, and 127 more is limited to 255. The bias is added after the shift and
            // before the limit.
            const std::int32_t expected = std::max(0, std::min(255, ((246 * v) >> 8) + c.bias));
            ASSERT_FALSE(Texels(Face3()).empty());
            EXPECT_EQ(Texels(Face3())[0], expected) << c.gamma << " v " << int(v);
        }
    }
}

TEST_F(LightWorldTest, OnlyABiasChangeMarksTheFaces) {
    Light_SetGamma(world, 2.0f);
    for (const GFX_Face& f : faces) EXPECT_EQ(f.LTypes[3], 254);
    Markers(255);
    Light_SetGamma(world, 2.0f);
    // Marking depends on the resulting bias, not on the gamma. 3.0 ends at the same 127 as 2.0, so
    // no face is rebuilt.
    Light_SetGamma(world, 3.0f);  // limited to the same 127
    for (const GFX_Face& f : faces) EXPECT_EQ(f.LTypes[3], 255);
    Light_SetGamma(world, 1.0f);
    for (const GFX_Face& f : faces) EXPECT_EQ(f.LTypes[3], 254);
}

// --- the lightmap callback

TEST_F(LightWorldTest, AStaticFaceGetsItsStoredLightmapUnchanged) {
    LightFace(4, 2, {0}, {33});
    EXPECT_EQ(Call(Face3()), 0);
    // The address is compared, not just the content: the callback hands out the file's bytes
    // directly, without a copy.
    EXPECT_EQ(Face3().Lightmap.Luxels, Stored());
    // Statistics[8] counts built lightmaps, so handing out a stored one leaves it at 0.
    EXPECT_EQ(engine->Statistics[8], 0);
    // Also under a bias and with dynamic lights that did not mark it.
    Light_SetGamma(world, 2.0f);
    // The gamma change has just marked the face. Without this reset the next call would build it
    // with the bias in place of returning the stored map.
    Markers(255);
    AddLight({8, 8, 4}, 100, 195);
    EXPECT_EQ(Call(Face3()), 0);
    EXPECT_EQ(Face3().Lightmap.Luxels, Stored());
    EXPECT_EQ(Texels(Face3()), Filled(24, 33));
}

TEST_F(LightWorldTest, FacesWithoutAUsableLightmapGetZeros) {
    // No light data, maps beyond the data, a size beyond the buffers, an unknown face.
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers. They get the fixture as a
        // parameter, which is why its members are public.
        void (*spoil)(LightWorldTest&);
    };
    // Some cases spoil the file data and others the surface. A style in slot 1 or 2 asks for a
    // second or third map, but LightFace below stores one, so those maps would run past the end of
    // the data.
    const Case cases[] = {
        {"no lightmap", [](LightWorldTest& t) { t.faces[3].LightOfs = -1; }},
        {"offset past the data",
         [](LightWorldTest& t) { t.faces[3].LightOfs = static_cast<std::int32_t>(t.lightData.size()); }},
        {"second map past the data", [](LightWorldTest& t) { t.faces[3].LTypes[1] = 2; }},
        {"third map past the data", [](LightWorldTest& t) { t.faces[3].LTypes[2] = 0; }},
        {"huge offset", [](LightWorldTest& t) { t.faces[3].LightOfs = INT32_MAX; }},
        {"129 wide", [](LightWorldTest& t) { t.Face3().Lightmap.Width = 129; }},
        {"129 high", [](LightWorldTest& t) { t.Face3().Lightmap.Height = 129; }},
        {"129 x 128 with all its data",
         [](LightWorldTest& t) {
             // Here the data is large enough for the size, so the refusal must come from the width
             // of 129 against the 128 limit and not from missing bytes.
             t.lightData.resize(t.lightData.size() + 129 * 128 * 3, 90);
             t.Install();
             t.Face3().Lightmap.Width = 129;
             t.Face3().Lightmap.Height = 128;
         }},
        {"negative size", [](LightWorldTest& t) { t.Face3().Lightmap.Height = -3; }},
        {"face index past the faces", [](LightWorldTest& t) { t.Face3().Lightmap.FaceIndex = 4; }},
        {"negative face index", [](LightWorldTest& t) { t.Face3().Lightmap.FaceIndex = -1; }},
    };
    for (const Case& c : cases) {
        // Without the flag the callback would return the stored map, with it a built one. Both
        // ways must reject the bad input.
        for (std::uint32_t flags : {0u, WorldSurface_HasStyles}) {
            // The case before left its damage in the face or surface. SetUpFace and then LightFace
            // repair offset, styles, face index and size before the next case spoils one of them.
            SetUpFace();
            LightFace(2, 2, {0}, {90});
            Face3().Flags = flags;
            c.spoil(*this);
            EXPECT_EQ(Call(Face3()), 0) << c.name;
            ASSERT_NE(Face3().Lightmap.Luxels, nullptr) << c.name;
            // The size is limited just as far as zeros can be expected. 129 is checked up to 128,
            // and a height of -3 leaves no texel to check, though the pointer must still be set.
            const std::int32_t w = std::clamp<std::int32_t>(Face3().Lightmap.Width, 0, 128);
            const std::int32_t h = std::clamp<std::int32_t>(Face3().Lightmap.Height, 0, 128);
            for (std::int32_t i = 0; i < w * h * 3; ++i)
                ASSERT_EQ(Face3().Lightmap.Luxels[i], 0) << c.name << " flags " << flags << " at " << i;
        }
    }
}

TEST_F(LightWorldTest, StyleZeroIsSetAndOtherStylesAdd) {
    SteadyStyle(0, "z");  // 246
    SteadyStyle(1, "m");  // 123
    SteadyStyle(5, "a");  // 9
    // Products are summed before the shift: styles 0 and 5 give 2460 + 2250 = 4710, which is 18,
    // where separate shifts would give 9 + 8 = 17. A map's place follows its slot, so after a 254
    // the second map still belongs to style 1. Three full maps of style 1 reach 367 and stop at
    // 255.
    const struct {
        std::vector<std::uint8_t> styles;
        std::vector<std::uint8_t> values;
        std::int32_t expected;
    } cases[] = {
        {{0}, {200}, (246 * 200) >> 8},
        {{0, 1}, {200, 100}, (246 * 200 + 123 * 100) >> 8},
        {{1, 0}, {100, 200}, (246 * 200) >> 8},  // style 0 replaces what came before
        {{1, 5}, {100, 250}, (123 * 100 + 9 * 250) >> 8},
        {{0, 5, 255}, {10, 250}, (246 * 10 + 9 * 250) >> 8},
        {{254, 1}, {0, 100}, (123 * 100) >> 8},  // 254 and 255 are no style
        {{1, 1, 1}, {255, 255, 255}, 255},       // limited
        {{40}, {200}, 0},                        // a style the record does not hold
    };
    for (const auto& c : cases) {
        LightFace(3, 2, c.styles, c.values);
        Face3().Flags = WorldSurface_HasStyles;
        // The face is built on each call because of its flag, yet reports no change, as no marker
        // is set and the styles are steady.
        EXPECT_EQ(Call(Face3()), 0);
        EXPECT_EQ(Texels(Face3()), Filled(18, static_cast<std::uint8_t>(c.expected))) << int(c.styles[0]);
        EXPECT_NE(Face3().Lightmap.Luxels, Stored());
    }
    // One build for each of the eight cases, including the one whose style is unknown and whose
    // result is black.
    EXPECT_EQ(engine->Statistics[8], 8);
}

TEST_F(LightWorldTest, TheMarkerAndChangedStylesAskForAnUpload) {
    SteadyStyle(0, "m");
    SteadyStyle(2, "m");
    LightFace(2, 2, {0, 2}, {50, 60});
    Face3().Flags = WorldSurface_HasStyles;
    EXPECT_EQ(Call(Face3()), 0);
    // The marker is used up by one call: it reports a change and goes back to 255, so the call
    // after it reports none.
    faces[3].LTypes[3] = 254;
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(faces[3].LTypes[3], 255);
    EXPECT_EQ(Call(Face3()), 0);
    // A style of the face that changed in the last step; one the face lacks does not count.
    ASSERT_EQ(kvWorld_SetLightStyle(world, 7, "a"), 1);
    Light_StyleStep(world);
    // The step marked all faces, which would itself ask for an upload. With the marker cleared,
    // only the changed flags of the face's own styles 0 and 2 can do so.
    Markers(255);
    EXPECT_EQ(Call(Face3()), 0);
    ASSERT_EQ(kvWorld_SetLightStyle(world, 2, "z"), 1);
    Light_StyleStep(world);
    Markers(255);
    EXPECT_EQ(Call(Face3()), 1);
    // Style 0 gives 123 * 50 = 6150 and style 2 now gives 246 * 60 = 14760. Together that is 20910
    // >> 8 = 81.
    EXPECT_EQ(Texels(Face3()), Filled(12, static_cast<std::uint8_t>((123 * 50 + 246 * 60) >> 8)));
    // A marked face without styles is built once and then comes from the file again.
    LightFace(2, 2, {0}, {50});
    Face3().Flags = 0;
    // With the styles flag off, the marker alone causes the build. The texels are then 6150 >> 8 =
    // 24, not the stored 50.
    faces[3].LTypes[3] = 254;
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(Texels(Face3()), Filled(12, static_cast<std::uint8_t>((123 * 50) >> 8)));
    EXPECT_EQ(Call(Face3()), 0);
    EXPECT_EQ(Face3().Lightmap.Luxels, Stored());
}

TEST_F(LightWorldTest, ThePulseStyleFollowsTheEnginePulseTable) {
    // Rows: 0, 1, 10, 15, 30 (limited), 30, 2, 0 (a negative value).
    const std::int16_t pulse[8] = {0, 4, 40, 60, 200, 124, 11, -8};
    // An entry is divided by four, cut to a whole number and held between 0 and 30. So 11 becomes
    // 2, 124 becomes 31 and then 30, and -8 becomes 0.
    for (int i = 0; i < 8; ++i) engine->Pulse[1][i] = pulse[i];
    // If this entry were read, it would give row 30 and the first texel would be 30 * 200 / 62 =
    // 96 where 0 is expected.
    engine->Pulse[0][0] = 120;  // row 0 is not read
    LightFace(20, 1, {11}, {200});
    Face3().Flags = WorldSurface_HasStyles;
    EXPECT_EQ(Call(Face3()), 1);  // pulsing lightmaps always upload
    const std::vector<std::uint8_t> texels = Texels(Face3());
    ASSERT_EQ(texels.size(), 60u);
    const int rows[8] = {0, 1, 10, 15, 30, 30, 2, 0};
    int index = 0;
    for (int t = 0; t < 20; ++t) {
        // Row 10 gives 2000 / 62 = 32 and the top row 30 gives 6000 / 62 = 96, so a stored 200
        // never comes near the limit of 255 here.
        const int expected = std::min(255, rows[index] * 200 / 62);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(texels[static_cast<size_t>(t * 3 + c)], expected) << "texel " << t;
        index = index == 7 ? 1 : index + 1;  // 0 .. 7, then 1 .. 7 again
    }
    // A second map starts the pulse index at 0 again; without an engine the pulse is 0.
    SteadyStyle(1, "z");
    // Nine texels are just enough to get past the wrap. Texel 8 uses row 1 again and shows 200 /
    // 62 = 3. The first map is black, so the sum shows the pulse alone.
    LightFace(9, 1, {1, 11}, {0, 200});
    Face3().Flags = WorldSurface_HasStyles;
    Call(Face3());
    EXPECT_EQ(Texels(Face3())[0], 0);
    EXPECT_EQ(Texels(Face3())[3 * 8], std::min(255, 1 * 200 / 62));
    Light_SetEngine(nullptr);
    LightFace(8, 1, {11}, {200});
    Face3().Flags = WorldSurface_HasStyles;
    // The upload is asked for because of the style itself, even when there is no table to read and
    // the result is black.
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(Texels(Face3()), Filled(24, 0));
}

TEST_F(LightWorldTest, DynamicLightsAddToTheFaceTheyMarked) {
    SteadyStyle(0, "z");
    LightFace(2, 1, {0}, {0});  // dark: what shows is the dynamic light
    Face3().Flags = 0;
    // Texel 0 lies at the light, so it gets the whole radius of 33. Texel 1 is 16 units along x
    // and gets 33 - 16 = 17. An integer colour of 256 passes these weights on unchanged after a
    // shift by 8.
    DynamicLight* light = AddLight({0, 0, 0}, 33.0f, 195);  // integer colour 256: weights 33, 17
    ASSERT_NE(light, nullptr);
    MarkDynamic(Face3(), 0x1);
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(Texels(Face3()), (std::vector<std::uint8_t>{33, 33, 33, 17, 17, 17}));
    // Leaving the marker set is what removes the light later. Without it the face would go
    // straight back to its stored map and the last upload, with the light in it, would stay.
    EXPECT_EQ(faces[3].LTypes[3], 254);  // rebuilt again next frame
    EXPECT_EQ(engine->Statistics[8], 1);
    EXPECT_EQ(engine->Statistics[9], 1);

    // The next frame, unmarked: built once more from the file alone, then static.
    ++world->CurrentFrame;
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(Texels(Face3()), Filled(6, 0));
    EXPECT_EQ(Call(Face3()), 0);
    EXPECT_EQ(Face3().Lightmap.Luxels, Stored());
}

TEST_F(LightWorldTest, DynamicLightingNeedsTheFrameTheMaskAndTheTextureInfo) {
    SteadyStyle(0, "z");
    const struct {
        const char* name;
        // Slots are filled from 0 up, so a light in slot 33 needs 33 others before it. Those have
        // radius 0 and add nothing even where the mask selects them.
        std::int32_t lightSlot;  // the lit light goes into this slot, dark ones before it
        std::int32_t frameOffset;
        std::uint32_t mask;
        std::int32_t texInfo;
        bool lit;
    } cases[] = {
        {"marked", 0, 0, 0x1, 0, true},
        {"slot 32 shares bit 0", 32, 0, 0x1, 0, true},
        {"slot 33 needs bit 1", 33, 0, 0x1, 0, false},
        {"slot 33 with bit 1", 33, 0, 0x2, 0, true},
        {"an old frame", 0, -1, 0x1, 0, false},
        {"texture info flag 0x2", 0, 0, 0x1, 1, false},
    };
    for (const auto& c : cases) {
        SetUpFace();
        LightFace(1, 1, {0}, {0});
        for (int i = 0; i <= c.lightSlot; ++i) {
            // The lit light has radius 50 and sits at texel 0, which therefore shows exactly 50 if
            // the light is taken.
            DynamicLight* l = AddLight({0, 0, 0}, i == c.lightSlot ? 50.0f : 0.0f, 195);
            ASSERT_NE(l, nullptr);
        }
        faces[3].TexInfo = c.texInfo;
        MarkDynamic(Face3(), c.mask);
        // Applied after MarkDynamic, which writes the current frame. An offset of -1 turns that
        // into a mark from the frame before.
        Face3().DLightFrame += c.frameOffset;
        const std::int32_t changed = Call(Face3());
        EXPECT_EQ(changed, c.lit ? 1 : 0) << c.name;
        ASSERT_FALSE(Texels(Face3()).empty()) << c.name;
        EXPECT_EQ(Texels(Face3())[0], c.lit ? 50 : 0) << c.name;
    }
    // Marked in this frame, but no light is active.
    SetUpFace();
    LightFace(1, 1, {0}, {0});
    // Every mask bit is set, so the missing active lights are the sole reason the face stays
    // static.
    MarkDynamic(Face3(), 0xFFFFFFFF);
    EXPECT_EQ(Call(Face3()), 0);
    EXPECT_EQ(Face3().Lightmap.Luxels, Stored());
}

TEST_F(LightWorldTest, ADynamicLightReachesAFaceWithoutLightmap) {
    // LightFace is not used here, since it would give the face a stored map. The size must be set
    // by hand, and the offset stays at -1.
    Face3().Lightmap.Width = 2;
    Face3().Lightmap.Height = 1;
    AddLight({0, 0, 0}, 33.0f, 195);
    MarkDynamic(Face3(), 0x1);
    EXPECT_EQ(Call(Face3()), 1);
    EXPECT_EQ(Texels(Face3()), (std::vector<std::uint8_t>{33, 33, 33, 17, 17, 17}));
}

TEST_F(LightWorldTest, AShadowedLightIsTracedThroughTheSelectedWorld) {
    SteadyStyle(0, "z");
    // Behind node 0's plane (x < 0) is solid: every segment from there is blocked.
    for (std::int32_t shadows : {0, 1}) {
        SetUpFace();
        LightFace(1, 1, {0}, {0});
        // The light lies half a unit inside the solid leaf, level with the texel. Without shadows
        // its radius of 40 less its distance of 1 from the plane z = 0 leaves 39.
        AddLight({-0.5f, 0, 1}, 40.0f, 195, shadows);
        MarkDynamic(Face3(), 0x1);
        EXPECT_EQ(Call(Face3()), shadows ? 0 : 1) << shadows;
        EXPECT_EQ(Texels(Face3())[0], shadows ? 0 : 39) << shadows;
        EXPECT_EQ(engine->Statistics[9], 1) << shadows;  // counted either way
    }
}

// --- marking surfaces

TEST_F(LightWorldTest, SetupFrameMarksOnlySurfacesInReach) {
    world->Surfaces[0].DLightFrame = world->CurrentFrame - 1;
    // The mask starts afresh when the surface's frame is not the current one. Old bits kept here
    // would show next to the expected 0x1.
    world->Surfaces[0].DLightMask = 0xFFFF0000;  // an old frame's mask goes
    std::vector<DynamicLight*> added;
    // The lights wait far from every face with radius 1. Slots 0 and 33 are then moved into place,
    // so any other bit in a mask would be an error.
    for (int i = 0; i < 34; ++i) added.push_back(AddLight({-500, -500, -500}, 1.0f, 195));
    const kvVector3 near0{5, 5, 5}, near1{55, 5, 5};
    // Passing the light's own colour back changes just position and radius.
    kvWorld_SetLightAttributes(world, added[0], &near0, added[0]->Colour, 10.0f, 0);
    kvWorld_SetLightAttributes(world, added[33], &near1, added[33]->Colour, 10.0f, 0);
    EXPECT_EQ(Light_SetupFrame(world), 1);
    EXPECT_EQ(world->Surfaces[0].DLightFrame, world->CurrentFrame);
    EXPECT_EQ(world->Surfaces[0].DLightMask, 0x1u);
    EXPECT_EQ(world->Surfaces[1].DLightMask, 0x2u);  // light 33: bit 1, reached through node 1
    EXPECT_EQ(world->Surfaces[1].DLightFrame, world->CurrentFrame);
    EXPECT_EQ(world->Surfaces[2].DLightMask, 0x1u);  // model 1 sits where model 0's face is
    // No node lists face 3, so the walk cannot reach its surface however near a light may be.
    EXPECT_EQ(world->Surfaces[3].DLightFrame, 0);

    // Both lights at face 0 in the next frame; face 1 is 40 units from them.
    ++world->CurrentFrame;
    // The new frame also makes both models count as not seen. Without this no surface would be
    // marked at all.
    for (int m = 0; m < 2; ++m) world->BSP->Models[m].LastVisibleFrame = world->CurrentFrame;
    const kvVector3 both{2, 5, 5};
    kvWorld_SetLightAttributes(world, added[33], &both, added[33]->Colour, 10.0f, 0);
    Light_SetupFrame(world);
    // Lights of the same frame are combined: bit 0 for slot 0 and bit 1 for slot 33 give 0x3.
    EXPECT_EQ(world->Surfaces[0].DLightMask, 0x3u);
    EXPECT_EQ(world->Surfaces[1].DLightFrame, world->CurrentFrame - 1);  // not marked this frame
}

TEST_F(LightWorldTest, SetupFrameTakesTheWalkToTheSideTheLightIsOn) {
    // At a node the distance to its plane is compared with the radius. Within it, the node's faces
    // are tested by their boxes and the walk goes on below; beyond it, only the light's side is
    // followed. With x = 55 and radius 10, node 0 is passed by towards node 1, even if face 0's
    // box of 100 contains the light.
    const struct {
        kvVector3 pos;
        float radius;
        bool face0, face1;
        float face0Half = 0;  // non-zero: face 0's box is this cube about the origin
    } cases[] = {
        {{5, 5, 5}, 10, true, false},     // at node 0: face 0; node 1 in reach but face 1 far
        {{55, 5, 5}, 10, false, true},    // in front of node 0: only node 1
        {{55, -5, 5}, 10, false, true},   // node 1 in reach from behind
        {{-5, 5, 5}, 10, true, false},    // behind, within the radius: still at node 0
        {{-50, 5, 5}, 10, false, false},  // behind: only the leaf
        {{55, 30, 5}, 10, false, false},  // node 1 out of reach, face 1 too
        {{10, 5, 5}, 10, true, false},    // exactly the radius away is still in reach
        // A node's faces are not looked at when its plane is out of reach, whatever their boxes.
        {{55, 5, 5}, 10, false, true, 100},
        {{-50, 5, 5}, 10, false, false, 100},
        {{5, 5, 5}, 10, true, false, 100},
    };
    for (const auto& c : cases) {
        if (c.face0Half > 0)
            Box(0, {-c.face0Half, -c.face0Half, -c.face0Half}, {c.face0Half, c.face0Half, c.face0Half});
        else
            Box(0, {0, 0, 0}, {0, 10, 10});
        // A new frame for each case keeps marks of the case before from being counted, since the
        // checks compare with the current frame.
        ++world->CurrentFrame;
        world->BSP->Models[0].LastVisibleFrame = world->CurrentFrame;
        // Model 1's face shares face 0's plane and box, so leaving this model unseen shows that
        // the walk skips it, not that it is out of reach.
        world->BSP->Models[1].LastVisibleFrame = -1;
        ClearLights();
        AddLight(c.pos, c.radius, 195);
        Light_SetupFrame(world);
        EXPECT_EQ(world->Surfaces[0].DLightFrame == world->CurrentFrame, c.face0) << c.pos.X << "," << c.pos.Y;
        EXPECT_EQ(world->Surfaces[1].DLightFrame == world->CurrentFrame, c.face1) << c.pos.X << "," << c.pos.Y;
        EXPECT_NE(world->Surfaces[2].DLightFrame, world->CurrentFrame);  // model 1 not seen
    }
}

TEST_F(LightWorldTest, SetupFrameBringsTheLightIntoTheModelsSpace) {
    world->BSP->Models[0].LastVisibleFrame = -1;
    kvWorld_Model& door = world->BSP->Models[1];
    // The pivot is off the origin on purpose. With a pivot of 0 a walk that ignored it would still
    // pass.
    door.Pivot = {10, 0, 0};
    kvTransform_SetRotationZ(&door.Transform, 3.14159265f / 2);
    door.Transform.Translation = {100, 0, 0};
    // Face 2's point (0, 5, 5) of the file, where the door shows it now.
    const kvVector3 filePoint{0, 5, 5};
    // The way from file to shown position: take off the pivot, which gives (-10, 5, 5), turn and
    // move that by the transform, then put the pivot back. Light_SetupFrame has to undo these
    // steps in reverse to bring the light to the file's coordinates.
    kvVector3 shown{filePoint.X - door.Pivot.X, filePoint.Y - door.Pivot.Y, filePoint.Z - door.Pivot.Z};
    kvTransform_TransformPoint(&door.Transform, &shown, &shown);
    shown = {shown.X + door.Pivot.X, shown.Y + door.Pivot.Y, shown.Z + door.Pivot.Z};
    // Guards the test itself. The two points must be much further apart than the light's radius of
    // 2, or both checks below could pass for the wrong reason.
    ASSERT_GT(std::fabs(shown.X - filePoint.X) + std::fabs(shown.Y - filePoint.Y), 50.0f);

    // The light is where the file has the face, while the door shows it elsewhere, so the face
    // must stay unmarked.
    DynamicLight* light = AddLight(filePoint, 2.0f, 195);
    Light_SetupFrame(world);
    EXPECT_NE(world->Surfaces[2].DLightFrame, world->CurrentFrame);  // the face is no longer there
    kvWorld_SetLightAttributes(world, light, &shown, light->Colour, 2.0f, 0);
    Light_SetupFrame(world);
    EXPECT_EQ(world->Surfaces[2].DLightFrame, world->CurrentFrame);
    EXPECT_EQ(world->Surfaces[2].DLightMask, 0x1u);
    EXPECT_NE(world->Surfaces[0].DLightFrame, world->CurrentFrame);  // model 0 not seen
}

TEST_F(LightWorldTest, SetupFrameSurvivesBrokenTrees) {
    // The radius of 1000 keeps the light in reach of everything, so the walk is not cut short by
    // distance before it meets the broken values.
    AddLight({5, 5, 5}, 1000.0f, 195);
    // Node 0 becomes its own front child. The walk has to end anyway and still mark face 0.
    nodes[0].Children[0] = 0;  // a cycle
    nodes[1].PlaneNum = 99;
    nodes[2].FirstFace = 2;
    nodes[2].NumFaces = 1000;
    models[1].RootNode = 77;
    EXPECT_EQ(Light_SetupFrame(world), 1);
    EXPECT_EQ(world->Surfaces[0].DLightFrame, world->CurrentFrame);
    models[0].RootNode = -5;
    // Now a root leads to node 2, whose face range from 2 on is far longer than the four faces,
    // while the surface list has been cut to three. A face index has to fit both.
    models[1].RootNode = 2;
    world->Surfaces.resize(3);  // fewer surfaces than faces
    EXPECT_EQ(Light_SetupFrame(world), 1);
    EXPECT_EQ(Light_SetupFrame(nullptr), 0);
}

// --- gathering lights

TEST_F(LightWorldTest, GatherLightsModes) {
    // The colour times 255 is 102, 204 and 255. Entries carry the opposite of this direction, so z
    // = -1 comes out as 1.
    world->LightDirection = {0, 0, -1};
    world->LightColour[0] = 0.4f;
    world->LightColour[1] = 0.8f;
    world->LightColour[2] = 1.0f;
    const kvVector3 point{1, 2, 3};
    // Bit 0x1 writes the world's light into the ambient, and 0x2 makes an entry of half of it: 51,
    // 102, 127. Bit 0x4 makes an entry of a quarter of the ambient, first held to 0..255, so 400
    // gives 63 and -8 gives 0. With 0x5 the ambient is written first and then quartered. Mode 0
    // clears the ambient.
    const struct {
        std::uint32_t mode;
        float ambientIn[3];
        float ambientOut[3];
        std::int32_t count;
        float colour[3];  // entry 0's, when there is one
    } cases[] = {
        {0x0, {9, 9, 9}, {0, 0, 0}, 0, {}},
        {0x1, {9, 9, 9}, {102, 204, 255}, 0, {}},
        {0x2, {9, 9, 9}, {9, 9, 9}, 1, {51, 102, 127}},
        {0x4, {100, 255, 400}, {100, 255, 400}, 1, {25, 63, 63}},
        {0x5, {0, 0, 0}, {102, 204, 255}, 1, {25, 51, 63}},
        {0x4, {-8, 3, 7.9f}, {-8, 3, 7.9f}, 1, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        float ambient[3] = {c.ambientIn[0], c.ambientIn[1], c.ambientIn[2]};
        kvWorld_GatheredLights out{};
        EXPECT_EQ(kvWorld_GatherLights(world, &point, 0, c.mode, ambient, &out), c.count) << c.mode;
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ambient[k], c.ambientOut[k]) << c.mode << " " << k;
        // With a count of 0 there is no entry to compare.
        if (c.count == 0) continue;
        const kvWorld_GatheredLight& e = out.Entries[0];
        EXPECT_EQ(e.Kind, 2);
        EXPECT_EQ(e.Position[0], 1.0f);
        EXPECT_EQ(e.Position[2], 3.0f);
        EXPECT_EQ(e.Direction[2], 1.0f);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e.Colour[k], c.colour[k]) << c.mode << " " << k;
    }
}

TEST_F(LightWorldTest, GatherLightsTakesLightsInTheBoxUpToEight) {
    const kvVector3 point{100, 100, 100};
    AddLight({110, 100, 100}, 5.0f, 0);  // 10 away, radius 5 + extra 5: on the edge, in
    AddLight({100, 111, 100}, 5.0f, 0);  // out
    AddLight({107, 93, 107}, 5.0f, 0);   // in: a box, not a sphere
    DynamicLight* removed = AddLight({100, 100, 100}, 5.0f, 0);
    // This light sat right at the point, so it would be the best match if inactive slots were not
    // skipped.
    kvWorld_RemoveLight(world, removed);
    // Colours are limited to 0..255, cut to whole numbers and halved: 300 gives 127, 101.9 gives
    // 50 and -4 gives 0.
    const float colour[4] = {300, 101.9f, -4, 0};
    const kvVector3 pos0 = lights->Lights[0].Pos;
    kvWorld_SetLightAttributes(world, &lights->Lights[0], &pos0, colour, 5.0f, 0);
    kvWorld_GatheredLights out{};
    float ambient[3] = {1, 1, 1};
    ASSERT_EQ(kvWorld_GatherLights(world, &point, 5.0f, 0, ambient, &out), 2);
    EXPECT_EQ(out.Entries[0].Kind, 1);
    EXPECT_EQ(out.Entries[0].Position[0], 110.0f);
    EXPECT_EQ(out.Entries[0].Radius, 5.0f);
    EXPECT_EQ(out.Entries[0].Colour[0], 127.0f);
    EXPECT_EQ(out.Entries[0].Colour[1], 50.0f);
    EXPECT_EQ(out.Entries[0].Colour[2], 0.0f);
    EXPECT_EQ(out.Entries[1].Position[2], 107.0f);

    // Together with the two found before, twelve lights are now in the box, so the limit of eight
    // entries is what decides the count.
    for (int i = 0; i < 10; ++i) AddLight(point, 1.0f, 0);
    EXPECT_EQ(kvWorld_GatherLights(world, &point, 5.0f, 0, ambient, &out), 8);
    EXPECT_EQ(kvWorld_GatherLights(world, &point, 5.0f, 0x2, ambient, &out), 8);
    // The world's own entry comes first and takes one of the eight places, leaving seven for
    // dynamic lights.
    EXPECT_EQ(out.Entries[0].Kind, 2);
    EXPECT_EQ(out.Entries[7].Kind, 1);
    EXPECT_EQ(kvWorld_GatherLights(world, &point, 5.0f, 0, ambient, nullptr), 0);
}

// --- the shared store

TEST_F(LightWorldTest, SharedLightsAndStylesCarryOverToAnotherWorld) {
    ASSERT_EQ(kvWorld_SetLightStyle(world, 2, "az"), 1);
    ASSERT_EQ(kvWorld_SetLightStyle(world, 6, "mmz"), 1);
    // After two steps "az" is back at its a and "mmz" stands at its z, so positions and
    // intensities differ from those of a new record.
    Light_StyleStep(world);
    Light_StyleStep(world);
    AddLight({1, 2, 3}, 40.0f, 100);
    // Removing the middle light leaves a gap in slot 1. The lights must arrive in their old slots,
    // not packed together.
    DynamicLight* gone = AddLight({4, 5, 6}, 40.0f, 100);
    AddLight({7, 8, 9}, 40.0f, 100, 1);
    kvWorld_RemoveLight(world, gone);
    Light_SaveShared(world);

    kvWorld* content = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->Lights, nullptr);
    // A step writes 0 or 1 here, so a 5 that survives the load shows that the flags were not
    // overwritten.
    content->Lights->StyleChanged[6] = 5;
    Light_SaveShared(nullptr);
    // A world without a light record must neither replace what was saved before nor be written to
    // by a load.
    auto lightless = std::make_unique<kvWorld>();
    Light_SaveShared(lightless.get());  // ignored: the store keeps the main world's
    Light_LoadShared(lightless.get());
    Light_LoadShared(content);
    const kvWorld_Lights& got = *content->Lights;
    EXPECT_EQ(got.NumActive, 2);
    // Compares the whole array, so inactive slots have to match as well as the active ones.
    EXPECT_EQ(std::memcmp(got.Lights, lights->Lights, sizeof got.Lights), 0);
    EXPECT_EQ(std::memcmp(got.StyleIntensity, lights->StyleIntensity, sizeof got.StyleIntensity), 0);
    EXPECT_EQ(std::memcmp(got.StyleLetter, lights->StyleLetter, sizeof got.StyleLetter), 0);
    EXPECT_EQ(std::memcmp(got.StylePosition, lights->StylePosition, sizeof got.StylePosition), 0);
    EXPECT_EQ(got.StyleIntensity[6], 246);  // "mmz" at its z
    EXPECT_EQ(got.StyleChanged[6], 5);  // the flags are saved, not loaded
    EXPECT_EQ(got.Lights[2].CastShadow, 1);
    EXPECT_EQ(got.StylePattern[2][0], 0);  // the content world's own patterns stay its own
    // The second world is not known to the fixture, so it is freed here. Its file data was not
    // replaced, so nothing has to be put back first.
    kvWorld_Free(content);
}

}  // namespace
