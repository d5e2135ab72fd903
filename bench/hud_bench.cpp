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
#include "bench/installedwindow.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/gamecalendar.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifaceitemslot.h"
#include "iface/ifacemapwindow.h"
#include "iface/ifacemousecursor.h"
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
constexpr std::uint32_t kMarkerRgb = 0xFFFFFF;  // the cursor stub's marker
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
    // Pixels of the marker's colour in the cursor's 12 x 12 square.
    int MarkerPixels(const std::vector<std::uint32_t>& frame) const {
        std::int32_t x = 0, y = 0;
        root->GetCursorPos(&x, &y);
        int n = 0;
        for (std::int32_t row = y; row < y + IFACEMOUSECURSOR::MarkerSize && row < kHeight; ++row)
            for (std::int32_t column = x; column < x + IFACEMOUSECURSOR::MarkerSize && column < kWidth; ++column)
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
        const int full = IFACEMOUSECURSOR::MarkerSize * IFACEMOUSECURSOR::MarkerSize;
        if (mode == HudMode::Cursor && marker < full * 9 / 10)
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
    constexpr int kBlock = 50, kBlocks = 6;
    using Clock = std::chrono::steady_clock;
    double hudSeconds = 0.0, directSeconds = 0.0;
    for (auto _ : state) {
        const double before = hudSeconds + directSeconds;
        for (int block = 0; block < kBlocks; ++block) {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.HudFrame());
            const auto middle = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.DirectFrame());
            const auto end = Clock::now();
            hudSeconds += std::chrono::duration<double>(middle - start).count();
            directSeconds += std::chrono::duration<double>(end - middle).count();
        }
        state.SetIterationTime(hudSeconds + directSeconds - before);
    }
    const double frames = double(state.iterations()) * kBlock * kBlocks;
    state.counters["hud_fps"] = frames / hudSeconds;
    state.counters["direct_fps"] = frames / directSeconds;
    state.counters["ratio"] = hudSeconds / directSeconds;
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
    constexpr int kBlock = 50, kBlocks = 6;
    using Clock = std::chrono::steady_clock;
    double stillSeconds = 0.0, movingSeconds = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const double before = stillSeconds + movingSeconds;
        for (int block = 0; block < kBlocks; ++block) {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.MouseFrame(0.0f, 0.0f));
            const auto middle = Clock::now();
            for (int i = 0; i < kBlock; ++i, ++frame)
                benchmark::DoNotOptimize(stage.MouseFrame((frame / 50) % 2 ? -8.0f : 8.0f, (frame % 2) ? -3.0f : 3.0f));
            const auto end = Clock::now();
            stillSeconds += std::chrono::duration<double>(middle - start).count();
            movingSeconds += std::chrono::duration<double>(end - middle).count();
        }
        state.SetIterationTime(stillSeconds + movingSeconds - before);
    }
    const double frames = double(state.iterations()) * kBlock * kBlocks;
    state.counters["windows"] = double(stage.WindowCount());
    state.counters["still_fps"] = frames / stillSeconds;
    state.counters["moving_fps"] = frames / movingSeconds;
    state.counters["ratio"] = movingSeconds / stillSeconds;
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
    constexpr int kBlock = 50, kBlocks = 6;
    using Clock = std::chrono::steady_clock;
    double slotSeconds = 0.0, directSeconds = 0.0;
    for (auto _ : state) {
        const double before = slotSeconds + directSeconds;
        for (int block = 0; block < kBlocks; ++block) {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.SlotFrame());
            const auto middle = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.DirectFrame());
            const auto end = Clock::now();
            slotSeconds += std::chrono::duration<double>(middle - start).count();
            directSeconds += std::chrono::duration<double>(end - middle).count();
        }
        state.SetIterationTime(slotSeconds + directSeconds - before);
    }
    const double frames = double(state.iterations()) * kBlock * kBlocks;
    state.counters["slots_fps"] = frames / slotSeconds;
    state.counters["direct_fps"] = frames / directSeconds;
    state.counters["ratio"] = slotSeconds / directSeconds;
}
BENCHMARK(BM_ItemSlotsAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
    constexpr int kBlock = 10, kBlocks = 4;
    using Clock = std::chrono::steady_clock;
    double overlaySeconds = 0.0, plainSeconds = 0.0, directSeconds = 0.0;
    for (auto _ : state) {
        const double before = overlaySeconds + plainSeconds + directSeconds;
        for (int block = 0; block < kBlocks; ++block) {
            const auto start = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.OverlayFrame());
            const auto plainStart = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.PlainFrame());
            const auto directStart = Clock::now();
            for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(stage.DirectFrame());
            const auto end = Clock::now();
            overlaySeconds += std::chrono::duration<double>(plainStart - start).count();
            plainSeconds += std::chrono::duration<double>(directStart - plainStart).count();
            directSeconds += std::chrono::duration<double>(end - directStart).count();
        }
        state.SetIterationTime(overlaySeconds + plainSeconds + directSeconds - before);
    }
    const double frames = double(state.iterations()) * kBlock * kBlocks;
    state.counters["overlay_fps"] = frames / overlaySeconds;
    state.counters["plain_fps"] = frames / plainSeconds;
    state.counters["direct_fps"] = frames / directSeconds;
    state.counters["ratio"] = overlaySeconds / directSeconds;
}
BENCHMARK(BM_OverlayAgainstDirect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
