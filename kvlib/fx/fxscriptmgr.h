// The effect-script registry: the loaded effect scripts, the instances made from them
// and the effect chain they run in. The effects subsystem's own work replaces the
// insides of the chain, the scripts and what an instance draws.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;

class CUSTOMEFFECTCHAIN : public ERRORCLASS {
public:
    explicit CUSTOMEFFECTCHAIN(HOSTCONTEXT* context) : context(context) {}
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
};

// One running instance of an effect script. It knows its script and keeps what it was
// told to show, in order; the registry makes it and takes it back.
class FXSCRIPTEFFECT {
public:
    struct Trigger {
        float progress;  // 0 at the start, 1 at the end
        float step;      // this frame's share of the whole
        kvVector3 position;
        kvVector3 target;
        kvVector3 direction;
    };

    const std::string& GetScriptName() const { return script; }
    const std::vector<Trigger>& GetTriggers() const { return triggers; }

private:
    friend class FXSCRIPTMGR;
    explicit FXSCRIPTEFFECT(std::string script) : script(std::move(script)) {}
    std::string script;
    std::vector<Trigger> triggers;
};

class FXSCRIPTMGR : public ERRORCLASS {
public:
    // An empty list of scripts and no chain yet.
    explicit FXSCRIPTMGR(HOSTCONTEXT* context) : context(context) {}
    // Deletes the instances still out, the chain, then the list.
    ~FXSCRIPTMGR() override;
    FXSCRIPTMGR(const FXSCRIPTMGR&) = delete;
    FXSCRIPTMGR& operator=(const FXSCRIPTMGR&) = delete;

    // Creates the registry's chain (a second call replaces it); the registry owns it.
    static void CreateEffectChain(FXSCRIPTMGR* registry);

    CUSTOMEFFECTCHAIN* GetEffectChain() const { return chain.get(); }
    HOSTCONTEXT* GetContext() const { return context; }
    const std::list<std::string>& GetScripts() const { return scripts; }

    // Adds a loaded script's name (names compare without case); a known name is kept once.
    void AddScript(const char* name);
    bool HasScript(const char* name) const;
    // A new instance of the named script; null for an unknown or empty name. The
    // registry keeps it until FreeEffect (or its own end).
    FXSCRIPTEFFECT* CreateEffect(const char* name);
    // Advances the instance to progress (0..1) by step at the place; false for an
    // instance this registry did not make or has already freed.
    bool TriggerEffect(FXSCRIPTEFFECT* effect, float progress, float step, const kvVector3& position,
                       const kvVector3& target, const kvVector3& direction);
    // A new instance of the named script run once at the place and freed; false for an
    // unknown name.
    bool PlayEffectOnce(const char* name, const kvVector3& position, const kvVector3& direction);
    std::size_t GetPlayedOnceCount() const { return playedOnce; }
    const std::string& GetLastPlayedOnce() const { return lastPlayedOnce; }
    // Takes the instance back and deletes it; null or a foreign one: nothing.
    void FreeEffect(FXSCRIPTEFFECT* effect);
    std::size_t GetEffectCount() const { return effects.size(); }  // instances not freed yet
    // The instances not freed yet, oldest first; null past the end.
    FXSCRIPTEFFECT* GetEffect(std::size_t index) const {
        return index < effects.size() ? effects[index].get() : nullptr;
    }

private:
    bool Owns(const FXSCRIPTEFFECT* effect) const;

    HOSTCONTEXT* context;
    std::list<std::string> scripts;  // names of the loaded scripts
    std::unique_ptr<CUSTOMEFFECTCHAIN> chain;
    std::vector<std::unique_ptr<FXSCRIPTEFFECT>> effects;
    std::size_t playedOnce = 0;
    std::string lastPlayedOnce;
};
