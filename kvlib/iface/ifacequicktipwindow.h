// The quick tip window: numbered tips from the help texts, stepped through by its next
// button, and the player's choice whether to see them, kept in bit 16 of the window's
// stored state so that it survives in the layout file.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"

class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACETEXTBUTTON;

class IFACEQUICKTIPWINDOW : public IFACEPLAINWINDOW {
public:
    static constexpr std::int32_t ArenaSize = 4096;
    static constexpr std::uint16_t HelpGroup = 8;
    static constexpr std::int32_t FirstTip = 4000;
    static constexpr std::uint32_t StateHideTips = 0x10000u;
    static constexpr std::uint16_t NextText = 223;
    static constexpr std::uint16_t CloseText = 224;
    static constexpr std::uint16_t ShowTipsText = 227;
    static constexpr std::uint16_t HideTipsText = 228;

    IFACEQUICKTIPWINDOW();
    ~IFACEQUICKTIPWINDOW() override;

    // In every HUD mode, without a title.
    bool Draw(float time) override;
    void StoreOpenState(bool keep) override;
    void ApplyOpenState() override;
    void OnButtonClick(IFACEOBJECT* button) override;

    // Opens the window on tip n (tip 0 when the texts lack it), in front; true.
    bool Show(std::int32_t n);
    // Tip n into the text, or tip 0 when the texts lack it.
    void ShowTip(std::int32_t n);

    std::int32_t GetCurrentTip() const { return currentTip; }
    bool ShowsTips() const { return showTips != 0; }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }
    IFACETEXTBUTTON* GetNextButton() const { return nextButton; }
    IFACETEXTBUTTON* GetShowTipsButton() const { return showTipsButton; }

private:
    void UpdateShowTipsCaption();

    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;            // a child
    std::int32_t currentTip = -1;
    IFACETEXTBUTTON* nextButton = nullptr;      // a child
    BYTE showTips = 1;
    IFACETEXTBUTTON* showTipsButton = nullptr;  // a child
};
