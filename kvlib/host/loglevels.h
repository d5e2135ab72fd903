// The module loggers' level settings that exist from static initialisation on.
#pragma once

#include <array>

class ConfigManagerImpl;

// Every module key some code unit logs through. The registry registers them all
// when it is created, so a level saved in the settings file finds its enum
// setting waiting when the file loads, whenever the module's first record comes.
inline constexpr std::array<const char*, 9> kModuleLogLevelKeys{
    "loglevel.config",      "loglevel.definitions",   "loglevel.engine.bitmap", "loglevel.engine.gpu",
    "loglevel.engine.main", "loglevel.engine.puppet", "loglevel.mainmenu",      "loglevel.scripts",
    "loglevel.vfs",
};

void RegisterModuleLogLevels(ConfigManagerImpl& registry);
