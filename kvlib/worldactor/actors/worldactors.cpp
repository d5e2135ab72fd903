#include "worldactor/actors/worldactors.h"

#include <cstring>

#include "worldactor/charsys/baseitemdata.h"

namespace {

constexpr std::size_t worldactors_ItemRecordSize = 32;
constexpr std::size_t worldactors_ItemPointerAt = 24;

}  // namespace

WORLDITEM_SRV::WORLDITEM_SRV(HOSTCONTEXT* context, STANDINRECORD record, float time)
    : STANDINWORLDACTOR("WORLDITEM_SRV", context, record, time) {
    // The 32-byte form is made on this machine; its pointer is the item handed over.
    if (record.size() == worldactors_ItemRecordSize)
        std::memcpy(&item, record.data() + worldactors_ItemPointerAt, sizeof item);
}

WORLDITEM_SRV::~WORLDITEM_SRV() { DeleteItemData(item); }
