// A fixture for driver tests that need the whole driver: started on the recording
// device at 800 x 600 and inside a scene, with the gpu log on at INFO into a game-log
// folder of its own. Texture handles made through Texture() go with the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace testsupport {

class StartedDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        fake_.emplace();
        mode_ = DRV_ModeInfo{800, 600, 60, 0, 0, 0};
        DRV_InitInfo info{};
        info.Mode = &mode_;
        info.Window = reinterpret_cast<void*>(std::uintptr_t{0x1234});
        ASSERT_EQ(D3D9_DrvInit(&info), 1);
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    }
    // Derived fixtures release their own objects first, then call this.
    void TearDown() override {
        for (DRV_THandle* h : handles_) D3D9_THandle_Destroy(h);
        handles_.clear();
        D3D9_Shutdown();
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    FakeD3DState& State() { return fake_->State(); }
    RecordingDevice& Device() { return *State().Device(); }

    // A square texture in the driver's 32-bit format without alpha.
    DRV_THandle* Texture(int size = 16) {
        DRV_PixelFormat format{kvPixelFormat_XRGB32, 0x2};
        DRV_THandle* h = D3D9_THandle_Create(size, size, 1, &format);
        EXPECT_NE(h, nullptr);
        if (h) handles_.push_back(h);
        return h;
    }
    std::uint64_t Id(const DRV_THandle* h) { return FakeObjectId(h->texture->texture); }
    std::uint64_t WhiteId() { return FakeObjectId(Kv::DirectX9::DummyTexture_White()->texture); }

    // True when some game-log line holds the text.
    bool Logged(const std::string& text) {
        for (const std::string& line : logs_.LevelMessages())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
    DRV_ModeInfo mode_{};
    std::vector<DRV_THandle*> handles_;  // destroyed with the test
};

}  // namespace testsupport
