// Tutorial tip texts from the language files, and the seen tips of the layout file, into
// the tutorial window: any length, line feeds and backslash escapes, "%ACTION(" and
// "%SOUND(" with or without their ")" and with long names, "Tip%d" keys with garbage.
// The first byte: bit 0 a client (tips are remembered). Then records [u8 op][u16 size,
// little-endian][size bytes]: op % 4 is 0 a new tip text shown, 1 an earlier tip asked again (index
// op / 4), 2 a page turned, 3 the bytes as the layout file's "tutorial" section, read,
// then a frame. Every page is non-empty and at most 2,047 characters, and a tip already
// seen adds no page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacetutorialwindow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::Folder();
    ScreenWidth = 800;
    ScreenHeight = 600;
    HOSTCONTEXT context{};
    context.effectsOn = 1;  // the texts answer which entries they hold
    context.isClient = data[0] & 1;
    TEXTRSCMGR texts(&context);
    texts.SetLastInChain();
    context.texts = &texts;
    SetIFACEContext(&context);
    std::deque<std::string> kept;
    std::deque<const char*> pointers;
    {
        IFACETUTORIALWINDOW window;
        float time = 0.0f;
        std::size_t at = 1;
        std::uint16_t next = 1;
        while (at + 3 <= size) {
            const std::uint8_t op = data[at];
            const std::size_t n = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
            const std::string bytes(reinterpret_cast<const char*>(data + at + 3), n);
            at += 3 + n;
            const std::int32_t before = window.GetPageCount();
            switch (op % 4) {
                case 0: {
                    kept.push_back(bytes.c_str());  // up to a zero, as the language file gives it
                    pointers.push_back(kept.back().c_str());
                    texts.AddText(1, &pointers.back(), next, 1);
                    window.AddTip(next++, 1);
                    break;
                }
                case 1: {
                    const auto id = static_cast<std::uint16_t>(op / 4 + 1);
                    bool seen = false;
                    for (std::int32_t i = 0; i < IFACETUTORIALWINDOW::SeenTips; ++i)
                        seen = seen || window.GetSeenTip(i) == 65536 + id;
                    window.AddTip(id, 1);
                    if (seen) FUZZ_CHECK(window.GetPageCount() == before);
                    break;
                }
                case 2:
                    window.NextPage();
                    FUZZ_CHECK(window.GetPageCount() == std::max(before - 1, 0));
                    break;
                default:
                    fuzz::WriteFile("ini/iface.ini", "[tutorial]\nX=10\nY=10\n" + bytes);
                    window.LoadLayoutIni(".\\ini\\iface.ini");
                    window.Draw(time += 0.3f);
                    break;
            }
            for (const std::string& page : window.GetPages()) {
                FUZZ_CHECK(!page.empty());
                FUZZ_CHECK(page.size() <= IFACETUTORIALWINDOW::MaxPage);
            }
        }
    }
    SetIFACEContext(nullptr);
    return 0;
}
