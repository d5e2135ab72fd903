// Chat lines as a player types them or a chat script hands them over, through the chat
// line parser of a text buffer. Input: lines separated by line feeds (of any length,
// control bytes and all); the first byte of each line sets the HUD time step, the
// channel and the chat target the HUD answers, and whether a reply is marked. "+sms" lines store short messages with a host that keeps them, so "/sms" can
// reach itself; "/pr_action 1" runs "ini\pr_action1.ini", the input after "\0\0SCRIPT\0\0".
// Every line handed to the controller must be what the chat line could have sent (bytes
// 32..255, at most 767, no leading blank), every text shown a terminated one, and one
// typed line may expand at most two short messages.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/textrscmgr.h"
#include "fuzz/fuzzsupport.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/chatparser.h"
#include "iface/hudfunctions.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "kelvara/baseclient.h"
#include "mainmenu/mainmenudef.h"
#include "worldactor/player/ctrlactor.h"

namespace {

void chatparser_fuzz_CheckSaid(const char* text) {
    FUZZ_CHECK(text != nullptr);
    const std::size_t length = std::strlen(text);
    FUZZ_CHECK(length >= 1 && length <= ChatParser::MaxLineLength);
    FUZZ_CHECK(text[0] != ' ');
    for (std::size_t i = 0; i < length; ++i) FUZZ_CHECK(static_cast<unsigned char>(text[i]) >= 32);
}

class chatparser_fuzz_Host : public BASEHOST {
public:
    chatparser_fuzz_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        switch (id) {
        case ChatParser::HostReadShortMessage: {
            FUZZ_CHECK(size == sizeof(MACROREQUEST) && data);
            MACROREQUEST request{};
            std::memcpy(&request, data, sizeof request);
            FUZZ_CHECK(request.index >= 0 && request.index < 26 && request.size == ChatParser::ShortMessageSize);
            ++reads;
            // Filled to the last byte, unterminated, as a full slot of the settings lies.
            const std::string& stored = messages[request.index];
            std::memset(request.text, 'x', static_cast<std::size_t>(request.size));
            std::memcpy(request.text, stored.data(), std::min<std::size_t>(stored.size(), request.size));
            if (stored.size() < static_cast<std::size_t>(request.size)) request.text[stored.size()] = '\0';
            return true;
        }
        case ChatParser::HostWriteShortMessage: {
            FUZZ_CHECK(size == sizeof(MACROREQUEST) && data);
            MACROREQUEST request{};
            std::memcpy(&request, data, sizeof request);
            FUZZ_CHECK(request.index >= 0 && request.index < 26);
            messages[request.index] = request.text ? std::string(request.text).substr(0, 239) : std::string();
            return true;
        }
        case ChatParser::HostExecute:
            FUZZ_CHECK(data && std::strlen(static_cast<const char*>(data)) < ChatParser::SetLineLimit);
            return true;
        case ChatParser::HostNameLookup: {
            FUZZ_CHECK(size == sizeof(CLIENTCACHELOOKUP) && data);
            // An unterminated name as long as the server likes.
            static const std::string name(400, 'N');
            auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
            lookup->data = name.data();
            lookup->length = static_cast<WORD>(name.size());
            return true;
        }
        default:
            return false;
        }
    }

    std::map<std::int32_t, std::string> messages;
    int reads = 0;
};

chatparser_fuzz_Host& chatparser_fuzz_TheHost() {
    static chatparser_fuzz_Host* host = [] {
        auto* made = new chatparser_fuzz_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class chatparser_fuzz_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        FUZZ_CHECK(data != nullptr);
        switch (id) {
        case ChatParser::MsgChatLine: {
            FUZZ_CHECK(size == 8);
            const char* text = nullptr;
            std::memcpy(&text, data, sizeof text);
            chatparser_fuzz_CheckSaid(text);
            return true;
        }
        case ChatParser::MsgHudForward: {
            FUZZ_CHECK(size == 16);
            const char* text = nullptr;
            std::memcpy(&text, static_cast<const char*>(data) + 8, sizeof text);
            FUZZ_CHECK(text && std::strlen(text) < IFACETEXTBUFFER::FormatSize);
            return true;
        }
        case ChatParser::MsgCharQuery:
            FUZZ_CHECK(size == 24);
            std::memset(static_cast<char*>(data) + 8, 0x42, 4);
            return true;
        case ChatParser::MsgCharInfo:
            FUZZ_CHECK(size == 48);
            static_cast<HUDCHARINFO*>(data)->faction = faction;
            return true;
        case ChatParser::MsgPlayerId:
            FUZZ_CHECK(size == 4);
            return true;
        case ChatParser::MsgPlayerAction:
            FUZZ_CHECK(size == 8);
            return true;
        default:
            return false;
        }
    }
    std::int32_t faction = 7;
};

class chatparser_fuzz_Hud : public IFACECHATHUD {
public:
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data) override {
        FUZZ_CHECK(data != nullptr);
        switch (id) {
        case ChatParser::HudChatTarget: {
            FUZZ_CHECK(size == 8);
            const std::int32_t answer[2] = {channel, target};
            std::memcpy(data, answer, sizeof answer);
            return target != -1;
        }
        case ChatParser::HudSystemText:
            FUZZ_CHECK(size > 0 && std::strlen(static_cast<const char*>(data)) + 1 == static_cast<std::size_t>(size));
            return true;
        case ChatParser::HudSetChatMode:
            FUZZ_CHECK(size == 4);
            std::memcpy(&channel, data, sizeof channel);
            return true;
        case ChatParser::HudControl:
            FUZZ_CHECK(size == 16);
            return true;
        default:
            FUZZ_CHECK(!"a request the parser does not make");
            return false;
        }
    }
    CTRLACTOR* GetController() override { return &controller; }
    void SetChatMode(std::int32_t mode) override { channel = mode; }
    void AddPlayerToList(std::int32_t list, const char* name) override {
        FUZZ_CHECK(list == 0 || list == 1 || list == 3);
        if (name) FUZZ_CHECK(std::strlen(name) <= ChatParser::MaxLineLength);
    }
    void RemovePlayerFromList(std::int32_t list, std::int32_t, const char* name) override {
        FUZZ_CHECK(list == 0 || list == 3);
        if (name) FUZZ_CHECK(std::strlen(name) <= ChatParser::MaxLineLength);
    }
    const STRINGTREENODE* GetChatKeywords() override { return nullptr; }

    chatparser_fuzz_Controller controller;
    std::int32_t channel = 1;
    std::int32_t target = 0;
};

// Texts that would read arguments that are not there, were they used as formats.
const char* const chatparser_fuzz_Formats[] = {"%s %s %n %d gone"};
const char* const chatparser_fuzz_Plain[] = {"refused %n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::vector<std::string_view> parts =
        fuzz::Split(fuzz::Bytes(data, size), std::string_view("\0\0SCRIPT\0\0", 10), 2);
    if (parts.size() > 1) fuzz::WriteFile("ini/pr_action1.ini", parts[1]);
    else fuzz::RemoveFile("ini/pr_action1.ini");

    std::string lowered(parts[0]);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool scripted = parts.size() > 1 || lowered.find("/exec") != std::string::npos ||
                          lowered.find("/pr_action") != std::string::npos;

    static HOSTCONTEXT context{};
    static TEXTRSCMGR* texts = [] {
        auto* made = new TEXTRSCMGR(&context);
        made->AddText(1, chatparser_fuzz_Formats, ChatParser::TextPartnerGone, ChatParser::CharacterTexts);
        made->AddText(1, chatparser_fuzz_Plain, ChatParser::TextNoPartner, ChatParser::CharacterTexts);
        made->AddText(1, chatparser_fuzz_Plain, ChatParser::TextCustomClosed, ChatParser::CharacterTexts);
        made->AddText(1, chatparser_fuzz_Plain, ChatParser::TextTooFast, ChatParser::InterfaceTexts);
        made->AddText(1, chatparser_fuzz_Plain, ChatParser::TextLetterSpam, ChatParser::InterfaceTexts);
        made->SetLastInChain();
        return made;
    }();
    context.texts = texts;
    context.host = &chatparser_fuzz_TheHost();
    chatparser_fuzz_TheHost().messages.clear();

    SharedHudState state;
    SharedHudState* previous = g_SharedHudState;
    g_SharedHudState = &state;
    chatparser_fuzz_Hud hud;
    SetIFACEChatHud(&hud);
    {
        IFACETEXTBUFFER buffer(&context, nullptr, 0x4000);
        std::string_view rest = parts[0];
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::string_view line = rest.substr(0, end);
            rest = rest.substr(std::min(end + 1, rest.size()));
            if (line.empty()) continue;
            // Bits 0-1: the target (-1 to 2, or 4 with bit 2 on channel 5); bit 2: a reply
            // is marked; bits 3-4: the channel (1, 3, 4, 5); bits 5-7: the time step.
            const auto control = static_cast<std::uint8_t>(line[0]);
            const std::int32_t channels[4] = {1, 3, 4, 5};
            hud.channel = channels[(control >> 3) & 3];
            hud.target = hud.channel == 5 && (control & 4) ? 4 : static_cast<std::int32_t>(control & 3) - 1;
            if (control & 4) buffer.SetMarkedLine(5, 4, "partner");
            state.hudTime += static_cast<float>(control >> 5) / 4.0f;
            const std::string copy(line.substr(1));
            chatparser_fuzz_TheHost().reads = 0;
            buffer.ParseChatLine(copy.data(), static_cast<std::int32_t>(copy.size()));
            // The typed line's short message and at most one inside it; scripts may start
            // chains of their own, each as bounded.
            if (!scripted) FUZZ_CHECK(chatparser_fuzz_TheHost().reads <= 2);
            // A line with anything to say ends the reply.
            bool said = false;
            for (char c : copy) {
                if (c == '\0') break;
                said = said || static_cast<unsigned char>(c) > 32;
            }
            std::int32_t marked = 0;
            buffer.GetMarkedLine(&marked, nullptr, nullptr);
            FUZZ_CHECK(!said || marked == -1);
            FUZZ_CHECK(buffer.GetFirstLine() && buffer.GetLastLine());
        }
    }
    SetIFACEChatHud(nullptr);
    g_SharedHudState = previous;
    return 0;
}
