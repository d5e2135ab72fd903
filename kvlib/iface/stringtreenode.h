// A letter trie from words to strings: the HUD fills one with the chat keywords of the
// custom animation table and looks the words of chat lines up in it.
//
// A letter's child is c - 65 for 'A'..'Z' and c - 90 for '['..'z', so a lower-case
// letter shares its child with the upper-case letter seven places on ('a' with 'H'):
// a key matches every word that maps to the same children. Bytes below 'A' have no
// child: a key holding one is refused and a word holding one is never found.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class STRINGTREENODE {
public:
    // The debugger line of a key inserted twice (the first value stays).
    static constexpr const char* DoubleLeafText = "STRINGTREENODE : double leaf found\n";

    // A new empty root; the caller frees it with Free.
    static STRINGTREENODE* Create();
    // Copies the value into the leaf of the key. A key holding a byte below 'A' is
    // refused with a debugger line; null arguments do nothing.
    static void Insert(STRINGTREENODE* root, const char* key, const char* value);
    // The leaf of the word, or null: also for a word that is only a prefix of keys and
    // for a word holding a byte below 'A'. The empty word gives the root's leaf.
    static const char* Find(const STRINGTREENODE* root, const char* word);
    // Deletes the root, its leaves and every child; null does nothing.
    static void Free(STRINGTREENODE* root);

    // The child index of a byte, or -1 when it has none.
    static int ChildIndex(unsigned char c);

    // Takes the subtree apart without recursion, so a trie of very long keys frees
    // without running out of stack.
    ~STRINGTREENODE();
    STRINGTREENODE(const STRINGTREENODE&) = delete;
    STRINGTREENODE& operator=(const STRINGTREENODE&) = delete;

private:
    STRINGTREENODE() = default;

    std::vector<std::unique_ptr<STRINGTREENODE>> children;  // null where no key continues
    std::optional<std::string> leaf;
};
