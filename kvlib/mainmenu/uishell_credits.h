// The credits: the categories read from "ini\credits.ini", and the display copy that
// types itself in and erases itself again, one category after the other.
#pragma once

#include <cstdint>

class CUIShell;

// A line's present flag. In the source categories only 0 and Complete occur; in the
// display copy the flag is the line's state.
inline constexpr std::int32_t CreditsHidden = 0;
inline constexpr std::int32_t CreditsTyping = 1;
inline constexpr std::int32_t CreditsComplete = 2;
inline constexpr std::int32_t CreditsErased = 5;

inline constexpr int CreditsTextSize = 64;  // 63 characters and the end
inline constexpr int CreditsGroupCount = 8;
inline constexpr int CreditsNameCount = 16;
inline constexpr int CreditsCategoryCount = 11;
inline constexpr int CreditsThanks = 9;  // read, never shown

struct CreditsLine {
    char text[CreditsTextSize];
    std::int32_t present;
};

struct CreditsGroup {
    CreditsLine title;
    CreditsLine names[CreditsNameCount];
};

struct CreditsCategory {
    CreditsLine title;
    CreditsGroup groups[CreditsGroupCount];
    // Used by the display copy only.
    std::int32_t currentGroup;
    std::uint8_t skip;      // "next": the erase is over at once
    std::uint8_t lineDone;  // a short pause after the title and after each group
    float accumulator;      // seconds: the pause, or a frame too short for 3 characters
    std::int32_t currentName;
};

// Section and title key of each category, in table order.
struct CreditsSection {
    const char* section;
    const char* titleKey;
};
extern const CreditsSection CreditsSections[CreditsCategoryCount];

inline constexpr const char* CreditsFile = "ini\\credits.ini";
inline constexpr float CreditsTypeRate = 45.0f;    // characters per second
inline constexpr float CreditsEraseRate = 120.0f;

// Fills the category from the credits file: the title, then groups <XX>100 .. <XX>800
// and their names <XX><g>01 .. <XX><g>16. A missing file or key leaves the line empty
// and not present. The category is zeroed first.
void ReadCreditsCategory(CUIShell* shell, CreditsCategory* category, const char* section, const char* titleKey);
// Types up to rate * dt characters of one line of the source into the display copy;
// true when the category is complete (at once for one without a title). Plays the
// typing sound through the shell (when given) for every burst of characters.
bool CreditsTypeIn(CUIShell* shell, CreditsCategory* display, const CreditsCategory* source, float rate, float dt);
// Shortens the last line still shown by rate * dt characters; true when nothing is
// shown any more (at once when the category was skipped).
bool CreditsErase(CreditsCategory* display, float rate, float dt);
// Seconds a category stays on the page, its typing included.
float CreditsShowingTime(int category);
// The category shown after this one; -1 after the last.
int CreditsNextCategory(int category);
