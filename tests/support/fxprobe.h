// Effect scripts for tests that play them: names registered in a real effect-script
// registry with scripts given as text, and every emission the chain schedules recorded
// with the handle's moment (the chain's emission seam). The default probe script has
// one continuous element that emits once per trigger at the start of the segment and
// draws nothing (its particle element lacks its required arguments). Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "fx/customeffect.h"
#include "fx/fxscriptmgr.h"

namespace testsupport {

struct FxEmission {
    const FXHANDLE* handle;
    std::string element;
    std::int32_t scriptId;
    float time;  // the emission time: a continuous element's window start
    float step;  // a continuous element's window length
    float progress;
    kvVector3 position;  // a continuous element's segment start
    kvVector3 next;      // a continuous element's segment end
    kvVector3 direction;
    kvVector3 side;
    kvVector3 up;
};

class FxProbe {
public:
    static constexpr const char* Continuous = "[0, 1000000, 0] PARTICLE(GetPos());";

    explicit FxProbe(FXSCRIPTMGR& registry) : registry(registry) {
        if (!registry.GetEffectChain()) FXSCRIPTMGR::CreateEffectChain(&registry);
        registry.GetEffectChain()->SetEmissionObserver([this](const CUSTOMEFFECT& element, const FXHANDLE& h) {
            emissions.push_back({&h, element.GetName(), h.scriptId, h.emissionTime, h.step, h.progress, h.position,
                                 h.nextPoint, h.direction, h.side, h.up});
        });
    }
    ~FxProbe() {
        if (registry.GetEffectChain()) registry.GetEffectChain()->SetEmissionObserver(nullptr);
    }
    FxProbe(const FxProbe&) = delete;
    FxProbe& operator=(const FxProbe&) = delete;

    // The name plays the script; its id.
    std::int32_t Add(const char* name, const char* script = Continuous) {
        const std::int32_t id = registry.GetEffectChain()->LoadScriptText(script);
        if (id >= 0) registry.RegisterScriptName(name, id);
        return id;
    }
    std::int32_t IdOf(const char* name) { return registry.FindOrLoadScript(name); }
    // The emissions of one handle (while it lives), in order.
    std::vector<FxEmission> Of(const FXHANDLE* handle) const {
        std::vector<FxEmission> of;
        for (const FxEmission& e : emissions)
            if (e.handle == handle) of.push_back(e);
        return of;
    }
    // The handles that emitted, in the order of their first emission.
    std::vector<const FXHANDLE*> Handles() const {
        std::vector<const FXHANDLE*> handles;
        for (const FxEmission& e : emissions)
            if (std::find(handles.begin(), handles.end(), e.handle) == handles.end()) handles.push_back(e.handle);
        return handles;
    }
    std::vector<FxEmission> OfScript(std::int32_t id) const {
        std::vector<FxEmission> of;
        for (const FxEmission& e : emissions)
            if (e.scriptId == id) of.push_back(e);
        return of;
    }

    std::vector<FxEmission> emissions;

private:
    FXSCRIPTMGR& registry;
};

}  // namespace testsupport
