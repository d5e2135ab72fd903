// Custom-effect scripts as the registry reads them: the input is a script file (read
// with comments and includes, as an installed "Scripts/FX" file is) and the same text as
// Effects-table code; what loads is played over a few trigger windows, every argument
// of every emission evaluated. After a zero byte, the rest is a script name whose file
// must stay inside the script folder.
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fx/customeffect.h"
#include "fx/fxscriptmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"

namespace {

void customeffect_fuzz_Play(CUSTOMEFFECTCHAIN& chain, std::int32_t id) {
    if (id < 0) return;
    FXHANDLE handle;
    handle.scriptId = id;
    handle.to = {100, 0, 0};
    handle.direction = {0, 0, 1};
    handle.side = {1, 0, 0};
    handle.up = {0, 1, 0};
    const float windows[][2] = {{0.0f, 1.0f}, {0.35f, 0.2f}, {5.0f, 0.016f}, {-1.0f, 3.0f}};
    for (const auto& window : windows) {
        handle.windowStart = window[0];
        handle.windowLength = window[1];
        try {
            chain.Execute(nullptr, &handle);
        } catch (const EXCEPTION&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string_view input = fuzz::Bytes(data, size);
    const std::string script = fuzz::Text(input);
    CUSTOMEFFECTCHAIN chain;
    std::size_t emissions = 0;
    chain.SetEmissionObserver([&](const CUSTOMEFFECT& element, const FXHANDLE& at) {
        ++emissions;
        FXHANDLE handle = at;
        for (std::int32_t i = 0; i < element.GetArgCount(); ++i) {
            const OPSTACK* argument = element.GetArg(i);
            if (!argument) continue;
            FXITEM value;
            try {
                argument->Evaluate(value, handle);
            } catch (const EXCEPTION&) {
            }
            FUZZ_CHECK(value.type <= FXITEM::ColourItem);
        }
    });

    fuzz::WriteFile("Scripts/FX/input.fx", script);
    std::int32_t fromFile = -1;
    try {
        fromFile = chain.LoadScriptFile("Scripts/FX/input.fx");
    } catch (const EXCEPTION&) {
    }
    customeffect_fuzz_Play(chain, fromFile);
    std::int32_t fromText = -1;
    try {
        fromText = chain.LoadScriptText(script.c_str());
    } catch (const EXCEPTION&) {
    }
    customeffect_fuzz_Play(chain, fromText);
    // Four windows, each element at most MaxEmissions times.
    FUZZ_CHECK(emissions <= 2u * 4u * script.size() * CUSTOMEFFECTCHAIN::MaxEmissions);

    if (script.size() < input.size()) {
        const std::string name = fuzz::Text(input.substr(script.size() + 1));
        const std::string path = FXSCRIPTMGR::ScriptPath(name.c_str());
        // One file name inside the folder: no further folder step, up or down.
        const std::size_t prefix = std::strlen("Scripts/FX/");
        FUZZ_CHECK(path.empty() || (path.rfind("Scripts/FX/", 0) == 0 &&
                                    path.find_first_of("/\\:", prefix) == std::string::npos));
        HOSTCONTEXT context{};
        FXSCRIPTMGR registry(&context);
        FXSCRIPTMGR::CreateEffectChain(&registry);
        FXHANDLE* handle = registry.CreateEffect(name.c_str());
        registry.TriggerEffect(handle, 0.0f, 1.0f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        registry.FreeEffect(handle);
        FUZZ_CHECK(registry.GetHandleCount() == 0);
    }
    fuzz::RemoveFile("Scripts/FX/input.fx");
    return 0;
}
