// The item information window on the real device, headless, over the sample installation:
// the sample laser pistol (condition 200, module 128, maximum 255) with its weapon section,
// laid out afresh and drawn every frame as the window does, against the same texts, rules
// and frames drawn straight through FONTBITMAP and GFXUTIL from a layout taken once, with
// the window's skin and the item's icon as one quad each. Both frames are read back for
// their pixels before anything is timed; BM_ItemInfoAgainstDirect reports both frame
// rates and their ratio (window time over direct time) from alternating blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/hudstage.h"
#include "engine/Bitmap/gfxutil.h"
#include "iface/ifaceinfotextwindow.h"
#include "iface/ifaceitemslot.h"
#include "tests/support/itemrecords.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr std::uint16_t kLaserPistol = 120;
constexpr float kStep = 0.016f;

// Answers every question of the window: the player meets what the pistol needs.
class YesController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t, void*) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
};

class InfoStage {
public:
    explicit InfoStage(benchmark::State& state) {
        std::string error;
        stage = std::make_unique<benchstage::HudStage>(kWidth, kHeight, &controller, &error);
        if (error.empty()) {
            item = testsupport::ConditionItem(nullptr, kLaserPistol, {200, 128, 255});
            window = std::make_unique<IFACEINFOTEXTWINDOW>(nullptr);
            window->BuildItemInfoText(item, true);
            if (!window->IsOpen()) error = "the window did not open";
        }
        if (error.empty()) {
            ops = window->Layout();
            skin = static_cast<kvBitmap*>(
                stage->hud.textures->GetRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup));
            sheet = static_cast<kvBitmap*>(stage->hud.textures->GetRef(10, IFACEITEMSLOT::IconGroup));
            if (!skin || !sheet) error = "the skin or the icon sheet is not installed";
        }
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["drawn"] = double(ops.size());
    }
    ~InfoStage() {
        if (skin) stage->hud.textures->ReleaseRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup);
        if (sheet) stage->hud.textures->ReleaseRef(10, IFACEITEMSLOT::IconGroup);
        window.reset();
        if (item) DeleteItemData(item);
        stage.reset();
    }

    bool WindowFrame() {
        time += kStep;
        return stage->hud.Frame([&] { return window->Draw(time); });
    }
    bool DirectFrame() {
        time += kStep;
        return stage->hud.Frame([&] {
            GFXUTIL& gfx = stage->hud.screen.gfx;
            const RECT source{0, 0, 64, 64};
            const RECT place{window->GetX(), window->GetY(), window->GetX() + window->GetWidth(),
                             window->GetY() + window->GetHeight()};
            bool drawn = gfx.DrawBitmapRect(skin, &source, &place, 1.0f, stage->hud.colors.Default, IFACE_DrawFlags);
            const RECT icon{128, 0, 192, 32};
            drawn = gfx.DrawBitmapPart(sheet, &icon, window->GetX() + 29, window->GetY() + 44, 1.0f,
                                       stage->hud.colors.Item, IFACE_DrawFlags) &&
                    drawn;
            FONTBITMAP* font = GetHudFont(HudFont::Iface)->GetBitmap();
            for (const ITEMINFODRAWOP& op : ops) {
                const float colour[4] = {float((op.argb >> 16) & 0xFF), float((op.argb >> 8) & 0xFF),
                                         float(op.argb & 0xFF), float(op.argb >> 24)};
                if (op.kind == ITEMINFODRAWOP::Text) {
                    font->Begin(IFACE_DrawFlags, nullptr);
                    font->SetColor(op.argb);
                    font->DrawText(op.text.c_str(), float(op.x), float(op.y), 1.0f, nullptr);
                    font->End();
                } else if (op.kind == ITEMINFODRAWOP::Line) {
                    drawn = gfx.DrawLine(op.x, op.y, 1.0f, op.x1, op.y1, 0, 0, colour, IFACE_DrawFlags) && drawn;
                } else {
                    drawn = gfx.DrawFrame(op.x, op.y, 1.0f, op.x1, op.y1, colour, IFACE_DrawFlags) && drawn;
                }
            }
            return drawn;
        });
    }

    bool ok = false;

private:
    // Empty when both frames show the window's texts: enough lit pixels inside its place.
    std::string Check() {
        for (int frame = 0; frame < 2; ++frame)
            if (!WindowFrame()) return "the window frame failed";
        const int windowPixels = benchcheck::PixelsOffClear(kWidth, kHeight, 0);
        if (!DirectFrame() || !DirectFrame()) return "the direct frame failed";
        const int directPixels = benchcheck::PixelsOffClear(kWidth, kHeight, 0);
        if (windowPixels < 20000) return "the window frame shows " + std::to_string(windowPixels) + " pixels";
        if (directPixels < 20000) return "the direct frame shows " + std::to_string(directPixels) + " pixels";
        return {};
    }

    YesController controller;
    std::unique_ptr<benchstage::HudStage> stage;
    CS_BASEITEMDATA* item = nullptr;
    std::unique_ptr<IFACEINFOTEXTWINDOW> window;
    std::vector<ITEMINFODRAWOP> ops;
    kvBitmap* skin = nullptr;
    kvBitmap* sheet = nullptr;
    float time = 1.0f;
};

void BM_ItemInfoAgainstDirect(benchmark::State& state) {
    InfoStage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.WindowFrame(); }, [&] { return stage.DirectFrame(); }, "window_fps", "direct_fps");
}
BENCHMARK(BM_ItemInfoAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
