// The start menu's page builder: the server-list lines, the details panel of a character,
// the pages' controls as they are built, and the hint box read back from the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "mainmenu/uishell.h"
#include "tests/support/testshell.h"

namespace uishellpagestest {

using testsupport::TestShell;

// ---- server lines ----

struct ServerLineCase {
    const char* name;
    std::int32_t players;
    const char* line;
};

class ServerLines : public ::testing::TestWithParam<ServerLineCase> {};

TEST_P(ServerLines, NamePaddedThenCountOrOffline) {
    const ServerLineCase& c = GetParam();
    EXPECT_EQ(CUIShell::ServerLine(c.name, c.players), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerLines,
    ::testing::Values(
        // Padded to 15, then three spaces and the count in a field of 3.
        ServerLineCase{"Alpha", 5, "Alpha               5"}, ServerLineCase{"Alpha", 0, "Alpha               0"},
        ServerLineCase{"Alpha", 42, "Alpha              42"},
        // -1 is a server that is down; any other negative count shows 0.
        ServerLineCase{"Alpha", -1, "Alpha          OFFLINE"}, ServerLineCase{"Alpha", -2, "Alpha               0"},
        ServerLineCase{"Alpha", -40000, "Alpha               0"},
        // A name of 15 characters or more is kept whole and not padded.
        ServerLineCase{"FifteenCharName", 5, "FifteenCharName     5"},
        ServerLineCase{"FifteenCharName", -1, "FifteenCharNameOFFLINE"},
        ServerLineCase{"AVeryLongServerNameHere", 42, "AVeryLongServerNameHere    42"},
        ServerLineCase{"", 7, "                    7"},
        // Above 9 one space goes before the count, however many digits it has.
        ServerLineCase{"Alpha", 10, "Alpha              10"}, ServerLineCase{"Alpha", 9, "Alpha               9"},
        ServerLineCase{"Alpha", 100, "Alpha              100"}));

// ---- details panel ----

CharRecord Character(const char* name) {
    CharRecord record;
    CUIShell::ClearCharRecord(record);
    std::snprintf(record.name, sizeof record.name, "%s", name);
    record.characterClass = 1;
    record.worldId = 3;
    record.profession = -1;
    return record;
}

TEST(DetailsPanel, SameNameSameValuesWhateverCameBefore) {
    TestShell shell;
    CharRecord a = Character("Mira");
    CharRecord b = Character("Mira");
    b.worldId = a.worldId;
    std::srand(77);
    const auto first = shell.DetailValues(a);
    for (int i = 0; i < 13; ++i) (void)std::rand();  // the generator elsewhere in the menu
    const auto second = shell.DetailValues(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(shell.DetailValues(a), first);
    EXPECT_TRUE(std::regex_match(first[0], std::regex(R"(dep\d{1,2}\.[a-z]\d{1,5})"))) << first[0];
    EXPECT_TRUE(std::regex_match(first[1], std::regex(R"(\d+)"))) << first[1];
    EXPECT_EQ(first[3], "");
}

TEST(DetailsPanel, OtherNamesOtherNumbers) {
    TestShell shell;
    const auto mira = shell.DetailValues(Character("Mira"));
    const auto tor = shell.DetailValues(Character("Tor"));
    const auto miro = shell.DetailValues(Character("Miro"));
    EXPECT_NE(mira[0] + mira[1], tor[0] + tor[1]);
    EXPECT_NE(mira[0] + mira[1], miro[0] + miro[1]);
}

TEST(DetailsPanel, NamesWithBytesAboveSevenBitsAndWrappingProductsStayReproducible) {
    TestShell shell;
    // Signed bytes: a character of 0xFF multiplies by 0; long names wrap the product.
    const auto a = shell.DetailValues(Character("\xe4\xf6\xfc-Bergmann-Oberwachtmeister"));
    const auto b = shell.DetailValues(Character("\xe4\xf6\xfc-Bergmann-Oberwachtmeister"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(shell.DetailValues(Character("x\xff")), shell.DetailValues(Character("y\xff")));
}

TEST(DetailsPanel, EmptySlotIsBlank) {
    TestShell shell;
    CharRecord empty = Character("");
    empty.female = 1;
    empty.characterClass = 2;
    empty.worldId = 5;
    for (const std::string& value : shell.DetailValues(empty)) EXPECT_EQ(value, "");
}

}  // namespace uishellpagestest
