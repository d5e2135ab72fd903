// The HUD console over texts as the server and the data send them: input byte 0 sets
// echo (bit 0), the terminal on top (bit 1), talk (bit 2) and cursor mode (bit 3), then
// [u8 kind][u8 length][bytes] records: 0 a coloured line, 1 a plain line, 2 typed text,
// 3 keys one by one, 4 the focus of a text field moving, 5 the options block the host
// answers with, then every console variable applied. Texts are never taken as formats:
// a line without breaks or zero bytes arrives in the buffer as written; every terminal
// message is one byte; the chat line never holds more than it can.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"

namespace {

class FuzzHud : public IFACECONSOLEHUD {
public:
    bool IsTerminalOnTop() override { return terminalOnTop; }
    bool SendToTerminal(std::uint32_t id, std::uint32_t size, void* data) override {
        FUZZ_CHECK(id == IFACECONSOLE::MsgTerminalKey && size == 1 && data);
        return true;
    }
    bool IsTalkActive() override { return talk; }
    void SetHudTheme(std::int32_t) override {}
    void SetChatBubbles(bool) override {}
    void SetHudMoveAllowed(bool) override {}
    void TellControllerVariableChanged(const char* name) override { FUZZ_CHECK(name && *name); }

    bool terminalOnTop = false;
    bool talk = false;
};

const char* Newest(const IFACETEXTBUFFER& buffer) {
    for (const IFACETEXTLINEREC* line = buffer.GetLastLine(); line; line = line->GetPrevious())
        if (line->GetText()[0]) return line->GetText();
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the console log's folder
    HOSTCONTEXT context{};
    COMMANDPARSER parser(nullptr);
    context.commandParser = &parser;
    FuzzHud hud;
    hud.terminalOnTop = data[0] & 0x2;
    hud.talk = data[0] & 0x4;
    IFACECONSOLE console(&context, nullptr, &hud);
    console.SetEcho(data[0] & 0x1);
    console.SetDisplayMode((data[0] & 0x8) ? 1 : 0);
    IFACETEXTLINE field(nullptr, 0);
    const IFACECOLOR colour{};

    for (std::size_t at = 1; at + 1 < size;) {
        const std::uint8_t kind = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        const std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const std::string cText = text.substr(0, text.find('\0'));
        const bool plain = cText.find_first_of("\r\n\x01") == std::string::npos && !cText.empty();

        switch (kind % 6) {
            case 0:
                console.PrintColor(colour, cText.c_str());
                if (plain) FUZZ_CHECK(cText == Newest(*console.GetTextBuffer()));
                break;
            case 1:
                console.Print(cText.c_str());
                if (plain && console.GetEcho()) FUZZ_CHECK(cText == Newest(*console.GetTextBuffer()));
                break;
            case 2:
                console.InputText(cText.c_str());
                break;
            case 3:
                for (char key : text) console.InputKey(key);
                break;
            case 4:
                console.SetInputLine(length % 2 ? &field : nullptr);
                FUZZ_CHECK(console.GetInputLine() == &field || console.GetInputLine() == console.GetChatLine());
                break;
            case 5:
                // Without a host the block goes nowhere; the variables still read the parser.
                parser.SetVariable("ctrl_hudallowmove", length);
                ApplyIFACEConsoleVariable(&context, &hud, cText.c_str());
                ApplyIFACEConsoleVariable(&context, &hud, nullptr);
                break;
        }
        FUZZ_CHECK(console.GetChatLine()->GetLength() <= IFACETEXTLINE::MaxTyped);
        FUZZ_CHECK(field.GetLength() <= IFACETEXTLINE::MaxTyped);
    }
    return 0;
}
