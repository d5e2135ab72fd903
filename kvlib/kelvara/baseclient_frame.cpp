// The process step (network records into the world, the clock, the world's frame, the
// send flush) and the render step (visuals, the world or an overlay, statistics, the
// net graph) of a client screen.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/csection.h"
#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "definitions/worlddefs.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "fx/worldweathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/camerapathedit.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "kelvara/baseclient.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The absolute difference means a clock that steps back a little gives a small distance rather
// than a huge unsigned one: 100 and 150 give 50 in either order. When the millisecond counter
// wraps, the distance is very large, so a waiting period counts as over at once.
std::uint32_t baseclient_frame_Distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// 600, 601, then 610-617.
int baseclient_frame_TextureSlot(WORD index) {
    // The result is an index into textures: the two single pictures take slots 0 and 1, the eight
    // animation sheets slots 2 to 9. Index 612 gives 2 + 2 = 4.
    if (index == BASECLIENT::LoadingBarTexture) return 0;
    if (index == BASECLIENT::LoadingPictureTexture) return 1;
    if (index >= BASECLIENT::LoadingAnimationTexture && index < BASECLIENT::LoadingAnimationTexture + 8)
        return 2 + (index - BASECLIENT::LoadingAnimationTexture);
    // TextureRef tests for this value before it touches the array.
    return -1;
}

}  // namespace

// Takes the reference on first use and keeps it in its slot, so later calls return the same
// pointer. A failed GetRef leaves the slot null and is tried again on the next call; callers must
// expect null.
kvBitmap* BASECLIENT::TextureRef(WORD index) {
    const int slot = baseclient_frame_TextureSlot(index);
    if (slot < 0 || !context.textureManager) return nullptr;
    if (!textures[slot]) textures[slot] = static_cast<kvBitmap*>(context.textureManager->GetRef(index, TextureGroup));
    return textures[slot];
}

// Both the process and the render step call this, and whichever first finds a second gone closes
// the window for both counters. The figures are frames per window, not scaled to exactly 1000 ms,
// so a late call gives a slightly high count.
void BASECLIENT::UpdateStatistics(std::uint32_t now) {
    if (baseclient_frame_Distance(now, statisticsStart) < 1000) return;
    statisticsStart = now;
    lastRenderFrames = renderFrames;
    lastProcessFrames = processFrames;
    // The history is a ring: once it is full, the newest window overwrites the oldest.
    // FillStatistics averages over it.
    renderHistory[renderHistoryIndex] = renderFrames;
    renderHistoryIndex = (renderHistoryIndex + 1) % static_cast<int>(renderHistory.size());
    renderFrames = 0;
    processFrames = 0;
}

void BASECLIENT::ProcessFrame(std::uint32_t now) {
    try {
        UpdateStatistics(now);
        // A limit of 0 means no limit. The test comes after UpdateStatistics, so the statistics
        // windows go on closing once the limit is reached.
        if (context.ctrl_maxpframe && processedTotal >= context.ctrl_maxpframe) return;
        const std::uint32_t started = GetTimeMs();

        // Unsigned subtraction stays right across one wrap of the millisecond counter.
        const std::uint32_t elapsed = now - lastProcess;
        // At most a tenth of the elapsed time is corrected per step, so the world clock glides to
        // its target instead of jumping. With 50 ms steps the limit is 5, and a drift of 12 is
        // worked off as 5, 5 and 2. A step shorter than 10 ms has a limit of 0 and corrects
        // nothing.
        const std::int32_t limit = static_cast<std::int32_t>(elapsed * 100u / 1000u);
        const std::int32_t correction = std::clamp(drift, -limit, limit);
        drift -= correction;
        // A negative correction wraps in the cast, but the sum comes out right: 50 with -5 adds
        // 45. As the correction is at most a tenth of elapsed, the amount added can't fall below
        // zero.
        worldTime = static_cast<std::int32_t>(calendar.AddTime(elapsed + static_cast<std::uint32_t>(correction)));
        lastProcess += elapsed;

        // The lock covers the network records, the weather and the world's frame together. Each
        // way out of the block has to release it, hence the inner try, which unlocks and passes
        // the exception on to the outer handlers.
        EnterCriticalSection(worldLock, __FILE__, __LINE__);
        try {
            CLIENTNETRECORD record;
            // The buffer is emptied before the world's frame, so that the frame already works with
            // what the records changed.
            while (netBuffer.Take(&record)) {
                // Without a world the records are still taken and dropped, so they don't pile up
                // and reach a later world.
                if (!context.worldManager) continue;
                NETMESSAGE message;
                message.length = record.length;
                message.data = record.data;
                message.station = record.station;
                context.worldManager->ProcessNetMessage(&message);
            }
            if (weather) weather->ProcessWeather();
            if (context.worldManager) context.worldManager->Frame(static_cast<std::uint32_t>(worldTime));
        } catch (...) {
            LeaveCriticalSection(worldLock, __FILE__, __LINE__);
            throw;
        }
        LeaveCriticalSection(worldLock, __FILE__, __LINE__);

        // Sending is flushed at intervals rather than on each step, and after the world lock has
        // been released.
        if (baseclient_frame_Distance(now, lastFlush) > FlushMs) {
            lastFlush = now;
            if (context.sessionManager) context.sessionManager->FlushSend();
        }
        context.time = static_cast<float>(worldTime) / 1000.0f;
        ClearKeySnapshot();
        // Reached only by a step that ran to its end: an early return or an exception leaves the
        // previous duration in place and the frame uncounted.
        processDuration = GetTimeMs() - started;
        ++processFrames;
        ++processedTotal;
    } catch (const EXCEPTION& e) {
        // Exceptions end here, so one failed step is logged and the caller can go on with the
        // next.
        LogMessage("@WCLIENT : ProcessFrame failed: %s", e.GetText());
    } catch (...) {
        LogMessage("@WCLIENT : ProcessFrame failed");
    }
}

void BASECLIENT::RenderFrame(std::uint32_t now) {
    try {
        UpdateStatistics(now);
        // Counts finished frames: renderedTotal grows after EndFrame, so passes that return early
        // don't use up the limit.
        if (context.ctrl_maxrframe && renderedTotal >= context.ctrl_maxrframe) return;
        if (context.host && !context.host->IsActive()) return;
        // Two calls in the same millisecond would give an interval of zero; the second is dropped.
        if (now == lastRender) return;
        GENMGR* manager = context.engineManager;
        WORLDMGR* current = context.worldManager;

        const std::uint32_t previous = lastRender;
        // Set before the later returns, so time spent with rendering off or the device busy isn't
        // added to the next frame's interval.
        lastRender = now;
        const float seconds = static_cast<float>(worldTime) / 1000.0f;
        // Visuals and the player's PreFrame follow the world clock even while rendering is off, so
        // they need no catching up when it is switched on again.
        if (current) current->SyncVisuals(seconds);
        if (player) player->PreFrame(seconds, seconds - lastRenderTime);
        lastRenderTime = seconds;
        if (!renderEnabled || !manager) return;

        // The frame of the previous step may still be in flight.
        for (int spins = 0; !manager->CanBeginFrame() && spins < 1000; ++spins) {
        }
        // After 1000 polls the picture is given up for this pass instead of blocking the client;
        // the visuals have already been moved on.
        if (!manager->CanBeginFrame()) return;
        // Done once per screen. A texture that could not be had now is asked for again when it is
        // drawn, as TextureRef keeps no null.
        if (!texturesTaken) {
            // A bitmap reaches the device when a frame begins: the overlays are taken before
            // their first frame, not in it.
            for (WORD index : {LoadingBarTexture, LoadingPictureTexture}) TextureRef(index);
            for (WORD kind = 0; kind < 8; ++kind) TextureRef(static_cast<WORD>(LoadingAnimationTexture + kind));
            texturesTaken = true;
        }
        // Cleared for each frame and set only when the view is filled black; DrawLoadingAnimation
        // picks its height on the screen from it.
        blackDrawn = false;
        BYTE query = 0;
        // A terminal that answers true takes over the view: the frame begins without a world, and
        // neither the world's effects nor the loading overlays are drawn.
        if (terminal && terminal->Receive(ClientMessage::TerminalShown, 1, &query)) {
            manager->BeginFrame(nullptr, static_cast<std::uint32_t>(worldTime));
            if (manager->IsDeviceLost()) return;
            if (!terminal->Frame(seconds)) terminal->Receive(ClientMessage::TerminalFrameEnded, 0, nullptr);
        } else {
            // The world is hidden until the character info is here, and later only during a change
            // with overlayKind 1. A change through a change point has overlayKind 0, so the old
            // world stays in view with the animation drawn over it.
            const bool hidden = !characterInfoReceived || (worldNotReady && change.overlayKind == 1);
            if (!hidden && current) {
                current->PreRender(nullptr, static_cast<std::uint32_t>(worldTime));
                manager->BeginFrame(current->GetEngineWorld(), static_cast<std::uint32_t>(worldTime));
            } else {
                manager->BeginFrame(nullptr, static_cast<std::uint32_t>(worldTime));
            }
            if (manager->IsDeviceLost()) return;
            if (hidden) {
                manager->FillViewRect(0x000000FFu);  // RGBA: opaque black
                blackDrawn = true;
                // The picture can appear only before the character info has arrived, because the
                // other reason for hiding the world requires overlayKind 1, which draws the bars.
                if (change.overlayKind == 1)
                    DrawLoadingBars();
                else
                    DrawLoadingPicture(now);
            } else {
                if (current) current->UpdateEffects(static_cast<std::uint32_t>(worldTime));
                if (player && !player->PostFrame(0, seconds)) {
                    wantEscape = true;
                    // The time is put one second before this render: a lastRender of 5000 ms gives
                    // 4.0.
                    wantEscapeTime = static_cast<float>(lastRender) / 1000.0f - 1.0f;
                }
            }
        }

        ++renderCount;
        renderMsSum += now - previous;
        // The rate is taken over just more than 200 ms, which steadies the figure and keeps the
        // divisor above zero. 13 frames in 208 ms give 13000 / 208 = 62 after truncation.
        if (renderMsSum > 200) {
            framesPerSecond = static_cast<std::int32_t>(static_cast<std::uint32_t>(renderCount) * 1000u / renderMsSum);
            renderCount = 0;
            renderMsSum = 0;
        }

        if (context.showPosition && !InSession() && context.controlledActor) {
            const kvVector3& at = context.controlledActor->GetPosition();
            manager->PrintText(100, 10, "\rViewPos : X:%f, Y:%f, Z:%f", at.X, at.Y, at.Z);
        }
        if (context.console) context.console->Draw();
        if (cameraEditor) {
            // A failing step ends the editor's windows; the client lets it go.
            if (CameraPathEdit_IsOpen(cameraEditor))
                CameraPathEdit_Frame(cameraEditor);
            else
                CloseCameraEditor();
        }
        // Created on the first frame that gets this far, and tried again on later frames as long
        // as it is null.
        if (!hintFont) hintFont = manager->CreateFont(".\\Fonts\\ARIBLK.ttf", "hintfont", 14, 0);

        if (worldNotReady) DrawLoadingAnimation(now);
        // Samples are taken whether or not the graph is shown, so it has a past to draw as soon as
        // it is switched on.
        SampleNetGraph(now);
        if (showStatistics) DrawNetGraph();

        const std::uint32_t ending = GetTimeMs();
        manager->EndFrame();
        endFrameDuration = GetTimeMs() - ending;
        ++renderFrames;
        ++renderedTotal;
    } catch (const EXCEPTION& e) {
        LogMessage("@WCLIENT : RenderFrame failed: %s", e.GetText());
    } catch (...) {
        LogMessage("@WCLIENT : RenderFrame failed");
    }
}

// Picks the sheet from the world being travelled to: ids above 100000 use 6, a name containing
// "hacknet" uses 7, other known worlds use their Type, and a world without a definition uses 1.
void BASECLIENT::DrawLoadingAnimation(std::uint32_t now) {
    std::int32_t kind = 1;
    if (change.targetWorld > 100000) {
        kind = 6;
    } else if (const Def::WorldInfo* row = FindWorldInfoDef(change.targetWorld)) {
        kind = row->Name.find("hacknet") != std::string::npos ? 7 : static_cast<std::int32_t>(row->Type);
    }
    if (kind < 0 || kind > 7) return;  // no sheet for that kind
    kvBitmap* sheet = TextureRef(static_cast<WORD>(LoadingAnimationTexture + kind));
    if (!sheet) return;
    // The sheet holds 16 cells in two columns of eight, shown for 50 ms each, so the loop lasts
    // 800 ms. At now = 450 the frame is 9: column 1, row 1, a source from (512, 128) to (1024,
    // 256).
    const std::uint32_t frame = (now / 50u) % 16u;
    const std::int32_t column = static_cast<std::int32_t>(frame / 8u);
    const std::int32_t row = static_cast<std::int32_t>(frame % 8u);
    const RECT source{column * 512, row * 128, column * 512 + 512, row * 128 + 128};
    const std::int32_t x = std::max(0, (ScreenWidth - 512) / 2);
    // Over a black view the strip sits low, over the world it sits high. On a height of 768 that
    // is 548 - 64 = 484 against 192 - 64 = 128; the 64 is half the strip's height and centres it
    // on the line.
    const std::int32_t y = blackDrawn ? ScreenHeight * 5 / 7 - 64 : ScreenHeight / 4 - 64;
    // The sheet is addressed in its 1024 x 1024 layout whatever size the file has.
    const std::int32_t width = kvBitmap_Width(sheet);
    const std::int32_t height = kvBitmap_Height(sheet);
    // Multiplying before dividing keeps the whole-number result exact: in a file 512 wide, the
    // column from 512 to 1024 becomes 256 to 512.
    const RECT scaled{source.left * width / 1024, source.top * height / 1024, source.right * width / 1024,
                      source.bottom * height / 1024};
    const RECT dest{x, y, x + 512, y + 128};
    static constexpr float kWhite[4] = {255, 255, 255, 255};
    GFXUTIL(context.engineManager).DrawBitmapRect(sheet, &scaled, &dest, 1.0f, kWhite, 0);
}

void BASECLIENT::SampleNetGraph(std::uint32_t now) {
    if (baseclient_frame_Distance(now, lastNetGraph) < NetGraphMs) return;
    lastNetGraph = now;
    NETGRAPHSAMPLE sample;
    if (InSession()) {
        GAMENETSTATIONSTATS stats;
        stats.station = GAMENETMGR::ServerStation;
        context.sessionManager->GetStationStats(&stats);
        // Capped at 30, which limits the bar in DrawNetGraph to 4 * 30 = 120 pixels.
        sample.sent = static_cast<std::uint16_t>(std::min<std::uint32_t>(stats.messagesSent, 30));
        sample.received = static_cast<std::uint16_t>(std::min<std::uint32_t>(stats.messagesReceived, 30));
        sample.outOfOrder = static_cast<std::uint16_t>(stats.oooCount);
        sample.resent = static_cast<std::uint16_t>(stats.resent);
        sample.bytesPerSecond = static_cast<std::uint16_t>(context.sessionManager->GetBytesPerSecond(ServerStation));
    } else {
        // Outside a session the samples are random numbers, so a graph shown then says nothing
        // about a connection.
        sample.sent = static_cast<std::uint16_t>(crt::rand() % 20);
        sample.received = static_cast<std::uint16_t>(std::min(crt::rand() % 40, 30));
        sample.outOfOrder = static_cast<std::uint16_t>(crt::rand() % 10);
        sample.resent = static_cast<std::uint16_t>(crt::rand() % 10);
        sample.bytesPerSecond = static_cast<std::uint16_t>(crt::rand() % 10);
    }
    netGraph[netGraphIndex] = sample;
    // The index names the slot to be written next, which is also the oldest sample once the ring
    // is full.
    netGraphIndex = (netGraphIndex + 1) % NetGraphSize;
}

// Counts back from the latest sample, 0 being the newest. The remainder of a negative number is
// negative in C++, so the size is added and the remainder taken again: with netGraphIndex 0 and
// newest 0, -1 becomes NetGraphSize - 1.
const NETGRAPHSAMPLE& BASECLIENT::GetNetGraphSample(int newest) const {
    const int index = ((netGraphIndex - 1 - newest) % NetGraphSize + NetGraphSize) % NetGraphSize;
    return netGraph[index];
}

// Sent and received messages rise from the baseline, out-of-order and resent ones hang below it.
// The wide, fainter byte bar is drawn first so that the narrow ones lie on top.
void BASECLIENT::DrawNetGraph() {
    GFXUTIL gfx(context.engineManager);
    const std::int32_t baseline = ScreenHeight - 130;
    const auto bar = [&gfx](std::int32_t x, std::int32_t top, std::int32_t width, std::int32_t height,
                            float r, float g, float b, float a) {
        if (height <= 0) return;
        const float colour[4] = {r, g, b, a};
        gfx.DrawBitmap(nullptr, x, top, 5.0f, width, height, colour, 0);
    };
    for (int i = 0; i < NetGraphShown; ++i) {
        const NETGRAPHSAMPLE& s = GetNetGraphSample(i);
        // The newest sample is at the right, each older one 6 pixels further left, which is the
        // width of a byte bar or of two narrow bars side by side.
        const std::int32_t x = ScreenWidth - 106 - 6 * i;
        // The colour goes from green to red with the load and is fully red from 2500 bytes per
        // second; 1250 gives a half share of each. The height is the rate over 20, so 2500 is 125
        // pixels tall.
        const float share = std::min(1.0f, static_cast<float>(s.bytesPerSecond) / 2500.0f);
        const std::int32_t bytes = s.bytesPerSecond / 20;
        bar(x, baseline - bytes, 6, bytes, 255.0f * share, 255.0f * (1.0f - share), 0.0f, 40.0f);
        bar(x, baseline - 4 * s.sent, 3, 4 * s.sent, 70, 255, 60, 80);
        bar(x + 3, baseline - 4 * s.received, 3, 4 * s.received, 40, 128, 30, 80);
        bar(x, baseline, 3, 4 * s.outOfOrder, 255, 80, 40, 80);
        bar(x + 3, baseline, 3, 4 * s.resent, 160, 40, 20, 80);
    }
}
