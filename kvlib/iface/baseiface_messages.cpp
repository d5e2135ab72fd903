// The HUD root's one door: the windows' requests and the controller's game events. It
// opens and closes the windows of game situations, makes question and game tip windows,
// prints chat and system lines and hands requests on to the controller or the host.
// Every block is read only as far as its size goes; text pointers are read bounded.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacebuildwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontainerwindow.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifaceentercodewindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacehelptextwindow.h"
#include "iface/ifaceholoarenawindow.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifaceoutfitwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacequicktipwindow.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacerequestwindow.h"
#include "iface/ifaceroutewindow.h"
#include "iface/ifacechatlist.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetradewindow.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/ifacevehiclewindows.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The longest text read through a pointer of a block; the console cuts lines shorter.
constexpr std::size_t baseiface_messages_MaxText = 4096;
// The text constants below are looked up in pairs of text id and group: 19 and 61 belong to group
// 3, and 123 belongs to group 6.
constexpr std::uint16_t baseiface_messages_GuiGroup = 3;
constexpr std::uint16_t baseiface_messages_MiscGroup = 6;
constexpr std::uint16_t baseiface_messages_DeathText = 19;
constexpr std::uint16_t baseiface_messages_DeathTextServer = 61;
constexpr std::uint16_t baseiface_messages_CodeRefused = 123;
// ShowDeath turns this action into its key name, which fills the "%s" of the death text.
constexpr std::int32_t baseiface_messages_UseAction = 32;
constexpr std::int32_t baseiface_messages_DeathSkip = 2;
constexpr std::int32_t baseiface_messages_DeathTextSize = 256;
// Compared with currentTime minus the terminal's time stamp, so it is in the unit of currentTime.
constexpr float baseiface_messages_CodeGap = 5.0f;
// As the target of HUDREQ_PLAYERCONTEXT this value counts as handled and opens nothing.
constexpr std::int32_t baseiface_messages_NoContextTarget = 1023;
// Limits what is kept after "/me ". ShowChatLine adds "* " and " *" around it, so such a speech
// text has at most 254 characters.
constexpr std::size_t baseiface_messages_SpeechMax = 250;

// Controller and host messages the door sends.
constexpr std::uint32_t baseiface_messages_CtrlQuery = 108;
// The 16-bit ids here are not messages of their own. They fill the first two bytes of a block that
// goes out as message 108.
constexpr std::uint16_t baseiface_messages_SubListCount = 167;
constexpr std::uint16_t baseiface_messages_SubListEntry = 149;
constexpr std::uint16_t baseiface_messages_SubHoloarena = 175;
constexpr std::uint32_t baseiface_messages_CtrlCode = 195;
constexpr std::uint32_t baseiface_messages_CtrlAnswer = 203;
constexpr std::uint32_t baseiface_messages_CtrlRespawn = 8012;
constexpr std::uint32_t baseiface_messages_CtrlTradeOff = 192;
constexpr std::uint32_t baseiface_messages_HostTerminalPage = 10102;
constexpr std::uint32_t baseiface_messages_HostObject = 10111;
// Goes straight to the object the host hands out for message 10111, not through ToController or
// ToHost.
constexpr std::uint32_t baseiface_messages_ObjectSound = 116;
constexpr std::uint32_t baseiface_messages_TerminalDisplay = 10206;

// Copies a value out of a block at a byte offset. On failure the target keeps what it held, so
// callers set it to a default first and may ignore the result for optional fields. memcpy is used
// because a block need not be aligned for T. With 8-byte pointers, a pointer at offset 8 needs a
// size of at least 16.
template <class T>
bool baseiface_messages_Get(const void* data, std::int32_t size, std::size_t at, T& out) {
    // The sign is tested before the cast, because a size of -1 would become a huge unsigned number
    // and pass the range test.
    if (!data || size < 0 || at + sizeof(T) > static_cast<std::size_t>(size)) return false;
    std::memcpy(&out, static_cast<const std::uint8_t*>(data) + at, sizeof(T));
    return true;
}

// The width written is that of T, so a literal needs its type spelled out where the field is not
// an int. There is no size to check against: the caller must already know that the block reaches
// this far.
template <class T>
void baseiface_messages_Put(void* data, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + at, &value, sizeof value);
}

// A text a block points to, bounded; empty for null.
std::string baseiface_messages_Text(const char* text, std::size_t limit = baseiface_messages_MaxText) {
    // strnlen stops at the zero or at the limit, so a text without a terminator is cut rather than
    // read on.
    return text ? std::string(text, strnlen(text, limit)) : std::string();
}

// A text shorter than the prefix compares unequal, so it needs no length test of its own.
bool baseiface_messages_StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Gives null when the context or its text manager is missing, so callers need a fallback before
// they print the result.
const char* baseiface_messages_LanguageText(HOSTCONTEXT* context, std::uint16_t id, std::uint16_t group) {
    return context && context->texts ? context->texts->GetText(id, group) : nullptr;
}

// The terminal display record a terminal gets with the window (72 bytes).
struct baseiface_messages_DisplayRecord {
    // The three integers and the four zero bytes fill 16 bytes, so the pointers after them start
    // on an 8-byte boundary without hidden padding. Three pointers (24) and eight floats (32) then
    // make 72.
    std::int32_t a = 10, b = 14, c = 9;
    std::uint8_t zero[4] = {};
    const void* fonts[3] = {};
    float colours[8] = {};
};
// Checked only where pointers have 8 bytes; with smaller pointers the first half is true and the
// size may differ.
static_assert(sizeof(void*) != 8 || sizeof(baseiface_messages_DisplayRecord) == 72, "72 bytes");

}  // namespace

// Messages from outside and the root's own calls end in the same switch, so a case cannot tell
// which of the two sent it.
bool BASEIFACE::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    return Door(id, size, data);
}

// What a world change does to the root: the windows hear of it, the loop sound goes and
// the layout is written; the events are the root's own, so they go straight to the door.
void BASEIFACE::LeaveAndEnterWorld() {
    // Leaving comes first so that the windows drop the old world before they hear of the next. The
    // enter event carries the address of a world pointer, and that pointer is null when there is
    // no world manager.
    Door(HUDEVT_WORLDLEAVE, 0, nullptr);
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    Door(HUDEVT_WORLDENTER, sizeof world, &world);
}

// The line is passed as an argument of "%s", so percent signs in it are printed and not taken as
// formats.
void BASEIFACE::Log(const char* line) {
    if (context && context->console) context->console->Printf("%s", line);
}

// A missing console or a null text drops the line silently.
void BASEIFACE::ConsoleLine(const IFACECOLOR& colour, const char* text) {
    if (console && text) console->PrintColor(colour, text);
}

// Returns true when the request must be refused, after logging why. Callers test it before they
// change any state, so a refused request leaves windows and mode as they were.
bool BASEIFACE::RejectedInDialogue(const char* line) {
    if (requestedMode != HudMode::Dialogue) return false;
    Log(line);
    return true;
}

// False means either that there is no controller or that it refused; callers cannot tell the two
// apart. ToHost works the same way.
bool BASEIFACE::ToController(std::uint32_t id, std::int32_t size, void* data) {
    return controller && controller->Receive(id, size, data);
}

bool BASEIFACE::ToHost(std::uint32_t id, std::int32_t size, void* data) {
    return context && context->host && context->host->Receive(id, static_cast<std::uint32_t>(size), data);
}

// Opens a window for a game situation and remembers the mode to go back to. The mode is saved only
// on the first opening. From Play, the first call saves Play and asks for EnterCursor; a second
// call while open saves nothing, because it would store EnterCursor and CloseSituation could no
// longer return to Play.
void BASEIFACE::OpenSituation(Situation& situation, IFACEWINDOW* window, const void* data, std::int32_t size) {
    if (!situation.open) {
        situation.open = 1;
        situation.savedMode = requestedMode;
        // Only stub windows can take the opening data; for another kind of window the data is
        // dropped and it opens plainly.
        if (auto* stub = dynamic_cast<IFACESTUBWINDOW*>(window))
            stub->OpenWithData(data, size);
        else
            window->Open();
        BringToFront(window);
    }
    // Stands outside the test, so a repeated request for an open window still brings the cursor
    // back.
    requestedMode = HudMode::EnterCursor;
}

// A close without a matching open does nothing. Otherwise it would overwrite the current mode with
// an old saved one.
void BASEIFACE::CloseSituation(Situation& situation, IFACEWINDOW* window) {
    if (!situation.open) return;
    window->Close();
    requestedMode = situation.savedMode;
    situation.open = 0;
}

// The frame is set before the host is asked for the page. The page number travels as the address
// of a local, so it can be read only during the call.
bool BASEIFACE::TerminalPage(std::int32_t width, std::int32_t height, std::int32_t page) {
    terminal->SetFrame(width, height);
    return ToHost(baseiface_messages_HostTerminalPage, sizeof page, &page);
}

// Dispatches by id and checks the block in each case before reading it. The result is not a plain
// success flag: HUDREQ_REQUESTANSWER and HUDREQ_DEATH return false even after doing their work.
// The colour set may be null, so the cases that use it test it first.
bool BASEIFACE::Door(std::uint32_t id, std::int32_t size, void* data) {
    IFACECOLORSET* colors = GetIFACEColorSet();
    switch (id) {
        // --- requests of the windows
        case HUDREQ_QUERYPLAYER:
            // The answer is written back into the first byte of the sender's block, so the block
            // must be writable.
            if (!aux || !data || size < 1) return false;
            static_cast<std::uint8_t*>(data)[0] = aux->QueryPlayer();
            return true;
        case HUDREQ_AUXINFO:
            // The sender's own record, by pointer; anything of another size is no record.
            if (!aux || !data || size != static_cast<std::int32_t>(sizeof(AUXTARGETINFO))) return false;
            aux->SetTargetInfo(*static_cast<const AUXTARGETINFO*>(data));
            return true;
        case HUDREQ_RESPAWN:
            // ShowDeath sets this flag for worlds with flag 0x80. The controller then gets the
            // respawn request; otherwise the HUD goes to the replicator mode itself.
            if (sharedState->respawnThroughServer) {
                std::int32_t block[2] = {1111, 1086};
                ToController(baseiface_messages_CtrlRespawn, sizeof block, block);
            } else {
                requestedMode = HudMode::Replicator;
            }
            return true;
        case HUDREQ_DRONEMODE: {
            std::uint8_t on = 0;
            if (!baseiface_messages_Get(data, size, 0, on)) return false;
            // Switching off returns to Play only from Drone, so a mode that another request has
            // set in the meantime survives. The small com layout follows the byte in both cases.
            if (on)
                requestedMode = HudMode::Drone;
            else if (requestedMode == HudMode::Drone)
                requestedMode = HudMode::Play;
            smallCom->SetDroneLayout(on != 0);
            return true;
        }
        case HUDREQ_CODEENTERED:
            // Only a block of exactly 16 bytes is a code. A block of another size sends nothing
            // and just closes the entry below.
            if (data && size == 16) {
                // Codes are refused for a while after the terminal's time stamp. With a stamp of
                // 100, a code at 103 gives 3 and is refused with a text, while one at 105 gives 5
                // and goes to the controller.
                if (currentTime - terminal->GetTimeStamp() < baseiface_messages_CodeGap) {
                    const char* refused = baseiface_messages_LanguageText(context, baseiface_messages_CodeRefused,
                                                                          baseiface_messages_MiscGroup);
                    // Size 0 marks a zero-terminated text. The cast is harmless because
                    // HUDREQ_SYSTEMTEXT only reads its data.
                    if (refused) Door(HUDREQ_SYSTEMTEXT, 0, const_cast<char*>(refused));
                } else {
                    ToController(baseiface_messages_CtrlCode, size, data);
                }
            }
            // Tested after the code was handed on, so the result tells whether the entry was open,
            // not whether the code was sent.
            if (!codeEntryOpen.open) return false;
            codeEntryOpen.open = 0;
            requestedMode = codeEntryOpen.savedMode;
            enterCode->Close();
            return true;
        case HUDREQ_HELP: {
            std::uint16_t topic = 0;
            if (!baseiface_messages_Get(data, size, 0, topic)) return false;
            // Topic 0xFFFF stands for the quick tip window; other values are topics of the help
            // window.
            if (topic == 0xFFFF)
                quickTip->Show(0);
            else
                helpText->ShowTopic(topic);
            return true;
        }
        case HUDREQ_LEAVECURSOR:
            // Only a settled Cursor mode is left. In other modes, EnterCursor among them, the
            // request changes nothing and still counts as handled.
            if (requestedMode == HudMode::Cursor) requestedMode = HudMode::LeaveCursor;
            return true;
        case HUDREQ_CHATTARGET:
            return ChatTarget(size, data);
        case HUDREQ_CHATLINE:
            ShowChatLine(size, data);
            return true;
        case HUDREQ_BUILDWINDOW:
            // Outside Cursor mode the request is swallowed: it returns true without opening the
            // window.
            if (requestedMode == HudMode::Cursor) {
                if (build->IsOpen())
                    BringToFront(build);
                else
                    build->Open();
            }
            return true;
        case HUDREQ_SYSTEMTEXT: {
            if (!data) return true;
            // Sent with size 0 as a zero-terminated text; a given size bounds it too.
            const auto* text = static_cast<const char*>(data);
            // The size is only an upper bound. The text also ends at its first zero and at
            // MaxTextLength.
            const std::size_t limit = size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(size), MaxTextLength)
                                               : MaxTextLength;
            const std::size_t length = strnlen(text, limit);
            std::string line;
            for (std::size_t i = 0; i < length; ++i) {
                // A backslash followed by the letter n becomes one space, so the two characters of
                // the escape turn into one. The length test leaves a backslash at the very end as
                // it is and keeps the look-ahead inside the text.
                if (text[i] == '\\' && i + 1 < length && text[i + 1] == 'n') {
                    line += ' ';
                    ++i;
                } else {
                    line += text[i];
                }
            }
            if (colors) ConsoleLine(colors->GameMessages, line.c_str());
            return true;
        }
        case HUDREQ_OPENGENELINK:
            if (RejectedInDialogue("rejected Msg : Open GeneLink window while in dialog mode")) return false;
            Log("Msg : Activate Respawn Window");
            // The window sees at most the first 8 bytes of the block, even if the sender gave
            // more.
            OpenSituation(geneLinkOpen, geneLink, data, std::min<std::int32_t>(size, 8));
            return true;
        case HUDREQ_CLOSEGENELINK:
            Log("Msg : Deactivate Container");
            // CloseSituation does not fit here because the request closes two windows. Both are
            // closed even when the situation was not open, and the mode is restored only if it
            // was.
            if (geneLinkOpen.open) {
                requestedMode = geneLinkOpen.savedMode;
                geneLinkOpen.open = 0;
            }
            CloseIfOpen(geneLink);
            CloseIfOpen(replicator);
            return true;
        case HUDREQ_APPSTATS:
        case HUDREQ_CLANSTATS: {
            std::int32_t values[3] = {};
            for (int i = 0; i < 3; ++i)
                if (!baseiface_messages_Get(data, size, 4 * static_cast<std::size_t>(i), values[i])) return false;
            // Without a held terminal the request fails before a variable is set or a page is
            // asked for.
            if (!terminal->HoldsTerminal()) return false;
            const std::string a = std::to_string(values[0]), b = std::to_string(values[1]),
                              c = std::to_string(values[2]);
            // The two requests order their three values differently. For 1, 2, 3 this one sets
            // G_APPID to 3 and G_PLACEID to 2, does not use the 1, and shows page 35. The clan
            // request sets G_CLANID to 1, G_APPID to 2 and G_PLACEID to 3, and shows page 34.
            if (id == HUDREQ_APPSTATS) {
                terminal->SetVariable("G_APPID", c.c_str());
                terminal->SetVariable("G_PLACEID", b.c_str());
                return TerminalPage(448, 224, 35);
            }
            terminal->SetVariable("G_CLANID", a.c_str());
            terminal->SetVariable("G_PLACEID", c.c_str());
            terminal->SetVariable("G_APPID", b.c_str());
            return TerminalPage(448, 224, 34);
        }
        case HUDREQ_CONTAINERITEM: {
            const void* item = nullptr;
            std::uint8_t which = 0;
            // The choice byte lies at offset 8, behind the item pointer, so the block needs at
            // least 9 bytes.
            if (!baseiface_messages_Get(data, size, 0, item) || !baseiface_messages_Get(data, size, 8, which))
                return false;
            IFACECONTAINERWINDOW* window = which ? vaultkeeper : container;
            // The window decides whether it takes the item, and its answer is returned to the
            // sender.
            return window && window->TakeItem(item);
        }
        case HUDREQ_SETCHATMODE: {
            std::int32_t channel = 0;
            if (!baseiface_messages_Get(data, size, 0, channel)) return false;
            comlink->SetChatMode(channel);
            return true;
        }
        case HUDREQ_CONTROL: {
            std::int32_t sub = 0;
            if (!baseiface_messages_Get(data, size, 0, sub)) return false;
            const char* pointer = nullptr;
            // The result is ignored on purpose: sub 1 needs no pointer and works with a 4-byte
            // block. Without a pointer, subs 2 and 3 do nothing but still count as handled.
            baseiface_messages_Get(data, size, 8, pointer);
            if (sub == 1) {
                requestedMode = HudMode::Countdown;
                countdown = CountdownSeconds;
            } else if (sub == 2 && pointer) {
                const std::string name = baseiface_messages_Text(pointer);
                if (context && consoleLink) ApplyIFACEConsoleVariable(context, consoleLink.get(), name.c_str());
            } else if (sub == 3 && pointer) {
                // Here the pointer leads to a single byte that is the echo value itself, not to a
                // text as in sub 2.
                if (console) console->SetEcho(static_cast<BYTE>(*pointer));
            }
            return true;
        }
        case HUDREQ_GETCONTACT: {
            // The block is the caller's contact record itself.
            if (!data || size != static_cast<std::int32_t>(sizeof(HUDCONTACT))) return false;
            // The record is both question and answer. The sender fills in playerId, and the first
            // contact with that id overwrites the whole record; without a match it stays as it
            // was.
            auto* out = static_cast<HUDCONTACT*>(data);
            for (const HUDCONTACT& contact : sharedState->contacts) {
                if (contact.playerId != out->playerId) continue;
                *out = contact;
                return true;
            }
            return false;
        }
        case HUDREQ_REQUEST:
            MakeRequest(size, data);
            return true;
        case HUDREQ_REQUESTANSWER: {
            HUDANSWERDATA answer;
            // The fields are read one by one at 0, 4, 8 and 16, and all four must be present, or
            // nothing is answered.
            if (!baseiface_messages_Get(data, size, 0, answer.kind) || !baseiface_messages_Get(data, size, 4, answer.id) ||
                !baseiface_messages_Get(data, size, 8, answer.value) ||
                !baseiface_messages_Get(data, size, 16, answer.answer))
                return false;
            // The quit question is settled here and not sent to the controller. A non-empty answer
            // starts the countdown; an empty or null one returns to Play.
            if (answer.kind == IFACEREQUESTWINDOW::QuitKind) {
                if (answer.answer && answer.answer[0] != 0) {
                    requestedMode = HudMode::Countdown;
                    countdown = CountdownSeconds;
                } else {
                    requestedMode = HudMode::Play;
                }
            } else {
                // The controller's block starts with 9, which moves the kind from 0 to 4, the id
                // from 4 to 8 and the value from 8 to 12. The answer pointer stays at 16.
                std::uint8_t block[24] = {};
                baseiface_messages_Put<std::int32_t>(block, 0, 9);
                baseiface_messages_Put(block, 4, answer.kind);
                baseiface_messages_Put(block, 8, answer.id);
                baseiface_messages_Put(block, 12, answer.value);
                baseiface_messages_Put(block, 16, answer.answer);
                ToController(baseiface_messages_CtrlAnswer, sizeof block, block);
            }
            // False also follows an answer that was dealt with, so a sender must not read it as a
            // failure.
            return false;
        }
        case HUDREQ_GAMETIP: {
            const char* text = nullptr;
            if (!baseiface_messages_Get(data, size, 0, text)) return false;
            const std::string tip = baseiface_messages_Text(text);
            // The window is handed over with AddFront and is not deleted here. It gets its text
            // first, so it is complete when it joins the others.
            auto* window = new IFACEGAMETIPWINDOW();
            window->SetText(tip.c_str());
            AddFront(window);
            BringToFront(window);
            return true;
        }
        case HUDREQ_AUXEVENT: {
            AUXDAMAGEINFO info;
            // A negative size is refused before the cast to an unsigned length; ReadAuxDamageInfo
            // then judges whether the bytes form a record.
            if (!aux || !data || size < 0 ||
                !ReadAuxDamageInfo({static_cast<const std::byte*>(data), static_cast<std::size_t>(size)}, &info))
                return false;
            aux->AddDamageNumber(currentTime, info);
            return true;
        }
        case HUDREQ_SOUND:
            PlayRequestedSound(size, data);
            return true;
        case HUDREQ_OPENHOLOARENA:
            if (RejectedInDialogue("rejected Msg : Open Holoarena window while in dialog mode")) return false;
            Log("Msg : Activate HoloarenaWindow");
            OpenSituation(holoarenaOpen, holoarena, data, size);
            return true;
        case HUDREQ_CLOSEHOLOARENA: {
            Log("Msg : Deactivate HoloarenaWindow");
            // Read before CloseSituation, which clears the flag.
            const bool wasOpen = holoarenaOpen.open != 0;
            CloseSituation(holoarenaOpen, holoarena);
            // A result is reported only when the window was really open and the sender gave
            // exactly 4 bytes, so a repeated close reports nothing.
            if (wasOpen && data && size == 4) {
                // The inner block is the byte 9 followed by the sender's 4 bytes, unaligned, which
                // is why it is built as raw bytes.
                std::uint8_t inner[5] = {9};
                std::memcpy(inner + 1, data, 4);
                std::uint8_t block[24] = {};
                baseiface_messages_Put(block, 0, baseiface_messages_SubHoloarena);
                // The outer block holds only a pointer to the inner one. Both are locals, so the
                // controller can use them only until the call returns.
                baseiface_messages_Put<const void*>(block, 8, inner);
                baseiface_messages_Put<std::uint16_t>(block, 16, 21);
                ToController(baseiface_messages_CtrlQuery, sizeof block, block);
            }
            return true;
        }
        case HUDREQ_DEATH:
            return ShowDeath();
        case HUDREQ_COLORTEXT: {
            const char* text = nullptr;
            const IFACECOLOR* colour = nullptr;
            // A bare text (size 0, as the controller hands a text on) is no record.
            if (!baseiface_messages_Get(data, size, 0, text) || !baseiface_messages_Get(data, size, 8, colour) ||
                !colour)
                return false;
            // A null text becomes an empty line here, while a null colour was already refused
            // above.
            ConsoleLine(*colour, baseiface_messages_Text(text).c_str());
            return true;
        }
        case HUDREQ_KINDTEXT: {
            const char* text = nullptr;
            std::uint8_t kind = 0;
            if (!baseiface_messages_Get(data, size, 0, text) || !baseiface_messages_Get(data, size, 8, kind))
                return false;
            // Kind 2 prints as a system message and 3 as local chat; other kinds, 0 and 1 among
            // them, print as game messages. Without a colour set nothing is printed, yet the
            // request counts as handled.
            if (colors)
                ConsoleLine(kind == 2   ? colors->SysMessages
                            : kind == 3 ? colors->LocalChat
                                        : colors->GameMessages,
                            baseiface_messages_Text(text).c_str());
            return true;
        }
        case HUDREQ_MISSIONINFO:
            if (!missionInfo->IsOpen()) missionInfo->Open();
            return true;
        case HUDREQ_PING:
            // The reply is byte 20 of the sender's own block, so 21 bytes are the least it can
            // have.
            if (!data || size < 21) return false;
            static_cast<std::uint8_t*>(data)[20] = 1;
            return true;
        case HUDREQ_ROUTESET:
            if (!data || size < 16) return false;
            // A longer block is accepted, but the route window gets only the first 16 bytes.
            route->SetPoint(data, 16);
            return true;
        case HUDREQ_ROUTEKIND: {
            std::int32_t kind = 0;
            if (!baseiface_messages_Get(data, size, 0, kind)) return false;
            route->SetKind(kind);
            return true;
        }
        case HUDREQ_TERMINALSETUP: {
            baseiface_messages_DisplayRecord record;
            // The record only borrows the fonts: it holds plain pointers and keeps no share in
            // them. A font that is not loaded shows up as null.
            record.fonts[0] = GetHudFont(HudFont::Terminal).get();
            record.fonts[1] = GetHudFont(HudFont::Chat).get();
            record.fonts[2] = GetHudFont(HudFont::MainMenu).get();
            // Default fills the first four floats and DefaultText the last four. Without a colour
            // set all eight stay zero.
            if (colors) {
                std::memcpy(record.colours, colors->Default.c, sizeof colors->Default.c);
                std::memcpy(record.colours + 4, colors->DefaultText.c, sizeof colors->DefaultText.c);
            }
            // The terminal takes the record as message 10206 once it holds a terminal.
            (void)baseiface_messages_TerminalDisplay;
            // The sender's data pointer is passed on as the terminal itself, without looking at
            // the size. The record is a local and ends with this case.
            terminal->TakeTerminal(data, &record, sizeof record);
            return true;
        }
        case HUDREQ_MAIL: {
            std::int32_t count = 0;
            if (!baseiface_messages_Get(data, size, 0, count)) return false;
            if (context && context->console) context->console->Printf("You have mail! (%d new messages)", count);
            if (aux) aux->SetMailCount(count);
            return true;
        }
        case HUDREQ_TRIGGER:
            return Trigger(size, data);
        case HUDREQ_PLAYERCONTEXT: {
            std::int32_t target = 0;
            if (!baseiface_messages_Get(data, size, 0, target)) return false;
            if (RejectedInDialogue("rejected Msg : (De-)Activate Player Context Menu while in dialog mode")) return false;
            // Tested after the dialogue check, so during a dialogue even this target is refused
            // with false.
            if (target == baseiface_messages_NoContextTarget) return true;
            Log("Msg : Activate PlayerContext");
            // A menu still open from an earlier target is closed first, so it opens afresh in the
            // middle of the screen with the new mask.
            CloseIfOpen(playerContextMenu);
            const std::int32_t cx = ScreenWidth / 2, cy = ScreenHeight / 2;
            const std::uint32_t mask = aux ? aux->GetContextMask(cx, cy) : 0;
            // An empty mask leaves the menu closed, but the context target and the cursor mode are
            // still set below.
            if (mask) {
                playerContextMenu->SetPosition(cx, cy);
                playerContextMenu->OpenWithData(nullptr, 0);
                BringToFront(playerContextMenu);
                playerContextMenu->SetEntryMask(mask);
            }
            if (aux) aux->SetContextTarget(target);
            requestedMode = HudMode::EnterCursor;
            return true;
        }
        case HUDREQ_TERMINALPAGE: {
            std::int32_t page = 0, width = 0, height = 0, count = 0;
            const std::uint8_t* entries = nullptr;
            if (!baseiface_messages_Get(data, size, 0, page) || !baseiface_messages_Get(data, size, 4, width) ||
                !baseiface_messages_Get(data, size, 8, height) || !baseiface_messages_Get(data, size, 12, count) ||
                !baseiface_messages_Get(data, size, 16, entries))
                return false;
            if (!terminal->HoldsTerminal()) return false;
            // Entries are 16 bytes apart, with the name pointer at 0 and the number at 8. Entry 2
            // thus starts at byte 32 and has its number at 40. With a null table or a count of 0
            // no variable is set and the page is still shown.
            for (std::int32_t i = 0; entries && i < count; ++i) {
                const char* name = nullptr;
                std::int32_t value = 0;
                std::memcpy(&name, entries + 16 * i, sizeof name);
                std::memcpy(&value, entries + 16 * i + 8, sizeof value);
                const std::string text = std::to_string(value);
                terminal->SetVariable(baseiface_messages_Text(name).c_str(), text.c_str());
            }
            return TerminalPage(width, height, page);
        }
        case HUDREQ_GETCOLORS:
            // The sender's block receives two colours of 16 bytes: Default first, then
            // DefaultText.
            if (!data || size < 32 || !colors) return false;
            std::memcpy(data, colors->Default.c, 16);
            std::memcpy(static_cast<std::uint8_t*>(data) + 16, colors->DefaultText.c, 16);
            return true;
        case HUDREQ_AUXVALUE:
            // Known but declined, which looks to the sender just like an unknown id.
            return false;

        // --- game events of the controller
        case HUDEVT_DIALOGSTART:
            dialog->BeginDialogue();
            // While the mode is Dialogue, this field holds the mode for afterwards. Container
            // requests that arrive during the dialogue change it instead of requestedMode.
            dialogueReturnMode = static_cast<std::uint32_t>(requestedMode);
            requestedMode = HudMode::Dialogue;
            dialogueStep = 0;
            return true;
        case HUDEVT_DIALOGEND:
            // Only the step is marked here. The mode stays Dialogue after this event, as it does
            // after an abort.
            dialogueStep = 2;
            return true;
        case HUDEVT_DIALOGABORT:
            dialogueStep = 4;
            return true;
        case HUDEVT_DIALOGANSWER: {
            // The highest field read below starts at offset 52, so this one test covers them all
            // and the results of the reads can be ignored.
            if (!data || size < 64) return false;
            const char* text = nullptr;
            std::int32_t answer = 0, sound = 0;
            baseiface_messages_Get(data, size, 0, text);
            baseiface_messages_Get(data, size, 48, answer);
            baseiface_messages_Get(data, size, 52, sound);
            // The text is copied out of the block before the dialog window sees it, and a null
            // pointer arrives as an empty answer.
            dialog->AddAnswer(answer, baseiface_messages_Text(text).c_str(), sound);
            return true;
        }
        case HUDEVT_DIALOGTEXT: {
            if (!data || size < 64) return false;
            const char* text = nullptr;
            const char* name = nullptr;
            std::int32_t sound = 0, value1 = 0, value2 = 0;
            std::uint8_t flags = 0;
            baseiface_messages_Get(data, size, 0, text);
            baseiface_messages_Get(data, size, 8, name);
            baseiface_messages_Get(data, size, 40, value1);
            baseiface_messages_Get(data, size, 44, value2);
            baseiface_messages_Get(data, size, 52, sound);
            baseiface_messages_Get(data, size, 56, flags);
            const std::string line = baseiface_messages_Text(text);
            const std::string speaker = baseiface_messages_Text(name);
            dialog->SetNpcText(line.c_str(), speaker.c_str(), sound, value1, value2, true);
            // Bit 0 of the flags also writes the line, without the speaker's name, to the mission
            // log.
            if (flags & 1) missionInfo->AppendLog(line.c_str());
            return true;
        }
        case HUDEVT_PASSBACK:
            // The event goes back to the controller with its id and block unchanged, and the
            // controller's answer is returned.
            return ToController(id, size, data);
        case HUDEVT_WORLDLEAVE: {
            // The loop runs over a copy of the list, so a window that changes windowList while it
            // handles the event does not upset the iteration.
            const std::vector<IFACEWINDOW*> windows = windowList;
            for (IFACEWINDOW* window : windows) window->HandleEvent(id, size, data);
            // The loop sound is stopped before its reference is released.
            StopLoopSound();
            ReleaseLoopSound();
            // WriteSettings ignores its argument, so this writes the same as a call with true.
            WriteSettings(false);
            return true;
        }
        case HUDEVT_WORLDENTER: {
            const std::vector<IFACEWINDOW*> windows = windowList;
            for (IFACEWINDOW* window : windows) window->HandleEvent(id, size, data);
            weaponSlot = -1;
            return true;
        }
        // Accepted without effect, so the sender does not see them as unknown.
        case 159:
        case 182:
            return true;
        case HUDEVT_CONTAINEROPEN: {
            std::uint8_t kind = 0;
            if (!baseiface_messages_Get(data, size, 0, kind)) return false;
            Log("Msg : Activate Container");
            // The flag is shared with the vault trigger, so while one of the trade, container or
            // vault windows holds it, another request opens no second one.
            if (!containerOpen.open) {
                containerOpen.open = 1;
                containerOpen.savedMode = requestedMode;
                // Kind 1 is the trade window; other kinds open the container.
                IFACESTUBWINDOW* window = kind == 1 ? static_cast<IFACESTUBWINDOW*>(trade) : container;
                const bool opened = window->OpenWithData(data, size);
                BringToFront(window);
                // When the container reports that it did not open, the mode is left alone. The
                // situation still counts as open until HUDEVT_CONTAINERCLOSE clears it.
                if (!opened && window == container) return true;
            }
            // During a dialogue the mode must stay Dialogue, so the cursor is noted as the mode to
            // take up afterwards.
            if (requestedMode == HudMode::Dialogue)
                dialogueReturnMode = HudMode::EnterCursor;
            else
                requestedMode = HudMode::EnterCursor;
            return true;
        }
        case HUDEVT_CONTAINERCLOSE:
            Log("Msg : Deactivate Container");
            // The shared flag does not tell which window was opened, so all three are offered for
            // closing.
            if (containerOpen.open) {
                CloseIfOpen(trade);
                CloseIfOpen(container);
                CloseIfOpen(vaultkeeper);
                requestedMode = containerOpen.savedMode;
                containerOpen.open = 0;
            }
            return true;
        case HUDEVT_OUTFITTER: {
            std::uint8_t on = 0;
            if (!baseiface_messages_Get(data, size, 0, on)) return false;
            if (RejectedInDialogue("rejected Msg : (De-)Activate Outfitter while in dialog mode")) return false;
            // The same event opens and closes: a byte other than zero opens. Closing an outfitter
            // that is not open changes nothing.
            if (on) {
                Log("Msg : Activate Outfitter");
                OpenSituation(outfitterOpen, outfit, data, size);
            } else {
                Log("Msg : Deactivate Outfitter");
                CloseSituation(outfitterOpen, outfit);
            }
            return true;
        }
        case HUDEVT_TRADECOM: {
            std::uint8_t on = 0;
            if (!baseiface_messages_Get(data, size, 0, on)) return false;
            if (RejectedInDialogue("rejected Msg : (De-)Activate TradeCom while in dialog mode")) return false;
            if (on) {
                Log("Msg : Activate TradeCom");
                if (!playerTradeOpen.open) {
                    playerTradeOpen.open = 1;
                    // The trade always gives back normal play.
                    playerTradeOpen.savedMode = HudMode::Play;
                    playerTrade->Open();
                    BringToFront(playerTrade);
                }
                requestedMode = HudMode::EnterCursor;
            } else {
                Log("Msg : Deactivate TradeCom");
                // The controller is told only when an open trade is closed, so repeated off events
                // do not send message 192 again.
                if (playerTradeOpen.open) {
                    playerTrade->Close();
                    requestedMode = playerTradeOpen.savedMode;
                    playerTradeOpen.open = 0;
                    std::uint8_t off = 0;
                    ToController(baseiface_messages_CtrlTradeOff, sizeof off, &off);
                }
            }
            return true;
        }
        case HUDEVT_CODEENTRY: {
            if (!data || size < 8) return false;
            std::int32_t worldId = 0;
            ToHost(HostMessage::ClientWorldId, sizeof worldId, &worldId);
            // The world id is written into bytes 4 to 7 of the sender's block before the window
            // gets it, hence the least size of 8. If the host does not answer, the id stays 0.
            baseiface_messages_Put(data, 4, worldId);
            // A second event leaves the open window and its saved mode alone, although its block
            // has already received the world id.
            if (codeEntryOpen.open) return false;
            codeEntryOpen.open = 1;
            enterCode->OpenWithData(data, size);
            BringToFront(enterCode);
            // Must come before the next assignment, or the entry would return to EnterCursor when
            // it closes.
            codeEntryOpen.savedMode = requestedMode;
            requestedMode = HudMode::EnterCursor;
            return true;
        }
        case HUDEVT_WORLDCHANGED: {
            std::uint8_t bytes[2] = {};
            if (!baseiface_messages_Get(data, size, 0, bytes)) return false;
            // Both bytes must be set and the console needs a text buffer; otherwise the event is
            // accepted without effect.
            if (bytes[0] && bytes[1] && console && console->GetTextBuffer()) console->GetTextBuffer()->ResumeChatScript();
            return true;
        }
        case HUDEVT_CVARCHANGED: {
            if (!data) return false;
            // The name itself, or a block holding its pointer as the controller sends it.
            const std::string name = baseiface_messages_Text(static_cast<const char*>(data),
                                                             size > 0 ? static_cast<std::size_t>(size) : 256);
            // With a size of 0 the name was read up to its zero but not beyond 256 characters; a
            // positive size replaces that limit.
            if (context && consoleLink) ApplyIFACEConsoleVariable(context, consoleLink.get(), name.c_str());
            return true;
        }
        default:
            return false;
    }
}

// Handles the triggers that share one block layout: sub id at 0, value at 4, argument pointer at
// 8. Only the sub id is required. A short block leaves the value 0 and the argument null, and the
// triggers that use the argument test it.
bool BASEIFACE::Trigger(std::int32_t size, void* data) {
    std::int32_t sub = 0, value = 0;
    if (!baseiface_messages_Get(data, size, 0, sub)) return false;
    baseiface_messages_Get(data, size, 4, value);
    const std::uint8_t* argument = nullptr;
    baseiface_messages_Get(data, size, 8, argument);
    switch (sub) {
        case HUDTRIGGER_VAULT:
            Log("Msg : Activate Container (HUDTRIGGER_VAULT)");
            // Uses the container's situation, so HUDEVT_CONTAINERCLOSE also closes the vault and
            // restores the mode saved here.
            if (!containerOpen.open) {
                containerOpen.open = 1;
                containerOpen.savedMode = requestedMode;
                vaultkeeper->OpenWithData(nullptr, 0);
                BringToFront(vaultkeeper);
            }
            if (requestedMode == HudMode::Dialogue)
                dialogueReturnMode = HudMode::EnterCursor;
            else
                requestedMode = HudMode::EnterCursor;
            return true;
        case HUDTRIGGER_VEHICLEDEPOT:
            Log("Msg : Activate Vehicle Depot");
            return TerminalPage(448, 256, 33);
        case HUDTRIGGER_SEATSELECT:
            Log("Msg : Activate Vehicle Seat Select");
            if (!vehicleSeatOpen.open) {
                vehicleSeatOpen.open = 1;
                vehicleSeatOpen.savedMode = requestedMode;
                // Set inside the test, unlike in OpenSituation: a repeated trigger for an open
                // seat window does not ask for the cursor again.
                requestedMode = HudMode::EnterCursor;
                // The trigger carries no size for its argument, so a pointer given here must lead
                // to a whole VEHICLESEATREQUEST.
                vehicleSeat->OpenWithData(argument, argument ? static_cast<std::int32_t>(sizeof(VEHICLESEATREQUEST)) : 0);
                BringToFront(vehicleSeat);
            }
            return true;
        case HUDTRIGGER_SEATCHOSEN:
            Log("Msg : Return Selected Vehicle Seat");
            if (argument) {
                // The block is 11 followed by the 8 bytes of the argument. It shares message 203
                // with the request answers, whose blocks start with 9.
                std::int32_t block[3] = {11, 0, 0};
                std::memcpy(&block[1], argument, 8);
                ToController(baseiface_messages_CtrlAnswer, sizeof block, block);
            }
            // Runs without an argument too, so the window closes and the mode returns even when no
            // seat is sent.
            CloseSituation(vehicleSeatOpen, vehicleSeat);
            return true;
        case HUDTRIGGER_TERMINALFRAME:
            if (argument) {
                // Three integers are copied, of which the second is the width and the third the
                // height. The terminal's value comes from the trigger block, not from here.
                std::int32_t frame[3] = {};
                std::memcpy(frame, argument, sizeof frame);
                terminal->SetFrame(frame[1], frame[2]);
                terminal->SetValue(value);
            }
            return true;
        case HUDTRIGGER_RESTRICTED:
            if (argument) {
                // Lifting the restriction returns to Play only if the mode is still Restricted, so
                // a mode set in between is kept.
                if (*argument)
                    requestedMode = HudMode::Restricted;
                else if (requestedMode == HudMode::Restricted)
                    requestedMode = HudMode::Play;
            }
            return true;
        default:
            return false;
    }
}

// Finds out whom a typed line goes to and writes the channel at 0 and the target at 4 of the
// sender's block. Channels other than 4 and 5 have target 0. False with a target of -1 still fills
// the block; false from a refused controller query leaves it untouched.
bool BASEIFACE::ChatTarget(std::int32_t size, void* data) {
    if (!data || size < 8) return false;
    const std::int32_t channel = comlink->GetViewedChannel();
    std::int32_t target = 0;
    if (channel == 4) {
        std::int32_t marked = -1, kind = -1;
        IFACETEXTBUFFER* buffer = console ? console->GetTextBuffer() : nullptr;
        if (buffer) buffer->GetMarkedLine(&marked, &kind, nullptr);
        target = marked;
        // The line marked in the console gives the target only if it is a direct chat line.
        // Otherwise the controller is asked.
        if (kind != 4 || marked == -1) {
            // The query is 4 bytes long: the id 167 in bytes 0 and 1, a 1 in byte 2, and the count
            // that the controller writes back into byte 3.
            std::uint8_t count[4] = {};
            baseiface_messages_Put(count, 0, baseiface_messages_SubListCount);
            count[2] = 1;
            if (!ToController(baseiface_messages_CtrlQuery, sizeof count, count)) return false;
            // Clears the -1 of an unmarked line, so an empty list gives target 0 and the method
            // still returns true.
            target = 0;
            if (count[3] != 0) {
                std::uint8_t entry[24] = {};
                baseiface_messages_Put(entry, 0, baseiface_messages_SubListEntry);
                entry[2] = 1;
                entry[3] = 0;
                if (!ToController(baseiface_messages_CtrlQuery, sizeof entry, entry)) return false;
                // The controller writes its answer into the same block, and the target is taken
                // from bytes 8 to 11.
                std::memcpy(&target, entry + 8, sizeof target);
            }
        }
    } else if (channel == 5) {
        // The selected row becomes a bit: row 3 gives 1 shifted by 3, which is 8. With no row the
        // target is -1 and the method returns false. The mask keeps the shift below 32, since a
        // shift by the full width is undefined.
        const std::int32_t custom = comlink->GetSelectedRow();
        target = custom == -1 ? -1 : static_cast<std::int32_t>(1u << (static_cast<std::uint32_t>(custom) & 31));
    }
    baseiface_messages_Put(data, 0, channel);
    baseiface_messages_Put(data, 4, target);
    return target != -1;
}

// Takes a line through the filters, prints it, notes direct chat in the recent list, and for
// channel 1 lets the speaker's actor act and talk. The order matters: a line from a filtered
// speaker or on a muted channel leaves no trace in any of these.
void BASEIFACE::ShowChatLine(std::int32_t size, const void* data) {
    HUDCHATMSGDATA line;
    if (!data || size < static_cast<std::int32_t>(sizeof line)) return;
    std::memcpy(&line, data, sizeof line);
    const std::string text = baseiface_messages_Text(line.Text);
    // The prefixes include their space, so a bare "/e" or "/me" is ordinary text. For "/me " this
    // also guarantees the four characters that are cut off below.
    const bool emote = baseiface_messages_StartsWith(text, "/e ") || baseiface_messages_StartsWith(text, "/emote ");
    const bool action = baseiface_messages_StartsWith(text, "/me ");

    // A speaker found in player list 3 is dropped silently. A speaker id of -1 is not looked up.
    if (line.SpeakerId != -1 && sharedState->IsInPlayerList(line.SpeakerId, 3)) return;
    if (comlink->IsChannelMuted(line.Channel)) return;

    IFACECOLORSET* colors = GetIFACEColorSet();
    const IFACECOLOR* colour = nullptr;
    char customName[64] = {};
    const char* channelName = nullptr;
    // Picks only the colour, and for channel 5 the name as well. Channel 1 has no case of its own
    // and takes the local colour. Without a colour set the pointer stays null, which skips the
    // printing but not the steps after it.
    switch (line.Channel) {
        case 0:
        case 3: colour = colors ? &colors->TeamChat : nullptr; break;
        case 2: colour = colors ? &colors->ClanChat : nullptr; break;
        case 4: colour = colors ? &colors->DirectChat : nullptr; break;
        case 5:
            colour = colors ? &colors->CustomChat : nullptr;
            channelName = GetChatChannelName(5, line.CustomChannel, customName, sizeof customName);
            // A name written into the buffer wins over the pointer that the call returned.
            if (customName[0]) channelName = customName;
            break;
        case 128: colour = colors ? &colors->ZoneChat : nullptr; break;
        case 253:
        case 254:
        case 255: colour = colors ? &colors->SysMessages : nullptr; break;
        default: colour = colors ? &colors->LocalChat : nullptr; break;
    }
    // The names of the other channels are fetched here, also for channel 5 if it gave none. A null
    // is replaced because it would go to a "%s".
    if (!channelName) channelName = GetChatChannelName(line.Channel, 0, nullptr, 0);
    if (!channelName) channelName = "";
    const std::string name = line.Name ? baseiface_messages_Text(line.Name) : std::string("(unknown)");

    if (!emote && console && colour) {
        // Local chat is printed without a channel name. From a speaker X, "/me waves" becomes "* X
        // waves", while "hello" becomes "X : hello".
        if (line.Channel == 1) {
            if (action)
                console->PrintfColor(*colour, "* %s %s", name.c_str(), text.c_str() + 4);
            else
                console->PrintfColor(*colour, "%s : %s", name.c_str(), text.c_str());
        } else {
            console->PrintfColor(*colour, "%s> %s : %s", channelName, name.c_str(), text.c_str());
        }
    }
    if (line.Channel == 4 && recentList) {
        // Expired entries go before the new one is added. A missing name is passed on as null, not
        // as the "(unknown)" that the console shows.
        recentList->RemoveExpired(currentTime);
        recentList->Add(currentTime, line.SpeakerId, line.Name ? name.c_str() : nullptr, line.ActorId);
    }
    if (line.Channel != 1) return;
    // The id is tested to be positive before the cast, because a negative one would turn into a
    // large unsigned id.
    BASEWORLDACTOR* actor = context && context->worldManager && line.ActorId > 0
                                ? context->worldManager->GetActor(static_cast<std::uint32_t>(line.ActorId))
                                : nullptr;
    if (!actor) return;
    // Gets the whole text with its command and runs before the emote return below, so "/e" and
    // "/emote" lines reach the actor although they are neither printed nor spoken.
    TriggerChatEmote(text.c_str(), keywords, actor);
    if (emote || !aux) return;
    if (action) {
        // The text has at least the four characters of "/me ", so substr cannot throw here. "/me
        // waves" is spoken as "* waves *".
        const std::string rest = text.substr(4, baseiface_messages_SpeechMax);
        aux->AddSpeech(currentTime, line.ActorId, ("* " + rest + " *").c_str());
    } else {
        aux->AddSpeech(currentTime, line.ActorId, text.c_str());
    }
}

// Builds the question window for a request. Kind and id are required; the value pointer at 16 is
// optional and reaches the window as null when the block is too short.
void BASEIFACE::MakeRequest(std::int32_t size, const void* data) {
    std::int32_t kind = 0, requestId = 0;
    const void* value = nullptr;
    if (!baseiface_messages_Get(data, size, 0, kind) || !baseiface_messages_Get(data, size, 4, requestId)) return;
    baseiface_messages_Get(data, size, 16, value);
    // While the vehicle status accepts requests, kind 5 is answered at once without a window. The
    // answer has kind 6 and value 1 and takes the same way through Door as one the player gives.
    if (kind == 5 && vehicleStatus->AcceptsRequests()) {
        static const char none[] = "";
        HUDANSWERDATA answer;
        answer.kind = 6;
        answer.id = requestId;
        answer.value = 1;
        answer.answer = none;
        Door(HUDREQ_REQUESTANSWER, sizeof answer, &answer);
        return;
    }
    auto* window = new IFACEREQUESTWINDOW();
    // The window has a separate entry for each kind with its own value; the rest, 4 and 6 among
    // them, pass only their number.
    switch (kind) {
        case 1: window->AskFlag(requestId, value); break;
        case 2: window->AskFirst(requestId, value); break;
        case 3: window->AskSecond(requestId, value); break;
        case 5: window->AskValue(requestId, value); break;
        case 7: window->AskWithData(requestId, value); break;
        default: window->AskKind(requestId, kind); break;
    }
    AddFront(window);
    BringToFront(window);
    // Only kinds 1 and 7 ask for the cursor; the others leave the mode alone.
    if (kind == 1 || kind == 7) requestedMode = HudMode::EnterCursor;
}

// The command decides how the four 16-bit values are read. From 1 to 999 it names a tip, and set
// and sound are taken as sent. From 1000 to 1999 it carries the sound number, and the first value
// is the set. 2000 addresses an object of the host. Other commands do nothing.
void BASEIFACE::PlayRequestedSound(std::int32_t size, const void* data) {
    std::uint16_t first = 0, command = 0, set = 0, sound = 0;
    if (!baseiface_messages_Get(data, size, 0, first) || !baseiface_messages_Get(data, size, 2, command) ||
        !baseiface_messages_Get(data, size, 4, set) || !baseiface_messages_Get(data, size, 6, sound))
        return;
    if (command > 0 && command < 2000) {
        if (command >= 1000) {
            // First value 7 with command 1012 plays sound 12 of set 7; the set and sound that were
            // sent are overwritten.
            set = first;
            sound = static_cast<std::uint16_t>(command - 1000);
        } else {
            tutorial->AddTip(first, command);
        }
        // 0 and 0xFFFF mean no sound. Command 1000 gives sound 0 and so stays silent, and a tip
        // above is added even when nothing is played.
        if (set == 0 || set == 0xFFFF || sound == 0 || sound == 0xFFFF) return;
        if (!context || !context->soundManager || !context->engineManager) return;
        const std::uint32_t soundId = SOUNDRSCMGR::SoundId(context->soundManager->GetRef(sound, set));
        // An id of 0 is not played, but the reference taken above is still given back, so the two
        // calls stay in balance.
        if (soundId) context->engineManager->PlaySound(soundId, false, 1.0f, 0.0f, 1.0f);
        // The manager keeps the sound loaded; the reference was only for the start.
        context->soundManager->ReleaseRef(sound, set);
    } else if (command == 2000) {
        LOCALRECEIVER* object = nullptr;
        // The host writes the object's address into the local pointer. A refusal and a null object
        // both end the request.
        if (!ToHost(baseiface_messages_HostObject, sizeof object, &object) || !object) return;
        // The value is widened before the subtraction, so 1 becomes 0, and 0 becomes -1 instead of
        // 65535.
        std::int32_t value = static_cast<std::int32_t>(first) - 1;
        object->Receive(baseiface_messages_ObjectSound, sizeof value, &value);
    }
}

// Prepares and draws the death text and marks the death in the shared state. With the replicator
// already open only the mark is set. The result is false in both cases.
bool BASEIFACE::ShowDeath() {
    if (!replicator->IsOpen()) {
        const char* text = nullptr;
        // Render mode 2 takes the server text directly, without looking at the world flags.
        if (context && context->renderMode == 2) {
            text = baseiface_messages_LanguageText(context, baseiface_messages_DeathTextServer, baseiface_messages_GuiGroup);
        } else {
            std::int32_t worldId = 0;
            ToHost(HostMessage::ClientWorldId, sizeof worldId, &worldId);
            if (context && (context->worldFlags & 0x80u)) {
                text = baseiface_messages_LanguageText(context, baseiface_messages_DeathTextServer,
                                                       baseiface_messages_GuiGroup);
                // HUDREQ_RESPAWN reads this flag later and then sends the respawn to the
                // controller.
                sharedState->respawnThroughServer = 1;
            }
        }
        // Text 19 is the normal case and also the fallback when text 61 was wanted but not found.
        if (!text) text = baseiface_messages_LanguageText(context, baseiface_messages_DeathText, baseiface_messages_GuiGroup);
        char line[baseiface_messages_DeathTextSize] = {};
        // The language text is data: it is formatted only as far as it names one "%s".
        FormatDataText(line, sizeof line, text ? text : "", GetActionKeyName(baseiface_messages_UseAction));
        // Kept in the root because the local buffer ends with this method.
        deathText = line;
        const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Terminal);
        IFACECOLORSET* colors = GetIFACEColorSet();
        // An empty line or a missing font or colour set skips only the drawing; the steps after it
        // still run.
        if (font && font->GetBitmap() && colors && line[0]) {
            FONTBITMAP* bitmap = font->GetBitmap();
            bitmap->Begin(IFACE_DrawFlags, nullptr);
            // The measured width centres the line: on a screen 800 wide, a text of 200 starts at
            // 300. Measuring and drawing use the same scale of 1.0, or the centre would be off.
            const std::int32_t w = bitmap->GetTextWidth(line, 1.0f);
            bitmap->DrawText(line, static_cast<float>((ScreenWidth - w) / 2), static_cast<float>(ScreenHeight / 2),
                             1.0f, colors->DefaultText);
            bitmap->End();
        }
        deathSkipFrames = baseiface_messages_DeathSkip;
        // A cursor in use is given up; other modes are kept.
        if (requestedMode == HudMode::Cursor) requestedMode = HudMode::LeaveCursor;
        talking = 0;
    }
    sharedState->death = 1;
    return false;
}
