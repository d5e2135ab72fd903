// The HUD modes: a request changes only the requested mode; once per drawn frame the
// entered mode is left and the requested one entered. The same step moves the cursor,
// runs the NPC dialogue steps and the connection-close countdown.
#include <algorithm>
#include <cstring>
#include <vector>

#include "definitions/soundrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacecontrol.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacemenubar.h"
#include "worldactor/player/ctrlactor.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacesplitmovewindow.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetextline.h"
#include "iface/ifaceworldmapwindow.h"

namespace {

constexpr std::uint16_t baseiface_modes_SoundOpen = 40;
constexpr std::uint16_t baseiface_modes_SoundClose = 42;
// The number and bank together name one sound resource. StartLoopSound takes its reference with
// this pair and ReleaseLoopSound returns it with the same pair, so both must change together.
constexpr WORD baseiface_modes_LoopSound = 41;
constexpr WORD baseiface_modes_LoopBank = 1;
// Serves twice: as the level passed with the open and close sounds, and as the lowest effects
// setting at which the loop starts. A setting of 1 gives no loop, 2 does.
constexpr std::int32_t baseiface_modes_SoundLevel = 2;
constexpr float baseiface_modes_MinStep = 0.01f;
constexpr float baseiface_modes_MaxStep = 1.0f;
// What the dialogue steps tell the controller: the answer chosen, its voice done, the
// dialogue closed.
constexpr std::uint32_t baseiface_modes_MsgAnswerChosen = 114;
constexpr std::uint32_t baseiface_modes_MsgAnswerDone = 118;
constexpr std::uint32_t baseiface_modes_MsgDialogueClosed = 117;

}  // namespace

// Cursor and Play are not requested directly: each is swapped for its transitional mode,
// EnterCursor or LeaveCursor. Other values are stored unchecked; UpdateState tests the range.
void BASEIFACE::SetHudMode(std::int32_t mode) {
    if (mode == HudMode::Cursor)
        requestedMode = HudMode::EnterCursor;
    else if (mode == HudMode::Play)
        requestedMode = HudMode::LeaveCursor;
    else
        requestedMode = mode;
}

void BASEIFACE::LeaveMode(std::int32_t mode) {
    switch (mode) {
        case HudMode::Cursor: {
            // EnterCursor requested during cursor mode is no real departure. Closing the windows
            // here would lose them, because UpdateState then settles back on Cursor without
            // running its entry steps.
            if (requestedMode == HudMode::EnterCursor) break;
            // The situation windows that belong to cursor mode close through their requests;
            // the mode each would restore is not the one asked for now.
            const std::int32_t asked = requestedMode;
            if (codeEntryOpen.open) Door(HUDREQ_CODEENTERED, 0, nullptr);
            if (vehicleSeatOpen.open) {
                // The request is a 16-byte block whose first four bytes hold the sub-code; the
                // rest stays zero.
                std::uint8_t seat[16] = {};
                const std::int32_t sub = HUDTRIGGER_SEATCHOSEN;
                std::memcpy(seat, &sub, sizeof sub);
                Door(HUDREQ_TRIGGER, sizeof seat, seat);
            }
            if (geneLinkOpen.open) Door(HUDREQ_CLOSEGENELINK, 0, nullptr);
            requestedMode = asked;
            CloseIfOpen(contextMenu);
            CloseIfOpen(playerContextMenu);
            for (IFACESPLITMOVEWINDOW* window : splitMove) window->Close();
            drag = HUDDRAGDATA{};
            for (IFACEWINDOW* window : windowList) {
                // The open state has to be stored before Close, since entering Cursor again brings
                // the windows back through ApplyOpenState.
                window->StoreOpenState(true);
                window->Close();
            }
            StopLoopSound();
            PlayHudSound(baseiface_modes_SoundClose, 100.0f, baseiface_modes_SoundLevel);
            break;
        }
        case HudMode::Replicator:
            SetConsoleDisplayMode(0);
            replicator->Close();
            // The list saved on entry is put back only if there is one, so an empty save cannot
            // wipe the current windows.
            if (!savedWindowList.empty()) {
                windowList = savedWindowList;
                savedWindowList.clear();
            }
            break;
        case HudMode::WorldMap:
            worldMap->Close();
            break;
        case HudMode::Drone:
        case HudMode::Restricted:
            // Leaving runs before entering, so going from Drone to Restricted first restores the
            // player's own setting and then saves it again, rather than saving the forced false.
            SetTradeAllowed(savedAllowTrade != 0);
            break;
        default:
            break;
    }
}

void BASEIFACE::EnterMode(std::int32_t mode, float now) {
    switch (mode) {
        case HudMode::Play: {
            SetConsoleDisplayMode(0);
            menuBar->SetButtonsActive(0);
            // Normal play has no situation window: each closes the way its request does,
            // and normal play stays what is entered.
            const std::int32_t asked = requestedMode;
            // The container is closed by a message straight to the controller, unlike the others,
            // which go through Door; with no controller this step is skipped.
            if (containerOpen.open && controller) controller->Receive(HUDEVT_CONTAINERCLOSE, 0, nullptr);
            if (outfitterOpen.open) {
                // An all-zero block is the "off" form of this event, as the single zero byte is
                // for the trade window below.
                std::uint8_t off[32] = {};
                Door(HUDEVT_OUTFITTER, sizeof off, off);
            }
            if (playerTradeOpen.open) {
                std::uint8_t off = 0;
                Door(HUDEVT_TRADECOM, sizeof off, &off);
            }
            if (geneLinkOpen.open) Door(HUDREQ_CLOSEGENELINK, 0, nullptr);
            if (holoarenaOpen.open) Door(HUDREQ_CLOSEHOLOARENA, 0, nullptr);
            requestedMode = asked;
            break;
        }
        case HudMode::EnterCursor:
            // A request of 1 during cursor mode keeps cursor mode.
            if (enteredMode == HudMode::Cursor) {
                requestedMode = HudMode::Cursor;
                mode = HudMode::Cursor;
                return;
            }
            break;
        case HudMode::Cursor:
            SetConsoleDisplayMode(1);
            menuBar->SetButtonsActive(1);
            hoverObject = nullptr;
            hoverWindow = nullptr;
            drag = HUDDRAGDATA{};
            mouseCursor->SetDraggedItem(0);
            for (IFACEWINDOW* window : windowList) window->ApplyOpenState();
            PutConsoleCursorAtEnd();
            PlayHudSound(baseiface_modes_SoundOpen, 100.0f, baseiface_modes_SoundLevel);
            if (GetHudSfxSetting() >= baseiface_modes_SoundLevel) StartLoopSound();
            break;
        case HudMode::Dialogue:
            SetConsoleDisplayMode(0);
            // Steps 2 and 4 are closing steps that may already be set when the mode is entered, so
            // they survive. Any other leftover, such as 3 or 5 from the last dialogue, restarts at
            // 0.
            if (dialogueStep != 2 && dialogueStep != 4) dialogueStep = 0;
            mouseX = mouseY = 0.0f;
            cursorX = static_cast<float>(ScreenWidth / 2);
            cursorY = static_cast<float>(ScreenHeight / 2);
            break;
        case HudMode::Countdown:
            SetConsoleDisplayMode(0);
            countdown = CountdownSeconds;
            break;
        case HudMode::Replicator:
            SetConsoleDisplayMode(0);
            replicator->Open();
            // The list must be saved before it is cut down to the replicator alone; while this
            // mode lasts, code that walks windowList reaches no other window.
            savedWindowList = windowList;
            windowList.assign(1, replicator);
            previousLeft = previousRight = 0.0f;
            hoverObject = nullptr;
            hoverWindow = nullptr;
            break;
        case HudMode::WorldMap:
            worldMap->Open();
            BringToFront(worldMap);
            break;
        case HudMode::Drone:
        case HudMode::Restricted:
            savedAllowTrade = IsTradeAllowed() ? 1 : 0;
            SetTradeAllowed(false);
            SetConsoleDisplayMode(0);
            break;
        default:
            break;
    }
    // Written after the switch because the EnterCursor case still needs to read the previous mode
    // here.
    enteredMode = mode;
    lastModeChange = now;
}

// Returns false when the requested mode is out of range or the countdown has ended, otherwise
// true. The mode change comes first, so the mouse and dialogue steps below already work in the new
// mode.
bool BASEIFACE::UpdateState(float now) {
    if (tooltipText) tooltipText[0] = '\0';
    tooltipObject = nullptr;
    if (requestedMode != enteredMode) {
        LeaveMode(enteredMode);
        if (requestedMode > HudMode::Restricted || requestedMode < HudMode::Play) {
            WriteLogFile("Init.log", "BaseIFACE : Invalid state!\n");
            return false;
        }
        // Entering 1 while in 2 turns the request back into 2 and changes nothing else.
        if (requestedMode == HudMode::EnterCursor && enteredMode == HudMode::Cursor)
            requestedMode = HudMode::Cursor;
        else
            EnterMode(requestedMode, now);
    }

    RouteMouse(now);

    if (enteredMode == HudMode::Dialogue) {
        const bool down = leftButton != 0.0f;
        // The answer under the cursor: its pixel y, not the size of its marker.
        std::int32_t cursorHeight = 0;
        GetCursorPos(nullptr, &cursorHeight);
        // An answer counts on release, not on press: 0 follows the cursor until the button goes
        // down, 1 waits for it to come up, 6 waits for the voice. Steps 2 and 4 wait for a
        // release, then become 3, which needs a new press to close, or 5, which closes by itself.
        switch (dialogueStep) {
            case 0:
                dialog->UpdateHover(cursorHeight);
                if (down) dialogueStep = 1;
                break;
            case 1:
                if (!down) {
                    dialogueStep = 0;
                    const std::int32_t answer = dialog->SelectAt(cursorHeight);
                    // A release over no answer gives -1 and leaves the step at 0, so the player
                    // can try again.
                    if (answer != -1) {
                        chosenAnswer = static_cast<std::uint32_t>(answer);
                        // The step is set before the controller is told, so a step it sets while
                        // handling the message is not overwritten. The answer goes out here as two
                        // bytes, but as four in the later done message.
                        dialogueStep = 6;
                        std::uint16_t chosen = static_cast<std::uint16_t>(answer);
                        if (controller) controller->Receive(baseiface_modes_MsgAnswerChosen, sizeof chosen, &chosen);
                    }
                }
                break;
            case 6:
                if (dialog->IsBusy(now)) {
                    // A press only cuts the voice short; the done message still waits until the
                    // dialogue is no longer busy.
                    if (down) dialog->StopVoice();
                } else {
                    dialogueStep = 0;
                    std::uint32_t chosen = chosenAnswer;
                    if (controller) controller->Receive(baseiface_modes_MsgAnswerDone, sizeof chosen, &chosen);
                }
                break;
            case 2:
            case 4:
                if (!down) dialogueStep = dialogueStep == 2 ? 3 : 5;
                break;
            case 3:
            case 5:
                if (dialogueStep == 5 || down) dialog->BeginClose();
                if (dialog->IsClosed()) {
                    // Takes effect at the next update. It is set before the message, so a mode the
                    // controller requests in reply wins.
                    requestedMode = static_cast<std::int32_t>(dialogueReturnMode);
                    if (controller) controller->Receive(baseiface_modes_MsgDialogueClosed, 0, nullptr);
                }
                break;
            default:
                break;
        }
    }

    bool stay = true;
    if (enteredMode == HudMode::Countdown) stay = RunCountdown(now);
    // Must follow RunCountdown, which measures its step from the previous value.
    previousDrawTime = now;
    drawnBefore = true;
    FillTooltip();
    // Kept for the next frame's comparison, so this has to come after RouteMouse has used the old
    // values.
    previousLeft = leftButton;
    previousRight = rightButton;
    keyStepDone = false;
    return stay;
}

bool BASEIFACE::RunCountdown(float now) {
    // The wait applies only to a client; without a context, or when not a client, the first call
    // leaves at once. A countdown of exactly 0 still takes one more step.
    if (countdown < 0.0f || !context || !context->isClient) {
        INPUTOBJECT::SetKeyDown(ExitAction);
        // The controller leaves the world on this answer; one request leaves once.
        requestedMode = HudMode::LeaveCursor;
        return false;
    }
    const float step = drawnBefore ? now - previousDrawTime : 0.0f;
    // A 5-second stall counts as 1 second, so 3.0 becomes 2.0 rather than ending at once. A zero
    // step, as on the first drawn frame, still takes off 0.01, so the countdown always moves on.
    countdown -= std::clamp(step, baseiface_modes_MinStep, baseiface_modes_MaxStep);
    return true;
}

void BASEIFACE::StartLoopSound() {
    if (!context || !context->engineManager) return;
    // A voice that is still playing is kept, so repeated calls do not stack loops.
    if (loopSoundVoice && context->engineManager->IsSoundPlaying(loopSoundVoice)) return;
    // The reference is taken once and kept in loopSoundId across stops and restarts, so a single
    // release balances it.
    if (!loopSoundId && context->soundManager)
        loopSoundId = SOUNDRSCMGR::SoundId(context->soundManager->GetRef(baseiface_modes_LoopSound, baseiface_modes_LoopBank));
    if (!loopSoundId) return;
    loopSoundVoice = context->engineManager->PlaySound(loopSoundId, true, 1.0f, 0.0f, 1.0f);
}

// Ends the voice but keeps the resource reference for the next start. The handle is cleared even
// when there is no engine to stop it.
void BASEIFACE::StopLoopSound() {
    if (loopSoundVoice && context && context->engineManager) context->engineManager->StopSound(loopSoundVoice);
    loopSoundVoice = 0;
}

// Gives back the reference only if one is held, so a second call does nothing. It does not stop a
// playing voice; that is StopLoopSound's part.
void BASEIFACE::ReleaseLoopSound() {
    if (loopSoundId && context && context->soundManager)
        context->soundManager->ReleaseRef(baseiface_modes_LoopSound, baseiface_modes_LoopBank);
    loopSoundId = 0;
}
