// Full-screen pictures at the two ends of a run: the start-up splash pictures and the
// loader picture, drawn straight between frames while no message loop runs yet, and the
// extro screen that cross-fades through its slides and ends when paged past the last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/gameclass.h"

struct HOSTCONTEXT;

// One picture as a file for each width class 640, 800, 1024, 1280 and 1600; null (or
// empty) where the class has none.
struct SPLASHFILES {
    const char* names[5];
};

// The extro's slides.
constexpr std::int32_t ExtroSlideCount = 1;
extern const SPLASHFILES ExtroSlides[ExtroSlideCount];

// The start-up splash's choice for a screen width; null when no name is given at all.
const char* ChooseSplashFile(std::int32_t screenWidth, const SPLASHFILES& files);
// The extro's choice: the width's own class or, when that has no name, the next wider
// one that has; null when none has.
const char* ChooseSlideFile(std::int32_t screenWidth, const SPLASHFILES& files);

// HOSTCONTEXT::ShowSplash (declared with the context, made here) shows one picture chosen
// by the screen width: no name at all answers true at once. Without noBlank the screen is
// cleared black first. With wait, the picture is held for waitMs unless a click skips it.
// False when the user pressed Escape, the window was closed or the display was lost. A
// picture that cannot be loaded throws EXCEPTION.

// For tests only: when set to anything but "" or "0", each start-up picture that is held
// (wait) is saved as a screenshot (the engine's next free ".\shots\shot%04d.jpg") once
// its fade-in is over. The pictures come before the message loop counts its frames, so the
// frame hooks' screenshots cannot take them.
inline constexpr const char* kSplashShotsVariable = "KELVARA_SPLASH_SHOTS";

// Hands the windows every waiting message. A quit request is put back for the main
// loop, which then ends the run in order; false when one came.
bool DispatchWaitingMessages();

// The start-up pictures, each centred, faded in and held for 2000 ms; stops after the first
// one left with Escape, then hands the window the messages that came in meanwhile.
// False when Escape ended it.
bool ShowSplashSequence(HOSTCONTEXT* context);
// The loader picture for the screen size, stretched over the screen; it stays there while
// the resources load.
bool ShowLoaderSplash(HOSTCONTEXT* context);

// One splash picture, alive only while it is shown.
class STARTSPLASH {
public:
    // Throws EXCEPTION "STARTSPLASH : Unable to find splash screen :<name>" when the
    // file is missing, and the engine manager's own EXCEPTION when it cannot be read.
    STARTSPLASH(HOSTCONTEXT* context, const char* fileName);
    ~STARTSPLASH();
    STARTSPLASH(const STARTSPLASH&) = delete;
    STARTSPLASH& operator=(const STARTSPLASH&) = delete;

    // Draws the picture; with fadeIn over 500 ms, which a click ends early. False when
    // Escape ended the fade.
    bool Show(bool stretch, bool fadeIn);

    HOSTCONTEXT* context;
    GFXUTIL gfx;
    std::unique_ptr<TILEDBITMAP> picture;
    std::int32_t width = 640;
    std::int32_t height = 480;
};

// The screen at the end of a run: one slide after the other, each key press cross-fading
// to the next; after the last slide it fades to black and leaves the stack.
class SLIDEEXTRO : public GAMECLASS, public INPUTOBJECT {
public:
    // Makes an empty world for the engine and loads every slide. An EXCEPTION on the way
    // releases what was built and is passed on; a slide whose file is missing or unreadable
    // only makes the screen end at its first update.
    SLIDEEXTRO(HOSTCONTEXT* context, const SPLASHFILES* slides, std::int32_t slideCount);
    ~SLIDEEXTRO() override;
    SLIDEEXTRO(const SLIDEEXTRO&) = delete;
    SLIDEEXTRO& operator=(const SLIDEEXTRO&) = delete;

    bool Update(void* args) override;
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override;  // false
    BYTE OnInput() override;  // 129: handled, the frame's input kept

    // Drawn current slide, or null past the last one.
    TILEDBITMAP* CurrentSlide() const { return pictures[static_cast<std::size_t>(current)].get(); }

    HOSTCONTEXT* context;
    GFXUTIL gfx;
    const SPLASHFILES* slides;
    std::int32_t slideCount;
    std::vector<std::unique_ptr<TILEDBITMAP>> pictures;  // slideCount + 1 entries, the last always null
    std::int32_t current = 0;
    float previousTime = 0.0f;  // seconds
    float currentTime = 0.0f;
    float fadeTime = 0.0f;
    bool fading = true;
    bool slidesLoaded = true;

private:
    void Release();
    bool madeWorld = false;   // context.worldManager is this screen's
    bool registered = false;  // the input object is with the host
};
