// The start menu's hint-box settings: ".\ini\iface.ini" and ".\ini\font.ini" (one input
// carries both, cut at "--font--"), read as the shell reads them at its start.
#include <cstring>

#include "engine/Bitmap/gfxutil.h"
#include "fuzz/fuzzsupport.h"
#include "mainmenu/uishell.h"

namespace {

// The shell with nothing built: only its settings fields are used.
class uishellhint_Shell : public CUIShell {
public:
    uishellhint_Shell() : CUIShell(BareTag{}) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "--font--", 2);
    fuzz::WriteFile("ini/iface.ini", parts.empty() ? std::string_view() : parts[0]);
    fuzz::WriteFile("ini/font.ini", parts.size() > 1 ? parts[1] : std::string_view());

    ScreenWidth = 800;
    ScreenHeight = 600;
    uishellhint_Shell shell;
    shell.ReadHintSettings();
    FUZZ_CHECK(shell.hintFontFile.size() < 512);
    FUZZ_CHECK(std::strlen(shell.hintFontFile.c_str()) == shell.hintFontFile.size());
    for (std::int32_t edge : {shell.hintLeft, shell.hintRight}) FUZZ_CHECK(edge >= 0 && edge <= 800);
    for (std::int32_t edge : {shell.hintTop, shell.hintBottom}) FUZZ_CHECK(edge >= 0 && edge <= 600);
    FUZZ_CHECK(shell.hintFixedBox <= 1);
    return 0;
}
