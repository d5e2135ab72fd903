// The chat line parser behind Enter on the chat line (and every line of a chat script):
// "/" lines pick or use a chat channel, run scripts and short messages, clear the output
// or change settings; "+" and "-" lines edit the chat channel window's player lists and
// the away state; anything else is chat for the current channel, or the direct channel
// when a received line is marked for reply. Chat passes the anti-spam rules before it is
// echoed and handed to the local player controller.
#pragma once

#include <cstddef>
#include <cstdint>

class BASEIFACE;
class CTRLACTOR;
class IFACETEXTBUFFER;
class STRINGTREENODE;

// What the parser needs of the HUD beyond its text buffer: the HUD's requests, the local
// player controller, the chat channel window and the keyword trie of the emotes. The HUD
// root provides it (SetIFACEChatHud); tests set their own.
class IFACECHATHUD {
public:
    virtual ~IFACECHATHUD() = default;
    // A HUD request (4007 chat target, 4012 system text, 4017 chat mode, 4018 control).
    virtual bool HudRequest(std::uint32_t id, std::int32_t size, void* data) = 0;
    // Null without one.
    virtual CTRLACTOR* GetController() = 0;
    // The chat channel window's current channel (0..5; above 5 only the viewed channel).
    virtual void SetChatMode(std::int32_t channel) = 0;
    // The chat channel window's requests to the server; a null name is "no name".
    virtual void AddPlayerToList(std::int32_t list, const char* name) = 0;
    virtual void RemovePlayerFromList(std::int32_t list, std::int32_t id, const char* name) = 0;
    // Null without one.
    virtual const STRINGTREENODE* GetChatKeywords() = 0;
};

// The HUD the parser talks to; the HUD root sets itself while it exists. None set: the
// buffer's own HUD root; neither: requests go nowhere.
void SetIFACEChatHud(IFACECHATHUD* hud);
IFACECHATHUD* GetIFACEChatHud();

namespace ChatParser {
// The HUD's requests.
constexpr std::uint32_t HudChatTarget = 4007;  // out: i32 channel, i32 target
constexpr std::uint32_t HudSystemText = 4012;  // the text itself
constexpr std::uint32_t HudSetChatMode = 4017; // i32 channel
constexpr std::uint32_t HudControl = 4018;     // 16 bytes: i32 sub-code, pointer at 8
constexpr std::int32_t HudControlQuit = 1;     // the connection-close countdown
// The controller's messages.
constexpr std::uint32_t MsgCharQuery = 108;    // 24 bytes: u16 149, list at 2, index at 3, u32 id out at 8
constexpr std::uint16_t SubListEntry = 149;
constexpr std::uint32_t MsgChatLine = 130;     // 8 bytes: the text's pointer
constexpr std::uint32_t MsgPlayerId = 147;     // 4 bytes out
constexpr std::uint32_t MsgHudForward = 202;   // 16 bytes: u32 request, u32 size, pointer at 8
constexpr std::uint32_t MsgPlayerAction = 203; // 8 bytes: i32 12, byte on
constexpr std::int32_t ActionAway = 12;
constexpr std::uint32_t MsgCharInfo = 1013;    // 48 bytes, zeroed before the call
// The host's messages.
constexpr std::uint32_t HostExecute = 10003;       // the command text itself
constexpr std::uint32_t HostReadShortMessage = 1017;
constexpr std::uint32_t HostWriteShortMessage = 1018;
constexpr std::uint32_t HostNameLookup = 5100;     // category 0: a player's name by id
// The chat channels.
constexpr std::int32_t ChannelBuddy = 0;
constexpr std::int32_t ChannelLocal = 1;
constexpr std::int32_t ChannelClan = 2;
constexpr std::int32_t ChannelTeam = 3;
constexpr std::int32_t ChannelDirect = 4;
constexpr std::int32_t ChannelCustom = 5;
constexpr std::int32_t ChannelGamemaster = 253;
constexpr std::int32_t ChannelGmAdmin = 254;
constexpr std::int32_t ChannelAdmin = 255;
constexpr std::int32_t CustomClosedTarget = 4;  // the custom sub-channel of bit 2
// The player lists of the chat channel window.
constexpr std::int32_t ListTeam = 0;
constexpr std::int32_t ListDirect = 1;
constexpr std::int32_t ListIgnored = 3;
// Texts: group 3 too fast or repeated, letter spam; group 6 the direct partner gone
// (with the partner's name), no direct partner, the custom channel closed.
constexpr std::uint16_t TextTooFast = 62;
constexpr std::uint16_t TextLetterSpam = 69;
constexpr std::uint16_t TextPartnerGone = 203;
constexpr std::uint16_t TextNoPartner = 204;
constexpr std::uint16_t TextCustomClosed = 207;
constexpr std::uint16_t InterfaceTexts = 3;
constexpr std::uint16_t CharacterTexts = 6;
// Limits.
constexpr std::size_t MaxLineLength = 767;      // what the chat line takes
constexpr std::size_t SetLineLimit = 128;       // "/set" lines this long or longer are not run
constexpr std::int32_t ShortMessageSize = 240;  // the host's buffer, 239 characters used
constexpr std::size_t MaxPartnerName = 128;
constexpr std::int32_t ShortMessageNesting = 1; // short messages expanded inside another's
constexpr float TooFastSeconds = 0.5f;
constexpr float RepeatSeconds = 2.0f;
constexpr int RepeatLines = 10;                 // the newest lines searched for a repeat
constexpr const char* RepeatTrace = "found in history, anti-spam\n";
}  // namespace ChatParser

// One letter typed over and over (at least three times): "aaa", "ZZZZ".
bool IsRepeatedLetterSpam(const char* text, std::size_t length);
// One movement key (w, s, a or d) typed at least twice: "ww", "DDD".
bool IsMovementKeySpam(const char* text, std::size_t length);

// The body of IFACETEXTBUFFER::ParseChatLine; historyEnabled is the buffer's.
void ParseIFACEChatLine(IFACETEXTBUFFER& buffer, const char* text, std::int32_t length, bool historyEnabled);
