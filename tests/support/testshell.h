// The start-menu shell with no page built, for the controls' tests: the test moves the
// cursor and sets the buttons, the actions the controls send are written down, and
// adopted controls belong to the shell as a page's controls do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mainmenu/uicontrol.h"
#include "mainmenu/uishell.h"

namespace testsupport {

class TestShell : public CUIShell {
public:
    TestShell() : CUIShell(BareTag{}) {}

    void DoAction(const char* action) override { actions.emplace_back(action ? action : ""); }

    template <class Control>
    Control* Adopt(Control* control) {
        AddControl(control);
        return control;
    }
    void Move(float x, float y) { cursorX = x; cursorY = y; }
    // Bit 0 primary, bit 1 secondary.
    void SetButtons(std::int32_t bits) {
        buttonA = (bits & 1) ? 128.0f : 0.0f;
        buttonB = (bits & 2) ? 128.0f : 0.0f;
    }
    std::int32_t Buttons() const { return (buttonA >= 128.0f ? 1 : 0) | (buttonB >= 128.0f ? 2 : 0); }
    // Every adopted control drawn with dt, in the order adopted.
    void DrawAll(float dt) {
        for (auto& control : controls) control->Draw(dt);
    }

    std::vector<std::string> actions;
};

}  // namespace testsupport
