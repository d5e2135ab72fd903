#include "gamebase/objectfactories.h"

// The factories below make no objects yet, so none hands in a record.
CREATORRECORD* MakeWorldActorCreator() { return nullptr; }
CREATORRECORD* MakeWeaponCreator() { return nullptr; }
CREATORRECORD* MakeInterfaceCreator() { return nullptr; }
CREATORRECORD* MakeWorldGfxCreator() { return nullptr; }
