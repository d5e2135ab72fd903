// Free functions the HUD and its windows share: the chat script runner, input-action
// and key names, chat channel names, the chat keyword emotes, number and rank drawing,
// the name-plate colour pickers and one item question to the player controller.
#pragma once

#include <cstdint>
#include <vector>

class BASEWORLDACTOR;
class CTRLACTOR;
class FONTBITMAP;
class IFACETEXTBUFFER;
class STRINGTREENODE;
struct HOSTCONTEXT;
struct IFACECOLOR;
struct kvBitmap;
namespace Def {
struct CustomAnimString;
}

// --- chat scripts

// Interface texts (group 3) of the script runner: the file did not open (formatted with
// its path), a line that would run another script, more lines than a script may run.
constexpr std::uint16_t HUDTEXT_ScriptMissing = 11;
constexpr std::uint16_t HUDTEXT_ScriptRefused = 12;
constexpr std::uint16_t HUDTEXT_ScriptTooLong = 13;
constexpr std::int32_t ChatScriptReadSize = 255;  // characters per read; a longer line goes on in the next
constexpr std::int32_t ChatScriptMaxLines = 256;  // counted from the top of the file
constexpr std::int32_t ChatScriptMaxDepth = 4;    // scripts started from the lines of scripts

// Runs the chat script file (a client path) from its counted line start on: each line,
// lower-cased and cut at its line end or a written "\r\n", "\r" or "\n", goes to the
// buffer's chat line parser. "//" lines are skipped, lines holding "/exec" refused, and
// "/waitforworldchange" leaves the rest pending in the buffer. A script that is already
// running, or one more than four deep, is refused. Messages go to the buffer; a null
// buffer does nothing.
void RunChatScript(const char* path, std::int32_t start, HOSTCONTEXT* context, IFACETEXTBUFFER* buffer);

// --- texts of the data used as formats

// The text with the argument in place of its "%s". Only a text whose one conversion is
// a plain string conversion is formatted as such; any other text has the argument put in
// place of its first "%s" only and is otherwise copied as it is. Always zero-terminated
// within size; returns the characters written. A null argument reads as "".
std::int32_t FormatDataText(char* buffer, std::int32_t size, const char* text, const char* argument);

// --- input actions and keys

// The input action 0..254 whose name equals the name, ignoring case; 0 when none does or
// the host has no input manager.
std::int32_t GetActionIdByName(const char* name);
// The keys bound to the action: the first two names joined by "/", one name, or the
// interface's text (902, 3) when none is bound (also for action 0 and without an input
// manager; empty when that text is missing). Two names share one static buffer,
// overwritten by the next call.
const char* GetActionKeyName(std::int32_t action);

// --- chat channels and emotes

// The channel's name (group 3): 0..5 text 20 + channel, 253 text 27, 254 text 28, any
// other text 29; "" without texts. For channel 5 with a sub-channel below 32, a buffer
// of size > 0 also gets the custom channel's own name, text 650 + sub-channel, cut to
// size - 1 characters.
const char* GetChatChannelName(std::int32_t channel, std::uint32_t subChannel, char* buffer, std::int32_t size);
// The rows of the custom animation table in table order (keyword, animation name); none
// without a definitions database.
std::vector<const Def::CustomAnimString*> ListCustomAnimStrings();
// Looks the words (runs of letters) of the text up in the keyword trie and sends the
// actor its message 120: with the first found word's animation and 0.1 s per character
// of the text, or with no data when no word is a keyword. Nothing without a trie, an
// actor or a text.
void TriggerChatEmote(const char* text, const STRINGTREENODE* keywords, BASEWORLDACTOR* actor);

// --- numbers and ranks

// The value's digits right-aligned at x (each centred in a cell of the width), grouped
// by "." every three digits, a "-" in front of a negative value; top at y.
void DrawGroupedNumber(std::int32_t value, std::int32_t width, std::int32_t x, std::int32_t y, const float* colour,
                       FONTBITMAP* font);
// The rank symbols of the value from the symbol rows of the bitmap, right edge at x, top
// at y.
void DrawRankSymbols(std::int32_t x, std::int32_t y, std::int32_t value, HOSTCONTEXT* context, kvBitmap* bitmap,
                     const float* colour);

// --- name-plate colours, from the colour set: red, green and blue at least 1, alpha 255

void GetCombatLevelColor(std::int32_t levelA, std::int32_t levelB, IFACECOLOR* colour);
void GetSympathyColor(std::int32_t kind, IFACECOLOR* colour);
void GetSpiritlightColor(std::int32_t spiritlight, IFACECOLOR* colour);

// --- items

// The controller's answer whether the player can use items of that type (its message
// 108, sub-command 162); false without a controller.
bool IsItemTypeUsable(CTRLACTOR* controller, std::int32_t itemType);
