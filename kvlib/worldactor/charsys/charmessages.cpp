#include "worldactor/charsys/charmessages.h"

namespace charmessages {

std::span<const ENTRY> SkillMessages() { return {}; }

const ENTRY* Find(std::int32_t id) {
    for (std::span<const ENTRY> table : {SkillMessages(), ItemMessages(), TransferMessages()})
        for (const ENTRY& entry : table)
            if (entry.id == id) return &entry;
    return nullptr;
}

bool SizeFits(const ENTRY& entry, std::int32_t size) {
    switch (entry.rule) {
    case Rule::Exactly: return size == entry.size;
    case Rule::AtLeast: return size >= entry.size;
    case Rule::AnySize: return true;
    }
    return false;
}

}  // namespace charmessages
