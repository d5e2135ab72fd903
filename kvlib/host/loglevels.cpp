/*
 * Registers each listed module key's level setting in the given registry.
 */
#include "host/loglevels.h"

#include "host/logrecord.h"

void RegisterModuleLogLevels(ConfigManagerImpl& registry) {
    for (const char* key : kModuleLogLevelKeys) RegisterLogLevelIn(registry, key);
}
