#include "gamebase/objectfactories.h"

// None of the factories makes objects yet, so none hands in a record.
CREATORRECORD* MakeContentCreator() { return nullptr; }
CREATORRECORD* MakeWorldActorCreator() { return nullptr; }
CREATORRECORD* MakeWeaponCreator() { return nullptr; }
CREATORRECORD* MakeInterfaceCreator() { return nullptr; }
CREATORRECORD* MakeWorldGfxCreator() { return nullptr; }
