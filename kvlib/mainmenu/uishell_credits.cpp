// The credits page's text that types and erases itself, and the credits music.
#include "mainmenu/uishell_credits.h"

#include <cstdio>
#include <cstring>

#include "definitions/soundrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "mainmenu/mainmenudef.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "platform/win32/profile.h"

// The index is the category number used by CreditsShowingTime, CreditsNextCategory and
// creditsCategories, so a change of order here has to be made there too. The first two letters of
// the title key also begin every other key of the section.
const CreditsSection CreditsSections[CreditsCategoryCount] = {
    {"MANAGEMENT", "MA000"}, {"CODING", "CO000"},     {"VISUALS", "VS000"},    {"WORLDART", "WA000"},
    {"SOUNDS", "SD000"},     {"CONTENT", "CT000"},    {"COMMUNITY", "CM000"},  {"GAMEMASTER", "GM000"},
    {"ORBISCO", "OR000"},    {"THANKS", "TH000"},     {"LINKS", "LI000"},
};

namespace {

// In the same unit as the dt passed in by the caller, like every time in this file.
constexpr float uishell_credits_LinePause = 0.1f;
constexpr int uishell_credits_MinBurst = 3;
constexpr std::uint16_t uishell_credits_TypingSound = 45;
constexpr std::uint16_t uishell_credits_TypingGroup = 1;
constexpr float uishell_credits_TypingVolume = 0.8f;
constexpr float uishell_credits_Depth = 1000.0f;

// The states of the credits page.
enum : int {
    uishell_credits_Start = 0,
    uishell_credits_Clear = 1,
    uishell_credits_First = 2,
    uishell_credits_Wait = 3,
    uishell_credits_Typing = 4,
    uishell_credits_Typed = 5,
    uishell_credits_Showing = 6,
    uishell_credits_Erasing = 7,
    uishell_credits_Last = 8,
    uishell_credits_End = 9,
};

// A missing key and an empty value look the same: the line becomes hidden, which the code below
// takes as the end of a list. The whole buffer is copied, so it must be at least as large as
// line.text.
void uishell_credits_Read(const char* section, const char* key, CreditsLine& line) {
    char text[CreditsTextSize] = {};
    GetPrivateProfileStringA(section, key, "", text, sizeof text, CreditsFile);
    text[CreditsTextSize - 1] = '\0';
    std::memcpy(line.text, text, sizeof line.text);
    line.present = text[0] != '\0' ? CreditsComplete : CreditsHidden;
}

std::size_t uishell_credits_Length(const CreditsLine& line) { return strnlen(line.text, CreditsTextSize - 1); }

// Up to n more characters of the source line; true when the line is complete.
bool uishell_credits_Append(CreditsLine& shown, const CreditsLine& source, int n) {
    // The shown text must be a beginning of the source, since only lengths are compared. With 3 of
    // 10 characters shown and n 5, the first call copies 5 and returns false, the next copies the
    // last 2 and returns true.
    shown.present = CreditsTyping;
    const std::size_t have = uishell_credits_Length(shown);
    const std::size_t want = uishell_credits_Length(source);
    std::size_t copy = want > have ? want - have : 0;
    if (copy > std::size_t(n)) copy = std::size_t(n);
    std::memcpy(shown.text + have, source.text + have, copy);
    shown.text[have + copy] = '\0';
    if (have + copy < want) return false;
    shown.present = CreditsComplete;
    return true;
}

// The characters of this step: at least 3, gathered over short frames; 0 while fewer.
int uishell_credits_Burst(CreditsCategory& display, float rate, float dt) {
    // A long frame gives its characters directly. Short ones are summed: at rate 40 and dt 0.03125
    // a frame is worth 1.25 characters, so two calls return 0 and the third, at 3.75, returns 3
    // and starts the sum again from zero.
    int n = int(rate * dt);
    if (n >= uishell_credits_MinBurst) return n;
    display.accumulator += dt;
    n = int(display.accumulator * rate);
    if (n < uishell_credits_MinBurst) return 0;
    display.accumulator = 0.0f;
    return n;
}

// Called once for each burst of characters. The volume is set every time, so a changed setting is
// heard at the next burst; without settings the engine's volume stays as it is.
void uishell_credits_TypingSoundOf(CUIShell* shell) {
    if (!shell || !shell->context) return;
    GENMGR* engine = shell->context->engineManager;
    if (!engine) return;
    if (shell->settings)
        engine->SetSoundVolume(shell->settings->soundOn != 0, uishell_credits_TypingVolume * shell->settings->soundVolume);
    SOUNDRSCMGR* sounds = shell->context->soundManager;
    if (!sounds) return;
    const std::uint32_t id = SOUNDRSCMGR::SoundId(sounds->Peek(uishell_credits_TypingSound, uishell_credits_TypingGroup));
    // Id 0 means there is no sound to play.
    if (id != 0) engine->PlaySound(id, false, 1.0f, 0.0f, 1.0f);
}

// Erased and hidden lines both count as not shown, which is how CreditsErase passes over lines it
// has finished.
bool uishell_credits_Shown(const CreditsLine& line) {
    return line.present == CreditsTyping || line.present == CreditsComplete;
}

// n characters off the line; an emptied line is erased.
void uishell_credits_Shorten(CreditsLine& line, int n) {
    // Signed, so that taking more than is left goes below zero instead of wrapping: 10 characters
    // less 3 leave 7, while 2 less 3 erase the line.
    const int length = int(uishell_credits_Length(line)) - n;
    if (length < 1) {
        line.text[0] = '\0';
        line.present = CreditsErased;
        return;
    }
    line.text[length] = '\0';
}

}  // namespace

// Fills a category from its section. With the title key CO000 the first group's title is read from
// CO100, the second's from CO200, and the third name of the second group from CO203.
void ReadCreditsCategory(CUIShell*, CreditsCategory* category, const char* section, const char* titleKey) {
    if (!category) return;
    *category = CreditsCategory{};
    // The category has already been emptied here, so a bad argument leaves it hidden rather than
    // with old text. Two letters are needed to form the keys.
    if (!section || !titleKey || std::strlen(titleKey) < 2) return;
    uishell_credits_Read(section, titleKey, category->title);
    for (int g = 1; g <= CreditsGroupCount; ++g) {
        CreditsGroup& group = category->groups[g - 1];
        char key[16];
        std::snprintf(key, sizeof key, "%c%c%d", titleKey[0], titleKey[1], 100 * g);
        uishell_credits_Read(section, key, group.title);
        for (int n = 1; n <= CreditsNameCount; ++n) {
            std::snprintf(key, sizeof key, "%c%c%d%02d", titleKey[0], titleKey[1], g, n);
            uishell_credits_Read(section, key, group.names[n - 1]);
        }
    }
}

// Types one step and returns true once the category is complete. The progress is kept in display:
// the title comes first, then each group's title and its names, and a call adds to one line at
// most. The source is only read.
bool CreditsTypeIn(CUIShell* shell, CreditsCategory* display, const CreditsCategory* source, float rate, float dt) {
    if (!display || !source || source->title.present == CreditsHidden) return true;
    // The pause uses the accumulator that also gathers characters, so it is cleared at the end;
    // otherwise the pause would count as typing time.
    if (display->lineDone) {
        display->accumulator += dt;
        if (display->accumulator <= uishell_credits_LinePause) return false;
        display->lineDone = 0;
        display->accumulator = 0.0f;
    }
    const int n = uishell_credits_Burst(*display, rate, dt);
    // No characters yet also means no sound, so the typing sound keeps pace with the text.
    if (n == 0) return false;
    uishell_credits_TypingSoundOf(shell);

    if (display->title.present != CreditsComplete) {
        if (uishell_credits_Append(display->title, source->title, n)) display->lineDone = 1;
        return false;
    }
    if (display->currentGroup < 0 || display->currentGroup >= CreditsGroupCount) return true;
    const CreditsGroup& from = source->groups[display->currentGroup];
    CreditsGroup& to = display->groups[display->currentGroup];
    // The first group without a title ends the category; groups after it are not typed.
    if (from.title.present == CreditsHidden) return true;
    if (to.title.present != CreditsComplete) {
        uishell_credits_Append(to.title, from.title, n);
        return false;
    }
    for (int i = display->currentName < 0 ? 0 : display->currentName; i < CreditsNameCount; ++i) {
        if (to.names[i].present == CreditsComplete) continue;
        // Names must follow each other without a gap, as the first missing one ends the group.
        if (from.names[i].present == CreditsHidden) break;
        if (uishell_credits_Append(to.names[i], from.names[i], n)) display->currentName = i + 1;
        return false;
    }
    // The group is over: a pause, then the next one.
    ++display->currentGroup;
    // The name index starts again for the next group, and lineDone makes the next call wait first.
    display->currentName = 0;
    display->lineDone = 1;
    return false;
}

// Takes the text back in reverse order, from the last name of the last group up to the title, one
// line in each call. Returns true when the title is gone, or at once when skip is set.
bool CreditsErase(CreditsCategory* display, float rate, float dt) {
    if (!display || display->skip) return true;
    const int n = uishell_credits_Burst(*display, rate, dt);
    if (n == 0) return false;
    for (int g = CreditsGroupCount - 1; g >= 0; --g) {
        CreditsGroup& group = display->groups[g];
        for (int i = CreditsNameCount - 1; i >= 0; --i) {
            if (!uishell_credits_Shown(group.names[i])) continue;
            uishell_credits_Shorten(group.names[i], n);
            return false;
        }
        if (uishell_credits_Shown(group.title)) {
            uishell_credits_Shorten(group.title, n);
            return false;
        }
    }
    // Done with the title; a category that never had one has nothing to wait for.
    if (uishell_credits_Shown(display->title)) uishell_credits_Shorten(display->title, n);
    // True already in the call that removes the title's last characters.
    return !uishell_credits_Shown(display->title);
}

float CreditsShowingTime(int category) {
    // The time covers typing as well as reading, because CreditsStep starts the clock when typing
    // begins.
    switch (category) {
        case 1:
        case 6: return 13.0f;
        case 2: return 16.0f;
        case 3: return 10.0f;
        case 5: return 15.0f;
        case 7: return 17.0f;
        default: return 12.0f;  // 0, 4, 8, 10
    }
}

int CreditsNextCategory(int category) {
    if (category < 0 || category >= CreditsCategoryCount - 1) return -1;
    const int next = category + 1;
    // The CreditsThanks category is read with the others but stepped over here, so it does not
    // appear in the sequence. -1 tells CreditsStep that the sequence is over.
    return next == CreditsThanks ? next + 1 : next;
}

// This also resets the current group, the current name and the accumulator, so typing starts again
// at the title.
void CUIShell::ClearCreditsText() { creditsDisplay = CreditsCategory{}; }

void CUIShell::ReadCredits() {
    for (int c = 0; c < CreditsCategoryCount; ++c)
        ReadCreditsCategory(this, &creditsCategories[c], CreditsSections[c].section, CreditsSections[c].titleKey);
}

void CUIShell::SwapMusic(const char* track) {
    GENMGR* engine = context ? context->engineManager : nullptr;
    // Only music that is playing is replaced; when nothing plays, the slot keeps its track and the
    // volume is left alone.
    if (!engine || !musicSlot || !*musicSlot || !engine->IsMusicPlaying(*musicSlot)) return;
    engine->StopMusic(*musicSlot);
    // The track is stopped before it is freed, and the slot is overwritten right after, so it does
    // not keep a freed track. Without an owner it ends up null.
    engine->FreeMusic(*musicSlot);
    *musicSlot = owner ? owner->LoadTrack(track) : nullptr;
    if (*musicSlot) engine->PlayMusic(*musicSlot);
    if (settings) engine->SetMusicVolume(settings->musicOn != 0, settings->musicVolume);
}

// Leaves the credits at any point of the sequence. Resetting the state makes the next visit begin
// at the first category, and the cleared text gives DrawCredits nothing to draw.
void CUIShell::LeaveCredits() {
    ClearCreditsText();
    if (settings && settings->musicOn && owner) SwapMusic(owner->GetMenuTrack());
    creditsTimer = 0.0f;
    creditsState = uishell_credits_Start;
    creditsCategory = 0;
}

// Runs one step of the sequence per call. Each category goes through waiting, typing, showing and
// erasing, then the next one waits; after the last, a pause leads to the end state, which returns
// to the earlier page.
void CUIShell::CreditsStep(float dt) {
    float& T = creditsTimer;
    // Checked on every call because the number is used as an index below.
    if (creditsCategory < 0 || creditsCategory >= CreditsCategoryCount) creditsCategory = 0;
    switch (creditsState) {
        case uishell_credits_Start: creditsState = uishell_credits_Clear; break;
        case uishell_credits_Clear:
            ClearCreditsText();
            T = 1.0f;
            creditsState = uishell_credits_First;
            creditsCategory = 0;
            break;
        case uishell_credits_First: creditsState = uishell_credits_Wait; break;
        case uishell_credits_Wait:
            if (T <= 0.0f) {
                // The clock is started before typing: of 12.0, a category that types for 5 stays
                // complete for about 7. If typing takes longer than the time given, erasing
                // follows almost at once.
                T = CreditsShowingTime(creditsCategory);
                ClearCreditsText();
                creditsState = uishell_credits_Typing;
            }
            break;
        case uishell_credits_Typing:
            if (CreditsTypeIn(this, &creditsDisplay, &creditsCategories[creditsCategory], CreditsTypeRate, dt))
                creditsState = uishell_credits_Typed;
            break;
        case uishell_credits_Typed: creditsState = uishell_credits_Showing; break;
        case uishell_credits_Showing:
            if (T <= 0.0f) creditsState = uishell_credits_Erasing;
            break;
        case uishell_credits_Erasing:
            if (CreditsErase(&creditsDisplay, CreditsEraseRate, dt)) {
                const int next = CreditsNextCategory(creditsCategory);
                if (next < 0) {
                    T = 3.0f;
                    creditsState = uishell_credits_Last;
                } else {
                    creditsCategory = next;
                    T = 1.0f;
                    creditsState = uishell_credits_Wait;
                }
            }
            break;
        case uishell_credits_Last:
            if (T <= 0.0f) creditsState = uishell_credits_End;
            break;
        case uishell_credits_End: {
            if (settings && settings->musicOn && owner) SwapMusic(owner->GetMenuTrack());
            const int page = PopPage();
            // With no page left to return to, the login page is shown.
            currentPage = page < 0 ? PageLogin : page;
            rebuildAtFrameEnd = 1;
            T = 0.0f;
            creditsState = uishell_credits_Start;
            creditsCategory = 0;
            break;
        }
        default:
            T = 0.0f;
            creditsState = uishell_credits_Start;
            creditsCategory = 0;
            break;
    }
    // Runs after the switch, so a time set in this call already loses this frame's dt. It stops at
    // or just below zero, which is why the states test for <= 0.
    if (T > 0.0f) T -= dt;
}

void CUIShell::DrawCredits() {
    const CreditsCategory& d = creditsDisplay;
    if (d.title.present == CreditsHidden) return;
    FONTBITMAP* font = catalogue ? catalogue->GetFont(0) : nullptr;
    // Tested before Begin, so that every Begin is matched by the End at the bottom.
    if (!font || !font->Attached) return;
    static const float title[4] = {77.0f, 177.0f, 102.0f, 255.0f};
    static const float groupTitle[4] = {180.0f, 180.0f, 180.0f, 230.0f};
    static const float name[4] = {180.0f, 180.0f, 180.0f, 204.0f};
    static const float caret[4] = {180.0f, 180.0f, 180.0f, 255.0f};
    const float x0 = float(creditsRect[0]), y0 = float(creditsRect[1]);

    font->Begin(FontMode, nullptr);
    float y = y0 + 10.0f;
    font->DrawTextScaled(d.title.text, x0 + 10.0f, y, uishell_credits_Depth, 1.5f, 1.5f, title);
    float caretX = 0.0f, caretY = 0.0f;
    bool caretShown = false, movedByGroup = false;
    if (d.title.present != CreditsErased) {
        // The caret is placed after each line that is not erased, and later lines overwrite
        // earlier ones. It therefore ends up at the last one: the line being typed or taken back.
        caretX = x0 + 10.0f + float(font->GetTextWidth(d.title.text, 1.5f));
        caretY = y0 + 15.0f;
        caretShown = true;
    }
    for (int g = 0; g < CreditsGroupCount && d.groups[g].title.present != CreditsHidden; ++g) {
        const CreditsGroup& group = d.groups[g];
        y += 30.0f;
        font->DrawTextScaled(group.title.text, x0 + 15.0f, y, uishell_credits_Depth, 1.25f, 1.25f, groupTitle);
        if (group.title.present != CreditsErased) {
            caretX = x0 + 15.0f + float(font->GetTextWidth(group.title.text, 1.25f));
            caretY = y + 3.0f;
            caretShown = movedByGroup = true;
        }
        for (const CreditsLine& line : group.names) {
            if (line.present == CreditsHidden) continue;
            // Erased lines still take up their height, so the lines above them stay where they are
            // while the text is taken back.
            y += 12.0f;
            font->DrawTextScaled(line.text, x0 + 25.0f, y, uishell_credits_Depth, 1.0f, 1.0f, name);
            if (line.present != CreditsErased) {
                caretX = x0 + 25.0f + float(font->GetTextWidth(line.text, 1.0f));
                caretY = y + 1.0f;
                caretShown = movedByGroup = true;
            }
        }
    }
    // Blinks with the whole part of the timer: visible at 3.4, hidden at 4.2.
    if (caretShown && (int(sampleTimer) & 1) != 0) {
        const float* colour = caret;
        if (!movedByGroup) {
            // With no group line on show the caret follows the category title and takes its
            // colour.
            colour = title;
            if (caretY == y) caretY += 5.0f;
        }
        font->DrawTextScaled(" _ ", caretX, caretY, uishell_credits_Depth, 1.0f, 1.0f, colour);
    }
    font->End();
}
