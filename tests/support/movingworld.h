// A world for movement tests: world-file bytes (compiled from source text by the world
// compiler, or made by worldmgrworlds) written into a folder of its own and loaded by a
// world manager, with a recording console in the context. Header only, so that the
// movement benchmark can use it as the tests do.
#pragma once

#include <memory>
#include <string>

#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace testsupport {

class MovingWorld {
public:
    // Throws when the bytes do not load (the world manager's EXCEPTION).
    explicit MovingWorld(const std::string& worldBytes) {
        context.engineManager = &engineManager;
        context.console = &console;
        context.isClient = 1;
        testfiles::WriteFile(logs / "moving.bsp", worldBytes);
        world = std::make_unique<WORLDMGR>(&context, "moving.bsp", nullptr, WORLDMGR::OptionNoDescription);
    }
    ~MovingWorld() {
        world.reset();
        kvEngine_RemoveAllWorlds(engineManager.GetEngine());
    }
    MovingWorld(const MovingWorld&) = delete;
    MovingWorld& operator=(const MovingWorld&) = delete;

    // Throws worldcompiler::CompileError or std::runtime_error on a bad source.
    static std::string Compile(const std::string& source) {
        return worldcompiler::CompileWorld(worldsource::ParseSource(source, "moving"));
    }

    kvWorld* engineWorld() const { return world->GetEngineWorld(); }
    // Model n of the world (0 the static world), or null.
    kvWorld_Model* Model(int n) const {
        kvWorld_Model* model = kvWorld_GetNextModel(engineWorld(), nullptr);
        for (int i = 0; i < n && model; ++i) model = kvWorld_GetNextModel(engineWorld(), model);
        return model;
    }

    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    TestGenMgr engineManager;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDMGR> world;
};

}  // namespace testsupport
