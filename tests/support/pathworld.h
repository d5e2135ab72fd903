// A world manager over a world file of the test's own (an empty world with the given
// entities, or a copy of the sample world), with a component registry of its own so
// that no world entity turns into an actor. Path graphs built for this context query
// that world.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "tests/support/fileworld.h"
#include "tests/support/installation.h"
#include "tests/support/worldmgrworlds.h"

namespace pathworld {

class World : public testsupport::FileWorld {
public:
    World() {
        COMPONENTFACTORY*& process = GetComponentFactory();
        saved = process;
        process = new COMPONENTFACTORY();
    }
    ~World() {
        world.reset();
        COMPONENTFACTORY::Destroy(GetComponentFactory());
        GetComponentFactory() = saved;
    }

    bool ok() const { return folder.ok(); }
    // An empty world: every point sees every other.
    WORLDMGR* LoadEmpty(const std::vector<worldmgrworlds::Entity>& entities = {}) {
        return Load("empty.bsp", worldmgrworlds::WorldBytes(entities));
    }
    // The engine manager's empty world, as a world without a file has it.
    WORLDMGR* LoadListWorld(std::uint32_t options) {
        world = std::make_unique<WORLDMGR>(&context, nullptr, nullptr, options);
        return world.get();
    }
    // A world file already compiled elsewhere, copied in as "worlds/test.bsp".
    WORLDMGR* LoadCopy(const std::filesystem::path& file) {
        std::filesystem::create_directories(logs / "worlds");
        std::filesystem::copy_file(file, logs / "worlds/test.bsp", std::filesystem::copy_options::overwrite_existing);
        world = std::make_unique<WORLDMGR>(&context, "worlds/test.bsp", nullptr, WORLDMGR::OptionNoDescription);
        return world.get();
    }

private:
    COMPONENTFACTORY* saved = nullptr;
};

// The sample world compiled by the installer into folder; empty when that failed.
inline std::filesystem::path InstallSampleWorld(const std::filesystem::path& folder) {
    const auto run = testfiles::RunInstaller(folder / "install", folder);
    if (run.exitCode != 0) return {};
    return folder / "install/worlds/test.bsp";
}

}  // namespace pathworld
