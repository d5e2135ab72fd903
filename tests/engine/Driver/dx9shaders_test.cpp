/*
 * Runs the six shader pipelines against a recording fake of Direct3D 9, which logs device calls by
 * name and can be told to fail one. Pipelines, settings and the current device outlive a single
 * test, so the fixture builds fake, D3D object and device in that order and takes them down in
 * reverse. A test binds a pipeline by index, then compares the call log, the count of live objects
 * and the ids held by the device with what it expects. The sRGB setting takes effect at the next
 * bind, so tests flip it between binds.
 */
#include "engine/Driver/dx9shaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "tests/support/recordingdevice.h"

namespace {

namespace DX = Kv::DirectX9;
using platform::d3d9::ShaderProgram;
using testsupport::FakeObjectId;
using testsupport::ScopedRecordingD3D;

// Also called when some or all pipelines hold nothing, as at the end of SetUp, so a release has to
// accept an empty pipeline.
void ReleaseAllPipelines() {
    DX::WorldShader_Release();
    DX::WorldAlphaShader_Release();
    DX::MeshShader_Release();
    DX::MiscShader_Release();
    DX::WaterShader_Release();
    DX::PPShader_Release();
}

class Dx9ShadersTest : public ::testing::Test {
protected:
    // The fake has to stand before D3DObject_Create, which must get the fake and not the real
    // runtime. Pipelines are emptied and the log is cleared last, so each test counts calls from
    // zero and its first bind has to create objects.
    void SetUp() override {
        D3D9_ReadSettings();
        SetSrgb(false);
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{800, 600, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x77}), &mode));
        ReleaseAllPipelines();
        State().ClearCalls();
    }
    // Pipelines go first, while there is still a device to unbind them from; the fake goes after
    // everything that calls into it. The setting is put back because it outlives the fixture.
    void TearDown() override {
        ReleaseAllPipelines();
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        fake_.reset();
        SetSrgb(false);
    }

    // Changes only the stored setting. Nothing is rebuilt here; a pipeline notices the new value
    // when it is next bound.
    static void SetSrgb(bool on) { GetConfigManager()->Find("engine.srgb")->SetText(on ? "true" : "false"); }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }

    // Turns the id the device holds back into the fake shader object to learn which program it was
    // made from. With no vertex shader set, the answer is the value-initialized ShaderProgram.
    ShaderProgram BoundVertexProgram() {
        auto* vs = State().FindAs<testsupport::FakeVertexShader>(Device().VertexShader());
        return vs ? vs->Program() : ShaderProgram{};
    }
    ShaderProgram BoundPixelProgram() {
        auto* ps = State().FindAs<testsupport::FakePixelShader>(Device().PixelShader());
        return ps ? ps->Program() : ShaderProgram{};
    }
    // An empty result means no declaration is set, which the size check in the layout test then
    // catches before any element is indexed.
    std::vector<D3DVERTEXELEMENT9> BoundDeclaration() {
        auto* decl = State().FindAs<testsupport::FakeVertexDeclaration>(Device().VertexDeclaration());
        return decl ? decl->Elements() : std::vector<D3DVERTEXELEMENT9>{};
    }

    // Optional so that SetUp and TearDown fix its lifetime: it must begin before the D3D object
    // and end after it.
    std::optional<ScopedRecordingD3D> fake_;
};

// One expected vertex element. The stream is left out because the test requires stream 0 for all
// of them.
struct Layout {
    WORD offset;
    BYTE type;
    BYTE usage;
    BYTE usageIndex;
};

// What one pipeline must put on the device. Only the vertex program depends on the sRGB setting;
// the pixel program and the layout are the same either way.
struct PipelineCase {
    std::int32_t index;
    ShaderProgram srgbVertex, linearVertex, pixel;
    std::vector<Layout> layout;
};

// Offsets are running sums of the element sizes: a FLOAT3 takes 12 bytes, the color 4 more to
// reach 16, and a FLOAT2 8 more to reach 24. A changed element therefore moves all offsets after
// it.
const std::vector<Layout> kWorld = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                    {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                    {16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
                                    {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}};

// The index is the number given to ShaderPipeline_Bind. In the mesh layout the four blend index
// bytes push the normal to 16, so color lands at 28 and the texture coordinates at 32 and 40.
// Pipeline 5 names one program twice, so toggling sRGB gives it nothing to rebuild.
const PipelineCase kPipelineCases[] = {
    {0, ShaderProgram::WorldVertexSrgb, ShaderProgram::WorldVertexLinear, ShaderProgram::WorldPixel, kWorld},
    {1, ShaderProgram::WorldVertexSrgb, ShaderProgram::WorldVertexLinear, ShaderProgram::ModulatePixel, kWorld},
    {2, ShaderProgram::MeshVertexSrgb, ShaderProgram::MeshVertexLinear, ShaderProgram::ModulatePixel,
     {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
      {12, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
      {16, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
      {28, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
      {32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
      {40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}}},
    {3, ShaderProgram::MiscVertexSrgb, ShaderProgram::MiscVertexLinear, ShaderProgram::ModulatePixel, kWorld},
    {4, ShaderProgram::WaterVertexSrgb, ShaderProgram::WaterVertexLinear, ShaderProgram::WaterPixel,
     {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0}}},
    {5, ShaderProgram::ScreenVertex, ShaderProgram::ScreenVertex, ShaderProgram::PostProcessPixel,
     {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
};

TEST_F(Dx9ShadersTest, EachPipelineBindsItsProgramsAndLayout) {
    // Linear runs first, so the second pass binds pipelines that already hold linear objects and
    // also proves that they switch over.
    for (bool srgb : {false, true}) {
        SetSrgb(srgb);
        for (const PipelineCase& c : kPipelineCases) {
            SCOPED_TRACE("pipeline " + std::to_string(c.index) + (srgb ? " srgb" : " linear"));
            ASSERT_TRUE(DX::ShaderPipeline_Bind(c.index));
            EXPECT_EQ(DX::ShaderPipeline::bound(), DX::GetShaderPipeline(c.index));
            EXPECT_EQ(BoundVertexProgram(), srgb ? c.srgbVertex : c.linearVertex);
            EXPECT_EQ(BoundPixelProgram(), c.pixel);
            const auto elements = BoundDeclaration();
            // An assertion rather than an expectation, because the loop indexes both lists. The
            // expected layouts carry no end marker, so Elements() has to leave D3DDECL_END out as
            // well.
            ASSERT_EQ(elements.size(), c.layout.size());
            for (std::size_t i = 0; i < elements.size(); ++i) {
                EXPECT_EQ(elements[i].Stream, 0);
                EXPECT_EQ(elements[i].Offset, c.layout[i].offset) << i;
                EXPECT_EQ(elements[i].Type, c.layout[i].type) << i;
                EXPECT_EQ(elements[i].Usage, c.layout[i].usage) << i;
                EXPECT_EQ(elements[i].UsageIndex, c.layout[i].usageIndex) << i;
            }
        }
    }
    // Valid indices run from 0 to 5, so these are the nearest values outside on each side.
    EXPECT_FALSE(DX::ShaderPipeline_Bind(6));
    EXPECT_FALSE(DX::ShaderPipeline_Bind(-1));
}

TEST_F(Dx9ShadersTest, FirstBindCreatesThenSetsInOrderAndRebindingCostsNothing) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    // All three creations come before the first set. That order is what lets a failed creation
    // leave the previous pipeline untouched on the device.
    const std::vector<std::string> expected = {"CreateVertexShader",   "CreateVertexDeclaration", "CreatePixelShader",
                                               "SetVertexDeclaration", "SetVertexShader",         "SetPixelShader"};
    EXPECT_EQ(State().CallNames(), expected);
    State().ClearCalls();
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    // Binding the pipeline that is already recorded as bound returns early, without a single
    // device call.
    EXPECT_TRUE(State().Calls().empty());
    // Back and forth: objects are kept, only the three sets are made.
    ASSERT_TRUE(DX::ShaderPipeline_Bind(3));
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    EXPECT_EQ(State().CountOf("CreateVertexShader"), 1u);  // pipeline 3's only
    EXPECT_EQ(State().CountOf("SetVertexShader"), 2u);
}

// Pipelines 0 and 1 use the same vertex program and layout but differ in the pixel program. Each
// creates its own objects, so releasing one cannot take a shader away from the other.
TEST_F(Dx9ShadersTest, WorldAlphaKeepsItsOwnObjectsOfTheSameVertexProgram) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    const std::uint64_t worldVs = Device().VertexShader();
    const std::uint64_t worldDecl = Device().VertexDeclaration();
    ASSERT_TRUE(DX::ShaderPipeline_Bind(1));
    EXPECT_EQ(BoundVertexProgram(), ShaderProgram::WorldVertexLinear);
    EXPECT_NE(Device().VertexShader(), worldVs);
    EXPECT_NE(Device().VertexDeclaration(), worldDecl);
    EXPECT_EQ(State().CountOf("CreateVertexShader"), 2u);
}

TEST_F(Dx9ShadersTest, TogglingSrgbRebuildsEachPipelineOnceOnItsNextBind) {
    // Gives all six pipelines linear objects first, so that the counts below measure rebuilding
    // and not first creation.
    for (std::int32_t i = 0; i < DX::ShaderPipelineCount; ++i) ASSERT_TRUE(DX::ShaderPipeline_Bind(i));
    for (bool srgb : {true, false}) {
        SetSrgb(srgb);
        State().ClearCalls();
        // The second round must add nothing: a pipeline that rebuilt on every bind would give 10
        // creations instead of 5.
        for (int round = 0; round < 2; ++round)
            for (std::int32_t i = 0; i < DX::ShaderPipelineCount; ++i) ASSERT_TRUE(DX::ShaderPipeline_Bind(i));
        // Pipelines 0..4 change vertex program; the screen program has one variant.
        EXPECT_EQ(State().CountOf("CreateVertexShader"), 5u);
        // A change of the vertex program replaces the whole set of three objects, even though
        // declaration and pixel program stay the same.
        EXPECT_EQ(State().CountOf("CreateVertexDeclaration"), 5u);
        EXPECT_EQ(State().CountOf("CreatePixelShader"), 5u);
        // Only the current objects stay alive: six pipelines, three objects each.
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexShader), 6);
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::PixelShader), 6);
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexDeclaration), 6);
    }
}

TEST_F(Dx9ShadersTest, RebuildingTheBoundPipelineUnbindsItFirst) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(2));
    SetSrgb(true);
    // Moves the binding to pipeline 4, so the following bind of 2 finds its linear objects
    // outdated and has to rebuild and set them again.
    DX::bindPipeline(DX::GetShaderPipeline(4));  // 2 is no longer bound
    ASSERT_TRUE(DX::ShaderPipeline_Bind(2));
    State().ClearCalls();
    DX::MeshShader_Release();  // bound: the device is cleared
    // The same three setters as in a bind, in the same order, now passing null, as the zero ids
    // below show. Clearing the device first keeps it from referring to objects that are being
    // released.
    const std::vector<std::string> expected = {"SetVertexDeclaration", "SetVertexShader", "SetPixelShader"};
    EXPECT_EQ(State().CallNames(), expected);
    EXPECT_EQ(Device().VertexShader(), 0u);
    EXPECT_EQ(Device().PixelShader(), 0u);
    EXPECT_EQ(Device().VertexDeclaration(), 0u);
    EXPECT_EQ(DX::ShaderPipeline::bound(), nullptr);
    EXPECT_EQ(DX::GetShaderPipeline(2)->getVertexShader(), nullptr);
}

TEST_F(Dx9ShadersTest, DeviceResetReleaseMakesTheNextBindRebuild) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    ASSERT_TRUE(DX::ShaderPipeline_Bind(5));
    // The registry releases pipelines along with the other GPU resources. Pipeline 5 is bound at
    // this moment, so its record must go too, or the next bind would take it as done and skip the
    // work.
    DX::GpuResource::releaseAll();
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexShader), 0);
    State().ClearCalls();
    ASSERT_TRUE(DX::ShaderPipeline_Bind(5));
    // One creation, not two: pipeline 0 was released as well but stays empty until somebody binds
    // it.
    EXPECT_EQ(State().CountOf("CreateVertexShader"), 1u);
    EXPECT_EQ(State().CountOf("SetPixelShader"), 1u);
}

TEST_F(Dx9ShadersTest, CreationFailureLeavesNothingAliveAndThePreviousPipelineBound) {
    for (const char* call : {"CreateVertexShader", "CreateVertexDeclaration", "CreatePixelShader"}) {
        SCOPED_TRACE(call);
        ReleaseAllPipelines();
        // Has to come before FailOnce. Otherwise the creation of pipeline 3's own objects would
        // use up the failure meant for pipeline 0.
        ASSERT_TRUE(DX::ShaderPipeline_Bind(3));
        const std::uint64_t miscVs = Device().VertexShader();
        State().FailOnce(call, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_FALSE(DX::ShaderPipeline_Bind(0));
        DX::ShaderPipeline* world = DX::GetShaderPipeline(0);
        EXPECT_EQ(world->getVertexShader(), nullptr);
        EXPECT_EQ(world->getDeclaration(), nullptr);
        EXPECT_EQ(world->getPixelShader(), nullptr);
        // The one live object of each kind belongs to pipeline 3. If the pixel shader fails, for
        // example, the vertex shader and declaration already made for pipeline 0 must be released
        // again.
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexShader), 1);
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::PixelShader), 1);
        EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexDeclaration), 1);
        EXPECT_EQ(DX::ShaderPipeline::bound(), DX::GetShaderPipeline(3));
        EXPECT_EQ(Device().VertexShader(), miscVs);
        EXPECT_EQ(D3D9_LastError, D3DERR_OUTOFVIDEOMEMORY);
        // The next bind tries again.
        EXPECT_TRUE(DX::ShaderPipeline_Bind(0));
    }
}

TEST_F(Dx9ShadersTest, FailedSetLeavesNoPipelineRecordedAsBound) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    // The declaration is set before the vertex shader, so at this failure the device holds
    // pipeline 1's declaration with pipeline 0's shaders. Neither pipeline may be recorded as
    // bound, or a later bind of it would be skipped and drawing would use the mixture.
    State().FailOnce("SetVertexShader", D3DERR_INVALIDCALL);
    EXPECT_FALSE(DX::ShaderPipeline_Bind(1));
    EXPECT_EQ(DX::ShaderPipeline::bound(), nullptr);
    EXPECT_EQ(State().CountOf("SetPixelShader"), 1u);  // pipeline 0's only: the set stopped
    // With nothing recorded, even pipeline 0 is set again.
    State().ClearCalls();
    EXPECT_TRUE(DX::ShaderPipeline_Bind(0));
    EXPECT_EQ(State().CountOf("SetVertexShader"), 1u);
}

TEST_F(Dx9ShadersTest, ConstantsLandInTheirRegisters) {
    DX::ShaderPipeline* mesh = DX::GetShaderPipeline(2);
    ASSERT_TRUE(DX::bindPipeline(mesh));
    std::vector<float> bones(240 * 4);
    for (std::size_t i = 0; i < bones.size(); ++i) bones[i] = static_cast<float>(i);
    // Registers 16 to 255 are filled, four floats each, so the last of the 960 values lands at 255
    // * 4 + 3.
    EXPECT_EQ(mesh->setVertexConstants(16, 240, bones.data()), D3D_OK);
    EXPECT_EQ(Device().VertexConstants()[16 * 4], 0.0f);
    EXPECT_EQ(Device().VertexConstants()[255 * 4 + 3], static_cast<float>(bones.size() - 1));
    const float water[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    // Pipeline 4 is not bound here. Constants belong to the device, so a pipeline can write them
    // without being current.
    EXPECT_EQ(DX::GetShaderPipeline(4)->setPixelConstants(1, 1, water), D3D_OK);
    EXPECT_EQ(Device().PixelConstants()[4 + 2], 0.3f);

    // Past the last register: the failure is reported and handed back.
    EXPECT_EQ(mesh->setVertexConstants(250, 8, bones.data()), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3D9_LastError, D3DERR_INVALIDCALL);

    Kv::DriverNG::Matrix4 local = Kv::DriverNG::IdentityMatrix4();
    local.m[3][0] = 5;  // translation row
    Kv::DriverNG::Matrix4 toScreen = Kv::DriverNG::IdentityMatrix4();
    toScreen.m[0][0] = 2;
    // Writes local times toScreen to c8 to c11 and local-to-camera to c12 to c15, one matrix row
    // per register. The translation sits in row 3, so it shows up in c11 as 5 * 2 = 10 and in c15
    // as plain 5.
    DX::setTransformConstants(mesh, local, toScreen);
    // Held by reference, so the write to c7 further down is visible through it too.
    const auto& vc = Device().VertexConstants();
    EXPECT_EQ(vc[8 * 4 + 0], 2.0f);   // c8.x
    EXPECT_EQ(vc[11 * 4 + 0], 10.0f);  // c11.x: the translation through the screen scale
    EXPECT_EQ(vc[15 * 4 + 0], 5.0f);   // c15.x: local-to-camera as it is

    const float fog[4] = {10, 100, 0, 0};
    DX::setVertexConstant(7, fog);
    EXPECT_EQ(vc[7 * 4 + 1], 100.0f);
    const float correction[4] = {0.45f, 1, 0, 0};
    DX::setPixelConstant(4, correction);
    EXPECT_EQ(Device().PixelConstants()[4 * 4], 0.45f);
}

TEST_F(Dx9ShadersTest, NothingHappensWithoutADevice) {
    ASSERT_TRUE(DX::ShaderPipeline_Bind(0));
    // The pipelines are emptied while the device still exists, so the bind after its destruction
    // would have to create objects and must answer false.
    ReleaseAllPipelines();
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    EXPECT_FALSE(DX::ShaderPipeline_Bind(0));
    const float v[4] = {};
    // These two helpers return nothing, so without a device they must simply do no harm, while the
    // member function reports the error code.
    DX::setVertexConstant(0, v);
    DX::setPixelConstant(0, v);
    EXPECT_EQ(DX::GetShaderPipeline(0)->setVertexConstants(0, 1, v), D3DERR_INVALIDCALL);
}

}  // namespace
