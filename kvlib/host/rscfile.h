// Readers of the resource index files (textures, models, sounds) and of the text
// index files. Each entry is handed to its manager at its closing ";"; the
// managers copy what they keep.
#pragma once

class BASEHOST;
class BASERESOURCEMGR;
class TEXTRSCMGR;

// Kinds of index file; each has its own row of bank words.
namespace RscKind {
constexpr int Textures = 0;  // "FREE" "PARTICLES" "DECALS" "MISC" "WEAPONS" "ITEM"
constexpr int Models = 1;    // "FREE" "STATIC" "WEAPON" "PLAYER" "MISC" "ITEM"
constexpr int Sounds = 2;    // "FREE" "SFX" "LOP" "VOX" "LVL" "FIR" "HIT"
constexpr int Texts = 3;     // "FREE" "DIALOG" ... "HINTOFTHEDAY" "LUA"
}  // namespace RscKind

// False for an unknown kind or a missing manager (nothing read), else true.
// Throws EXCEPTION for a syntax error and when the file cannot be read.
bool ReadResourceIndex(BASEHOST* host, const char* path, int kind, BASERESOURCEMGR* manager);

// Reads path, or fallbackPath when path cannot be read (a failure there is thrown
// on). Error messages name path either way. False for an unknown kind or a missing
// manager, else true; throws EXCEPTION for a syntax error.
bool ReadTextIndex(BASEHOST* host, const char* path, const char* fallbackPath, int kind, TEXTRSCMGR* manager);
