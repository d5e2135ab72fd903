// An engine manager over a test engine, with its own world list, for code that draws or
// loads through GENMGR.
#pragma once

#include "engine/Engine/genmgr.h"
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

private:
    TestEngine engine_;
};

}  // namespace testsupport
