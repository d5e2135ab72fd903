// Whether a new character's name is acceptable before the server checks it, and the
// name's display form. Result 0 is acceptable; any other code is the reason, shown as
// start-menu text 830 + code:
//   1 no name, or a character other than A-Z, a-z, space, apostrophe and hyphen
//   2 more than two separators (space, apostrophe, hyphen), or two hyphens or two apostrophes
//   3 starts or ends with a separator, or two separators in a row
//   5 three equal characters in a row
//   6 five characters in a row without a vowel or separator
//   7 four vowels in a row
//   8 no vowel, or no letter that is not a vowel (Y is no vowel)
//   9 three characters with a separator among them
//  10 shorter than three characters
#pragma once

#include <cstdint>
#include <memory>

class CUINameCheck {
public:
    // Copies the text (null or empty: no name) and forgets the last result.
    void SetName(const char* text);
    // Checks once; later calls give the kept result until the next SetName.
    std::int32_t Check();
    // The name in display form ("o'neil-SMITH" becomes "O'Neil-Smith"), formatted in
    // place; null unless checked with result 0.
    const char* FormatName();

private:
    std::uint8_t hasText = 0;
    std::uint8_t checked = 0;
    std::unique_ptr<char[]> name;
    std::int32_t length = 0;
    std::int32_t result = 0;
};
