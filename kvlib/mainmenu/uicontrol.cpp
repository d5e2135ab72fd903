/*
 * Supplies the neutral behaviour that controls inherit: the focus, key and step operations do
 * nothing or answer false, and a derived control overrides those it takes part in. The setters
 * return the control itself so that calls can be chained. Clicks and mouse queries go through the
 * shell, images and origin shifts through the catalogue, and each of these tolerates the missing
 * pointer.
 */
#include "mainmenu/uicontrol.h"

#include <cstring>

#include "host/frametick.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"

CUIControl::CUIControl(CUIGfxCatalogue* catalogue) : catalogue(catalogue), stepTime(GetTimeMs()) {}

CUIControl::~CUIControl() { delete[] hint; }

CUIControl* CUIControl::SetEnabled(bool) { return this; }

bool CUIControl::HitTest(std::int32_t x, std::int32_t y) {
    return hitX0 <= x && x < hitX1 && hitY0 <= y && y < hitY1;
}

void CUIControl::SetFocus(bool) {}
bool CUIControl::CanFocus() { return false; }
bool CUIControl::HasFocus() { return false; }
void CUIControl::OnChar(char) {}
bool CUIControl::IsClickable() { return false; }

void CUIControl::OnClick() {
    if (name && shell) shell->DoAction(name);
}

bool CUIControl::TakesUpDown() { return false; }
bool CUIControl::IsUpDownFallback() { return false; }
bool CUIControl::IsLeftRightFallback() { return false; }
bool CUIControl::TakesLeftRight() { return false; }
void CUIControl::Step(std::int32_t, bool, bool) {}
void CUIControl::SetColour(UICOLOUR) {}
void CUIControl::Activate(std::int32_t) {}

CUIControl* CUIControl::AddFocusListener(CUIControl* listener) {
    if (listener) focusListeners.push_back(listener);
    return this;
}

std::int32_t CUIControl::GetValue() { return -1; }
void CUIControl::SetValue(std::int32_t) {}
void CUIControl::Draw(float) {}

CUIControl* CUIControl::SetImageFlag(std::uint8_t flag) {
    imageFlag = flag;
    return this;
}

const char* CUIControl::GetHint() { return hint ? hint : ""; }

// A null argument keeps the present hint, while a pointer to a null text removes it. The text must
// come from new[], as UICopyText makes it, because the destructor frees it with delete[].
CUIControl* CUIControl::SetHint(char** text) {
    if (!text) return this;
    delete[] hint;
    hint = *text;
    *text = nullptr;
    return this;
}

CUIControl* CUIControl::SetFocusUnderline(std::uint8_t underline) {
    focusUnderline = underline;
    return this;
}

CUIControl* CUIControl::AlignLeft() {
    alignment = 0;
    return this;
}

CUIControl* CUIControl::AlignCenter() {
    alignment = 1;
    centred = 1;
    return this;
}

CUIControl* CUIControl::AlignRight() {
    alignment = 2;
    return this;
}

CUIControl* CUIControl::AnchorRight() { return this; }

// Expects coordinates without the origin. Passing members that a constructor has already shifted
// would add the origin twice.
CUIControl* CUIControl::SetHitRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    if (catalogue) {
        catalogue->ApplyOrigin(&x0, &y0);
        catalogue->ApplyOrigin(&x1, &y1);
    }
    hitX0 = x0;
    hitY0 = y0;
    hitX1 = x1;
    hitY1 = y1;
    return this;
}

void CUIControl::GetMouseState(float* x, float* y, std::int32_t* buttons) {
    float mouseX = 0, mouseY = 0;
    std::int32_t bits = 0;
    if (shell) shell->GetMouseState(&mouseX, &mouseY, &bits);
    if (x) *x = mouseX;
    if (y) *y = mouseY;
    if (buttons) *buttons = bits;
}

void CUIControl::NotifyFocusListeners() {
    const UIColour& colour = HasFocus() ? UIFocusColour : UINoFocusColour;
    // Listeners receive a pointer into one of two global colours. The base SetColour ignores it,
    // so a listener reacts only if its class overrides that method.
    for (CUIControl* listener : focusListeners) listener->SetColour(colour.Get());
}

// The flag is state of the catalogue, not of the control, so it goes back to 1 before anything
// else draws through the same catalogue.
void CUIControl::DrawImage(std::int32_t image, std::int32_t x, std::int32_t y, std::uint8_t flag) {
    if (!catalogue) return;
    catalogue->SetImageFlag(flag);
    catalogue->DrawImage(image, x, y);
    catalogue->SetImageFlag(1);
}

char* UICopyText(const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
