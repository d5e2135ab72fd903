// The settings file "kelvara.yaml": loaded into a registry, saved, and the saved file
// loaded into a second registry must give the same settings.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/configmanager.h"

namespace {

// One setting of every kind, as the engine registers them, so loaded texts meet
// ranges, choices and number readings.
void Register(ConfigManagerImpl& settings) {
    settings.RegisterBool("video.vsync", true, "", "");
    settings.RegisterInt("video.width", 320, 4096, 800, "", "");
    settings.RegisterEnum("net.chat", {"OFF", "TEAMCLAN", "ALL"}, 2, "", "");
    settings.RegisterFloat("input.mouse.speed", 0.25f, 4.0f, 1.0f, "", "");
    settings.RegisterString("game.launcher.token", "", "", "");
}

std::vector<std::string> Parts(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// True when a shorter key is a leading run of key's parts: a value cannot also hold
// a map, so the writer leaves the longer key out.
bool Shadowed(const std::string& key, ConfigManagerImpl& settings) {
    const std::vector<std::string> parts = Parts(key);
    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? "." : "") + parts[i];
        if (settings.Find(prefix)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    ConfigManagerImpl first;
    Register(first);
    std::istringstream in{std::string(fuzz::Bytes(data, size))};
    first.LoadStream(in);

    std::ostringstream saved;
    if (!first.SaveStream(saved)) return 0;

    ConfigManagerImpl second;
    Register(second);
    std::istringstream again(saved.str());
    FUZZ_CHECK(second.LoadStream(again));
    for (Kv::IConfig* setting : first.ListByPrefix("")) {
        const std::string& key = setting->GetKey();
        if (key.empty() || Shadowed(key, first)) continue;
        Kv::IConfig* loaded = second.Find(key);
        if (!loaded || *loaded->GetValueText() != *setting->GetValueText()) {
            std::fprintf(stderr, "key \"%s\": \"%s\" saved as\n%s\n", key.c_str(), setting->GetValueText()->c_str(),
                         saved.str().c_str());
            fuzz::Violated("a saved setting did not load back the same");
        }
    }
    // Nothing comes back that was not there.
    for (Kv::IConfig* setting : second.ListByPrefix("")) FUZZ_CHECK(first.Find(setting->GetKey()) != nullptr);
    return 0;
}
