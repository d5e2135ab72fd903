/*
 * Resolves effect names to loaded scripts and plays them through handles. A name is sought in the
 * name list, then in the definitions' database, then as a file, and the id found goes into a new
 * handle. Both trigger methods write the slice, the segment and the three axes into the handle,
 * and Run then passes it to the chain. Until the chain is created, names not yet listed give -1
 * and Run does nothing.
 */
#include "fx/fxscriptmgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "host/exception.h"

FXSCRIPTMGR::~FXSCRIPTMGR() {
    chain.reset();
    names.clear();
}

void FXSCRIPTMGR::CreateEffectChain(FXSCRIPTMGR* registry) {
    // Once: a second call keeps the scripts already loaded.
    if (registry && !registry->chain) registry->chain = std::make_unique<CUSTOMEFFECTCHAIN>();
}

// Duplicates are not checked: FindOrLoadScript takes the first match, so an earlier entry wins
// over a later one of the same name.
void FXSCRIPTMGR::RegisterScriptName(const char* name, std::int32_t id) {
    if (!name) return;
    names.emplace_back(name, id);
}

std::string FXSCRIPTMGR::ScriptPath(const char* name) {
    // The name comes from data and records; it must not reach a file outside the folder.
    if (!name || !*name || std::strpbrk(name, "/\\:") || std::strstr(name, "..")) return {};
    return std::string("Scripts/FX/") + name + ".fx";
}

std::int32_t FXSCRIPTMGR::LoadOrPlaceholder(const char* name, const std::string& where, bool fromFile,
                                            const char* source) {
    std::int32_t id = -1;
    try {
        id = fromFile ? chain->LoadScriptFile(source) : chain->LoadScriptText(source);
    } catch (const EXCEPTION&) {
        LogMessage("@W PARTICLEMGR : Particle not found/corrupt %s", where.c_str());
        // A null path stores the element-less placeholder, which still uses up a slot; with every
        // slot taken this is -1 too.
        id = chain->LoadScriptFile(nullptr);
    }
    // The placeholder's id is listed as well, so a malformed script is parsed and logged once. A
    // result of -1 is not listed, and the next request tries to load again.
    if (id >= 0) RegisterScriptName(name, id);
    return id;
}

std::int32_t FXSCRIPTMGR::FindOrLoadScript(const char* name) {
    // Masking out 0x20 leaves 0 for both NUL and a space, so empty names and names with a leading
    // space are refused, as are one-character names. The empty case must come first, or name[1]
    // would be read past the terminator.
    if (!name || (name[0] & ~0x20) == 0 || name[1] == '\0') return -1;
    for (const auto& [known, id] : names)
        if (known == name) return id;
    if (!chain) return -1;
    if (Def::HasDatabase()) {
        // A matching row wins over a file of the same name; the file is tried only when no row
        // matches.
        for (const Def::Effect& row : Def::GetEffects())
            if (row.Name == name) return LoadOrPlaceholder(name, "Effects:" + row.Name, false, row.Code.c_str());
    }
    const std::string path = ScriptPath(name);
    if (path.empty()) return -1;
    return LoadOrPlaceholder(name, path, true, path.c_str());
}

FXHANDLE* FXSCRIPTMGR::CreateEffect(const char* name) {
    const std::int32_t id = FindOrLoadScript(name);
    if (id < 0) return nullptr;
    auto* handle = new FXHANDLE;
    handle->scriptId = id;
    ++liveHandles;
    return handle;
}

void FXSCRIPTMGR::Run(FXHANDLE* handle) {
    if (!chain) return;
    // A script that fails while it plays shows nothing this time; the frame goes on. It is
    // told once per script, not in every frame it plays.
    try {
        chain->Execute(context, handle);
    } catch (const EXCEPTION& e) {
        if (std::find(reported.begin(), reported.end(), handle->scriptId) != reported.end()) return;
        reported.push_back(handle->scriptId);
        LogMessage("@W FXSCRIPTMGR : %s", e.GetText());
    }
}

void FXSCRIPTMGR::TriggerEffect(FXHANDLE* handle, float windowStart, float windowLength, const kvVector3& from,
                                const kvVector3& to, const kvVector3& direction) {
    if (!handle) return;
    handle->windowStart = windowStart;
    handle->windowLength = windowLength;
    handle->from = from;
    handle->to = to;
    handle->direction = direction;
    // The side axis is the direction's horizontal part turned a quarter: direction (0, 0, 1) gives
    // side (-1, 0, 0). For a nearly vertical direction that part has almost no length to
    // normalize, so fixed axes are used.
    if (std::fabs(direction.Z) + std::fabs(direction.X) > 0.001f) {
        kvVector3 side{-direction.Z, 0.0f, direction.X};
        kvVector3_Normalize(&side);
        kvVector3 up;
        kvVector3_CrossProduct(&side, &direction, &up);
        kvVector3_Normalize(&up);
        handle->side = side;
        handle->up = up;
    } else {
        handle->up = {1.0f, 0.0f, 0.0f};
        handle->side = {0.0f, 0.0f, 1.0f};
    }
    Run(handle);
}

void FXSCRIPTMGR::TriggerEffectWithTransform(FXHANDLE* handle, float windowStart, float windowLength,
                                             const kvVector3& from, const kvVector3& to, const kvTransform& transform) {
    if (!handle) return;
    handle->windowStart = windowStart;
    handle->windowLength = windowLength;
    handle->from = from;
    handle->to = to;
    kvTransform_GetForward(&transform, &handle->direction);
    kvTransform_GetLeft(&transform, &handle->side);
    kvTransform_GetUp(&transform, &handle->up);
    Run(handle);
}

void FXSCRIPTMGR::PlayEffectOnce(const char* name, const kvVector3& position, const kvVector3& direction) {
    FXHANDLE* handle = CreateEffect(name);
    // Both ends of the segment are the same point, so the slice from 0 to 1 plays without travel.
    if (handle) TriggerEffect(handle, 0.0f, 1.0f, position, position, direction);
    FreeEffect(handle);
}

void FXSCRIPTMGR::FreeEffect(FXHANDLE* handle) {
    if (!handle) return;
    delete handle;
    if (liveHandles) --liveHandles;
}

void FXSCRIPTMGR::GetEffectPosition(const FXHANDLE* handle, kvVector3* out) {
    if (handle && out) *out = handle->position;
}

void FXSCRIPTMGR::SetEffectPosition(FXHANDLE* handle, const kvVector3& position) {
    if (handle) handle->position = position;
}
