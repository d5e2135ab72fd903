/*
 * Resets a poly effect's bookkeeping fields, then stores it.
 */
#include "fx/polyfxsys.h"

bool POLYFXSYS::AddPolyFx(std::uint16_t type, std::uint32_t lifetime, POLYFXRECORD* record, std::uint8_t permanent) {
    if (!record) return false;
    record->remaining = lifetime;
    record->lifetime = lifetime;
    record->next = nullptr;
    record->retired = 0;
    // Ownership passes here: the caller must neither delete the record nor add it again.
    records.emplace_back(record);
    added.push_back({type, lifetime, record, permanent});
    return true;
}
