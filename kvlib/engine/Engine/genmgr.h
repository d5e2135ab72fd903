// The engine manager: owner of the engine, the display and the game's resources.
// Only the services the 2D drawing code and the splash pictures use exist so far.
#pragma once

#include <cstdint>

#include "base/object.h"

struct kvEngine;
struct kvBitmap;
struct kvVFile;

class GENMGR : public ERRORCLASS {
public:
    ~GENMGR() override = default;
    GENMGR(const GENMGR&) = delete;
    GENMGR& operator=(const GENMGR&) = delete;

    kvEngine* GetEngine() { return Engine; }
    // The 2D draw state for following screen polygons; always true.
    bool SetPolyRenderState(std::uint32_t Flags, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                            std::int32_t Bottom);
    // Drops one reference; the caller clears its own pointer.
    bool DestroyBitmap(kvBitmap* Bitmap);
    // A bitmap already added to the engine, or null when the file cannot be opened. A file that
    // opens but cannot be read or added throws a new EXCEPTION (by pointer).
    kvBitmap* LoadBitmap(const char* FileName);

protected:
    // Bringing up the engine, driver and display comes with the engine subsystem; until then
    // the manager works over an engine made by its creator, which keeps owning it.
    explicit GENMGR(kvEngine* Engine) : Engine(Engine) {}

    kvEngine* Engine = nullptr;
    kvVFile* FileSystem = nullptr;  // the game's files; null: no bitmap can be loaded
};
