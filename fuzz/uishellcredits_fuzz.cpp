// The credits file "ini\credits.ini", read category by category as the start menu reads
// it when its shell is made; each category is then typed in and erased as the credits
// page does, which must end and show nothing but what the file held.
#include <cstring>

#include "fuzz/fuzzsupport.h"
#include "mainmenu/uishell_credits.h"

namespace {

void uishellcredits_CheckLine(const CreditsLine& line) {
    FUZZ_CHECK(std::memchr(line.text, '\0', sizeof line.text) != nullptr);
    FUZZ_CHECK(line.present == (line.text[0] != '\0' ? CreditsComplete : CreditsHidden));
}

// A shown line is the start of its source line.
void uishellcredits_CheckShown(const CreditsLine& shown, const CreditsLine& source) {
    FUZZ_CHECK(std::memchr(shown.text, '\0', sizeof shown.text) != nullptr);
    FUZZ_CHECK(std::strncmp(shown.text, source.text, std::strlen(shown.text)) == 0);
    FUZZ_CHECK(shown.present == CreditsHidden || source.present != CreditsHidden);
}

void uishellcredits_CheckCategory(const CreditsCategory& shown, const CreditsCategory& source) {
    uishellcredits_CheckShown(shown.title, source.title);
    for (int g = 0; g < CreditsGroupCount; ++g) {
        uishellcredits_CheckShown(shown.groups[g].title, source.groups[g].title);
        for (int n = 0; n < CreditsNameCount; ++n)
            uishellcredits_CheckShown(shown.groups[g].names[n], source.groups[g].names[n]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("ini/credits.ini", fuzz::Bytes(data, size));
    for (int c = 0; c < CreditsCategoryCount; ++c) {
        CreditsCategory source;
        std::memset(&source, 0xA5, sizeof source);
        ReadCreditsCategory(nullptr, &source, CreditsSections[c].section, CreditsSections[c].titleKey);
        uishellcredits_CheckLine(source.title);
        for (const CreditsGroup& group : source.groups) {
            uishellcredits_CheckLine(group.title);
            for (const CreditsLine& name : group.names) uishellcredits_CheckLine(name);
        }

        // At most 137 lines of 63 characters, at least 3 a step, and a pause per line.
        CreditsCategory shown{};
        int steps = 0;
        while (!CreditsTypeIn(nullptr, &shown, &source, CreditsTypeRate, 0.05f)) {
            uishellcredits_CheckCategory(shown, source);
            FUZZ_CHECK(++steps < 20000);
        }
        uishellcredits_CheckCategory(shown, source);
        FUZZ_CHECK(shown.title.present == (source.title.present ? CreditsComplete : CreditsHidden));
        steps = 0;
        while (!CreditsErase(&shown, CreditsEraseRate, 0.05f)) {
            uishellcredits_CheckCategory(shown, source);
            FUZZ_CHECK(++steps < 20000);
        }
        FUZZ_CHECK(shown.title.text[0] == '\0');
        for (const CreditsGroup& group : shown.groups) {
            FUZZ_CHECK(group.title.present != CreditsTyping && group.title.present != CreditsComplete);
            for (const CreditsLine& name : group.names)
                FUZZ_CHECK(name.present != CreditsTyping && name.present != CreditsComplete);
        }
    }
    return 0;
}
