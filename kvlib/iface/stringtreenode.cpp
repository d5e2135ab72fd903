/*
 * Grows and reads a trie in which a byte picks a child slot and the text sits at the node where
 * its key ends. Insert and Find walk down from the root through the same ChildIndex mapping, so
 * they agree on the path of a word. A node owns its children, so deleting the root frees the whole
 * tree.
 */
#include "iface/stringtreenode.h"

#include "host/errorlog.h"
#include "platform/win32/kernel.h"

STRINGTREENODE* STRINGTREENODE::Create() { return new STRINGTREENODE; }

int STRINGTREENODE::ChildIndex(unsigned char c) {
    // The results overlap: 'B' gives 66 - 65 = 1 and '[' gives 91 - 90 = 1. Bytes above 'z' reach
    // the second test, so '{' gives 58.
    if (c >= 0x5B && c <= 0x7A) return c - 90;
    if (c >= 'A') return c - 65;
    return -1;
}

void STRINGTREENODE::Insert(STRINGTREENODE* root, const char* key, const char* value) {
    if (!root || !key || !value) return;
    // The keys are table rows ("r2d2", "o.k."): check the whole key before any branch
    // is grown for it.
    for (const char* at = key; *at; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (ChildIndex(c) < 0) {
            char line[96];
            FormatString(line, sizeof line, "STRINGTREENODE : key refused, no child for byte 0x%02X\n",
                         static_cast<unsigned>(c));
            OutputDebugStringA(line);
            return;
        }
    }
    STRINGTREENODE* node = root;
    for (const char* at = key; *at; ++at) {
        const auto index = static_cast<std::size_t>(ChildIndex(static_cast<unsigned char>(*at)));
        // A first 'C' makes three slots and leaves 0 and 1 null, which is why Find tests both the
        // size and the slot.
        if (index >= node->children.size()) node->children.resize(index + 1);
        std::unique_ptr<STRINGTREENODE>& child = node->children[index];
        if (!child) child.reset(new STRINGTREENODE);
        node = child.get();
    }
    if (node->leaf) {
        OutputDebugStringA(DoubleLeafText);
        return;
    }
    node->leaf = value;
}

const char* STRINGTREENODE::Find(const STRINGTREENODE* root, const char* word) {
    if (!root || !word) return nullptr;
    const STRINGTREENODE* node = root;
    for (const char* at = word; *at; ++at) {
        const int index = ChildIndex(static_cast<unsigned char>(*at));
        if (index < 0 || static_cast<std::size_t>(index) >= node->children.size()) return nullptr;
        node = node->children[static_cast<std::size_t>(index)].get();
        if (!node) return nullptr;
    }
    return node->leaf ? node->leaf->c_str() : nullptr;
}

void STRINGTREENODE::Free(STRINGTREENODE* root) { delete root; }

STRINGTREENODE::~STRINGTREENODE() {
    std::vector<std::unique_ptr<STRINGTREENODE>> pending;
    for (auto& child : children)
        if (child) pending.push_back(std::move(child));
    // A node's own destructor then finds nothing but null slots, so the nesting stays one level
    // deep.
    while (!pending.empty()) {
        std::unique_ptr<STRINGTREENODE> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            if (child) pending.push_back(std::move(child));
        // node goes here with no children left to recurse into
    }
}
