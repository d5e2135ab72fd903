// The stat modifier lists: merging, walking, sorting and freeing, the two number formats,
// and the stat names from the definitions and from a text file of the test's own.
#include "iface/ifacestatmodifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/list.h"
#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace ifacestatmodifier_test {

// Walks the list as its users do: a null entry asks for the first, each entry for the one after
// it, and null ends the walk. The order returned is the list's own, so it also shows the result of
// sorting.
std::vector<std::uint16_t> Ids(LIST* list) {
    std::vector<std::uint16_t> ids;
    for (IFACESTATMODIFIER* m = FindNextStatModifier(list, nullptr); m; m = FindNextStatModifier(list, m))
        ids.push_back(m->statId);
    return ids;
}

IFACESTATMODIFIER Mod(std::uint16_t id, std::uint8_t kind, float value) { return IFACESTATMODIFIER{id, kind, value}; }

// A list head freed by the test whatever happens.
struct ListHead {
    LIST* head = new LIST();
    ~ListHead() { FreeStatModifierList(head); }
};

TEST(StatModifierList, AddingMergesByStatTurnsSubtractionsIntoNegativeAdditionsAndIgnoresOtherKinds) {
    ListHead list;
    // Subtracting 3 is stored as adding -3; the addition of 1 to the same stat then joins that
    // entry and gives -2 instead of a second entry.
    IFACESTATMODIFIER minus = Mod(5, IFACESTATMODIFIER::KindSubtract, 3.0f);
    AddStatModifier(list.head, &minus);
    EXPECT_EQ(minus.kind, IFACESTATMODIFIER::KindAdd) << "the caller's record is changed too";
    EXPECT_FLOAT_EQ(minus.value, -3.0f);
    IFACESTATMODIFIER plus = Mod(5, IFACESTATMODIFIER::KindAdd, 1.0f);
    AddStatModifier(list.head, &plus);
    IFACESTATMODIFIER other = Mod(7, IFACESTATMODIFIER::KindAdd, 0.5f);
    AddStatModifier(list.head, &other);
    // Kind 3 is neither addition nor subtraction, so stat 9 must not appear in the list. A null
    // record is passed over in the same way.
    IFACESTATMODIFIER odd = Mod(9, 3, 4.0f);
    AddStatModifier(list.head, &odd);
    AddStatModifier(list.head, nullptr);

    ASSERT_EQ(Ids(list.head), (std::vector<std::uint16_t>{5, 7}));
    IFACESTATMODIFIER* merged = FindNextStatModifier(list.head, nullptr);
    EXPECT_FLOAT_EQ(merged->value, -2.0f);
    EXPECT_NE(merged, &minus) << "the list holds copies";
    plus.value = 100.0f;
    EXPECT_FLOAT_EQ(merged->value, -2.0f);

    // The walk looks for the entry itself, not for an equal stat: plus also has stat 5, but it is
    // the caller's record and has no successor.
    EXPECT_EQ(FindNextStatModifier(list.head, &plus), nullptr) << "a record not in the list";
    // Resetting sets the values to zero but keeps the entries, so the ids stay and the list can be
    // added to again.
    ResetStatModifiers(list.head);
    EXPECT_EQ(Ids(list.head), (std::vector<std::uint16_t>{5, 7}));
    EXPECT_TRUE(FindNextStatModifier(list.head, nullptr)->IsZero());
}

TEST(StatModifierList, SortingOrdersByStatAndKeepsEachEntrysValue) {
    ListHead list;
    for (std::uint16_t id : {7, 3, 1005, 2}) {
        // The value is tied to the id, 1005 carrying 100.5, so a sort that moved ids without their
        // values would be noticed.
        IFACESTATMODIFIER m = Mod(id, IFACESTATMODIFIER::KindAdd, static_cast<float>(id) / 10.0f);
        AddStatModifier(list.head, &m);
    }
    SortStatModifiers(list.head);
    ASSERT_EQ(Ids(list.head), (std::vector<std::uint16_t>{2, 3, 7, 1005}));
    for (IFACESTATMODIFIER* m = FindNextStatModifier(list.head, nullptr); m; m = FindNextStatModifier(list.head, m))
        EXPECT_FLOAT_EQ(m->value, static_cast<float>(m->statId) / 10.0f);
    ListHead empty;
    SortStatModifiers(empty.head);
    EXPECT_EQ(FindNextStatModifier(empty.head, nullptr), nullptr);
}

TEST(StatModifierFormat, ZeroAndTheTwoFormats) {
    struct Case {
        float value;
        bool zero;
        const char* integer;
        const char* decimal;
    };
    // IsZero uses a small threshold, not the printed text: 0.002 prints as 0.00 but is not zero.
    // The whole-number format cuts towards zero, -2.7 giving 2, while the decimal one rounds,
    // 12.345 giving 12.35. The sign comes from the value even when the digits are all zero, and
    // 3.0e12 is held at the largest 32-bit integer.
    const Case cases[] = {
        {0.0004f, true, "+ 0", "+ 0.00"},   {0.002f, false, "+ 0", "+ 0.00"}, {-0.0004f, true, "- 0", "- 0.00"},
        {-2.7f, false, "- 2", "- 2.70"},    {0.0f, true, "+ 0", "+ 0.00"},    {12.345f, false, "+ 12", "+ 12.35"},
        {3.0e12f, false, "+ 2147483647", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const IFACESTATMODIFIER m = Mod(1, IFACESTATMODIFIER::KindAdd, c.value);
        EXPECT_EQ(m.IsZero(), c.zero);
        char buffer[32];
        m.FormatInt(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.integer);
        if (c.decimal) {
            m.FormatFloat(buffer, sizeof buffer);
            EXPECT_STREQ(buffer, c.decimal);
        }
    }
    // Three bytes hold two characters and the terminator, so only the sign and the space of "- 25"
    // remain.
    char small[3];
    Mod(1, 1, -25.0f).FormatInt(small, sizeof small);
    EXPECT_STREQ(small, "- ") << "cut to the buffer";
}

// Gives each test a folder of its own with small definition tables and a text file, so the names
// expected below do not depend on an installation.
class StatModifierNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        // The header-only tables go first and the two with rows are written over them; all must be
        // in place before CreateDatabase reads the folder.
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        Write("SubSkills.csv", {{{"EntryId", "4"}, {"Name", "\"Close combat\""}}, {{"EntryId", "6"}, {"Name", "\"\""}}});
        Write("Skills.csv", {{{"EntryId", "5"}, {"Name", "Psi"}}});
        ASSERT_NO_THROW(Def::CreateDatabase());
        testfiles::WriteFile(logs / "Language/en/Text.ini",
                             "GUI\nset 0 \"Zero\" ;\nset 75 \"Seventy-five\" ;\nset 85 \"Eighty-five\" ;\n"
                             "set 2000 \"Two thousand\" ;\nset 2001 \"Two thousand one\" ;\n");
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = texts.get();
    }
    void TearDown() override {
        // The context only borrows the texts, so its pointer is cleared before they are destroyed.
        context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }
    void Write(const char* file, const std::vector<testfiles::DefinitionRow>& rows) {
        testfiles::WriteFile(logs / "definitions" / file, testfiles::DefinitionRows(file, rows));
    }
    std::string Name(std::uint16_t id) {
        const IFACESTATMODIFIER m = Mod(id, IFACESTATMODIFIER::KindAdd, 1.0f);
        const char* name = GetStatModifierName(&context, &m);
        // A null name is turned into "(none)" because a std::string must not be built from a null
        // pointer.
        return name ? name : "(none)";
    }

    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
};

TEST_F(StatModifierNames, SubSkillsSkillsAndCharacterValuesAreNamedByTheirRanges) {
    struct Case {
        std::uint16_t id;
        const char* name;
    };
    // Each range has its own offset: 1005 is row 5 of the skills, 2030 and 2105 are texts 0 and
    // 75, 2215 is text 85, and 3500 is text 2000. 1004 has no name although the sub-skills have a
    // row 4, which shows that the ranges do not fall back on each other. 3502 would be text 2002,
    // which the file does not have.
    const Case cases[] = {
        {4, "Close combat"},      {6, "(none)"},          // an empty name is none
        {7, "(none)"},            {1005, "Psi"},          // a missing row
        {1004, "(none)"},         {2030, "Zero"},         {2105, "Seventy-five"},
        {2215, "Eighty-five"},    {3500, "Two thousand"}, {3501, "Two thousand one"},
        {2300, "(none)"},         {3502, "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Name(c.id), c.name) << c.id;
    EXPECT_EQ(GetStatModifierName(&context, nullptr), nullptr);
}

}  // namespace ifacestatmodifier_test
