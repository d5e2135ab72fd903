// Bitmap files: the engine's own "KvBm" stream (read and written), Windows BMP and DDS
// textures (read; a DDS keeps its file bytes for the driver). Files go through the
// virtual file system; every number in them is little-endian.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

struct kvVFile;
struct kvBitmap_Palette;

// MipSkip: mips to drop while reading, -1 = the engine's bitmap-load detail, 0 = none.
// Null when the file cannot be opened or read. Directory null: Name is a plain disk path.
// Sizes a header claims are checked against the bytes left in the file before allocating.
kvBitmap* kvBitmap_CreateFromFileName(kvVFile* Directory, const char* Name, std::int32_t MipSkip);
kvBitmap* kvBitmap_CreateFromFile(kvVFile* File, std::int32_t MipSkip);
// True when every byte was written; a failure leaves a partial file.
bool kvBitmap_WriteToFile(kvBitmap* Bitmap, kvVFile* File);
// False for a palette that is locked or has more than 256 entries.
bool kvBitmap_Palette_WriteToFile(kvBitmap_Palette* Palette, kvVFile* File);

// Halvings applied by MipSkip -1; the engine sets it from its detail settings (default 0).
void kvBitmap_SetLoadDetail(std::int32_t Detail);

// The steps of the whole-file operations above.
namespace kvBitmapFile {
constexpr std::uint32_t PowerOfTwoSizes = 0x01;
constexpr std::uint32_t ColorKeyFollows = 0x02;
constexpr std::uint32_t AlphaFollows = 0x04;
constexpr std::uint32_t PaletteFollows = 0x08;
constexpr std::uint32_t ByteSizes = 0x20;
}  // namespace kvBitmapFile

// Reads the "KvBm" header after the version byte into Bitmap; HeaderFlags gets the flag byte.
bool kvBitmap_ReadInfo(kvBitmap* Bitmap, kvVFile* File, std::uint32_t* HeaderFlags);
bool kvBitmap_WriteInfo(kvBitmap* Bitmap, kvVFile* File);
// Reads one palette record; null on a short read, a compressed or an invalid palette.
kvBitmap_Palette* Bitmap_Palette_CreateFromFile(kvVFile* File);
// The file is positioned at the start of its tag.
bool kvBitmap_ReadBMP(kvBitmap* Bitmap, kvVFile* File);
bool kvBitmap_ReadDDS(kvBitmap* Bitmap, kvVFile* File);
// Reads the seven words after the tag; no bitmap is ever made from them, so always false.
bool kvBitmap_CreateFromPGBM(kvBitmap* Bitmap, kvVFile* File);
