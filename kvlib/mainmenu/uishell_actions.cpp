// What activated controls do, entering a world, the skill points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <string.h>   // explicit_bzero
#include <strings.h>  // strcasecmp

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "kelvara/worldclient.h"
#include "mainmenu/mainmenudef.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uinamecheck.h"
#include "mainmenu/uishell.h"
#include "platform/win32/kernel.h"
#include "terminal/menuconnectmgr.h"

namespace {

constexpr std::uint32_t uishell_actions_EnterWorldMessage = 1014;
// Passed to the host in place of a sizeof, so a change to the layout of WORLDENTRYINFO has to be
// matched here.
constexpr std::uint32_t uishell_actions_EnterWorldSize = 40;
constexpr std::uint32_t uishell_actions_CloseMenuMessage = 1025;
// The same seven seconds as CUIShell::WaitSeconds, in milliseconds; EnterWorld blocks the menu for
// at most about this long.
constexpr std::uint32_t uishell_actions_DisconnectWaitMs = 7000;
constexpr DWORD uishell_actions_DisconnectPollMs = 10;
constexpr float uishell_actions_SampleInterval = 1.5f;
constexpr float uishell_actions_SampleVolumeStep = 0.05f;
constexpr std::int32_t uishell_actions_StartFactionSetting = 327;
constexpr std::int32_t uishell_actions_DefaultFaction = 22;
// Lies outside the classes 0-3, so the name page's test for a class above 3 catches a record where
// none was chosen.
constexpr std::uint8_t uishell_actions_NoClass = 255;

// What an entry asks of the end of the dispatch.
struct uishell_actions_Next {
    // The page to show next. The current page's own number means stay, and then refresh decides
    // whether DoAction builds it again; with another page number refresh plays no part.
    int page;
    bool refresh = false;
};

// n for prefix + one digit 0..count-1 ("char2" -> 2), else -1.
int uishell_actions_Indexed(std::string_view name, std::string_view prefix, int count) {
    // The size test comes first, so a bare "char" or a longer "char12" gives -1, and name.back()
    // is reached only when there is a character after the prefix.
    if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return -1;
    const int n = name.back() - '0';
    return n >= 0 && n < count ? n : -1;
}

// The newest history entry, or stay where we are when there is none.
int uishell_actions_Pop(CUIShell& shell) {
    const int page = shell.PopPage();
    return page < 0 ? shell.currentPage : page;
}

// Gives an empty text rather than null when the control is missing, is no input or holds nothing,
// so callers can hand the result straight on. The pointer belongs to the control and must be used
// before the page is built again.
const char* uishell_actions_InputText(CUIShell& shell, const char* name) {
    auto* input = dynamic_cast<CUIInputControl*>(shell.FindControl(name));
    return input != nullptr && input->GetText() != nullptr ? input->GetText() : "";
}

// The fallback is usually the value the caller already holds, so a page without that control
// leaves the choice as it was.
std::int32_t uishell_actions_Value(CUIShell& shell, const char* name, std::int32_t fallback) {
    CUIControl* control = shell.FindControl(name);
    return control != nullptr ? control->GetValue() : fallback;
}

void uishell_actions_Step(CUIShell& shell, const char* name, std::int32_t delta, bool wrap) {
    if (CUIControl* control = shell.FindControl(name)) control->Step(delta, wrap, false);
}

void uishell_actions_Activate(CUIShell& shell, const char* name) {
    if (CUIControl* control = shell.FindControl(name)) control->Activate(0);
}

void uishell_actions_Unfocus(CUIShell& shell, const char* name) {
    if (CUIControl* control = shell.FindControl(name)) control->SetFocus(false);
}

void uishell_actions_WipePassword(CUIShell& shell) {
    if (shell.password == nullptr) return;
    // explicit_bzero is used because a plain memset just before the delete may be optimised away.
    // The length is measured up to the terminator, so the wipe has to come before anything
    // shortens the text.
    explicit_bzero(shell.password, std::strlen(shell.password));
    delete[] shell.password;
    shell.password = nullptr;
}

// The two login inputs into the shell's own copies.
void uishell_actions_TakeTypedLogin(CUIShell& shell) {
    CUIShell::SetText(&shell.userId, uishell_actions_InputText(shell, "userid"));
    // SetText is declared to free the old text, with no word of wiping it, so the old password is
    // wiped first. SetText then finds a null pointer and just stores the new copy.
    uishell_actions_WipePassword(shell);
    CUIShell::SetText(&shell.password, uishell_actions_InputText(shell, "password"));
}

// What is typed on the login page into the saved settings, so nothing typed is lost.
void uishell_actions_SaveTypedLogin(CUIShell& shell) {
    if (!shell.settings) return;
    shell.settings->SetUserName(uishell_actions_InputText(shell, "userid"));
    shell.settings->SetPassword(uishell_actions_InputText(shell, "password"));
    shell.settings->Save();
}

void uishell_actions_SaveLastCharacter(CUIShell& shell) {
    if (!shell.settings) return;
    shell.settings->lastCharacter = shell.selectedSlot;
    shell.settings->Save();
}

bool uishell_actions_SlotUsed(const CUIShell& shell, int slot) {
    // The range is tested before the name is read, so callers may pass -1 for "no slot". An empty
    // name is what marks a slot as free.
    return slot >= 0 && slot < static_cast<int>(shell.slots.size()) && shell.slots[static_cast<std::size_t>(slot)].name[0] != '\0';
}

bool uishell_actions_Host(CUIShell& shell, std::uint32_t id, std::uint32_t size, void* data) {
    return shell.context != nullptr && shell.context->host != nullptr && shell.context->host->Receive(id, size, data);
}

GENMGR* uishell_actions_Engine(CUIShell& shell) {
    return shell.context != nullptr ? shell.context->engineManager : nullptr;
}

// --- page 0, login
uishell_actions_Next uishell_actions_Login(CUIShell& shell, std::string_view name) {
    if (name == "enter" || name == "next" || name == "quickenter") {
        const bool quick = name == "quickenter";
        // Quick enter without a saved login would log in with empty texts: stay here.
        if (quick && (!shell.settings || shell.settings->userName[0] == '\0')) return {shell.currentPage};
        // The shell's copies are taken before the page changes, because the input controls belong
        // to the login page. EnterWorld later hands these same copies to the world client.
        uishell_actions_TakeTypedLogin(shell);
        shell.quickEnter = 0;
        // Quick enter holds only when the typed user id is the saved one, compared without regard
        // to case. With "Anna" saved, typing "anna" keeps it, while "bob" logs in normally and
        // stops at the character list. The comparison must come before SaveTypedLogin, which puts
        // the typed name into the settings and would make the two always match.
        if (quick && shell.userId != nullptr && strcasecmp(shell.userId, shell.settings->userName) == 0)
            shell.quickEnter = 1;
        uishell_actions_SaveTypedLogin(shell);
        shell.PushPage(CUIShell::PageLogin);
        return {CUIShell::PageLoggingIn};
    }
    if (name == "exit") {
        shell.PushPage(CUIShell::PageLogin);
        return {CUIShell::PageYesNo};
    }
    if (name == "options") {
        uishell_actions_SaveTypedLogin(shell);
        shell.PushPage(CUIShell::PageLogin);
        // Page 0 is the login page itself, so an optionsPage of 0 cannot name an option page and
        // the video page is opened instead.
        return {shell.optionsPage == 0 ? CUIShell::PageVideo : shell.optionsPage};
    }
    if (name == "credits") {
        // The track is changed here, before the credits page is built; SwapMusic does nothing
        // while no music plays.
        if (shell.owner) shell.SwapMusic(shell.owner->GetCreditsTrack());
        shell.PushPage(CUIShell::PageLogin);
        return {CUIShell::PageCredits};
    }
    if (name == "savelogin") {
        shell.saveLogin = shell.saveLogin ? 0 : 1;
        // The check box is latched by hand because this branch asks for no refresh, so the page is
        // not built again to show the new state.
        if (auto* box = dynamic_cast<CUIQuadStateTextControl*>(shell.FindControl("savelogin"))) box->latched = shell.saveLogin;
        if (shell.settings) shell.settings->saveLogin = shell.saveLogin;
        uishell_actions_SaveTypedLogin(shell);
    }
    return {shell.currentPage};
}

// --- page 1, server list
uishell_actions_Next uishell_actions_Servers(CUIShell& shell, std::string_view name) {
    if (name == "back") {
        shell.PushPage(CUIShell::PageServers);
        return {CUIShell::PageLogin};
    }
    if (name == "scrollup" || name == "scrolldn") {
        uishell_actions_Step(shell, "serverlist", name == "scrollup" ? -1 : 1, false);
        return {shell.currentPage};
    }
    if (name == "exit") {
        shell.PushPage(CUIShell::PageServers);
        return {CUIShell::PageYesNo};
    }
    if (name == "enter" || name == "next") {
        // The list's selection is read before the page changes; without a list the earlier server
        // stays selected. EnterWorld uses the same number later to ask for the server's address.
        shell.selectedServer = uishell_actions_Value(shell, "serverlist", shell.selectedServer);
        std::string serverName;
        std::int32_t players = 0;
        std::int32_t slots = 0;
        if (shell.worker && shell.worker->GetServerInfo(shell.selectedServer, serverName, players, slots)) {
            // The host reads the text within the size it is given.
            uishell_actions_Host(shell, HostMessage::SetHostText, static_cast<std::uint32_t>(serverName.size() + 1),
                                 serverName.data());
        } else {
            slots = 0;
        }
        // Only 1 to 4 slots are taken over, matching the four records in slots. A count of 6, or a
        // server whose details could not be read, gives 0, and the connecting page is opened all
        // the same.
        shell.slotCount = slots >= 1 && slots <= 4 ? slots : 0;
        shell.PushPage(CUIShell::PageServers);
        return {CUIShell::PageConnecting};
    }
    return {shell.currentPage};
}

// --- page 2, the yes/no box
uishell_actions_Next uishell_actions_YesNo(CUIShell& shell, std::string_view name) {
    if (name == "yes") {
        // DoAction returns without building a page once quit is set, so the yes/no box stays up
        // until the shell's owner acts on the flag. Over a running game the host is also told to
        // close the menu.
        shell.quit = 1;
        if (shell.inGame) {
            std::uint8_t one = 1;
            uishell_actions_Host(shell, uishell_actions_CloseMenuMessage, 1, &one);
        }
        return {shell.currentPage};
    }
    if (name == "no") {
        // The page that opened the box pushed itself beforehand, so the newest entry is where "no"
        // leads. With an empty history that is the login page.
        const int page = shell.PopPage();
        return {page < 0 ? CUIShell::PageLogin : page};
    }
    return {shell.currentPage};
}

// --- page 3, sound
void uishell_actions_ApplySound(CUIShell& shell, bool musicWasOn, bool soundWasOn, float previousVolume) {
    // The caller has already made sure that settings exist. The save comes before the engine test,
    // so a changed option is kept even when there is no engine to apply it to.
    PLAYERCONFIG& settings = *shell.settings;
    settings.Save();
    GENMGR* engine = uishell_actions_Engine(shell);
    if (engine == nullptr) return;
    kvSoundMusic* music = shell.musicSlot != nullptr ? *shell.musicSlot : nullptr;
    // While a game is running the menu leaves the music stream alone: it is neither stopped here
    // nor started below, and only the volumes are set.
    if (!shell.inGame && !settings.musicOn && music != nullptr && engine->IsMusicPlaying(music)) engine->StopMusic(music);
    engine->SetMusicVolume(settings.musicOn != 0, settings.musicVolume);
    // A stopped stream short of its end still reads as playing, so one just switched on
    // is started whatever it reads.
    const bool musicSwitchedOn = !musicWasOn && settings.musicOn;
    if (!shell.inGame && settings.musicOn && (musicSwitchedOn || !engine->IsMusicPlaying(music))) {
        // The menu track is loaded on demand, when music is turned on and the owner's slot is
        // empty. The new stream goes back into that slot, so that later calls and EnterWorld find
        // it there.
        if (music == nullptr && shell.musicSlot != nullptr && shell.owner != nullptr) {
            music = shell.owner->LoadTrack(shell.owner->GetMenuTrack());
            *shell.musicSlot = music;
        }
        if (music != nullptr) engine->PlayMusic(music);
    }
    engine->SetSoundVolume(settings.soundOn != 0, settings.soundVolume);
    if (shell.inGame) return;
    const bool switchedOn = !soundWasOn && settings.soundOn;
    // Compares the volume before and after this one action. A move from 0.50 to 0.56 is more than
    // 0.05 and may sound the sample; a move from 0.50 to 0.54 is not.
    const bool moved = std::abs(settings.soundVolume - previousVolume) > uishell_actions_SampleVolumeStep;
    // The timer goes back to 0 only when the sample is due, which keeps a dragged volume bar from
    // starting it again within 1.5 seconds.
    if ((switchedOn || moved) && shell.sampleTimer > uishell_actions_SampleInterval) {
        shell.sampleTimer = 0.0f;
        if (shell.sampleSlot != nullptr) engine->PlaySound(*shell.sampleSlot, false, 1.0f, 0.0f, 1.0f);
    }
}

uishell_actions_Next uishell_actions_Sound(CUIShell& shell, std::string_view name) {
    if (!shell.settings) return {shell.currentPage};
    PLAYERCONFIG& settings = *shell.settings;
    // The volume bars are read whatever control was activated, so leaving the page also keeps the
    // last positions. They are read before the names are looked at, so that "default" can replace
    // them with the reset values.
    if (auto* bar = dynamic_cast<CUIPowerBarControl*>(shell.FindControl("musicvolume")))
        settings.musicVolume = bar->GetFloatValue();
    // The old volume and both switches are noted before anything changes them. ApplySound compares
    // them with the new settings to tell whether music or sound has just been switched on.
    const float previousVolume = settings.soundVolume;
    const bool soundWasOn = settings.soundOn != 0;
    const bool musicWasOn = settings.musicOn != 0;
    if (auto* bar = dynamic_cast<CUIPowerBarControl*>(shell.FindControl("fxvolume")))
        settings.soundVolume = bar->GetFloatValue();

    uishell_actions_Next next{shell.currentPage};
    if (name == "video") {
        shell.PushPage(CUIShell::PageSound);
        next.page = CUIShell::PageVideo;
    } else if (name == "controls") {
        shell.PushPage(CUIShell::PageSound);
        next.page = CUIShell::PageControls;
    } else if (name == "back") {
        shell.PushPage(CUIShell::PageSound);
        next.page = CUIShell::PageLogin;
    } else if (name == "close") {
        // Unlike "back", which pushes this page, "close" drops the history down to the login
        // entry, so the option pages passed through on the way are forgotten.
        shell.UnwindTo(CUIShell::PageLogin);
        next.page = CUIShell::PageLogin;
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageSound);
        next.page = CUIShell::PageYesNo;
    } else if (name == "soundonoff") {
        settings.soundOn = settings.soundOn ? 0 : 1;
        next.refresh = true;
    } else if (name == "musiconoff") {
        settings.musicOn = settings.musicOn ? 0 : 1;
        next.refresh = true;
    } else if (name == "default") {
        settings.ResetAudio();
        next.refresh = true;
    }
    // Runs for each action on this page, page changes included, so the settings are saved and
    // applied before DoAction builds the next page.
    uishell_actions_ApplySound(shell, musicWasOn, soundWasOn, previousVolume);
    return next;
}

// --- page 4, video
uishell_actions_Next uishell_actions_Video(CUIShell& shell, std::string_view name) {
    if (!shell.settings) return {shell.currentPage};
    PLAYERCONFIG& settings = *shell.settings;
    // Read before the names are tested, so that ResetVideo has the last word when the action is
    // "default".
    if (auto* bar = dynamic_cast<CUIPowerBarControl*>(shell.FindControl("lod"))) settings.detail = bar->GetFloatValue();
    settings.dynamicLights = 1.0f;

    uishell_actions_Next next{shell.currentPage};
    if (name == "sound") {
        next.page = CUIShell::PageSound;
    } else if (name == "controls") {
        next.page = CUIShell::PageControls;
    } else if (name == "back" || name == "close") {
        next.page = CUIShell::PageLogin;
    } else if (name == "exit") {
        // Only "exit" records this page, because the "no" of the yes/no box comes back through the
        // history. The other moves from here leave the history as it is.
        shell.PushPage(CUIShell::PageVideo);
        next.page = CUIShell::PageYesNo;
    } else if (name == "default") {
        settings.ResetVideo();
        next.refresh = true;
    }
    settings.Save();
    return next;
}

// --- page 5, controls
uishell_actions_Next uishell_actions_Controls(CUIShell& shell, std::string_view name) {
    if (!shell.settings) return {shell.currentPage};
    PLAYERCONFIG& settings = *shell.settings;
    // As on the other option pages, the bar is read first and "default" overrides it afterwards.
    // The save at the end covers both the bar and the switches.
    if (auto* bar = dynamic_cast<CUIPowerBarControl*>(shell.FindControl("mousespeed")))
        settings.mouseSensitivity = bar->GetFloatValue();

    uishell_actions_Next next{shell.currentPage};
    if (name == "video") {
        next.page = CUIShell::PageVideo;
    } else if (name == "sound") {
        next.page = CUIShell::PageSound;
    } else if (name == "back" || name == "close") {
        next.page = CUIShell::PageLogin;
    } else if (name == "invertmouse") {
        settings.invertMouse = settings.invertMouse ? 0 : 1;
        next.refresh = true;
    } else if (name == "allowifacemove") {
        settings.interfaceMovement = settings.interfaceMovement ? 0 : 1;
        next.refresh = true;
    } else if (name == "scrollup" || name == "scrolldn") {
        // The list scrolls in place, so no refresh is asked for. The focus goes to the list, and
        // focusKey is set to match.
        if (CUIControl* list = shell.FindControl("keylist")) {
            list->Step(name == "scrollup" ? -1 : 1, false, false);
            list->SetFocus(true);
        }
        shell.focusKey = "keylist";
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageControls);
        next.page = CUIShell::PageYesNo;
    } else if (name == "default") {
        settings.ResetControls();
        next.refresh = true;
    }
    settings.Save();
    return next;
}

// --- page 6, credits. The credits step turns the state into the page change.
uishell_actions_Next uishell_actions_Credits(CUIShell& shell, std::string_view name) {
    // These are state numbers of the credits step, which reads creditsState on its next run; a
    // change to its numbering has to be repeated here.
    constexpr int erasing = 7;
    constexpr int ended = 9;
    if (name == "back") {
        shell.ClearCreditsText();
        shell.creditsState = ended;
        shell.creditsTimer = 0.0f;
        uishell_actions_Unfocus(shell, "back");
        shell.UnwindTo(CUIShell::PageLogin);
    } else if (name == "exit") {
        shell.ClearCreditsText();
        shell.creditsState = ended;
        shell.creditsTimer = 0.0f;
        // Here the yes/no page is pushed, not the credits page: the ended credits go back through
        // the history, so the newest entry is the page they lead to. For "back" the history is
        // unwound to the login page for the same reason.
        shell.PushPage(CUIShell::PageYesNo);
        uishell_actions_Unfocus(shell, "exit");
    } else if (name == "next") {
        // Once per category: a second "next" must not skip the one after it as well.
        if (!shell.creditsDisplay.skip) {
            shell.creditsDisplay.skip = 1;
            shell.creditsState = erasing;
        }
        uishell_actions_Unfocus(shell, "next");
    }
    return {shell.currentPage};
}

// --- page 14, character selection
uishell_actions_Next uishell_actions_Characters(CUIShell& shell, std::string_view name) {
    // With both flags set any action on this page enters the world with the selected slot; the
    // name is not looked at.
    if (shell.quickEnter && shell.autoEnter) {
        shell.EnterWorld();
        return {shell.currentPage};
    }
    uishell_actions_Next next{shell.currentPage};
    int asked = uishell_actions_Indexed(name, "char", 4);
    const int details = uishell_actions_Indexed(name, "details", 4);
    if (name == "back") {
        shell.SetLoginMessage(nullptr);
        next.page = CUIShell::PageLogin;
    } else if (name == "next") {
        shell.SetLoginMessage(nullptr);
        // "next" counts as choosing the slot that is already selected, so it passes the test for a
        // changed selection below and either enters the world or starts a new character.
        asked = shell.selectedSlot;
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageCharacters);
        next.page = CUIShell::PageYesNo;
    }

    if (asked < 0 && details < 0) {
        // Gives -1 for "back", "exit" and unknown names, which also forgets an earlier request.
        // The page chosen above is then returned unchanged. A plain "delchar" has no digit and is
        // resolved from the focus below.
        shell.slotToDelete = uishell_actions_Indexed(name, "delchar", 4);
        if (name == "delchar") {
            // The focused character is the one meant: with focusKey "char2" slot 2 becomes
            // selected and is the one to delete. When the focus is on something else, the current
            // selection is used.
            const int focused = uishell_actions_Indexed(shell.focusKey, "char", 4);
            if (focused >= 0) shell.selectedSlot = focused;
            uishell_actions_SaveLastCharacter(shell);
            shell.slotToDelete = shell.selectedSlot;
        }
        // An empty slot has nothing to delete, so the confirmation page is not opened and the list
        // stays.
        if (shell.slotToDelete >= 0 && uishell_actions_SlotUsed(shell, shell.slotToDelete)) {
            shell.PushPage(CUIShell::PageCharacters);
            next.page = CUIShell::PageDeleteConfirm;
        }
        return next;
    }
    // The first click selects and the second acts. With slot 1 selected, "char2" only moves the
    // selection to 2, and another "char2" goes on below. A "details" name leaves asked at -1,
    // which never equals a selected slot, so it selects and refreshes but does not enter.
    if (asked != shell.selectedSlot) {
        shell.selectedSlot = details >= 0 ? details : asked;
        uishell_actions_SaveLastCharacter(shell);
        // Set before the refresh, because DoAction carries focusKey across the rebuild and the
        // focus should follow the new selection.
        shell.focusKey = "char" + std::to_string(shell.selectedSlot);
        next.refresh = true;
        return next;
    }
    if (uishell_actions_SlotUsed(shell, shell.selectedSlot)) {
        shell.EnterWorld();
        return next;
    }
    // An empty slot: a new character starts from an empty record.
    if (shell.creating) {
        // The record owns its preview actors, so they are released while it still holds the
        // pointers; clearing it first would lose them.
        shell.ReleasePreview(*shell.creating);
        CUIShell::ClearCharRecord(*shell.creating);
        shell.newAppearance = 1;
    }
    shell.messageCode = 0;
    shell.PushPage(CUIShell::PageCharacters);
    next.page = CUIShell::PageProfession;
    return next;
}

// --- page 15, profession
uishell_actions_Next uishell_actions_Profession(CUIShell& shell, std::string_view name) {
    uishell_actions_Next next{shell.currentPage};
    if (!shell.creating) return next;
    CharRecord& record = *shell.creating;
    const std::int32_t before = record.profession;
    // The list may have changed its own selection before this action arrived, so its value is
    // compared with the record. If it differs, the name is not acted on in this call: the new
    // description is shown and the page rebuilt at the end of the frame.
    record.profession = uishell_actions_Value(shell, "joblist", record.profession);
    if (record.profession == before && name != "backgroundinfoscroll") {
        if (name == "scrollup" || name == "scrolldn") {
            uishell_actions_Step(shell, "joblist", name == "scrollup" ? -1 : 1, false);
            record.profession = uishell_actions_Value(shell, "joblist", record.profession);
            // At either end of the list the step changes nothing, because it does not wrap, and
            // then no rebuild is asked for.
            if (record.profession != before) shell.rebuildAtFrameEnd = 1;
        } else if (name == "joblist") {
            next.refresh = true;
        } else if (name == "next") {
            // A class is looked up together with the profession, so one chosen for an earlier
            // profession is dropped and has to be picked again on the name page.
            record.characterClass = uishell_actions_NoClass;
            shell.PushPage(CUIShell::PageProfession);
            next.refresh = true;
            next.page = CUIShell::PageName;
        } else if (name == "back") {
            // The creation starts over from here.
            record.name[0] = '\0';
            record.characterClass = uishell_actions_NoClass;
            record.female = 0;
            shell.newAppearance = 1;
            next.page = uishell_actions_Pop(shell);
        } else if (name == "exit") {
            shell.PushPage(CUIShell::PageProfession);
            next.page = CUIShell::PageYesNo;
        }
        return next;
    }
    if (auto* text = dynamic_cast<CUITextBoxControl*>(shell.FindControl("backgroundinfoscroll"))) {
        text->SetText(shell.GetProfessionDescription(record.profession).c_str());
        text->Activate(0);
    }
    shell.rebuildAtFrameEnd = 1;
    return next;
}

// --- page 16, name, gender and class
uishell_actions_Next uishell_actions_Name(CUIShell& shell, std::string_view name) {
    uishell_actions_Next next{shell.currentPage};
    if (!shell.creating) return next;
    CharRecord& record = *shell.creating;
    if (CUIControl* input = shell.FindControl("name")) {
        if (auto* typed = dynamic_cast<CUIInputControl*>(input)) {
            // The typed name is copied for each action, not just "next", so that a rebuild after
            // choosing gender or class does not lose it. strncpy writes no terminator when the
            // text fills the space, hence the line after it; at most 63 characters are kept.
            std::strncpy(record.name, typed->GetText() != nullptr ? typed->GetText() : "", sizeof record.name - 1);
            record.name[sizeof record.name - 1] = '\0';
        }
    }
    static constexpr std::string_view classes[] = {"scout", "spy", "tank", "psi adept"};
    bool proceed = name == "next";
    if (name == "xx" || name == "xy") {
        record.female = name == "xx" ? 1 : 0;
        next.refresh = true;
    } else if (name == "charinfoscroll") {
        uishell_actions_Activate(shell, "charinfoscroll");
    } else if (name == "back") {
        next.page = uishell_actions_Pop(shell);
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageName);
        next.page = CUIShell::PageYesNo;
    } else {
        for (std::uint8_t c = 0; c < 4; ++c) {
            if (name != classes[c]) continue;
            // The first click on a class selects it and refreshes the page; a second click on the
            // same class counts as "next".
            if (record.characterClass == c) {
                proceed = true;
            } else {
                record.characterClass = c;
                next.refresh = true;
            }
        }
    }
    if (!proceed) return next;
    next.refresh = true;
    if (record.name[0] == '\0') {
        shell.focusKey = "name";
        shell.messageCode = 1;
        // The page shows a login message before its own status text; an old one (a
        // refused name) would hide why the player is held here now.
        shell.SetLoginMessage(nullptr);
    } else if (record.characterClass > 3) {
        shell.messageCode = 4;
        shell.SetLoginMessage(nullptr);
    } else {
        shell.PushPage(CUIShell::PageName);
        shell.messageCode = 0;
        // Reached only with a name and a class from 0 to 3. It runs on each way forward, so a
        // player who comes back to this page and goes on again starts from the default appearance.
        shell.SetAppearanceDefaults();
        next.page = CUIShell::PageNameCheck;
    }
    return next;
}

// Index stepped by delta within first..last, coming round at either end.
std::int32_t uishell_actions_Wrap(std::int32_t index, std::int32_t delta, std::int32_t first, std::int32_t last) {
    // An empty range would make the span 0 or less and the remainder below meaningless, so it
    // gives first.
    if (last < first) return first;
    const std::int32_t span = last - first + 1;
    // Counted from first so that ranges starting at -1 work. For -1..3 the span is 5: from 3 a
    // step of 1 gives (3 + 1 + 1) % 5 = 0, which is -1. From -1 a step of -1 leaves the remainder
    // -1, since C++ keeps the sign of the dividend; adding 5 makes it 4, which is 3.
    std::int32_t stepped = (index - first + delta) % span;
    if (stepped < 0) stepped += span;
    return first + stepped;
}

// The appearance pickers: which part or texture a name steps, and which way.
struct uishell_actions_Picker {
    std::string_view previous, next;
    bool texture;  // else a model
    int which;     // part 0-4, or texture 0-2
};
// The part numbers index modelChoices and the first five entries of choiceCounts; the texture
// numbers index textureChoices and, moved up by 5, the last three entries of choiceCounts.
constexpr uishell_actions_Picker uishell_actions_Pickers[] = {
    {"PrevHeadModel", "NextHeadModel", false, 0},     {"PrevBody", "NextBody", false, 1},
    {"PrevPants", "NextPants", false, 2},             {"PrevHair", "NextHair", false, 3},
    {"PrevFacialHair", "NextFacialHair", false, 4},   {"PrevHeadTexture", "NextHeadTexture", true, 0},
    {"PrevBodyTexture", "NextBodyTexture", true, 1},  {"PrevPantsTexture", "NextPantsTexture", true, 2},
};

// True when the name was a picker.
bool uishell_actions_Pick(CUIShell& shell, std::string_view name) {
    for (const uishell_actions_Picker& picker : uishell_actions_Pickers) {
        if (name != picker.previous && name != picker.next) continue;
        // The name is still reported as a picker, so the caller does not go on to compare it with
        // the page's other controls.
        if (!shell.creating) return true;
        CharRecord& record = *shell.creating;
        const std::int32_t delta = name == picker.next ? 1 : -1;
        // Hair and facial hair may be none (-1).
        const std::int32_t first = !picker.texture && picker.which >= 3 ? -1 : 0;
        // This is the highest index of the list, not its length, and so goes to Wrap as the last
        // value. "NextPantsTexture" reads entry 5 + 2 = 7.
        const std::int32_t count = shell.choiceCounts[picker.texture ? 5 + picker.which : picker.which];
        std::int32_t& index = picker.texture ? record.textureChoices[picker.which] : record.modelChoices[picker.which];
        const std::int32_t stepped = uishell_actions_Wrap(index, delta, first, count);
        // A list with a single choice comes round to itself; returning here avoids loading the
        // same model or texture again.
        if (stepped == index) return true;
        index = stepped;
        if (picker.texture) {
            shell.SelectPartTexture(record, picker.which, index);
            return true;
        }
        shell.SelectPartModel(record, picker.which, index);
        // The new model's own texture list bounds its texture picker from now on; a
        // choice past its end would pick no texture at all.
        if (picker.which < 3) {
            // The id is read after SelectPartModel, which sets it from the new choice. A part
            // without a model, or an id without a row, counts as an empty list and leaves the
            // highest texture index at 0.
            const std::int32_t id = record.modelIds[picker.which];
            const Def::ModelTexture* row = id >= 0 && Def::HasDatabase() ? FindModelTextureDef(id) : nullptr;
            const std::int32_t size = row ? std::int32_t(row->HeadTexturesOrModels.size()) : 0;
            std::int32_t& highest = shell.choiceCounts[5 + picker.which];
            highest = std::max(0, size - 1);
            // Keeps the player's texture choice where the new model has it and lowers it where
            // not: choice 5 on a model with three textures becomes 2.
            record.textureChoices[picker.which] = std::min(record.textureChoices[picker.which], highest);
        }
        // A new body or legs carry their texture again; the body also the head's.
        if (picker.which == 1 || picker.which == 2)
            shell.SelectPartTexture(record, picker.which, record.textureChoices[picker.which]);
        // Follows the body's own texture, because a body just loaded has lost the head texture
        // applied to the old one. For a new head the next line is enough: selecting the head's
        // texture also applies it to the body.
        if (picker.which == 1) shell.ApplyHeadTextureToBody(record);
        if (picker.which == 0) shell.SelectPartTexture(record, 0, record.textureChoices[0]);
        return true;
    }
    return false;
}

// --- page 17, appearance: the pickers, the view controls and the way on
uishell_actions_Next uishell_actions_Appearance(CUIShell& shell, std::string_view name) {
    uishell_actions_Next next{shell.currentPage};
    // The pickers come first and ask for no refresh, as they have already changed the preview
    // through the record.
    if (uishell_actions_Pick(shell, name)) return next;
    if (name == "back") {
        if (shell.creating) {
            // Leaving backwards gives up the name, gender and class, and newAppearance makes the
            // appearance page reset its preview when it is next reached.
            shell.creating->name[0] = '\0';
            shell.creating->female = 0;
            shell.creating->characterClass = uishell_actions_NoClass;
        }
        shell.newAppearance = 1;
        next.page = uishell_actions_Pop(shell);
    } else if (name == "zoomactor" || name == "turnactor") {
        uishell_actions_Activate(shell, name == "zoomactor" ? "zoomactor" : "turnactor");
    } else if (name == "zoomin" || name == "zoomout") {
        uishell_actions_Step(shell, "zoomactor", name == "zoomin" ? 1 : -1, true);
    } else if (name == "turnleft" || name == "turnright") {
        uishell_actions_Step(shell, "turnactor", name == "turnleft" ? -1 : 1, true);
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageAppearance);
        next.page = CUIShell::PageYesNo;
    } else if (name == "next") {
        shell.PushPage(CUIShell::PageAppearance);
        // The skill page entered from here starts from the profession's values, so points moved on
        // an earlier visit are given up.
        shell.ResetSubSkills();
        next.page = CUIShell::PageSkills;
    }
    return next;
}

// The start values of the chosen profession into the sub-skills; only main skill `only`
// when it is 0-4. The floors stay 0.
void uishell_actions_FillSubSkills(CUIShell& shell, int only) {
    if (!shell.creating) return;
    // The row depends on class and offered position together. If no row or no statistics are
    // found, the function leaves the arrays alone, so after ResetSubSkills they stay at 0.
    const Def::Profession* row = CUIShell::IsClassAllowed(shell.creating->characterClass, shell.creating->profession);
    if (row == nullptr) return;
    const Def::ProfessionSubSkillStats* stats = CUIShell::FindProfessionSubSkillStats(row->EntryId);
    if (stats == nullptr) return;
    for (const auto& entry : stats->Rows) {
        if (entry.Id == 0) continue;
        int main = 0;
        int position = 0;
        if (entry.Id > 0 && entry.Id < 60) {
            main = shell.subSkillMain[entry.Id];
            position = shell.subSkillPosition[entry.Id];
        }
        // Keeps the writes within the [5][10] arrays and, when one main skill is asked for, skips
        // the entries of the others.
        if (main > 4 || position > 9 || (only >= 0 && main != only)) continue;
        shell.subSkillFloor[main][position] = 0;
        shell.subSkillValue[main][position] = entry.DefaultValue;
    }
}

// --- page 18, skill points
uishell_actions_Next uishell_actions_Skills(CUIShell& shell, std::string_view name) {
    uishell_actions_Next next{shell.currentPage};
    static constexpr std::string_view tabs[] = {"strength", "dexterity", "constitution", "intelligence", "psychic power"};
    for (int tab = 0; tab < 5; ++tab) {
        if (name != tabs[tab]) continue;
        shell.attributeTab = tab;
        next.refresh = true;
        return next;
    }
    // The tab indexes the skill arrays below, so it is held to 0-4 whatever attributeTab contains.
    const int k = std::clamp(shell.attributeTab, 0, 4);
    if (const int d = uishell_actions_Indexed(name, "plus", 10); d >= 0) {
        shell.focusKey = "invalid";
        std::int32_t& value = shell.subSkillValue[k][d];
        std::int32_t& free = shell.freePoints[k];
        // The price is that of the value before the step. Going from 74 to 75 costs 2, so with 1
        // free point the click changes nothing. Points are kept per main skill and cannot be spent
        // on another.
        const int cost = CUIShell::SubSkillCost(value);
        if (free >= 1 && free >= cost) {
            ++value;
            free -= cost;
            next.refresh = true;
        }
        return next;
    }
    if (const int d = uishell_actions_Indexed(name, "minus", 10); d >= 0) {
        shell.focusKey = "invalid";
        std::int32_t& value = shell.subSkillValue[k][d];
        if (value > shell.subSkillFloor[k][d]) {
            // Lowered before the price is asked, so the refund is exactly what raising it back
            // would cost: from 75 to 74 returns 2, from 50 to 49 returns 1. Asking first would
            // return 3 and 2, and points could be gained by going up and down.
            --value;
            shell.freePoints[k] += CUIShell::SubSkillCost(value);
            next.refresh = true;
        }
        return next;
    }
    if (name == "default") {
        shell.ResetSubSkills();
        std::fill(std::begin(shell.subSkillFloor[k]), std::end(shell.subSkillFloor[k]), 0);
        std::fill(std::begin(shell.subSkillValue[k]), std::end(shell.subSkillValue[k]), 0);
        shell.freePoints[k] = 0;
        uishell_actions_FillSubSkills(shell, k);
        next.refresh = true;
    } else if (name == "next") {
        shell.PushPage(CUIShell::PageSkills);
        next.page = CUIShell::PageFaction;
    } else if (name == "back") {
        next.page = uishell_actions_Pop(shell);
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageSkills);
        next.page = CUIShell::PageYesNo;
    }
    return next;
}

// The finished record to the login worker.
void uishell_actions_Create(CUIShell& shell) {
    if (!shell.creating) return;
    CharRecord& record = *shell.creating;
    if (CUIShell::SkipFactionPage()) {
        const Def::GameplaySetting* start = FindGameplaySettingDef(uishell_actions_StartFactionSetting);
        record.faction = start != nullptr ? static_cast<std::int32_t>(Def::GetGameplaySettingValue(*start))
                                          : uishell_actions_DefaultFaction;
    }
    const Def::Profession* profession = CUIShell::IsClassAllowed(record.characterClass, record.profession);
    const std::int32_t faction = shell.FactionAt(record.faction);
    if (shell.nameCheck) {
        const char* formatted = shell.nameCheck->FormatName();
        // FormatName gives null unless the name was checked with result 0, and then the record
        // keeps the name as typed. The length test leaves room for the terminator, so strcpy stays
        // within the 64 characters.
        if (formatted != nullptr && std::strlen(formatted) < sizeof record.name) std::strcpy(record.name, formatted);
    }
    // This way out keeps the record and its preview, unlike the end of the function. The message
    // is what tells the player, since the caller moves on to the character list in either case.
    if (profession == nullptr) {
        LogMessage("@ECUIShell : no profession fits class %d and job %d; the character \"%s\" was not created",
                   record.characterClass, record.profession, record.name);
        shell.SetLoginMessage("No profession fits this class and job; the character was not created.");
        return;
    }
    const std::uint32_t models[8] = {
        static_cast<std::uint32_t>(record.modelIds[0]),
        static_cast<std::uint32_t>(record.modelIds[1]),
        static_cast<std::uint32_t>(record.modelIds[2]),
        // none (-1) travels as 0
        static_cast<std::uint32_t>(record.modelIds[3] < 0 ? record.modelIds[3] + 1 : record.modelIds[3]),
        static_cast<std::uint32_t>(record.modelIds[4] < 0 ? record.modelIds[4] + 1 : record.modelIds[4]),
        static_cast<std::uint32_t>(record.textureIds[0]),
        static_cast<std::uint32_t>(record.textureIds[1]),
        static_cast<std::uint32_t>(record.textureIds[2]),
    };
    // The sub-skill values go as a pointer to the first of 5 x 10 consecutive numbers, so the
    // order of subSkillValue is part of what the worker is given. The models array is local and
    // the record is cleared below, so both hold good only during this call.
    const bool queued = shell.worker &&
                        shell.worker->CreateCharacter(static_cast<std::uint32_t>(shell.selectedSlot), record.name,
                                                      record.characterClass, record.female,
                                                      static_cast<std::uint32_t>(profession->EntryId),
                                                      static_cast<std::uint32_t>(faction), models, &shell.subSkillValue[0][0]);
    if (!queued) {
        LogMessage("@ECUIShell : the login worker refused to create the character \"%s\"", record.name);
        shell.SetLoginMessage("The character could not be sent to the server; please try again.");
    }
    // Done whether or not the worker took the request, so a refused character has to be entered
    // again from the start. The preview goes before the record, which holds its pointers.
    shell.ReleasePreview(record);
    CUIShell::ClearCharRecord(record);
    shell.newAppearance = 1;
}

// --- page 19, faction
uishell_actions_Next uishell_actions_Faction(CUIShell& shell, std::string_view name) {
    uishell_actions_Next next{shell.currentPage};
    static constexpr std::string_view tabs[] = {"mission statement", "history", "vips", "connections", "logo"};
    for (int tab = 0; tab < 5; ++tab) {
        if (name != tabs[tab]) continue;
        shell.factionTab = tab;
        next.refresh = true;
        return next;
    }
    if (name == "scrollup" || name == "scrolldn") {
        uishell_actions_Step(shell, "fractionlist", name == "scrollup" ? -1 : 1, false);
        // Read after the step, so the record follows the list's new selection; the current faction
        // is the fallback if the list is missing.
        if (shell.creating) shell.creating->faction = uishell_actions_Value(shell, "fractionlist", shell.creating->faction);
    } else if (name == "fractionlist") {
        if (shell.creating) shell.creating->faction = uishell_actions_Value(shell, "fractionlist", shell.creating->faction);
    } else if (name == "backgroundinfoscroll") {
        uishell_actions_Activate(shell, "backgroundinfoscroll");
    } else if (name == "exit") {
        shell.PushPage(CUIShell::PageFaction);
        next.page = CUIShell::PageYesNo;
    } else if (name == "back") {
        next.page = uishell_actions_Pop(shell);
    } else if (name == "next") {
        uishell_actions_Create(shell);
        // Drops the creation pages from the history, so "back" cannot lead into a finished
        // creation. The character list is requested again even when the creation failed, and the
        // login message explains the failure.
        shell.UnwindTo(CUIShell::PageServers);
        next.page = CUIShell::PageRequestCharacters;
    }
    return next;
}

// --- page 20, delete confirmation
uishell_actions_Next uishell_actions_DeleteConfirm(CUIShell& shell, std::string_view name) {
    if (name == "yes") {
        // The worker is asked last, so it is never given a negative slot. A refusal is only
        // logged; the deleting page is opened either way.
        if (!shell.worker || shell.slotToDelete < 0 || !shell.worker->RequestDeleteCharacter(shell.slotToDelete))
            LogMessage("@ECUIShell : the deletion of slot %d was not accepted by the login worker", shell.slotToDelete);
        shell.PushPage(CUIShell::PageDeleteConfirm);
        return {CUIShell::PageDeleting};
    }
    if (name == "no") {
        shell.UnwindTo(CUIShell::PageCharacters);
        return {CUIShell::PageCharacters};
    }
    return {shell.currentPage};
}

}  // namespace

// Each page's handler changes the state and returns the page it wants, and pages are built in this
// one place once the handler is done. Pages without a case here, such as the waiting pages, ignore
// actions. The name is only viewed, not copied, so it should not be used after BuildPage, which
// could delete the control that holds it.
void CUIShell::DoAction(const char* name) {
    if (name == nullptr) return;
    const std::string_view n(name);
    uishell_actions_Next next{currentPage};
    switch (currentPage) {
        case PageLogin: next = uishell_actions_Login(*this, n); break;
        case PageServers: next = uishell_actions_Servers(*this, n); break;
        case PageYesNo: next = uishell_actions_YesNo(*this, n); break;
        case PageSound: next = uishell_actions_Sound(*this, n); break;
        case PageVideo: next = uishell_actions_Video(*this, n); break;
        case PageControls: next = uishell_actions_Controls(*this, n); break;
        case PageCredits: next = uishell_actions_Credits(*this, n); break;
        case PageCharacters: next = uishell_actions_Characters(*this, n); break;
        case PageProfession: next = uishell_actions_Profession(*this, n); break;
        case PageName: next = uishell_actions_Name(*this, n); break;
        case PageAppearance: next = uishell_actions_Appearance(*this, n); break;
        case PageSkills: next = uishell_actions_Skills(*this, n); break;
        case PageFaction: next = uishell_actions_Faction(*this, n); break;
        case PageDeleteConfirm: next = uishell_actions_DeleteConfirm(*this, n); break;
        default: break;
    }
    if (quit) return;
    // Staying on the same page without a refresh builds nothing, so handlers that change controls
    // in place keep them.
    if (next.page != currentPage) {
        BuildPage(next.page);
    } else if (next.refresh) {
        // Copied because BuildPage may set its own focus; putting the key back keeps the player on
        // the control just used, or on the one the handler chose.
        const std::string key = focusKey;
        BuildPage(next.page);
        focusKey = key;
    }
}

void CUIShell::EnterWorld() {
    // Another character entered less than 45 s ago: refused, and the music plays on.
    if (activeSlot >= 0 && activeSlot != selectedSlot) {
        LogMessage("@WCUIShell : slot %d is still active; slot %d cannot enter yet", activeSlot, selectedSlot);
        return;
    }
    GENMGR* engine = uishell_actions_Engine(*this);
    if (musicSlot != nullptr && *musicSlot != nullptr) {
        if (engine != nullptr) {
            engine->StopMusic(*musicSlot);
            engine->FreeMusic(*musicSlot);
        }
        *musicSlot = nullptr;
    }
    // The same slot may enter again and restarts its own time; the test at the top holds back only
    // other slots.
    activeSlot = selectedSlot;
    activeTime = 0.0f;

    std::uint64_t address = 0;
    if (worker) {
        if (worker->IsConnected()) {
            worker->RequestDisconnect();
            // The world client's link must not meet the login link still open; a worker
            // that never lets go costs at most the page timeout.
            const std::uint32_t started = GetTimeMs();
            // Asks every 10 ms whether the link has closed. The menu does not advance during this
            // loop, which is why it has a time limit.
            while (worker->IsConnected()) {
                if (TimeReached(GetTimeMs(), started, uishell_actions_DisconnectWaitMs)) {
                    LogMessage("@WCUIShell : the login link did not close within %u ms; entering anyway",
                               uishell_actions_DisconnectWaitMs);
                    break;
                }
                Sleep(uishell_actions_DisconnectPollMs);
            }
        }
        address = worker->GetServerAddress(selectedServer);
    }

    WORLDENTRYINFO entry{};
    entry.netHostAddress = address;
    // The entry points straight at the shell's own texts, or at an empty one where there is none.
    // The password must therefore stay in place until the host call below has returned.
    entry.userName = userId != nullptr ? userId : "";
    entry.password = password != nullptr ? password : "";
    entry.localPort = 0;
    entry.characterSlot = static_cast<std::uint32_t>(selectedSlot);
    entry.owner = nullptr;
    suspended = 1;

    if (settings) {
        // The last server and character are set after Load, so that the values read back cannot
        // replace them before they are saved.
        settings->Load();
        settings->lastServer = selectedServer;
        settings->lastCharacter = selectedSlot;
        settings->Save();
    }
    uishell_actions_Host(*this, uishell_actions_EnterWorldMessage, uishell_actions_EnterWorldSize, &entry);
    // The screen has its own copy by now; ours is not needed any more.
    uishell_actions_WipePassword(*this);
}

// The price of raising a value by one: 49 to 50 costs 1, 50 to 51 costs 2, 75 to 76 costs 3, and
// from 100 on each step costs 5.
int CUIShell::SubSkillCost(int value) {
    if (value < 50) return 1;
    if (value <= 74) return 2;
    if (value < 100) return 3;
    return 5;
}

void CUIShell::ResetSubSkills() {
    for (int main = 0; main < 5; ++main) {
        std::fill(std::begin(subSkillFloor[main]), std::end(subSkillFloor[main]), 0);
        std::fill(std::begin(subSkillValue[main]), std::end(subSkillValue[main]), 0);
        // No points are handed out here. They come from lowering the start values, which the
        // floors of 0 allow: a skill lowered from 30 to 20 frees 10 points for others under the
        // same main skill.
        freePoints[main] = 0;
    }
    // With -1 all five main skills are filled. The arrays must be cleared first, since sub-skills
    // the profession does not list are not written.
    uishell_actions_FillSubSkills(*this, -1);
}
