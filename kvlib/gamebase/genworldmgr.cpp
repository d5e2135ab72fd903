/*
 * Shares loaded worlds by name through a counted list, and places such a world inside another for
 * the terrain to draw. GetWorld finds or loads an entry and adds a user, and FreeWorld takes one
 * away and releases the world with the last. The list and its counts are changed under the
 * manager's lock, while loading a file and releasing a world happen outside it. AWORLD gets its
 * world through the context's engine manager, then packs pointer, position, placement and render
 * hints into one block of fixed offsets. The combo box at the end stands apart from the rest.
 */
#include "gamebase/genworldmgr.h"

#include <cstdio>
#include <cstring>

#include <imgui/imgui.h>

#include "base/textcase.h"
#include "engine/Actor/keybytes.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/vfile.h"

namespace {

// Holds the manager's lock for one scope.
class LockHeld {
public:
    explicit LockHeld(CRITICAL_SECTION* section) : section(section) { EnterCriticalSection(section); }
    ~LockHeld() { LeaveCriticalSection(section); }
    // A copy would leave the critical section a second time for a single entry.
    LockHeld(const LockHeld&) = delete;
    LockHeld& operator=(const LockHeld&) = delete;

private:
    CRITICAL_SECTION* section;
};

// The name must not be null; callers test for that first. The extra byte carries the terminator.
std::unique_ptr<char[]> CopyName(const char* name) {
    const std::size_t length = std::strlen(name);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), name, length + 1);
    return copy;
}

}  // namespace

GENWORLDLIST::~GENWORLDLIST() {
    // This frees a world only if the entry still owns one. The manager clears the pointer before
    // deleting an entry whose world it releases itself.
    kvWorld_Free(world);
    world = nullptr;
    name.reset();
    Unlink();
}

GENWORLDLIST* FindWorldEntry(GENWORLDLIST* first, const char* name) {
    if (name == nullptr) return nullptr;
    for (GENWORLDLIST* entry = first; entry; entry = static_cast<GENWORLDLIST*>(entry->next)) {
        // Entries without a name are passed over, so an empty world is never handed to a second
        // caller.
        if (entry->name && EqualsIgnoreCase(entry->name.get(), name)) return entry;
    }
    return nullptr;
}

GENWORLDMGR::GENWORLDMGR(kvEngine* engine, std::uint8_t createFlag) : engine(engine), createFlag(createFlag) {
    InitializeCriticalSection(&lock);
}

GENWORLDMGR::~GENWORLDMGR() {
    // Each delete unlinks the first entry, which is what moves the loop on. User counts are
    // ignored and the lock is not taken, so no other thread may still be using the manager.
    while (GENWORLDLIST* entry = FirstEntry()) {
        kvWorld* world = entry->world;
        const bool inEngine = entry->engineCount > 0;
        entry->world = nullptr;
        delete entry;  // unlinks itself
        ReleaseWorld(world, inEngine);
    }
    DeleteCriticalSection(&lock);
}

// The engine frees a world with its last reference, so a world that was given to the
// engine is released through the engine alone; freeing it here as well would free it twice.
void GENWORLDMGR::ReleaseWorld(kvWorld* world, bool inEngine) {
    if (world == nullptr) return;
    // The engine's slot holds a reference of its own, dropped by the removal.
    if (inEngine && !kvEngine_RemoveWorld(engine, world)) LogMessage("@WFatal error in GENWORLDMGR : free world");
    kvWorld_Free(world);
}

kvWorld* GENWORLDMGR::GetWorld(const char* name, bool addToEngine) {
    GENWORLDLIST* entry = nullptr;
    if (name) {
        LockHeld held(&lock);
        try {
            entry = FindWorldEntry(FirstEntry(), name);
            // The user is added under the same lock as the search. Otherwise another thread could
            // free the last user in between and leave this entry deleted.
            if (entry) ++entry->userCount;
        } catch (...) {
            LogMessage("@WFatal error in GENWORLDMGR : getworld 1");
            entry = nullptr;
        }
    }

    if (entry == nullptr) {
        // Loading runs outside the lock, so other users of the list are not held up by it.
        auto made = std::make_unique<GENWORLDLIST>();
        if (name) {
            made->name = CopyName(name);
            kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, VFileOpen::ReadOnly);
            if (file == nullptr) {
                char text[100];
                // The buffer holds 99 characters and the fixed text takes 23, so a name longer
                // than 76 is cut. The finished text goes through "%s" so that a percent sign in a
                // name is not read as a format.
                std::snprintf(text, sizeof(text), "World File Open failed:%s", name);
                throw EXCEPTION("%s", text);
            }
            made->world = kvWorld_WorldCreate(file, createFlag);
            kvVFile_Close(file);
        } else {
            made->world = kvWorld_WorldCreate(nullptr, createFlag);
        }
        // An entry without a world would answer later requests of its name with nothing.
        if (made->world == nullptr) return nullptr;

        LockHeld held(&lock);
        try {
            head.Append(made.get());
            // The list takes ownership only after the append has succeeded; until then a failure
            // lets the unique_ptr delete the entry and its world.
            entry = made.release();
            ++entry->userCount;
        } catch (...) {
            LogMessage("@WFatal error in GENWORLDMGR : getworld 2");
            if (entry == nullptr) return nullptr;
        }
    }

    if (addToEngine) {
        LockHeld held(&lock);
        try {
            // The engine receives the world once, however many users ask: two requests leave a
            // count of 2 but one slot. When adding fails the count stays 0, so the next request
            // tries again, and the caller still gets the world.
            if (entry->engineCount == 0) {
                if (kvEngine_AddWorld(engine, entry->world))
                    entry->engineCount = 1;
                else
                    LogMessage("@WFatal error in GENWORLDMGR : getworld 3");
            } else {
                ++entry->engineCount;
            }
        } catch (...) {
            LogMessage("@WFatal error in GENWORLDMGR : getworld 3");
        }
    }
    return entry->world;
}

void GENWORLDMGR::FreeWorld(kvWorld* world) {
    if (world == nullptr) return;
    kvWorld* released = nullptr;
    bool inEngine = false;
    {
        LockHeld held(&lock);
        GENWORLDLIST* entry = FirstEntry();
        while (entry && entry->world != world) entry = static_cast<GENWORLDLIST*>(entry->next);
        if (entry == nullptr) return;
        // With two users the first call goes from 2 to 1 and stops here; the second reaches 0 and
        // goes on to the release.
        if (--entry->userCount >= 1) return;
        released = entry->world;
        inEngine = entry->engineCount > 0;
        // Cleared so that the entry's destructor does not free the world, which ReleaseWorld still
        // needs after the lock is given up. The engine flag is copied out above for the same
        // reason, as the entry is gone by then.
        entry->world = nullptr;
        delete entry;
    }
    try {
        ReleaseWorld(released, inEngine);
    } catch (...) {
        LogMessage("@WFatal error in GENWORLDMGR : free world");
    }
}

AWORLD::AWORLD(HOSTCONTEXT* context, WORLDMGR*, const char* name, const float position[3],
               const kvTransform* placement)
    : context(context), name(name ? CopyName(name) : nullptr), position{} {
    // Without a position the member keeps its zeros, which places the world at the origin.
    if (position) std::memcpy(this->position, position, sizeof this->position);
    world = context->engineManager->LoadWorld(name, context->effectsOn);

    kvTransform where{};
    if (placement)
        where = *placement;
    else
        kvTransform_SetIdentity(&where);
    kvkeybytes::Writer out;
    // The terrain gets the world itself, as this process's pointer.
    static_assert(sizeof(kvWorld*) <= 8);
    out.Bytes(&world, sizeof world);
    const std::byte zero{};
    // Fills the pointer field up to 8 bytes where pointers are shorter, so the position starts at
    // offset 8 in every build.
    for (std::size_t i = sizeof world; i < 8; ++i) out.Bytes(&zero, 1);
    for (float value : this->position) out.F32(value);
    // The nine rotation values come first, then the translation: 48 bytes from offset 20.
    for (float value : {where.AX, where.AY, where.AZ, where.BX, where.BY, where.BZ, where.CX, where.CY, where.CZ,
                        where.Translation.X, where.Translation.Y, where.Translation.Z})
        out.F32(value);
    // 8 + 12 + 48 = 68 bytes are written, ending just where the terrain's own part begins. That
    // part stays zero here.
    std::memcpy(description.data(), out.bytes().data(), out.bytes().size());
    ReadHints();
}

AWORLD::~AWORLD() {
    name.reset();
    if (world && context && context->engineManager) context->engineManager->RemoveWorld(world);
    world = nullptr;
    // LIST's destructor unlinks the node.
}

void AWORLD::ReadHints() {
    kvEntitySet* hints = kvWorld_GetEntitySet(world, "TerrainRenderHint");
    std::uint16_t count = 0;
    // A world without hints leaves the count at 0. Only hints that are kept count towards the
    // limit, so one passed over does not use up a slot.
    for (kvEntity* entity = hints ? kvEntitySet_GetNextEntity(hints, nullptr) : nullptr; entity && count < MaxHints;
         entity = kvEntitySet_GetNextEntity(hints, entity)) {
        const kvEntity_Type* type = kvEntity_GetType(entity);
        const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
        // A hint is the three floats its data begins with; a type declared shorter has none.
        if (type == nullptr || data == nullptr || type->DataLength < static_cast<std::int32_t>(HintSize)) {
            LogMessage("@WAWORLD : TerrainRenderHint without a position passed over in %s", name ? name.get() : "");
            continue;
        }
        // The third hint, with count 2, lands at 120 + 2 * 12 = 144. The tenth ends at 240,
        // exactly the size of the description, so MaxHints cannot grow without it.
        std::memcpy(description.data() + HintsAt + count * HintSize, data, HintSize);
        ++count;
    }
    // Stored low byte first, whatever the host's byte order.
    description[HintCountAt] = static_cast<std::byte>(count & 0xFF);
    description[HintCountAt + 1] = static_cast<std::byte>(count >> 8);
}

bool ComboFromStrings(const char* label, const std::vector<std::string>& items, const std::string** selected) {
    if (items.empty() || selected == nullptr) return false;
    // With -1 ImGui shows no item as chosen, which covers both a null choice and a text that is
    // not in the list.
    int index = -1;
    if (*selected != nullptr) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == **selected) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    // ImGui wants plain C strings; these point into items and are needed only for this call.
    std::vector<const char*> texts;
    texts.reserve(items.size());
    for (const std::string& item : items) texts.push_back(item.c_str());
    const bool changed = ImGui::Combo(label, &index, texts.data(), static_cast<int>(texts.size()), -1);
    // The choice points into the caller's vector, so it must be reset before that vector is
    // changed or destroyed, as the next call reads through it. Choices are matched by text, so of
    // two equal items the first is shown next time.
    if (changed && index >= 0) *selected = &items[static_cast<std::size_t>(index)];
    return changed;
}
