// Floating damage numbers allocate nothing per number: a thousand frames of the overlay
// with live numbers allocate no more than a thousand empty ones. The numbers' first life
// is not counted: the software GL compiles the states a fading, shrinking number takes
// as they first come. Its own executable, since it counts through a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/countingnew.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace overlayalloc {

constexpr int kWidth = 1024, kHeight = 768;
// Enough to show growth per number; all 255 on the software renderer would take minutes.
constexpr std::size_t kNumbers = 16;

class OverlayAllocations : public testfiles::InstalledSampleSuite<> {};

TEST_F(OverlayAllocations, AThousandFramesOfLiveNumbersAllocateNoMoreThanEmptyOnes) {
    testsupport::InstalledHud hud;
    const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
    ASSERT_TRUE(error.empty()) << error;
    auto texts = std::make_unique<TEXTRSCMGR>(&hud.context);
    texts->SetLastInChain();
    hud.context.texts = texts.get();
    auto root = std::make_unique<BASEIFACE>(&hud.context, nullptr);
    IFACEAUXWINDOW* aux = root->aux;
    ASSERT_NE(aux, nullptr);
    aux->SeedDamageRandom(3);
    GetIFACEColorSet()->DamageAnimationFlags = 0;  // offsets, shrinking and the shadow: every path a number takes
    ASSERT_TRUE(hud.screen.manager->MakeCamera(kWidth, kHeight));
    kvTransform camera{};
    hud.screen.manager->GetCameraTransform(&camera);
    kvVector3 forward{};
    kvTransform_GetForward(&camera, &forward);

    float time = 1.0f;
    // A thousand frames of a millisecond each: every number lives through them.
    auto frames = [&](auto&& draw) {
        long made = 0;
        for (int n = 0; n < 1000; ++n) {
            time += 0.001f;
            EXPECT_TRUE(hud.Frame([&] {
                made += countingnew::Allocations(draw);
                return true;
            }));
        }
        return made;
    };
    auto overlay = [&] { aux->Draw(time); };
    frames(overlay);  // what the first frames fetch once
    const long empty = frames(overlay);

    auto add = [&] {
        for (std::size_t i = 0; i < kNumbers; ++i) {
            AUXDAMAGEINFO info;
            const float d = 200.0f + static_cast<float>(i);
            info.position = {forward.X * d, forward.Y * d, forward.Z * d};
            info.value = i % 3 == 0 ? static_cast<std::int32_t>(i + 1) * 1000 : -static_cast<std::int32_t>(i) - 1000000;
            info.missed = i % 7 == 0 ? 1 : 0;
            info.damageType = static_cast<std::uint8_t>(i % 10);
            aux->AddDamageNumber(time, info);
        }
    };
    auto live = [&] {
        std::size_t n = 0;
        for (const AUXDAMAGESLOT& slot : aux->GetDamageSlots()) n += slot.life >= 0.01f;
        return n;
    };
    add();
    ASSERT_EQ(live(), kNumbers);
    frames(overlay);  // their first life, not counted
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(hud.Frame([&] { return aux->Draw(time += 1.0f); }));
    ASSERT_EQ(live(), 0u);
    add();
    const long numbers = frames(overlay);
    EXPECT_EQ(live(), kNumbers) << "all of them lived through the frames";
    // The numbers were on screen.
    std::size_t lit = 0;
    for (std::uint32_t pixel : testsupport::ReadFramePixels(0, 0, kWidth, kHeight)) lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 200u);
    EXPECT_LE(numbers, empty) << "with numbers: " << numbers << ", empty: " << empty;

    root.reset();
    IFACEFontManager::Get()->ClearFontResources();
    hud.context.texts = nullptr;
    texts.reset();
}

}  // namespace overlayalloc
