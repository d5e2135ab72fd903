// Faction names, attributes and standings over the installed sample's Factions and
// FactionStandings rows and its interface texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/worldactor/charsys/itemqueryfixture.h"
#include "worldactor/charsys/factionlookups.h"

namespace factionlookups_test {

using FactionLookups = itemqueries::InstalledItems;

// Turns a null name into "(null)", since a std::string must not be built from a null pointer.
std::string Show(const char* text) { return text ? text : "(null)"; }

TEST_F(FactionLookups, NamesComeFromTheRowsOrTheTexts) {
    EXPECT_EQ(GetFactionCount(), 6);
    // The ids probe both sides of each change of source: 5 still has a row, 99 and 100 give null,
    // 101 starts the group names, and from 199 on the unknown text answers. Negative ids give null
    // and not that text.
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "No faction"},          {1, "City Guard"},       {5, "Outcasts"},        {99, "(null)"},
        {100, "(null)"},            {101, "Faction group 101"}, {150, "Faction group 150"},
        {199, "Unknown faction"},   {200, "Unknown faction"}, {250, "Unknown faction"}, {-1, "(null)"},
        {-150, "(null)"},
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(Show(GetFactionName(id)), name) << id;
    EXPECT_EQ(Show(GetFactionName(150)), Show(Text(850, 3))) << "text 700 + id of the interface group";

    // Without the host's table the texts are out of reach; the rows are not.
    factions.reset();
    // Both ids had a name above, so null here shows that those two names come from the texts.
    EXPECT_EQ(GetFactionName(0), nullptr);
    EXPECT_EQ(GetFactionName(250), nullptr);
    EXPECT_EQ(Show(GetFactionName(2)), "Free Traders");
}

TEST_F(FactionLookups, Attributes) {
    // Neither 7 is an expected result, so a value that was not written shows.
    BYTE affected = 7;
    std::uint32_t start = 7;
    EXPECT_NE(GetFactionAttributes(6, &affected, &start), 0);
    EXPECT_EQ(affected, 0);
    EXPECT_EQ(start, 10u);
    EXPECT_NE(GetFactionAttributes(5, &affected, &start), 0);
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(start, 0u);
    // Set again because the call for faction 5 wrote 1 and 0, which would hide a write by the two
    // failing calls.
    affected = 7;
    start = 7;
    EXPECT_EQ(GetFactionAttributes(9, &affected, &start), 0);
    EXPECT_EQ(GetFactionAttributes(-1, &affected, &start), 0);
    EXPECT_EQ(affected, 7) << "nothing written for a missing faction";
    EXPECT_EQ(start, 7u);
}

// Entry min(a, b), by position, of the group of max(a, b).
TEST_F(FactionLookups, StandingsAndTheirClasses) {
    struct Case {
        std::int32_t a, b;
        std::int16_t standing;
        std::int32_t relation;
    };
    const Case cases[] = {
        {5, 5, 100, 1},  {1, 4, -60, 3}, {4, 1, -60, 3},  {4, 5, 32, 1},  {1, 5, -31, 2}, {5, 3, -33, 3},
        {2, 1, 20, 2},   {3, 1, -40, 3}, {3, 6, 0, 2} /* group 6 has two entries */,    {7, 1, 0, 2} /* no group */,
        {-1, 5, 0, 2},   {5, -1, 0, 2},  {-3, -5, 0, 2},  {-100000, 3, 0, 2},
    };
    // The cases close in on the class limits: 20 is class 2 and 32 is class 1, while -31 is class
    // 2 and -33 is class 3. A pair without an entry has standing 0 and therefore class 2.
    for (const Case& c : cases) {
        EXPECT_EQ(GetFactionRelation(c.a, c.b), c.standing) << c.a << ", " << c.b;
        EXPECT_EQ(GetFactionRelationClass(c.a, c.b), c.relation) << c.a << ", " << c.b;
    }
    // Without the tables the pair 5, 5 falls from 100 and class 1 to the answer of a missing
    // entry.
    Def::DestroyDatabase();
    EXPECT_EQ(GetFactionRelation(5, 5), 0);
    EXPECT_EQ(GetFactionRelationClass(5, 5), 2);
    EXPECT_EQ(GetFactionCount(), 0);
}

}  // namespace factionlookups_test
