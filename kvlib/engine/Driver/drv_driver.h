// The render driver as the engine sees it: one record of operations, the driver's words,
// numbered 0 to 75 in this order. A word holds an operation, a data pointer or a number,
// or is null where the driver does not offer it. Record arguments whose layout belongs
// to the driver's own modules are passed as untyped pointers here.
#pragma once

#include <cstdint>

#include "engine/Bitmap/pixelformat.h"

// Declared but not defined here, so code using this header can hold and pass the pointer but
// cannot look inside it.
struct DRV_THandle;  // a texture handle, owned by the driver

// A texture format the driver offers.
struct DRV_PixelFormat {
    kvPixelFormat PixelFormat;
    // A combination of the DRV_PF_ bits below.
    std::uint32_t Flags;
};

// Pixel-format flag bits.
constexpr std::uint32_t DRV_PF_2D = 0x1;
// Each flag is its own bit, so they combine with OR: DRV_PF_3D | DRV_PF_ALPHA is 0x10002.
constexpr std::uint32_t DRV_PF_3D = 0x2;
constexpr std::uint32_t DRV_PF_LIGHTMAP = 0x4;
constexpr std::uint32_t DRV_PF_PALETTE = 0x8;
constexpr std::uint32_t DRV_PF_ALPHAMAP = 0x10;
// The flags from here on start at bit 16; bits 5 to 15 are not assigned by these constants.
constexpr std::uint32_t DRV_PF_ALPHA = 0x10000;
constexpr std::uint32_t DRV_PF_COLORKEY = 0x20000;
constexpr std::uint32_t DRV_PF_KEEPALPHA = 0x40000;
constexpr std::uint32_t DRV_PF_COMPRESSED = 0x80000;

// What a texture handle reports of one mip.
struct DRV_THandleInfo {
    // These describe the one mip asked for in THandle_GetInfo, not the whole texture.
    std::int32_t Width, Height, Stride;
    std::uint32_t Flags;  // bit 0: colour key on
    // Has a meaning only while bit 0 of Flags is set.
    std::uint32_t ColorKey;
    // Carries a Flags word of its own with other meanings: bit 0 there is DRV_PF_2D, while bit 0
    // of the outer Flags says the colour key is on.
    DRV_PixelFormat PixelFormat;
};

// The 32-byte vertex the driver's polygon words take from the engine: position, colour
// 0xAARRGGBB, texture and lightmap coordinates.
struct DRV_PolyVertex {
    float X, Y, Z;
    // Blue is in the lowest byte, so 0xFF0000FF is opaque blue. The render pass interface in
    // driverng.h keeps red in the lowest byte, so a colour needs its channels swapped between the
    // two.
    std::uint32_t Colour;
    float U, V;
    float LightU, LightV;
};
// Vertices travel through the record as untyped pointers, so the compiler cannot catch a mismatch
// at the call. The sum is 12 bytes of position, 4 of colour and two pairs of 8; a field that
// changes this stops the build.
static_assert(sizeof(DRV_PolyVertex) == 32);

// The engine's lightmap record as the driver hands it to the engine's lightmap callback
// (word 39) and reads it back: the head of the engine's surface record of a face.
struct D3D9_LightmapRecord {
    // Because this is the head of a larger engine record, the order and types of the fields must
    // match the engine's. Nothing here checks that at compile time.
    std::int16_t Width, Height;     // luxels
    // With 16 units to a luxel, a distance of 32 units is two luxels.
    std::int32_t OriginU, OriginV;  // 16 texture units per luxel
    // Read it after the callback has run for this face, since that is what sets it.
    const std::uint8_t* Luxels;     // R, G, B per luxel, row by row; set by the callback
    const void* Second;             // cleared by the callback
    std::int32_t RenderWord;        // the engine's render pass keeps a value here
    std::int32_t FaceIndex;         // the face of the world's BSP data
    DRV_THandle* Handle;            // made with the lightmap pixel format
};

// The fields have no default values, so a caller must fill each one before passing the record on.
struct DRV_ModeInfo {
    std::int32_t Width, Height, RefreshRate;
    // Bytes used as flags, where Direct3DDevice::init takes a nonzero Borderless as yes. Two bytes
    // of padding follow, which puts Adapter at offset 16.
    std::uint8_t Fullscreen, Borderless;
    std::int32_t Adapter;
};

// The two names are fixed arrays with room for 511 characters and the terminator. Like the mode
// record, it starts out uninitialised.
struct DRV_InitInfo {
    char AppName[512];
    char DriverName[512];
    DRV_ModeInfo* Mode;
    // Untyped so that this header needs no Win32 header; the device layer works with it as an
    // HWND.
    void* Window;
};

using DRV_EnumSubDriversCallback = std::int32_t (*)(std::int32_t index, const char* name, void* user);
using DRV_EnumPixelFormatsCallback = std::int32_t (*)(DRV_PixelFormat* format, void* user);
using DRV_Word = std::int32_t (*)();

// Calls go through the function pointers, not the virtual table, and each starts as null, so test
// a word before calling it. In the usual 64-bit layout word 0 is at offset 48 and word n at 48 +
// 8n, so ScreenShot, word 36, is at 336. A member added or removed in the middle shifts all later
// words.
struct DRV_Driver {
    virtual ~DRV_Driver() = default;
    // Being pure, it makes the record abstract: a driver must derive from it and supply this
    // method before an object can exist.
    virtual void Touch() = 0;

    // Just a pointer, so the string has to outlive the record.
    const char* Name = nullptr;
    std::int32_t VersionMajor = 0;
    std::int32_t VersionMinor = 0;
    // Still takes 16 bytes, and so holds MaxBones and the words after it in place.
    std::int64_t Unused[2] = {0, 0};
    // Written by Direct3DDevice::init from the device's vertex constant count, so it stays 0 until
    // a device has been made and may change with the next one.
    std::int32_t MaxBones = 0;

    // The callback receives a void pointer named user, which lets a caller reach its own data
    // without a global.
    std::int32_t (*EnumSubDrivers)(DRV_EnumSubDriversCallback callback, void* user) = nullptr;    // 0
    void (*EnumModes)(std::int32_t adapter, void* modeList) = nullptr;                              // 1
    std::int32_t (*EnumPixelFormats)(DRV_EnumPixelFormatsCallback callback, void* user) = nullptr;  // 2
    std::int32_t (*DrvInit)(DRV_InitInfo* info) = nullptr;                                          // 3
    DRV_Word Shutdown = nullptr;                                                                    // 4
    DRV_Word Reset = nullptr;                                                                       // 5
    DRV_Word UpdateWindow = nullptr;                                                                // 6
    // Members named only by their number keep their place, so that the words after them keep
    // theirs.
    DRV_Word Word7 = nullptr;                                                                       // 7
    // The handle returned here is what the other THandle_ words take, and it is given back through
    // THandle_Destroy.
    DRV_THandle* (*THandle_Create)(std::int32_t width, std::int32_t height, std::int32_t mipCount,
                                   DRV_PixelFormat* format) = nullptr;                              // 8
    std::int32_t (*THandle_Destroy)(DRV_THandle* handle) = nullptr;                                 // 9
    // Works on one mip at a time and hands the address of its pixels back through bits;
    // THandle_UnLock takes the same mip number to end the access.
    std::int32_t (*THandle_Lock)(DRV_THandle* handle, std::int32_t mip, void** bits) = nullptr;     // 10
    std::int32_t (*THandle_UnLock)(DRV_THandle* handle, std::int32_t mip) = nullptr;                // 11
    std::int32_t (*THandle_SetPalette)(DRV_THandle* handle, DRV_THandle* palette) = nullptr;        // 12
    // A data pointer to the driver's Kv::DriverNG::System object. Being untyped, it must be cast
    // back to exactly the type it was stored as, or the virtual calls go astray.
    void* System = nullptr;                                                                         // 13
    std::int32_t (*THandle_SetAlpha)(DRV_THandle* handle, DRV_THandle* alpha) = nullptr;            // 14
    DRV_THandle* (*THandle_GetAlpha)(DRV_THandle* handle) = nullptr;                                // 15
    std::int32_t (*THandle_GetInfo)(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info) = nullptr;  // 16
    DRV_Word Word17 = nullptr;                                                                      // 17
    DRV_Word Word18 = nullptr;                                                                      // 18
    std::int32_t (*THandle_LoadFromMemory)(DRV_THandle* handle, const void* bytes, std::int32_t count) = nullptr;  // 19
    DRV_Word Word20 = nullptr;                                                                      // 20
    // Returns bool where the neighbouring words return a 32-bit number, so it must not be called
    // through DRV_Word: a bool result need not fill the whole register. On false, skip drawing for
    // this frame.
    bool (*BeginScene)(std::int32_t, std::int32_t, std::int32_t) = nullptr;                         // 21
    // The Direct3D 9 version answers 1 when the frame was presented and 0 otherwise, including
    // when the device was lost at that moment.
    DRV_Word EndScene = nullptr;                                                                    // 22
    DRV_Word BeginWorld = nullptr;                                                                  // 23
    DRV_Word EndWorld = nullptr;                                                                    // 24
    DRV_Word BeginActors = nullptr;                                                                 // 25
    DRV_Word EndActors = nullptr;                                                                   // 26
    DRV_Word BeginModels = nullptr;                                                                 // 27
    DRV_Word EndModels = nullptr;                                                                   // 28
    // The second argument is a placeholder, so count, the number of vertices, comes third.
    // RenderScreenTexturePoly has the same gap, while RenderWorldPoly does not.
    std::int32_t (*RenderScreenPoly)(const void* vertices, const void* unused, std::int32_t count,
                                     std::uint32_t flags) = nullptr;                                // 29
    std::int32_t (*RenderWorldPoly)(const void* vertices, std::int32_t count, DRV_THandle* texture,
                                    const void* mapping, const void* lightmap, std::uint32_t flags) = nullptr;  // 30
    std::int32_t (*RenderScreenTexturePoly)(const void* vertices, const void* unused, std::int32_t count,
                                            DRV_THandle* texture, std::uint32_t flags) = nullptr;   // 31
    std::int32_t (*DrawDecal)(DRV_THandle* texture, const void* sourceRect, std::int32_t x, std::int32_t y) = nullptr;  // 32
    void* Word33 = nullptr;                                                                         // 33
    // A plain number stored in the record itself, to be read and not called. It still takes up one
    // word's place.
    std::int32_t NumRenderedPolys = 0;                                                              // 34
    std::int32_t* CacheInfo = nullptr;                                                              // 35
    // The Direct3D 9 version writes JPEG data whatever extension fileName has, and answers 1 only
    // when the file was saved.
    std::int32_t (*ScreenShot)(const char* fileName) = nullptr;                                     // 36
    std::int32_t (*SetGamma)(float unused, float contrast, float brightness) = nullptr;             // 37
    std::int32_t (*GetGamma)(float* gamma) = nullptr;                                               // 38
    // Runs the other way round: the engine supplies this function and the driver calls it, passing
    // a D3D9_LightmapRecord whose Luxels it is to set.
    void (*SetupLightmap)(void* lightmap, std::int32_t* rebuilt) = nullptr;                         // 39
    std::int32_t (*SetFog)(std::int32_t enable, std::uint32_t colour, float start, float end) = nullptr;  // 40
    void* EngineInfo = nullptr;                                                                     // 41
    // The pointer returned is opaque to the engine and serves as the buffer argument of words 43,
    // 53 and 54.
    void* (*CreateVertexBuffer)(const void* description, std::int32_t usage) = nullptr;             // 42
    std::int32_t (*DestroyVertexBuffer)(void* buffer) = nullptr;                                    // 43
    DRV_Word Word44 = nullptr;                                                                      // 44
    DRV_Word Word45 = nullptr;                                                                      // 45
    DRV_Word Word46 = nullptr;                                                                      // 46
    std::int32_t (*SetMatrix)(const float* matrix, std::int32_t which) = nullptr;                   // 47
    std::int32_t (*GetMatrix)(float* matrix, std::int32_t which) = nullptr;                         // 48
    std::int32_t (*SetVector)(float x, float y, float z) = nullptr;                                 // 49
    DRV_Word Word50 = nullptr;                                                                      // 50
    DRV_Word Word51 = nullptr;                                                                      // 51
    std::int32_t (*SetLights)(const void* lights) = nullptr;                                        // 52
    std::int32_t (*FillVertexBuffer)(void* buffer, const void* items, std::int32_t kind) = nullptr;  // 53
    // Indices are 16 bits wide, so a single draw can reach vertices 0 to 65535.
    std::int32_t (*DrawVertexBuffer)(void* buffer, const std::uint16_t* indices, std::int32_t count,
                                     std::uint32_t flags) = nullptr;                                // 54
    void (*THandle_GetAtlasRect)(const void* lightmap, float* u0, float* v0, float* u1, float* v1,
                                 std::int32_t* sizeExponent) = nullptr;                               // 55
    DRV_Word Word56 = nullptr;                                                                      // 56
    std::int32_t (*LoadShaderTextures)(std::int32_t id, const void* bytes, std::int32_t count) = nullptr;  // 57
    void* Word58 = nullptr;                                                                         // 58
    void* Word59 = nullptr;                                                                         // 59
    DRV_Word FlushBatch = nullptr;                                                                  // 60
    std::int32_t (*RenderPolyEx)(const void* vertices, std::int32_t count, DRV_THandle* texture,
                                 const void* lightmap, std::uint32_t flags) = nullptr;              // 61
    // Has the same signature as RenderPolyEx, so swapping the two while filling the record would
    // compile without a warning.
    std::int32_t (*RenderUserPoly)(const void* vertices, std::int32_t count, DRV_THandle* texture,
                                   const void* lightmap, std::uint32_t flags) = nullptr;            // 62
    // The pointer returned is the mesh argument of words 64 to 70. Storage, vertices and indices
    // have to be in place before SkinnedMesh_Render can draw anything useful.
    void* (*SkinnedMesh_Create)(std::uint32_t unused) = nullptr;                                    // 63
    void (*SkinnedMesh_Destroy)(void* mesh) = nullptr;                                              // 64
    std::int32_t (*SkinnedMesh_Alloc)(void* mesh, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t) = nullptr;                                      // 65
    std::int32_t (*SkinnedMesh_SetVertices)(void* mesh, std::int32_t, const void* vertices) = nullptr;  // 66
    // Takes two separate index lists, each with its own count, followed by two section lists that
    // share sectionCount.
    std::int32_t (*SkinnedMesh_SetIndices)(void* mesh, std::int32_t count, const void* indices, std::int32_t cpuCount,
                                           const void* cpuIndices, std::int32_t sectionCount, const void* sections,
                                           const void* secondSections) = nullptr;                   // 67
    // Addresses a range: first 10 with count 4 means bones 10 to 13. SkinnedMesh_SetParts takes
    // its range the same way.
    void (*SkinnedMesh_SetBones)(void* mesh, std::int32_t first, std::int32_t count, const void* bones) = nullptr;  // 68
    void (*SkinnedMesh_SetParts)(void* mesh, std::int32_t first, std::int32_t count, const void* parts) = nullptr;  // 69
    std::int32_t (*SkinnedMesh_Render)(void* mesh, const void* draw) = nullptr;                     // 70
    // The engine's triangle hook, installed once its shader files are loaded.
    void (*TriangleHook)(std::int32_t vertexCount, const void* vertices, DRV_THandle* texture) = nullptr;  // 71
    std::int32_t (*SetPassState)(std::int32_t pass, std::int32_t index, std::int32_t value) = nullptr;  // 72
    std::int32_t (*RenderWater)(const void* water) = nullptr;                                       // 73
    std::int32_t (*RenderEnvironment)(const void* faces) = nullptr;                                 // 74
    // Returns nothing, so it is spelled out instead of using DRV_Word. As the last word, it is the
    // one place where a new word can follow without renumbering the others.
    void (*Word75)() = nullptr;                                                                     // 75
};
