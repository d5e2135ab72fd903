// Network records through the client screen's net buffer: NetUpdate appends under the
// world lock, the process step drains them (checked to hold a batch whole and to be
// drained by each step); against a plain ring of the same records copied in and out
// with memcpy. And the frame of the offline client on the sample
// world, headless at 800 x 600, against the driver's test scene at the same size.
//
// Method of the two frame figures: each iteration is one whole frame, from its start to
// the end of a one-pixel read-back after the present, so the rasteriser's work is paid
// inside the measurement. For the client the frame is one CLIENT::Update (the process
// step, the render step and the present) with the clock 16 ms on; the installation the
// tests use is built once per run. Before timing, one whole frame is read back: a
// client frame that does not show the textured room skips the figure, and so does a
// driver scene frame that does not show its four large parts. The menu's frame is one
// GENMGR::BeginFrame, CUIShell::Frame, EndFrame on page 14 of the sample installation's
// start menu, its character list filled as the login worker's would be (one character
// with its thumbnail's models and an empty slot), and on page 17 with all five parts of
// the preview loaded; a frame that is not that page, drawn, skips the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "bench/framecheck.h"
#include "bench/installedwindow.h"
#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/configfile.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "kelvara/client.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uishell.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_sound.h"
#include "platform/win32/window.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/driverscene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/installation.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/logfolder.h"
#include "tests/support/menushell.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"

namespace {

// Records per process step: up to 64, as many as the ring holds at once.
int client_bench_Batch(std::int64_t size) { return static_cast<int>(std::min<std::int64_t>(64, 60000 / (size + 5))); }

std::vector<BYTE> client_bench_Message(std::int64_t size) {
    std::vector<BYTE> message(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<BYTE>(i * 7 + 11);
    message[0] = 187;  // an actor update's type on the wire
    return message;
}

void BM_ClientNetBufferThroughProcessStep(benchmark::State& state) {
    testsupport::FakeClock clock;
    HOSTCONTEXT host{};
    testclient::TESTCLIENT client(&host);
    client.Ready();
    std::vector<BYTE> message = client_bench_Message(state.range(0));
    NETMESSAGE record;
    record.length = static_cast<std::int32_t>(message.size());
    record.data = message.data();
    record.station = 1;
    std::uint32_t now = 1000;
    const int batch = client_bench_Batch(state.range(0));
    // A batch goes into the buffer whole and comes out whole, or the figure times refusals.
    CLIENTNETRECORD out;
    int stored = 0;
    for (int i = 0; i < batch; ++i) client.NetUpdate(1, &record);
    while (client.netBuffer.Take(&out)) stored += out.length == record.length && out.data[0] == message[0];
    if (stored != batch) {
        state.SkipWithError("the buffer does not hold a batch of records");
        return;
    }
    const std::uint32_t processed = client.processedTotal;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) client.NetUpdate(1, &record);
        client.ProcessFrame(now += 16);
    }
    // Every process step ran and drained the buffer.
    if (client.processedTotal - processed != std::uint32_t(state.iterations()) || client.netBuffer.Take(&out))
        state.SkipWithError("a process step did not run or left records in the buffer");
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * state.range(0));
}
BENCHMARK(BM_ClientNetBufferThroughProcessStep)->Arg(16)->Arg(120)->Arg(1000);

// The reference: the same record layout in a 64,000-byte ring, written and read back.
void BM_PlainMemcpyRing(benchmark::State& state) {
    constexpr std::int32_t size = 64000;
    std::unique_ptr<BYTE[]> ring(new BYTE[size]());
    std::vector<BYTE> message = client_bench_Message(state.range(0));
    std::vector<BYTE> out(message.size());
    const std::int32_t length = static_cast<std::int32_t>(message.size());
    std::int32_t write = 0, read = 0;
    const int batch = client_bench_Batch(state.range(0));
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (write + length + 9 > size) write = 0;
            ring[write + 4] = 1;
            std::memcpy(&ring[write + 5], message.data(), message.size());
            std::memcpy(&ring[write], &length, 4);
            write += length + 5;
        }
        for (int i = 0; i < batch; ++i) {
            if (read + length + 9 > size) read = 0;
            std::int32_t n = 0;
            std::memcpy(&n, &ring[read], 4);
            std::memcpy(out.data(), &ring[read + 5], static_cast<std::size_t>(n));
            sum += out[0];
            read += n + 5;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * state.range(0));
}
BENCHMARK(BM_PlainMemcpyRing)->Arg(16)->Arg(120)->Arg(1000);

// --- frames

constexpr int client_bench_Width = 800;
constexpr int client_bench_Height = 600;
constexpr const char* client_bench_WindowClass = "Kelvara Client Bench";

// The engine manager on an 800 x 600 window over the sample installation, the installed
// resource managers and texts, the process's factories and the offline client on
// worlds\test.bsp, as the client tests set them up; all taken down again in reverse.
class client_bench_OfflineWorld {
public:
    client_bench_OfflineWorld() = default;
    ~client_bench_OfflineWorld() { client.reset(); }
    client_bench_OfflineWorld(const client_bench_OfflineWorld&) = delete;
    client_bench_OfflineWorld& operator=(const client_bench_OfflineWorld&) = delete;

    // False with the reason when any part does not start.
    bool Start(std::string* error) {
        if (!stage.Start(error, true, "the offline world")) return false;
        try {
            CLIENTOPTIONS options;
            options.worldFile = "worlds\\test.bsp";
            client = std::make_unique<CLIENT>(&stage.context, nullptr, nullptr, false, options);
        } catch (const EXCEPTION& e) {
            *error = std::string("the offline world did not start: ") + e.GetText();
            return false;
        }
        return true;
    }

    // One screen frame of the client.
    bool Frame() {
        clock.AdvanceMs(16);
        return client->Update(nullptr);
    }

    // Whether the last frame shows the textured room: many colours, none of them over
    // half the screen, as a cleared or black screen would be.
    static bool ShowsTheWorld(std::string* why) {
        const benchcheck::ColourSpread spread = benchcheck::SpreadOfFrame(client_bench_Width, client_bench_Height);
        if (spread.pixels == 0) {
            *why = "the frame could not be read back";
            return false;
        }
        if (spread.colours > 50 && spread.commonest < static_cast<int>(spread.pixels) / 2) return true;
        *why = "the sample world did not render (" + std::to_string(spread.colours) + " colours, the commonest on " +
               std::to_string(spread.commonest) + " of " + std::to_string(spread.pixels) + " pixels)";
        return false;
    }

private:
    testsupport::FakeClock clock;  // first in, last out: the client reads it from construction
    testfiles::LogFolder logs;
    testsupport::ScopedRegistry registry{testclient::AllMakers};
    benchstage::InstalledWindow stage{client_bench_WindowClass, client_bench_Width, client_bench_Height};
    std::unique_ptr<CLIENT> client;
};

void BM_OfflineWorldFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
    setenv("KELVARA_HEADLESS", "1", 0);
    client_bench_OfflineWorld world;
    std::string error;
    if (!world.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A few frames for the first uploads, then the check that the room is drawn.
    for (int i = 0; i < 3; ++i) world.Frame();
    if (!client_bench_OfflineWorld::ShowsTheWorld(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!world.Frame() || !benchcheck::ReadOnePixel()) {
            state.SkipWithError("the client frame failed");
            break;
        }
    }
}
BENCHMARK(BM_OfflineWorldFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start menu of the sample installation on the same 800 x 600 window: the engine
// manager, the installed resource managers and texts, the definitions, the menu tests'
// host (its input manager and faction table) and the shell, shown on the character page.
class client_bench_MenuCharacters {
public:
    explicit client_bench_MenuCharacters(int page = CUIShell::PageCharacters) : page(page) {}
    ~client_bench_MenuCharacters() {
        if (stage.manager) {
            if (music) {
                stage.manager->StopMusic(music);
                stage.manager->FreeMusic(music);
            }
            if (sample) stage.manager->FreeSound(sample);
        }
        shell.reset();
        testsupport::MenuHost& host = testsupport::MenuHost::Get();
        host.inputMgr.reset();
        host.factionTable.reset();
        host.context.engineManager = nullptr;
    }
    client_bench_MenuCharacters(const client_bench_MenuCharacters&) = delete;
    client_bench_MenuCharacters& operator=(const client_bench_MenuCharacters&) = delete;

    bool Start(std::string* error) {
        if (!stage.Start(error, false, "the start menu")) return false;
        HOSTCONTEXT& context = stage.context;
        try {
            CUIPBoxControl::ResetMorph();
            testsupport::MenuHost& host = testsupport::MenuHost::Get();
            host.context.engineManager = &*stage.manager;
            host.inputMgr = std::make_unique<INPUTMGR>(&inputOwner);
            host.factionTable = std::make_unique<FACTIONTABLE>(&context);
            context.host = &host;
            context.console = &console;
            shell = std::make_unique<CUIShell>(&context, nullptr, &music, &sample);
        } catch (const EXCEPTION& e) {
            return Fail(error, std::string("the start menu did not start: ") + e.GetText());
        }
        // The list as the login worker leaves it: "Rask" in the first slot, the second empty.
        CharRecord& rask = shell->slots[0];
        std::snprintf(rask.name, sizeof rask.name, "%s", "Rask");
        rask.characterClass = 0;
        rask.worldId = 1;
        shell->RefreshPreview(rask);
        LoadMissingParts(rask);
        shell->slotCount = 2;
        if (page == CUIShell::PageAppearance) {
            // A male of class 0 as the name check leaves him: the appearance set up afresh.
            CharRecord& record = *shell->creating;
            std::snprintf(record.name, sizeof record.name, "%s", "Tester");
            record.characterClass = 0;
            record.female = 0;
            shell->newAppearance = 1;
            shell->BuildPage(CUIShell::PageAppearance);
            LoadMissingParts(record);
            for (int part = 0; part < 5; ++part)
                if (!record.actors[part]) return Fail(error, "part " + std::to_string(part) + " of the preview did not load");
            if (shell->currentPage != CUIShell::PageAppearance || !shell->FindControl("turnactor"))
                return Fail(error, "the appearance page was not built");
            return true;
        }
        shell->BuildPage(CUIShell::PageCharacters);
        if (shell->currentPage != CUIShell::PageCharacters || !shell->FindControl("char0"))
            return Fail(error, "the character page was not built");
        return true;
    }

    // A part the installation's choice lists give no model keeps the players' model 1, so
    // every part has an actor to draw.
    void LoadMissingParts(CharRecord& record) {
        for (int part = 0; part < 5; ++part) {
            if (record.actors[part]) continue;
            shell->ReleasePart(record, part);
            record.modelIds[part] = 1;
            shell->LoadPartModel(record, part);
        }
    }

    void Frame() {
        clock.AdvanceMs(16);
        stage.manager->BeginFrame(nullptr, 0);
        shell->Frame(0.016f);
        stage.manager->EndFrame();
    }

    // The page opened and drawn: the dark box's morph done, the pictures on the screen.
    bool ShowsThePage(std::string* why) const {
        if (CUIPBoxControl::GetMorphProgress() < 1.0f || shell->currentPage != page) {
            *why = "the page did not open";
            return false;
        }
        const benchcheck::ColourSpread spread = benchcheck::SpreadOfFrame(client_bench_Width, client_bench_Height);
        if (spread.pixels == 0) {
            *why = "the frame could not be read back";
            return false;
        }
        if (spread.colours > 20 && spread.commonest < static_cast<int>(spread.pixels) * 9 / 10) return true;
        *why = "the menu did not draw (" + std::to_string(spread.colours) + " colours, the commonest on " +
               std::to_string(spread.commonest) + " of " + std::to_string(spread.pixels) + " pixels)";
        return false;
    }

private:
    static bool Fail(std::string* error, const std::string& what) {
        *error = what;
        return false;
    }

    int page;
    testsupport::FakeClock clock;
    testfiles::LogFolder logs;
    testfiles::TempFolder config;
    platformtest::ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path().c_str()};  // the saved login is the bench's own
    INPUTOWNER inputOwner{};
    testfiles::RecordingConsole console;  // the context's while the window goes
    kvSoundMusic* music = nullptr;
    std::uint32_t sample = 0;
    benchstage::InstalledWindow stage{client_bench_WindowClass, client_bench_Width, client_bench_Height};
    std::unique_ptr<CUIShell> shell;
};

void BM_MainMenuCharacterPageFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("KELVARA_HEADLESS", "1", 0);
    client_bench_MenuCharacters menu;
    std::string error;
    if (!menu.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Past the dark box's morph and the fade-in, then the check that the page is drawn.
    for (int i = 0; i < 60; ++i) menu.Frame();
    if (!menu.ShowsThePage(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        menu.Frame();
        if (!benchcheck::ReadOnePixel()) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
    }
}
BENCHMARK(BM_MainMenuCharacterPageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page 17 with all five parts of the turning preview loaded, the same frame otherwise.
void BM_MainMenuAppearancePageFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("KELVARA_HEADLESS", "1", 0);
    client_bench_MenuCharacters menu(CUIShell::PageAppearance);
    std::string error;
    if (!menu.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 60; ++i) menu.Frame();
    if (!menu.ShowsThePage(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        menu.Frame();
        if (!benchcheck::ReadOnePixel()) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
    }
}
BENCHMARK(BM_MainMenuAppearancePageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the driver's test scene, one whole frame each, as the scene benchmark draws it.
void BM_DriverSceneFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::DriverScene scene;
    if (!scene.start()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    // The world, screen, textured and mesh parts cover 300 x 200 pixels each of a frame
    // cleared to black; nine tenths of them must show.
    if (!scene.drawFrame()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, client_bench_Width, client_bench_Height, 0, 4 * 300 * 200 * 9 / 10))
        return;
    for (auto _ : state) {
        if (!scene.drawFrame()) {
            state.SkipWithError(scene.error().c_str());
            break;
        }
        if (!benchcheck::ReadOnePixel()) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
    }
}
BENCHMARK(BM_DriverSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
