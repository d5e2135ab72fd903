/*
 * Each chat line is cleaned, handed to a short-lived chatparser_Line and sorted by its first
 * character into a slash command, a list edit or plain chat. Chat from every branch ends in Say,
 * which applies the spam rules, echoes the text, switches the channel for that one message if
 * needed and passes it to the controller. Short messages and "/pr_action" feed new lines back
 * through the buffer's ParseChatLine, so the parser is re-entered while an outer line is still
 * running. The HUD pointer and the nesting depth are shared by all lines, and the time of the last
 * chat is kept in the buffer. Without a HUD, controller or host the matching requests simply
 * return false.
 */
#include "iface/chatparser.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "definitions/textrscmgr.h"
#include "iface/baseiface.h"
#include "iface/configcommand.h"
#include "iface/hudfunctions.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"
#include "kelvara/baseclient.h"
#include "mainmenu/mainmenudef.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Borrowed, not owned: nothing here deletes it. It has to be replaced or set to null before the
// HUD goes away, because the next line parsed would call through it.
IFACECHATHUD* chatparser_Hud = nullptr;

// Short messages being expanded now: a stored "/sms a" holding "/sms a" would otherwise
// expand itself until the stack runs out. Game thread only.
std::int32_t chatparser_ShortMessageDepth = 0;

// Holds the nesting depth up by one for as long as the object lives, so the count also comes back
// down on an early return or an exception.
class chatparser_Expanding {
public:
    chatparser_Expanding() { ++chatparser_ShortMessageDepth; }
    ~chatparser_Expanding() { --chatparser_ShortMessageDepth; }
    // A copy would be destroyed without having been counted, which would leave the depth one too
    // low.
    chatparser_Expanding(const chatparser_Expanding&) = delete;
    chatparser_Expanding& operator=(const chatparser_Expanding&) = delete;
};

char chatparser_Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool chatparser_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only the line is lowered, so the word must be given in lower case: "/TEAM hi" matches "/team ",
// but a word written "/Team" would match nothing.
bool chatparser_Starts(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (chatparser_Lower(line[i]) != word[i]) return false;
    return true;
}

bool chatparser_Is(std::string_view line, std::string_view word) {
    return line.size() == word.size() && chatparser_Starts(line, word);
}

bool chatparser_SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (chatparser_Lower(a[i]) != chatparser_Lower(b[i])) return false;
    return true;
}

std::string_view chatparser_SkipBlanks(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    return text.substr(at);
}

// The line as the chat line would have taken it: only the bytes 32..255, at most 767
// of them, without the leading blanks.
std::string chatparser_Prepare(const char* text, std::int32_t length) {
    // Control bytes are dropped, not replaced, so "a", tab, "b" becomes "ab". Trailing blanks
    // stay, and "/team " is therefore a different command from "/team". The limit counts kept
    // bytes, not the bytes read.
    std::string line;
    if (!text) return line;
    for (std::int32_t i = 0; i < length && text[i] != '\0' && line.size() < ChatParser::MaxLineLength; ++i) {
        // Read as unsigned because a plain char may be signed: bytes 128..255 would then be
        // negative and fall to the test for control bytes.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32) continue;
        if (c == ' ' && line.empty()) continue;
        line += static_cast<char>(c);
    }
    return line;
}

// A letter a-z or A-Z as 0..25; -1 for anything else.
std::int32_t chatparser_LetterIndex(char c) {
    if (!chatparser_IsLetter(c)) return -1;
    return chatparser_Lower(c) - 'a';
}

// The whole number at the front of the text (after blanks), as far as it reaches; a
// run of digits too long for the purpose reads as a large number.
std::int32_t chatparser_Number(std::string_view text) {
    // "7abc" gives 7, "-3" gives -3, and text without digits gives 0, which callers have to treat
    // as no number.
    text = chatparser_SkipBlanks(text);
    bool negative = false;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::int32_t value = 0;
    // Digits are taken only while the value is below 100000, so it never passes 999999 and cannot
    // overflow: "1234567" stops at 123456. The remaining digits are stepped over.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value < 100000) value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

// One line's work.
class chatparser_Line {
public:
    // The HUD and controller are looked up once and kept for this line only. A nested line builds
    // its own object and looks them up again.
    chatparser_Line(IFACETEXTBUFFER& buffer, bool historyEnabled)
        : buffer(buffer), context(buffer.GetContext()), historyEnabled(historyEnabled) {
        hud = chatparser_Hud ? chatparser_Hud : buffer.GetHud();
        controller = hud ? hud->GetController() : nullptr;
    }

    void Run(const std::string& line);

private:
    // Both fields stay -1 when nobody answers, which Say treats differently from a target of 0.
    struct Target {
        std::int32_t channel = -1;
        std::int32_t target = -1;
    };

    // "/" lines: a command of the table, or only the echo.
    void Command(std::string_view line);
    // A channel command: "word " says the rest there, "word" selects the channel, the
    // short form (when there is one) says the rest there.
    bool ChannelCommand(std::string_view line, std::string_view word, std::string_view shortForm,
                        std::int32_t channel, bool antiSpam);
    void ShortMessage(std::string_view line);
    void ListCommand(std::string_view line);
    void StoreShortMessage(std::string_view rest);

    void Say(std::string_view message, std::int32_t channel, bool antiSpam);
    bool InHistory(std::string_view message) const;
    // The current channel of the shared state and the chat channel window.
    void SelectChannel(std::int32_t channel);
    // The same through the HUD's request, for the one message said elsewhere.
    void SelectChannelRequest(std::int32_t channel);
    Target AskTarget();
    std::string PartnerName();

    void Echo(std::string_view text);
    const char* Text(std::uint16_t id, std::uint16_t group) const;
    void Refuse(std::uint16_t id);
    void ShowThroughController(const char* text);
    bool ToController(std::uint32_t id, std::int32_t size, void* data);
    bool ToHost(std::uint32_t id, std::uint32_t size, void* data);
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data);
    float HudTime() const { return g_SharedHudState ? g_SharedHudState->hudTime : 0.0f; }

    IFACETEXTBUFFER& buffer;
    HOSTCONTEXT* context;
    bool historyEnabled;
    IFACECHATHUD* hud = nullptr;
    CTRLACTOR* controller = nullptr;
};

// The line must not be empty, since its first character is read unchecked. ParseIFACEChatLine
// makes sure of that.
void chatparser_Line::Run(const std::string& line) {
    const std::string_view view(line);
    if (view[0] == '/') {
        Command(view);
    } else if (view[0] == '+' || view[0] == '-') {
        // List lines are echoed here whether or not ListCommand knows them. Plain chat is not,
        // because Say echoes it only after the spam rules have let it through.
        Echo(view);
        ListCommand(view);
    } else {
        // Starts at -1 so that an untouched value means no mark. The -1 passed on as the channel
        // tells Say to stay on the current one.
        std::int32_t marked = -1;
        buffer.GetMarkedLine(&marked, nullptr, nullptr);
        Say(view, marked != -1 ? ChatParser::ChannelDirect : -1, true);
    }
}

bool chatparser_Line::ChannelCommand(std::string_view line, std::string_view word, std::string_view shortForm,
                                     std::int32_t channel, bool antiSpam) {
    // The form with the blank has to be tried first, because the bare word is also a prefix of it.
    // For the team channel, "/team hi" says "hi", "/team" selects the channel, and "/t hi" says
    // "hi" through the short form. "/team " with nothing after it is echoed but neither speaks nor
    // selects.
    const std::string withBlank = std::string(word) + ' ';
    if (chatparser_Starts(line, withBlank)) {
        Echo(line);
        Say(chatparser_SkipBlanks(line.substr(withBlank.size())), channel, antiSpam);
        return true;
    }
    // This is a prefix match, so a longer word such as "/teams" selects the channel too. That
    // makes the order of the calls in Command matter.
    if (chatparser_Starts(line, word)) {
        SelectChannel(channel);
        Echo(line);
        return true;
    }
    if (!shortForm.empty() && chatparser_Starts(line, shortForm)) {
        Echo(line);
        Say(chatparser_SkipBlanks(line.substr(shortForm.size())), channel, antiSpam);
        return true;
    }
    return false;
}

void chatparser_Line::Command(std::string_view line) {
    if (chatparser_Starts(line, "/set")) {
        // The host gets the text without the slash but with its closing zero, which is why the
        // size is one more than the length. A line of 127 characters is still run; one of 128 is
        // only echoed.
        if (line.size() < ChatParser::SetLineLimit) {
            std::string command(line.substr(1));
            ToHost(ChatParser::HostExecute, static_cast<std::uint32_t>(command.size() + 1), command.data());
        }
        Echo(line);
        return;
    }
    // The staff channels skip the time and history rules.
    if (ChannelCommand(line, "/admin", {}, ChatParser::ChannelAdmin, false)) return;
    // Must come before "/gm": the bare "/gm" is a prefix of "/gmadmin" and would select channel
    // 253 instead of 254.
    if (ChannelCommand(line, "/gmadmin", {}, ChatParser::ChannelGmAdmin, false)) return;
    if (ChannelCommand(line, "/gm", {}, ChatParser::ChannelGamemaster, false)) return;
    if (ChannelCommand(line, "/direct", "/d ", ChatParser::ChannelDirect, true)) return;
    if (ChannelCommand(line, "/team", "/t ", ChatParser::ChannelTeam, true)) return;
    if (ChannelCommand(line, "/local", "/l ", ChatParser::ChannelLocal, true)) return;
    if (ChannelCommand(line, "/clan", "/c ", ChatParser::ChannelClan, true)) return;
    if (ChannelCommand(line, "/custom", {}, ChatParser::ChannelCustom, true)) return;
    if (ChannelCommand(line, "/buddy", "/b ", ChatParser::ChannelBuddy, true)) return;
    if (chatparser_Is(line, "/quit")) {
        // The sub-code fills the first four bytes. The rest, including the pointer at 8, stays
        // zero.
        unsigned char control[16] = {};
        const std::int32_t quit = ChatParser::HudControlQuit;
        std::memcpy(control, &quit, sizeof quit);
        HudRequest(ChatParser::HudControl, sizeof control, control);
        Echo(line);
        return;
    }
    if (chatparser_Starts(line, "/sms ")) {
        // The expansion runs before the echo, so its own lines reach the buffer ahead of the
        // "/sms" line that caused them.
        ShortMessage(line);
        Echo(line);
        return;
    }
    if (chatparser_Starts(line, "/exec ")) {
        const std::string path(chatparser_SkipBlanks(line.substr(6)));
        RunChatScript(path.c_str(), 0, context, &buffer);
        Echo(line);
        return;
    }
    if (chatparser_Starts(line, "/pr_action ")) {
        const std::int32_t n = chatparser_Number(line.substr(11));
        // Only 1 to 99 run a script: "/pr_action 7" becomes "/exec ini\pr_action7.ini". Missing or
        // unreadable numbers read as 0 and end in the echo alone.
        if (n > 0 && n < 100) {
            const std::string exec = "/exec ini\\pr_action" + std::to_string(n) + ".ini";
            buffer.ParseChatLine(exec.c_str(), static_cast<std::int32_t>(exec.size()));
        }
        Echo(line);
        return;
    }
    // The text after the command word triggers the emote, while Say gets the whole line, command
    // word included. Because that line starts with a slash the letter rules cannot match, and the
    // other rules are switched off, so Say does not refuse it.
    for (std::string_view emote : {std::string_view("/emote "), std::string_view("/e ")}) {
        if (!chatparser_Starts(line, emote)) continue;
        const std::string text(line.substr(emote.size()));
        BASEWORLDACTOR* actor =
            controller ? static_cast<BASEWORLDACTOR*>(controller->QueryInterface(SharedHudState::ActorQueryKind))
                       : nullptr;
        TriggerChatEmote(text.c_str(), hud ? hud->GetChatKeywords() : nullptr, actor);
        Say(line, ChatParser::ChannelLocal, false);
        return;
    }
    if (chatparser_Is(line, "/cls")) {
        // Cleared first, so the echoed command is added to the emptied buffer instead of being
        // wiped with the rest.
        buffer.Clear();
        Echo(line);
        return;
    }
    if (chatparser_Starts(line, "/me ")) {
        // No echo before this call: Say adds the line itself, and an earlier echo would be found
        // by its history search and could get the line refused as a repeat of itself.
        Say(line, ChatParser::ChannelLocal, true);
        return;
    }
    if (chatparser_Starts(line, "/config")) {
        Echo(line);
        const std::string copy(line);
        ExecuteConfigCommand(copy.c_str(), hud);
        return;
    }
    // Unknown commands end here, shown locally and not sent as chat. A short form without its
    // blank, such as "/t", does too.
    Echo(line);
}

void chatparser_Line::ShortMessage(std::string_view line) {
    const std::string_view rest = chatparser_SkipBlanks(line.substr(5));
    const std::int32_t letter = rest.empty() ? -1 : chatparser_LetterIndex(rest[0]);
    if (letter < 0) return;
    // One short message may expand inside another; a deeper one stays as it was typed.
    if (chatparser_ShortMessageDepth > ChatParser::ShortMessageNesting) {
        LogMessage("@WChat : short message %c not expanded inside %d others", static_cast<char>('a' + letter),
                   static_cast<int>(chatparser_ShortMessageDepth));
        return;
    }
    // The host answers whether or not a screen took it: an untouched buffer is no text.
    char stored[ChatParser::ShortMessageSize] = {};
    MACROREQUEST request{letter, ChatParser::ShortMessageSize, stored};
    if (!ToHost(ChatParser::HostReadShortMessage, sizeof request, &request)) return;
    // The search stops at 239 characters, so a buffer filled without a closing zero is not read
    // past its end.
    const std::size_t length = strnlen(stored, ChatParser::ShortMessageSize - 1);
    if (length == 0) return;
    const std::string text(stored, length);
    // It needs a name: an unnamed temporary would be destroyed at the end of this statement, and
    // the depth would be back down before the nested line runs.
    const chatparser_Expanding expanding;
    buffer.ParseChatLine(text.c_str(), static_cast<std::int32_t>(text.size()));
}

void chatparser_Line::ListCommand(std::string_view line) {
    // The name after the command word's blank; none when nothing follows.
    auto name = [&]() -> std::string {
        // Only the first blank is looked for and everything after it is the name, so names may
        // contain blanks: "+t John Doe" gives "John Doe".
        const std::size_t blank = line.find(' ');
        return blank == std::string_view::npos ? std::string() : std::string(chatparser_SkipBlanks(line.substr(blank)));
    };
    // The pointer reaches into the string passed in, so each caller keeps the name in a local
    // variable until the HUD call has returned.
    auto nameOrNone = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };

    if (chatparser_Starts(line, "+team ") || chatparser_Starts(line, "+t ")) {
        const std::string player = name();
        if (hud) hud->AddPlayerToList(ChatParser::ListTeam, nameOrNone(player));
    } else if (chatparser_Starts(line, "-team") || chatparser_Starts(line, "-t")) {
        // Leaving the team takes no name: the local player's own id is asked for and removed.
        // Anything starting with "-t" comes here and the rest of the line is not looked at.
        std::int32_t id = -1;
        if (ToController(ChatParser::MsgPlayerId, sizeof id, &id) && hud) hud->RemovePlayerFromList(ChatParser::ListTeam, id, nullptr);
    } else if (chatparser_Starts(line, "+ignore ") || chatparser_Starts(line, "+i ")) {
        const std::string player = name();
        if (hud) hud->AddPlayerToList(ChatParser::ListIgnored, nameOrNone(player));
    } else if (chatparser_Starts(line, "-ignore ") || chatparser_Starts(line, "-i ")) {
        const std::string player = name();
        if (hud) hud->RemovePlayerFromList(ChatParser::ListIgnored, -1, nameOrNone(player));
    } else if (chatparser_Starts(line, "+direct ") || chatparser_Starts(line, "+d ")) {
        const std::string player = name();
        if (hud) hud->AddPlayerToList(ChatParser::ListDirect, nameOrNone(player));
    } else if (chatparser_Starts(line, "+sms ")) {
        StoreShortMessage(line.substr(5));
    } else if (chatparser_Starts(line, "-sms ")) {
        const std::string_view rest = chatparser_SkipBlanks(line.substr(5));
        const std::int32_t letter = rest.empty() ? -1 : chatparser_LetterIndex(rest[0]);
        if (letter < 0) return;
        // "-sms a" sends the same write request as storing does, but with size 0 and no text. Only
        // the first letter counts.
        MACROREQUEST request{letter, 0, nullptr};
        ToHost(ChatParser::HostWriteShortMessage, sizeof request, &request);
    } else if (chatparser_Is(line, "+away") ||
               (chatparser_Starts(line, "+away ") && !chatparser_SkipBlanks(line.substr(6)).empty()) ||
               chatparser_Is(line, "-away")) {
        // The kind is in the first four bytes and the on/off state in byte 4. "+away lunch"
        // switches the state on like "+away" does, but the extra text is not sent.
        unsigned char away[8] = {};
        const std::int32_t kind = ChatParser::ActionAway;
        std::memcpy(away, &kind, sizeof kind);
        away[4] = line[0] == '+' ? 1 : 0;
        ToController(ChatParser::MsgPlayerAction, sizeof away, away);
    }
}

void chatparser_Line::StoreShortMessage(std::string_view rest) {
    // A letter, a blank, then the text after the blanks.
    rest = chatparser_SkipBlanks(rest);
    // "+sms a hello" arrives here as "a hello" and stores "hello" with size 6, the closing zero
    // included. "ab hello" is dropped, because the letter must stand alone.
    if (rest.size() < 2 || rest[1] != ' ') return;
    const std::int32_t letter = chatparser_LetterIndex(rest[0]);
    if (letter < 0) return;
    std::string text(chatparser_SkipBlanks(rest.substr(2)));
    if (text.empty()) return;
    MACROREQUEST request{letter, static_cast<std::int32_t>(text.size() + 1), text.data()};
    ToHost(ChatParser::HostWriteShortMessage, sizeof request, &request);
}

void chatparser_Line::Say(std::string_view message, std::int32_t channel, bool antiSpam) {
    // A command with nothing to say says nothing.
    if (message.empty()) return;
    const float now = HudTime();
    // The absolute difference keeps a clock that has jumped back, for instance from 500 to 3, from
    // looking like a very quick message.
    const float since = std::fabs(now - buffer.lastChatTime);
    // Stored before any rule is checked, so a refused message restarts the wait as well. With
    // messages at 10.0, 10.4 and 10.8 seconds, the third is refused too, being only 0.4 after the
    // second.
    buffer.lastChatTime = now;
    if (since < ChatParser::TooFastSeconds && antiSpam) {
        Refuse(ChatParser::TextTooFast);
        return;
    }
    // These two tests do not depend on antiSpam, so the staff channels go through them as well.
    if (IsRepeatedLetterSpam(message.data(), message.size()) || IsMovementKeySpam(message.data(), message.size())) {
        Refuse(ChatParser::TextLetterSpam);
        return;
    }
    // Has to run before the echo below, or the message would find itself in the buffer. "hi" typed
    // again after 1 second is refused; after 2 seconds it passes even though it is still listed.
    if (since < ChatParser::RepeatSeconds && antiSpam && historyEnabled && InHistory(message)) {
        OutputDebugStringA(ChatParser::RepeatTrace);
        Refuse(ChatParser::TextTooFast);
        return;
    }
    // Echoed before the target is known, so a message that turns out to have no recipient still
    // appears in the buffer.
    Echo(message);

    std::int32_t previous = -1;
    bool switched = false;
    if (channel >= 0) {
        previous = AskTarget().channel;
        if (previous != channel) {
            SelectChannelRequest(channel);
            switched = true;
        }
    }
    const std::string text(message);
    // Asked again after the switch, because the answer has to describe the channel this message
    // goes to. A negative target means the direct partner is gone and gets the text with the name;
    // 0 means there was none.
    const Target target = AskTarget();
    if (target.channel == ChatParser::ChannelDirect && target.target <= 0) {
        if (target.target < 0) {
            const std::string partner = PartnerName();
            char line[IFACETEXTBUFFER::FormatSize];
            FormatDataText(line, sizeof line, Text(ChatParser::TextPartnerGone, ChatParser::CharacterTexts), partner.c_str());
            ShowThroughController(line);
        } else {
            ShowThroughController(Text(ChatParser::TextNoPartner, ChatParser::CharacterTexts));
        }
    } else if (target.channel == ChatParser::ChannelCustom && target.target == ChatParser::CustomClosedTarget &&
               [&] {
                   // Runs only for the custom channel with target 4. If the controller does not
                   // answer, the message is sent as usual.
                   HUDCHARINFO info{};
                   if (!ToController(ChatParser::MsgCharInfo, sizeof info, &info)) return false;
                   return info.faction == 7 || info.faction == 11 || info.faction == 13 || info.faction == 20;
               }()) {
        ShowThroughController(Text(ChatParser::TextCustomClosed, ChatParser::CharacterTexts));
    } else {
        const char* pointer = text.c_str();
        // The controller receives the address of a pointer to the text, not the text itself. Both
        // are locals that stay alive until the call returns.
        ToController(ChatParser::MsgChatLine, sizeof pointer, &pointer);
        BASEWORLDACTOR* actor =
            controller ? static_cast<BASEWORLDACTOR*>(controller->QueryInterface(SharedHudState::ActorQueryKind))
                       : nullptr;
        TriggerChatEmote(text.c_str(), hud ? hud->GetChatKeywords() : nullptr, actor);
    }
    // An unanswered question leaves no channel to go back to.
    if (switched && previous >= 0) SelectChannelRequest(previous);
}

bool chatparser_Line::InHistory(std::string_view message) const {
    int seen = 0;
    // Goes back from the newest line and compares whole lines without regard to case. Echoed
    // commands take up places among the ten as well, so "/team hi" uses one but does not match
    // "hi".
    for (const IFACETEXTLINEREC* line = buffer.GetLastLine(); line && seen < ChatParser::RepeatLines;
         line = line->GetPrevious(), ++seen)
        if (chatparser_SameIgnoringCase(line->GetText(), message)) return true;
    return false;
}

// A lasting choice, made by a bare channel word. Say uses the request below instead and afterwards
// puts the previous channel back.
void chatparser_Line::SelectChannel(std::int32_t channel) {
    if (g_SharedHudState) g_SharedHudState->chatChannel = channel;
    if (hud) hud->SetChatMode(channel);
}

void chatparser_Line::SelectChannelRequest(std::int32_t channel) {
    HudRequest(ChatParser::HudSetChatMode, sizeof channel, &channel);
}

chatparser_Line::Target chatparser_Line::AskTarget() {
    std::int32_t answer[2] = {-1, -1};
    // The channel and target are written whether or not a target exists.
    HudRequest(ChatParser::HudChatTarget, sizeof answer, answer);
    return {answer[0], answer[1]};
}

// Two steps: the controller gives the id of the first entry in the direct list, then the host
// looks up the name for that id. If either fails, a single blank is returned, so the caller always
// has text to format.
std::string chatparser_Line::PartnerName() {
    unsigned char query[24] = {};
    const std::uint16_t sub = ChatParser::SubListEntry;
    std::memcpy(query, &sub, sizeof sub);
    query[2] = static_cast<unsigned char>(ChatParser::ListDirect);
    query[3] = 0;
    std::string name;
    if (ToController(ChatParser::MsgCharQuery, sizeof query, query)) {
        std::uint32_t id = 0;
        std::memcpy(&id, query + 8, sizeof id);
        CLIENTCACHELOOKUP lookup{0, id, nullptr, 0};
        // The block is the server's: read no further than its length and its first zero.
        if (ToHost(ChatParser::HostNameLookup, sizeof lookup, &lookup) && lookup.data)
            name.assign(static_cast<const char*>(lookup.data),
                        strnlen(static_cast<const char*>(lookup.data), std::min<std::size_t>(lookup.length, ChatParser::MaxPartnerName)));
    }
    return name.empty() ? std::string(" ") : name;
}

void chatparser_Line::Echo(std::string_view text) {
    const std::string line(text);
    buffer.AddLine(0, line.c_str(), 1);
    WriteConsoleLog(line.c_str());
}

const char* chatparser_Line::Text(std::uint16_t id, std::uint16_t group) const {
    return context && context->texts ? context->texts->GetText(id, group) : nullptr;
}

void chatparser_Line::Refuse(std::uint16_t id) {
    const char* text = Text(id, ChatParser::InterfaceTexts);
    if (!text) return;
    HudRequest(ChatParser::HudSystemText, static_cast<std::int32_t>(std::strlen(text) + 1), const_cast<char*>(text));
}

void chatparser_Line::ShowThroughController(const char* text) {
    if (!text) return;
    // Bytes 4 to 7, the size, stay zero; the text is passed as a pointer at 8. It must stay valid
    // during the call, as Say's local buffer does.
    unsigned char forward[16] = {};
    const std::uint32_t request = ChatParser::HudSystemText;
    std::memcpy(forward, &request, sizeof request);
    std::memcpy(forward + 8, &text, sizeof text);
    ToController(ChatParser::MsgHudForward, sizeof forward, forward);
}

// This and the two helpers below turn a missing receiver into false, so callers handle "nobody
// there" and "not answered" the same way.
bool chatparser_Line::ToController(std::uint32_t id, std::int32_t size, void* data) {
    return controller && controller->Receive(id, size, data);
}

bool chatparser_Line::ToHost(std::uint32_t id, std::uint32_t size, void* data) {
    return context && context->host && context->host->Receive(id, size, data);
}

bool chatparser_Line::HudRequest(std::uint32_t id, std::int32_t size, void* data) {
    return hud && hud->HudRequest(id, size, data);
}

}  // namespace

void SetIFACEChatHud(IFACECHATHUD* hud) { chatparser_Hud = hud; }
IFACECHATHUD* GetIFACEChatHud() { return chatparser_Hud; }

bool IsRepeatedLetterSpam(const char* text, std::size_t length) {
    // The comparison below is exact, so "aAa" passes, and so does "aaa b", since every character
    // has to be the same letter.
    if (!text || length < 3 || !chatparser_IsLetter(text[0])) return false;
    for (std::size_t i = 1; i < length; ++i)
        if (text[i] != text[0]) return false;
    return true;
}

bool IsMovementKeySpam(const char* text, std::size_t length) {
    // Two are enough here, against three for other letters: "ww" is refused and "bb" is not. A
    // single "w" passes, and so does "Ww", because only the choice of key ignores case.
    if (!text || length < 2) return false;
    const char c = chatparser_Lower(text[0]);
    if (c != 'w' && c != 's' && c != 'a' && c != 'd') return false;
    for (std::size_t i = 1; i < length; ++i)
        if (text[i] != text[0]) return false;
    return true;
}

void ParseIFACEChatLine(IFACETEXTBUFFER& buffer, const char* text, std::int32_t length, bool historyEnabled) {
    if (length <= 0 || !text) return;
    const std::string line = chatparser_Prepare(text, length);
    // A line of blanks is no line.
    if (line.empty()) return;
    chatparser_Line(buffer, historyEnabled).Run(line);
    // Done after Run because Say reads the mark. A short message expanded during Run can therefore
    // still answer the marked line. A line that was empty has already returned and leaves mark and
    // cursor alone.
    buffer.ClearMarkedLine();
    buffer.ResetHistoryCursor();
}
