// "/config" lines as a player types them, through the settings command into a registry
// of every kind of setting. Input: the line (up to its first zero byte). The command may
// only read, list or set registered settings: the registry never grows, a number stays
// within its range, and no more lines are shown than there are settings, plus the one
// description.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "iface/chatparser.h"
#include "iface/configcommand.h"

namespace {

class configcommand_fuzz_Hud : public IFACECHATHUD {
public:
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data) override {
        FUZZ_CHECK(id == ChatParser::HudSystemText && data);
        const std::size_t length = std::strlen(static_cast<const char*>(data));
        FUZZ_CHECK(length + 1 == static_cast<std::size_t>(size) && length <= 1023);
        ++lines;
        return true;
    }
    CTRLACTOR* GetController() override { return nullptr; }
    void SetChatMode(std::int32_t) override { FUZZ_CHECK(!"no channel change"); }
    void AddPlayerToList(std::int32_t, const char*) override { FUZZ_CHECK(!"no list change"); }
    void RemovePlayerFromList(std::int32_t, std::int32_t, const char*) override { FUZZ_CHECK(!"no list change"); }
    const STRINGTREENODE* GetChatKeywords() override { return nullptr; }

    std::size_t lines = 0;
};

ConfigManagerImpl& configcommand_fuzz_Settings() {
    static ConfigManagerImpl* settings = [] {
        auto* made = new ConfigManagerImpl();
        made->RegisterBool("iface.slimhud", false, "A narrower HUD.", "Slim HUD");
        made->RegisterInt("iface.targetinfoy", 30, 4000, 30, "Height of the target panel.", "Target Info Y");
        made->RegisterEnum("iface.targetinfo", {"OFF", "TEAMCLAN", "ALL"}, 1, "Who gets the target panel.", "Info");
        made->RegisterString("game.player.name", "Ann", "%s %n the name to log in with.", "Player");
        made->RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.0f, "Screen gamma.", "Gamma");
        return made;
    }();
    return *settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConfigManagerImpl& settings = configcommand_fuzz_Settings();
    const std::size_t registered = settings.ListByPrefix("").size();
    const std::string line = fuzz::Text(fuzz::Bytes(data, size));
    configcommand_fuzz_Hud hud;
    ExecuteConfigCommand(line.c_str(), &hud, &settings);
    FUZZ_CHECK(settings.ListByPrefix("").size() == registered);
    FUZZ_CHECK(hud.lines <= registered + 1);
    for (const Kv::IConfig* setting : settings.ListByPrefix("")) {
        const float value = *setting->GetValueFloat();
        if (setting->IsFloat()) FUZZ_CHECK(value >= setting->GetMin() && value <= setting->GetMax());
    }
    return 0;
}
