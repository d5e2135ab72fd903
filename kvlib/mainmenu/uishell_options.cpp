// The option pages, the key list, typed characters, keys and the mouse.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/controller.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"

namespace {

// Colours are four floats on a 0 to 255 scale, alpha last, so 255 in the fourth place is opaque.
constexpr float uishell_options_Grey51[4] = {51, 51, 51, 255};
constexpr float uishell_options_Grey80[4] = {80, 80, 80, 255};
constexpr float uishell_options_Grey90[4] = {90, 90, 90, 255};
constexpr float uishell_options_OnGreen[4] = {57, 94, 66, 255};

// Used twice, as the padding width in KeyListLine and as the column count given to the
// CUIListControl. Change both together, or the right-hand column of key names no longer ends at
// the list's edge.
constexpr int uishell_options_KeyListColumns = 28;
// One more than QuickMessageShown, so a message cut to 20 characters still has a space before it.
constexpr int uishell_options_QuickMessageField = 21;
constexpr int uishell_options_QuickMessageShown = 20;
constexpr int uishell_options_FirstAction = 1;
constexpr int uishell_options_LastAction = 254;
constexpr int uishell_options_ModifierAction = 112;  // its first key is the modifier shown with "+"
constexpr const char* uishell_options_UnknownAction = "unknown action!";

// These are character codes for OnTypedChar. The Key constants below are key codes for OnKey, and
// the two ranges must not be mixed: 40 is the Down key in OnKey but the character "(" in
// OnTypedChar.
constexpr unsigned char uishell_options_Tab = 9;
constexpr unsigned char uishell_options_Enter = 13;
constexpr unsigned char uishell_options_Escape = 27;
constexpr unsigned char uishell_options_Space = 32;

constexpr int uishell_options_KeyLeft = 37;
constexpr int uishell_options_KeyUp = 38;
constexpr int uishell_options_KeyRight = 39;
constexpr int uishell_options_KeyDown = 40;
constexpr int uishell_options_KeyDelete = 46;

// The manager pointer is filled in by the host through the message. It starts as null, so a host
// that writes nothing gives the same result as having no host, and callers have to test for null.
INPUTMGR* uishell_options_InputManager(HOSTCONTEXT* context) {
    if (!context || !context->host) return nullptr;
    INPUTMGR* manager = nullptr;
    context->host->Receive(HostMessage::GetInputManager, sizeof manager, &manager);
    return manager;
}

// Compares the text and not the pointer, and counts a null name as unnamed. The page builder and
// the row lookup both filter with this, which keeps their rows in step.
bool uishell_options_IsNamed(const char* name) {
    return name && std::strcmp(name, uishell_options_UnknownAction) != 0;
}

// The action of the n-th named action, the order the key list shows them in; 0 when
// there are not that many.
int uishell_options_NamedAction(const INPUTMGR& manager, int row) {
    if (row < 0) return 0;
    // Must walk the same range with the same filter as the loop in BuildOptionsPage, or a row
    // would resolve to the wrong action. If only actions 1 and 3 are named, row 1 skips past
    // action 1, passes over 2 and returns 3. Since actions start at 1, 0 is free to mean none.
    for (int action = uishell_options_FirstAction; action <= uishell_options_LastAction; ++action) {
        if (!uishell_options_IsNamed(manager.GetActionText(action))) continue;
        if (row-- == 0) return action;
    }
    return 0;
}

bool uishell_options_IsNamedControl(CUIControl* control, const char* name) {
    return control && control->GetName() && std::strcmp(control->GetName(), name) == 0;
}

const char* uishell_options_KeyName(std::int32_t code) {
    // Turns a missing name into an empty string, because appending a null pointer to a std::string
    // is undefined.
    const char* name = INPUTMGR::GetKeyName(code);
    return name ? name : "";
}

// Page 5 built again with the key list focused on row.
void uishell_options_ReselectKeyListRow(CUIShell& shell, std::int32_t row) {
    shell.BuildPage(CUIShell::PageControls);
    // Looked up after the build, so the row is set on the list that the build made and not on an
    // earlier one.
    if (CUIControl* list = shell.FindControl("keylist")) {
        list->SetValue(row);
        list->SetFocus(true);
    }
    // BuildOptionsPage leaves focusKey at "controls" for this page, so the list has to claim it
    // after the build. Delete in OnKey and typed characters both go by focusKey.
    shell.focusKey = "keylist";
}

// Delete on the key list: a binding row loses its keys, a quick-message row its text.
void uishell_options_ClearKeyListRow(CUIShell& shell) {
    CUIControl* list = shell.FindControl("keylist");
    if (!list || !shell.settings) return;
    const std::int32_t row = list->GetValue();
    if (row < 0) return;
    // Rows below keyBindingRows are actions and the rest are quick messages, numbered from 0. With
    // 40 binding rows, row 39 is the last action and row 42 is message 2, the one lettered 'c'.
    if (row < shell.keyBindingRows) {
        INPUTMGR* manager = uishell_options_InputManager(shell.context);
        const int action = manager ? uishell_options_NamedAction(*manager, row) : 0;
        if (!action) return;
        shell.settings->ClearKeys(action);
    } else {
        const int message = row - shell.keyBindingRows;
        if (message >= PLAYERCONFIG::QuickMessageCount) return;
        shell.settings->SetQuickMessage(message, nullptr);
        shell.settings->Save();
    }
    uishell_options_ReselectKeyListRow(shell, row);
}

}  // namespace

// ---- lines of the key list

std::string CUIShell::KeyListLine(const char* name, const std::string& binding) {
    // Puts the name at the left and pushes the binding to the right edge. A 10-character name and
    // a 5-character binding get 13 spaces between them, 28 columns in all.
    std::string line = name ? name : "";
    const std::size_t filled = line.size() + binding.size();
    // The sizes are unsigned, so without this test a long line would wrap the subtraction into a
    // huge padding count. A line of 28 characters or more gets no gap and is not cut.
    if (filled < static_cast<std::size_t>(uishell_options_KeyListColumns))
        line.append(static_cast<std::size_t>(uishell_options_KeyListColumns) - filled, ' ');
    line += binding;
    return line;
}

std::string CUIShell::KeyBindingText(std::int32_t first, std::int32_t second, bool modifierFlag,
                                     std::int32_t modifierKey, const char* unboundText) {
    // -1 marks an empty key slot. The first slot decides alone: when it is empty the unbound text
    // is returned, even if the second slot holds a key.
    if (first == -1) return unboundText ? unboundText : "";
    std::string text;
    // The modifier is written once, before the first key only, so modifier M with keys A and B
    // reads "M+A,B".
    if (modifierFlag) {
        text += uishell_options_KeyName(modifierKey);
        text += "+";
    }
    text += uishell_options_KeyName(first);
    if (second != -1) {
        text += ",";
        text += uishell_options_KeyName(second);
    }
    return text;
}

std::string CUIShell::QuickMessageLine(const char* label, int letter, const char* message) {
    std::string line = label ? label : "";
    line += " '";
    // Letter counts from 0, so 0 gives 'a' and 25 gives 'z'.
    line += static_cast<char>('a' + letter);
    line += "'";
    const std::size_t length = message ? std::strlen(message) : 0;
    const std::size_t field = static_cast<std::size_t>(uishell_options_QuickMessageField);
    // Pads on the left so that the message ends at the right edge of its field. A 5-character
    // message gets 16 spaces; one of 20 or more gets a single space and, on the next line, is cut
    // to its first 20 characters.
    line.append(length >= field ? 1 : field - length, ' ');
    if (message) line.append(message, std::min(length, static_cast<std::size_t>(uishell_options_QuickMessageShown)));
    return line;
}

// ---- the option pages

void CUIShell::BuildOptionsPage(int page) {
    // The range test relies on the three option pages having consecutive numbers. A refused page
    // leaves optionsPage, the caption and the controls untouched.
    if (page < PageSound || page > PageControls || !catalogue) return;
    CUIGfxCatalogue* gfx = catalogue.get();
    optionsPage = page;

    // Takes an owned text of group 5 into a static text in font 0, not outlined.
    auto addText = [&](int id, std::int32_t x, std::int32_t y, const float* colour) {
        char* text = GetText(id);
        return AddControl(new CUIStaticTextControl(gfx, 0, &text, x, y, colour, false));
    };
    // Adds a frame and registers it with the control as a focus listener, so the frame hears of
    // the control's focus changes without this class passing them on.
    auto addListenerBox = [&](CUIControl* control, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                              std::int32_t y1) {
        control->AddFocusListener(AddControl(new CUIBoxControl(gfx, x0, y0, x1, y1, uishell_options_Grey51)));
    };
    // The image position and the hit rectangle are given separately, so the clickable area can be
    // larger than the picture. The name is what FindControl, focusKey and DoAction go by. The
    // button is returned so that the caller can set its latched state.
    auto addButton = [&](const char* name, std::int32_t normal, std::int32_t hover, std::int32_t pressed,
                         std::int32_t x, std::int32_t y, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                         std::int32_t y1) {
        auto* button = new CUIQuadStateImageControl(gfx, normal, -1, hover, pressed, x, y, nullptr);
        button->SetName(name);
        button->SetHitRect(x0, y0, x1, y1);
        AddControl(button);
        return button;
    };
    auto addPowerBar = [&](const char* name, std::int32_t x, std::int32_t y, float value, std::int32_t x0,
                           std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        auto* bar = new CUIPowerBarControl(gfx, x, y);
        bar->SetName(name);
        bar->SetFloatValue(value);
        bar->SetHitRect(x0, y0, x1, y1);
        AddControl(bar);
        return bar;
    };

    // The caption is an owned array, so the previous page's text is released before the pointer is
    // replaced.
    delete[] caption;
    caption = GetText(page == PageSound ? 669 : page == PageVideo ? 676 : 681);

    // The layout below is written for a 640 by 480 screen and centred by this origin. On a 1024 by
    // 768 screen the offset is 192, 144.
    gfx->SetOrigin((ScreenWidth - 640) / 2, (ScreenHeight - 480) / 2);
    if (page == PageSound) AddDarkBox(175, 175, 550, 380);
    else if (page == PageVideo) AddDarkBox(175, 175, 590, 415);
    else AddDarkBox(175, 110, 620, 410);
    AddControl(new CUIImageControl(gfx, 45, 191, 185))->SetImageFlag(1);

    // During a game the tabs depend on the page: the sound page shows only its own, the controls
    // page shows controls and sound, and the video page shows all three. Outside a game all three
    // are present. The latched tab is the page being shown.
    if (!inGame || page == PageVideo)
        addButton("video", 43, 44, 42, 192, 197, 190, 195, 390, 209)->latched = page == PageVideo;
    if (!inGame || page != PageSound)
        addButton("controls", 40, 41, 39, 192, 211, 190, 210, 320, 223)->latched = page == PageControls;
    addButton("sound", 37, 38, 36, 192, 225, 190, 224, 247, 237)->latched = page == PageSound;

    // May be null. Each use below then falls back to a fixed value: full volumes, 0.33 detail, 0.4
    // mouse speed, switches and boxes off, and keys unbound.
    PLAYERCONFIG* config = settings.get();
    if (page == PageSound) {
        // Only adds two lines of notice; the volume bars and switches are built either way.
        if (!soundPresent) {
            addText(670, 250, 340, uishell_options_Grey80);
            addText(671, 250, 355, uishell_options_Grey80);
        }
        AddDefaultButton(250, 225);

        CUIControl* fx = addPowerBar("fxvolume", 270, 249, config ? config->soundVolume : 1.0f, 257, 242, 433, 263);
        addListenerBox(fx, 257, 242, 433, 263);
        addText(672, 380, 264, uishell_options_Grey80);

        // The one flag drives both the latched look of the switch and the choice of the text below
        // it, so the two cannot disagree within a build.
        const bool soundOn = config && config->soundOn;
        auto* soundSwitch = addButton("soundonoff", 65, 65, 72, 440, 246, 437, 242, 473, 263);
        soundSwitch->latched = soundOn;
        addListenerBox(soundSwitch, 437, 242, 473, 263);
        if (soundOn) addText(673, 449, 262, uishell_options_OnGreen);
        else addText(674, 446, 262, uishell_options_Grey80);

        CUIControl* music =
            addPowerBar("musicvolume", 270, 293, config ? config->musicVolume : 1.0f, 257, 286, 433, 308);
        addListenerBox(music, 257, 286, 433, 308);
        addText(675, 400, 308, uishell_options_Grey80);

        const bool musicOn = config && config->musicOn;
        auto* musicSwitch = addButton("musiconoff", 65, 65, 72, 440, 290, 437, 286, 473, 308);
        musicSwitch->latched = musicOn;
        addListenerBox(musicSwitch, 437, 286, 473, 308);
        if (musicOn) addText(673, 449, 308, uishell_options_OnGreen);
        else addText(674, 446, 308, uishell_options_Grey80);

        AddCloseFrame(250, 225, 480, 333);
        // The page's own tab takes the focus, as on the other two option pages, so the
        // keys reach a control at once.
        focusKey = "sound";
    } else if (page == PageVideo) {
        AddDefaultButton(394, 197);

        addText(680, 570, 235, uishell_options_Grey80)->AnchorRight();
        // Unlike the other bars, this one gets no value from the settings here; it is only given
        // the name "engine.gamma".
        auto* gamma = new CUIPowerBarControl2(gfx, 413, 221, "engine.gamma");
        gamma->SetName("gamma");
        gamma->SetHitRect(399, 215, 575, 238);
        AddControl(gamma);
        addListenerBox(gamma, 399, 215, 575, 238);

        addText(677, 570, 280, uishell_options_Grey80)->AnchorRight();
        CUIControl* lod = addPowerBar("lod", 413, 266, config ? config->detail : 0.33f, 399, 260, 575, 283);
        addListenerBox(lod, 399, 260, 575, 283);

        AddCloseFrame(394, 197, 580, 393);
        focusKey = "video";
    } else {
        AddDefaultButton(322, 212);
        AddControl(new CUIBoxControl(gfx, 394, 120, 609, 208, uishell_options_Grey51));

        addText(682, 412, 149, uishell_options_Grey80);
        CUIControl* speed =
            addPowerBar("mousespeed", 426, 135, config ? config->mouseSensitivity : 0.4f, 414, 132, 590, 145);
        addListenerBox(speed, 412, 128, 588, 151);

        // The text is passed by address so that the control can take the array over and null the
        // pointer. The latched state doubles as the check mark.
        auto addCheckBox = [&](const char* name, int textId, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                               std::int32_t y1, bool checked) {
            char* text = GetText(textId);
            auto* box = new CUIQuadStateTextControl(gfx, &text, x0, y0, x1, y1, nullptr, nullptr, nullptr, nullptr, 0);
            delete[] text;  // null unless the control refused it
            box->SetName(name);
            box->latched = checked;
            AddControl(box);
        };
        addCheckBox("invertmouse", 683, 412, 168, 588, 179, config && config->invertMouse);
        addCheckBox("allowifacemove", 684, 412, 188, 588, 199, config && config->interfaceMovement);

        addText(685, 332, 230, uishell_options_Grey90);
        addText(686, 332, 240, uishell_options_Grey90);

        // Rows are added in a fixed order, actions first and messages after them, and the selected
        // row number is the only link back to what a line stands for.
        auto* list = new CUIListControl(gfx, 332, 250, uishell_options_KeyListColumns, 8, 5);
        list->SetName("keylist");
        AddControl(list);
        for (const char* name : {"scrollup", "scrolldn"}) {
            const bool up = std::strcmp(name, "scrollup") == 0;
            auto* scroll = up ? addButton(name, 22, 23, 24, 591, 318, 585, 313, 605, 330)
                              : addButton(name, 25, 26, 27, 591, 334, 585, 331, 605, 350);
            // The scroll buttons cannot take the focus, so stepping through the controls passes
            // them by.
            scroll->SetFocusable(false)->SetAutoRepeat(true);
        }

        // One line per named action, then the 26 quick messages.
        keyBindingRows = 0;
        // With no manager keyBindingRows stays 0. Row 0 is then quick message 'a', and subtracting
        // keyBindingRows from a row still gives the right message.
        if (INPUTMGR* manager = uishell_options_InputManager(context)) {
            char* unbound = GetText(687);
            // Looked up once, since every flagged action shows the same modifier.
            const std::int32_t modifier = manager->FindKeyBinding(uishell_options_ModifierAction, false);
            for (int action = uishell_options_FirstAction; action <= uishell_options_LastAction; ++action) {
                const char* name = manager->GetActionText(action);
                if (!uishell_options_IsNamed(name)) continue;
                const PLAYERCONFIG::KEYS keys =
                    config ? config->keyTable[static_cast<std::size_t>(action)] : PLAYERCONFIG::KEYS{-1, -1};
                const std::string binding = KeyBindingText(keys.primary, keys.secondary,
                                                           INPUTMGR::GetActionFlag(action) != 0, modifier, unbound);
                // The string from KeyListLine is a temporary that dies at the end of this
                // statement, so the list is handed a copy of its own.
                char* line = UICopyText(KeyListLine(name, binding).c_str());
                list->AddItem(&line);
                ++keyBindingRows;
            }
            // Can be released here because KeyBindingText copied it into each line.
            delete[] unbound;
        } else {
            LogMessage("@WCUIShell : no input manager; the key list shows no bindings");
        }
        char* label = GetText(688);
        for (int letter = 0; letter < PLAYERCONFIG::QuickMessageCount; ++letter) {
            const char* message = config ? config->quickMessages[static_cast<std::size_t>(letter)].data() : "";
            char* line = UICopyText(QuickMessageLine(label, letter, message).c_str());
            list->AddItem(&line);
        }
        delete[] label;

        AddCloseFrame(322, 212, 609, 389);
        focusKey = "controls";
    }

    // Back to the screen corner, so the navigation buttons and later controls are not shifted by
    // the centring offset.
    gfx->SetOrigin(0, 0);
    AddNavButtons(true, false, true);
}

// ---- typed characters

void CUIShell::OnTypedChar(unsigned char c) {
    // inputMode decides who gets the input: 0 is normal use, 1 waits for a key to bind, 2 edits a
    // quick message.
    if (inputMode == 1) return;  // the key being bound arrives through OnKey

    if (inputMode == 2) {
        CUIControl* input = FindControl("sms");
        // Everything except Enter and Escape goes to the field, Tab and Space included, so neither
        // moves the focus nor presses a button during editing.
        if (c != uishell_options_Enter && c != uishell_options_Escape) {
            if (input) input->OnChar(static_cast<char>(c));
            return;
        }
        CUIControl* list = FindControl("keylist");
        // Read before the page is rebuilt, because the same row is selected again afterwards.
        // Without a list it is -1, which fails the message range test below.
        const std::int32_t row = list ? list->GetValue() : -1;
        // Escape skips this block and leaves the edit without storing. Both keys then end the mode
        // and rebuild the page, which drops the field and shows the stored text.
        if (c == uishell_options_Enter && settings) {
            const int message = row - keyBindingRows;
            auto* field = dynamic_cast<CUIInputControl*>(input);
            if (field && message >= 0 && message < PLAYERCONFIG::QuickMessageCount) {
                settings->SetQuickMessage(message, field->GetText());
                settings->Save();
            } else {
                LogMessage("@WCUIShell : the quick message of key-list row %d could not be stored", row);
            }
        }
        inputMode = 0;
        uishell_options_ReselectKeyListRow(*this, row);
        return;
    }

    CUIControl* focused = GetFocused();
    if (c == uishell_options_Tab || (c == uishell_options_Enter && !focused)) {
        FocusNext();
        return;
    }

    // Enter acts on whatever has the focus, but Space only on a clickable control. Elsewhere Space
    // falls through to the end and is typed like any other character.
    if (c == uishell_options_Enter || (c == uishell_options_Space && focused && focused->IsClickable())) {
        if (uishell_options_IsNamedControl(focused, "keylist")) {
            const std::int32_t row = focused->GetValue();
            if (row < 0) return;
            if (row < keyBindingRows) {
                focused->Activate(0);
                bindingPending = 1;
                // Cleared so that OnKey swallows the first key it sees, which is the Enter or
                // Space that started the capture. Otherwise that key would be bound at once.
                captureStarted = 0;
                altArmed = 0;
                inputMode = 1;
                return;
            }
            const int message = row - keyBindingRows;
            // Tested before Activate and the mode change, so a row that cannot be edited leaves
            // the shell in normal mode.
            if (message >= PLAYERCONFIG::QuickMessageCount || !settings || !catalogue) return;
            focused->Activate(1);
            inputMode = 2;
            // The field is placed in the same centred layout as the page, whose build has already
            // put the origin back to 0, 0.
            catalogue->SetOrigin((ScreenWidth - 640) / 2, (ScreenHeight - 480) / 2);
            auto* input = new CUIInputControl(catalogue.get(),
                                              settings->quickMessages[static_cast<std::size_t>(message)].data(), 238,
                                              21, 395, 320, false);
            input->SetName("sms");
            input->SetFocus(true);
            AddControl(input);
            catalogue->SetOrigin(0, 0);
            focusKey = "sms";
            return;
        }
        if (focused->IsClickable()) DoAction(focused->GetName());
        else FocusNext();
        return;
    }

    if (c == uishell_options_Escape) {
        // Login asks the yes/no page, logging in goes back to login, and other pages return to the
        // one on the page stack, or to yes/no when the stack is empty.
        int target;
        if (currentPage == PageLogin) target = PageYesNo;
        else if (currentPage == PageLoggingIn) target = PageLogin;
        else {
            target = PopPage();
            if (target < 0) target = PageYesNo;
        }
        if (target == currentPage) return;
        // Remembers the page that asked, so Escape on the yes/no page pops it and returns there.
        if (target == PageYesNo) PushPage(currentPage);
        if (currentPage == PageCredits) LeaveCredits();
        BuildPage(target);
        return;
    }

    // Characters go to the focusable controls whose name equals focusKey. The name is tested for
    // null first, as comparing a string with a null pointer is undefined.
    for (auto& control : controls)
        if (control->CanFocus() && control->GetName() && focusKey == control->GetName())
            control->OnChar(static_cast<char>(c));
}

// ---- keys

void CUIShell::OnKey(int key) {
    if (inputMode == 1) {
        // The Enter (or Space) that began the capture comes here first.
        if (!captureStarted) {
            captureStarted = 1;
            return;
        }
        int code = key;
        // The first Alt only arms the combination and waits. Alt followed by another key binds
        // that key plus AltOffset. A second Alt disarms first, so the offset is not added to Alt
        // itself.
        if (key == KeyCode::Alt) {
            if (!altArmed) {
                altArmed = 1;
                return;
            }
            altArmed = 0;  // Alt twice binds Alt itself
        }
        // A key without a name is ignored and the capture goes on waiting, with an armed Alt still
        // armed.
        const char* name = INPUTMGR::GetKeyName(code);
        if (!name || !*name) return;
        // A key typed with Alt held already is its Alt combination.
        if (altArmed && code < KeyCode::AltOffset) code += KeyCode::AltOffset;

        CUIControl* list = FindControl("keylist");
        const std::int32_t row = list ? list->GetValue() : -1;
        INPUTMGR* manager = uishell_options_InputManager(context);
        const int action = manager ? uishell_options_NamedAction(*manager, row) : 0;
        if (action && settings) settings->AssignKey(action, code);
        else LogMessage("@WCUIShell : key %d could not be bound: key-list row %d has no action", code, row);
        // The capture ends even when nothing could be bound, so a failure does not leave the shell
        // swallowing keys.
        inputMode = 0;
        bindingPending = 0;
        altArmed = 0;
        captureStarted = 0;
        uishell_options_ReselectKeyListRow(*this, row);
        return;
    }
    // While a quick message is edited, arrows and Delete do nothing here, so they cannot move the
    // focus or clear the row behind the field.
    if (inputMode != 0) return;

    CUIControl* focused = GetFocused();
    // An arrow is offered in order to the focused control, then to the first control that accepts
    // it as a fallback, and only then moves the focus. Each stage returns, so one press has one
    // effect.
    switch (key) {
        case uishell_options_KeyLeft:
        case uishell_options_KeyRight: {
            const std::int32_t delta = key == uishell_options_KeyRight ? 1 : -1;
            if (focused && focused->TakesLeftRight()) {
                focused->Step(delta, false, false);
                return;
            }
            for (auto& control : controls)
                if (control->IsLeftRightFallback()) {
                    control->Step(delta, false, false);
                    return;
                }
            if (delta < 0) FocusPrevious();
            else FocusNext();
            return;
        }
        case uishell_options_KeyUp:
        case uishell_options_KeyDown: {
            const std::int32_t delta = key == uishell_options_KeyDown ? 1 : -1;
            if (focused && focused->TakesUpDown()) {
                focused->Step(delta, false, false);
                return;
            }
            for (auto& control : controls)
                if (control->IsUpDownFallback()) {
                    control->Step(delta, false, false);
                    return;
                }
            if (delta < 0) FocusPrevious();
            else FocusNext();
            return;
        }
        case uishell_options_KeyDelete:
            // Delete acts on two pages only; on the controls page the key list must also hold the
            // focus.
            if (currentPage == PageCharacters) DoAction("delchar");
            else if (currentPage == PageControls && focusKey == "keylist") uishell_options_ClearKeyListRow(*this);
            return;
        default: return;
    }
}

// ---- the mouse

void CUIShell::PollMouse() {
    if (!context) return;
    CONTROLLER* mouse = context->mouseController;
    float dx = 0.0f, dy = 0.0f;
    if (mouse) {
        float first = 0.0f, second = 0.0f;
        // The axes are read before Update, so a frame uses the movement measured by the previous
        // call, and Update prepares the next.
        mouse->GetAxis(0, &dx);
        mouse->GetAxis(1, &dy);
        mouse->GetButton(0, &first);
        mouse->GetButton(1, &second);
        // The swap happens here, so code that reads buttonA and buttonB need not know about the
        // setting.
        buttonA = buttonsSwapped ? second : first;
        buttonB = buttonsSwapped ? first : second;
        if (context->host && context->host->IsActive()) {
            mouse->Update();
        } else {
            // Nothing measures the mouse while the window is inactive: the controller
            // still holds the last movement, which would carry the cursor off every frame.
            dx = dy = 0.0f;
        }
    }

    cursorX += dx;
    cursorY += dy;
    // Tested after the inactive case has zeroed the movement, so a stale reading does not count as
    // activity.
    if (dx != 0.0f || dy != 0.0f) idleTime = 0.0f;

    // Keeps the cursor on a valid pixel. At a width of 640, a position of 640 or more becomes 639,
    // while 639.5 is left alone and still truncates to 639.
    if (cursorX < 0.0f) cursorX = 0.0f;
    if (cursorY < 0.0f) cursorY = 0.0f;
    if (cursorX >= static_cast<float>(ScreenWidth)) cursorX = static_cast<float>(ScreenWidth - 1);
    if (cursorY >= static_cast<float>(ScreenHeight)) cursorY = static_cast<float>(ScreenHeight - 1);
}
