// The key bindings: "ini\keys.ini" and "ini\keys.def" (cut at "\n%%\n") loaded as
// start-up loads them; bindings that load are saved, and the saved file must load
// again to the same bindings.
#include <array>
#include <cmath>
#include <climits>
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/exception.h"
#include "host/parser.h"

namespace {

constexpr const char* kDefaults = "bind \"W\" \"Forward\"\nbind \"S\" \"Back\"\naltbind \"D\" \"Strafe Right\"\n";

INPUTMGR& Input() {
    static const INPUTOWNER owner;
    static INPUTMGR* const input = [] {
        fuzz::WriteFile("ini/keys.def", kDefaults);
        fuzz::RemoveFile("ini/keys.ini");
        return new INPUTMGR(&owner);  // kept: its destructor would write into a removed folder
    }();
    return *input;
}

std::array<std::int16_t, 512> Bindings(INPUTMGR& input) {
    std::array<std::int16_t, 512> out{};
    for (int code = 0; code < 512; ++code) out[static_cast<std::size_t>(code)] = *input.GetBinding(code);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    INPUTMGR& input = Input();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 2);
    fuzz::WriteFile("ini/keys.ini", parts[0]);
    fuzz::WriteFile("ini/keys.def", parts.size() > 1 ? parts[1] : std::string_view(kDefaults));
    try {
        input.LoadBindings(false);
    } catch (const EXCEPTION&) {
        return 0;  // a token of the wrong kind: the reader's documented refusal
    }
    const auto loaded = Bindings(input);
    if (!input.SaveBindings()) return 0;
    input.LoadBindings(false);
    FUZZ_CHECK(input.GetFileVersion() == 2);
    FUZZ_CHECK(Bindings(input) == loaded);
    return 0;
}
