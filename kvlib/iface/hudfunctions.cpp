/*
 * Answers two lookups through the host's input manager: from an action's name to its number, and
 * from an action to the keys that trigger it. Both fetch the manager anew on each call and keep no
 * pointer to it, so a host without one simply yields the fallback answer. The key lookup takes its
 * fallback text from the text resources of the same context.
 */
#include "iface/hudfunctions.h"

#include <cstring>
#include <strings.h>

#include "definitions/textrscmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/ifaceobject.h"

namespace {

// The host answers by writing into the pointer whose address it gets; starting from null makes an
// unanswered request read as no manager.
INPUTMGR* hudfunctions_InputManager() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->host) return nullptr;
    INPUTMGR* manager = nullptr;
    context->host->Receive(HostMessage::GetInputManager, sizeof manager, &manager);
    return manager;
}

const char* hudfunctions_NotBound() {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(902, 3) : nullptr;
    return text ? text : "";
}

}  // namespace

std::int32_t GetActionIdByName(const char* name) {
    if (!name || !hudfunctions_InputManager()) return 0;
    const char* unknown = INPUTMGR::GetActionName(-1);
    // The scan runs upwards, so the lowest id wins when two names differ only in case.
    for (std::int32_t action = 0; action <= 254; ++action) {
        const char* actionName = INPUTMGR::GetActionName(action);
        // Ids without an action all answer the same placeholder name: no match.
        if (!actionName || (unknown && std::strcmp(actionName, unknown) == 0)) continue;
        if (strcasecmp(actionName, name) == 0) return action;
    }
    return 0;
}

const char* GetActionKeyName(std::int32_t action) {
    static char joined[128];
    INPUTMGR* manager = hudfunctions_InputManager();
    // Every unbound key holds action 0, so "none" is never a binding.
    if (!manager || action == InputAction::None) return hudfunctions_NotBound();
    const char* names[2] = {};
    int found = 0;
    // Keys are tried in code order and the scan stops at the second name, so further bindings go
    // unreported.
    for (int code = 0; code <= 255 && found < 2; ++code) {
        const std::int16_t* binding = manager->GetBinding(code);
        if (!binding || *binding != action) continue;
        const char* name = INPUTMGR::GetKeyName(code);
        // A bound key without a name does not use up one of the two places.
        if (name && *name) names[found++] = name;
    }
    if (found == 0) return hudfunctions_NotBound();
    if (found == 1) return names[0];
    FormatString(joined, sizeof joined, "%s/%s", names[0], names[1]);
    return joined;
}
