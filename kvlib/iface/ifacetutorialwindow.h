// The tutorial tip window: tips from the texts that scripts ask to show, page by page,
// each shown once per character on a client (up to 64 remembered in the layout section).
// Tip markup names the key bound to an action and plays sounds; the HUD root draws the
// window itself in play and turns the page on a left-button release.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "iface/ifaceplainwindow.h"

class IFACETEXTBOX;
class IFACETEXTBUFFER;

class IFACETUTORIALWINDOW : public IFACESMALLPLAINWINDOW {
public:
    static constexpr std::int32_t ArenaSize = 1024;
    static constexpr std::int32_t SeenTips = 64;
    static constexpr std::size_t MaxPage = 2047;
    // Shorter than this: an action or sound name of the markup.
    static constexpr std::size_t MaxMarkupName = 32;
    static constexpr std::uint16_t TipSound = 16;
    static constexpr std::uint16_t TipSoundGroup = 1;
    static constexpr std::uint16_t MorePagesText = 17;
    static constexpr std::uint16_t LastPageText = 18;

    IFACETUTORIALWINDOW();
    ~IFACETUTORIALWINDOW() override;

    // Queues the tip's pages before those still waiting and opens the window; nothing for
    // a text the texts lack or a tip already seen on this client.
    void AddTip(std::uint16_t textId, std::uint16_t group);
    // Drops the shown page; the last one closes the window.
    void NextPage();
    std::int32_t GetPageCount() const { return static_cast<std::int32_t>(pages.size()); }
    const std::list<std::string>& GetPages() const { return pages; }
    std::int32_t GetSeenTip(std::int32_t i) const { return i >= 0 && i < SeenTips ? seenTips[i] : 0; }

    // The first page, its page line and the blinking count of the pages still to come.
    bool Draw(float time) override;
    bool Open() override;
    bool Close() override;
    void SaveLayoutIni(const char* file, bool keep) override;
    bool LoadLayoutIni(const char* file) override;

    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }
    // How often a page went into the text buffer: once for each page shown.
    std::int32_t GetPageAdds() const { return pageAdds; }

private:
    void AddPages(const char* text);
    void PlaySound(std::uint16_t index, std::uint16_t group) const;

    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;  // the first child
    std::list<std::string> pages;     // the first is shown
    std::int32_t seenTips[SeenTips] = {};
    // The buffer holds the first page until the front of the queue changes.
    bool pageInBuffer = false;
    std::int32_t pageAdds = 0;
};
