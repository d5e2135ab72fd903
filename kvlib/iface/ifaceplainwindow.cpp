/*
 * Builds three skinned popup windows that share their skin, title and button handling. Open first
 * closes, then takes a counted skin reference, cuts the skin into draw parts and passes on to the
 * popup base. Close drops the parts before the reference, since they point at the bitmap without
 * owning it. The two plain windows draw only in the HUD's cursor mode, with the title last, and
 * send their button clicks through one shared helper.
 */
#include "iface/ifaceplainwindow.h"

#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifacescrollbar.h"

namespace {

constexpr const char* ifaceplainwindow_NoTitleText = "INFO";

TEXTURERSCMGR* ifaceplainwindow_Textures() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->textureManager : nullptr;
}

IFACEHEADERBAR* ifaceplainwindow_Header(IFACEPOPUPWINDOW* window, std::int32_t right, std::int32_t bottom) {
    const RECT rect{0, 0, right, bottom};
    return new IFACEHEADERBAR(window, &rect, window);
}

// The scroll bar of a plain window, on the window's own scroll model.
IFACESCROLLBAR* ifaceplainwindow_ScrollBar(IFACEPOPUPWINDOW* window, IFACESCROLLBARLISTENER* model,
                                           std::int32_t bottom) {
    return new IFACESCROLLBAR(window, IFACESCROLLBAR::Vertical, 380, 21, bottom, model);
}

// Only the HUD's cursor mode shows the plain windows.
bool ifaceplainwindow_InCursorMode() {
    const BASEIFACE* hud = GetBASEIFACE();
    return hud && hud->GetHudMode() == HudMode::Cursor;
}

void ifaceplainwindow_DrawTitle(const IFACEOBJECT& window, std::uint16_t id, std::uint16_t group) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // Without attached glyphs the title is simply left out; the window's draw result does not
    // change.
    if (!glyphs || !glyphs->Attached) return;
    const IFACECOLORSET* colors = GetIFACEColorSet();
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->SetColor(colors ? colors->DefaultText.Packed() : 0xFFFFFFFFu);
    // GetX and GetY are relative to the parent, so the title lines up with the skin while the
    // parent's offset is (0, 0).
    glyphs->DrawText(GetPlainWindowTitle(id, group), static_cast<float>(window.GetX() + 20),
                     static_cast<float>(window.GetY()), 1.0f, nullptr);
    glyphs->End();
}

void ifaceplainwindow_Click(IFACEPOPUPWINDOW* window, IFACEOBJECT* button, IFACEOBJECT* help, IFACEOBJECT* close) {
    IFACEWINDOWROOT* root = GetIFACEWindowRoot();
    // The null test keeps a null button from matching a help or close pointer that is itself null.
    if (button && button == help) {
        std::uint16_t topic = window->GetHelpTopic();
        // The topic is a local passed by address, so it is valid only during this call.
        if (root) root->HandleMessage(HUDREQ_HELP, sizeof topic, &topic);
        return;
    }
    if (button && button == close) {
        // The close button toggles. The window is restacked on its open side: sent back before
        // Close, brought forward after Open.
        if (window->IsOpen()) {
            if (root) root->SendToBack(window);
            window->Close();
        } else {
            window->Open();
            if (root) root->BringToFront(window);
        }
        return;
    }
    // The qualified name skips virtual dispatch; a virtual call would reach the window's own
    // OnButtonClick, which leads back here without end.
    window->IFACEPOPUPWINDOW::OnButtonClick(button);
}

}  // namespace

// ---- skin references

kvBitmap* IFACESKINREF::Take(std::uint16_t id, std::uint16_t group) {
    // Must come before the counted ids are overwritten, since they are what gives the old
    // reference back.
    Release();
    TEXTURERSCMGR* textures = ifaceplainwindow_Textures();
    if (!textures) return nullptr;
    bitmap = static_cast<kvBitmap*>(textures->GetRef(id, group));
    if (!bitmap) return nullptr;
    // An id the manager does not know is served, and counted, as id 0 of the group.
    countedId = textures->HasEntry(id, group) ? id : 0;
    countedGroup = group;
    return bitmap;
}

// Uses the ids that Take stored, not those asked for: if 921 was unknown, 0 was counted and 0 is
// released.
void IFACESKINREF::Release() {
    if (!bitmap) return;
    // With the manager gone there is nothing to give back to, but the pointer is still cleared, so
    // a second Release does nothing.
    if (TEXTURERSCMGR* textures = ifaceplainwindow_Textures()) textures->ReleaseRef(countedId, countedGroup);
    bitmap = nullptr;
}

const char* GetPlainWindowTitle(std::uint16_t id, std::uint16_t group) {
    if (id == IFACEPLAINWINDOW::NoTitle || group == IFACEPLAINWINDOW::NoTitle) return ifaceplainwindow_NoTitleText;
    HOSTCONTEXT* context = GetIFACEContext();
    const char* text = context && context->texts ? context->texts->GetText(id, group) : nullptr;
    // Never null, so the title can go to DrawText unchecked.
    return text ? text : "";
}

// ---- plain window

IFACEPLAINWINDOW::IFACEPLAINWINDOW(IFACEOBJECT* parent, std::int32_t rows, const char* windowName)
    : IFACEPOPUPWINDOW(parent, nullptr, windowName), extraRows(rows) {
    IFACEPOPUPWINDOW::SetPosition(100, 120);
    // Sized before the buttons are made, because their places come from width: help at 417 - 28 =
    // 389, close at 403. Two extra rows give a height of 365 + 64 = 429.
    SetSize(Width, BaseHeight + StripHeight * extraRows);
    AddChild(ifaceplainwindow_Header(this, 328, 13));
    // The window goes in twice, as parent and as scroll model. With two extra rows the bar's
    // bottom is 320 + 64 = 384.
    scrollBar = ifaceplainwindow_ScrollBar(this, this, 320 + StripHeight * extraRows);
    AddChild(scrollBar);
    plainHelpButton = MakeIFACECaptionButton(this, this, width - 28, 0, "?", HelpTooltip, true);
    AddChild(plainHelpButton);
    SetHelpButton(plainHelpButton);
    plainCloseButton = MakeIFACECaptionButton(this, this, width - 14, 0, "X", CloseTooltip, true);
    AddChild(plainCloseButton);
    SetCloseButton(plainCloseButton);
}

IFACEPLAINWINDOW::~IFACEPLAINWINDOW() {
    // Needed here: the background member gives its reference back before the base destructor runs,
    // which would leave the parts pointing at a released skin until then.
    ClearDrawParts();
    background.Release();
    IFACEPOPUPWINDOW::Close();
}

bool IFACEPLAINWINDOW::Draw(float time) {
    // Outside cursor mode an open window stays open but unseen, and that counts as success.
    if (!ifaceplainwindow_InCursorMode()) return true;
    const bool drawn = IFACEWINDOW::Draw(time);
    if (visible && open) ifaceplainwindow_DrawTitle(*this, titleId, titleGroup);
    return drawn;
}

bool IFACEPLAINWINDOW::Open() {
    // Clears what an earlier Open built, so opening twice does not stack a second set of parts.
    Close();
    // Without a skin the window still opens, only with no background.
    if (kvBitmap* skin = background.Take(SkinId, SkinGroup)) {
        if (extraRows <= 0) {
            AppendBitmapPart(skin, RECT{0, 0, Width, BaseHeight}, 0, 0, Width, BaseHeight);
        } else {
            // The pieces lie end to end. With two extra rows the top covers 0..65, the strips
            // start at 65 and 97, and the last piece runs from 129 to 429, the height set in the
            // constructor.
            AppendBitmapPart(skin, RECT{0, 0, Width, 65}, 0, 0, Width, 65);
            for (std::int32_t i = 0; i < extraRows; ++i)
                AppendBitmapPart(skin, RECT{0, 65, Width, 97}, 0, 65 + StripHeight * i, Width, StripHeight);
            AppendBitmapPart(skin, RECT{0, 65, Width, 300}, 0, 65 + StripHeight * extraRows, Width, 300);
        }
    }
    return IFACEPOPUPWINDOW::Open();
}

bool IFACEPLAINWINDOW::Close() {
    ClearDrawParts();
    background.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACEPLAINWINDOW::OnButtonClick(IFACEOBJECT* button) {
    ifaceplainwindow_Click(this, button, plainHelpButton, plainCloseButton);
}

// ---- small plain window

IFACESMALLPLAINWINDOW::IFACESMALLPLAINWINDOW(IFACEOBJECT* parent, const char* windowName)
    : IFACEPOPUPWINDOW(parent, nullptr, windowName) {
    SetSize(Width, Height);
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - Width) / 2, (ScreenHeight - Height) / 2);
    AddChild(ifaceplainwindow_Header(this, 328, 13));
    scrollBar = ifaceplainwindow_ScrollBar(this, this, 133);
    AddChild(scrollBar);
    plainHelpButton = MakeIFACECaptionButton(this, this, width - 58, -1, "?", IFACEPLAINWINDOW::HelpTooltip, true);
    // The node is kept so the destructor can reach the button even when it is no longer in the
    // child list.
    helpButtonNode = AddChild(plainHelpButton);
    SetHelpButton(plainHelpButton);
    plainCloseButton = MakeIFACECaptionButton(this, this, width - 44, -1, "X", IFACEPLAINWINDOW::CloseTooltip, true);
    AddChild(plainCloseButton);
    SetCloseButton(plainCloseButton);
}

IFACESMALLPLAINWINDOW::~IFACESMALLPLAINWINDOW() {
    // The node owns the button wherever it is now; deleting the node unlinks it.
    if (helpButtonNode) {
        // The button is freed while its node still exists; once the node is unlinked, no later
        // walk over the children can meet the button again.
        helpButtonNode->ReleaseData();
        delete helpButtonNode;
        helpButtonNode = nullptr;
    }
    plainHelpButton = nullptr;
    // The popup base was given this pointer in the constructor, so it is cleared before the base's
    // Close and destructor run.
    SetHelpButton(nullptr);
    ClearDrawParts();
    background.Release();
    IFACEPOPUPWINDOW::Close();
}

bool IFACESMALLPLAINWINDOW::Draw(float time) {
    if (!ifaceplainwindow_InCursorMode()) return true;
    const bool drawn = IFACEWINDOW::Draw(time);
    if (visible && open) ifaceplainwindow_DrawTitle(*this, titleId, titleGroup);
    return drawn;
}

bool IFACESMALLPLAINWINDOW::Open() {
    Close();
    // Shares skin 921 with the tall window but takes rows 368..512, below the 365 rows of that
    // window's base height.
    if (kvBitmap* skin = background.Take(SkinId, SkinGroup))
        AppendBitmapPart(skin, RECT{0, SkinTop, Width, SkinTop + Height}, 0, 0, Width, Height);
    return IFACEPOPUPWINDOW::Open();
}

bool IFACESMALLPLAINWINDOW::Close() {
    ClearDrawParts();
    background.Release();
    return IFACEPOPUPWINDOW::Close();
}

void IFACESMALLPLAINWINDOW::OnButtonClick(IFACEOBJECT* button) {
    ifaceplainwindow_Click(this, button, plainHelpButton, plainCloseButton);
}

// ---- small dialog window

IFACESMALLDIALOGWINDOW::IFACESMALLDIALOGWINDOW(IFACEOBJECT* parent, const char* windowName)
    : IFACEPOPUPWINDOW(parent, nullptr, windowName) {
    // This class has no Draw of its own, so the plain windows' cursor-mode test and title are not
    // applied here.
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - Width) / 2, (ScreenHeight - Height) / 2);
    SetSize(Width, Height);
    AddChild(ifaceplainwindow_Header(this, 174, 16));
}

IFACESMALLDIALOGWINDOW::~IFACESMALLDIALOGWINDOW() {
    ClearDrawParts();
    background.Release();
    IFACEPOPUPWINDOW::Close();
}

bool IFACESMALLDIALOGWINDOW::Open() {
    Close();
    // Rows 98..169 are 71 high, the same as Height, so the box is drawn at the skin's own size.
    if (kvBitmap* skin = background.Take(SkinId, SkinGroup))
        AppendBitmapPart(skin, RECT{0, 98, Width, 169}, 0, 0, Width, Height);
    return IFACEPOPUPWINDOW::Open();
}

bool IFACESMALLDIALOGWINDOW::Close() {
    // Parts go first, as they hold the bare bitmap pointer that Release gives up.
    ClearDrawParts();
    background.Release();
    return IFACEPOPUPWINDOW::Close();
}
