/*
 * These tests drive the Direct3D 9 state code against a recording fake device and check what
 * reaches it: flag words, filters, fog, gamma and per-pass values. The fixture creates a fresh
 * fake, D3D object and device for each test with known settings, then clears the call log, so call
 * counts start from zero while the wrapper's state cache keeps its start-up entries. Tests look at
 * results in two ways: the state the device ends up with, and the list of calls that got it there.
 * Several tests destroy the device part-way to show which functions still do their work without
 * one.
 */
#include "engine/Driver/d3d9state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "tests/support/recordingdevice.h"

namespace {

using namespace D3D9PolyFlag;

// Settings and the pass-state table outlive a single test, so the fixture pins the values the
// expectations depend on and clears the table both before and after each test.
class D3D9StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        ConfigManagerImpl* config = GetConfigManager();
        // These values have to be read before the lines below overwrite the settings, because
        // TearDown writes them back.
        texfil_ = *D3D9_TexFilter;
        emi_ = *D3D9_Emissive;
        srgb_ = *D3D9_Srgb;
        config->Find("engine.vsync")->SetText("true");
        config->Find("engine.srgb")->SetText("false");
        // 2.5 differs from the neutral 1.0, so a test can tell from the pixel constant alone
        // whether the emissive setting was applied.
        config->Find("engine.emi")->SetFloat(2.5f);
        config->Find("engine.texfil")->SetInt(1);
        ClearPassStates();
        // The fake must be in place before D3DObject_Create, since the object and the device made
        // after it are the ones whose calls get recorded.
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{800, 600, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x55}), &mode));
        Kv::DirectX9::bindStaticPasses();
        D3D9_DriverState = 1;
        // Start-up itself sends states. Dropping those calls here lets tests expect exact counts
        // such as 0 or 2, but the wrapper still remembers the values sent.
        State().ClearCalls();
    }
    void TearDown() override {
        // The device pointer is checked first because some tests destroy the device themselves. An
        // open scene is ended while its device still exists.
        if (fake_->Device() && Device().InScene()) Direct3DDevice_EndScene();
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        // The fake goes only after the device and the D3D object have been released, the reverse
        // of the order in SetUp.
        fake_.reset();
        ClearPassStates();
        ConfigManagerImpl* config = GetConfigManager();
        config->Find("engine.texfil")->SetInt(texfil_);
        config->Find("engine.emi")->SetFloat(emi_);
        config->Find("engine.srgb")->SetText(srgb_ ? "true" : "false");
    }

    // Goes through the public setter rather than the table. Both calls run while no device exists,
    // so they change only stored values and send nothing.
    static void ClearPassStates() {
        for (int pass = 0; pass < D3D9_PassCount; ++pass)
            for (int index = 0; index < D3D9_PassStateCount; ++index) D3D9_SetPassState(pass, index, 0);
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }
    Direct3DDevice& Wrapper() { return *Direct3DDevice_Current(); }
    // The marker passed as second argument equals none of the values expected in these tests, so a
    // state answered with it fails the comparison instead of passing by chance.
    DWORD Rs(D3DRENDERSTATETYPE state) { return Device().RenderState(state, 0xDEADBEEF); }
    DWORD Ss(DWORD sampler, D3DSAMPLERSTATETYPE type) { return Device().SamplerState(sampler, type, 0xDEADBEEF); }
    // Constants lie in one flat array with four floats to a register, so register 4, component 1
    // is element 17.
    float PixelConstant(int reg, int component) { return Device().PixelConstants()[reg * 4 + component]; }
    // Copies whole registers: first 3 and count 3 give the 12 floats from element 12 up to, but
    // not including, element 24.
    std::vector<float> VertexRegisters(int first, int count) {
        const auto& all = Device().VertexConstants();
        return std::vector<float>(all.begin() + first * 4, all.begin() + (first + count) * 4);
    }

    // Optional, so that TearDown can destroy the fake at a chosen point instead of leaving it to
    // the end of the fixture object.
    std::optional<testsupport::ScopedRecordingD3D> fake_;
    std::int32_t texfil_ = 0;
    float emi_ = 1.0f;
    bool srgb_ = false;
};

// --- the polygon flag word

struct FlagCase {
    const char* name;
    std::int32_t pass;
    std::uint32_t flags;
    bool grey;
    // Matters only together with CullBack: the rows expect 0 to give D3DCULL_CCW, and both 1 and 7
    // to give D3DCULL_CW. Without the flag culling stays off whatever the value.
    std::int32_t cullDirection;  // index 1 of the pass state
    DWORD zEnable, zWrite, zFunc, destBlend, fog, cull, alphaTest, address;
    // The rows expect the engine.emi value of 2.5 for additive drawing, for the grey argument and
    // for pass 3, and 1.0 in the remaining cases.
    float emissive;
};

// Each row lists the full set of states, including those its flags don't touch. That is how a
// state left over from another row shows up, for example fog staying off after the additive row.
TEST_F(D3D9StateTest, PolyFlagsSetTheirStatesWhateverCameBefore) {
    const FlagCase cases[] = {
        {"plain", 0, 0, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE, FALSE,
         D3DTADDRESS_WRAP, 1.0f},
        {"no depth", 0, NoDepthTest | NoDepthWrite | DepthAlways, false, 0, FALSE, FALSE, D3DCMP_ALWAYS,
         D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE, FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"depth write only off", 1, NoDepthWrite, false, 0, TRUE, FALSE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA,
         TRUE, D3DCULL_NONE, FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"additive", 0, Additive, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_ONE, FALSE, D3DCULL_NONE, FALSE,
         D3DTADDRESS_WRAP, 2.5f},
        {"no fog", 0, NoFog, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, FALSE, D3DCULL_NONE,
         FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"grey lightmap", 0, 0, true, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE,
         FALSE, D3DTADDRESS_WRAP, 2.5f},
        {"pass 3", 3, 0, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE, FALSE,
         D3DTADDRESS_WRAP, 2.5f},
        {"cull ccw", 2, CullBack, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_CCW,
         FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"cull cw", 2, CullBack, false, 7, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_CW,
         FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"direction without the flag", 2, 0, false, 1, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE,
         D3DCULL_NONE, FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"alpha test and clamp", 0, AlphaTest | Clamp, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA,
         TRUE, D3DCULL_NONE, TRUE, D3DTADDRESS_CLAMP, 1.0f},
        {"flags of other parts", 0, KeepAlpha | FlushScreen | SecondLightSet | ScreenDepth0 | ScreenDepth1, false, 0,
         TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE, FALSE, D3DTADDRESS_WRAP, 1.0f},
        {"everything", 3, 0xFFFFFFFFu, true, 1, FALSE, FALSE, D3DCMP_ALWAYS, D3DBLEND_ONE, FALSE, D3DCULL_CW, TRUE,
         D3DTADDRESS_CLAMP, 2.5f},
        {"plain again", 0, 0, false, 0, TRUE, TRUE, D3DCMP_LESSEQUAL, D3DBLEND_INVSRCALPHA, TRUE, D3DCULL_NONE, FALSE,
         D3DTADDRESS_WRAP, 1.0f},
    };
    // One device for all rows, forwards and backwards: each row must undo the one before.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t n = 0; n < std::size(cases); ++n) {
            // The second round counts down: with 14 rows, n = 0 picks row 13 and n = 13 picks row
            // 0. Each row thus also follows the neighbour it came before in the first round.
            const FlagCase& c = cases[round == 0 ? n : std::size(cases) - 1 - n];
            SCOPED_TRACE(c.name);
            // The direction must be in the table before the flags are applied, because
            // D3D9_ApplyPolyFlags gets only the pass number and has no argument for it.
            ASSERT_EQ(D3D9_SetPassState(c.pass, 1, c.cullDirection), 1);
            D3D9_ApplyPolyFlags(c.pass, c.flags, c.grey);
            EXPECT_EQ(Rs(D3DRS_ZENABLE), c.zEnable);
            EXPECT_EQ(Rs(D3DRS_ZWRITEENABLE), c.zWrite);
            EXPECT_EQ(Rs(D3DRS_ZFUNC), c.zFunc);
            EXPECT_EQ(Rs(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
            EXPECT_EQ(Rs(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
            EXPECT_EQ(Rs(D3DRS_DESTBLEND), c.destBlend);
            EXPECT_EQ(Rs(D3DRS_FOGENABLE), c.fog);
            EXPECT_EQ(Rs(D3DRS_CULLMODE), c.cull);
            EXPECT_EQ(Rs(D3DRS_ALPHATESTENABLE), c.alphaTest);
            EXPECT_EQ(Ss(0, D3DSAMP_ADDRESSU), c.address);
            EXPECT_EQ(Ss(0, D3DSAMP_ADDRESSV), c.address);
            // The emissive factor travels in the first component of pixel register 4; components 1
            // and 3 are expected to stay zero.
            EXPECT_FLOAT_EQ(PixelConstant(4, 0), c.emissive);
            EXPECT_EQ(PixelConstant(4, 1), 0.0f);
            EXPECT_EQ(PixelConstant(4, 3), 0.0f);
            ASSERT_EQ(D3D9_SetPassState(c.pass, 1, 0), 1);
        }
    }
}

// The setting is changed between two otherwise equal calls, so the factor has to be read again on
// each call and not kept from start-up.
TEST_F(D3D9StateTest, EmissiveFollowsTheLiveSetting) {
    D3D9_ApplyPolyFlags(0, Additive, false);
    EXPECT_FLOAT_EQ(PixelConstant(4, 0), 2.5f);
    GetConfigManager()->Find("engine.emi")->SetFloat(0.5f);
    D3D9_ApplyPolyFlags(0, Additive, false);
    EXPECT_FLOAT_EQ(PixelConstant(4, 0), 0.5f);
}

TEST_F(D3D9StateTest, RepeatedPolyFlagsCostNoStateCalls) {
    // The first call brings the cache to this flag word. Only the second, identical call is
    // counted.
    D3D9_ApplyPolyFlags(0, CullBack | AlphaTest | Clamp, false);
    State().ClearCalls();
    D3D9_ApplyPolyFlags(0, CullBack | AlphaTest | Clamp, false);
    EXPECT_EQ(State().CountOf("SetRenderState"), 0u);
    EXPECT_EQ(State().CountOf("SetSamplerState"), 0u);
    // Only what changed is sent.
    D3D9_ApplyPolyFlags(0, CullBack | AlphaTest, false);
    EXPECT_EQ(State().CountOf("SetRenderState"), 0u);
    // Removing Clamp turns ADDRESSU and ADDRESSV of sampler 0 back to wrap, hence two calls.
    // Culling and alpha test are unchanged and cost nothing.
    EXPECT_EQ(State().CountOf("SetSamplerState"), 2u);
}

TEST_F(D3D9StateTest, ApplyPolyFlagsWithoutDeviceDoesNothing) {
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    State().ClearCalls();
    D3D9_ApplyPolyFlags(0, 0xFFFFFFFFu, true);
    // The call log belongs to the fake's shared state and not to the device, so it can still be
    // read after the device is gone.
    EXPECT_TRUE(State().Calls().empty());
}

// --- the state cache

TEST_F(D3D9StateTest, FailedSamplerStateKeepsTheEntryAndIsTriedAgain) {
    Direct3DDevice& d = Wrapper();
    State().FailOnce("SetSamplerState", D3DERR_INVALIDCALL);
    d.SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    // The entry still holds the clamp mode from start-up. Had the failed value been stored, the
    // next call would look redundant and the device would never receive it.
    EXPECT_EQ(d.samplerStates[2][D3DSAMP_ADDRESSU], static_cast<std::int32_t>(D3DTADDRESS_CLAMP));
    d.SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d.SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    // The failed attempt and the retry make two calls. The third request matches the cache and is
    // dropped.
    EXPECT_EQ(State().CountOf("SetSamplerState"), 2u);
    EXPECT_EQ(Ss(2, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
}

TEST_F(D3D9StateTest, ReapplySendsOnlyKnownStatesOnceEach) {
    Direct3DDevice& d = Wrapper();
    // Start-up leaves the filter states of sampler 5 unknown, so this adds four new cache entries
    // for the count further down.
    d.SetFilter(5, 3);
    d.SetRenderState(D3DRS_ALPHAREF, 99);
    State().ClearCalls();
    d.ReapplyStates();

    std::vector<int> renderCounts(D3D9_RenderStateCount, 0);
    for (const auto& call : State().CallsNamed("SetRenderState")) {
        // The state number indexes renderCounts on the next line, so an out-of-range one must stop
        // the test here.
        ASSERT_LT(call.Args[0], D3D9_RenderStateCount);
        ++renderCounts[call.Args[0]];
        EXPECT_EQ(static_cast<std::int32_t>(call.Args[1]), d.renderStates[call.Args[0]]);
    }
    // An entry of -1 marks a state that was never set, and such a state must not be sent. Any
    // other entry must be sent exactly once.
    for (int state = 0; state < D3D9_RenderStateCount; ++state)
        EXPECT_EQ(renderCounts[state], d.renderStates[state] == -1 ? 0 : 1) << "render state " << state;
    EXPECT_EQ(renderCounts[D3DRS_SHADEMODE], 0);  // never set since start-up
    EXPECT_EQ(Rs(D3DRS_ALPHAREF), 99u);

    std::size_t samplerCalls = 0;
    for (const auto& call : State().CallsNamed("SetSamplerState")) {
        ++samplerCalls;
        EXPECT_NE(d.samplerStates[call.Args[0]][call.Args[1]], -1);
    }
    // ADDRESSU and ADDRESSV of 8 samplers from start-up, four filter states of sampler 5.
    EXPECT_EQ(samplerCalls, 16u + 4u);
    EXPECT_EQ(Ss(5, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
}

// --- filtering

TEST_F(D3D9StateTest, FilterRowsFollowTexFil) {
    struct Row {
        std::int32_t texfil;
        DWORD minMag, mip, aniso;              // stage 0
        // Differs from stage 0 only at engine.texfil 0, where stage 1 remains linear while stage 0
        // turns to point filtering.
        DWORD lightMinMag, lightMip, lightAniso;  // stage 1 of the polygon queues
    };
    // The last row repeats the first, so the change from 16 back to 2 and from anisotropic back to
    // point is tested as well as the way up.
    const Row rows[] = {
        {0, D3DTEXF_POINT, D3DTEXF_POINT, 2, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 2},
        {1, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 2, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 2},
        {2, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 2, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 2},
        {3, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 4, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 4},
        {4, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 8},
        {5, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 16, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, 16},
        {0, D3DTEXF_POINT, D3DTEXF_POINT, 2, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("engine.texfil " + std::to_string(row.texfil));
        GetConfigManager()->Find("engine.texfil")->SetInt(row.texfil);
        EXPECT_EQ(D3D9_TexFilterIndex(), row.texfil);
        D3D9_SetPolyFilters(Wrapper());
        EXPECT_EQ(Ss(0, D3DSAMP_MINFILTER), row.minMag);
        EXPECT_EQ(Ss(0, D3DSAMP_MAGFILTER), row.minMag);
        EXPECT_EQ(Ss(0, D3DSAMP_MIPFILTER), row.mip);
        EXPECT_EQ(Ss(0, D3DSAMP_MAXANISOTROPY), row.aniso);
        EXPECT_EQ(Ss(1, D3DSAMP_MINFILTER), row.lightMinMag);
        EXPECT_EQ(Ss(1, D3DSAMP_MAGFILTER), row.lightMinMag);
        EXPECT_EQ(Ss(1, D3DSAMP_MIPFILTER), row.lightMip);
        EXPECT_EQ(Ss(1, D3DSAMP_MAXANISOTROPY), row.lightAniso);

        // Meshes give stage 1 the same filter as stage 0. At engine.texfil 0 it must therefore
        // change from linear, just set by the polygon filters, to point.
        D3D9_SetMeshFilters(Wrapper());
        EXPECT_EQ(Ss(1, D3DSAMP_MINFILTER), row.minMag);
        EXPECT_EQ(Ss(1, D3DSAMP_MIPFILTER), row.mip);
        EXPECT_EQ(Ss(1, D3DSAMP_MAXANISOTROPY), row.aniso);
    }
}

TEST_F(D3D9StateTest, SetFilterOrderAndIndexesOutsideTheTable) {
    Direct3DDevice& d = Wrapper();
    // No filter state of sampler 3 is cached yet, so none of the four calls is suppressed and the
    // complete order can be seen.
    d.SetFilter(3, 4);
    std::vector<std::int64_t> types;
    for (const auto& call : State().CallsNamed("SetSamplerState")) {
        EXPECT_EQ(call.Args[0], 3);
        types.push_back(call.Args[1]);
    }
    EXPECT_EQ(types, (std::vector<std::int64_t>{D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER,
                                                D3DSAMP_MAXANISOTROPY}));
    State().ClearCalls();
    // 5 is the highest index the settings test uses. 6 and -1 fall on either side of the range and
    // must send nothing, leaving the filter as it was.
    d.SetFilter(3, 6);
    d.SetFilter(3, -1);
    EXPECT_EQ(State().CountOf("SetSamplerState"), 0u);
}

TEST_F(D3D9StateTest, AddressModeWrapsOnlyForOne) {
    // The 2 shows that the test is for exactly 1 and not for any non-zero value. The final 1
    // checks the way back from clamp to wrap.
    const std::pair<std::int32_t, DWORD> cases[] = {
        {1, D3DTADDRESS_WRAP}, {0, D3DTADDRESS_CLAMP}, {2, D3DTADDRESS_CLAMP}, {1, D3DTADDRESS_WRAP}};
    for (const auto& [wrap, mode] : cases) {
        Wrapper().SetAddressMode(6, wrap);
        EXPECT_EQ(Ss(6, D3DSAMP_ADDRESSU), mode) << wrap;
        EXPECT_EQ(Ss(6, D3DSAMP_ADDRESSV), mode) << wrap;
    }
}

// --- fog

TEST_F(D3D9StateTest, FogSetsColourTogglesEnableAndKeepsTheRange) {
    // With fog already on, a plain request to enable it would be swallowed by the cache. The FALSE
    // and TRUE seen below therefore come from a real switch off and on.
    Wrapper().SetRenderState(D3DRS_FOGENABLE, TRUE);
    State().ClearCalls();
    EXPECT_EQ(D3D9_SetFog(0, 0x808080, 12.5f, 300.0f), 1);
    std::vector<std::int64_t> enables;
    for (const auto& call : State().CallsNamed("SetRenderState"))
        if (call.Args[0] == D3DRS_FOGENABLE) enables.push_back(call.Args[1]);
    EXPECT_EQ(enables, (std::vector<std::int64_t>{FALSE, TRUE}));
    // The fixture turned engine.srgb off, so the colour arrives unconverted.
    EXPECT_EQ(Rs(D3DRS_FOGCOLOR), 0x808080u);
    EXPECT_EQ(D3D9_FogStart(), 12.5f);
    EXPECT_EQ(D3D9_FogEnd(), 300.0f);
}

TEST_F(D3D9StateTest, FogColourIsLinearisedWithSrgb) {
    GetConfigManager()->Find("engine.srgb")->SetText("true");
    // Each channel is converted by itself: 0x80 becomes 0x37 while 0x00 and 0xFF map to
    // themselves, so 0xFF8000 gives 0xFF3700.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x808080, 0x373737}, {0xFF8000, 0xFF3700}, {0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}};
    for (const auto& [colour, linear] : cases) {
        EXPECT_EQ(D3D9_LinearFogColour(colour), linear) << std::hex << colour;
        D3D9_SetFog(1, colour, 0.0f, 1.0f);
        EXPECT_EQ(Rs(D3DRS_FOGCOLOR), linear) << std::hex << colour;
    }
}

TEST_F(D3D9StateTest, ClearColourFollowsTheFog) {
    for (const char* srgb : {"false", "true"}) {
        SCOPED_TRACE(srgb);
        GetConfigManager()->Find("engine.srgb")->SetText(srgb);
        D3D9_SetFog(1, 0x808080, 0.0f, 1.0f);
        State().ClearCalls();
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        // The clear colour is the fog colour as converted for the current setting, with the alpha
        // byte set to 0xFF.
        const DWORD expected = std::string(srgb) == "true" ? 0xFF373737u : 0xFF808080u;
        bool cleared = false;
        for (const auto& call : State().CallsNamed("Clear"))
            if ((call.Args[1] & D3DCLEAR_TARGET) && static_cast<DWORD>(call.Args[2]) == expected) cleared = true;
        EXPECT_TRUE(cleared);
        EXPECT_EQ(Direct3DDevice_EndScene(), 1);
    }
}

// The range is kept apart from the device, so SetFog reports success and both getters answer with
// the new values even after the device is destroyed.
TEST_F(D3D9StateTest, FogWithoutDeviceStillKeepsTheRange) {
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    EXPECT_EQ(D3D9_SetFog(1, 0x123456, 5.0f, 6.0f), 1);
    EXPECT_EQ(D3D9_FogStart(), 5.0f);
    EXPECT_EQ(D3D9_FogEnd(), 6.0f);
}

// --- gamma

TEST_F(D3D9StateTest, NeutralGammaRampRisesEvenly) {
    EXPECT_EQ(D3D9_SetGamma(0.0f, 1.0f, 1.0f), 1);
    const testsupport::D3DCall* call = State().Last("SetGammaRamp");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Args, (std::vector<std::int64_t>{0, D3DSGR_CALIBRATE}));
    const D3DGAMMARAMP* ramp = Device().GammaRamp();
    ASSERT_NE(ramp, nullptr);
    for (int i = 0; i < 256; ++i) {
        // The factor 257 spreads 0 to 255 over the full 16 bits: 255 * 257 = 65535.
        EXPECT_EQ(ramp->red[i], i * 257) << i;
        EXPECT_EQ(ramp->green[i], ramp->red[i]);
        EXPECT_EQ(ramp->blue[i], ramp->red[i]);
    }
}

TEST_F(D3D9StateTest, GammaRampEntriesAreTruncatedAndClamped) {
    struct Case {
        float contrast, brightness;
        int i;
        std::uint16_t value;
    };
    // The values fit (i * 257 - 32767.5) * contrast + 32767.5 + (brightness - 1) * 65535, then
    // clamped and truncated. For contrast 2 and entry 128: 32896 - 32767.5 = 128.5, doubled to
    // 257, plus 32767.5 is 33024.5, stored as 33024.
    const Case cases[] = {
        {2.0f, 1.0f, 0, 0},          // below zero
        {2.0f, 1.0f, 255, 65535},    // above the top
        {2.0f, 1.0f, 128, 33024},    // 33024.5 truncated
        {1.0f, 1.5f, 0, 32767},      // 32767.5 truncated
        {1.0f, 1.5f, 200, 65535},
        {0.5f, 1.0f, 255, 49151},    // 49151.25
        {0.0f, 1.0f, 17, 32767},     // flat
        {1.0f, 0.5f, 255, 32767},
        {1.0f, 0.0f, 255, 0},
    };
    for (const Case& c : cases) {
        // The first argument is 3.0 here, yet the expected entries remain a straight line, so it
        // must not bend the ramp.
        D3D9_SetGamma(3.0f, c.contrast, c.brightness);
        ASSERT_NE(Device().GammaRamp(), nullptr);
        EXPECT_EQ(Device().GammaRamp()->red[c.i], c.value)
            << "contrast " << c.contrast << " brightness " << c.brightness << " entry " << c.i;
    }
}

TEST_F(D3D9StateTest, GammaWordsWithoutDeviceAndGetGamma) {
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    State().ClearCalls();
    EXPECT_EQ(D3D9Driver.SetGamma(0.0f, 1.0f, 1.0f), 1);
    EXPECT_EQ(State().CountOf("SetGammaRamp"), 0u);
    float gamma = 0.0f;
    EXPECT_EQ(D3D9Driver.GetGamma(&gamma), 1);
    // GetGamma answers 1.0 although 0.0 was just passed to SetGamma, so it does not hand back the
    // last argument.
    EXPECT_EQ(gamma, 1.0f);
}

// --- pass state and pass constants

TEST_F(D3D9StateTest, PassStateOutsideTheTableAnswersZeroAndChangesNothing) {
    // Valid passes are 0 to 5 and valid indexes 0 to 3. The pairs step just outside on each side,
    // and {6, 3} checks that the pass is also tested for the index that sets the alpha reference.
    const std::pair<std::int32_t, std::int32_t> bad[] = {{6, 0}, {0, 4}, {-1, 1}, {2, -1}, {6, 3}};
    for (const auto& [pass, index] : bad) {
        EXPECT_EQ(D3D9Driver.SetPassState(pass, index, 200), 0) << pass << "," << index;
    }
    EXPECT_TRUE(State().Calls().empty());
    // SetUp cleared the table, so a non-zero entry could only come from one of the rejected
    // writes.
    for (int pass = 0; pass < D3D9_PassCount; ++pass)
        for (int index = 0; index < D3D9_PassStateCount; ++index) EXPECT_EQ(D3D9_PassState(pass, index), 0);
}

TEST_F(D3D9StateTest, PassStateIndexesForEveryPass) {
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<float> block = {0, 0, 0, 0, 1, 1, 1, 1, 26, 26, 1, 1};
    for (int pass = 0; pass < D3D9_PassCount; ++pass) {
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE("pass " + std::to_string(pass) + " index " + std::to_string(index));
            // Writes 9.0 into registers 0 to 19 directly on the device, so any register the pass
            // constants leave alone can be recognised afterwards.
            Device().SetVertexShaderConstantF(0, std::vector<float>(80, 9.0f).data(), 20);
            State().ClearCalls();
            // Gives a different value for each pass and index, such as 0x1242 for pass 4, index 2,
            // so a write to the wrong slot would be noticed.
            const std::int32_t value = 0x1200 + pass * 16 + index;
            EXPECT_EQ(D3D9Driver.SetPassState(pass, index, value), 1);
            // Index 3 goes to the alpha reference and sends no vertex constants. Only the low byte
            // counts: pass 2 gives 0x1223, so the state becomes 0x23.
            if (index == 3) {
                EXPECT_EQ(Rs(D3DRS_ALPHAREF), DWORD(value & 0xFF));
                EXPECT_EQ(State().CountOf("SetVertexShaderConstantF"), 0u);
                continue;
            }
            EXPECT_EQ(D3D9_PassState(pass, index), value);
            EXPECT_EQ(State().CountOf("SetRenderState"), 0u);
            // Pass 3 alone has its second component negated; the other blocks are the same for all
            // passes.
            EXPECT_EQ(VertexRegisters(0, 1), (std::vector<float>{0, pass == 3 ? -1.0f : 1.0f, 0, 0}));
            EXPECT_EQ(VertexRegisters(3, 3), block);
            EXPECT_EQ(VertexRegisters(16, 4), identity);
            // Registers the pass constants leave to others stay as they were.
            EXPECT_EQ(VertexRegisters(1, 2), std::vector<float>(8, 9.0f));
            EXPECT_EQ(VertexRegisters(6, 10), std::vector<float>(40, 9.0f));
        }
    }
    // Values are kept per pass and index.
    EXPECT_EQ(D3D9_PassState(4, 2), 0x1200 + 4 * 16 + 2);
    EXPECT_EQ(D3D9_PassState(1, 0), 0x1200 + 16);
}

TEST_F(D3D9StateTest, PassConstantsNeedAPassAndADevice) {
    EXPECT_FALSE(Kv::DirectX9::D3D9_SetPassConstants(6));
    EXPECT_FALSE(Kv::DirectX9::D3D9_SetPassConstants(-1));
    EXPECT_EQ(State().CountOf("SetVertexShaderConstantF"), 0u);
    // 5 is the last valid pass, so together with the 6 above it fixes the upper limit.
    EXPECT_TRUE(Kv::DirectX9::D3D9_SetPassConstants(5));
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    EXPECT_FALSE(Kv::DirectX9::D3D9_SetPassConstants(0));
    // Without a device the table still takes the value.
    EXPECT_EQ(D3D9_SetPassState(0, 1, 1), 1);
    EXPECT_EQ(D3D9_PassState(0, 1), 1);
}

// Compares the function pointers themselves, so calls made through D3D9Driver in the other tests
// reach the same functions as the direct calls.
TEST_F(D3D9StateTest, StateWordsAreInTheRecord) {
    EXPECT_EQ(D3D9Driver.SetGamma, &D3D9_SetGamma);
    EXPECT_EQ(D3D9Driver.SetFog, &D3D9_SetFog);
    EXPECT_EQ(D3D9Driver.SetPassState, &D3D9_SetPassState);
}

}  // namespace
