// A world manager over a world file of the test's own, in a folder of its own that is
// the client's search and base folder while it lives, with the test engine manager and
// a recording console in its context; the engine's worlds go with it. Header only, so
// that the benchmarks can use it as the tests do.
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

class FileWorld {
public:
    ~FileWorld() {
        world.reset();
        kvEngine_RemoveAllWorlds(engineManager.GetEngine());
    }
    FileWorld(const FileWorld&) = delete;
    FileWorld& operator=(const FileWorld&) = delete;

    // Throws worldcompiler::CompileError or std::runtime_error on a bad source.
    static std::string Compile(const std::string& source, const std::string& name) {
        return worldcompiler::CompileWorld(worldsource::ParseSource(source, name));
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

protected:
    FileWorld() {
        context.engineManager = &engineManager;
        context.console = &console;
    }

    // Writes the bytes into the folder as file and loads them, without a description
    // file. Throws the world manager's EXCEPTION when they do not load.
    WORLDMGR* Load(const std::string& file, const std::string& bytes) {
        testfiles::WriteFile(logs / file, bytes);
        world = std::make_unique<WORLDMGR>(&context, file.c_str(), nullptr, WORLDMGR::OptionNoDescription);
        return world.get();
    }
};

}  // namespace testsupport
