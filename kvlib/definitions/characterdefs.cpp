/*
 * Builds the row objects of the character tables from a CSV reader. Each constructor lets the
 * member defaults apply first and then has ReadColumns fill the object from its class's Columns()
 * list, which is why charactercolumns.h is included here. Grouped tables have two such
 * constructors, one for the entry with its id and one for the row record.
 */
#include "definitions/characterdefs.h"

#include "definitions/charactercolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

CharActionRow::CharActionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
FactionStandingRow::FactionStandingRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ProfessionMainSkillStatsRow::ProfessionMainSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ProfessionSubSkillStatsRow::ProfessionSubSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ProfessionStartItemRow::ProfessionStartItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

Character::Character(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
CharAction::CharAction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
CustomAnimString::CustomAnimString(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Faction::Faction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
FactionStanding::FactionStanding(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ModelTexture::ModelTexture(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Profession::Profession(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ProfessionMainSkillStats::ProfessionMainSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ProfessionSubSkillStats::ProfessionSubSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ProfessionStartItem::ProfessionStartItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Skill::Skill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
SubSkill::SubSkill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

// Expands the table list once, passing one macro for tables with a single row per entry and one
// for grouped tables. It stands outside Detail, in the namespace of the entry classes.
KV_DEF_CHARACTER_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
