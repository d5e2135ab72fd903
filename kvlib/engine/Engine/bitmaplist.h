// The set of bitmaps one owner wants on the render driver: each addition holds one
// bitmap reference, and the list attaches, detaches and re-gammas them all at once.
#pragma once

#include <cstdint>

struct Hash;
struct kvBitmap;
struct DRV_Driver;

struct BitmapList {
    Hash* Counts;  // bitmap -> additions
    std::int32_t Distinct;
    std::int32_t References;
};

// Results are 1 for success and 0 for failure unless said otherwise.
BitmapList* BitmapList_Create();  // null when the list or its hash cannot be made
// Detaches every bitmap and drops all held references; 0 when a detach failed (all are
// still released). A null list succeeds.
int BitmapList_Destroy(BitmapList* List);
int BitmapList_Add(BitmapList* List, kvBitmap* Bitmap);     // 1 when new, 0 when already listed
int BitmapList_Remove(BitmapList* List, kvBitmap* Bitmap);  // 1 when it left or was not listed, 0 otherwise
bool BitmapList_Has(BitmapList* List, kvBitmap* Bitmap);
// A null list fails in the three below.
int BitmapList_AttachAll(BitmapList* List, DRV_Driver* Driver, float Gamma);  // stops at the first failure
int BitmapList_DetachAll(BitmapList* List);  // all are tried
int BitmapList_SetGamma(BitmapList* List, float Gamma);  // stops at the first failure
