#include "gamebase/objectfactories.h"

// The content factory makes no objects yet, so it hands in no record.
CREATORRECORD* MakeContentCreator() { return nullptr; }
