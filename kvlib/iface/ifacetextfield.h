// The one-line entry field: it owns an edit line, takes the keyboard focus when clicked
// (the console then types into its line), and reports the entered and changed text to
// its listener. A button with the field as its notifier commits the field when clicked.
#pragma once

#include <cstdint>
#include <memory>

#include "iface/ifacecontrol.h"
#include "iface/ifacetextline.h"

class IFACEFont;
class IFACETEXTFIELD;

// Told when a field gains (1) or loses (0) the focus.
class IFACETEXTFIELDNOTIFIER {
public:
    virtual ~IFACETEXTFIELDNOTIFIER() = default;
    virtual void OnFocusChanged(IFACETEXTFIELD* field, BYTE gained) = 0;
};

class IFACETEXTFIELD : public IFACECONTROL, public IFACETEXTLINERECEIVER, public IFACEBUTTONNOTIFIER {
public:
    static constexpr std::int32_t AlignLeft = 1;
    static constexpr std::int32_t AlignRight = 2;

    // Neither the listener nor the notifier is owned; both may be null. The font is the
    // current GUI font.
    IFACETEXTFIELD(IFACEOBJECT* window, const RECT* rect, BYTE numeric, IFACETEXTFIELDLISTENER* listener,
                   IFACETEXTFIELDNOTIFIER* notifier);
    // Gives the console its chat line back when the field's line is the current one.
    ~IFACETEXTFIELD() override;

    using IFACECONTROL::OnClick;
    using IFACECONTROL::OnDoubleClick;
    using IFACECONTROL::OnHover;
    using IFACETEXTLINERECEIVER::OnTextChanged;

    // Takes the focus and the console's typing, unless it has the text focus already.
    bool OnRelease(std::int32_t x, std::int32_t y) override;
    void KillFocus() override;
    bool Draw(float time) override;

    // Enter: the focus goes first, then the listener hears the text.
    void OnLine(const char* text, std::int32_t length) override;
    void OnTextChanged(const char* text, std::int32_t length) override;
    // A committing button's click: as Enter in the field.
    void OnClick() override;

    const char* GetText() const { return line.GetText(); }
    // Ignored while the field has the text focus, for null and for the current text;
    // otherwise typed in afresh, so the numeric filter and the length limit apply and the
    // listener hears each character.
    void SetText(const char* text);
    void SetAlignment(std::int32_t to) { alignment = to; }
    IFACETEXTLINE& GetEditLine() { return line; }
    const std::shared_ptr<IFACEFont>& GetFont() const { return font; }

private:
    IFACETEXTLINE line;
    IFACETEXTFIELDLISTENER* listener;
    IFACETEXTFIELDNOTIFIER* notifier;
    std::shared_ptr<IFACEFont> font;
    std::int32_t alignment = AlignLeft;
};
