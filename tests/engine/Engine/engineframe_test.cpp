#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9system.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace {

bool ErrorLogHolds(const std::string& text) {
    const kvErrorLog& log = kvErrorLog_Get();
    const int kept = std::min(log.count, log.capacity);
    for (int i = 0; i < kept; ++i)
        if (std::strstr(log.entries[i].text, text.c_str())) return true;
    return false;
}

// --- creation

struct VersionCase {
    std::uint32_t version;
    const char* message;  // null: created
};

TEST(EngineCreateTest, OnlyTheSupportedVersionCreatesAnEngine) {
    testfiles::LogFolder logs;
    const VersionCase cases[] = {
        {0x10002, "Kv Engine does not support the old version!"},
        {0x10004, "Kv Engine is older than application; aborting!"},
        {0x20003, "Kv Engine has wrong major version!"},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(kvEngine_Create(nullptr, "KELVARA", ".\\", c.version), nullptr) << std::hex << c.version;
        EXPECT_TRUE(ErrorLogHolds(c.message)) << c.message;
    }
}

// --- the frame over a driver whose scene words the test controls

int g_beginCalls = 0;
int g_endCalls = 0;
bool g_beginAnswer = true;
bool g_endAnswer = true;
std::int32_t g_stateOnFailure = 1;  // the object layer's state after a failing word

bool BeginWord(std::int32_t, std::int32_t, std::int32_t) {
    ++g_beginCalls;
    if (!g_beginAnswer) Kv::DirectX9::GetSystem().setState(g_stateOnFailure);
    return g_beginAnswer;
}
std::int32_t EndWord() {
    ++g_endCalls;
    if (!g_endAnswer) Kv::DirectX9::GetSystem().setState(g_stateOnFailure);
    return g_endAnswer ? 1 : 0;
}

class EngineFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_beginCalls = g_endCalls = 0;
        g_beginAnswer = g_endAnswer = true;
        g_stateOnFailure = 1;
        driver_.BeginScene = BeginWord;
        driver_.EndScene = EndWord;
        driver_.System = &Kv::DirectX9::GetSystem();
        Kv::DirectX9::GetSystem().setState(1);
        ASSERT_TRUE(engine_.ok());
    }
    void TearDown() override { Kv::DirectX9::GetSystem().setState(0); }
    kvEngine* E() { return engine_.get(); }

    testfiles::LogFolder logs_;
    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
};

TEST_F(EngineFrameTest, BeginAndEndBracketOneScene) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(E()->InFrame, 1);
    EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));  // not idle
    EXPECT_EQ(g_beginCalls, 1);
    EXPECT_TRUE(kvEngine_EndFrame(E()));
    EXPECT_EQ(E()->InFrame, 0);
    EXPECT_EQ(g_endCalls, 1);
}

TEST_F(EngineFrameTest, RefusesToStartWithoutDriverOrWithAWorldButNoCamera) {
    EXPECT_FALSE(Engine::beginFrame(nullptr, nullptr, nullptr, 0.0f));
    auto* world = reinterpret_cast<kvWorld*>(std::uintptr_t{0x10});
    EXPECT_FALSE(Engine::beginFrame(E(), world, nullptr, 0.0f));
    E()->DriverActive = 0;
    EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(g_beginCalls, 0);
}

struct SceneFailureCase {
    bool atBegin;
    std::int32_t state;
    std::int32_t expectLost;
};

TEST_F(EngineFrameTest, AFailingSceneWordMarksTheDeviceLostOnlyInTheLostState) {
    const SceneFailureCase cases[] = {
        {true, 3, 1},
        {true, 4, 0},
        {false, 3, 1},
        {false, 1, 0},
    };
    for (const SceneFailureCase& c : cases) {
        E()->DeviceLost = 0;
        E()->InFrame = 0;
        Kv::DirectX9::GetSystem().setState(1);
        g_stateOnFailure = c.state;
        g_beginAnswer = !c.atBegin;
        g_endAnswer = c.atBegin;
        if (c.atBegin) {
            EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        } else {
            ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
            EXPECT_FALSE(kvEngine_EndFrame(E()));
        }
        EXPECT_EQ(kvEngine_IsDeviceLost(E()), c.expectLost) << c.atBegin << " " << c.state;
        EXPECT_EQ(E()->InFrame, 0);  // either way the engine is idle
    }
    // The next start after a loss clears the flag and tries again.
    g_beginAnswer = g_endAnswer = true;
    E()->DeviceLost = 1;
    EXPECT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(kvEngine_IsDeviceLost(E()), 0);
}

TEST_F(EngineFrameTest, EndingWithoutAnActiveDriverFails) {
    E()->DriverActive = 0;
    E()->InFrame = 1;
    EXPECT_FALSE(kvEngine_EndFrame(E()));
    EXPECT_EQ(E()->InFrame, 0);
    EXPECT_EQ(g_endCalls, 0);
}

TEST_F(EngineFrameTest, PrepAttachesChangedBitmapsBeforeTheScene) {
    E()->NeedsReattach = 1;
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(E()->NeedsReattach, 0);
    EXPECT_EQ(E()->BitmapsChanged, 0);
    EXPECT_TRUE(ErrorLogHolds("kvEngine_AttachAll:  kvEngine_AttachAll started."));
    kvEngine_EndFrame(E());
}

// --- the pulse table

TEST(EnginePulseTest, ValuesBounceBetween50And255In14Steps) {
    testsupport::TestEngine engine;
    kvEngine* e = engine.get();
    struct Case {
        std::int16_t start;
        std::int16_t direction;
        std::int16_t value;      // after one step
        std::int16_t newDirection;
    };
    const Case cases[] = {
        {50, 0, 50, 1},    // 36 is below 50: back up, rising
        {115, 0, 101, 0},
        {245, 1, 245, 0},  // 259 is above 255: back down, falling
        {240, 1, 254, 1},
        {63, 0, 63, 1},    // 49 < 50
    };
    for (const Case& c : cases) {
        e->Pulse[0][0] = c.start;
        e->PulseDirection[0][0] = c.direction;
        kvEngine_AdvancePulseTable(e);
        EXPECT_EQ(e->Pulse[0][0], c.value) << c.start;
        EXPECT_EQ(e->PulseDirection[0][0], c.newDirection) << c.start;
    }
    for (int step = 0; step < 100; ++step) {
        kvEngine_AdvancePulseTable(e);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 10; ++i) {
                ASSERT_GE(e->Pulse[row][i], 50);
                ASSERT_LE(e->Pulse[row][i], 255);
            }
    }
}

// --- the real device, headless: a frame begins, clears to the fog colour, ends

TEST(EngineFrameRealDeviceTest, AFrameClearsTheBackBufferAndPresents) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(engine, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->Name).rfind("(D3D9/0) ", 0), 0u) << first->Name;
    EXPECT_FALSE(first->Modes.empty());

    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, first, &mode, nullptr));
    EXPECT_EQ(engine->DriverActive, 1);
    EXPECT_FLOAT_EQ(engine->BitmapGamma, 1.0f);
    EXPECT_EQ(engine->TextureFormats[4].Available, 1);  // 2D surfaces

    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0x00C86432u);
    ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(engine));

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, 64, 48, pixels));
    ASSERT_EQ(pixels.size(), 64u * 48u);
    for (std::size_t i : {std::size_t{0}, std::size_t{64 * 24 + 32}, pixels.size() - 1}) {
        EXPECT_NEAR(int((pixels[i] >> 16) & 0xFF), 200, 2) << i;
        EXPECT_NEAR(int((pixels[i] >> 8) & 0xFF), 100, 2) << i;
        EXPECT_NEAR(int(pixels[i] & 0xFF), 50, 2) << i;
    }

    kvEngine_Free(engine);
    EXPECT_EQ(D3D9_DriverState, 0);
}

}  // namespace
