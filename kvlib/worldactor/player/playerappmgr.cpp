/*
 * Fills the slots of a player's appearance from one constant table, hands them to the base manager
 * and commits, so that the initial values do not count as changes; the destructor frees the blobs.
 */
#include "worldactor/player/playerappmgr.h"

namespace {

// {width code, tolerance, initial value} of each value slot.
struct playerappmgr_Value {
    BYTE width;
    float tolerance;
    float initial;
};

constexpr playerappmgr_Value playerappmgr_Values[PLAYERAPPMGR::Values] = {
    {2, 0.5f, 0.0f},    {1, 0.5f, 0.0f},    {2, 0.5f, 0.0f},    {1, 0.5f, 0.0f},    {1, 5.0f, 0.0f},
    {1, 0.5f, 128.0f},  {1, 2.0f, 0.0f},    {1, 2.0f, 0.0f},    {1, 0.5f, 0.0f},    {1, 0.5f, 0.0f},
    {2, 0.5f, 65535.0f}, {2, 0.5f, 65535.0f}, {2, 0.5f, 65535.0f},  // holsters
    {2, 0.5f, 65535.0f}, {2, 0.5f, 65535.0f}, {2, 0.5f, 65535.0f}, {2, 0.5f, 65535.0f},  // attachments
    {3, 0.5f, 0.0f},
};

}  // namespace

PLAYERAPPMGR::PLAYERAPPMGR() {
    for (int i = 0; i < Values; ++i) {
        const playerappmgr_Value& v = playerappmgr_Values[i];
        valueSlots[i] = APPVALUESLOT{v.initial, 0.0f, v.tolerance, v.width};
    }
    // The base points into this object's own arrays, so a copied manager would still refer to the
    // source's slots.
    flags = flagSlots;
    flagCount = FlagBytes;
    values = valueSlots;
    valueCount = Values;
    blobs = blobSlots;
    blobCount = Blobs;
    CommitChanges();
}

PLAYERAPPMGR::~PLAYERAPPMGR() { FreeBlobs(); }
