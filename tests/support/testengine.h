// A zero-filled engine record with its node pools started and an empty bitmap list, for
// modules that need only the parts of the engine the bitmap and 2D code read.
#pragma once

#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/engine.h"

namespace testsupport {

class TestEngine {
public:
    explicit TestEngine(DRV_Driver* driver = nullptr) {
        started_ = List_Start() == 1;
        if (started_) engine_.Bitmaps = BitmapList_Create();
        engine_.Driver = driver;
        engine_.DriverActive = driver ? 1 : 0;
    }
    ~TestEngine() {
        BitmapList_Destroy(engine_.Bitmaps);
        if (started_) List_Stop();
    }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    kvEngine* get() { return &engine_; }
    kvEngine* operator->() { return &engine_; }
    // False when the pools or the list could not be made.
    bool ok() const { return started_ && engine_.Bitmaps != nullptr; }

private:
    kvEngine engine_{};
    bool started_ = false;
};

}  // namespace testsupport
