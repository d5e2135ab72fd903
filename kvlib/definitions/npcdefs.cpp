/*
 * Defines the constructors that fill the NPC, mission, trader, hack and terminal rows from a CSV
 * reader, and the table code for them. ReadColumns is called with the object under construction,
 * so its type selects the Columns() list from npccolumns.h. The lists that point to child rows are
 * not touched here; they are filled after loading, when the tables are linked.
 */
#include "definitions/npcdefs.h"

#include "definitions/npccolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

// Inside namespace Detail the call needs no qualifier; the constructors below this namespace have
// to write Detail::ReadColumns.
HackTargetRow::HackTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
MissionNpcRow::MissionNpcRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
MissionTargetRow::MissionTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
NpcArmorRow::NpcArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
NpcGroupSpawnChildRow::NpcGroupSpawnChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
TraderItemRow::TraderItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

Hack::Hack(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
HackTarget::HackTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
MissionBase::MissionBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
MissionNpc::MissionNpc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
MissionTarget::MissionTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Npc::Npc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
NpcArmor::NpcArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
NpcFamily::NpcFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
NpcGroupSpawn::NpcGroupSpawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
NpcGroupSpawnChild::NpcGroupSpawnChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Script::Script(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Terminal::Terminal(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Trader::Trader(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
TraderItem::TraderItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

// Row classes based on Detail::Entry belong with the first macro, those based on
// Detail::MultiEntry with the second.
KV_DEF_NPC_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
