// The in-game interface on the sample installation, headless on the real device: the
// installed textures (gfx.ini), colour set (ifacecolor.ini) and fonts (font.ini) set up
// as the HUD root sets them, and a popup window made of the toolkit's own parts: a skin
// from a texture handle, a header bar, text buttons with captions and a bitmap button
// from the installed button sheet. Used by the popup test and the interface bench.
// Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecontrol.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/ifacewindow.h"
#include "tests/support/driverscene.h"
#include "tests/support/linearscreen.h"
#include "tests/support/tempfolder.h"

namespace testsupport {

// The installed sheets and skins the popup draws with (group 3).
constexpr std::uint16_t kHudSkinTexture = 900;
constexpr std::uint16_t kHudButtonSheet = 980;
constexpr std::uint16_t kHudSkinGroup = 3;
// The button sheet's states: a 64 x 16 button, normal, hover and pressed one under the other.
constexpr RECT kSheetNormal{0, 0, 64, 16};
constexpr RECT kSheetHover{0, 16, 64, 32};
constexpr RECT kSheetPressed{0, 32, 64, 48};
// Texel colours of the installed pictures (gfx/pictures.txt): the skin's header band and
// body, its slim variant's body, and the sheet's button faces.
constexpr std::uint32_t kSkinHeaderRgb = 0x243e5c;
constexpr std::uint32_t kSkinBodyRgb = 0x142030;
constexpr std::uint32_t kSlimSkinBodyRgb = 0x142a20;
constexpr std::uint32_t kSheetNormalFaceRgb = 0x203858;
constexpr std::uint32_t kSheetHoverFaceRgb = 0x5890c8;
constexpr std::uint32_t kSheetPressedFaceRgb = 0xa0c8f0;

// What the HUD root sets up for its windows, over an installation: the working, base and
// search folder is the installation; the screen is headless and linear, so colours reach
// the back buffer as drawn.
class InstalledHud {
public:
    InstalledHud() = default;
    InstalledHud(const InstalledHud&) = delete;
    InstalledHud& operator=(const InstalledHud&) = delete;
    ~InstalledHud() { Stop(); }

    // Empty when everything is up, what failed otherwise.
    std::string Start(const std::filesystem::path& install, int width, int height) {
        for (const std::filesystem::path& folder : GetSearchFolders()) savedSearch_.push_back(folder.string());
        savedBase_ = GetBaseFolder();
        if (!SetSearchFolders({install.string()}) || !SetBaseFolder(install.string())) return "folders not set";
        working_.emplace(install);
        std::string error = screen.Start(width, height);
        if (!error.empty()) return error;
        if (!screen.manager->OpenFileSystem()) return "the file system did not open";
        std::memset(&context, 0, sizeof context);
        context.engineManager = &*screen.manager;
        context.effectsOn = 1;
        textures = std::make_unique<TEXTURERSCMGR>(&context);
        ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, textures.get());
        context.textureManager = textures.get();
        SetIFACEContext(&context);
        LoadDefaultIFACEColorSet(&colors);
        SetIFACEColorSet(&colors);
        fonts = std::make_unique<IFACEFontManager>();
        fonts->SetContext(&context);
        fonts->SetColorSet(&colors);
        started_ = true;
        return {};
    }

    // Whatever the caller made with the fonts and textures must be gone first.
    void Stop() {
        if (!started_) return;
        started_ = false;
        SetIFACEWindowRoot(nullptr);
        SetFocusedControl(nullptr);
        SetIFACEDefaultFont(nullptr);
        fonts.reset();
        SetIFACEColorSet(nullptr);
        SetIFACEContext(nullptr);
        textures.reset();
        screen.Stop();
        working_.reset();
        SetSearchFolders(savedSearch_);
        if (!savedBase_.empty()) SetBaseFolder(savedBase_.string());
    }

    // One frame of the engine: what draw draws, then presented, so it can be read back.
    template <class Draw>
    bool Frame(Draw&& draw) {
        screen.manager->BeginFrame(nullptr, 0);
        if (screen.manager->GetFrameState() != GENMGR_FrameOpen) return false;
        const bool drawn = draw();
        screen.manager->EndFrame();
        return drawn;
    }

    LinearScreen screen;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTURERSCMGR> textures;
    IFACECOLORSET colors;
    std::unique_ptr<IFACEFontManager> fonts;

private:
    bool started_ = false;
    std::optional<testfiles::WorkingFolder> working_;
    std::vector<std::string> savedSearch_;
    std::filesystem::path savedBase_;
};

// A popup as a window of the HUD builds one: a skin drawn from a texture handle (fetched
// again each draw, so the slim setting shows at once), a header bar along its top, text
// buttons in a column and one bitmap button. The buttons report to listener.
class SamplePopup : public IFACEPOPUPWINDOW {
public:
    static constexpr std::int32_t HeaderHeight = 24;
    static constexpr std::int32_t ButtonWidth = 120, ButtonHeight = 18;

    // Text buttons at (10, 30 + 20 i) for each caption; the bitmap button at (width - 74, 30).
    SamplePopup(HOSTCONTEXT* context, const RECT& rect, const std::vector<std::string>& captions,
                const IFACEFontPtr& font, IFACEBUTTONLISTENER* listener)
        : IFACEPOPUPWINDOW(nullptr, &rect, "samplepopup"),
          skin(context, kHudSkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), kHudSkinGroup) {
        const RECT header{0, 0, rect.right - rect.left, HeaderHeight};
        headerBar = new IFACEHEADERBAR(this, &header, this);
        AddChild(headerBar);
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const std::int32_t top = 30 + 20 * static_cast<std::int32_t>(i);
            const RECT place{10, top, 10 + ButtonWidth, top + ButtonHeight};
            auto* button = new IFACETEXTBUTTON(this, &place, listener, nullptr);
            button->SetText(captions[i].c_str(), font);
            button->SetActive(1);
            AddChild(button);
            textButtons.push_back(button);
        }
        const std::int32_t width = rect.right - rect.left;
        const RECT place{width - 74, 30, width - 10, 46};
        bitmapButton = new IFACEGFXBUTTON2(this, &place, listener, nullptr);
        bitmapButton->SetTexture(kHudButtonSheet, kHudSkinGroup);
        bitmapButton->SetStateRect(0, kSheetNormal.left, kSheetNormal.top, kSheetNormal.right, kSheetNormal.bottom);
        bitmapButton->SetStateRect(1, kSheetHover.left, kSheetHover.top, kSheetHover.right, kSheetHover.bottom);
        bitmapButton->SetStateRect(2, kSheetPressed.left, kSheetPressed.top, kSheetPressed.right,
                                   kSheetPressed.bottom);
        bitmapButton->SetActive(1);
        AddChild(bitmapButton);
    }

    // The skin is this window's one draw part, cut from the top left of the texture.
    bool Draw(float time) override {
        ClearDrawParts();
        if (kvBitmap* bitmap = skin.Get()) {
            const RECT source{0, 0, width, height};
            AppendDrawPart(InitIFACEDrawPart(new IFACEDRAWPART, 0, 0, width, height, bitmap, &source));
        }
        return IFACEPOPUPWINDOW::Draw(time);
    }

    VariantTexturePtr skin;
    IFACEHEADERBAR* headerBar = nullptr;
    std::vector<IFACETEXTBUTTON*> textButtons;
    IFACEGFXBUTTON2* bitmapButton = nullptr;
};

}  // namespace testsupport
