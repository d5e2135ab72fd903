// Small services used all over the program: folder creation, directory listings,
// the client's random numbers and tolerant float arithmetic.
#pragma once

#include "host/vfile.h"

// Creates every folder of the relative path below the base folder in turn ('/' is
// taken as '\'). A last component holding '.' is a file name and is not created;
// a trailing separator is ignored; existing folders are no error. False, logged,
// for a path over 271 characters, one that leaves the installation, or a folder
// that cannot be made.
bool CreateDirectoryPath(const char* path);

// Every entry of the directory handle's folder (caller frees it with
// kvVFile_DestroyListing). The pattern is not applied, except that exactly "*.dll"
// keeps only names whose first ".dll" ends them. Null for a handle without a folder.
VFileListing* kvVFile_ListDirectory(kvVFile* handle, const char* pattern);

// Sum of six differences of two rand() calls over 196602: -1..1, close to normal.
float RandomNormal();
// One of 1000 steps from just above a up to b inclusive.
float RandomRange(float a, float b);
int RandomInt();

bool FloatEquals(float a, float b);   // |a - b| < 0.001
bool FloatGreater(float a, float b);  // a > b + 0.001
bool FloatLess(float a, float b);     // a < b - 0.001
bool FloatDistanceExceeds(float a, float b, float c);  // |a - b| > c - 0.001

// Cubic Hermite curve over three-float vectors: p0 at t <= 0.001, p1 at t >= 0.999.
// Always true.
bool CubicInterpolate(float t, const float p0[3], const float t0[3], const float p1[3], const float t1[3],
                      float out[3]);

bool IsPowerOfTwo(unsigned int n);  // true for 0 too
// The exponent of a positive power of two, else 0.
int Log2OfPowerOfTwo(unsigned int n);
