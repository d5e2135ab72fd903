// Procedural textures: small programs that redraw a world bitmap every frame. A world
// gets one ProcEng built from the procedurals file; each kind (fire, water, ...) fills
// in a ProcKindTable, and the engine drives only the bitmaps drawn in the last frame.
#pragma once

#include <cstdint>

struct kvBitmap;
struct kvBitmap_Info;
struct kvVFile;
struct kvWorld;

constexpr std::uint32_t ProcKindTable_Tag = 0x50724F63;  // "PrOc" read big-endian
constexpr int ProcEng_MaxKinds = 32;
constexpr int ProcEng_MaxProcs = 256;  // slots; at most 255 are filled
constexpr int ProcEng_LineLength = 1024;
constexpr int ProcEng_MaxParams = 4095;

// Create may replace *Bitmap (kinds that make their own 128 x 128 bitmap do so when it
// is null). Params is never null; an absent parameter text is "".
using ProcKind_CreateFn = void* (*)(kvBitmap** Bitmap, const char* Params);
using ProcKind_DestroyFn = void (*)(void* Instance);
using ProcKind_AnimateFn = std::int32_t (*)(void* Instance, float Seconds);  // non-zero = success

struct ProcKindTable {
    std::int32_t Version;  // must be 0
    std::uint32_t Tag;     // must be ProcKindTable_Tag
    char Name[256];
    ProcKind_CreateFn Create;
    ProcKind_DestroyFn Destroy;
    ProcKind_AnimateFn Animate;
};

using ProcKindTable_Getter = const ProcKindTable* (*)();

struct ProcEngKind {
    const ProcKindTable* Table;
    std::int32_t Count;  // procedurals made with it
};

struct ProcEngSlot {
    const ProcKindTable* Table;
    void* Instance;
    kvBitmap* Bitmap;  // one reference held by the engine
};

struct ProcEng {
    kvWorld* World;
    std::int32_t KindCount;
    ProcEngKind Kinds[ProcEng_MaxKinds];
    std::int32_t ProcCount;
    ProcEngSlot Procs[ProcEng_MaxProcs];
};

// File may be null (an engine without procedurals). Null on failure, with the record
// "ProcEng_Create : failure!" in the engine error log.
ProcEng* ProcEng_Create(kvVFile* File, kvWorld* World);
// One procedural: false (with its record) when it was refused; the engine is unchanged then.
bool ProcEng_AddProcedural(ProcEng* Engine, const char* BitmapName, const char* KindName, const char* Params);
// 1, or 0 when a kind's Animate failed (the later procedurals wait for the next frame).
std::int32_t ProcEng_Animate(ProcEng* Engine, float Seconds);
// Destroys every instance, releases the bitmap references, frees the engine, clears *Engine.
void ProcEng_Destroy(ProcEng** Engine);

// The shared generator of all procedurals (state starts at 41641). Limit must not be 0.
std::uint32_t Procedural_NextRandom(std::uint32_t Limit);
void Procedural_SetRandomState(std::uint32_t State);  // tests restart the sequence with it
std::uint32_t Procedural_RandomState();

// One-byte formats only. Radius 1: the four orthogonal neighbours; any other radius:
// all eight. Src and Dst may be the same buffer.
bool kvBitmapUtil_SmoothBits(const kvBitmap_Info* Info, const std::uint8_t* Src, std::uint8_t* Dst,
                             std::int32_t Radius, bool Wrap);
bool kvBitmapUtil_FillSolid(kvBitmap* Bitmap, std::int32_t Red, std::int32_t Green, std::int32_t Blue,
                            std::int32_t Alpha);
bool kvBitmapUtil_AlphaFromGray(kvBitmap* Bitmap);
// Sets a new 256-entry "32 bit ARGB" palette on Bitmap from the list at *Params (null:
// the built-in list) and moves *Params to the first word after the palette's words.
bool ProcEng_CreatePalette(kvBitmap* Bitmap, const char** Params);

// The kinds, in the engine's order.
const ProcKindTable* Smoke_GetProcKindTable();
const ProcKindTable* Fire_GetProcKindTable();
const ProcKindTable* Fire2_GetProcKindTable();
const ProcKindTable* Plasma_GetProcKindTable();
const ProcKindTable* BumpMap_GetProcKindTable();
const ProcKindTable* Particles_GetProcKindTable();
const ProcKindTable* Water_GetProcKindTable();
const ProcKindTable* Water2_GetProcKindTable();
const ProcKindTable* WaterFall_GetProcKindTable();
const ProcKindTable* ElectricFx_GetProcKindTable();
const ProcKindTable* SetFormat_GetProcKindTable();
