// One frame of the in-game HUD on the real device, headless, over the sample installation:
// the HUD root as a controller makes it, updating every window and drawing them in mode 0
// (play) and in mode 2 (cursor mode, with the mouse cursor). Against it, in the same run,
// the same number of textured quads and strings drawn straight through GFXUTIL and
// FONTBITMAP: one skin quad and one caption for each window the frame walks (the window
// list, then the tutorial and the crosshair in mode 0, the two context menus and the
// cursor in mode 2). The compass and the small map window draw their insides: a host names
// the sample world, a player turns by a degree each frame and stands in the sample map, and
// the map is shown; the other windows are still empty, so the rest of the HUD's figure is
// the cost of its own step.
//
// Before timing, the frames are read back: the mode 2 frame shows the cursor marker at the
// cursor's place and the mode 0 frame does not, both show the small map's marker, and the
// direct frame shows its quads and
// captions; otherwise the figures are skipped. BM_HudAgainstDirect draws the HUD and the
// direct picture in alternating blocks and reports both frame rates and their ratio (HUD
// time over direct time) for each mode. BM_HudMouseAgainstStill draws cursor mode with
// every listed window open, in alternating blocks with the mouse at rest and moving back
// and forth over the windows (each frame's window and object hit tests), and reports both
// frame rates and their ratio.
//
// BM_ItemSlotsAgainstDirect draws a 10 x 8 grid of item slots, each holding the sample's
// laser pistol with its animated overlay and a load number, against the same number of
// DrawBitmapPart calls (icon and overlay frame per slot) straight through GFXUTIL, in
// alternating blocks; the slot frame is read back for its icons first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "bench/hudstage.h"
#include "bench/installedwindow.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/gamecalendar.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifacemapwindow.h"
#include "iface/ifaceworldmapwindow.h"
#include "engine/Bitmap/bitmap.h"
#include "kelvara/baseclient.h"
#include "tests/support/installation.h"
#include "tests/support/installedhud.h"
#include "tests/support/worldidhost.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/ctrlactor.h"

namespace {

using testsupport::InstalledHud;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr std::int32_t kQuadWidth = 64, kQuadHeight = 32;
constexpr std::uint32_t kMarkerRgb = 0xFFFFFF;  // the cursor's shapes in the "Default" white
constexpr int kPointerPixels = 112;             // shape 0 of the sample's cursor sheet
constexpr float kStep = 0.016f;

// Quad i's place on the screen: eight columns.
RECT QuadPlace(int i) {
    const std::int32_t left = 10 + (i % 8) * 120;
    const std::int32_t top = 10 + (i / 8) * 80;
    return RECT{left, top, left + kQuadWidth, top + kQuadHeight};
}

std::string Caption(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "W%02d", i + 1);
    return text;
}

// The small map's marker, drawn at the view's middle (gfx/pictures.txt).
constexpr std::int32_t kMarkerX = 143 + 57 + 12, kMarkerY = 34 + 39 + 17;
constexpr std::uint32_t kMapMarkerRgb = 0xFF6020;

// The player as the compass and the map ask it: standing at room 1's start of the sample
// world, turning by a degree each time the heading is asked.
class TurningPlayer : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 10 && size == 12 && data) {
            const float position[3] = {128.0f, 24.0f, 128.0f};
            std::memcpy(data, position, sizeof position);
            return true;
        }
        if (id == CtrlMessage::GetAngles && size == 12 && data) {
            heading = heading >= 359.0f ? 0.0f : heading + 1.0f;
            const float angles[3] = {0.0f, heading, 0.0f};
            std::memcpy(data, angles, sizeof angles);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

private:
    float heading = 0.0f;
};

// The windows' stand-in drawn straight through the 2D layer and the font bitmap.
class DirectDraw {
public:
    DirectDraw(InstalledHud& hud, const IFACEFontPtr& font) : hud(hud), font(font) {
        skin = static_cast<kvBitmap*>(hud.textures->GetRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup));
    }
    ~DirectDraw() { hud.textures->ReleaseRef(testsupport::kHudSkinTexture, testsupport::kHudSkinGroup); }
    bool Draw(int count) {
        GFXUTIL& gfx = hud.screen.gfx;
        const RECT source{0, 0, kQuadWidth, kQuadHeight};
        FONTBITMAP* glyphs = font->GetBitmap();
        const float* text = hud.colors.DefaultText;
        const float colour[4] = {text[0], text[1], text[2], 255.0f};
        bool drawn = true;
        for (int i = 0; i < count; ++i) {
            const RECT place = QuadPlace(i);
            drawn = gfx.DrawBitmapRect(skin, &source, &place, 1.0f, hud.colors.Default, IFACE_DrawFlags) && drawn;
            glyphs->Begin(IFACE_DrawFlags, nullptr);
            glyphs->SetColor(PackIFACEColor(colour));
            glyphs->DrawText(Caption(i).c_str(), float(place.left + 4), float(place.top + 4), 1.0f, nullptr);
            glyphs->End();
        }
        return drawn;
    }

private:
    InstalledHud& hud;
    IFACEFontPtr font;
    kvBitmap* skin = nullptr;
};

// The HUD over the installation in the given mode, its direct stand-in, and the check
// that both frames show what is timed.
class Stage {
public:
    Stage(benchmark::State& state, std::int32_t mode) : mode(mode) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) error = "no texts";
            hud.context.texts = hud.context.englishTexts = texts.get();
            hud.context.calendar = &calendar;
            testsupport::TheWorldIdHost().worldId = 1;
            hud.context.host = &testsupport::TheWorldIdHost();
            try {
                Def::CreateDatabase();
            } catch (...) {
                error = "the definitions did not load";
            }
        }
        if (error.empty()) {
            root = std::make_unique<BASEIFACE>(&hud.context, &player);
            const IFACEFontPtr& font = GetHudFont(HudFont::Iface);
            if (!font) error = "the HUD has no IFACE font";
        }
        if (error.empty()) error = EnterMode();
        if (error.empty()) {
            // Leaving cursor mode closed the map window with the others: "Minimap" as pressed.
            if (!root->map->IsOpen()) root->map->Open();
            root->map->ShowMap();
            // The walked windows: the list, then what the mode draws besides.
            shapes = static_cast<int>(root->Windows().size()) + (mode == HudMode::Play ? 2 : 3);
            direct.emplace(hud, GetHudFont(HudFont::Iface));
            error = Check();
        }
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["shapes"] = shapes;
    }
    ~Stage() {
        direct.reset();
        root.reset();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.calendar = nullptr;
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }

    bool HudFrame() {
        time += kStep;
        return hud.Frame([&] { return root->UpdateWindows(kStep) && root->Draw(time, 1); });
    }
    bool DirectFrame() {
        return hud.Frame([&] { return direct->Draw(shapes); });
    }
    // A cursor-mode frame with the mouse moved by (dx, dy), as the host's poll leaves it.
    bool MouseFrame(float dx, float dy) {
        INPUTSTATE& input = GetInputState();
        input.queryFlags = 0;
        input.mouseX = dx;
        input.mouseY = dy;
        return HudFrame();
    }
    void OpenEveryWindow() {
        for (IFACEWINDOW* window : root->Windows()) window->Open();
    }
    std::size_t WindowCount() const { return root->Windows().size(); }

    bool ok = false;

private:
    std::string EnterMode() {
        if (mode == HudMode::Cursor) root->SetHudMode(HudMode::Cursor);
        for (int i = 0; i < 10 && root->GetEnteredMode() != mode; ++i)
            if (!HudFrame()) return "a HUD frame failed";
        if (root->GetEnteredMode() != mode) return "the HUD did not enter mode " + std::to_string(mode);
        return {};
    }
    // Pixels of the cursor's colour in its 24 x 24 square.
    int MarkerPixels(const std::vector<std::uint32_t>& frame) const {
        std::int32_t x = 0, y = 0;
        root->GetCursorPos(&x, &y);
        int n = 0;
        for (std::int32_t row = y; row < y + IFACEMOUSECURSOR::Size && row < kHeight; ++row)
            for (std::int32_t column = x; column < x + IFACEMOUSECURSOR::Size && column < kWidth; ++column)
                n += (frame[std::size_t(row) * kWidth + std::size_t(column)] & 0xFFFFFFu) == kMarkerRgb;
        return n;
    }
    // Empty when the HUD frame shows the cursor exactly in cursor mode and the direct
    // frame its quads and captions.
    std::string Check() {
        if (!HudFrame()) return "the HUD frame failed";
        const std::vector<std::uint32_t> frame = benchcheck::ReadFrame(kWidth, kHeight);
        if (frame.empty()) return "the frame could not be read back";
        const int marker = MarkerPixels(frame);
        if (mode == HudMode::Cursor && marker < kPointerPixels * 9 / 10)
            return "the cursor mode frame shows " + std::to_string(marker) + " marker pixels";
        if (mode == HudMode::Play && marker != 0) return "the play frame shows the cursor";
        // The map is loaded at the first frame and its bitmap reaches the device at the next.
        if (!HudFrame()) return "the HUD frame failed";
        const std::vector<std::uint32_t> mapped = benchcheck::ReadFrame(kWidth, kHeight);
        if (mapped.empty()) return "the frame could not be read back";
        const std::uint32_t at = mapped[std::size_t(kMarkerY) * kWidth + std::size_t(kMarkerX)] & 0xFFFFFFu;
        const auto channel = [](std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
        if (std::abs(channel(at, 16) - channel(kMapMarkerRgb, 16)) > 8 ||
            std::abs(channel(at, 8) - channel(kMapMarkerRgb, 8)) > 8 ||
            std::abs(channel(at, 0) - channel(kMapMarkerRgb, 0)) > 8)
            return "the small map shows no marker";
        if (!DirectFrame()) return "the direct draw failed";
        const int off = benchcheck::PixelsOffClear(kWidth, kHeight, 0);
        if (off < shapes * kQuadWidth * kQuadHeight * 9 / 10)
            return "the direct frame shows " + std::to_string(off) + " pixels";
        return {};
    }

    std::int32_t mode;
    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    GAMECALENDAR calendar;
    TurningPlayer player;
    std::unique_ptr<BASEIFACE> root;
    std::optional<DirectDraw> direct;
    float time = 1.0f;
    int shapes = 0;
};

void BM_HudFrame(benchmark::State& state) {
    Stage stage(state, static_cast<std::int32_t>(state.range(0)));
    if (!stage.ok) return;
    for (auto _ : state) benchmark::DoNotOptimize(stage.HudFrame());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HudFrame)->Arg(HudMode::Play)->Arg(HudMode::Cursor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DirectFrame(benchmark::State& state) {
    Stage stage(state, static_cast<std::int32_t>(state.range(0)));
    if (!stage.ok) return;
    for (auto _ : state) benchmark::DoNotOptimize(stage.DirectFrame());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectFrame)->Arg(HudMode::Play)->Arg(HudMode::Cursor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Both in alternating blocks of frames, so drift of the machine falls on both alike.
void BM_HudAgainstDirect(benchmark::State& state) {
    Stage stage(state, static_cast<std::int32_t>(state.range(0)));
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.HudFrame(); }, [&] { return stage.DirectFrame(); }, "hud_fps", "direct_fps");
}
BENCHMARK(BM_HudAgainstDirect)
    ->Arg(HudMode::Play)
    ->Arg(HudMode::Cursor)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The cursor sweeps 400 pixels to the right and back over the open windows.
void BM_HudMouseAgainstStill(benchmark::State& state) {
    Stage stage(state, HudMode::Cursor);
    if (!stage.ok) return;
    stage.OpenEveryWindow();
    int frame = 0;
    state.counters["windows"] = double(stage.WindowCount());
    benchstage::AlternateBlocks(
        state,
        [&] {
            const auto moved = stage.MouseFrame((frame / 50) % 2 ? -8.0f : 8.0f, (frame % 2) ? -3.0f : 3.0f);
            ++frame;
            return moved;
        },
        [&] { return stage.MouseFrame(0.0f, 0.0f); }, "moving_fps", "still_fps");
}
BENCHMARK(BM_HudMouseAgainstStill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A controller that lets the player use everything, keeping nothing.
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

constexpr std::uint16_t kLaserPistol = 120;  // 2 x 1 at icon 4 of sheet ITEM 10, overlay ITEM 11
constexpr int kSlotColumns = 10, kSlotRows = 8, kSlotSize = 72;

// The grid of slots and its direct stand-in over the installation.
class SlotStage {
public:
    explicit SlotStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            try {
                Def::CreateDatabase();
            } catch (...) {
                error = "the definitions did not load";
            }
        }
        if (error.empty()) {
            font = GetIFACEFont(hud.fonts.get(), "IFACE", -1);
            if (!font) error = "no IFACE font";
        }
        if (error.empty()) {
            SetIFACEDefaultFont(font);
            SetIFACEController(&controller);
            for (int i = 0; i < kSlotColumns * kSlotRows; ++i) {
                const std::uint8_t load = static_cast<std::uint8_t>(10 + i);
                items.push_back(new CS_BASEITEMDATA(nullptr, kLaserPistol, 0x01, &load, 1));
                const RECT rect = Place(i);
                slots.push_back(std::make_unique<IFACEITEMSLOT>(nullptr, &rect, 3, i, nullptr, nullptr, nullptr));
                slots.back()->SetItem(items.back(), 0, 1);
            }
            sheet = static_cast<kvBitmap*>(hud.textures->GetRef(10, 5));
            overlay = static_cast<kvBitmap*>(hud.textures->GetRef(11, 5));
            if (!sheet || !overlay) error = "the icon sheets are not installed";
        }
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["slots"] = double(slots.size());
    }
    ~SlotStage() {
        if (sheet) hud.textures->ReleaseRef(10, 5);
        if (overlay) hud.textures->ReleaseRef(11, 5);
        slots.clear();
        for (CS_ITEMDATA* item : items) DeleteItemData(item);
        SetIFACEController(nullptr);
        SetIFACEDefaultFont(nullptr);
        font.reset();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        hud.Stop();
    }

    bool SlotFrame() {
        time += kStep;
        return hud.Frame([&] {
            bool drawn = true;
            for (const auto& slot : slots) drawn = slot->Draw(time) && drawn;
            return drawn;
        });
    }
    bool DirectFrame() {
        time += kStep;
        const RECT icon{128, 0, 192, 32};
        const RECT frame{0, 0, 64, 32};
        return hud.Frame([&] {
            bool drawn = true;
            for (int i = 0; i < int(slots.size()); ++i) {
                const RECT place = Place(i);
                const std::int32_t left = place.left + 4, top = place.top + 20;
                drawn = hud.screen.gfx.DrawBitmapPart(sheet, &icon, left, top, 1.0f, hud.colors.Item, IFACE_DrawFlags) &&
                        drawn;
                drawn = hud.screen.gfx.DrawBitmapPart(overlay, &frame, left, top, 1.0f, hud.colors.Item, 0x20062) &&
                        drawn;
            }
            return drawn;
        });
    }

    bool ok = false;

private:
    static RECT Place(int i) {
        const std::int32_t left = 20 + (i % kSlotColumns) * kSlotSize, top = 20 + (i / kSlotColumns) * kSlotSize;
        return RECT{left, top, left + kSlotSize, top + kSlotSize};
    }
    // Empty when every slot shows the pistol's red face.
    std::string Check() {
        SlotFrame();
        if (!SlotFrame()) return "the slot frame failed";
        const std::vector<std::uint32_t> picture = benchcheck::ReadFrame(kWidth, kHeight);
        if (picture.empty()) return "the frame could not be read back";
        int shown = 0;
        for (int i = 0; i < int(slots.size()); ++i) {
            const RECT place = Place(i);
            const std::uint32_t p = picture[std::size_t(place.top + 36) * kWidth + std::size_t(place.left + 40)];
            shown += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 80;
        }
        if (shown != int(slots.size())) return "the slot frame shows " + std::to_string(shown) + " icons";
        return {};
    }

    InstalledHud hud;
    IFACEFontPtr font;
    YesController controller;
    std::vector<CS_ITEMDATA*> items;
    std::vector<std::unique_ptr<IFACEITEMSLOT>> slots;
    kvBitmap* sheet = nullptr;
    kvBitmap* overlay = nullptr;
    float time = 1.0f;
};

void BM_ItemSlotsAgainstDirect(benchmark::State& state) {
    SlotStage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.SlotFrame(); }, [&] { return stage.DirectFrame(); }, "slots_fps", "direct_fps");
}
BENCHMARK(BM_ItemSlotsAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// BM_DialogueAgainstDirect: a frame of HUD mode 4 with the NPC dialogue open, a text and
// 40 answers wrapped into their lines, against its background quad, the heading, the text
// and the same lines drawn straight through GFXUTIL and FONTBITMAP, in alternating blocks.
// The dialogue frame is read back for its lines first.
class DialogueStage {
public:
    static constexpr int kAnswers = 40;

    explicit DialogueStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) error = "no texts";
            hud.context.texts = hud.context.englishTexts = texts.get();
        }
        if (error.empty()) {
            root = std::make_unique<BASEIFACE>(&hud.context, &controller);
            dialog = root->dialog;
            root->HandleMessage(HUDEVT_DIALOGSTART, 0, nullptr);
            std::uint8_t text[64] = {};
            const char* line = "I need someone to run supplies to the depot. Are you in?";
            const char* speaker = "Quartermaster";
            std::memcpy(text, &line, sizeof line);
            std::memcpy(text + 8, &speaker, sizeof speaker);
            root->HandleMessage(HUDEVT_DIALOGTEXT, sizeof text, text);
            for (int i = 0; i < kAnswers; ++i) {
                answers.push_back("Answer " + std::to_string(i + 1) + ": the depot, the road and the crate.");
                std::uint8_t answer[64] = {};
                const char* at = answers.back().c_str();
                const std::int32_t id = i + 1;
                std::memcpy(answer, &at, sizeof at);
                std::memcpy(answer + 48, &id, sizeof id);
                root->HandleMessage(HUDEVT_DIALOGANSWER, sizeof answer, answer);
            }
            for (int i = 0; i < 10 && root->GetEnteredMode() != HudMode::Dialogue; ++i) DialogueFrame();
            if (root->GetEnteredMode() != HudMode::Dialogue) error = "the HUD did not enter the dialogue";
            else if (dialog->GetLineCount() < kAnswers) error = "the answers made too few lines";
            background = static_cast<kvBitmap*>(
                hud.textures->GetRef(IFACEDIALOGWINDOW::BackgroundTexture, IFACEDIALOGWINDOW::TextureGroup));
            if (!background || !dialog->GetAnswerFont() || !dialog->GetHeadingFont()) error = "no dialogue skin or fonts";
        }
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["lines"] = dialog ? double(dialog->GetLineCount()) : 0.0;
    }
    ~DialogueStage() {
        if (background) hud.textures->ReleaseRef(IFACEDIALOGWINDOW::BackgroundTexture, IFACEDIALOGWINDOW::TextureGroup);
        root.reset();
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }

    bool DialogueFrame() {
        time += kStep;
        return hud.Frame([&] { return root->UpdateWindows(kStep) && root->Draw(time, 1); });
    }
    bool DirectFrame() {
        return hud.Frame([&] {
            const RECT source{0, 0, 256, 256};
            const RECT place{0, kHeight / 2, kWidth, kHeight};
            bool drawn = hud.screen.gfx.DrawBitmapRect(background, &source, &place, 1.0f, hud.colors.Default,
                                                       IFACE_DrawFlags);
            const float* text = hud.colors.DefaultText;
            const auto write = [&](const IFACEFontPtr& font, const char* line, float x, float y) {
                FONTBITMAP* glyphs = font->GetBitmap();
                glyphs->Begin(IFACE_DrawFlags, nullptr);
                glyphs->SetColor(PackIFACEColor(text));
                glyphs->DrawText(line, x, y, 1.0f, nullptr);
                glyphs->End();
            };
            write(dialog->GetHeadingFont(), "Quartermaster", 40.0f, float(kHeight / 2 + 10));
            write(dialog->GetAnswerFont(), "I need someone to run supplies to the depot. Are you in?", 40.0f,
                  float(kHeight / 2 + 40));
            const std::int32_t step = dialog->GetLineStep();
            for (std::int32_t i = 0; i < dialog->GetLineCount(); ++i)
                write(dialog->GetAnswerFont(), dialog->GetLine(i).text, 40.0f, float(kHeight / 2 + 70 + i * step));
            return drawn;
        });
    }

    bool ok = false;

private:
    // Empty when the dialogue frame shows text over its background.
    std::string Check() {
        DialogueFrame();
        if (!DialogueFrame()) return "the dialogue frame failed";
        const int off = benchcheck::PixelsOffClear(kWidth, kHeight, 0);
        if (off < kWidth * 40) return "the dialogue frame shows " + std::to_string(off) + " pixels";
        if (!DirectFrame()) return "the direct frame failed";
        return {};
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    YesController controller;
    std::unique_ptr<BASEIFACE> root;
    IFACEDIALOGWINDOW* dialog = nullptr;
    std::vector<std::string> answers;
    kvBitmap* background = nullptr;
    float time = 1.0f;
};

void BM_DialogueAgainstDirect(benchmark::State& state) {
    DialogueStage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.DialogueFrame(); }, [&] { return stage.DirectFrame(); }, "dialogue_fps", "direct_fps");
}
BENCHMARK(BM_DialogueAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// --- effect column
// BM_EffectColumnAgainstDirect: the overlay window's frame in mode 0 with 16 effect rows
// (the drug kind, each with the laser pistol's item icon, its label, the remaining-time
// gauge and its number), the belt folded on the 768-pixel screen, against the same 16
// effect icons, item icons, gauges and labels drawn straight through GFXUTIL and FONTBITMAP,
// in alternating blocks; the column's frame is read back for its rows first.
#include "iface/ifaceauxwindow.h"
#include "iface/sharedhudstate.h"

namespace {

// Answers the effect list (message 108, sub-command 171) with its rows.
class ColumnController : public YesController {
public:
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        auto* b = static_cast<std::uint8_t*>(data);
        if (id != 108 || size < 24) return false;
        std::uint16_t sub = 0;
        std::memcpy(&sub, b, 2);
        if (sub != 171) return false;
        AUXEFFECTENTRY* out = nullptr;
        std::uint16_t bytes = 0;
        std::memcpy(&out, b + 8, sizeof out);
        std::memcpy(&bytes, b + 16, 2);
        const std::size_t n = std::min<std::size_t>(bytes / AUXEFFECTENTRY::Size, entries.size());
        for (std::size_t i = 0; i < n; ++i) out[i] = entries[i];
        const auto count = static_cast<std::uint16_t>(n);
        std::memcpy(b + 18, &count, 2);
        return true;
    }
    std::vector<AUXEFFECTENTRY> entries;
};

constexpr int kColumnRows = 16;

class ColumnStage {
public:
    explicit ColumnStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) error = "no texts";
            hud.context.texts = hud.context.englishTexts = texts.get();
            try {
                Def::CreateDatabase();
            } catch (...) {
                error = "the definitions did not load";
            }
        }
        if (error.empty()) {
            for (int i = 0; i < kColumnRows; ++i) {
                AUXEFFECTENTRY e;
                e.kind = 4041;
                e.itemId = kLaserPistol;
                e.remaining = static_cast<std::uint16_t>(100 + 20 * i);
                e.total = 500;
                e.count = 1;
                controller.entries.push_back(e);
            }
            root = std::make_unique<BASEIFACE>(&hud.context, &controller);
            root->GetSharedState()->beltFolded = 1;
            aux = root->aux;
            const IFACEFontPtr& big = GetHudFont(HudFont::IfaceBig);
            font = big ? big->GetBitmap() : nullptr;
            if (!aux || !font) error = "no overlay window or font";
        }
        if (error.empty()) {
            icons = static_cast<kvBitmap*>(hud.textures->GetRef(690, 3));
            sheet = static_cast<kvBitmap*>(hud.textures->GetRef(10, 5));
            strip = static_cast<kvBitmap*>(hud.textures->GetRef(691, 3));
            if (!icons || !sheet || !strip) error = "the column's sheets are not installed";
        }
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["rows"] = ok ? aux->GetEffectRowsDrawn() : 0;
    }
    ~ColumnStage() {
        if (icons) hud.textures->ReleaseRef(690, 3);
        if (sheet) hud.textures->ReleaseRef(10, 5);
        if (strip) hud.textures->ReleaseRef(691, 3);
        root.reset();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }

    bool ColumnFrame() {
        time += kStep;
        return hud.Frame([&] { return aux->Draw(time); });
    }
    bool DirectFrame() {
        time += kStep;
        const RECT icon{0, 0, 32, 32}, item{128, 0, 192, 32}, gauge{0, 0, 100, 6};
        return hud.Frame([&] {
            bool drawn = true;
            for (int r = 0; r < kColumnRows; ++r) {
                const std::int32_t x = kWidth - 10 - 153, y = kHeight - 32 * r - 210;
                drawn = hud.screen.gfx.DrawBitmapPart(icons, &icon, x, y, 1.0f, hud.colors.Item, IFACE_DrawFlags) && drawn;
                const RECT dest{x + 85, y + 3, x + 133, y + 27};
                drawn = hud.screen.gfx.DrawBitmapRect(sheet, &item, &dest, 2.0f, hud.colors.Item, IFACE_DrawFlags) && drawn;
                drawn = hud.screen.gfx.DrawBitmapPart(strip, &gauge, x + 32, y + 24, 1.0f, hud.colors.Item,
                                                      IFACE_DrawFlags) &&
                        drawn;
                font->Begin(IFACE_DrawFlags, nullptr);
                font->DrawText("Psi Manipulation", static_cast<float>(x + 34), static_cast<float>(y + 2), 1.0f,
                               hud.colors.Item);
                font->DrawText("40", static_cast<float>(x + 10), static_cast<float>(y + 18), 1.0f, hud.colors.Item);
                font->End();
            }
            return drawn;
        });
    }

    bool ok = false;

private:
    // Empty when the column drew its 16 rows and they changed the frame at the right edge.
    std::string Check() {
        ColumnFrame();
        if (!ColumnFrame()) return "the column frame failed";
        if (aux->GetEffectRowsDrawn() != kColumnRows)
            return "the column drew " + std::to_string(aux->GetEffectRowsDrawn()) + " rows";
        const std::vector<std::uint32_t> picture = benchcheck::ReadFrame(kWidth, kHeight);
        if (picture.empty()) return "the frame could not be read back";
        int lit = 0;
        for (int r = 0; r < kColumnRows; ++r) {
            const std::size_t y = std::size_t(kHeight - 32 * r - 210 + 16), x = std::size_t(kWidth - 10 - 68 + 24);
            lit += (picture[y * kWidth + x] & 0xFFFFFF) != 0;
        }
        if (lit < kColumnRows / 2) return "the column's item icons are not in the frame (" + std::to_string(lit) + ")";
        return {};
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    ColumnController controller;
    std::unique_ptr<BASEIFACE> root;
    IFACEAUXWINDOW* aux = nullptr;
    FONTBITMAP* font = nullptr;
    kvBitmap* icons = nullptr;
    kvBitmap* sheet = nullptr;
    kvBitmap* strip = nullptr;
    float time = 1.0f;
};

void BM_EffectColumnAgainstDirect(benchmark::State& state) {
    ColumnStage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.ColumnFrame(); }, [&] { return stage.DirectFrame(); }, "column_fps", "direct_fps");
}
BENCHMARK(BM_EffectColumnAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
// --- end of effect column

// BM_SlotGridAgainstDirect: a 10 x 8 inventory grid in cursor mode, filled with 40 of the
// sample's laser pistols (2 x 1 cells, animated overlay, a load number, two upgrade slots
// of which one is used), read from the controller once and drawn cell by cell every
// frame, against the same icon parts, overlay parts, numbers with their shadows and
// upgrade outlines drawn straight through GFXUTIL and FONTBITMAP; the grid frame is read
// back for its icons first.
#include "iface/ifaceslotmgr.h"
#include "worldactor/charsys/baseitemdata.h"

namespace slotgrid_bench {

constexpr int kColumns = 10, kRows = 8, kItems = 40, kCell = 36, kLeft = 40, kTop = 40;
constexpr std::uint16_t kPistol = 120;

// The inventory the grid asks (53, 50) with every item usable.
class Inventory : public CTRLACTOR {
public:
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id != 108 || !data || size < 8) return true;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, bytes, sizeof sub);
        std::int32_t index = 0;
        std::memcpy(&index, bytes + 4, sizeof index);
        if (sub == 53) {
            const std::int32_t count = kItems;
            std::memcpy(bytes + 4, &count, sizeof count);
        } else if (sub == 50 && size >= 24) {
            if (index < 0 || index >= kItems) return false;
            bytes[8] = static_cast<std::uint8_t>(2 * (index % 5));
            bytes[9] = static_cast<std::uint8_t>(index / 5);
            std::memcpy(bytes + 16, &items[static_cast<std::size_t>(index)], sizeof(CS_ITEMDATA*));
        }
        return true;
    }
    bool PostFrame(float, float) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    std::vector<CS_ITEMDATA*> items;
};

class GridStage {
public:
    explicit GridStage(benchmark::State& state) {
        std::string error;
        stage = std::make_unique<benchstage::HudStage>(kWidth, kHeight, &inventory, &error);
        if (error.empty()) {
            for (int i = 0; i < kItems; ++i) {
                // Load, then one of two upgrade slots used.
                const std::uint8_t bytes[] = {static_cast<std::uint8_t>(10 + i), 1, 2, 0x2C, 0x01, 0, 0};
                inventory.items.push_back(new CS_BASEITEMDATA(nullptr, kPistol, 0x01 | 0x40, bytes, sizeof bytes));
            }
            grid = std::make_unique<IFACESLOTMGR>(1, kColumns, kRows, kColumns * kRows, kColumns * kRows, 0, 0, 0,
                                                  nullptr, nullptr, nullptr);
            if (!grid->Refresh()) error = "the grid did not read the inventory";
            sheet = static_cast<kvBitmap*>(stage->hud.textures->GetRef(10, 5));
            overlay = static_cast<kvBitmap*>(stage->hud.textures->GetRef(11, 5));
            if (!sheet || !overlay) error = "the icon sheets are not installed";
        }
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
        state.counters["items"] = kItems;
    }
    ~GridStage() {
        if (sheet) stage->hud.textures->ReleaseRef(10, 5);
        if (overlay) stage->hud.textures->ReleaseRef(11, 5);
        grid.reset();
        stage.reset();
        for (CS_ITEMDATA* item : inventory.items) DeleteItemData(item);
    }

    bool GridFrame() {
        time += kStep;
        return stage->hud.Frame([&] { return grid->DrawGrid(time, kLeft, kTop, nullptr); });
    }
    bool DirectFrame() {
        time += kStep;
        return stage->hud.Frame([&] {
            GFXUTIL& gfx = stage->hud.screen.gfx;
            const float* colour = stage->hud.colors.Item;
            const float* text = stage->hud.colors.DefaultText;
            const float black[4] = {0.0f, 0.0f, 0.0f, 255.0f};
            FONTBITMAP* font = GetHudFont(HudFont::MainMenu)->GetBitmap();
            bool drawn = true;
            for (int i = 0; i < kItems; ++i) {
                const int left = kLeft + 2 * (i % 5) * kCell, top = kTop + (i / 5) * kCell;
                for (int c = 0; c < 2; ++c) {
                    const RECT part{128 + 32 * c, 0, 160 + 32 * c, 32};
                    const RECT frame{32 * c, 0, 32 + 32 * c, 32};
                    drawn = gfx.DrawBitmapPart(sheet, &part, left + c * kCell + 2, top + 2, 1.0f, colour,
                                               IFACE_DrawFlags) &&
                            drawn;
                    drawn = gfx.DrawBitmapPart(overlay, &frame, left + c * kCell + 2, top + 2, 1.0f, colour,
                                               0x20062) &&
                            drawn;
                }
                const std::string load = std::to_string(10 + i);
                font->Begin(IFACE_DrawFlags, nullptr);
                font->DrawText(load.c_str(), float(left + 3), float(top + 25), 1.0f, black);
                font->DrawText(load.c_str(), float(left + 2), float(top + 24), 1.0f, text);
                font->End();
                const int x = left + kCell + 28;
                for (int s = 0; s < 2; ++s) {
                    gfx.DrawFrame(x, top + 2 + 6 * s, 1.0f, 5, 5, black, IFACE_DrawFlags);
                    gfx.DrawFrame(x, top + 1 + 6 * s, 1.0f, 5, 5, colour, IFACE_DrawFlags);
                }
                gfx.DrawFrame(x + 1, top + 2, 1.0f, 3, 3, colour, IFACE_DrawFlags);
            }
            return drawn;
        });
    }

    bool ok = false;

private:
    // Empty when every pistol's red face shows in its first cell.
    std::string Check() {
        GridFrame();
        if (!GridFrame()) return "the grid frame failed";
        const std::vector<std::uint32_t> picture = benchcheck::ReadFrame(kWidth, kHeight);
        if (picture.empty()) return "the frame could not be read back";
        int shown = 0;
        for (int i = 0; i < kItems; ++i) {
            const int x = kLeft + 2 * (i % 5) * kCell + 20, y = kTop + (i / 5) * kCell + 12;
            const std::uint32_t p = picture[std::size_t(y) * kWidth + std::size_t(x)];
            shown += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 80;
        }
        if (shown != kItems) return "the grid frame shows " + std::to_string(shown) + " pistols";
        return {};
    }

    Inventory inventory;
    std::unique_ptr<benchstage::HudStage> stage;
    std::unique_ptr<IFACESLOTMGR> grid;
    kvBitmap* sheet = nullptr;
    kvBitmap* overlay = nullptr;
    float time = 1.0f;
};

void BM_SlotGridAgainstDirect(benchmark::State& state) {
    GridStage stage(state);
    if (!stage.ok) return;
    benchstage::AlternateBlocks(
        state, [&] { return stage.GridFrame(); }, [&] { return stage.DirectFrame(); }, "grid_fps", "direct_fps");
}
BENCHMARK(BM_SlotGridAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace slotgrid_bench

// BM_ChatWindowsAgainstDirect: the play-mode HUD frame with the status block, the
// crosshair of a weapon aiming at spread 50, 40 contacts in the contact list and a full
// chat buffer in the small communication window, against the same frame with no contacts,
// an empty buffer and no aim (the plain frame), and against the plain frame plus a direct
// stand-in of what the chat windows add: their skin pieces as quads and the contact names
// and shown chat rows as strings, straight through GFXUTIL and FONTBITMAP. The three run
// in alternating blocks; the chat frame is read back for its newest line first.
#include "gamebase/WorldActor/baseworldactor.h"
#include "iface/ifacechatlist.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"
#include "iface/sharedhudstate.h"

namespace {

constexpr int kChatContacts = 40, kChatLines = 2000;
constexpr std::uint32_t kNewestLine = 0xFFFF2020u;

// The local player's actor as the crosshair asks it: aiming at spread 50.
class SpreadActor : public BASEWORLDACTOR {
public:
    explicit SpreadActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 136 && size == 4 && data) {
            const float spread = 50.0f;
            std::memcpy(data, &spread, sizeof spread);
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
};

class ChatStage {
public:
    explicit ChatStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) error = "no texts";
            hud.context.texts = hud.context.englishTexts = texts.get();
            hud.context.calendar = &calendar;
        }
        if (error.empty()) {
            root = std::make_unique<BASEIFACE>(&hud.context, &player);
            if (!GetHudFont(HudFont::Iface) || !GetHudFont(HudFont::IfaceChat)) error = "the HUD has no chat fonts";
        }
        if (error.empty() && !root->GetConsole()) error = "the HUD has no console";
        if (error.empty()) {
            actor.emplace(&hud.context);
            for (int i = 0; i < 10 && root->GetEnteredMode() != HudMode::Play; ++i) Frame();
            if (root->GetEnteredMode() != HudMode::Play) error = "the HUD did not enter play mode";
        }
        if (error.empty()) {
            skin = static_cast<kvBitmap*>(hud.textures->GetRef(IFACECHATLIST::SkinTexture, IFACECHATLIST::SkinGroup));
            Load(true);
            error = Check();
        }
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
    }
    ~ChatStage() {
        if (skin) hud.textures->ReleaseRef(IFACECHATLIST::SkinTexture, IFACECHATLIST::SkinGroup);
        hud.context.controlledActor = nullptr;
        root.reset();
        actor.reset();
        hud.context.calendar = nullptr;
        hud.context.texts = hud.context.englishTexts = nullptr;
        texts.reset();
        hud.Stop();
    }

    // Contacts, chat and aim for the chat frame; none for the plain frame.
    void Load(bool full) {
        SharedHudState* shared = root->GetSharedState();
        shared->contacts.clear();
        IFACETEXTBUFFER* buffer = root->GetConsole()->GetTextBuffer();
        buffer->Clear();
        hud.context.controlledActor = full ? &*actor : nullptr;
        if (!full) return;
        for (int i = 0; i < kChatContacts; ++i) {
            HUDCONTACT contact;
            contact.playerId = contact.actorId = 100 + i;
            std::snprintf(contact.name, sizeof contact.name, "Contact %02d", i);
            contact.actorClass = i % 3 == 0 ? 0x100 : 0;
            shared->contacts.push_back(contact);
        }
        for (int i = 0; i < kChatLines; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "Speaker%02d> a line of the chat output that runs on, number %d", i % 50, i);
            buffer->AddLine(0xFFC0C0C0u, line, 0);
        }
        buffer->AddLine(kNewestLine, "the newest line of the chat output", 0);
    }
    bool Frame() {
        time += kStep;
        // The contacts stay the bench's: no refresh from a world.
        root->GetSharedState()->lastContactRefresh = time;
        return hud.Frame([&] { return root->UpdateWindows(kStep) && root->Draw(time, 1); });
    }
    // The plain frame and, in it, what the chat windows add drawn straight.
    bool DirectFrame() {
        time += kStep;
        root->GetSharedState()->lastContactRefresh = time;
        return hud.Frame([&] { return root->UpdateWindows(kStep) && root->Draw(time, 1) && DrawDirect(); });
    }

    bool ok = false;

private:
    bool DrawDirect() {
        GFXUTIL& gfx = hud.screen.gfx;
        const float* white = hud.colors.Default;
        // The contact list's top, strip and bottom; the communication window's nine pieces.
        const RECT parts[] = {{0, 316, 164, 383}, {0, 383, 164, 391}, {0, 391, 164, 512}, {164, 351, 402, 379},
                              {91, 14, 123, 48},  {410, 351, 466, 403}, {169, 395, 407, 427}, {91, 24, 123, 56},
                              {410, 403, 466, 435}, {164, 387, 402, 512}, {91, 56, 123, 139}, {410, 411, 466, 512}};
        bool drawn = true;
        for (const RECT& part : parts)
            drawn = gfx.DrawBitmapPart(skin, &part, part.left, 100 + part.top / 4, 1.0f, white, IFACE_DrawFlags) && drawn;
        FONTBITMAP* listFont = GetHudFont(HudFont::Iface)->GetBitmap();
        listFont->Begin(IFACE_DrawFlags, nullptr);
        for (int i = 0; i < kChatContacts; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Contact %02d", i);
            listFont->DrawText(name, 40.0f, float(60 + 10 * i), 1.0f, hud.colors.Player);
        }
        listFont->End();
        // The rows the chat box shows, each a line of the buffer.
        const IFACETEXTBOX* box = root->smallCom->GetTextBox();
        FONTBITMAP* chatFont = GetHudFont(HudFont::IfaceChat)->GetBitmap();
        const int rows = std::max(1, box->GetHeight() / std::max(1, GetHudFont(HudFont::IfaceChat)->GetLineHeight()));
        chatFont->Begin(IFACE_DrawFlags, nullptr);
        for (int i = 0; i < rows; ++i)
            chatFont->DrawText("Speaker07> a line of the chat output that runs on", 200.0f, float(500 + 12 * i), 1.0f,
                               hud.colors.DefaultText);
        chatFont->End();
        return drawn;
    }
    // Empty when the chat frame shows the newest line in the communication window.
    std::string Check() {
        Frame();
        if (!Frame()) return "the chat frame failed";
        const std::vector<std::uint32_t> frame = benchcheck::ReadFrame(kWidth, kHeight);
        if (frame.empty()) return "the frame could not be read back";
        std::int32_t x = 0, y = 0;
        const IFACETEXTBOX* box = root->smallCom->GetTextBox();
        root->smallCom->GetTextBox()->AddScreenOffset(&x, &y);
        int red = 0;
        for (std::int32_t row = y; row < y + box->GetHeight() && row < kHeight; ++row)
            for (std::int32_t column = x; column < x + box->GetWidth() && column < kWidth; ++column) {
                const std::uint32_t p = frame[std::size_t(row) * kWidth + std::size_t(column)];
                red += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
            }
        if (red < 20) return "the chat frame shows " + std::to_string(red) + " pixels of the newest line";
        return {};
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    GAMECALENDAR calendar;
    TurningPlayer player;
    std::optional<SpreadActor> actor;
    std::unique_ptr<BASEIFACE> root;
    kvBitmap* skin = nullptr;
    float time = 1.0f;
};

void BM_ChatWindowsAgainstDirect(benchmark::State& state) {
    ChatStage stage(state);
    if (!stage.ok) return;
    const benchstage::KindTimes times = benchstage::AlternateKinds(
        state, 40, 5,
        {{"chat_fps", [&] { benchmark::DoNotOptimize(stage.Frame()); }, [&] { stage.Load(true); }},
         {"plain_fps", [&] { benchmark::DoNotOptimize(stage.Frame()); }, [&] { stage.Load(false); }},
         {"direct_fps", [&] { benchmark::DoNotOptimize(stage.DirectFrame()); }}});
    state.counters["chat_ms"] = 1000.0 * times.seconds[0] / times.frames;
    state.counters["plain_ms"] = 1000.0 * times.seconds[1] / times.frames;
    state.counters["direct_ms"] = 1000.0 * times.seconds[2] / times.frames;
    state.counters["ratio"] = times.seconds[0] / times.seconds[2];
}
BENCHMARK(BM_ChatWindowsAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// BM_OverlayAgainstDirect: the overlay window with 255 live damage numbers, 8 team mates'
// edge markers and 10 chat bubbles, against the plain overlay (nothing live) and against
// the same 273 strings drawn straight through FONTBITMAP (numbers in "DAMAGE", labels in
// "IFACEBIG", bubble lines in "TERMINAL", one begin and end per font), in alternating
// blocks. The overlay's frame is read back first: it must light more of the screen than
// the plain one.
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "tests/support/recordingsound.h"

namespace {

constexpr float kOverlayStep = 0.001f;  // the numbers live 3,200 frames
constexpr int kMates = 8, kSpeakers = 10;

class OverlayActor : public BASEWORLDACTOR {
public:
    OverlayActor(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at, std::string name)
        : BASEWORLDACTOR(context), name(std::move(name)), at(at) {
        SetId(id);
        SetPosition(at);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 10 && size >= 12) {
            std::memcpy(data, &at, 12);
            return 1;
        }
        if (code == IFACEAUXWINDOW::MsgBounds && size >= 24) {
            const float box[6] = {at.X - 10, at.Y, at.Z - 10, at.X + 10, at.Y + 60, at.Z + 10};
            std::memcpy(data, box, sizeof box);
            return 1;
        }
        if (code == IFACEAUXWINDOW::MsgName && size >= 8) {
            const char* text = name.c_str();
            std::memcpy(data, &text, sizeof text);
            return 1;
        }
        return 0;
    }
    std::string name;
    kvVector3 at;
};

class OverlayController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t, std::int32_t, void*) override { return false; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override { return kind == 3 ? local : nullptr; }
    BASEWORLDACTOR* local = nullptr;
};

class OverlayStage {
public:
    explicit OverlayStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kWidth, kHeight);
        if (error.empty() && !hud.screen.manager->MakeCamera(kWidth, kHeight)) error = "no camera";
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            hud.context.texts = texts.get();
            sound = std::make_unique<testsupport::RecordingSound>(hud.context);
            kvTransform camera{};
            hud.screen.manager->GetCameraTransform(&camera);
            kvTransform_GetForward(&camera, &forward);
            forward.Y = 0.0f;
            kvVector3_Normalize(&forward);
            const kvVector3 up{0, 1, 0};
            kvVector3_CrossProduct(&up, &forward, &right);
            eye = camera.Translation;
            actors.push_back(std::make_unique<OverlayActor>(&hud.context, 1, eye, "Myself"));
            sound->World()->AddActor(actors.back().get());
            controller.local = actors.back().get();
            root = std::make_unique<BASEIFACE>(&hud.context, &controller);
            aux = root->aux;
            plain = std::make_unique<IFACEAUXWINDOW>(root.get(), nullptr);
            for (int i = 0; i < 3 && root->GetHudMode() != HudMode::Play; ++i)
                hud.Frame([&] { return root->Draw(time, 1); });
            // Team mates all around, speakers ahead.
            for (int i = 0; i < kMates; ++i) {
                const float angle = 6.2831853f * float(i) / kMates + 0.3f;
                const kvVector3 d{forward.X * std::cos(angle) + right.X * std::sin(angle), 0,
                                  forward.Z * std::cos(angle) + right.Z * std::sin(angle)};
                Add(100 + i, {eye.X + d.X * 800, eye.Y, eye.Z + d.Z * 800}, "Mate " + std::to_string(i));
                HUDCONTACT contact;
                contact.playerId = 100 + i;
                std::snprintf(contact.name, sizeof contact.name, "Mate %d", i);
                contact.actorId = 100 + i;
                contact.flags = 1;
                contact.statusValue1 = 30 + 8 * i;
                contact.statusValue2 = 100;
                root->GetSharedState()->contacts.push_back(contact);
            }
            aux->SetChatBubbles(true);
            for (int i = 0; i < kSpeakers; ++i) {
                const float side = float(i) - 4.5f;
                Add(200 + i, {eye.X + forward.X * 2500 + right.X * side * 220, eye.Y,
                              eye.Z + forward.Z * 2500 + right.Z * side * 220},
                    "Speaker " + std::to_string(i));
            }
            Refill();
            error = Check();
        }
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
    }
    ~OverlayStage() {
        plain.reset();
        root.reset();
        for (auto& actor : actors) sound->World()->RemoveActor(actor.get());
        actors.clear();
        IFACEFontManager::Get()->ClearFontResources();
        sound.reset();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }

    bool OverlayFrame() {
        time += kOverlayStep;
        if (aux->GetDamageSlots()[0].life < 0.1f) Refill();
        return hud.Frame([&] { return aux->Draw(time); });
    }
    bool PlainFrame() {
        time += kOverlayStep;
        std::swap(root->GetSharedState()->contacts, noContacts);
        const bool drawn = hud.Frame([&] { return plain->Draw(time); });
        std::swap(root->GetSharedState()->contacts, noContacts);
        return drawn;
    }
    // The same strings at fixed places, one begin and end per font.
    bool DirectFrame() {
        time += kOverlayStep;
        return hud.Frame([&] {
            const float white[4] = {255, 255, 255, 255};
            FONTBITMAP* damage = GetHudFont(HudFont::Damage)->GetBitmap();
            damage->Begin(522, nullptr);
            for (std::size_t i = 0; i < numberTexts.size(); ++i)
                damage->DrawText(numberTexts[i].c_str(), float(20 + (i % 16) * 60), float(100 + (i / 16) * 30), 2.0f,
                                 white);
            damage->End();
            FONTBITMAP* big = GetHudFont(HudFont::IfaceBig)->GetBitmap();
            big->Begin(IFACE_DrawFlags, nullptr);
            for (int i = 0; i < kMates; ++i)
                big->DrawText(("Mate " + std::to_string(i)).c_str(), float(20 + i * 120), 60.0f, 1.0f, white);
            big->End();
            FONTBITMAP* terminal = GetHudFont(HudFont::Terminal)->GetBitmap();
            terminal->Begin(IFACE_DrawFlags, nullptr);
            for (int i = 0; i < kSpeakers; ++i)
                terminal->DrawText(("Speaker " + std::to_string(i) + " : a line of local chat").c_str(),
                                   float(20 + (i % 4) * 250), float(650 + (i / 4) * 20), 1.0f, white);
            terminal->End();
            return true;
        });
    }

    bool ok = false;

private:
    void Add(std::uint32_t id, kvVector3 at, std::string name) {
        actors.push_back(std::make_unique<OverlayActor>(&hud.context, id, at, std::move(name)));
        sound->World()->AddActor(actors.back().get());
    }
    // Every slot live again, and each speaker's line said again.
    void Refill() {
        for (int pass = 0; pass < 4; ++pass) hud.Frame([&] { return aux->Draw(time += 1.0f); });
        numberTexts.clear();
        for (std::size_t i = 0; i < IFACEAUXWINDOW::DamageSlotCount; ++i) {
            AUXDAMAGEINFO info;
            const float d = 300.0f + float(i % 32) * 20.0f;
            const float side = float(i / 32) * 40.0f - 160.0f;
            info.position = {eye.X + forward.X * d + right.X * side, eye.Y + float(i % 7) * 10.0f,
                             eye.Z + forward.Z * d + right.Z * side};
            info.value = i % 4 == 0 ? int(i) + 1 : -int(i) * 37 - 1;
            info.damageType = std::uint8_t(i % 10);
            aux->AddDamageNumber(time, info);
            numberTexts.push_back(FormatDamageValue(info.value));
        }
        for (int i = 0; i < kSpeakers; ++i) aux->AddSpeech(time, 200 + i, "a line of local chat");
    }
    static std::size_t Lit(const std::vector<std::uint32_t>& picture) {
        std::size_t lit = 0;
        for (std::uint32_t p : picture) lit += (p & 0xFFFFFF) != 0;
        return lit;
    }
    std::string Check() {
        if (!OverlayFrame()) return "the overlay frame failed";
        const std::size_t full = Lit(benchcheck::ReadFrame(kWidth, kHeight));
        if (aux->MarkersDrawn().size() != kMates) return "the overlay drew " + std::to_string(aux->MarkersDrawn().size()) + " markers";
        if (aux->BubblesDrawn().size() != kSpeakers) return "the overlay drew " + std::to_string(aux->BubblesDrawn().size()) + " bubbles";
        if (!PlainFrame()) return "the plain frame failed";
        const std::size_t empty = Lit(benchcheck::ReadFrame(kWidth, kHeight));
        if (full < empty + 2000) return "the overlay lights " + std::to_string(full) + " pixels, the plain one " + std::to_string(empty);
        return {};
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<testsupport::RecordingSound> sound;
    OverlayController controller;
    std::vector<std::unique_ptr<OverlayActor>> actors;
    std::unique_ptr<BASEIFACE> root;
    IFACEAUXWINDOW* aux = nullptr;
    std::unique_ptr<IFACEAUXWINDOW> plain;
    std::vector<HUDCONTACT> noContacts;
    std::vector<std::string> numberTexts;
    kvVector3 eye{0, 0, 0}, forward{0, 0, 1}, right{1, 0, 0};
    float time = 1.0f;
};

void BM_OverlayAgainstDirect(benchmark::State& state) {
    OverlayStage stage(state);
    if (!stage.ok) return;
    const benchstage::KindTimes times = benchstage::AlternateKinds(
        state, 10, 4,
        {{"overlay_fps", [&] { benchmark::DoNotOptimize(stage.OverlayFrame()); }},
         {"plain_fps", [&] { benchmark::DoNotOptimize(stage.PlainFrame()); }},
         {"direct_fps", [&] { benchmark::DoNotOptimize(stage.DirectFrame()); }}});
    state.counters["ratio"] = times.seconds[0] / times.seconds[2];
}
BENCHMARK(BM_OverlayAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// BM_WorldMapAgainstDirect: a frame of HUD mode 9 at 1600 x 1200, the world map with the
// faction overlay on, every one of its 17 x 12 squares held by an outpost of its own (one
// overlay piece each), against the same terrain tiles drawn straight through
// GFXUTIL::DrawTiledBitmap and the same overlay pieces through GFXUTIL::DrawBitmapRect, in
// alternating blocks. Both frames are read back for the terrain and the overlay first.
class WorldMapHost : public BASEHOST {
public:
    WorldMapHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == HostMessage::ClientWorldId && data && size == 4) {
            const std::int32_t world = 1;
            std::memcpy(data, &world, 4);
            return true;
        }
        if (id == ClientMessage::CacheLookup && data && size == sizeof(CLIENTCACHELOOKUP)) {
            auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
            if (lookup->category != IFACEWORLDMAPWINDOW::OutpostListKind) return false;
            lookup->data = outposts.data();
            lookup->length = static_cast<WORD>(outposts.size());
            return true;
        }
        return false;
    }
    void* GetManager(int kind) override { return kind == 12 ? static_cast<void*>(this) : nullptr; }
    std::vector<std::uint8_t> outposts;
};
WorldMapHost& TheWorldMapHost() {
    static WorldMapHost* host = [] {
        auto* made = new WorldMapHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class WorldMapStage {
public:
    static constexpr int kMapWidth = 1600, kMapHeight = 1200;

    explicit WorldMapStage(benchmark::State& state) {
        std::string error;
        const std::filesystem::path* install = benchstage::Installation(&error);
        if (install) error = hud.Start(*install, kMapWidth, kMapHeight);
        if (error.empty()) {
            texts = std::make_unique<TEXTRSCMGR>(&hud.context);
            texts->SetLastInChain();
            if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) error = "no texts";
            hud.context.texts = texts.get();
            hud.context.host = &TheWorldMapHost();
            try {
                Def::CreateDatabase();
            } catch (...) {
                error = "no definitions";
            }
        }
        if (error.empty()) {
            root = std::make_unique<BASEIFACE>(&hud.context, &controller);
            map = root->worldMap;
            // Every square its own outpost, each held by a faction, so each draws a piece.
            IFACEWORLDMAPWINDOW::Influence squares{};
            std::vector<std::uint8_t>& list = TheWorldMapHost().outposts;
            list.clear();
            for (int r = 0; r < IFACEWORLDMAPWINDOW::Rows; ++r)
                for (int c = 0; c < IFACEWORLDMAPWINDOW::Columns; ++c) {
                    const auto id = static_cast<std::uint16_t>(3000 + r * IFACEWORLDMAPWINDOW::Columns + c);
                    IFACEWORLDMAPWINDOW::AddInfluence(squares, id, c, r);
                    list.push_back(std::uint8_t(id));
                    list.push_back(std::uint8_t(id >> 8));
                    list.push_back(std::uint8_t(1 + (r / 3 + c / 4) % 6));
                }
            map->SetInfluence(squares);
            root->SetHudMode(HudMode::WorldMap);
            for (int i = 0; i < 10 && root->GetEnteredMode() != HudMode::WorldMap; ++i) MapFrame();
            if (root->GetEnteredMode() != HudMode::WorldMap || !map->IsOpen()) error = "the HUD did not open the world map";
            else if (!map->HasTerrain()) error = "the world map has no terrain";
            map->OnButtonClick(map->GetFactionsButton());
        }
        if (error.empty()) error = LoadDirect();
        if (error.empty()) error = Check();
        if (!error.empty()) state.SkipWithError(error.c_str());
        ok = error.empty();
    }
    ~WorldMapStage() {
        if (overlay) hud.textures->ReleaseRef(IFACEWORLDMAPWINDOW::OverlayTexture, IFACEWORLDMAPWINDOW::SkinGroup);
        tiles.reset();
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        if (Def::HasDatabase()) Def::DestroyDatabase();
        hud.context.host = nullptr;
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }

    bool MapFrame() {
        time += kStep;
        return hud.Frame([&] { return root->UpdateWindows(kStep) && root->Draw(time, 1); });
    }
    bool DirectFrame() {
        return hud.Frame([&] {
            bool drawn = hud.screen.gfx.DrawTiledBitmap(tiles.get(), 0, 0, IFACEWORLDMAPWINDOW::TerrainDepth, kMapWidth,
                                                        kMapHeight, nullptr, IFACE_DrawFlags);
            for (int r = 0; r < IFACEWORLDMAPWINDOW::Rows; ++r)
                for (int c = 0; c < IFACEWORLDMAPWINDOW::Columns; ++c) {
                    const int left = 28 + 43 * c, top = 33 + 44 * r;
                    const RECT place{left * kMapWidth / 800, top * kMapHeight / 600, (left + 43) * kMapWidth / 800,
                                     (top + 44) * kMapHeight / 600};
                    const RECT source{0, 0, 63, 63};
                    drawn = hud.screen.gfx.DrawBitmapRect(overlay, &source, &place, 1.0f, hud.colors.CityAdmin,
                                                          IFACEWORLDMAPWINDOW::OverlayFlags) && drawn;
                }
            return drawn;
        });
    }

    bool ok = false;

private:
    std::string LoadDirect() {
        kvBitmap* bitmap = hud.screen.manager->LoadBitmap(".\\gfx\\maps\\terrain_1600.bmp");
        if (!bitmap) return "no terrain picture";
        kvBitmap_Info info{};
        kvBitmap_GetInfo(bitmap, &info, nullptr);
        tiles.reset(hud.screen.gfx.CreateTiledBitmap(bitmap, IFACEWORLDMAPWINDOW::TileSide,
                                                     IFACEWORLDMAPWINDOW::TileSide, info.Format));
        hud.screen.manager->RemoveBitmap(bitmap);
        hud.screen.manager->DestroyBitmap(bitmap);
        if (!tiles || !tiles->AttachToEngine()) return "the direct terrain tiles are not attached";
        overlay = static_cast<kvBitmap*>(
            hud.textures->GetRef(IFACEWORLDMAPWINDOW::OverlayTexture, IFACEWORLDMAPWINDOW::SkinGroup));
        if (!overlay) return "no overlay texture";
        return {};
    }
    // Empty when both frames show the terrain's water and the overlay over every square.
    std::string Check() {
        MapFrame();
        if (!MapFrame()) return "the world map frame failed";
        const std::vector<std::uint32_t> mapped = benchcheck::ReadFrame(kMapWidth, kMapHeight);
        if (!DirectFrame()) return "the direct frame failed";
        const std::vector<std::uint32_t> direct = benchcheck::ReadFrame(kMapWidth, kMapHeight);
        if (mapped.empty() || direct.empty()) return "the frames were not read back";
        const auto water = [](std::uint32_t p) {
            return std::abs(int((p >> 16) & 0xFF) - 0x1a) < 12 && std::abs(int(p & 0xFF) - 0x80) < 12;
        };
        // The corner outside the squares is terrain; each square's middle is a piece.
        if (!water(mapped[10 * kMapWidth + 10]) || !water(direct[10 * kMapWidth + 10]))
            return "the terrain's water is not in the corner";
        int pieces = 0;
        for (int r = 0; r < IFACEWORLDMAPWINDOW::Rows; ++r)
            for (int c = 0; c < IFACEWORLDMAPWINDOW::Columns; ++c) {
                const int x = (28 + 43 * c + 21) * kMapWidth / 800, y = (33 + 44 * r + 22) * kMapHeight / 600;
                const std::uint32_t p = mapped[std::size_t(y) * kMapWidth + x];
                pieces += !water(p) && (p & 0xFFFFFF) != 0;
            }
        if (pieces < IFACEWORLDMAPWINDOW::Rows * IFACEWORLDMAPWINDOW::Columns * 9 / 10)
            return "the overlay covers " + std::to_string(pieces) + " squares";
        return {};
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    YesController controller;
    std::unique_ptr<BASEIFACE> root;
    IFACEWORLDMAPWINDOW* map = nullptr;
    std::unique_ptr<TILEDBITMAP> tiles;
    kvBitmap* overlay = nullptr;
    float time = 0.0f;
};

void BM_WorldMapAgainstDirect(benchmark::State& state) {
    WorldMapStage stage(state);
    if (!stage.ok) return;
    const auto settle = [] { benchmark::DoNotOptimize(benchcheck::ReadOnePixel()); };
    const benchstage::KindTimes times = benchstage::AlternateKinds(
        state, 10, 4,
        {{"map_fps", [&] { benchmark::DoNotOptimize(stage.MapFrame()); }, nullptr, settle},
         {"direct_fps", [&] { benchmark::DoNotOptimize(stage.DirectFrame()); }, nullptr, settle}});
    state.counters["ratio"] = times.seconds[0] / times.seconds[1];
}
BENCHMARK(BM_WorldMapAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
