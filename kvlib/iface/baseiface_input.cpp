// The HUD root's input: the keyboard step that the host's input chain calls ahead of the
// player controller, and the mouse step of every drawn frame that turns the buttons and
// the movement the keyboard step stored into the objects' events.
#include <algorithm>
#include <cstring>
#include <string>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "definitions/textrscmgr.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontainerwindow.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacecontrol.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifaceentercodewindow.h"
#include "iface/ifaceholoarenawindow.h"
#include "iface/ifacemapwindow.h"
#include "iface/ifacemenubar.h"
#include "iface/ifaceoutfitwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacequickaccess.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacesplitmovewindow.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/ifacevehiclewindows.h"
#include "iface/sharedhudstate.h"
#include "mainmenu/mainmenudef.h"
#include "platform/win32/keyboard.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The actions the HUD reads.
namespace baseiface_input_Action {
constexpr int Forward = 1;
constexpr int Back = 2;
constexpr int StrafeLeft = 5;
constexpr int StrafeRight = 6;
constexpr int Run = 16;
constexpr int RunLock = 17;
constexpr int WalkToggle = 20;
constexpr int Reload = 34;
constexpr int NextWeapon = 35;
constexpr int PrevWeapon = 36;
constexpr int Talk = 50;
constexpr int Slot0 = 64;  // to 74 "Slot 10"
constexpr int Mod1 = 80;   // to 83
constexpr int Menu1 = 96;  // to 106
constexpr int QuickAccess = 128;
constexpr int Minimap = 129;
constexpr int Chatmode = 130;
constexpr int QuickDirectChat = 131;
constexpr int ShortMessage = 132;
constexpr int AllowTrade = 133;
constexpr int Viewmode = 134;
constexpr int ClanArrows = 135;
constexpr int LootRights = 144;  // + 0..9
constexpr int Screenshot = 160;
}  // namespace baseiface_input_Action

namespace A = baseiface_input_Action;

constexpr int baseiface_input_Menus = 11;
constexpr int baseiface_input_Mods = 4;
constexpr int baseiface_input_QuickSlots = 10;
constexpr float baseiface_input_SlotGate = 0.6f;
constexpr float baseiface_input_DoubleClick = 0.25f;
constexpr float baseiface_input_RightGate = 0.5f;
constexpr float baseiface_input_TooltipDelay = 0.1f;
constexpr std::int32_t baseiface_input_TerminalTop = 18;
constexpr int baseiface_input_EnterKey = 13;
constexpr int baseiface_input_TutorialKey = 240;

// What the keyboard step asks of and tells the controller.
constexpr std::uint32_t baseiface_input_MsgCharSystem = 108;
constexpr std::uint32_t baseiface_input_MsgReload = 1009;
constexpr std::uint32_t baseiface_input_MsgSlot = 170;
constexpr std::uint32_t baseiface_input_MsgLeaveDialogue = 113;
constexpr std::uint32_t baseiface_input_MsgDialogueClosed = 117;
constexpr std::uint16_t baseiface_input_SubSlotItem = 20;
constexpr std::uint16_t baseiface_input_SubActiveSlot = 25;
constexpr std::uint16_t baseiface_input_SubCanUse = 108;
constexpr std::uint16_t baseiface_input_SubWeaponMod = 123;
constexpr std::uint16_t baseiface_input_SubSetTrade = 157;
constexpr std::uint16_t baseiface_input_SubGetTrade = 158;
constexpr std::uint16_t baseiface_input_SubGuiAction = 175;
constexpr std::int32_t baseiface_input_NoAnswer = 999;
constexpr std::int32_t baseiface_input_RememberedSlot = 10;
constexpr std::int32_t baseiface_input_QuitRequest = 15;
constexpr std::uint16_t baseiface_input_TerminalKey = 9;
constexpr std::uint32_t baseiface_input_MsgTerminalAction = 10210;
constexpr std::uint32_t baseiface_input_MsgTerminalMouse = 10208;
constexpr std::int32_t baseiface_input_ShortMessageSize = 240;

// The release before this one, for every HUD the process makes.
float baseiface_input_LastRelease = -1.0e9f;

template <class T>
void baseiface_input_Put(std::uint8_t* block, std::size_t at, T value) {
    std::memcpy(block + at, &value, sizeof value);
}

template <class T>
T baseiface_input_Get(const std::uint8_t* block, std::size_t at) {
    T value{};
    std::memcpy(&value, block + at, sizeof value);
    return value;
}

bool baseiface_input_Pressed(int action) { return INPUTOBJECT::IsKeyPressed(action); }

// "Held" takes the action's pending bit; the controller reads it after the HUD, so what
// the HUD only looked at is put back.
bool baseiface_input_Held(int action) {
    if (!INPUTOBJECT::IsKeyDown(action)) return false;
    INPUTOBJECT::SetKeyDown(action);
    return true;
}

bool baseiface_input_AltHeld() { return INPUTOBJECT::IsVirtualKeyDown(KeyCode::Alt); }

}  // namespace

float BASEIFACE::LastReleaseTime() { return baseiface_input_LastRelease; }
void BASEIFACE::ResetLastReleaseTime() { baseiface_input_LastRelease = -1.0e9f; }

// ---- keyboard

BYTE BASEIFACE::OnInput() {
    chainStepPending = true;
    KeyboardStep();
    return 0;
}

void BASEIFACE::TakeTypedKeys() {
    // The host's chain calls OnInput ahead of the controller; a HUD outside a chain (no
    // host) runs its step when the controller reads its input.
    if (!chainStepPending) KeyboardStep();
    chainStepPending = false;
}

void BASEIFACE::KeyboardStep() {
    keyStepDone = true;
    const std::int32_t mode = requestedMode;
    const bool talkBefore = talking != 0;
    bool askedCountdown = false;

    switch (mode) {
        case HudMode::Play:
            LootRightKeys();
            if (shortMessage) {
                for (int letter = 0; letter < 26; ++letter) {
                    if (!INPUTOBJECT::ConsumeKeyTyped('A' + letter)) continue;
                    SendShortMessage(letter);
                    shortMessage = 0;
                    break;
                }
                if (baseiface_input_Pressed(IfaceAction)) {
                    shortMessage = 0;
                    requestedMode = HudMode::EnterCursor;
                } else if (ExitPressed()) {
                    shortMessage = 0;
                }
            } else if (talking) {
                TalkKeys();
            } else {
                if (baseiface_input_Pressed(IfaceAction)) {
                    requestedMode = HudMode::EnterCursor;
                } else if (ExitPressed()) {
                    if (context && context->isClient) {
                        requestedMode = HudMode::Countdown;
                        countdown = CountdownSeconds;
                        askedCountdown = true;
                    } else {
                        // Cursor mode first: the question may be answered at once.
                        requestedMode = HudMode::EnterCursor;
                        AskToQuit();
                        askedCountdown = requestedMode == HudMode::Countdown;
                    }
                }
                WeaponKeys();
                if (baseiface_input_Pressed(A::Reload)) Reload();
                for (int mod = 0; mod < baseiface_input_Mods; ++mod) {
                    if (!baseiface_input_Pressed(A::Mod1 + mod)) continue;
                    std::uint8_t block[4] = {};
                    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubWeaponMod);
                    block[2] = static_cast<std::uint8_t>(mod);
                    if (controller) controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block);
                }
                if (baseiface_input_Pressed(A::Talk) && !(sharedState && sharedState->death)) StartTalk();
                if (baseiface_input_Pressed(A::ShortMessage)) {
                    ConsoleLine(GetIFACEColorSet() ? GetIFACEColorSet()->SysMessages : IFACECOLOR{},
                                "Press 'a'-'z' to send a short message");
                    shortMessage = 1;
                }
                if (baseiface_input_Pressed(A::QuickDirectChat)) {
                    SelectLastDirectPartner();
                    requestedMode = HudMode::EnterCursor;
                }
                for (int menu = 0; menu < baseiface_input_Menus; ++menu) {
                    if (!baseiface_input_Pressed(A::Menu1 + menu)) continue;
                    ClickMenuButton(menu);
                    requestedMode = HudMode::EnterCursor;
                }
                if (tutorial && tutorial->IsOpen()) {
                    if (INPUTMGR* input = InputManager()) {
                        if (std::int16_t* bound = input->GetBinding(baseiface_input_TutorialKey); bound && *bound > 0)
                            baseiface_input_Pressed(*bound);
                    }
                }
            }
            break;
        case HudMode::EnterCursor:
            // A passing mode lasts at least the frame that enters it.
            if (enteredMode == HudMode::EnterCursor && !baseiface_input_Held(IfaceAction) && mouseX == 0.0f)
                requestedMode = HudMode::Cursor;
            previousLeft = 0.0f;
            break;
        case HudMode::Cursor: {
            LootRightKeys();
            if (ExitPressed()) {
                requestedMode = HudMode::LeaveCursor;
            } else if (baseiface_input_Pressed(IfaceAction)) {
                if (TopOpenWindow() == terminal && terminal) {
                    std::uint16_t key = baseiface_input_TerminalKey;
                    terminal->Take("Message", &key, sizeof key, baseiface_input_MsgTerminalAction);
                } else {
                    requestedMode = HudMode::LeaveCursor;
                }
            }
            for (int menu = 0; menu < baseiface_input_Menus; ++menu)
                if (baseiface_input_Pressed(A::Menu1 + menu)) ClickMenuButton(menu);
            if (baseiface_input_Pressed(A::QuickDirectChat)) SelectLastDirectPartner();
            const bool alt = baseiface_input_AltHeld();
            if (console) {
                if (!hudMoveAllowed || alt) {
                    if (INPUTOBJECT::ConsumeKeyTyped(VK_LEFT)) console->InputKey(IFACETEXTLINE::KeyLeft);
                    if (INPUTOBJECT::ConsumeKeyTyped(VK_UP)) console->InputKey(IFACETEXTLINE::KeyHistoryBack);
                    if (INPUTOBJECT::ConsumeKeyTyped(VK_RIGHT)) console->InputKey(IFACETEXTLINE::KeyRight);
                    if (INPUTOBJECT::ConsumeKeyTyped(VK_DOWN)) console->InputKey(IFACETEXTLINE::KeyHistoryForward);
                }
                if (INPUTOBJECT::ConsumeKeyTyped(VK_END)) console->InputKey(IFACETEXTLINE::KeyEnd);
                if (INPUTOBJECT::ConsumeKeyTyped(VK_HOME)) console->InputKey(IFACETEXTLINE::KeyHome);
                if (INPUTOBJECT::ConsumeKeyTyped(VK_DELETE)) console->InputKey(IFACETEXTLINE::KeyDelete);
            }
            if (hudMoveAllowed && !alt && SituationOpen()) {
                for (int action : {A::StrafeLeft, A::StrafeRight, A::Forward, A::Back})
                    if (baseiface_input_Held(action)) requestedMode = HudMode::LeaveCursor;
            }
            const auto px = static_cast<std::int32_t>(cursorX), py = static_cast<std::int32_t>(cursorY);
            if (INPUTOBJECT::ConsumeKeyTyped(KeyCode::WheelUp)) {
                if (!(hoverObject && hoverObject->OnWheelUp(px, py)) && hoverWindow) hoverWindow->OnWheelUp(px, py);
            }
            if (INPUTOBJECT::ConsumeKeyTyped(KeyCode::WheelDown)) {
                if (hoverObject) hoverObject->OnWheelDown(px, py);
                if (hoverWindow) hoverWindow->OnWheelDown(px, py);
            }
            break;
        }
        case HudMode::LeaveCursor:
            if (enteredMode == HudMode::LeaveCursor && !baseiface_input_Held(IfaceAction) &&
                !baseiface_input_Held(ExitAction) && mouseX == 0.0f && mouseY == 0.0f)
                requestedMode = HudMode::Play;
            break;
        case HudMode::Dialogue:
            if (ExitPressed()) requestedMode = HudMode::LeaveDialogue;
            break;
        case HudMode::LeaveDialogue:
            if (!baseiface_input_Held(ExitAction)) {
                if (controller) {
                    controller->Receive(baseiface_input_MsgLeaveDialogue, 0, nullptr);
                    controller->Receive(baseiface_input_MsgDialogueClosed, 0, nullptr);
                }
                requestedMode = static_cast<std::int32_t>(dialogueReturnMode);
            }
            break;
        case HudMode::Countdown:
            if (ExitPressed()) requestedMode = HudMode::Play;
            break;
        case HudMode::WorldMap:
            if (ExitPressed()) requestedMode = HudMode::EnterCursor;
            break;
        case HudMode::Drone:
            LootRightKeys();
            if (talking)
                TalkKeys();
            else if (baseiface_input_Pressed(A::Talk))
                StartTalk();
            break;
        case HudMode::Restricted:
            LootRightKeys();
            WeaponKeys();
            if (baseiface_input_Pressed(A::Reload)) Reload();
            break;
        default:
            break;
    }

    ReadMouse(mode);

    // The key that ends talk (or starts it) acts on nothing else this frame.
    const bool talkNow = talking != 0 || talkBefore;
    const bool play = mode == HudMode::Play || mode == HudMode::Restricted;
    if (play && !talkNow) {
        if (baseiface_input_Pressed(A::WalkToggle)) walkLatch = walkLatch ? 0 : 1;
        if (walkLatch && INPUTOBJECT::IsKeyDown(A::Forward)) {
            walkLatch = 0;
            INPUTOBJECT::SetKeyDown(A::Forward);
        }
        if (baseiface_input_Pressed(A::RunLock)) runLatch = runLatch ? 0 : 1;
        if (runLatch && INPUTOBJECT::IsKeyDown(A::Run)) runLatch = 0;
        if (runLatch) INPUTOBJECT::SetKeyDown(A::Run);
    }
    if (!talkNow) {
        if (mode != HudMode::Drone && baseiface_input_Pressed(A::QuickAccess) && quickAccess) {
            if (quickAccess->IsOpen())
                quickAccess->Close();
            else
                quickAccess->Open();
        }
        // Leaving cursor mode closes the map window with every other one, and an open
        // window draws nothing while its map is hidden: the key opens the window and shows
        // the map in one, and hides the map as it closes the window.
        if (baseiface_input_Pressed(A::Minimap) && map) {
            if (map->IsOpen() && map->IsMapShown()) {
                map->HideMap();
                map->Close();
            } else {
                if (!map->IsOpen()) map->Open();
                map->ShowMap();
            }
        }
        if (baseiface_input_Pressed(A::AllowTrade)) ToggleTrade();
        if (baseiface_input_Pressed(A::ClanArrows)) {
            const bool on = VariableValue("ctrl_showclanarrows") != 0.0;
            TypeIntoConsole("\r");
            TypeIntoConsole(on ? "/set ctrl_showclanarrows 0\r" : "/set ctrl_showclanarrows 1\r");
        }
        if (baseiface_input_Pressed(A::Viewmode)) {
            TypeIntoConsole("\r");
            if (VariableValue("ctrl_externalcam") == 0.0) {
                TypeIntoConsole("/set ctrl_externaldist 100\r");
                TypeIntoConsole("/set ctrl_externalangle 0\r");
                TypeIntoConsole("/set ctrl_externalcam 1\r");
            } else {
                TypeIntoConsole("/set ctrl_externalcam 0\r");
            }
        }
        if (baseiface_input_Pressed(A::Chatmode) && comlink) comlink->NextChatMode();
    }
    if (baseiface_input_Pressed(A::Screenshot)) screenshotRequested = 1;

    // What stays for the controller.
    const bool alt = baseiface_input_AltHeld();
    const bool talkStep = (mode == HudMode::Play || mode == HudMode::Drone) && talkNow;
    if (talkStep) {
        // The letters typed into the chat line also press their actions: none of them
        // reaches the controller, but the mouse still looks around.
        INPUTOBJECT::FlushKeys(true, false);
    } else if (mode >= HudMode::EnterCursor && mode <= HudMode::WorldMap) {
        const bool keepMovement = mode == HudMode::EnterCursor || mode == HudMode::LeaveCursor ||
                                  mode == HudMode::Replicator ||
                                  (mode == HudMode::Cursor && hudMoveAllowed && !alt);
        INPUTOBJECT::FlushKeys(false, keepMovement);
    }
    bool clear = false;
    switch (mode) {
        case HudMode::EnterCursor:
        case HudMode::LeaveCursor:
        case HudMode::Dialogue:
        case HudMode::LeaveDialogue:
        case HudMode::Countdown:
        case HudMode::WorldMap:
            clear = true;
            break;
        case HudMode::Play:
            clear = talkNow || !(alt || INPUTOBJECT::IsVirtualKeyDown(EscapeKey) || askedCountdown);
            break;
        case HudMode::Replicator:
        case HudMode::Drone:
            clear = talkNow || !alt;
            break;
        default:
            break;
    }
    if (clear) INPUTOBJECT::ClearInput();

    if (play && !talkNow && walkLatch) INPUTOBJECT::SetKeyDown(A::Forward);
}

bool BASEIFACE::ExitPressed() {
    if (baseiface_input_Pressed(ExitAction)) return true;
    // Without an input manager nothing binds "Exit": Escape typed stands for it. Nothing
    // polls there either, so a suspension of an earlier step would never lift: the typed
    // table is read itself.
    if (InputManager()) return false;
    BYTE& typed = GetInputState().events[EscapeKey];
    const bool escape = typed != 0;
    typed = 0;
    return escape;
}

INPUTMGR* BASEIFACE::InputManager() const {
    if (!context || !context->host) return nullptr;
    INPUTMGR* manager = nullptr;
    if (!context->host->Receive(HostMessage::GetInputManager, sizeof manager, &manager)) return nullptr;
    return manager;
}

void BASEIFACE::LootRightKeys() {
    for (int i = 0; i < 10; ++i) {
        if (!baseiface_input_Pressed(A::LootRights + i)) continue;
        if (context && context->commandParser) context->commandParser->SetVariable("ctrl_allowloot", i);
    }
}

void BASEIFACE::TalkKeys() {
    if (baseiface_input_Pressed(IfaceAction)) {
        talking = 0;
        requestedMode = HudMode::EnterCursor;
    } else if (ExitPressed()) {
        talking = 0;
    } else if (INPUTOBJECT::ConsumeKeyTyped(baseiface_input_EnterKey)) {
        talking = 0;
        if (console && console->GetTextBuffer()) console->GetTextBuffer()->SetDisplayMode(console->GetDisplayMode());
    }
}

void BASEIFACE::StartTalk() {
    talking = 1;
    if (!console) return;
    if (!console->GetInputLine()) console->SetInputLine(nullptr);
    // The chat output shows the input line while talk is on.
    if (IFACETEXTBUFFER* buffer = console->GetTextBuffer()) buffer->SetDisplayMode(1);
}

void BASEIFACE::EndTalk() {
    if (!talking) return;
    talking = 0;
    if (console && console->GetTextBuffer()) console->GetTextBuffer()->SetDisplayMode(console->GetDisplayMode());
}

void BASEIFACE::SendShortMessage(int letter) {
    char text[baseiface_input_ShortMessageSize] = {};
    MACROREQUEST request{letter, baseiface_input_ShortMessageSize, text};
    if (!context || !context->host || !context->host->Receive(HostMessage::Screen1017, sizeof request, &request))
        return;
    // The host's text counts only up to its terminator or the buffer's last byte.
    const std::size_t length = strnlen(text, baseiface_input_ShortMessageSize - 1);
    if (length == 0 || !console || !console->GetTextBuffer()) return;
    console->GetTextBuffer()->ParseChatLine(text, static_cast<std::int32_t>(length));
}

void BASEIFACE::AskToQuit() {
    std::uint8_t block[24] = {};
    baseiface_input_Put<std::int32_t>(block, 0, baseiface_input_QuitRequest);
    HandleMessage(HUDREQ_REQUEST, sizeof block, block);
}

void BASEIFACE::Reload() {
    std::uint8_t action[1] = {14};
    std::uint8_t block[24] = {};
    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubGuiAction);
    baseiface_input_Put<std::uint8_t*>(block, 8, action);
    baseiface_input_Put<std::uint16_t>(block, 16, 1);
    if (!controller) return;
    controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block);
    if (!context || !context->isClient) controller->Receive(baseiface_input_MsgReload, 0, nullptr);
}

void BASEIFACE::WeaponKeys() {
    if (currentTime - lastSlotKeyTime <= baseiface_input_SlotGate) return;
    // "Slot 1" to "Slot 10" are slots 0 to 9, "Slot 0" the empty hands' slot 11.
    for (int key = 0; key <= baseiface_input_QuickSlots; ++key) {
        if (!baseiface_input_Pressed(A::Slot0 + key)) continue;
        // A slot the controller refuses leaves the walk where it was.
        if (SelectSlot(key == 0 ? 11 : key - 1)) weaponSlot = -1;
        lastSlotKeyTime = currentTime;
        return;
    }
    const bool next = baseiface_input_Pressed(A::NextWeapon);
    const bool previous = !next && baseiface_input_Pressed(A::PrevWeapon);
    if (!next && !previous) return;
    lastSlotKeyTime = currentTime;
    std::int32_t active = ActiveSlot();
    if (active == baseiface_input_RememberedSlot) active = weaponSlot;
    if (active != weaponSlot && weaponSlot != -1) return;
    const int step = next ? 1 : -1;
    std::int32_t candidate = active + step;
    std::int32_t walk = step;
    if (active < 0 || active >= baseiface_input_QuickSlots) {
        candidate = 0;
        walk = 1;
    }
    for (int tried = 0; tried < baseiface_input_QuickSlots - 1; ++tried, candidate += walk) {
        const std::int32_t slot = ((candidate % baseiface_input_QuickSlots) + baseiface_input_QuickSlots) %
                                  baseiface_input_QuickSlots;
        if (!SlotHoldsWeapon(slot)) continue;
        SelectSlot(slot);
        weaponSlot = slot;
        return;
    }
}

std::int32_t BASEIFACE::ActiveSlot() {
    std::uint8_t block[8] = {};
    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubActiveSlot);
    if (!controller || !controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block))
        return baseiface_input_NoAnswer;
    return baseiface_input_Get<std::int32_t>(block, 4);
}

bool BASEIFACE::SlotHoldsWeapon(std::int32_t slot) {
    if (!controller) return false;
    std::uint8_t block[24] = {};
    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubSlotItem);
    baseiface_input_Put<std::int32_t>(block, 4, slot);
    if (!controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block)) return false;
    auto* item = baseiface_input_Get<CS_BASEITEMDATA*>(block, 8);
    if (!item) return false;
    const Def::Item* definition = FindItemDef(item->GetType());
    if (!definition || static_cast<std::int32_t>(definition->Type) != 1) return false;
    std::uint8_t use[16] = {};
    baseiface_input_Put<std::uint16_t>(use, 0, baseiface_input_SubCanUse);
    baseiface_input_Put<CS_BASEITEMDATA*>(use, 8, item);
    return controller->Receive(baseiface_input_MsgCharSystem, sizeof use, use);
}

bool BASEIFACE::SelectSlot(std::int32_t slot) {
    std::uint8_t byte = static_cast<std::uint8_t>(slot);
    return controller && controller->Receive(baseiface_input_MsgSlot, sizeof byte, &byte);
}

void BASEIFACE::ClickMenuButton(int index) {
    if (menuBar) menuBar->Take("ClickWindowButton", nullptr, 0, index);
}

IFACEWINDOW* BASEIFACE::TopOpenWindow() const {
    // Closed windows stay in the list, some of them ahead of the open ones.
    for (IFACEWINDOW* window : windowList)
        if (window->IsOpen()) return window;
    return nullptr;
}

bool BASEIFACE::SituationOpen() const {
    return containerOpen.open || outfitterOpen.open || playerTradeOpen.open || codeEntryOpen.open ||
           geneLinkOpen.open || holoarenaOpen.open || vehicleSeatOpen.open;
}

bool BASEIFACE::IsTradeAllowed() {
    std::uint8_t block[8] = {};
    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubGetTrade);
    if (!controller || !controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block)) return true;
    return block[4] != 0;
}

void BASEIFACE::SetTradeAllowed(bool allowed) {
    if (IsTradeAllowed() == allowed || !controller) return;
    std::uint8_t block[8] = {};
    baseiface_input_Put<std::uint16_t>(block, 0, baseiface_input_SubSetTrade);
    block[2] = allowed ? 1 : 0;
    controller->Receive(baseiface_input_MsgCharSystem, sizeof block, block);
}

void BASEIFACE::ToggleTrade() {
    const bool on = IsTradeAllowed();
    const char* text = context && context->texts ? context->texts->GetText(on ? 91 : 90, 6) : nullptr;
    if (text) HandleMessage(HUDREQ_SYSTEMTEXT, 0, const_cast<char*>(text));
    SetTradeAllowed(!on);
}

double BASEIFACE::VariableValue(const char* name) const {
    return context && context->commandParser ? context->commandParser->GetVariable(name) : 0.0;
}

void BASEIFACE::TypeIntoConsole(const char* text) {
    if (console) console->InputText(text);
}

void BASEIFACE::SelectLastDirectPartner() {
    if (!recentList) return;
    // The entry chosen last may be gone: then the walk starts again with the newest.
    bool present = false;
    for (IFACERECENTLISTENTRY* at = recentList->Next(nullptr); at; at = recentList->Next(at))
        if (at == directPartner) present = true;
    IFACERECENTLISTENTRY* entry = present ? recentList->Next(directPartner) : recentList->Next(nullptr);
    directPartner = entry;
    if (!entry || IFACERECENTLIST::GetKey(entry) <= 0 || !IFACERECENTLIST::GetName(entry)) return;
    if (console && console->GetTextBuffer())
        console->GetTextBuffer()->SetMarkedLine(IFACERECENTLIST::GetKey(entry), 4, IFACERECENTLIST::GetName(entry));
}

// ---- mouse

void BASEIFACE::ReadMouse(std::int32_t mode) {
    float value = 0.0f;
    if (mode != HudMode::Play && mode != HudMode::Restricted) {
        if (INPUTOBJECT::GetMouseAxis(0, value)) mouseX = value;
        if (INPUTOBJECT::GetMouseAxis(1, value)) mouseY = value;
        // The host's poll of this frame read the mouse device already.
    } else {
        mouseX = mouseY = 0.0f;
    }
    if (INPUTOBJECT::GetMouseButton(0, value)) leftButton = value;
    if (INPUTOBJECT::GetMouseButton(1, value)) rightButton = value;
}

namespace {

bool baseiface_input_Contains(IFACEOBJECT* object, std::int32_t x, std::int32_t y) {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    if (!object->AddScreenOffset(&left, &top) || !object->GetSize(&width, &height)) return false;
    return x >= left && y >= top && x < left + width && y < top + height;
}

bool baseiface_input_Takes(IFACEWINDOW* window) { return window && window->IsOpen() && window->AcceptsMouse(); }

}  // namespace

IFACEWINDOW* BASEIFACE::WindowAt(std::int32_t x, std::int32_t y) {
    for (IFACEWINDOW* menu : {static_cast<IFACEWINDOW*>(contextMenu), static_cast<IFACEWINDOW*>(playerContextMenu)})
        if (baseiface_input_Takes(menu) && baseiface_input_Contains(menu, x, y)) return menu;
    for (IFACEWINDOW* window : windowList)
        if (baseiface_input_Takes(window) && baseiface_input_Contains(window, x, y)) return window;
    return nullptr;
}

IFACEOBJECT* BASEIFACE::ObjectAt(std::int32_t x, std::int32_t y) {
    if (baseiface_input_Takes(contextMenu) && baseiface_input_Contains(contextMenu, x, y)) return nullptr;
    for (IFACEWINDOW* window : windowList) {
        if (!baseiface_input_Takes(window)) continue;
        if (baseiface_input_Contains(window, x, y) || window->AnyChildActive())
            return window->ChildAt(static_cast<float>(x), static_cast<float>(y));
    }
    return nullptr;
}

bool BASEIFACE::OpenContextMenu(IFACECONTEXTWINDOW* menu, std::int32_t x, std::int32_t y, IFACEWINDOW* window,
                                IFACEOBJECT* object) {
    if (!menu) return false;
    CloseIfOpen(menu);
    IFACEOBJECT* target = object ? object : window;
    if (!target) return false;
    const std::uint32_t mask = target->GetContextMask(x, y);
    if (mask == 0) return false;
    menu->SetPosition(x, y);
    menu->Open();
    menu->Take("OpenFor", nullptr, 0, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(object)));
    BringToFront(menu);
    menu->SetEntryMask(mask);
    return true;
}

void BASEIFACE::RouteMouse(float now) {
    // The new position, the pixel the events get, and the stored (clamped) one.
    const float newX = cursorX + mouseX, newY = cursorY + mouseY;
    const auto x = static_cast<std::int32_t>(newX), y = static_cast<std::int32_t>(newY);
    cursorX = std::clamp(newX, 0.0f, static_cast<float>(std::max(0, ScreenWidth - 1)));
    cursorY = std::clamp(newY, 0.0f, static_cast<float>(std::max(0, ScreenHeight - 1)));
    mouseX = mouseY = 0.0f;
    mouseCursor->SetPosition(x, y);
    const bool left = leftButton != 0.0f, right = rightButton != 0.0f;
    const bool wasLeft = previousLeft != 0.0f, wasRight = previousRight != 0.0f;
    const std::int32_t mode = enteredMode;

    if (mode == HudMode::Cursor || mode == HudMode::Replicator || mode == HudMode::WorldMap) {
        const auto cx = static_cast<std::int32_t>(cursorX), cy = static_cast<std::int32_t>(cursorY);
        IFACEWINDOW* W = WindowAt(cx, cy);
        IFACEOBJECT* O = ObjectAt(cx, cy);
        mouseCursor->SetShape(O ? 1 : 0);
        cursorShape = O ? 1 : 0;
        if (left && !wasLeft && W) BringToFront(W);
        IFACEOBJECT* target = O ? O : static_cast<IFACEOBJECT*>(W);

        if (left && !wasLeft) {
            if (target) {
                target->OnHover(x, y, 1);
                target->OnPress(x, y);
                if (!drag.kind) {
                    drag.itemType = 0;
                    drag.move = HUDMOVEREQUEST{};
                    drag.amount = drag.maxAmount = 0;
                    if (target->BeginDrag(x, y, &drag)) {
                        if (!drag.kind) drag.kind = 1;
                        drag.sourceObject = O;
                        drag.sourceWindow = W;
                        if (drag.itemType) mouseCursor->SetDraggedItem(drag.itemType);
                    } else {
                        drag.kind = 0;
                    }
                }
            }
            lastPressTime = now;
            hoverObject = O;
            hoverWindow = W;
            CloseIfOpen(contextMenu);
            CloseIfOpen(playerContextMenu);
            tooltipTime = now;
        } else if (left) {
            if (hoverObject) hoverObject->OnDragMove(x, y);
            if (target) target->OnHover(x, y, 1);
            tooltipTime = now;
        } else if (wasLeft) {
            const bool twice = now - baseiface_input_LastRelease <= baseiface_input_DoubleClick;
            baseiface_input_LastRelease = now;
            auto click = [&](IFACEOBJECT* object) {
                if (!twice || !object->OnDoubleClick(x, y)) object->OnClick(x, y);
            };
            if (IFACEOBJECT* pressed = hoverObject) {
                pressed->OnRelease(x, y);
                if (O == pressed) click(pressed);
            } else if (IFACEWINDOW* pressedWindow = hoverWindow) {
                pressedWindow->OnRelease(x, y);
                if (W == pressedWindow) {
                    if (IFACECONTROL* focused = GetFocusedControl()) focused->KillFocus();
                    click(pressedWindow);
                }
            }
            if (target) target->OnHover(x, y, 0);
            if (drag.kind && !(splitMove[0] && splitMove[0]->IsOpen())) {
                drag.targetObject = O;
                drag.targetWindow = W;
                ComputeDropPoint(x, y);
                if (drag.itemType) {
                    splitMove[0]->OpenWithData(&drag, sizeof drag);
                    BringToFront(splitMove[0]);
                } else {
                    IFACEOBJECT* source = drag.sourceObject ? drag.sourceObject : drag.sourceWindow;
                    if (source) source->Drop(x, y, &drag);
                    drag.kind = 0;
                }
                mouseCursor->SetDraggedItem(0);
            }
            hoverObject = O;
            hoverWindow = W;
            tooltipTime = now;
        } else {
            if (right && !wasRight) {
                if (now - lastModeChange > baseiface_input_RightGate) {
                    if (!OpenContextMenu(contextMenu, x, y, W, O) && target) target->OnRightClick(x, y);
                    hoverObject = O;
                    hoverWindow = W;
                    lastPressTime = now;
                }
            } else if (right) {
                if (hoverObject) hoverObject->OnDragMove(x, y);
                if (target) target->OnHover(x, y, 0);
            } else if (O) {
                O->OnHover(x, y, 0);
                if (O != hoverObject) O->OnEnter(x, y);
                hoverObject = O;
                hoverWindow = W;
            } else if (W) {
                W->OnHover(x, y, 0);
                if (W != hoverWindow) W->OnEnter(x, y);
                hoverObject = nullptr;
                hoverWindow = W;
            } else {
                hoverObject = nullptr;
                hoverWindow = nullptr;
            }
            // The tooltip waits for the cursor to rest on one pixel over one thing.
            if (x == tooltipX && y == tooltipY && target == tooltipTarget) {
                if (target && now - tooltipTime > baseiface_input_TooltipDelay) tooltipObject = target;
            } else if (target) {
                tooltipTime = now;
            }
            if (!target && now - tooltipTime > baseiface_input_TooltipDelay) tooltipObject = aux;
            tooltipTarget = target;
        }
        tooltipX = x;
        tooltipY = y;

        if (W && W == terminal && cy >= terminal->GetY() + baseiface_input_TerminalTop) {
            std::uint8_t block[16] = {};
            baseiface_input_Put<float>(block, 0, cursorX);
            baseiface_input_Put<float>(block, 4, cursorY);
            baseiface_input_Put<float>(block, 8, left ? 1.0f : 0.0f);
            terminal->Take("Message", block, sizeof block, baseiface_input_MsgTerminalMouse);
        }
    } else {
        tooltipX = x;
        tooltipY = y;
    }

    if (mode == HudMode::Play && tutorial && tutorial->IsOpen() && wasLeft && !left) tutorial->NextPage();
}

void BASEIFACE::ComputeDropPoint(std::int32_t x, std::int32_t y) {
    // The item's picture in cells; one cell when its definition is not known.
    std::int32_t cellsWide = 1, cellsHigh = 1;
    if (drag.itemType) {
        if (const Def::Item* definition = FindItemDef(drag.itemType)) {
            cellsWide = std::clamp(definition->BitmapSizeX, 1, 16);
            cellsHigh = std::clamp(definition->BitmapSizeY, 1, 16);
        }
    }
    drag.dropX = x - (cellsWide * 16 - 16);
    drag.dropY = y - (cellsHigh * 16 - 16);
}

void BASEIFACE::FillTooltip() {
    if (!tooltipText) return;
    tooltipText[0] = '\0';
    if (!tooltipObject) return;
    tooltipObject->GetTooltip(tooltipX, tooltipY, static_cast<std::int32_t>(TooltipSize), tooltipText.get());
    tooltipText[TooltipSize - 1] = '\0';
}
