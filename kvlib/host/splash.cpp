/*
 * Draws pictures straight through the engine manager, with BeginFrame and EndOpenFrame around the
 * drawing. A file name is picked by screen width, LoadTiledPicture turns the file into attached
 * tiles, and the owner detaches those tiles before freeing them. ShowSplash blocks: it builds a
 * STARTSPLASH, fades it in, destroys it, then polls mouse and Escape itself while pumping window
 * messages. SLIDEEXTRO is driven from outside: OnInput moves to the next slide and starts a fade,
 * Update advances that fade by the clock and answers false once the screen is finished. The extro
 * fills the context's worldManager for as long as it lives.
 */
#include "host/splash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/console.h"
#include "host/controller.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "platform/win32/kernel.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"

const SPLASHFILES ExtroSlides[ExtroSlideCount] = {
    {{".\\gfx\\extro_qox_640.bmp", ".\\gfx\\extro_qox_800.bmp", ".\\gfx\\extro_qox_1024.bmp",
      ".\\gfx\\extro_qox_1280.bmp", ".\\gfx\\extro_qox_1600.bmp"}},
};

namespace {

// Indices into SPLASHFILES::names, narrowest first. ChooseSlideFile counts upwards through them,
// so they must stay consecutive and in the order of the names.
constexpr int kClass640 = 0, kClass800 = 1, kClass1024 = 2, kClass1280 = 3, kClass1600 = 4;

constexpr std::int32_t kTileSize = 128;
constexpr kvPixelFormat kTileFormat = kvPixelFormat_RGB24;
constexpr float kPictureDepth = 10.0f;
constexpr std::uint32_t kSplashDrawFlags = 131098;
constexpr std::uint32_t kSlideDrawFlags = 9;
constexpr std::uint32_t kFadeInMs = 500;
// Escape and the mouse are polled after every second step of the fade, which makes six frames
// between two polls.
constexpr int kFramesPerFadeStep = 3;
constexpr float kCrossFadeRate = 0.5f;  // a cross-fade takes two seconds
constexpr std::uint32_t kOpaqueBlack = 0x000000FFu;  // r, g, b, a from the high byte down
constexpr BYTE kExtroInputResult = InputResult::Handled | InputResult::KeepInput;

// Folds an empty name into null, so the choosers below need only one test for a class without a
// picture.
const char* Given(const char* name) { return name && *name ? name : nullptr; }

// Each bound belongs to the wider class: 799 gives class 640 and 800 gives class 800. Widths below
// 640 also count as class 640, and there is no upper limit on the last one.
int WidthClass(std::int32_t width) {
    if (width < 800) return kClass640;
    if (width < 1024) return kClass800;
    if (width < 1280) return kClass1024;
    if (width < 1600) return kClass1280;
    return kClass1600;
}

bool SplashShotsWanted() {
    const char* value = std::getenv(kSplashShotsVariable);
    return value && *value && std::strcmp(value, "0") != 0;
}

// The high bit says that the key is down at this moment. It is read from the keyboard state and
// not from messages, so it works while no message loop runs.
bool EscapeHeld() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

// The mouse as the controller interface: the splash only recentres, reads and asks button 0.
CONTROLLER* Mouse(HOSTCONTEXT* context) { return context->mouseController; }

// Button 0 is down on a reading that worked; a controller that cannot be read counts as up,
// so a lost device never holds the splash.
bool ClickHeld(CONTROLLER* mouse) {
    // Update must come first, because GetButton is asked about the reading it has just taken.
    if (!mouse || !mouse->Update()) return false;
    float value = 0.0f;
    return mouse->GetButton(0, &value) && value != 0.0f;
}

RECT WholeScreen() { return RECT{0, 0, ScreenWidth, ScreenHeight}; }

// The frame bracket. A frame left open by whoever drew last is closed first; a lost
// device leaves no frame open.
void EndOpenFrame(GENMGR* manager) {
    // The state is checked first, so calling this with no frame open does nothing. That lets
    // callers use it after a BeginFrame that met a lost device.
    if (manager->GetFrameState() == GENMGR_FrameOpen) manager->EndFrame();
}
void BeginFrame(GENMGR* manager) {
    EndOpenFrame(manager);
    manager->BeginFrame(nullptr, GetTimeMs());
}

// Loads a picture through the engine manager and cuts it into attached tiles; width and
// height receive the picture's size. Null when the file cannot be opened.
std::unique_ptr<TILEDBITMAP> LoadTiledPicture(GENMGR* manager, GFXUTIL& gfx, const char* fileName,
                                              std::int32_t* width, std::int32_t* height) {
    // A null name is what the choosers return when nothing fits, so it gives null here instead of
    // reaching the loader.
    if (!manager || !fileName) return nullptr;
    kvBitmap* bitmap = manager->LoadBitmap(fileName);
    if (!bitmap) return nullptr;
    std::unique_ptr<TILEDBITMAP> tiled;
    try {
        tiled.reset(gfx.CreateTiledBitmap(bitmap, kTileSize, kTileSize, kTileFormat));
        kvBitmap_Info info{};
        const bool known = kvBitmap_GetInfo(bitmap, &info, nullptr);
        // The size has to be read while the bitmap still exists. If the engine cannot tell it, 640
        // by 480 is assumed.
        if (width) *width = known ? info.Width : 640;
        if (height) *height = known ? info.Height : 480;
        manager->RemoveBitmap(bitmap);
    } catch (...) {
        // The loaded bitmap is only a source for the tiles and must not outlive this call, so it
        // is taken out of the engine and destroyed here too before the exception goes on. Tiles
        // already made are freed by the unique_ptr.
        kvEngine_RemoveBitmap(manager->GetEngine(), bitmap);
        manager->DestroyBitmap(bitmap);
        throw;
    }
    manager->DestroyBitmap(bitmap);
    // Attaching comes last, after everything above that can fail and be caught. From here on the
    // caller has to call DetachFromEngine before the tiles are freed.
    if (tiled) tiled->AttachToEngine();
    return tiled;
}

}  // namespace

bool DispatchWaitingMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Taken, the quit would be lost and the loop would run on without a window.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// Takes the width's own class or the next wider one that has a name. With names for 640 and 1600
// only, a width of 700 gives the 640 file and a width of 800 the 1600 file.
const char* ChooseSplashFile(std::int32_t screenWidth, const SPLASHFILES& files) {
    const char* n640 = Given(files.names[kClass640]);
    const char* n800 = Given(files.names[kClass800]);
    const char* n1024 = Given(files.names[kClass1024]);
    const char* n1280 = Given(files.names[kClass1280]);
    const char* n1600 = Given(files.names[kClass1600]);
    if (screenWidth < 800 && n640) return n640;
    if (screenWidth < 1024 && n800) return n800;
    if (screenWidth < 1280 && n1024) return n1024;
    if (screenWidth < 1600 && n1280) return n1280;
    if (n1600) return n1600;
    // Reached only when neither the width's own class nor a wider one has a name. The 640 file is
    // then preferred; without it the narrowest remaining name is taken, or null when there is
    // none.
    if (!n640) {
        if (n800) return n800;
        if (n1024) return n1024;
        return n1280;
    }
    return n640;
}

const char* ChooseSlideFile(std::int32_t screenWidth, const SPLASHFILES& files) {
    // Searches upwards only. At width 1100 the search starts at 1024 and may end at 1600, but a
    // lone 800 name is not used and the answer is null.
    for (int c = WidthClass(screenWidth); c <= kClass1600; ++c)
        if (const char* name = Given(files.names[c])) return name;
    return nullptr;
}

// ---- STARTSPLASH ----

STARTSPLASH::STARTSPLASH(HOSTCONTEXT* context, const char* fileName)
    : context(context), gfx(context ? context->engineManager : nullptr) {
    // Width and height are overwritten with the picture's real size, which Show needs for
    // centring. A null context or file name also leaves picture null and ends in the exception.
    picture = LoadTiledPicture(gfx.GetManager(), gfx, fileName, &width, &height);
    if (!picture) throw EXCEPTION("STARTSPLASH : Unable to find splash screen :%s", fileName ? fileName : "(null)");
}

STARTSPLASH::~STARTSPLASH() {
    // The engine must let go of the tiles before the unique_ptr frees them, which happens right
    // after this body.
    if (picture) picture->DetachFromEngine();
}

bool STARTSPLASH::Show(bool stretch, bool fadeIn) {
    GENMGR* manager = gfx.GetManager();
    // The right and bottom edges are built from the left and top ones, so an odd difference cannot
    // change the drawn size. A picture 641 wide on a 1024 screen starts at (1024 - 641) / 2 = 191
    // and ends at 832.
    const RECT rect = stretch ? WholeScreen()
                              : RECT{(ScreenWidth - width) / 2, (ScreenHeight - height) / 2,
                                     (ScreenWidth - width) / 2 + width, (ScreenHeight - height) / 2 + height};
    const std::int32_t drawWidth = rect.right - rect.left, drawHeight = rect.bottom - rect.top;
    auto frame = [&](float alpha) {
        BeginFrame(manager);
        if (!manager->IsDeviceLost()) {
            const float colour[4] = {255.0f, 255.0f, 255.0f, alpha};
            gfx.DrawTiledBitmap(picture.get(), rect.left, rect.top, kPictureDepth, drawWidth, drawHeight, colour,
                                kSplashDrawFlags, GFXUTIL_AllTiles);
        }
        EndOpenFrame(manager);
    };

    GFXUTIL_SetClipRect(&rect);
    // The first frame is drawn before the clock starts: invisible when fading in, otherwise opaque
    // and the only frame of this call.
    frame(fadeIn ? 0.0f : 255.0f);

    bool result = true;
    if (fadeIn) {
        CONTROLLER* mouse = Mouse(context);
        const std::uint32_t start = GetTimeMs();
        for (std::uint32_t step = 1;; ++step) {
            for (int f = 0; f < kFramesPerFadeStep; ++f) {
                const std::uint32_t elapsed = GetTimeMs() - start;
                // Alpha follows the time passed and not the number of frames: 250 ms give 250 *
                // 255 / 500 = 127. The cap holds it at 255 when a frame comes late.
                frame(static_cast<float>(std::min<std::uint32_t>(elapsed * 255 / kFadeInMs, 255)));
            }
            if (step % 2 != 0) continue;
            if (mouse) mouse->Recenter();
            // A click leaves result true, so only the fade is cut short and a sequence goes on.
            // Escape sets it to false, which ends the sequence.
            if (ClickHeld(mouse)) break;
            if (EscapeHeld()) {
                result = false;
                break;
            }
            if (GetTimeMs() - start >= kFadeInMs) break;
        }
    }

    // The clip rectangle is shared drawing state. Left at the picture's bounds, it would cut off
    // whatever is drawn next.
    GFXUTIL_ResetClipRect();
    manager->SetViewRect(0, ScreenWidth, 0, ScreenHeight);
    return result;
}

// ---- the splash calls ----

bool HOSTCONTEXT::ShowSplash(const char* name640, const char* name800, const char* name1024, const char* name1280,
                             const char* name1600, bool stretch, bool fadeIn, bool wait, std::uint32_t waitMs,
                             bool noBlank) {
    HOSTCONTEXT* context = this;
    const SPLASHFILES files{{name640, name800, name1024, name1280, name1600}};
    const char* fileName = ChooseSplashFile(ScreenWidth, files);
    if (!fileName) return true;

    bool result;
    {
        // The splash lives only inside this block. Its tiles are gone before the wait begins, and
        // the wait draws nothing, so the last frame simply stays on the screen.
        STARTSPLASH splash(context, fileName);
        GENMGR* manager = context->engineManager;
        if (!noBlank) {
            for (int i = 0; i < 2; ++i) {
                GFXUTIL_ResetClipRect();
                BeginFrame(manager);
                if (manager->IsDeviceLost()) return false;
                const float black[4] = {0.0f, 0.0f, 0.0f, 255.0f};
                // With no bitmap given, the colour alone is drawn over the whole screen.
                splash.gfx.DrawBitmap(nullptr, 0, 0, kPictureDepth, ScreenWidth, ScreenHeight, black, 0);
                EndOpenFrame(manager);
            }
        }
        result = splash.Show(stretch, fadeIn);
        // The picture as it is held, before the wait that a test's screenshot would miss.
        if (result && wait && SplashShotsWanted() && !manager->IsDeviceLost()) manager->TakeScreenshot(nullptr);
    }
    if (!wait || !result) return result;

    CONTROLLER* mouse = Mouse(context);
    if (mouse && context->host && context->host->IsActive()) mouse->Recenter();
    const std::uint32_t start = GetTimeMs();
    bool closed = false;
    // Messages are handed on in each round so that the window keeps responding during the wait.
    // Running out of time or a click leaves result true.
    while (GetTimeMs() - start < waitMs) {
        if (!DispatchWaitingMessages()) {
            // The window is closing: nothing is left to show the picture to.
            closed = true;
            result = false;
            break;
        }
        if (ClickHeld(mouse)) break;
        if (EscapeHeld()) {
            result = false;
            break;
        }
        Sleep(1);
    }
    // The key or click that ended the wait must not reach the next picture or screen.
    while (!closed) {
        // This loop has no time limit: it lasts until both button and Escape are up. When the wait
        // simply ran out and nothing is held, it ends in its first round.
        if (!DispatchWaitingMessages()) break;
        const bool click = ClickHeld(mouse);
        if (!click && !EscapeHeld()) break;
        Sleep(1);
    }
    return result;
}

bool ShowSplashSequence(HOSTCONTEXT* context) {
    static const char* const pictures[] = {"gfx\\publisher.bmp", "gfx\\brindlow_640x480.bmp",
                                           "gfx\\vornaskel_640x480.bmp"};
    bool result = true;
    for (const char* picture : pictures) {
        // The same name for all five classes makes the choice independent of the screen width.
        result = context->ShowSplash(picture, picture, picture, picture, picture, false, true, true, 2000, false);
        if (!result) break;
    }
    DispatchWaitingMessages();
    return result;
}

bool ShowLoaderSplash(HOSTCONTEXT* context) {
    // Without a wait the call returns as soon as the picture is drawn, so loading can start behind
    // it.
    return context->ShowSplash("gfx\\loader_640x480.bmp", "gfx\\loader_800x600.bmp", "gfx\\loader_1024x768.bmp",
                               "gfx\\loader_1280x1024.bmp", "gfx\\loader_1600x1200.bmp", true, false, false, 0,
                               false);
}

// ---- SLIDEEXTRO ----

SLIDEEXTRO::SLIDEEXTRO(HOSTCONTEXT* context, const SPLASHFILES* slides, std::int32_t slideCount)
    : context(context),
      gfx(context->engineManager),
      slides(slides),
      slideCount(slides ? std::max(slideCount, 0) : 0) {
    WriteLogFile("Init.Log", "Extro: Initialization of SlideExtro . . .\n");
    GENMGR* manager = context->engineManager;
    try {
        EndOpenFrame(manager);
        // The extra entry stays null and stands for the place past the last slide, so CurrentSlide
        // remains a valid access when current equals slideCount. The member is used because the
        // parameter of the same name may still be negative.
        pictures.resize(static_cast<std::size_t>(this->slideCount) + 1);
        context->worldManager = new WORLDMGR(context, nullptr);
        // Set only once the world manager exists. If its constructor throws, Release must not
        // delete a manager that this screen did not make.
        madeWorld = true;
        if (kvWorld* world = context->worldManager->GetEngineWorld()) {
            const kvVector3 black{0.0f, 0.0f, 0.0f};
            kvWorld_SetFog(world, 1, &black, 0.0f, 2500.0f);
        }
        for (std::int32_t i = 0; i < this->slideCount; ++i) {
            const char* fileName = ChooseSlideFile(ScreenWidth, slides[i]);
            std::unique_ptr<TILEDBITMAP>& picture = pictures[static_cast<std::size_t>(i)];
            try {
                picture = LoadTiledPicture(manager, gfx, fileName, nullptr, nullptr);
            } catch (const EXCEPTION& error) {
                // An unreadable slide ends the extro like a missing one rather than failing the exit.
                WriteLogFile("Init.Log", error.GetText());
                WriteLogFile("Init.Log", "\n");
            }
            if (!picture) {
                char line[300];
                std::snprintf(line, sizeof(line), "Extro: no slide picture %s\n", fileName ? fileName : "(none)");
                WriteLogFile("Init.Log", line);
                // The loop goes on after a failure, so the log names every slide that is missing
                // and not just the first.
                slidesLoaded = false;
            }
        }
        if (context->host) {
            // The message's block holds the object's address, not the object.
            INPUTOBJECT* input = this;
            // The host's answer is kept, so that Release takes the object back only if it was
            // really added.
            registered = context->host->Receive(HostMessage::AddInputReceiver, sizeof(input), &input);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup has
        // to be called here.
        Release();
        throw;
    }
    // Taken after the loading, otherwise the first Update would count the loading time as part of
    // the fade.
    currentTime = static_cast<float>(GetTimeMs()) / 1000.0f;
    WriteLogFile("Init.Log", "Extro: Initialization completed!");
}

SLIDEEXTRO::~SLIDEEXTRO() {
    WriteLogFile("Init.Log", "Extro: SlideExtro shutdown starts . . .\n");
    Release();
    WriteLogFile("Init.Log", "Extro: SlideExtro exits!\n");
}

// Serves both the destructor and a constructor that failed halfway. Each part is undone only if
// its flag or pointer says it was done, and the marks are cleared, so a second call does nothing.
void SLIDEEXTRO::Release() {
    for (std::unique_ptr<TILEDBITMAP>& picture : pictures) {
        if (picture) picture->DetachFromEngine();
        picture.reset();
    }
    pictures.clear();
    if (madeWorld) {
        delete context->worldManager;
        context->worldManager = nullptr;
        madeWorld = false;
    }
    if (registered && context->host) {
        // INPUTOBJECT is the second base class, so its address can differ from that of the whole
        // object. The conversion must match the one used when registering, or the host would be
        // given another address.
        INPUTOBJECT* input = this;
        context->host->Receive(HostMessage::RemoveInputReceiver, sizeof(input), &input);
    }
    registered = false;
}

bool SLIDEEXTRO::Update(void*) {
    if (!slidesLoaded) return false;
    previousTime = currentTime;
    currentTime = static_cast<float>(GetTimeMs()) / 1000.0f;

    GENMGR* manager = context->engineManager;
    manager->SetViewRect(0, ScreenWidth, 0, ScreenHeight);
    BeginFrame(manager);
    // Returns true to keep the screen alive until the device is back. The clock has been advanced
    // but fadeTime has not, so the fade pauses during the loss.
    if (manager->IsDeviceLost()) return true;
    // The black lies behind the slides: the first slide fades up from it, and the step past the
    // last slide fades down to it.
    manager->FillViewRect(kOpaqueBlack);
    GFXUTIL_ResetClipRect();

    auto draw = [&](TILEDBITMAP* picture, float alpha) {
        if (!picture) return;
        const float colour[4] = {255.0f, 255.0f, 255.0f, alpha};
        gfx.DrawTiledBitmap(picture, 0, 0, kPictureDepth, ScreenWidth, ScreenHeight, colour, kSlideDrawFlags,
                            GFXUTIL_AllTiles);
    };
    if (fading) {
        fadeTime += currentTime - previousTime;
        // Half a second into a fade f is 0.25: the old slide is drawn with alpha 191.25 and the
        // new one over it with 63.75.
        float f = fadeTime * kCrossFadeRate;
        if (f > 1.0f) {
            f = 1.0f;
            fading = false;
        }
        // The first slide has no predecessor, and an index of -1 would lie outside the vector.
        if (current > 0) draw(pictures[static_cast<std::size_t>(current - 1)].get(), (1.0f - f) * 255.0f);
        draw(CurrentSlide(), f * 255.0f);
    } else {
        draw(CurrentSlide(), 255.0f);
    }

    // Drawn after the slides so that it lies on top of them.
    if (context->console) context->console->Draw();
    EndOpenFrame(manager);
    // Past the last slide there is no picture, but the screen must stay until the fade to black is
    // over.
    return CurrentSlide() != nullptr || fading;
}

bool SLIDEEXTRO::OnMessage(std::uint32_t, std::uint32_t, void*) { return false; }

BYTE SLIDEEXTRO::OnInput() {
    for (int code = 0; code < 256; ++code) {
        // All 256 codes are asked even after a hit, so keys typed together are used up in one go.
        // The first one sets fading, which keeps the others from skipping slides.
        if (!ConsumeKeyTyped(code)) continue;
        // A key during a fade only lets it run on; past the last slide there is nothing to page to.
        if (!fading && current < slideCount) {
            ++current;
            fadeTime = 0.0f;
            fading = true;
        }
    }
    return kExtroInputResult;
}
