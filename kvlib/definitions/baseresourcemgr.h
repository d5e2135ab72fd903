// The resource managers' common base. Each manager is filled from an index file that
// names every resource by (index, section); a resource is loaded on first use, counted
// while referenced, kept IdleMs after its last release and unloaded between frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hashlist.h"
#include "base/list.h"
#include "base/object.h"
#include "definitions/rsckeyindex.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
struct kvWorld;

// A number from an index file as the integer its field holds: truncated, held to
// ±(2^31 − 1) so its magnitude fits too, 0 for a NaN (a plain cast of such values
// is undefined).
inline std::int32_t RscNumberToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return -INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// The abstract manager interface: what the rest of the program calls.
class RESOURCEMGR : public ERRORCLASS {
public:
    virtual bool OnLocalMessage(std::uint32_t id, std::uint32_t size, void* data) = 0;  // handled
    ~RESOURCEMGR() override = default;
    virtual WORD AddFileAuto(const char* name, const char* second, WORD section) = 0;
    virtual WORD AddFileAuto(const char* name, WORD section) = 0;
    virtual WORD AddFile(const char* name, const char* second, int count, const float* numbers, WORD index,
                         WORD section) = 0;
    virtual WORD AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) = 0;
    virtual WORD AddFile(const char* name, const char* second, WORD index, WORD section) = 0;
    virtual WORD AddFile(const char* name, WORD index, WORD section) = 0;
    virtual void SetWorld(kvWorld* world) = 0;
    virtual bool ReleaseRef(WORD index, WORD section) = 0;  // found
    virtual bool HasEntry(WORD index, WORD section) = 0;
    virtual bool FindByName(const char* name, bool flag, WORD* index, WORD* section) = 0;
    virtual bool FindByName(const char* name, WORD* index, WORD* section) = 0;
    virtual bool FindByResource(const void* resource, WORD* index, WORD* section) = 0;
    virtual const char* GetName(WORD index, WORD section) = 0;  // null when there is none
    virtual void* GetRef(WORD index, WORD section) = 0;
    virtual void* Peek(WORD index, WORD section) = 0;
};

// One resource of a manager. The manager owns the record and its names.
struct RSCENTRY {
    std::int16_t refCount = 0;
    WORD key = 0;
    std::string name;    // the file name; empty for texts
    std::string second;  // textures: the alpha-channel file, empty when none
    void* resource = nullptr;
    bool loaded = false;  // a sound that did not open is loaded as no sound (null)
    std::int32_t param = -1;  // textures: mip parameter; actors: motion source; texts: variant count
    // Actors only.
    std::int32_t attribute = 0;
    float radius = 0.0f;
    float height = 0.0f;
    float distances[4] = {0.0f, 300.0f, 500.0f, 1000.0f};
    // Texts only: every variant, one after another with its terminator, and where each starts.
    std::unique_ptr<char[]> textBuffer;
    std::vector<const char*> variants;
    LIST idleNode{this};
    std::uint32_t releaseTime = 0;
};

class BASERESOURCEMGR : public RESOURCEMGR {
public:
    // Number of floats in an index-file parameter block; 99998.0 marks a value not given.
    static constexpr int ParamCount = 10;
    static constexpr float ParamNotGiven = 99998.0f;
    // Local message that unloads every idle entry.
    static constexpr std::uint32_t MsgUnloadIdle = 1027;
    // An entry added with this index takes the next free key.
    static constexpr WORD AutoIndex = 0xFFFF;
    // How long an unreferenced resource stays loaded.
    static constexpr std::uint32_t IdleMs = 30000;
    static constexpr int MaxSections = 11;

    // bases: the section bases, count of them (at most MaxSections); buckets of the table.
    BASERESOURCEMGR(HOSTCONTEXT* context, const WORD* bases, int sectionCount, int buckets);
    // Unloads and frees every entry. A derived manager's destructor calls FreeAll itself,
    // since its own Unload is gone by the time this runs.
    ~BASERESOURCEMGR() override;
    BASERESOURCEMGR(const BASERESOURCEMGR&) = delete;
    BASERESOURCEMGR& operator=(const BASERESOURCEMGR&) = delete;

    bool OnLocalMessage(std::uint32_t id, std::uint32_t size, void* data) override;
    WORD AddFileAuto(const char* name, const char* second, WORD section) override;
    WORD AddFile(const char* name, const char* second, int count, const float* numbers, WORD index,
                 WORD section) override;
    WORD AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) override;
    WORD AddFile(const char* name, const char* second, WORD index, WORD section) override;
    using RESOURCEMGR::AddFile;
    using RESOURCEMGR::AddFileAuto;
    bool ReleaseRef(WORD index, WORD section) override;
    bool HasEntry(WORD index, WORD section) override;
    bool FindByName(const char* name, bool flag, WORD* index, WORD* section) override;
    bool FindByName(const char* name, WORD* index, WORD* section) override;
    bool FindByResource(const void* resource, WORD* index, WORD* section) override;
    const char* GetName(WORD index, WORD section) override;

    // Base of the section, truncated sum; AutoIndex for a section the manager lacks.
    WORD MakeKey(WORD index, WORD section) const;
    // The highest section whose base is not above the key; false when none fits.
    bool SplitKey(WORD key, WORD* index, WORD* section) const;

    // Inspection, for the host's diagnostics and tests. Null when there is no such entry.
    const RSCENTRY* FindEntry(WORD index, WORD section) const;
    std::size_t EntryCount() const { return entryCount; }
    std::size_t IdleCount() const;
    HOSTCONTEXT* GetContext() const { return context; }
    const char* GetLanguageDirectory() const { return languageDirectory.c_str(); }

protected:
    virtual bool Load(RSCENTRY* entry);
    virtual void Unload(RSCENTRY* entry);
    void Touch(RSCENTRY* entry);
    virtual void FreeEntry(RSCENTRY* entry);
    // Takes the record; throws EXCEPTION "RESOURCEMGR: duplicate index %i" for a key in use.
    WORD AddEntry(std::unique_ptr<RSCENTRY> entry);
    // A new record for (index, section) with the name; throws EXCEPTION for a section the
    // manager lacks.
    std::unique_ptr<RSCENTRY> NewEntry(const char* name, WORD index, WORD section) const;
    RSCENTRY* Find(WORD index, WORD section) const;
    RSCENTRY* FindKey(WORD key) const;
    // The resource of a loaded entry, counted as a reference or, for a peek, only touched.
    void* Serve(RSCENTRY* entry, bool count);
    // The entry of (index, section), else index 0 of the section when index was not 0, then
    // loaded, else index 0's resource; each miss is handed to missing(index, section) to
    // log. Null when neither is there or loads.
    template <class Missing>
    void* ServeOrIndexZero(WORD index, WORD section, bool count, Missing&& missing) {
        RSCENTRY* entry = Find(index, section);
        if (!entry) {
            missing(index, section);
            // A missing fallback used to end the world screen; a missing resource should not.
            if (index == 0) return nullptr;
            entry = Find(0, section);
            if (!entry) {
                missing(WORD{0}, section);
                return nullptr;
            }
        }
        if (!Load(entry)) {
            if (entry->key == MakeKey(0, section)) return nullptr;
            return ServeOrIndexZero(0, section, count, missing);
        }
        return Serve(entry, count);
    }

    // Drops one reference and sweeps the idle list (only between frames).
    bool Release(RSCENTRY* entry);
    // Unloads idle entries released at least IdleMs ago (all of them when all is set);
    // nothing while a frame is open.
    void SweepIdle(bool all);
    void MakeIdle(RSCENTRY* entry);
    void TakeOffIdle(RSCENTRY* entry);
    // Unloads every entry and empties the idle list; the entries and their counts stay.
    void UnloadAll();
    // Unloads and frees every entry; safe to call twice.
    void FreeAll();

    bool EffectsOn() const;
    bool CanUnload() const;
    // The language directory's path for a file name: its leading ".", "/" and "\" dropped.
    std::string InLanguageDirectory(const char* name) const;

    HOSTCONTEXT* context;

private:
    WORD bases[MaxSections] = {};
    int sectionCount;
    HASHLIST entries;   // the records, which the manager owns; its walk orders the name searches
    RSCKEYINDEX byKey;  // the same records, for the look-ups by key
    std::size_t entryCount = 0;
    WORD nextFreeKey = 0;
    std::string languageDirectory;
    LIST idle;  // head; oldest release first
};
