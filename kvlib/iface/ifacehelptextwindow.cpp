/*
 * Shows a help topic in a small plain window, as a heading and a body in one text buffer that a
 * text box displays. The constructor links buffer and box, ShowTopic refills the buffer, and the
 * scroll calls pass straight to the box, so the window keeps no scroll state of its own.
 */
#include "iface/ifacehelptextwindow.h"

#include "base/list.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"

IFACEHELPTEXTWINDOW::IFACEHELPTEXTWINDOW() : IFACESMALLPLAINWINDOW(nullptr, "help") {
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), ArenaSize);
    const RECT textRect{18, 22, 375, 125};
    textBox = new IFACETEXTBOX(this, &textRect, textBuffer, nullptr, 1);
    textBox->SetFont(GetHudFont(HudFont::Iface));
    AddChild(textBox);
    // The help window asks for no help: its help button leaves the child list (the base
    // still owns it through its node), and the close button takes the corner.
    if (helpButtonNode) helpButtonNode->Unlink();
    SetHelpButton(nullptr);
    if (plainCloseButton) plainCloseButton->SetPosition(width - 51, -1);
}

IFACEHELPTEXTWINDOW::~IFACEHELPTEXTWINDOW() { delete textBuffer; }

void IFACEHELPTEXTWINDOW::SetPosition(float position) { textBox->SetPosition(position); }
float IFACEHELPTEXTWINDOW::GetPosition() { return textBox->GetPosition(); }
void IFACEHELPTEXTWINDOW::SetVisibleFraction(float fraction) { textBox->SetVisibleFraction(fraction); }
float IFACEHELPTEXTWINDOW::GetVisibleFraction() { return textBox->GetVisibleFraction(); }

// A hidden or closed window still returns true. The call goes straight to IFACEWINDOW::Draw, past
// the classes in between.
bool IFACEHELPTEXTWINDOW::Draw(float time) {
    if (!visible || !open) return true;
    return IFACEWINDOW::Draw(time);
}

bool IFACEHELPTEXTWINDOW::ShowTopic(std::uint16_t topic) {
    if (!open) Open();
    textBuffer->Clear();
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    auto text = [&](std::uint16_t id) -> const char* {
        const char* found = texts ? texts->GetText(id, HelpGroup) : nullptr;
        return found ? found : "";
    };
    const bool heading = texts && texts->HasEntry(topic, HelpGroup);
    const std::uint16_t body = static_cast<std::uint16_t>(topic + 1);
    const bool hasBody = heading && texts->HasEntry(body, HelpGroup);
    // The body's id follows the heading's: topic 40 reads texts 40 and 41. Without an entry 40 the
    // page falls back to text 0 and NoBodyText, and body 41 is not looked up even if it exists.
    textBuffer->AddText(text(heading ? topic : 0), 0);
    textBuffer->AddText(" ", 0);
    textBuffer->AddText(text(hasBody ? body : NoBodyText), 0);
    textBuffer->AddText(" ", 0);
    if (BASEIFACE* hud = GetBASEIFACE()) hud->BringToFront(this);
    return true;
}
