// The in-game interface's drawing cost on the real device, headless, over the sample
// installation: a popup window of 20 bitmap buttons with captions, drawn per frame
// through the toolkit (skin draw part, button images, captions in the installed font and
// colours), against the same skin quad, 20 textured quads and 20 text strings drawn
// straight through GFXUTIL and FONTBITMAP at the same places, in the same run. Each
// iteration is a whole frame ending in Present.
//
// Before timing, one frame of each is read back: both must show the buttons and their
// captions, and the two frames must be the same picture; otherwise the figures are
// skipped. BM_PopupAgainstDirect draws the two in alternating blocks and reports both
// frame rates and their ratio (toolkit time over direct time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "bench/hudstage.h"
#include "bench/installedwindow.h"
#include "tests/support/installation.h"
#include "tests/support/installedhud.h"

namespace {

using testsupport::InstalledHud;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kButtons = 20;
constexpr RECT kPlace{100, 100, 400, 380};  // 300 x 280
constexpr std::int32_t kButtonWidth = 64, kButtonHeight = 16;

// Button i's place in the popup: two columns of ten.
RECT ButtonPlace(int i) {
    const std::int32_t left = i < 10 ? 20 : 160;
    const std::int32_t top = 40 + 22 * (i % 10);
    return RECT{left, top, left + kButtonWidth, top + kButtonHeight};
}

std::string Caption(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "B%02d", i + 1);
    return text;
}

// The popup the toolkit draws: its skin as a draw part, the buttons its children.
class BenchPopup : public IFACEPOPUPWINDOW {
public:
    BenchPopup(HOSTCONTEXT* context, const IFACEFontPtr& font)
        : IFACEPOPUPWINDOW(nullptr, &kPlace, nullptr),
          skin(context, testsupport::kHudSkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(),
               testsupport::kHudSkinGroup) {
        for (int i = 0; i < kButtons; ++i) {
            const RECT place = ButtonPlace(i);
            auto* button = new IFACEGFXBUTTON3(this, &place, this, nullptr);
            button->SetTexture(testsupport::kHudButtonSheet, testsupport::kHudSkinGroup);
            const RECT& n = testsupport::kSheetNormal;
            button->SetStateRect(0, n.left, n.top, n.right, n.bottom);
            button->SetText(Caption(i).c_str(), font);
            button->SetActive(1);
            AddChild(button);
        }
        if (kvBitmap* bitmap = skin.Get()) {
            const RECT source{0, 0, width, height};
            AppendDrawPart(InitIFACEDrawPart(new IFACEDRAWPART, 0, 0, width, height, bitmap, &source));
        }
    }
    VariantTexturePtr skin;
};

// The same picture drawn straight through the 2D layer and the font bitmap.
class DirectDraw {
public:
    DirectDraw(InstalledHud& hud, const IFACEFontPtr& font) : hud(hud), font(font) {
        skin = static_cast<kvBitmap*>(hud.textures->GetRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup));
        sheet = static_cast<kvBitmap*>(hud.textures->GetRef(testsupport::kHudButtonSheet, testsupport::kHudSkinGroup));
    }
    ~DirectDraw() {
        hud.textures->ReleaseRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup);
        hud.textures->ReleaseRef(testsupport::kHudButtonSheet, testsupport::kHudSkinGroup);
    }
    bool Draw() {
        GFXUTIL& gfx = hud.screen.gfx;
        const RECT source{0, 0, kPlace.right - kPlace.left, kPlace.bottom - kPlace.top};
        bool drawn = gfx.DrawBitmapRect(skin, &source, &kPlace, 1.0f, hud.colors.Default, IFACE_DrawFlags);
        FONTBITMAP* glyphs = font->GetBitmap();
        const float* text = hud.colors.DefaultText;
        const float colour[4] = {text[0], text[1], text[2], 255.0f};
        for (int i = 0; i < kButtons; ++i) {
            const RECT place = ButtonPlace(i);
            const RECT dest{kPlace.left + place.left, kPlace.top + place.top, kPlace.left + place.right,
                            kPlace.top + place.bottom};
            drawn = gfx.DrawBitmapRect(sheet, &testsupport::kSheetNormal, &dest, 1.0f, hud.colors.DefaultButton,
                                       IFACE_DrawFlags) && drawn;
            const std::string caption = Caption(i);
            const std::int32_t left = dest.left + (kButtonWidth - glyphs->GetTextWidth(caption.c_str(), 1.0f)) / 2;
            const std::int32_t top = dest.top + (kButtonHeight - font->GetLineHeight()) / 2 - 2;
            glyphs->Begin(IFACE_DrawFlags, nullptr);
            glyphs->SetColor(PackIFACEColor(colour));
            glyphs->DrawText(caption.c_str(), float(left), float(top), 1.0f, nullptr);
            glyphs->End();
        }
        return drawn;
    }

private:
    InstalledHud& hud;
    IFACEFontPtr font;
    kvBitmap* skin = nullptr;
    kvBitmap* sheet = nullptr;
};

// Everything up for one benchmark, and the check that both pictures show what is timed.
class Stage {
public:
    explicit Stage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            font = GetIFACEFont(hud.fonts.get(), "IFACEBIG", -1);
            popup = std::make_unique<BenchPopup>(&hud.context, font);
            popup->Open();
            direct.emplace(hud, font);
            // The textures reach the device at the first frame's start.
            hud.Frame([] { return true; });
            error = Check();
        }
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
    }
    ~Stage() {
        direct.reset();
        popup.reset();
        font.reset();
        hud.Stop();
    }

    bool PopupFrame() {
        return hud.Frame([&] {
            popup->Update(0.016f);
            return popup->Draw(1.0f);
        });
    }
    bool DirectFrame() {
        return hud.Frame([&] { return direct->Draw(); });
    }

    bool ok = false;

private:
    // Empty when both frames show the buttons and the captions and match each other.
    std::string Check() {
        if (!PopupFrame()) return "the popup did not draw";
        const std::vector<std::uint32_t> toolkit = benchcheck::ReadFrame(kWidth, kHeight);
        if (!DirectFrame()) return "the direct draw failed";
        const std::vector<std::uint32_t> straight = benchcheck::ReadFrame(kWidth, kHeight);
        if (toolkit.empty() || straight.empty()) return "the frame could not be read back";
        const auto count = [](const std::vector<std::uint32_t>& frame, std::uint32_t rgb) {
            int n = 0;
            for (std::uint32_t p : frame) n += benchcheck::PixelsDiffering({p}, {rgb}, 2) == 0;
            return n;
        };
        const std::uint32_t face = testsupport::kSheetNormalFaceRgb;  // "DefaultButton" is white in the sample
        const std::uint32_t text = PackIFACEColor(hud.colors.DefaultText) & 0xFFFFFFu;
        for (const auto* frame : {&toolkit, &straight}) {
            const char* which = frame == &toolkit ? "popup" : "direct";
            if (count(*frame, face) < kButtons * 400)
                return std::string("the ") + which + " frame shows too few button faces";
            if (count(*frame, text) < kButtons * 4)
                return std::string("the ") + which + " frame shows too few caption pixels: " +
                       std::to_string(count(*frame, text));
        }
        const int differing = benchcheck::PixelsDiffering(toolkit, straight, 2);
        if (differing < 0 || differing > kWidth * kHeight / 1000)
            return "the popup and the direct draw differ in " + std::to_string(differing) + " pixels";
        return {};
    }

    InstalledHud hud;
    IFACEFontPtr font;
    std::unique_ptr<BenchPopup> popup;
    std::optional<DirectDraw> direct;
};

void BM_PopupFrame(benchmark::State& state) {
    Stage stage(state);
    if (!stage.ok) return;
    for (auto _ : state) benchmark::DoNotOptimize(stage.PopupFrame());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PopupFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DirectFrame(benchmark::State& state) {
    Stage stage(state);
    if (!stage.ok) return;
    for (auto _ : state) benchmark::DoNotOptimize(stage.DirectFrame());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both in alternating blocks of frames, so drift of the machine falls on both alike.
void BM_PopupAgainstDirect(benchmark::State& state) {
    Stage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.PopupFrame(); }, [&] { return stage.DirectFrame(); }, "popup_fps", "direct_fps");
}
BENCHMARK(BM_PopupAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
