// The makers of the five object factories' creator records, in the order the
// registry asks them (see COMPONENTFACTORY::RegisterAll).
#pragma once

#include "gamebase/componentfactory.h"

CREATORRECORD* MakeContentCreator();     // category 1000, world-content records
CREATORRECORD* MakeWorldActorCreator();  // category 3, world actors
CREATORRECORD* MakeWeaponCreator();      // category 6, weapons, tools and psi powers
CREATORRECORD* MakeInterfaceCreator();   // category 9, terminal system and menu definition
CREATORRECORD* MakeWorldGfxCreator();    // category 7, world effects
