// For tests that start the engine manager on the real device: a game folder of its own
// as the base folder (with the shader noise file the engine reads), fresh settings, a
// zeroed host context and a window of the test's class. Everything goes back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/paths.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/engine.h"
#include "host/configfile.h"
#include "host/hostcontext.h"
#include "platform/win32/window.h"
#include "tests/support/logfolder.h"

namespace testsupport {

class ManagerWindowTest : public ::testing::Test {
protected:
    ManagerWindowTest(const char* windowClass, int width, int height, WNDPROC procedure = DefWindowProcA)
        : class_(windowClass), width_(width), height_(height), procedure_(procedure) {}

    void SetUp() override {
        oldBase_ = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        ResetConfigFile();
        std::memset(&context_, 0, sizeof(context_));
        // The shader textures are the driver's business, not these tests'.
        savedShaderWord_ = D3D9Driver.LoadShaderTextures;
        D3D9Driver.LoadShaderTextures = [](std::int32_t, const void*, std::int32_t) -> std::int32_t { return 1; };
        testfiles::WriteFile(logs_ / "gfx/shader/noisevolume.dds", "noise");

        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure_;
        windowClass.lpszClassName = class_;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = NewWindow();
        ASSERT_NE(window_, nullptr);
    }
    // Derived fixtures let go of their manager first.
    void TearDown() override {
        D3D9Driver.LoadShaderTextures = savedShaderWord_;
        D3D9Driver.TriangleHook = nullptr;
        D3D9_Shutdown();
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        UnregisterClassA(class_, nullptr);
        ResetConfigFile();
        SetBaseFolder(oldBase_.string());
    }

    // The name of the first display the engine lists, for a settings file that starts
    // without the dialog; empty (with a test failure) when there is none.
    static std::string FirstDisplay() {
        kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
        EXPECT_NE(engine, nullptr);
        if (!engine) return {};
        const kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(kvEngine_GetDriverSystem(engine), nullptr);
        EXPECT_NE(first, nullptr);
        const std::string name = first ? first->Name : "";
        kvEngine_Free(engine);
        return name;
    }

    HWND NewWindow() {
        return CreateWindowExA(0, class_, "Kelvara", WS_POPUP | WS_VISIBLE, 0, 0, width_, height_, nullptr, nullptr,
                               nullptr, nullptr);
    }

    testfiles::LogFolder logs_;
    HOSTCONTEXT context_;
    HWND window_ = nullptr;

private:
    const char* class_;
    int width_, height_;
    WNDPROC procedure_;
    std::filesystem::path oldBase_;
    std::int32_t (*savedShaderWord_)(std::int32_t, const void*, std::int32_t) = nullptr;
};

}  // namespace testsupport
