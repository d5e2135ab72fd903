// The effect-script registry: maps a script name to a loaded custom-effect script
// (from the definitions' Effects table or "Scripts/FX/<name>.fx"), loading each once,
// and hands out handles through which a caller plays a script along a moving segment in
// time slices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/Engine/vecmath.h"
#include "fx/customeffect.h"

struct HOSTCONTEXT;

// One caller's playing of a script. The registry makes it; the caller owns it until
// FXSCRIPTMGR::FreeEffect. The runner's fields describe the emission in progress.
struct FXHANDLE {
    float timeBase = 0.0f;  // added to every element time of the script
    std::int32_t scriptId = -1;
    float windowStart = 0.0f;   // script time at which the current trigger slice starts
    float windowLength = 0.0f;  // length of the slice in script seconds
    kvVector3 from{0, 0, 0};
    kvVector3 to{0, 0, 0};
    kvVector3 direction{0, 0, 0};
    kvVector3 side{0, 0, 0};
    kvVector3 up{0, 0, 0};
    kvVector3 nextPoint{0, 0, 0};  // set by the runner
    float emissionTime = 0.0f;     // set by the runner
    float progress = 0.0f;         // set by the runner
    float step = 0.0f;             // set by the runner
    kvVector3 position{0, 0, 0};   // set by the runner
    std::int32_t cursor = 0;       // read position while an argument is evaluated
};

class FXSCRIPTMGR : public ERRORCLASS {
public:
    // An empty name list and no chain yet.
    explicit FXSCRIPTMGR(HOSTCONTEXT* context) : context(context) {}
    ~FXSCRIPTMGR() override;
    FXSCRIPTMGR(const FXSCRIPTMGR&) = delete;
    FXSCRIPTMGR& operator=(const FXSCRIPTMGR&) = delete;

    // Creates the registry's chain; the host calls it once after constructing it (a
    // later call keeps the chain there is).
    static void CreateEffectChain(FXSCRIPTMGR* registry);

    // The script's id, loading it on first use; -1 when it cannot be had.
    std::int32_t FindOrLoadScript(const char* name);
    // A new handle of the named script, or null (nothing allocated) when it cannot be had.
    FXHANDLE* CreateEffect(const char* name);
    // Runs the handle's script for the window along from..to; nothing for null.
    void TriggerEffect(FXHANDLE* handle, float windowStart, float windowLength, const kvVector3& from,
                       const kvVector3& to, const kvVector3& direction);
    // As TriggerEffect with the frame taken from the transform's forward, left and up.
    void TriggerEffectWithTransform(FXHANDLE* handle, float windowStart, float windowLength, const kvVector3& from,
                                    const kvVector3& to, const kvTransform& transform);
    // The named script played once at the position.
    void PlayEffectOnce(const char* name, const kvVector3& position, const kvVector3& direction);
    // Deletes the handle; nothing for null.
    void FreeEffect(FXHANDLE* handle);
    static void GetEffectPosition(const FXHANDLE* handle, kvVector3* out);
    static void SetEffectPosition(FXHANDLE* handle, const kvVector3& position);
    // Appends a (name, id) entry to the name list.
    void RegisterScriptName(const char* name, std::int32_t id);

    CUSTOMEFFECTCHAIN* GetEffectChain() const { return chain.get(); }
    HOSTCONTEXT* GetContext() const { return context; }
    const std::vector<std::pair<std::string, std::int32_t>>& GetNames() const { return names; }
    // Handles made and not freed yet: what the callers still hold.
    std::size_t GetHandleCount() const { return liveHandles; }

    // The file a script name reads, or empty when the name would leave "Scripts/FX/".
    static std::string ScriptPath(const char* name);

private:
    // Loads through the chain, a malformed script replaced by the placeholder.
    std::int32_t LoadOrPlaceholder(const char* name, const std::string& where, bool fromFile, const char* source);
    void Run(FXHANDLE* handle);

    std::vector<std::pair<std::string, std::int32_t>> names;
    HOSTCONTEXT* context;
    std::unique_ptr<CUSTOMEFFECTCHAIN> chain;
    std::size_t liveHandles = 0;
    std::vector<std::int32_t> reported;  // scripts whose failure was logged
};
