/*
 * Shows tutorial tips as a queue of pages in a popup window. AddTip looks up a text it has not
 * recorded as seen, AddPages resolves its markup and splits it into pages, Draw puts the front
 * page into the text buffer, and NextPage drops that page and closes the window after the last
 * one. The flag pageInBuffer ties these together: whatever changes the front page has to reset it,
 * or the old text stays on screen. The seen tips are saved and loaded with the window layout.
 */
#include "iface/ifacetutorialwindow.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/list.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "platform/win32/profile.h"

namespace {

constexpr std::uint16_t ifacetutorial_GuiGroup = 3;
constexpr const char ifacetutorial_Action[] = "%ACTION(";
constexpr const char ifacetutorial_Sound[] = "%SOUND(";

bool ifacetutorial_Starts(const char* at, const char* keyword) {
    // Ignores case. The comparison ends at a terminator, so a text that breaks off inside the
    // keyword simply does not match.
    return strncasecmp(at, keyword, std::strlen(keyword)) == 0;
}

// The length of the markup's name up to its ")", or -1 without one or when it is too long.
std::int32_t ifacetutorial_Name(const char* at) {
    const char* close = std::strchr(at, ')');
    if (!close) return -1;
    const auto length = static_cast<std::size_t>(close - at);
    // The length leaves out the ")", which is why callers step on by length + 1. An empty name is
    // accepted with length 0.
    return length < IFACETUTORIALWINDOW::MaxMarkupName ? static_cast<std::int32_t>(length) : -1;
}

void ifacetutorial_DrawText(FONTBITMAP* glyphs, const char* text, float x, float y) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->SetColor(colors ? colors->DarkText.Packed() : 0xFF404040u);
    glyphs->DrawText(text, x, y, 1.0f, nullptr);
    glyphs->End();
}

}  // namespace

IFACETUTORIALWINDOW::IFACETUTORIALWINDOW() : IFACESMALLPLAINWINDOW(nullptr, "tutorial") {
    // Centred across the screen, with the bottom edge at half the screen height.
    IFACEPOPUPWINDOW::SetPosition((ScreenWidth - Width) / 2, ScreenHeight / 2 - Height);
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), GetBASEIFACE(), ArenaSize);
    const RECT textRect{18, 22, 375, 125};
    textBox = new IFACETEXTBOX(this, &textRect, textBuffer, nullptr, 1);
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    textBox->SetFont(font);
    auto* node = new LIST();
    // The text box is handed to the child list as owned data, while the text buffer stays with
    // this window, whose destructor deletes it.
    node->SetOwnedData(textBox);
    children->InsertAfter(node);
    // The wrap width is that of the text box, 375 - 18 = 357, and is set before any page is added.
    if (font && font->GetBitmap()) textBuffer->WrapLines(font->GetBitmap(), textRect.right - textRect.left);
}

IFACETUTORIALWINDOW::~IFACETUTORIALWINDOW() {
    pages.clear();
    IFACESMALLPLAINWINDOW::Close();
    delete textBuffer;
}

void IFACETUTORIALWINDOW::PlaySound(std::uint16_t index, std::uint16_t group) const {
    HOSTCONTEXT* context = GetIFACEContext();
    if (!context || !context->soundManager || !context->engineManager) return;
    const std::uint32_t id = SOUNDRSCMGR::SoundId(context->soundManager->Peek(index, group));
    if (id != 0) context->engineManager->PlaySound(id, false, 1.0f, 0.0f, 1.0f);
}

void IFACETUTORIALWINDOW::AddTip(std::uint16_t textId, std::uint16_t group) {
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!texts || !texts->HasEntry(textId, group)) return;
    // Group and text id share one number: group 2 with text 5 gives 131077. The value 0 marks a
    // free slot in seenTips.
    const std::int32_t key = static_cast<std::int32_t>(group) * 65536 + textId;
    for (std::int32_t seen : seenTips)
        if (seen == key) return;
    // Only a client remembers tips. Once no slot is free, a new tip is still shown but not
    // recorded, so it can appear again.
    if (context->isClient) {
        for (std::int32_t& seen : seenTips) {
            if (seen != 0) continue;
            seen = key;
            break;
        }
    }
    const char* text = texts->GetText(textId, group);
    PlaySound(TipSound, TipSoundGroup);
    AddPages(text ? text : "");
    // The pages must be in place first, since Draw closes a window that has none. A window already
    // open is left alone, because Open would close it before opening it again.
    if (!open) Open();
}

// With pages x and y waiting, the text "a\nb" makes the queue a, b, x, y. The insertion point is
// used again after each insert, so the container must keep iterators valid through inserts, as
// std::list does.
void IFACETUTORIALWINDOW::AddPages(const char* text) {
    HOSTCONTEXT* context = GetIFACEContext();
    // New pages go before those still waiting, in their own order.
    auto insertAt = pages.begin();
    std::string page;
    page.reserve(MaxPage);
    const auto finish = [&] {
        // Breaks in a row, or at either end of the text, make no empty page.
        if (page.empty()) return;
        // True only for the first new page, the one that becomes the front; later ones go behind
        // it and leave the shown page as it is.
        if (insertAt == pages.begin()) pageInBuffer = false;
        pages.insert(insertAt, page);
        page.clear();
    };
    const char* at = text;
    while (*at) {
        const char c = *at;
        if (c == '\n' || (c == '\\' && at[1] == 'n')) {
            finish();
            at += c == '\n' ? 1 : 2;
            continue;
        }
        if (c == '\\' && at[1] == 'r') {
            // The page receives a backslash and an "n" as two characters, both or neither, so the
            // limit cannot split the pair. This text is not scanned again and starts no new page.
            if (page.size() + 2 <= MaxPage) page += "\\n";
            at += 2;
            continue;
        }
        if (c == '%' && ifacetutorial_Starts(at, ifacetutorial_Action)) {
            const char* name = at + sizeof ifacetutorial_Action - 1;
            const std::int32_t length = ifacetutorial_Name(name);
            if (length < 0) {
                // Without a usable name only the keyword is skipped; what follows it is read as
                // ordinary text.
                at = name;
                continue;
            }
            const std::string action(name, static_cast<std::size_t>(length));
            const char* keys = GetActionKeyName(GetActionIdByName(action.c_str()));
            const std::size_t k = keys ? std::strlen(keys) : 0;
            // The key name goes in whole or not at all, so a nearly full page never shows part of
            // one.
            if (page.size() + k < MaxPage) page.append(keys ? keys : "", k);
            at = name + length + 1;
            continue;
        }
        // The sound plays while the text is being split, not when its page comes up, and the
        // markup leaves nothing in the page. "%SOUND(12,3)" asks for index 12 of group 3.
        if (c == '%' && ifacetutorial_Starts(at, ifacetutorial_Sound)) {
            const char* name = at + sizeof ifacetutorial_Sound - 1;
            const std::int32_t length = ifacetutorial_Name(name);
            if (length < 0) {
                at = name;
                continue;
            }
            const std::string numbers(name, static_cast<std::size_t>(length));
            int index = 0, group = 0;
            // The manager answers an index it does not hold with its fallback sound: only
            // entries the tables hold are played.
            if (std::sscanf(numbers.c_str(), "%d,%d", &index, &group) == 2 && index >= 0 && index <= 0xFFFF &&
                group >= 0 && group <= 0xFFFF && context && context->soundManager &&
                context->soundManager->HasEntry(static_cast<WORD>(index), static_cast<WORD>(group)))
                PlaySound(static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(group));
            at = name + length + 1;
            continue;
        }
        // Characters beyond MaxPage are dropped until the next page break.
        if (page.size() < MaxPage) page += c;
        ++at;
    }
    // The last page usually has no break after it and would be lost without this call.
    finish();
}

void IFACETUTORIALWINDOW::NextPage() {
    if (!pages.empty()) {
        pages.pop_front();
        pageInBuffer = false;
    }
    if (pages.empty()) Close();
}

bool IFACETUTORIALWINDOW::Draw(float time) {
    if (!open) return true;
    if (pages.empty()) {
        Close();
        return true;
    }
    // The page goes into the buffer once, where its cut keeps the arena sound.
    if (!pageInBuffer) {
        // Emptied first so that the buffer holds the front page alone.
        textBuffer->Clear();
        textBuffer->AddText(pages.front().c_str(), 0);
        pageInBuffer = true;
        ++pageAdds;
    }
    const bool drawn = IFACEWINDOW::Draw(time);
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    if (!glyphs || !glyphs->Attached) return drawn;
    const std::size_t n = pages.size();
    HOSTCONTEXT* context = GetIFACEContext();
    const char* line = context && context->texts
                           ? context->texts->GetText(n > 1 ? MorePagesText : LastPageText, ifacetutorial_GuiGroup)
                           : nullptr;
    if (line) ifacetutorial_DrawText(glyphs, line, static_cast<float>(x + 162), static_cast<float>(y + 128));
    // Shown while trunc(2 x time) is odd, as from 0.5 up to 1.0. Three pages give "2 >>", the
    // number still to come after this one, and the text ends at x + 360 whatever its width.
    if (n > 1 && static_cast<std::int32_t>(time * 2.0f) % 2 != 0) {
        char count[8];
        std::snprintf(count, sizeof count, "%d >>", static_cast<int>(n - 1));
        const std::int32_t w = glyphs->GetTextWidth(count, 1.0f);
        ifacetutorial_DrawText(glyphs, count, static_cast<float>(x + 360 - w), static_cast<float>(y + 128));
    }
    return drawn;
}

bool IFACETUTORIALWINDOW::Open() {
    Close();
    return IFACESMALLPLAINWINDOW::Open();
}

// Closing drops no pages: those still waiting are shown after the next Open.
bool IFACETUTORIALWINDOW::Close() { return IFACESMALLPLAINWINDOW::Close(); }

void IFACETUTORIALWINDOW::SaveLayoutIni(const char* file, bool keep) {
    IFACEWINDOW::SaveLayoutIni(file, keep);
    for (std::int32_t i = 0; i < SeenTips; ++i) {
        // Free slots are not written. A used one keeps its slot number in the key, such as
        // Tip0=131077, in the section named after the window.
        if (seenTips[i] == 0) continue;
        char key[16], value[16];
        std::snprintf(key, sizeof key, "Tip%d", i);
        std::snprintf(value, sizeof value, "%i", seenTips[i]);
        WritePrivateProfileStringA(name.c_str(), key, value, file);
    }
}

bool IFACETUTORIALWINDOW::LoadLayoutIni(const char* file) {
    if (!IFACEWINDOW::LoadLayoutIni(file)) return false;
    for (std::int32_t i = 0; i < SeenTips; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Tip%d", i);
        const auto value = static_cast<std::int32_t>(GetPrivateProfileIntA(name.c_str(), key, 0, file));
        // A missing entry reads as 0 and leaves the slot as it is, so loading does not erase tips
        // already seen in this run.
        if (value != 0) seenTips[i] = value;
    }
    return true;
}
