// The help window: the help page of a topic (its heading and body from the help texts),
// opened by any window's help button through the HUD root. Its scroll bar scrolls the
// page's text box.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"

class IFACETEXTBOX;
class IFACETEXTBUFFER;

class IFACEHELPTEXTWINDOW : public IFACESMALLPLAINWINDOW {
public:
    static constexpr std::int32_t ArenaSize = 4096;
    static constexpr std::uint16_t HelpGroup = 8;
    static constexpr std::uint16_t NoBodyText = 1;

    IFACEHELPTEXTWINDOW();
    ~IFACEHELPTEXTWINDOW() override;

    using IFACEPOPUPWINDOW::SetPosition;
    // The scroll model is the text box's.
    void SetPosition(float position) override;
    float GetPosition() override;
    void SetVisibleFraction(float fraction) override;
    float GetVisibleFraction() override;

    // In every HUD mode, without a title.
    bool Draw(float time) override;
    // Opens the window on the topic's heading and body, in front.
    bool ShowTopic(std::uint16_t topic);

    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }

private:
    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;  // a child
};
