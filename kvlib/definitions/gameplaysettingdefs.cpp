/*
 * Builds each row from the CSV reader through ReadColumns and expands the macros that define its
 * table.
 */
#include "definitions/gameplaysettingdefs.h"

#include "definitions/gameplaysettingcolumns.h"
#include "definitions/defload.h"

namespace Def {

GameplaySetting::GameplaySetting(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

KV_DEF_GAMEPLAYSETTING_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
