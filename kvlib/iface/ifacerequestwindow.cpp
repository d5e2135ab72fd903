/*
 * Holds two small windows: a yes/no question that reports to the window root, and a tip with an OK
 * button. The Ask variants store their value and then call Ask, which records the id and kind and
 * marks the question pending. Draw rebuilds the wording from the kind on each frame, and also
 * answers no for certain kinds if the window was closed while pending. A click on either button
 * goes through Answer, then closes the window and queues it for deletion.
 */
#include "iface/ifacerequestwindow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "definitions/textrscmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacebuttons.h"
#include "engine/Bitmap/gfxutil.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "kelvara/baseclient.h"

namespace {

constexpr std::uint16_t ifacerequestwindow_Group = 3;
constexpr std::uint16_t ifacerequestwindow_OtherText = 350;
constexpr std::uint16_t ifacerequestwindow_QuitText = 356;
constexpr std::uint16_t ifacerequestwindow_DataText = 358;
constexpr std::uint32_t ifacerequestwindow_NameLookup = 5100;
// A name longer than this is cut; the question's buffer cuts what is left.
constexpr std::size_t ifacerequestwindow_MaxName = 1024;

const char* ifacerequestwindow_Text(std::uint16_t id) {
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, ifacerequestwindow_Group) : nullptr;
    return text ? text : "";
}

// Left and right serve both as window and as skin coordinates, so moving a button also moves the
// part of the skin it shows. The caller adds the button as a child.
IFACEGFXBUTTON2* ifacerequestwindow_Button(IFACEREQUESTWINDOW* window, std::int32_t left, std::int32_t right) {
    const RECT rect{left, 59, right, 68};
    auto* button = new IFACEGFXBUTTON2(window, &rect, window, nullptr);
    button->SetTexture(IFACESMALLDIALOGWINDOW::SkinId, IFACESMALLDIALOGWINDOW::SkinGroup);
    button->SetStateRect(IFACEBUTTONIMAGE::StateNormal, left, 178, right, 187);
    button->SetStateRect(IFACEBUTTONIMAGE::StateHover, left, 169, right, 178);
    button->SetStateRect(IFACEBUTTONIMAGE::StatePressed, left, 169, right, 178);
    button->SetActive(1);
    return button;
}

// Reads the first four bytes by copying, so the value needs no alignment, but it must have four
// readable bytes. Null gives 0.
std::int32_t ifacerequestwindow_First(const void* value) {
    std::int32_t first = 0;
    if (value) std::memcpy(&first, value, sizeof first);
    return first;
}

}  // namespace

IFACEREQUESTWINDOW::IFACEREQUESTWINDOW() : IFACESMALLDIALOGWINDOW(nullptr, "request") {
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), ArenaSize);
    const RECT textRect{24, 18, 197, 58};
    textBox = new IFACETEXTBOX(this, &textRect, textBuffer, nullptr, 1);
    textBox->SetFont(GetHudFont(HudFont::Iface));
    AddChild(textBox);
    yesButton = ifacerequestwindow_Button(this, 24, 113);
    AddChild(yesButton);
    noButton = ifacerequestwindow_Button(this, 108, 197);
    AddChild(noButton);
}

IFACEREQUESTWINDOW::~IFACEREQUESTWINDOW() {
    // The text box only borrows the buffer; it is not a child, so it is deleted here.
    delete textBuffer;
}

// The window holds a single question: a later call replaces the id and kind. The question stays
// pending until Answer runs.
bool IFACEREQUESTWINDOW::Ask(std::int32_t id, std::int32_t askedKind) {
    Open();
    requestId = id;
    kind = askedKind;
    pending = 1;
    return true;
}

// The value is copied, so the caller's memory need not outlive the call. For this kind it is sent
// back with the answer, not shown in the text.
bool IFACEREQUESTWINDOW::AskWithData(std::int32_t id, const void* value) {
    dataValue = ifacerequestwindow_First(value);
    return Ask(id, 7);
}

bool IFACEREQUESTWINDOW::AskValue(std::int32_t id, const void* value) {
    // Null clears the member, so a value from an earlier question cannot show up in this one. The
    // copy takes the member's full size, and the caller's block must be at least that long.
    if (value) std::memcpy(valueValue, value, sizeof valueValue); else std::memset(valueValue, 0, sizeof valueValue);
    return Ask(id, 6);
}

bool IFACEREQUESTWINDOW::AskSecond(std::int32_t id, const void* value) {
    secondValue = ifacerequestwindow_First(value);
    return Ask(id, 3);
}

bool IFACEREQUESTWINDOW::AskFirst(std::int32_t id, const void* value) {
    firstValue = ifacerequestwindow_First(value);
    return Ask(id, 2);
}

bool IFACEREQUESTWINDOW::AskFlag(std::int32_t id, const void* value) {
    if (value) std::memcpy(flagValue, value, sizeof flagValue); else std::memset(flagValue, 0, sizeof flagValue);
    return Ask(id, 1);
}

// For kinds that bring no value of their own; a kind that reads a stored value would use whatever
// was left there.
bool IFACEREQUESTWINDOW::AskKind(std::int32_t id, std::int32_t askedKind) {
    Close();
    return Ask(id, askedKind);
}

// Returns an empty string for each failure: no host, a refused lookup or no data. Draw then shows
// the Scanning text instead.
std::string IFACEREQUESTWINDOW::SubjectName(std::uint16_t nameKind, std::int32_t subject) const {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->host) return {};
    CLIENTCACHELOOKUP lookup{nameKind, static_cast<std::uint32_t>(subject), nullptr, 0};
    // The host fills data and length in the same structure that carries the request.
    if (!context->host->Receive(ifacerequestwindow_NameLookup, sizeof lookup, &lookup) || !lookup.data) return {};
    // The cached block is the server's: no further than its length and its first zero.
    const auto* text = static_cast<const char*>(lookup.data);
    // A length of 40 with a zero at position 5 gives five characters; a length of 2000 without a
    // zero gives 1024.
    return std::string(text, strnlen(text, std::min<std::size_t>(lookup.length, ifacerequestwindow_MaxName)));
}

bool IFACEREQUESTWINDOW::Draw(float time) {
    bool drawn = true;
    if (visible && open && pending) {
        // Rebuilt on each frame, so a name that becomes available later replaces the Scanning text
        // without a new question.
        textBuffer->Clear();
        std::uint16_t format = 0, nameKind = 0;
        std::int32_t subject = 0;
        switch (kind) {
            // Only this kind looks its subject up under name kind 1; the others use 0.
            case 1: format = 351; nameKind = 1; subject = ifacerequestwindow_First(flagValue); break;
            case 2: format = 352; subject = firstValue; break;
            case 3: format = 353; subject = secondValue; break;
            case 6: format = 357; subject = ifacerequestwindow_First(valueValue); break;
            default: break;
        }
        // Zero means that the kind names no subject and uses a fixed text.
        if (format) {
            std::string name = SubjectName(nameKind, subject);
            if (name.empty()) name = Scanning;
            // The language text is data: only its first "%s" takes the name.
            char line[ArenaSize];
            FormatDataText(line, sizeof line, ifacerequestwindow_Text(format), name.c_str());
            textBuffer->AddText(line, 0);
        } else {
            const std::uint16_t text = kind == 7 ? ifacerequestwindow_DataText
                                       : kind == QuitKind ? ifacerequestwindow_QuitText
                                                          : ifacerequestwindow_OtherText;
            textBuffer->AddText(ifacerequestwindow_Text(text), 0);
        }
        drawn = IFACEWINDOW::Draw(time);
    }
    // Stands outside the drawing check, because a closed window would never get there. Answer
    // clears pending, so the refusal is sent once and not again on the next frame.
    if (!open && pending) {
        // Closed without a click (the HUD left the cursor mode): these two must be answered.
        if (kind == 7 || kind == QuitKind) {
            Answer(0);
            Close();
        }
    }
    return drawn;
}

void IFACEREQUESTWINDOW::Answer(std::uint8_t yes) {
    // Cleared before the message goes out: if the handler asks a new question in this window,
    // clearing it afterwards would lose that question.
    pending = 0;
    HUDANSWERDATA answer;
    answer.kind = kind;
    answer.id = requestId;
    switch (kind) {
        case 1: case 2: case 3: case 6: case QuitKind:
            // These kinds send one byte, the yes or no; answer.value carries the payload's length.
            payload[0] = yes;
            answer.value = 1;
            break;
        case 7:
            // Five bytes: the stored value, then the yes or no. With 300 and yes, a little-endian
            // machine sends 2C 01 00 00 01.
            std::memcpy(payload, &dataValue, sizeof dataValue);
            payload[4] = yes;
            answer.value = 5;
            break;
        default: break;
    }
    // Points into a member that the next answer overwrites, so a receiver that needs the bytes
    // later must copy them.
    answer.answer = answer.value ? reinterpret_cast<const char*>(payload) : nullptr;
    if (IFACEWINDOWROOT* root = GetIFACEWindowRoot()) root->HandleMessage(HUDREQ_REQUESTANSWER, sizeof answer, &answer);
}

void IFACEREQUESTWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // The null test keeps a null argument from matching a button pointer that is itself null.
    if (button && (button == yesButton || button == noButton)) {
        Answer(button == yesButton ? 1 : 0);
        Close();
        // Queued rather than deleted here, because the clicked button belongs to this window and
        // its click is still being handled.
        if (BASEIFACE* hud = GetBASEIFACE()) hud->DeleteWindowLater(this);
        return;
    }
    IFACEPOPUPWINDOW::OnButtonClick(button);
}

// ---- game tip

IFACEGAMETIPWINDOW::IFACEGAMETIPWINDOW() : IFACESMALLPLAINWINDOW(nullptr, nullptr) {
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), ArenaSize);
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    const std::int32_t line = font ? font->GetLineHeight() : 12;
    // The OK button sits centred just above the bottom edge, so a click reaches it; the
    // text stops above it.
    const char* caption = ifacerequestwindow_Text(OkText);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // At least 24 wide, so an empty caption or a missing font still leaves something to click.
    const std::int32_t captionWidth = std::max<std::int32_t>(glyphs ? glyphs->GetTextWidth(caption, 1.0f) : 0, 24);
    // With a line height of 12 the button spans Height - 20 to Height - 8, leaving 8 below it.
    const std::int32_t buttonTop = Height - line - 8;
    const RECT buttonRect{(Width - captionWidth) / 2, buttonTop, (Width + captionWidth) / 2, buttonTop + line};
    // The lower bound of 31 keeps the text area at least one high when a tall font pushes the
    // button up.
    const RECT textRect{20, 30, 366, std::max<std::int32_t>(31, buttonTop - 2)};
    textBox = new IFACETEXTBOX(this, &textRect, textBuffer, nullptr, 1);
    textBox->SetFont(font);
    AddChild(textBox);
    okButton = new IFACETEXTBUTTON(this, &buttonRect, this, nullptr);
    okButton->SetText(caption, nullptr);
    okButton->SetActive(1);
    okButton->SetColor(0.5f, -1.0f, 1.5f);
    AddChild(okButton);
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - Width) / 2, (ScreenHeight - Height) / 2);
}

IFACEGAMETIPWINDOW::~IFACEGAMETIPWINDOW() { delete textBuffer; }

// Replaces the earlier text; null opens the window with an empty one.
bool IFACEGAMETIPWINDOW::SetText(const char* text) {
    Open();
    textBuffer->Clear();
    if (text) textBuffer->AddText(text, 0);
    return true;
}

// The window is queued for deletion, so a caller must not keep its pointer for later use.
void IFACEGAMETIPWINDOW::Dismiss() {
    Close();
    if (BASEIFACE* hud = GetBASEIFACE()) hud->DeleteWindowLater(this);
}

void IFACEGAMETIPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    // The frame's own close button is caught as well, so that both ways out delete the window
    // instead of only one.
    if (button && (button == okButton || button == plainCloseButton)) {
        Dismiss();
        return;
    }
    IFACESMALLPLAINWINDOW::OnButtonClick(button);
}
