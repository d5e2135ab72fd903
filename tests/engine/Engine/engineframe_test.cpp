#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9system.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/sky.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "tests/engine/Engine/recordinglayer.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "tests/support/testactors.h"

namespace {

// Sets display settings for one test and puts the texts back after it.
class ScopedSettings {
public:
    // The old text is copied before the new one is written, which is what makes the restore
    // possible. A key that was not known yet is registered first. List a key once: a repeat would
    // save the value that the earlier entry had just set.
    ScopedSettings(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [key, value] : values) {
            Kv::IConfig* setting = GetConfigManager()->FindOrRegisterString(key);
            saved_[key] = *setting->GetValueText();
            setting->SetText(value);
        }
    }
    // Writes the saved texts back by key. A setting that the constructor registered stays
    // registered, with the text it had right after registration.
    ~ScopedSettings() {
        for (const auto& [key, value] : saved_) GetConfigManager()->Find(key)->SetText(value);
    }
    // Changes a setting in the middle of a test without saving the old text, so use it for keys
    // that a living ScopedSettings already holds. The result of the lookup is used directly, so
    // the key must exist.
    static void Set(const char* key, const char* value) { GetConfigManager()->Find(key)->SetText(value); }

private:
    std::map<std::string, std::string> saved_;
};

// Finds the text anywhere inside a logged line, so callers may pass just a part of the message.
bool ErrorLogHolds(const std::string& text) {
    const kvErrorLog& log = kvErrorLog_Get();
    // The count is capped by the capacity so that the loop stays inside the entries even when more
    // was counted than kept: with a count of 12 and a capacity of 10, entries 0 to 9 are searched.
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
    // Three version numbers that must be refused, with a different message for each kind of
    // mismatch. The accepted case is covered by the real-device tests further down, which create
    // the engine with kvEngine_Version.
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

// On a refusal the state is changed before returning, because the engine looks at it right after
// the failed call to tell a lost device from another failure. A successful call leaves the state
// alone.
bool BeginWord(std::int32_t, std::int32_t, std::int32_t) {
    ++g_beginCalls;
    if (!g_beginAnswer) Kv::DirectX9::GetSystem().setState(g_stateOnFailure);
    return g_beginAnswer;
}
// Same scheme as BeginWord, except that the answer is a number: 1 for success, 0 for failure.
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
        // The engine member was already built with the address of driver_ when SetUp runs, so it
        // has to see these words through that pointer. Setting them here, before the first frame,
        // is early enough.
        driver_.BeginScene = BeginWord;
        driver_.EndScene = EndWord;
        driver_.System = &Kv::DirectX9::GetSystem();
        Kv::DirectX9::GetSystem().setState(1);
        ASSERT_TRUE(engine_.ok());
    }
    void TearDown() override {
        kvEngine_ShutdownDriver(E());  // the frame's objects go with the driver
        Engine_ReleasePostProcess(E());
        // The system object comes from a global getter and outlives the fixture, so the state set
        // in SetUp is taken back here; otherwise it would carry over into later tests.
        Kv::DirectX9::GetSystem().setState(0);
    }
    kvEngine* E() { return engine_.get(); }

    testfiles::LogFolder logs_;
    testsupport::RecordingDriver driver_;
    // Declared after driver_ because it takes its address. Members are destroyed in reverse order,
    // so the engine goes first and the driver is still there while it does.
    testsupport::TestEngine engine_{&driver_};
};

TEST_F(EngineFrameTest, BeginAndEndBracketOneScene) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(E()->InFrame, 1);
    // InFrame is still 1, so this second start is refused before it reaches the driver; the begin
    // count of 1 below proves that.
    EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));  // not idle
    EXPECT_EQ(g_beginCalls, 1);
    EXPECT_TRUE(kvEngine_EndFrame(E()));
    EXPECT_EQ(E()->InFrame, 0);
    EXPECT_EQ(g_endCalls, 1);
}

TEST_F(EngineFrameTest, RefusesToStartWithoutDriverOrWithAWorldButNoCamera) {
    EXPECT_FALSE(Engine::beginFrame(nullptr, nullptr, nullptr, 0.0f));
    // An address that must not be read. The test passes only if the missing camera is noticed
    // before the world is looked at.
    auto* world = reinterpret_cast<kvWorld*>(std::uintptr_t{0x10});
    EXPECT_FALSE(Engine::beginFrame(E(), world, nullptr, 0.0f));
    E()->DriverActive = 0;
    EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    // Covers the three refusals above together: no engine, a world without a camera, and an
    // inactive driver all have to be caught before the driver's begin word.
    EXPECT_EQ(g_beginCalls, 0);
}

struct SceneFailureCase {
    bool atBegin;
    std::int32_t state;
    std::int32_t expectLost;
};

TEST_F(EngineFrameTest, AFailingSceneWordMarksTheDeviceLostOnlyInTheLostState) {
    // The failure alone does not mean a loss; the state left behind decides. In the first row
    // begin fails and leaves state 3, so the flag becomes 1. In the second it fails just the same
    // but leaves state 4, and the flag stays 0. The last two rows repeat this for the end word.
    const SceneFailureCase cases[] = {
        {true, 3, 1},
        {true, 4, 0},
        {false, 3, 1},
        {false, 1, 0},
    };
    for (const SceneFailureCase& c : cases) {
        // A failing row leaves its flag and state behind, so they are reset here to keep the rows
        // independent of their order.
        E()->DeviceLost = 0;
        E()->InFrame = 0;
        Kv::DirectX9::GetSystem().setState(1);
        g_stateOnFailure = c.state;
        // Exactly one of the two words fails per row. With atBegin true, begin answers false and
        // end answers true; with atBegin false it is the other way round, so that a frame can be
        // opened before its end fails.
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
    // The last row left the system in state 1, so here nothing but the flag says that the device
    // was lost.
    E()->DeviceLost = 1;
    EXPECT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    EXPECT_EQ(kvEngine_IsDeviceLost(E()), 0);
}

TEST_F(EngineFrameTest, EndingWithoutAnActiveDriverFails) {
    E()->DriverActive = 0;
    // The frame is marked open by hand. Ending must report failure and still return the engine to
    // idle, since a start is refused while InFrame is 1.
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
    // The cleared flags alone would not show that the work was done, so the log line is checked as
    // proof that the attach step really ran.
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
    // Direction 0 subtracts 14 and direction 1 adds 14. A step that would leave the range from 50
    // to 255 is not taken: the value stays where it is and the direction flips. The turning points
    // therefore depend on the start and need not be 50 or 255, as 63 and 245 show.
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
    // Long enough to pass both ends several times. Entry [0][0] comes out of the last case at 63
    // and rising: thirteen steps bring it to 245, the fourteenth turns it, and thirteen more bring
    // it back to 63. The whole table is checked after each step, not just this entry.
    for (int step = 0; step < 100; ++step) {
        kvEngine_AdvancePulseTable(e);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 10; ++i) {
                ASSERT_GE(e->Pulse[row][i], 50);
                ASSERT_LE(e->Pulse[row][i], 255);
            }
    }
}

// --- the frame over a recording object layer: scene texture, post-process, world render

std::vector<std::string> g_words;  // driver words called, in order
// Runs parallel to g_words: each word below pushes one entry to both lists, an empty one if it has
// no numbers, so that the same index gives a call and its values. A new word must do the same.
std::vector<std::vector<float>> g_wordValues;
bool g_layerBeginAnswer = true;
bool g_layerEndAnswer = true;
// The layer of the running test, reachable from the plain function words. It has to be set before
// a frame starts, because LayerBegin and LayerEnd write through it without a check, and it is
// cleared when the test ends.
testsupport::RecordingLayer* g_layer = nullptr;

bool LayerBegin(std::int32_t, std::int32_t, std::int32_t) {
    g_words.push_back("BeginScene");
    g_wordValues.push_back({});
    // The call is also entered in the layer's own list under the object name "driver". That puts
    // driver words and layer calls into one sequence, which is what lets IndexOf compare their
    // order.
    g_layer->calls.push_back({"driver", "BeginScene", {}, {}});
    // State 3 is the one that the engine treats as a lost device, as the scene failure cases above
    // show. It stays set until a test puts it back.
    if (!g_layerBeginAnswer) g_layer->State = 3;
    return g_layerBeginAnswer;
}
std::int32_t LayerEnd() {
    g_words.push_back("EndScene");
    g_wordValues.push_back({});
    g_layer->calls.push_back({"driver", "EndScene", {}, {}});
    if (!g_layerEndAnswer) g_layer->State = 3;
    return g_layerEndAnswer ? 1 : 0;
}
std::int32_t SetVectorWord(float x, float y, float z) {
    g_words.push_back("SetVector");
    g_wordValues.push_back({x, y, z});
    return 1;
}
std::int32_t SetMatrixWord(const float* m, std::int32_t which) {
    g_words.push_back("SetMatrix");
    // The matrix is copied, since the pointer belongs to the caller. The selector goes behind it,
    // so the recorded entry has 17 values with the selector at index 16.
    std::vector<float> values(m, m + 16);
    values.push_back(float(which));
    g_wordValues.push_back(values);
    return 1;
}
std::int32_t FlushBatchWord() {
    g_words.push_back("FlushBatch");
    g_wordValues.push_back({});
    return 1;
}
std::int32_t ScreenShotWord(const char* path) {
    g_words.push_back(std::string("ScreenShot ") + path);
    g_wordValues.push_back({});
    // Neither 0 nor 1, so a caller that reduced the driver's answer to true or false would be
    // noticed.
    return 7;
}

class EngineLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_words.clear();
        g_wordValues.clear();
        g_layerBeginAnswer = g_layerEndAnswer = true;
        g_layer = &layer_;
        driver_.BeginScene = LayerBegin;
        driver_.EndScene = LayerEnd;
        driver_.SetVector = SetVectorWord;
        driver_.SetMatrix = SetMatrixWord;
        driver_.FlushBatch = FlushBatchWord;
        driver_.System = &layer_;
        ASSERT_TRUE(engine_.ok());
        // Keeps the attach work out of the first begin, so that the recorded calls belong to the
        // frame itself. Tests that want that work set the flag again.
        E()->NeedsReattach = 0;
    }
    void TearDown() override {
        // The order matters: shutting down the driver releases the frame's objects through the
        // layer, so this comes first, while the layer and g_layer are still in place. The worlds
        // freed after it are those that a test did not hand to the engine.
        kvEngine_ShutdownDriver(E());
        Engine_ReleasePostProcess(E());
        for (kvWorld*& world : worlds_) kvWorld_Free(world);
        Ram_FreeAndNull(&camera_);
        g_layer = nullptr;
    }
    kvEngine* E() { return engine_.get(); }
    // The fixture owns the world and frees it in TearDown. A test that passes it to
    // kvEngine_AddWorld must take it out of worlds_, or it would be freed twice.
    kvWorld* AddWorld() {
        kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
        EXPECT_NE(world, nullptr);
        worlds_.push_back(world);
        return world;
    }
    // Created on first use and then shared by all calls within one test, so changes made to it
    // persist until the test ends.
    kvCamera* Camera() {
        if (!camera_) {
            // Both ends count, which makes the view 640 by 480. The projection test relies on this
            // width when it divides by half of it, 320.
            const kvRect view{0, 639, 0, 479};
            camera_ = kvCamera_Create(1.5f, &view);
        }
        return camera_;
    }
    int CountWord(const std::string& word) const {
        int n = 0;
        for (const std::string& w : g_words) n += w == word;
        return n;
    }
    // Index of the first layer call of that object and name, or -1.
    int IndexOf(const std::string& object, const std::string& call) const {
        for (std::size_t i = 0; i < layer_.calls.size(); ++i)
            if (layer_.calls[i].Object == object && layer_.calls[i].Call == call) return int(i);
        // -1 is smaller than a real index, so an EXPECT_LT with a missing call on its left side
        // would pass. Order checks need separate proof that the first call took place.
        return -1;
    }

    testfiles::LogFolder logs_;
    testsupport::RecordingLayer layer_;  // outlives what the engine made through it
    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    std::vector<kvWorld*> worlds_;
    kvCamera* camera_ = nullptr;
};

TEST_F(EngineLayerTest, EveryPassDrawsIntoOneSceneTextureMadeBeforeTheSceneBegins) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    const auto made = layer_.Of("layer", "createTexture");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].Values, (std::vector<float>{640, 480, 14, 1}));  // pass 0's size, RGBA16F, render target
    const std::string texture = made[0].Names[0];
    for (int i = 0; i < 6; ++i) {
        const auto targets = layer_.Of("pass" + std::to_string(i), "setRenderTarget");
        ASSERT_EQ(targets.size(), 1u) << i;
        EXPECT_EQ(targets[0].Names[0], texture) << i;
        EXPECT_EQ(targets[0].Values[0], 0.0f) << i;
    }
    // The scene begin clears pass 0's target, which must already be the texture.
    EXPECT_EQ(g_words, (std::vector<std::string>{"BeginScene"}));
    // The size checks in the loop above have already shown that pass0 got a target, so the index
    // on the left is a real one and not -1.
    EXPECT_LT(IndexOf("pass0", "setRenderTarget"), IndexOf("driver", "BeginScene"));
    ASSERT_TRUE(kvEngine_EndFrame(E()));

    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(E()));
    EXPECT_EQ(layer_.Count("createTexture"), 1);  // kept from frame to frame
    // The pass and the queue are made during the first end of a frame, the texture during the
    // first begin. After two full frames a count of 1 shows that the second frame reused them.
    EXPECT_EQ(layer_.Count("createRenderPass"), 1);
    EXPECT_EQ(layer_.Count("createRenderQueue"), 1);
}

TEST_F(EngineLayerTest, ThePostProcessDrawsTheSceneTextureOverTheBackBufferBeforeTheSceneEnds) {
    ScopedSettings display{{"engine.gamma", "1.3"}, {"engine.srgb", "true"}, {"engine.hdr", "0.75"}};
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    // The texture is made during begin, so its name has to be taken before the list is cleared.
    // The list is cleared so that what follows contains the calls of the end alone.
    const std::string texture = layer_.Of("layer", "createTexture")[0].Names[0];
    layer_.calls.clear();
    ASSERT_TRUE(kvEngine_EndFrame(E()));

    const auto passes = layer_.Of("layer", "createRenderPass");
    ASSERT_EQ(passes.size(), 1u);
    const std::string pp = passes[0].Names[0];
    const auto target = layer_.Of(pp, "setRenderTarget");
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].Names[0], "backbuffer");
    EXPECT_EQ(layer_.Of(pp, "setPipeline")[0].Values, (std::vector<float>{5}));
    const auto transforms = layer_.Of(pp, "setTransforms");
    ASSERT_EQ(transforms.size(), 1u);
    ASSERT_EQ(transforms[0].Values.size(), 48u);
    // Three 4x4 matrices in a row, all identity: i % 5 == 0 picks indices 0, 5, 10 and 15, the
    // diagonal. The quad below is already given in clip space, so its corners must pass through
    // unchanged.
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(transforms[0].Values[std::size_t(16 * m + i)], i % 5 == 0 ? 1.0f : 0.0f) << m << " " << i;
    const auto input = layer_.Of(pp, "setTexture");
    ASSERT_EQ(input.size(), 1u);
    EXPECT_EQ(input[0].Names[0], texture);
    EXPECT_EQ(input[0].Values[0], 0.0f);

    const auto constants = layer_.Of(pp, "setPixelConstant");
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_EQ(constants[0].Values[0], 4.0f);
    // The exponent is 1 / (2.2 * 1.3) = 0.3497, where the factor 2.2 comes in because sRGB is on.
    // The value after it is the HDR setting, passed on as it is.
    EXPECT_NEAR(constants[0].Values[1], 0.3497f, 1e-4);
    EXPECT_FLOAT_EQ(constants[0].Values[2], 0.75f);

    const std::string queue = layer_.Of("layer", "createRenderQueue")[0].Names[0];
    const auto added = layer_.Of(queue, "add");
    ASSERT_EQ(added.size(), 1u);
    // Six indices for two triangles sharing the edge 1-2, then four vertices of five numbers:
    // position x, y, z and texture u, v. The top left corner (-1, 1) gets (0, 0) and the bottom
    // right (1, -1) gets (1, 1), so the picture covers the whole target upright.
    EXPECT_EQ(added[0].Values, (std::vector<float>{0, 1, 2, 2, 1, 3,               //
                                                   -1, 1, 0, 0, 0, 1, 1, 0, 1, 0,  //
                                                   -1, -1, 0, 0, 1, 1, -1, 0, 1, 1}));
    // Flush of the 2D queue, then the pass: begin, the quad, end; the scene ends after it.
    const int flushed = IndexOf("layer", "flushPolyCache");
    const int begun = IndexOf(pp, "beginPass");
    const int locked = IndexOf(queue, "lock");
    const int drawn = IndexOf(queue, "flush");
    const int ended = IndexOf(pp, "endScene");
    // Anchors the chain of comparisons below. With this index at 0 or more and each later one
    // greater, none of them can be the -1 of a missing call.
    EXPECT_GE(flushed, 0);
    EXPECT_LT(flushed, begun);
    EXPECT_LT(begun, locked);
    EXPECT_LT(locked, drawn);
    EXPECT_LT(drawn, ended);
    EXPECT_LT(ended, IndexOf("driver", "EndScene"));
    // What is queued after the post-process (the on-screen text) goes onto the back buffer
    // unprocessed: the screen pass draws there for one flush, then into the scene again.
    std::vector<std::string> after;
    // Collects everything after the post-process pass in order, so that the comparison below also
    // fails on an extra call, not just on a missing one. The last entry shows the screen pass back
    // on the scene texture before the scene ends.
    for (std::size_t i = std::size_t(ended) + 1; i < layer_.calls.size(); ++i) {
        const testsupport::LayerCall& call = layer_.calls[i];
        after.push_back(call.Object + "." + call.Call + (call.Names.empty() ? "" : " " + call.Names[0]));
    }
    EXPECT_EQ(after, (std::vector<std::string>{"pass3.setRenderTarget backbuffer", "layer.flushPolyCache",
                                               "pass3.setRenderTarget " + texture, "driver.EndScene"}));
    EXPECT_EQ(E()->InFrame, 0);
}

struct GammaCase {
    const char* srgb;
    const char* gamma;
    float c0;
};

TEST_F(EngineLayerTest, TheGammaConstantFollowsTheSettingsEveryFrame) {
    ScopedSettings display{{"engine.gamma", "1.3"}, {"engine.srgb", "true"}, {"engine.hdr", "1"}};
    // The exponent is 1 / (f * gamma), with f = 2.2 when sRGB is on and 1 when it is off: 1 / 1.3
    // = 0.7692, and 1 / (2.2 * 0.5) = 0.9091. The rows share one engine, so a value read just once
    // at creation would fail from the second row on.
    const GammaCase cases[] = {
        {"true", "1.3", 0.3497f},
        {"false", "1.3", 0.7692f},
        {"false", "1.0", 1.0f},
        {"true", "0.5", 0.9091f},
    };
    for (const GammaCase& c : cases) {
        ScopedSettings::Set("engine.srgb", c.srgb);
        ScopedSettings::Set("engine.gamma", c.gamma);
        layer_.calls.clear();
        ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        ASSERT_TRUE(kvEngine_EndFrame(E()));
        const auto constants = layer_.Of("", "setPixelConstant");
        ASSERT_EQ(constants.size(), 1u) << c.srgb << " " << c.gamma;
        EXPECT_NEAR(constants[0].Values[1], c.c0, 1e-4) << c.srgb << " " << c.gamma;
        EXPECT_FLOAT_EQ(constants[0].Values[2], 1.0f);
    }
}

TEST(EngineLayerSizeTest, WithoutATargetSizeThePassesKeepTheirTargetsAndNothingIsPostProcessed) {
    testfiles::LogFolder logs;
    // A layer that reports a size of 0 by 0, for which no scene texture can be made. The passes
    // then keep the targets they have, and with no texture to read the post-process is left out as
    // well.
    testsupport::RecordingLayer layer(0, 0);
    g_layer = &layer;
    testsupport::RecordingDriver driver;
    driver.BeginScene = LayerBegin;
    driver.EndScene = LayerEnd;
    driver.System = &layer;
    testsupport::TestEngine engine(&driver);
    engine->NeedsReattach = 0;
    g_layerBeginAnswer = g_layerEndAnswer = true;
    ASSERT_TRUE(Engine::beginFrame(engine.get(), nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(engine.get()));
    EXPECT_EQ(layer.Count("createTexture"), 0);
    EXPECT_EQ(layer.Count("setRenderTarget"), 0);
    EXPECT_EQ(layer.Count("createRenderPass"), 0);
    EXPECT_EQ(layer.Count("flushPolyCache"), 1);  // the 2D queue still reaches the screen
    kvEngine_ShutdownDriver(engine.get());
    g_layer = nullptr;
}

TEST_F(EngineLayerTest, EndingWithoutADriverTouchesNoObjectOfTheLayer) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    layer_.calls.clear();
    // The driver goes inactive in the middle of a frame. The end must notice this before it builds
    // the post-process pass or flushes, so the call list stays empty while the engine still
    // becomes idle.
    E()->DriverActive = 0;
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvEngine_EndFrame(E()));
    EXPECT_TRUE(errors.Has("kvEngine_EndFrame:  no driver active."));
    EXPECT_TRUE(layer_.calls.empty()) << layer_.calls.size();
    EXPECT_EQ(E()->PostProcessPass, nullptr);
    EXPECT_EQ(E()->InFrame, 0);
    EXPECT_EQ(CountWord("EndScene"), 0);
    // Put back so that the shutdown in TearDown finds an active driver and can release the scene
    // texture that begin made.
    E()->DriverActive = 1;
}

TEST_F(EngineLayerTest, TheDriverShutdownReleasesTheFrameObjectsAndPointsThePassesBack) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(E()));
    // The objects are found again by their recorded names, which appear in the creation calls, so
    // the names are read before the list is cleared.
    const std::string texture = layer_.Of("layer", "createTexture")[0].Names[0];
    const std::string pp = layer_.Of("layer", "createRenderPass")[0].Names[0];
    const std::string queue = layer_.Of("layer", "createRenderQueue")[0].Names[0];
    layer_.calls.clear();
    ASSERT_TRUE(kvEngine_ShutdownDriver(E()));
    for (const std::string& object : {texture, pp, queue}) EXPECT_GE(IndexOf(object, "delete"), 0) << object;
    for (int i = 0; i < 6; ++i) {
        const std::string pass = "pass" + std::to_string(i);
        const auto targets = layer_.Of(pass, "setRenderTarget");
        ASSERT_EQ(targets.size(), 1u) << pass;
        EXPECT_EQ(targets[0].Names[0], "backbuffer") << pass;
        // The passes must let go of the texture before it is deleted, or they would be left
        // pointing at a released target.
        EXPECT_LT(IndexOf(pass, "setRenderTarget"), IndexOf(texture, "delete")) << pass;
    }
    EXPECT_EQ(E()->SceneTexture, nullptr);
    EXPECT_EQ(E()->DisplayGamma, nullptr);
}

TEST_F(EngineLayerTest, AWorldWithoutCameraFailsBeforeAnythingIsPrepared) {
    kvWorld* world = AddWorld();
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    worlds_.clear();  // the engine frees it
    // A begin that gets as far as preparing clears this flag, as the fixture without the layer
    // shows. Finding it still set afterwards proves that the refusal came earlier.
    E()->NeedsReattach = 1;
    EXPECT_FALSE(Engine::beginFrame(E(), world, nullptr, 0.0f));
    EXPECT_EQ(E()->NeedsReattach, 1);  // not prepared
    EXPECT_EQ(world->BitmapsChanged, 1);
    EXPECT_TRUE(layer_.calls.empty());
    EXPECT_TRUE(g_words.empty());
    EXPECT_EQ(E()->InFrame, 0);
}

TEST_F(EngineLayerTest, ACameraWithoutWorldOnlyBeginsTheScene) {
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, Camera(), 0.0f));
    EXPECT_EQ(g_words, (std::vector<std::string>{"BeginScene"}));
    EXPECT_EQ(E()->InFrame, 1);
    EXPECT_TRUE(kvEngine_EndFrame(E()));
}

struct LossCase {
    bool atEnd;
};

TEST_F(EngineLayerTest, ALossSetsTheFlagAndTheNextStartReleasesTheBuffersOnce) {
    kvWorld* world = AddWorld();
    kvWorld* terrainWorld = AddWorld();
    // The actor's body has a mesh on level 0 whose destruction the driver records.
    TestActorDef def;
    kvBody* body = def.Body();
    // Only its address matters, as the identity of a mesh. It and the counters are static so that
    // the lambda below can use them without a capture, which it needs in order to serve as a plain
    // function pointer.
    static int meshStandIn;
    body->Levels[0].Mesh = &meshStandIn;
    body->MeshEngine = E();
    static int meshDestroyed;
    // A static keeps its value when the test is repeated in the same process, so the counter is
    // reset by hand.
    meshDestroyed = 0;
    static int patchMesh;
    static int patchMeshDestroyed;
    patchMeshDestroyed = 0;
    driver_.SkinnedMesh_Destroy = [](void* mesh) {
        // The comparison adds 1 for this mesh and 0 for others, so unrelated meshes do not disturb
        // the count.
        meshDestroyed += mesh == &meshStandIn;
        patchMeshDestroyed += mesh == &patchMesh;
    };
    kvActor* actor = TestActor_Create(def.Def());
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(kvWorld_AddActor(world, actor, 0, 0));
    // A terrain with one uploaded patch mesh: the loss lets it go.
    kvTerrain_QuadTree tree{};
    tree.Patches.resize(1);
    tree.PatchGPU.push_back(kvTerrain_PatchGPU{&patchMesh, 1, 0});
    kvTerrain terrain{};
    terrain.Engine = E();
    terrain.World = terrainWorld;
    terrain.QuadTree = &tree;
    terrainWorld->UsesTerrain = 1;
    terrainWorld->Terrain = &terrain;
    ASSERT_TRUE(kvEngine_AddWorld(E(), world));
    ASSERT_TRUE(kvEngine_AddWorld(E(), terrainWorld));
    worlds_.clear();

    for (const LossCase c : {LossCase{false}, LossCase{true}}) {
        ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));  // no loss: nothing released
        ASSERT_TRUE(kvEngine_EndFrame(E()));
        const std::int32_t sky = Sky_ReleaseCount();
        // The release in the previous round set the mesh pointers to null, so both are put back
        // before each loss. The counters are compared with the values noted here, because they
        // keep growing from round to round.
        body->Levels[0].Mesh = &meshStandIn;
        const int actorReleases = meshDestroyed;
        const int terrainReleases = patchMeshDestroyed;
        tree.PatchGPU[0] = kvTerrain_PatchGPU{&patchMesh, 1, 0};

        if (c.atEnd) {
            ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
            g_layerEndAnswer = false;
            EXPECT_FALSE(kvEngine_EndFrame(E()));
        } else {
            g_layerBeginAnswer = false;
            EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        }
        EXPECT_EQ(kvEngine_IsDeviceLost(E()), 1) << c.atEnd;
        EXPECT_EQ(E()->InFrame, 0);
        // A loss only sets the flag. The buffers are released by the next begin, and this
        // unchanged count pins down that split.
        EXPECT_EQ(Sky_ReleaseCount(), sky);  // nothing released at the loss itself

        g_layerBeginAnswer = g_layerEndAnswer = true;
        layer_.State = 1;
        ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        EXPECT_EQ(kvEngine_IsDeviceLost(E()), 0);
        ASSERT_TRUE(kvEngine_EndFrame(E()));
        // A second frame after the recovery. The totals below may still have grown by just 1,
        // which shows that the release is not repeated once the flag is cleared.
        ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        ASSERT_TRUE(kvEngine_EndFrame(E()));
        EXPECT_EQ(Sky_ReleaseCount(), sky + 1) << c.atEnd;
        EXPECT_EQ(meshDestroyed, actorReleases + 1) << c.atEnd;
        EXPECT_EQ(body->Levels[0].Mesh, nullptr) << c.atEnd;
        EXPECT_EQ(patchMeshDestroyed, terrainReleases + 1) << c.atEnd;
        EXPECT_EQ(tree.PatchGPU[0].Mesh, nullptr) << c.atEnd;
        EXPECT_EQ(tree.PatchGPU[0].Uploaded, 0) << c.atEnd;
    }
    body->Levels[0].Mesh = nullptr;
    // The engine holds this world until TearDown, so the actor has to leave it before it is
    // destroyed.
    kvWorld_RemoveActor(world, actor);
    kvActor_Destroy(&actor);
}

TEST_F(EngineLayerTest, WhileTheDeviceStaysLostEveryStartFails) {
    g_layerBeginAnswer = false;
    for (int i = 0; i < 3; ++i) {
        // A failed start leaves the engine idle, so the next one gets to the driver again instead
        // of being refused as already in a frame. Three attempts therefore give three begin calls,
        // even though the layer stays in state 3.
        EXPECT_FALSE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
        EXPECT_EQ(kvEngine_IsDeviceLost(E()), 1);
    }
    EXPECT_EQ(CountWord("BeginScene"), 3);
    EXPECT_EQ(CountWord("EndScene"), 0);
}

// The view matrix of a camera at P looking along F with up U and left L.
TEST_F(EngineLayerTest, RenderingAWorldSetsTheProjectionVectorAndTheViewMatrix) {
    kvWorld* world = AddWorld();
    kvCamera* camera = Camera();
    kvTransform placed{};
    kvTransform_SetRotationY(&placed, 0.5f);
    placed.Translation = {10.0f, 20.0f, -30.0f};
    ASSERT_TRUE(kvCamera_SetTransform(camera, &placed));
    // This scale and the model transform are leftovers on purpose: rendering has to bring the
    // scale back to 1 and switch model space off, which is checked after the loop.
    kvCamera_SetZScale(camera, 3.0f);
    kvCamera_SetModelTransform(camera, &placed);

    struct FogCase {
        float fogEnd;
        float far;
    };
    // A fog end of -1 leaves the far distance at 30000, while 2100 replaces it. The second vector
    // value is 0.65 of that distance: 19500 in the first case and 1365 in the second.
    for (const FogCase c : {FogCase{-1.0f, 30000.0f}, FogCase{2100.0f, 2100.0f}}) {
        g_words.clear();
        g_wordValues.clear();
        kvEngine_SetCurrentFogEnd(c.fogEnd);
        ASSERT_TRUE(Engine_RenderWorld(E(), world, camera, 1.0f));
        ASSERT_GE(g_words.size(), 2u);
        EXPECT_EQ(g_words[0], "SetVector");
        EXPECT_FLOAT_EQ(g_wordValues[0][0], kvCamera_GetProjectionScale(camera) / 320.0f);
        EXPECT_FLOAT_EQ(g_wordValues[0][1], c.far * 0.65f);
        EXPECT_FLOAT_EQ(g_wordValues[0][2], 1.0f);
    }
    // The fog end is set without naming an engine, so it would outlast this test if it were not
    // put back.
    kvEngine_SetCurrentFogEnd(-1.0f);
    EXPECT_FLOAT_EQ(camera->ZScale, 1.0f);
    EXPECT_EQ(camera->ModelSpace, 0);  // a world outside terrain is drawn in world space

    ASSERT_EQ(g_words[1], "SetMatrix");
    const std::vector<float>& m = g_wordValues[1];
    EXPECT_EQ(m[16], 2.0f);
    kvVector3 l, u, f;
    kvTransform_GetLeft(&placed, &l);
    kvTransform_GetUp(&placed, &u);
    kvTransform_GetForward(&placed, &f);
    const kvVector3 p = placed.Translation;
    // The camera's axes stand in the columns, with left negated to give right. The fourth row
    // holds the camera position projected onto those axes with opposite sign, which moves the
    // camera to the origin; since left is negated, its product appears with a plus. The third of
    // these values has a further 1 taken off.
    const float expected[16] = {-l.X, u.X, f.X, 0, -l.Y, u.Y, f.Y, 0, -l.Z, u.Z, f.Z, 0,
                                kvVector3_DotProduct(&l, &p), -kvVector3_DotProduct(&u, &p),
                                -kvVector3_DotProduct(&f, &p) - 1.0f, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[std::size_t(i)], expected[i], 1e-3) << i;
    // A stand-alone world ends with its sorted polygons drawn and the batch flushed.
    EXPECT_EQ(g_words.back(), "FlushBatch");
}

TEST_F(EngineLayerTest, OnlyAStandAloneWorldFlushesTheBatch) {
    kvWorld* world = AddWorld();
    kvWorld* outer = AddWorld();
    kvTerrain terrain{};
    terrain.World = outer;
    struct Case {
        std::int32_t usesTerrain;
        kvTerrain* terrain;
        int flushes;
    };
    // A stand-alone world's sky box flushes four times (camera, two layers, its end) before
    // the frame's own flush; the world pass flushes once before its leaves' polygons.
    const Case cases[] = {
        {0, nullptr, 4 + 1 + 1},   // a plain world
        {1, &terrain, 4 + 1 + 1},  // a terrain world
        {0, &terrain, 1},          // a world placed inside a terrain: the terrain finishes the frame
    };
    for (const Case& c : cases) {
        world->UsesTerrain = c.usesTerrain;
        world->Terrain = c.terrain;
        // The words are cleared for each row because the same world is drawn three times and the
        // flushes are counted per render.
        g_words.clear();
        ASSERT_TRUE(Engine_RenderWorld(E(), world, Camera(), 0.0f));
        EXPECT_EQ(CountWord("FlushBatch"), c.flushes) << c.usesTerrain << " " << (c.terrain != nullptr);
    }
    // The terrain lives on this function's stack, while the world is freed later in TearDown, so
    // the link is cut before the terrain goes away.
    world->Terrain = nullptr;
}

TEST_F(EngineLayerTest, RenderingWithoutWorldOrCameraFails) {
    kvWorld* world = AddWorld();  // its creation traces its stages
    testsupport::EngineErrors errors;
    EXPECT_FALSE(Engine_RenderWorld(E(), nullptr, Camera(), 0.0f));
    EXPECT_FALSE(Engine_RenderWorld(E(), world, nullptr, 0.0f));
    // One error for each refused call. The log is watched only after the world has been created,
    // so that the entries from its creation are not counted.
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_TRUE(g_words.empty());
}

TEST_F(EngineLayerTest, AFrameWithWorldAndCameraRendersTheWorldAfterTheSceneBegins) {
    kvWorld* world = AddWorld();
    ASSERT_TRUE(Engine::beginFrame(E(), world, Camera(), 0.0f));
    ASSERT_GE(g_words.size(), 3u);
    EXPECT_EQ(g_words[0], "BeginScene");
    EXPECT_EQ(g_words[1], "SetVector");
    EXPECT_EQ(g_words.back(), "FlushBatch");
    EXPECT_TRUE(kvEngine_EndFrame(E()));
}

// --- 2D polygons and the screenshot

struct PolyFlagCase {
    std::uint32_t engine;
    std::uint32_t driver;
};

TEST(EngineDrawPolyTest, EngineFlagsBecomeDriverFlags) {
    // The flags are translated bit by bit, and those with a result of 0 are dropped. The last row
    // combines three: 0x203 is 0x200, 0x2 and 0x1, which become 0x1, 0x4 and 0x8, together 0xD.
    const PolyFlagCase cases[] = {
        {0x1, 0x8},     {0x2, 0x4},         {0x4, 0},           {0x8, 0x2},         {0x10, 0x10},
        {0x20, 0x20},   {0x40, 0x40},       {0x80, 0x80},       {0x100, 0x200},     {0x200, 0x1},
        {0x400, 0},     {0x8000, 0},        {0x10000, 0x10000}, {0x20000, 0x20000}, {0x40000, 0x40000},
        {0x80000, 0x80000}, {0x100000, 0}, {0x203, 0xD},
    };
    for (const PolyFlagCase& c : cases) EXPECT_EQ(kvEngine_DriverPolyFlags(c.engine), c.driver) << std::hex << c.engine;
}

TEST(EngineDrawPolyTest, ABitmapPicksTheTexturedWordWithItsHandle) {
    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine(&driver);
    ASSERT_TRUE(engine.ok());
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
    ASSERT_TRUE(kvEngine_AddBitmap(engine.get(), bitmap, 1));
    // The bitmap gets its driver handle when the engine is prepared, so this has to come before
    // the handle is checked and used for drawing.
    ASSERT_TRUE(kvEngine_Prep(engine.get()));
    ASSERT_NE(kvBitmap_GetTHandle(bitmap), nullptr);
    const float vertices[3][10] = {{0, 0, 1, 0, 0, 255, 255, 255, 255, 0},
                                   {10, 0, 1, 1, 0, 255, 255, 255, 255, 0},
                                   {0, 10, 1, 0, 1, 255, 255, 255, 255, 0}};
    // With a bitmap the textured word is called, without one the plain one. The flags follow the
    // table above: 0x201 becomes 0x1 and 0x8, so 0x9, and 0x8 becomes 0x2.
    kvEngine_DrawPoly(engine.get(), vertices, nullptr, 3, bitmap, 0x201);
    kvEngine_DrawPoly(engine.get(), vertices, nullptr, 3, nullptr, 0x8);
    ASSERT_EQ(driver.ScreenPolygons().size(), 2u);
    EXPECT_TRUE(driver.ScreenPolygons()[0].Textured);
    EXPECT_EQ(driver.ScreenPolygons()[0].Texture, driver.HandleId(kvBitmap_GetTHandle(bitmap)));
    EXPECT_EQ(driver.ScreenPolygons()[0].Flags, 0x9u);
    EXPECT_FALSE(driver.ScreenPolygons()[1].Textured);
    EXPECT_EQ(driver.ScreenPolygons()[1].Flags, 0x2u);
    EXPECT_EQ(driver.ScreenPolygons()[1].Vertices.size(), 3u);
    kvEngine_ShutdownDriver(engine.get());
    // Adding the bitmap to the engine did not hand over the test's own reference, so it is
    // released here, after the driver has been shut down.
    kvBitmap_Destroy(&bitmap);
}

TEST(EngineScreenshotTest, HandsThePathToTheDriverAndAnswersItsResult) {
    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine(&driver);
    EXPECT_EQ(kvEngine_SaveScreenshot(engine.get(), ".\\shots\\shot0001.jpg"), 0);  // no word
    g_words.clear();
    driver.ScreenShot = ScreenShotWord;
    EXPECT_EQ(kvEngine_SaveScreenshot(engine.get(), ".\\shots\\shot0001.jpg"), 7);
    EXPECT_EQ(g_words, (std::vector<std::string>{"ScreenShot .\\shots\\shot0001.jpg"}));
    EXPECT_EQ(kvEngine_SaveScreenshot(nullptr, "x.jpg"), 0);
}

// --- the real device, headless: a frame begins, clears to the fog colour, ends

TEST(EngineFrameRealDeviceTest, AFrameClearsTheBackBufferAndPresents) {
    testfiles::GameLogFolder logs;
    // A post-process that changes nothing: power 1, no tone mapping.
    ScopedSettings display{{"engine.gamma", "1.0"}, {"engine.srgb", "false"}, {"engine.hdr", "0"}};
    D3D9_GpuLog();
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(engine, nullptr);
    ASSERT_NE(first, nullptr);
    // rfind with position 0 can match only at the start, so this checks the prefix of the name.
    EXPECT_EQ(std::string(first->Name).rfind("(D3D9/0) ", 0), 0u) << first->Name;
    EXPECT_FALSE(first->Modes.empty());

    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, first, &mode, nullptr));
    EXPECT_EQ(engine->DriverActive, 1);
    EXPECT_FLOAT_EQ(engine->BitmapGamma, 1.0f);
    EXPECT_EQ(engine->TextureFormats[4].Available, 1);  // 2D surfaces

    // The scene begin clears to the fog colour. Its bytes 0xC8, 0x64 and 0x32 are the 200, 100 and
    // 50 expected below, and three different values would also reveal swapped channels.
    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0x00C86432u);
    ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(engine));

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, 64, 48, pixels));
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // The first pixel, one in the middle (row 24, column 32) and the last, so that a clear or a
    // quad covering only part of the buffer would show.
    for (std::size_t i : {std::size_t{0}, std::size_t{64 * 24 + 32}, pixels.size() - 1}) {
        EXPECT_NEAR(int((pixels[i] >> 16) & 0xFF), 200, 2) << i;
        EXPECT_NEAR(int((pixels[i] >> 8) & 0xFF), 100, 2) << i;
        EXPECT_NEAR(int(pixels[i] & 0xFF), 50, 2) << i;
    }

    kvEngine_Free(engine);
    // There is no separate shutdown call in this test: freeing the engine must also take the
    // driver down.
    EXPECT_EQ(D3D9_DriverState, 0);
}

// The scene texture cleared to a grey reaches the back buffer through the post-process:
// brighter with a higher gamma, darker with a lower one, toned down by the HDR value.
struct DisplayCase {
    const char* gamma;
    const char* srgb;
    const char* hdr;
};

TEST(EngineFrameRealDeviceTest, TheSceneReachesTheBackBufferThroughTheDisplayGamma) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    ScopedSettings display{{"engine.gamma", "1.0"}, {"engine.srgb", "false"}, {"engine.hdr", "0"}};
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvEngine_EnableStatistics(engine, 0);  // the statistics lines would cover the picture
    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, kvDriverSystem_GetNextDriver(engine, nullptr), &mode, nullptr));
    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0x00808080u);

    const float grey = 128.0f / 255.0f;  // its luminance is the same
    const DisplayCase cases[] = {
        {"1.0", "false", "0"},  // the first frame: the scene begin already cleared the texture
        {"2.0", "false", "0"},
        {"0.5", "false", "0"},
        {"1.3", "true", "0"},
        {"1.0", "false", "1"},
    };
    std::vector<int> shown;
    // One engine serves all rows, so each change of the settings has to reach the picture with the
    // next frame.
    for (const DisplayCase& c : cases) {
        ScopedSettings::Set("engine.gamma", c.gamma);
        ScopedSettings::Set("engine.srgb", c.srgb);
        ScopedSettings::Set("engine.hdr", c.hdr);
        ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
        ASSERT_TRUE(kvEngine_EndFrame(engine));
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, 64, 48, pixels));
        // The same formula as the shader's constants, worked out independently: tone mapping x /
        // (1 + x * hdr) first, then the exponent. For gamma 2 this gives 0.502 to the power 0.5 =
        // 0.709, shown as 181; for gamma 0.5 it is 0.502 squared = 0.252, shown as 64.
        const float power = 1.0f / ((std::string(c.srgb) == "true" ? 2.2f : 1.0f) * std::stof(c.gamma));
        const int expected = int(std::lround(255.0f * std::pow(grey / (1.0f + grey * std::stof(c.hdr)), power)));
        for (std::size_t i : {std::size_t{0}, std::size_t{64 * 24 + 32}, pixels.size() - 1})
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int((pixels[i] >> shift) & 0xFF), expected, 2)
                    << c.gamma << " " << c.srgb << " " << c.hdr << " pixel " << i << " shift " << shift;
        shown.push_back(int((pixels[0] >> 8) & 0xFF));
    }
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_NEAR(shown[0], 128, 2);
    EXPECT_GT(shown[1], shown[0] + 40);  // gamma 2: brighter
    EXPECT_LT(shown[2], shown[0] - 40);  // gamma 0.5: darker
    EXPECT_NEAR(shown[3], 200, 2);       // sRGB at 1.3: power 0.3497
    EXPECT_NEAR(shown[4], 85, 2);        // tone mapped: 0.502 / 1.502

    kvEngine_Free(engine);
    EXPECT_EQ(D3D9_DriverState, 0);
}

// A rectangle drawn into the scene keeps its edges on the back buffer: the post-process
// reads the scene texel for texel, whatever filter the polygons left on the sampler.
TEST(EngineFrameRealDeviceTest, EdgesStaySharpThroughThePostProcess) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    // The display values leave colours unchanged, so a grey pixel at an edge can come only from
    // filtering. The anisotropic setting makes the polygons ask for a filter other than plain
    // point sampling.
    ScopedSettings display{{"engine.gamma", "1.0"}, {"engine.srgb", "false"}, {"engine.hdr", "0"},
                           {"engine.emi", "1"},     {"engine.texfil", "anisotropic16"}};
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvEngine_EnableStatistics(engine, 0);  // the statistics lines would cover the picture
    DRV_ModeInfo mode{64, 48, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, kvDriverSystem_GetNextDriver(engine, nullptr), &mode, nullptr));
    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0);
    // The second frame starts with the device states that the first one left behind, so a sampler
    // setting that leaks from one frame into the next would show up there.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
        const float quad[4][10] = {{10, 10, 0, 0, 0, 255, 255, 255, 255, 0}, {20, 10, 0, 0, 0, 255, 255, 255, 255, 0},
                                   {20, 20, 0, 0, 0, 255, 255, 255, 255, 0}, {10, 20, 0, 0, 0, 255, 255, 255, 255, 0}};
        kvEngine_DrawPoly(engine, quad, nullptr, 4, nullptr, 0x208);  // opaque, without depth
        ASSERT_TRUE(kvEngine_EndFrame(engine));
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, 64, 48, pixels));
        // Looks two pixels beyond the square on each side, so both a blurred edge and a shift by
        // one pixel are caught.
        for (int y = 8; y < 22; ++y)
            for (int x = 8; x < 22; ++x) {
                // The right and bottom edges do not belong to the square: pixels 10 to 19 are
                // white and pixel 20 is already black.
                const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
                EXPECT_NEAR(int((pixels[std::size_t(y * 64 + x)] >> 8) & 0xFF), inside ? 255 : 0, 2)
                    << "frame " << frame << " at " << x << "," << y;
            }
    }
    kvEngine_Free(engine);
}

}  // namespace
