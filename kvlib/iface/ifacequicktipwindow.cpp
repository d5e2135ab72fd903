/*
 * Shows numbered help texts one at a time and remembers whether the player wants them. Show opens
 * the window and calls ShowTip, which records the text id in currentTip; the next button works out
 * the following tip from that id. The third button flips showTips, which StoreOpenState writes
 * into the window's state and ApplyOpenState reads back.
 */
#include "iface/ifacequicktipwindow.h"

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacescrollbar.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"

namespace {

constexpr std::uint16_t ifacequicktip_GuiGroup = 3;

TEXTRSCMGR* ifacequicktip_Texts() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->texts : nullptr;
}

// Gives an empty string when the text manager or the entry is absent, so callers can pass the
// result on unchecked.
const char* ifacequicktip_Text(std::uint16_t id, std::uint16_t group) {
    TEXTRSCMGR* texts = ifacequicktip_Texts();
    const char* text = texts ? texts->GetText(id, group) : nullptr;
    return text ? text : "";
}

// A caption button one interface line high in the current GUI font.
IFACETEXTBUTTON* ifacequicktip_Button(IFACEQUICKTIPWINDOW* window, std::int32_t left, std::int32_t top,
                                      std::int32_t right, std::uint16_t caption) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    // Without a font the button is still 12 high.
    const std::int32_t line = font ? font->GetLineHeight() : 12;
    const RECT rect{left, top, right, top + line};
    auto* button = new IFACETEXTBUTTON(window, &rect, window, nullptr);
    button->SetText(ifacequicktip_Text(caption, ifacequicktip_GuiGroup), nullptr);
    button->SetActive(1);
    button->SetColor(0.5f, -1.0f, 1.5f);
    window->AddChild(button);
    return button;
}

}  // namespace

IFACEQUICKTIPWINDOW::IFACEQUICKTIPWINDOW() : IFACEPLAINWINDOW(nullptr, 0, "qtip") {
    // Created before the text box, which is handed this pointer.
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), ArenaSize);
    const RECT textRect{20, 20, 366, 170};
    textBox = new IFACETEXTBOX(this, &textRect, textBuffer, nullptr, 1);
    textBox->SetFont(GetHudFont(HudFont::Iface));
    AddChild(textBox);
    nextButton = ifacequicktip_Button(this, 40, 194, 124, NextText);
    // Its click falls to the popup's default, which closes the window.
    ifacequicktip_Button(this, 260, 194, 344, CloseText);
    showTipsButton = ifacequicktip_Button(this, 40, 170, 344, ShowTipsText);
    if (scrollBar) scrollBar->SetListener(textBox);
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - width) / 2, (ScreenHeight - height) / 2);
}

// The buffer was never added as a child, so the window deletes it itself.
IFACEQUICKTIPWINDOW::~IFACEQUICKTIPWINDOW() { delete textBuffer; }

bool IFACEQUICKTIPWINDOW::Draw(float time) {
    if (!visible || !open) return true;
    return IFACEWINDOW::Draw(time);
}

void IFACEQUICKTIPWINDOW::StoreOpenState(bool keep) {
    // The base runs first, so nothing it does to the state can undo the bit set below.
    IFACEWINDOW::StoreOpenState(keep);
    // A kept state still holds the bit it was loaded with: turned back on, it must go.
    if (showTips)
        state &= ~StateHideTips;
    else
        state |= StateHideTips;
}

void IFACEQUICKTIPWINDOW::ApplyOpenState() {
    IFACEWINDOW::ApplyOpenState();
    // The bit means "hide", so a state that never had it set shows tips.
    showTips = (state & StateHideTips) ? 0 : 1;
    UpdateShowTipsCaption();
}

void IFACEQUICKTIPWINDOW::UpdateShowTipsCaption() {
    if (showTipsButton)
        showTipsButton->SetText(ifacequicktip_Text(showTips ? ShowTipsText : HideTipsText, ifacequicktip_GuiGroup),
                                nullptr);
}

void IFACEQUICKTIPWINDOW::ShowTip(std::int32_t n) {
    textBuffer->Clear();
    TEXTRSCMGR* texts = ifacequicktip_Texts();
    // Accepts 0 to 61535. The upper bound is tested before the cast, because tip 61536 would give
    // id 65536, which wraps to 0 in a WORD.
    const auto known = [&](std::int32_t tip) {
        return tip >= 0 && FirstTip + tip <= 0xFFFF && texts &&
               texts->HasEntry(static_cast<WORD>(FirstTip + tip), HelpGroup);
    };
    // Stepping past the last tip lands here too, so the next button starts over at the first one.
    // Tip 0 itself is not looked up; if it is missing, the text under the heading is empty.
    const std::int32_t shown = known(n) ? n : 0;
    currentTip = FirstTip + shown;
    // Numbers on screen start at 1: tip 4 has id 4004 and reads "Tip #5".
    textBuffer->PrintF("Tip #%d\n", shown + 1);
    textBuffer->AddText(" \n", 0);
    textBuffer->AddMarkupText(ifacequicktip_Text(static_cast<std::uint16_t>(currentTip), HelpGroup), 0);
    textBuffer->AddText(" ", 0);
    // Called after the buffer is filled, since the new text may differ in length.
    if (scrollBar) scrollBar->UpdateThumb(0.0f);
}

bool IFACEQUICKTIPWINDOW::Show(std::int32_t n) {
    if (!open) Open();
    textBuffer->Clear();
    ShowTip(n);
    UpdateShowTipsCaption();
    if (BASEIFACE* hud = GetBASEIFACE()) hud->BringToFront(this);
    return true;
}

void IFACEQUICKTIPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button && button == nextButton) {
        // Subtracting 3999 turns the current id into the next tip's number: 4002 gives 3. Before
        // any tip was shown, currentTip is -1, the result is negative, and ShowTip falls back to
        // tip 0.
        ShowTip(currentTip - (FirstTip - 1));
        return;
    }
    if (button && button == showTipsButton) {
        showTips = showTips ? 0 : 1;
        UpdateShowTipsCaption();
        return;
    }
    IFACEPLAINWINDOW::OnButtonClick(button);
}
