// A start-menu shell for the controls' tests: the cursor and buttons are set by the
// test, the actions the controls send are written down, and adopted controls are owned
// (deleted with the shell) as the menu's shell owns its page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mainmenu/uicontrol.h"
#include "mainmenu/uishell.h"

namespace testsupport {

class FakeShell : public CUIShell {
public:
    void GetMouseState(float* x, float* y, std::int32_t* buttons) override {
        *x = cursorX;
        *y = cursorY;
        *buttons = waitingForKey ? 0 : buttonBits;
    }
    void DoAction(const char* action) override { actions.emplace_back(action ? action : ""); }

    // Sets the control's shell and keeps it; returns it for chaining.
    template <class Control>
    Control* Adopt(Control* control) {
        control->SetShell(this);
        controls.emplace_back(control);
        return control;
    }
    void Move(float x, float y) { cursorX = x; cursorY = y; }
    // Every adopted control drawn with dt, in the order adopted.
    void DrawAll(float dt) {
        for (auto& control : controls) control->Draw(dt);
    }

    float cursorX = 0, cursorY = 0;
    std::int32_t buttonBits = 0;  // bit 0 primary, bit 1 secondary
    bool waitingForKey = false;
    std::vector<std::string> actions;
    std::vector<std::unique_ptr<CUIControl>> controls;
};

}  // namespace testsupport
