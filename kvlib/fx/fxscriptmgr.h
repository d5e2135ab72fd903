// The effect-script registry: the loaded effect scripts and the effect chain they
// run in. The effects subsystem's own work replaces the insides of the chain and
// the scripts.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "base/object.h"

struct HOSTCONTEXT;

class CUSTOMEFFECTCHAIN : public ERRORCLASS {
public:
    explicit CUSTOMEFFECTCHAIN(HOSTCONTEXT* context) : context(context) {}
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
};

class FXSCRIPTMGR : public ERRORCLASS {
public:
    // An empty list of scripts and no chain yet.
    explicit FXSCRIPTMGR(HOSTCONTEXT* context) : context(context) {}
    // Deletes the chain, then the list.
    ~FXSCRIPTMGR() override;
    FXSCRIPTMGR(const FXSCRIPTMGR&) = delete;
    FXSCRIPTMGR& operator=(const FXSCRIPTMGR&) = delete;

    // Creates the registry's chain (a second call replaces it); the registry owns it.
    static void CreateEffectChain(FXSCRIPTMGR* registry);

    CUSTOMEFFECTCHAIN* GetEffectChain() const { return chain.get(); }
    HOSTCONTEXT* GetContext() const { return context; }
    const std::list<std::string>& GetScripts() const { return scripts; }

private:
    HOSTCONTEXT* context;
    std::list<std::string> scripts;  // names of the loaded scripts
    std::unique_ptr<CUSTOMEFFECTCHAIN> chain;
};
