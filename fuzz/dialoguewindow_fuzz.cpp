// Dialogue texts and answers as the dialogue scripts and the server send them, into the
// NPC dialogue window: any length, line break runs, backslash escapes, a trailing
// backslash. Records are [u8 op][u8 size][size bytes]: op % 4 is 0 an answer (id
// op / 4 - 1, so -1 comes too), 1 a text (the speaker up to the first zero, the text
// after it), 2 pointing and choosing at y = 3 x size, 3 a frame or the close. Every line
// stays within its 255 characters and the count within the array.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "fuzz/fuzzsupport.h"
#include "iface/ifacedialogwindow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScreenWidth = 800;
    ScreenHeight = 600;
    IFACEDIALOGWINDOW window;
    window.BeginDialogue();
    float time = 0.0f;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 2), n);
        at += 2 + n;
        switch (op % 4) {
            case 0: window.AddAnswer(op / 4 - 1, bytes.c_str(), op & 16 ? 1 : 0); break;
            case 1: {
                const std::string speaker(bytes.c_str());
                const std::string text = speaker.size() < bytes.size() ? bytes.substr(speaker.size() + 1) : "";
                window.SetNpcText(text.c_str(), speaker.c_str(), 0, 0, 0, true);
                FUZZ_CHECK(window.GetHeading().size() <= 3 * speaker.size());
                break;
            }
            case 2:
                window.UpdateHover(static_cast<std::int32_t>(3 * n));
                window.SelectAt(static_cast<std::int32_t>(3 * n));
                window.IsBusy(time);
                break;
            default:
                if (op & 4) window.BeginClose();
                window.Draw(time += 0.1f);
                break;
        }
        FUZZ_CHECK(window.GetLineCount() >= 0);
        for (std::int32_t i = 0; i < window.GetLineCount(); ++i)
            FUZZ_CHECK(std::strlen(window.GetLine(i).text) <= 255);
    }
    return 0;
}
