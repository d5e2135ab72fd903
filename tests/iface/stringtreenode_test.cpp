// The chat keyword trie: words to animation names, letters folded as the HUD's table
// lookups fold them, and keys that are no letters refused.
#include "iface/stringtreenode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/debugoutput.h"

namespace stringtreenodetest {

struct FreeTrie {
    void operator()(STRINGTREENODE* root) const { STRINGTREENODE::Free(root); }
};
using Trie = std::unique_ptr<STRINGTREENODE, FreeTrie>;
using Lines = std::vector<std::string>;

Trie Make() { return Trie(STRINGTREENODE::Create()); }

std::string Found(const STRINGTREENODE* root, const char* word) {
    const char* leaf = STRINGTREENODE::Find(root, word);
    return leaf ? leaf : "<none>";
}

TEST(StringTreeNode, AKeyFindsItsValueButNotItsPrefixesOrLongerWords) {
    Trie trie = Make();
    STRINGTREENODE::Insert(trie.get(), "wave", "Wave01");
    STRINGTREENODE::Insert(trie.get(), "waveagain", "Wave02");
    STRINGTREENODE::Insert(trie.get(), "Laugh", "Laugh01");
    struct Case {
        const char* word;
        const char* found;
    };
    const Case cases[] = {
        {"wave", "Wave01"},      {"waveagain", "Wave02"}, {"Laugh", "Laugh01"},
        {"wav", "<none>"},       {"w", "<none>"},         {"waves", "<none>"},
        {"waveagai", "<none>"},  {"waveagainn", "<none>"}, {"Laug", "<none>"},
        {"Laughs", "<none>"},    {"", "<none>"},           {"xyz", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(trie.get(), c.word), c.found) << c.word;
}

TEST(StringTreeNode, ASecondInsertKeepsTheFirstValue) {
    Trie trie = Make();
    testsupport::DebugOutputRecorder debug;
    STRINGTREENODE::Insert(trie.get(), "dance", "Dance01");
    EXPECT_TRUE(debug.Lines().empty());
    STRINGTREENODE::Insert(trie.get(), "dance", "Dance02");
    EXPECT_EQ(Found(trie.get(), "dance"), "Dance01");
    EXPECT_EQ(debug.Lines(), (Lines{"STRINGTREENODE : double leaf found"}));
    // The value is a copy: the caller's text may go.
    std::string value = "Bow01";
    STRINGTREENODE::Insert(trie.get(), "bow", value.c_str());
    value.assign("XXXXX");
    EXPECT_EQ(Found(trie.get(), "bow"), "Bow01");
}

// 'a' shares its child with 'H', 's' with 'Z': a lower-case key and the upper-case word
// seven letters on are the same path; a real upper-case word is another one.
TEST(StringTreeNode, LowerCaseSharesTheChildOfTheUpperCaseLetterSevenOn) {
    Trie trie = Make();
    STRINGTREENODE::Insert(trie.get(), "as", "Sit01");
    EXPECT_EQ(Found(trie.get(), "HZ"), "Sit01");
    EXPECT_EQ(Found(trie.get(), "aZ"), "Sit01");
    EXPECT_EQ(Found(trie.get(), "AS"), "<none>");
    // The other way round: the upper-case word's leaf is the lower-case key's.
    STRINGTREENODE::Insert(trie.get(), "HIJ", "Jump01");
    EXPECT_EQ(Found(trie.get(), "abc"), "Jump01");
    STRINGTREENODE::Insert(trie.get(), "abc", "Other");
    EXPECT_EQ(Found(trie.get(), "HIJ"), "Jump01") << "the same leaf: the second insert is a double";
    // Past 's' the lower-case letters have children no upper-case letter reaches.
    STRINGTREENODE::Insert(trie.get(), "tz", "Late");
    EXPECT_EQ(Found(trie.get(), "tz"), "Late");
}

TEST(StringTreeNode, KeysWithBytesBelowAAreRefusedAndNeverFound) {
    Trie trie = Make();
    STRINGTREENODE::Insert(trie.get(), "r", "R01");
    struct Case {
        const char* key;
        const char* line;
    };
    const Case refused[] = {
        {"r2d2", "STRINGTREENODE : key refused, no child for byte 0x32"},
        {"o.k.", "STRINGTREENODE : key refused, no child for byte 0x2E"},
        {"big wave", "STRINGTREENODE : key refused, no child for byte 0x20"},
        {"me@home", "STRINGTREENODE : key refused, no child for byte 0x40"},
        {"@", "STRINGTREENODE : key refused, no child for byte 0x40"},
        {"A@", "STRINGTREENODE : key refused, no child for byte 0x40"},
        {"\x01" "abc", "STRINGTREENODE : key refused, no child for byte 0x01"},
        {"abc\x7F\x20", "STRINGTREENODE : key refused, no child for byte 0x20"},
    };
    for (const Case& c : refused) {
        testsupport::DebugOutputRecorder debug;
        STRINGTREENODE::Insert(trie.get(), c.key, "Refused");
        EXPECT_EQ(debug.Lines(), (Lines{c.line})) << c.key;
        EXPECT_EQ(Found(trie.get(), c.key), "<none>") << c.key;
        EXPECT_TRUE(debug.Lines().size() == 1) << "a lookup writes no line";
    }
    // Nothing of a refused key was grown: its letters before the bad byte lead nowhere.
    EXPECT_EQ(Found(trie.get(), "o"), "<none>");
    EXPECT_EQ(Found(trie.get(), "big"), "<none>");
    EXPECT_EQ(Found(trie.get(), "r"), "R01");
    // A lookup through a bad byte answers none even when the letters before it match.
    EXPECT_EQ(Found(trie.get(), "r2"), "<none>");
    // The edges of the letters and the bytes above 'z' are keys like any other.
    const char* kept[] = {"A", "Z", "[", "`", "z", "{", "\x7F", "\xFF\xFE"};
    for (const char* key : kept) {
        Trie own = Make();
        STRINGTREENODE::Insert(own.get(), key, "Kept");
        EXPECT_EQ(Found(own.get(), key), "Kept") << static_cast<int>(static_cast<unsigned char>(key[0]));
    }
}

TEST(StringTreeNode, TheEmptyWordIsTheRootsLeafAndNullArgumentsDoNothing) {
    Trie trie = Make();
    EXPECT_EQ(Found(trie.get(), ""), "<none>");
    STRINGTREENODE::Insert(trie.get(), "", "Root");
    EXPECT_EQ(Found(trie.get(), ""), "Root");
    STRINGTREENODE::Insert(trie.get(), nullptr, "x");
    STRINGTREENODE::Insert(trie.get(), "key", nullptr);
    STRINGTREENODE::Insert(nullptr, "key", "x");
    EXPECT_EQ(Found(trie.get(), "key"), "<none>");
    EXPECT_EQ(STRINGTREENODE::Find(trie.get(), nullptr), nullptr);
    EXPECT_EQ(STRINGTREENODE::Find(nullptr, "key"), nullptr);
    STRINGTREENODE::Free(nullptr);
}

TEST(StringTreeNode, ADeepTrieFindsItsKeysAndFreesWhole) {
    Trie trie = Make();
    const std::string key(255, 'k');
    STRINGTREENODE::Insert(trie.get(), key.c_str(), "Deep");
    STRINGTREENODE::Insert(trie.get(), key.substr(0, 128).c_str(), "Half");
    EXPECT_EQ(Found(trie.get(), key.c_str()), "Deep");
    EXPECT_EQ(Found(trie.get(), key.substr(0, 128).c_str()), "Half");
    EXPECT_EQ(Found(trie.get(), key.substr(0, 254).c_str()), "<none>");
    trie.reset();

    // Far deeper than a stack could hold one frame per letter: freeing walks a list.
    Trie deeper = Make();
    const std::string longKey(200000, 'A');
    STRINGTREENODE::Insert(deeper.get(), longKey.c_str(), "Bottom");
    EXPECT_EQ(Found(deeper.get(), longKey.c_str()), "Bottom");
    deeper.reset();
}

}  // namespace stringtreenodetest
