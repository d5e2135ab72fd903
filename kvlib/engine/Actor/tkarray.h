// Time-keyed arrays: one heap block holding a count, an element size and the elements in
// increasing time order. Every element begins with its time (f32); the bytes after it
// belong to the key kind. Operations that change the count reallocate the block, so they
// take the caller's handle and store the new block address into it. Failures are logged
// in the engine error ring and answered with false or null.
#pragma once

#include <cstdint>

struct kvVFile;

// The elements follow the two fields in the same block. Destroy an array with
// Ram_FreeAndNull(&handle).
struct kvTKArray {
    std::int32_t count;
    std::int32_t elementSize;  // fixed at creation, at least 4 (the time)
};

// Null on allocation failure or an element size below 4.
kvTKArray* kvTKArray_Create(std::int32_t ElementSize);
// Count elements whose bytes are not initialised; null when the block cannot be had.
kvTKArray* kvTKArray_CreateEmpty(std::int32_t ElementSize, std::int32_t Count);
// Adds an element at Time (its other bytes uninitialised) and gives its index. Refused,
// leaving the array as it was, when an element lies at Time or less than 0.00001 before
// it. OutIndex (may be null) gets the would-be index even when refused.
bool kvTKArray_Insert(kvTKArray** Handle, float Time, std::int32_t* OutIndex);
bool kvTKArray_DeleteElement(kvTKArray** Handle, std::int32_t Index);  // always true
// The element at exactly Time, else the last one before it; -1 before the first or when empty.
std::int32_t kvTKArray_BinarySearch(const kvTKArray* Array, float Time);
void* kvTKArray_Element(kvTKArray* Array, std::int32_t Index);
const void* kvTKArray_Element(const kvTKArray* Array, std::int32_t Index);
float kvTKArray_ElementTime(const kvTKArray* Array, std::int32_t Index);
// Fewer than 3 elements are evenly spaced; a gap off by exactly Tolerance still passes.
bool kvTKArray_IsEvenlySpaced(const kvTKArray* Array, float Tolerance);
// The block image: count and element size (u32), then the elements.
kvTKArray* kvTKArray_CreateFromBinaryFile(kvVFile* File);
bool kvTKArray_WriteToBinaryFile(const kvTKArray* Array, kvVFile* File);
