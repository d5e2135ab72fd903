// The character, skill, profession and faction tables: their row classes.
// The column lists are in charactercolumns.h and the readers in characterdefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"

namespace Def {

namespace CSV {
// A forward declaration is enough, since the constructors below take the reader only by reference.
class Reader;
}  // namespace CSV

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct CharActionRow {
    // Explicit, so a reader never turns into a row by implicit conversion.
    explicit CharActionRow(const CSV::Reader& reader);
    // Only declared here with a deduced return type, so it cannot be called until
    // charactercolumns.h has been included.
    static constexpr auto Columns();

    // The initial values hold until the constructor body reads the columns over them.
    std::int32_t Target = 0;
    float Scale = 0.0f;
};
struct FactionStandingRow {
    explicit FactionStandingRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    // Together with the EntryId of the enclosing FactionStanding this makes a directed pair: a
    // standing of 3 towards 7 says nothing of 7 towards 3.
    std::int32_t OtherFactionId = 0;
    std::int32_t Standing = 0;
};
struct ProfessionMainSkillStatsRow {
    explicit ProfessionMainSkillStatsRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    // Separate from the group's EntryId, which this record does not carry; code given only a row
    // cannot tell which entry it belongs to.
    std::int32_t Id = 0;
    std::int32_t DefaultValue = 0;
    std::int32_t Max = 0;
    std::int32_t Grow = 0;
};
struct ProfessionSubSkillStatsRow {
    explicit ProfessionSubSkillStatsRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    // Same meaning of position as in the main skill row: an id within the group, not the group's
    // own id.
    std::int32_t Id = 0;
    std::int32_t DefaultValue = 0;
};
struct ProfessionStartItemRow {
    explicit ProfessionStartItemRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    // An item id, not a pointer, so the item has to be looked up by whoever uses the row.
    std::int32_t ItemId = 0;
    std::int32_t ItemCount = 0;
    float ItemQuality = 0.0f;
    std::int32_t SlotCount = 0;
};

}  // namespace Detail

// Slot 8, "Characters.csv".
struct Character : Detail::Entry {
    // Fills EntryId too, which is inherited from Detail::Entry but listed among this class's
    // columns.
    explicit Character(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t ModelId = 0;
    std::int32_t HeadTextureId = 0;
    std::int32_t TorsoTextureId = 0;
    std::int32_t LegTextureId = 0;
    std::int32_t Hue = 0;
    std::int32_t Brightness = 0;
    std::int32_t HeadModelId = 0;
    std::int32_t TorsoModelId = 0;
    std::int32_t LegModelId = 0;
    // Empty when the entry has no attached cloth ids, so callers should loop over it and not
    // assume a first element.
    std::vector<std::int32_t> AttachedClothIds;
};

// Slot 9, "CharActions.csv".
struct CharAction : Detail::MultiEntry<Detail::CharActionRow> {
    // Reads only the EntryId; Target and Scale are read by CharActionRow's own constructor.
    explicit CharAction(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 10, "CustomAnimStrings.csv".
struct CustomAnimString : Detail::Entry {
    // Both texts are copied into the entry, so they do not depend on the reader after
    // construction.
    explicit CustomAnimString(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string ChatString;
    std::string AnimationName;
};

// Slot 19, "Factions.csv".
struct Faction : Detail::Entry {
    explicit Faction(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t StartValue = 0;
    bool Affected = false;

    // Not a CSV column, so it is empty after construction. The pointers do not own the rows, which
    // must outlive this entry's use of them.
    std::vector<const Detail::FactionStandingRow*> Standings;
};

// Slot 20, "FactionStandings.csv".
struct FactionStanding : Detail::MultiEntry<Detail::FactionStandingRow> {
    explicit FactionStanding(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 41, "ModelTextures.csv".
struct ModelTexture : Detail::Entry {
    explicit ModelTexture(const CSV::Reader& reader);
    static constexpr auto Columns();

    // The three lists are read from separate cells and can differ in length, so check each one's
    // size before using an index taken from another.
    std::vector<std::int32_t> HeadTexturesOrModels;
    std::vector<std::int32_t> TorsoTexturesOrModels;
    std::vector<std::int32_t> LegTexturesOrModels;
};

// Slot 49, "Professions.csv".
struct Profession : Detail::Entry {
    // The file holds the class's integer value.
    enum class CharacterClassType : std::int32_t {};

    explicit Profession(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t DescriptionId = 0;
    std::int32_t BaseProfessionId = 0;
    std::int32_t StartMoney = 0;
    // Value-initialised to 0. The enumeration names no values, so comparing it with a number needs
    // a cast.
    CharacterClassType CharacterClass{};

    // These three vectors have no columns and start out empty. They borrow rows held elsewhere, so
    // copying a Profession copies the pointers, not the rows.
    std::vector<const Detail::ProfessionMainSkillStatsRow*> MainSkillStats;
    std::vector<const Detail::ProfessionSubSkillStatsRow*> SubSkillStats;
    std::vector<const Detail::ProfessionStartItemRow*> StartItems;
};

// Slot 50, "ProfessionMainSkillStats.csv".
struct ProfessionMainSkillStats : Detail::MultiEntry<Detail::ProfessionMainSkillStatsRow> {
    // Reads the group's id alone; the skill values come from the row type given to MultiEntry.
    explicit ProfessionMainSkillStats(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 51, "ProfessionSubSkillStats.csv".
struct ProfessionSubSkillStats : Detail::MultiEntry<Detail::ProfessionSubSkillStatsRow> {
    explicit ProfessionSubSkillStats(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 52, "ProfessionStartItems.csv".
struct ProfessionStartItem : Detail::MultiEntry<Detail::ProfessionStartItemRow> {
    // Adding a column to the file means adding the field to ProfessionStartItemRow and its Col to
    // that row's list, not to this class.
    explicit ProfessionStartItem(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 59, "Skills.csv".
struct Skill : Detail::Entry {
    // Fills SubSkillIds from a single cell of the row along with the two names.
    explicit Skill(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::string ShortName;
    // Ids of SubSkills rows.
    std::vector<std::int32_t> SubSkillIds;
};

// Slot 60, "SubSkills.csv".
struct SubSkill : Detail::Entry {
    explicit SubSkill(const CSV::Reader& reader);
    static constexpr auto Columns();

    // Initially empty like the other strings, so an empty name can mean an empty cell.
    std::string Name;
    std::string ShortName;
};

}  // namespace Def
