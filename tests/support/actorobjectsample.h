// The actor object tests' world: the sample installation with effects on, its real engine
// manager (headless), texture and actor resource managers from the installed index files,
// a recording console and the world manager of the sample world. The models are the
// walking figure of section PLAYER (3): 1 "male" and 2 "female", both with the motions
// "idle" (3 s) and "walk" (1 s).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/body.h"
#include "engine/Actor/pose.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/quat.h"
#include "engine/World/world.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"

namespace actorobjectsample {

constexpr WORD Player = 3;  // the models' section
constexpr WORD Male = 1;
constexpr WORD Female = 2;
constexpr WORD Free = 0;  // index 0 and 1: the box, without motions

class ActorObjectSample : public testsupport::SampleManagerTest {
protected:
    explicit ActorObjectSample(const char* windowClass = "Kelvara Actor Object Test")
        : SampleManagerTest(windowClass, 320, 240, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        try {
            testsupport::ReadInstalledResourceManagers(&context_, textures, actors, sounds);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        context_.textureManager = textures.get();
        context_.actorManager = actors.get();
        context_.soundManager = sounds.get();
        context_.effectsOn = 1;
        try {
            world = std::make_unique<WORLDMGR>(&context_, "worlds\\test.bsp");
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        engineWorld = world->GetEngineWorld();
        ASSERT_NE(engineWorld, nullptr);
    }
    void TearDown() override {
        world.reset();
        context_.textureManager = nullptr;
        context_.actorManager = nullptr;
        context_.soundManager = nullptr;
        context_.console = nullptr;
        textures.reset();
        actors.reset();
        sounds.reset();
        SampleManagerTest::TearDown();
    }

    // The references the manager counts on an entry; -1 when there is no such entry.
    static int Refs(const BASERESOURCEMGR& manager, WORD index, WORD section) {
        const RSCENTRY* entry = manager.FindEntry(index, section);
        return entry ? entry->refCount : -1;
    }
    kvActor_Def* Loaded(WORD index, WORD section) const {
        const RSCENTRY* entry = actors->FindEntry(index, section);
        return entry ? static_cast<kvActor_Def*>(entry->resource) : nullptr;
    }
    // The world's entry of the actor; null when it is not in the world.
    const kvWorld_ActorEntry* EntryOf(const kvActor* actor) const {
        for (std::int32_t i = 0; i < engineWorld->NumActors; ++i)
            if (engineWorld->Actors[i].Actor == actor) return &engineWorld->Actors[i];
        return nullptr;
    }
    // Everything the error log holds, wherever the process opened it.
    std::string ErrorLog() const {
        std::string text;
        for (const auto& folder : {logs_.path() / "logs", Install() / "logs"}) {
            if (!std::filesystem::is_directory(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename().string().starts_with("error_")) text += testfiles::ReadFile(entry.path());
        }
        return text;
    }
    bool Printed(const std::string& line) const {
        for (const std::string& printed : console.lines)
            if (printed == line) return true;
        return false;
    }

    // --- the figure on the screen
    static constexpr int Width = 320, Height = 240;

    // Two frames through the camera (the first attaches what the world holds).
    void Draw(const kvTransform& camera) {
        manager_->SetCameraTransform(&camera);
        for (int frame = 0; frame < 2; ++frame) {
            manager_->BeginFrame(engineWorld, clock += 16);
            manager_->EndFrame();
        }
    }
    // The pixel a point of a bone's space shows; {-1, -1, -1} off the screen.
    testsupport::Rgb PixelOf(ACTOROBJECT& object, const char* bone, const kvVector3& local) {
        kvTransform joint;
        if (!object.FindBone(bone, joint)) {
            ADD_FAILURE() << bone;
            return {-1, -1, -1};
        }
        kvVector3 world, screen;
        kvTransform_TransformPoint(&joint, &local, &world);
        if (!manager_->ProjectPoint(&world, &screen)) return {-1, -1, -1};
        const int x = static_cast<int>(std::lround(screen.X)), y = static_cast<int>(std::lround(screen.Y));
        if (x < 0 || y < 0 || x >= Width || y >= Height) return {-1, -1, -1};
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, x, y, 1, 1, pixel) ||
            pixel.size() != 1)
            return {-1, -1, -1};
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }
    // The pixels of the whole frame in the figure's body colour.
    int RedPixels() {
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame)) {
            ADD_FAILURE() << "no read-back";
            return -1;
        }
        int red = 0;
        for (const std::uint32_t pixel : frame)
            red += IsBody({int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)});
        return red;
    }
    // The figure's materials drawn full bright: "body" a strong red, "skin" a bright skin tone.
    static bool IsBody(const testsupport::Rgb& c) { return c.r >= 180 && c.g <= 90 && c.b <= 90; }
    static bool IsSkin(const testsupport::Rgb& c) { return c.r >= 200 && c.g >= 150 && c.b >= 110; }

    std::uint32_t clock = 0;
    testfiles::RecordingConsole console;
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::unique_ptr<WORLDMGR> world;
    kvWorld* engineWorld = nullptr;
};

inline kvTransform Identity() {
    kvTransform t;
    kvTransform_SetIdentity(&t);
    return t;
}

// The joint's motion turn about its x axis, in degrees (the walk swings the legs so).
inline float TurnAboutX(const kvActor* actor, const char* bone) {
    std::int32_t index = -1, parent = -1;
    kvTransform attachment;
    if (!actor || !kvBody_GetBoneByName(actor->Def->Body, bone, &index, &attachment, &parent)) {
        ADD_FAILURE() << "no bone " << bone;
        return NAN;
    }
    const kvQuat& q = actor->Pose->Joints[index].MotionRotation;
    const float sine = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
    const float angle = 2.0f * std::atan2(sine, q.W) * 180.0f / 3.14159265f;
    return q.X < 0.0f ? -angle : angle;
}

}  // namespace actorobjectsample
