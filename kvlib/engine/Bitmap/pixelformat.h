// Classic engine pixel formats: one static row per format with its bit layout and the
// routines that build, split, read and write its pixels. Nothing else knows a layout.
#pragma once

#include <cstdint>

using kvPixelFormat = std::int32_t;

constexpr kvPixelFormat kvPixelFormat_Invalid = 0;
constexpr kvPixelFormat kvPixelFormat_Pal8 = 1;
constexpr kvPixelFormat kvPixelFormat_Gray8 = 2;
constexpr kvPixelFormat kvPixelFormat_RGB555 = 3;
constexpr kvPixelFormat kvPixelFormat_BGR555 = 4;
constexpr kvPixelFormat kvPixelFormat_RGB565 = 5;
constexpr kvPixelFormat kvPixelFormat_BGR565 = 6;
constexpr kvPixelFormat kvPixelFormat_ARGB4444 = 7;
constexpr kvPixelFormat kvPixelFormat_ARGB1555 = 8;
constexpr kvPixelFormat kvPixelFormat_RGB24 = 9;
constexpr kvPixelFormat kvPixelFormat_BGR24 = 10;
constexpr kvPixelFormat kvPixelFormat_YUV24 = 11;
constexpr kvPixelFormat kvPixelFormat_RGBX32 = 12;
constexpr kvPixelFormat kvPixelFormat_XRGB32 = 13;
constexpr kvPixelFormat kvPixelFormat_BGRX32 = 14;
constexpr kvPixelFormat kvPixelFormat_XBGR32 = 15;
constexpr kvPixelFormat kvPixelFormat_RGBA32 = 16;
constexpr kvPixelFormat kvPixelFormat_ARGB32 = 17;
constexpr kvPixelFormat kvPixelFormat_BGRA32 = 18;
constexpr kvPixelFormat kvPixelFormat_ABGR32 = 19;
constexpr kvPixelFormat kvPixelFormat_Wavelet = 20;
constexpr int kvPixelFormat_Count = 21;

// Channels are 0..255. A cursor is advanced by one pixel by every read and write.
using kvPixelFormat_ComposeFn = std::uint32_t (*)(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
using kvPixelFormat_DecomposeFn = void (*)(std::uint32_t pixel, std::int32_t& r, std::int32_t& g, std::int32_t& b,
                                           std::int32_t& a);
using kvPixelFormat_GetColorFn = void (*)(std::uint8_t*& cursor, std::int32_t& r, std::int32_t& g, std::int32_t& b,
                                          std::int32_t& a);
using kvPixelFormat_PutColorFn = void (*)(std::uint8_t*& cursor, std::int32_t r, std::int32_t g, std::int32_t b,
                                          std::int32_t a);
using kvPixelFormat_GetPixelFn = std::uint32_t (*)(std::uint8_t*& cursor);
using kvPixelFormat_PutPixelFn = void (*)(std::uint8_t*& cursor, std::uint32_t pixel);

// Masks, shifts and adds are descriptive only; the routines do not read them.
// A shift moves a masked channel so its top bit lands on bit 7 (negative: to the left).
struct kvPixelFormat_Operations {
    std::uint32_t RMask, GMask, BMask, AMask;  // 0 = channel absent
    std::int32_t RShift, GShift, BShift, AShift;
    std::int32_t RAdd, GAdd, BAdd, AAdd;
    std::int32_t BytesPerPixel;  // 0 for formats without pixels
    std::int32_t HasPalette;
    const char* Description;
    kvPixelFormat_ComposeFn ComposePixel;  // any routine may be null
    kvPixelFormat_DecomposeFn DecomposePixel;
    kvPixelFormat_GetColorFn GetColor;
    kvPixelFormat_PutColorFn PutColor;
    kvPixelFormat_GetPixelFn GetPixel;
    kvPixelFormat_PutPixelFn PutPixel;
};

// Only these two check the range; the others expect a valid format whose row has the routine.
const kvPixelFormat_Operations* kvPixelFormat_GetOperations(kvPixelFormat format);  // null above 20 (unsigned)
bool kvPixelFormat_IsValid(kvPixelFormat format);

std::int32_t kvPixelFormat_BytesPerPixel(kvPixelFormat format);
bool kvPixelFormat_HasPalette(kvPixelFormat format);
std::uint32_t kvPixelFormat_HasAlpha(kvPixelFormat format);  // the alpha mask
bool kvPixelFormat_HasGoodAlpha(kvPixelFormat format);       // more than one alpha bit
bool kvPixelFormat_IsRaw(kvPixelFormat format);              // has a compose routine
const char* kvPixelFormat_Description(kvPixelFormat format);
std::uint32_t kvPixelFormat_ComposePixel(kvPixelFormat format, std::int32_t r, std::int32_t g, std::int32_t b,
                                         std::int32_t a);
void kvPixelFormat_DecomposePixel(kvPixelFormat format, std::uint32_t pixel, std::int32_t& r, std::int32_t& g,
                                  std::int32_t& b, std::int32_t& a);
std::uint32_t kvPixelFormat_ConvertPixel(kvPixelFormat format, std::uint32_t pixel, kvPixelFormat target);
std::uint32_t kvPixelFormat_GetPixel(kvPixelFormat format, std::uint8_t*& cursor);
void kvPixelFormat_PutPixel(kvPixelFormat format, std::uint8_t*& cursor, std::uint32_t pixel);
void kvPixelFormat_PutColor(kvPixelFormat format, std::uint8_t*& cursor, std::int32_t r, std::int32_t g,
                            std::int32_t b, std::int32_t a);
