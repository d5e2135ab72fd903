// An engine manager over a test engine, with its own world list, for code that draws or
// loads through GENMGR.
#pragma once

#include "engine/Engine/camera.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/soundmgr.h"
#include "gamebase/genworldmgr.h"
#include "host/vfile.h"
#include "tests/support/testengine.h"

namespace testsupport {

class TestGenMgr : public GENMGR {
public:
    explicit TestGenMgr(DRV_Driver* driver = nullptr) : GENMGR(nullptr), engine_(driver) {
        Engine = engine_.get();
        WorldList = new GENWORLDMGR(Engine, 0);
    }
    ~TestGenMgr() override {
        StopSound();
        Ram_FreeAndNull(&Camera);
        delete WorldList;
        WorldList = nullptr;
        kvVFile_Close(FileSystem);
    }

    TestEngine& engine() { return engine_; }
    // Gives the manager the disk directory over the process's search folders; false when it cannot be opened.
    bool OpenFileSystem() {
        kvVFile_Close(FileSystem);
        FileSystem = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory);
        return FileSystem != nullptr;
    }

    // The camera a started manager has: at the origin with the identity transform, over the
    // whole view; what ProjectPoint projects through. False when it cannot be made.
    bool MakeCamera(int width, int height) {
        Ram_FreeAndNull(&Camera);
        const kvRect view{0, width, 0, height};
        Camera = kvCamera_Create(GENMGR_CameraFov, &view);
        if (!Camera) return false;
        kvCamera_SetZScale(Camera, 0.5f);
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvCamera_SetTransform(Camera, &identity);
        return true;
    }

    // Sound as a started manager has it, over the file system (opened first) and the output
    // the sound layer picks (a test chooses the dummy one before); false without a device.
    bool StartSound(HWND window) {
        StopSound();
        SoundManager = new GENSOUNDMGR{};
        SoundMgr_Create(SoundManager, window, 0, 0, FileSystem);
        SoundSystem = SoundMgr_GetSoundSystem(SoundManager);
        return SoundSystem != nullptr;
    }
    void StopSound() {
        if (!SoundManager) return;
        SoundMgr_Destroy(SoundManager);
        delete SoundManager;
        SoundManager = nullptr;
        SoundSystem = nullptr;
    }

private:
    TestEngine engine_;
};

}  // namespace testsupport
