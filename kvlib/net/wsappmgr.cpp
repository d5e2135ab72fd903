/*
 * Points the base class at this object's own three value slots and one blob slot, then clears and
 * commits them.
 */
#include "net/wsappmgr.h"

WSAPPMGR::WSAPPMGR() {
    valueSlots[0] = APPVALUESLOT{0.0f, 0.0f, 5.5f, 1};
    valueSlots[1] = APPVALUESLOT{0.0f, 0.0f, 0.5f, 3};
    valueSlots[2] = APPVALUESLOT{0.0f, 0.0f, 0.5f, 1};
    values = valueSlots;
    valueCount = 3;
    blobs = blobSlots;
    blobCount = 1;
    ClearCurrent();
    ClearCommitted();
    CommitChanges();
}

WSAPPMGR::~WSAPPMGR() { FreeBlobs(); }
