// The terminal system's own mouse cursor on the sample installation: made with effects on
// for the system's context and holding the cursor sheet while the system lives, none with
// effects off, and a cursor sheet that cannot be had refused with the system's own text
// and nothing held.
#include "terminal/icvsterminalsystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "definitions/texturerscmgr.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifaceobject.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"

namespace icvsterminalsystem_test {

// A texture manager that has no cursor sheet to give.
class NoCursorTextures : public TEXTURERSCMGR {
public:
    using TEXTURERSCMGR::TEXTURERSCMGR;
    void* GetRef(WORD index, WORD section) override {
        if (index == IFACEMOUSECURSOR::Texture) return nullptr;
        return TEXTURERSCMGR::GetRef(index, section);
    }
};

class TerminalCursor : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 640, 480);
        ASSERT_TRUE(error.empty()) << error;
    }
    void TearDown() override { hud.Stop(); }
    static std::int16_t Refs(TEXTURERSCMGR& textures, WORD id) {
        const RSCENTRY* entry = textures.FindEntry(id, IFACEMOUSECURSOR::TextureGroup);
        return entry ? entry->refCount : -1;
    }

    testsupport::InstalledHud hud;
};

TEST_F(TerminalCursor, WithEffectsOnTheSystemOwnsACursorForItsContext) {
    {
        ICVSTERMINALSYSTEM terminal(&hud.context);
        ASSERT_NE(terminal.GetCursor(), nullptr);
        EXPECT_EQ(terminal.GetCursor()->GetContext(), &hud.context);
        EXPECT_EQ(terminal.GetCursor()->GetParent(), nullptr);
        EXPECT_EQ(Refs(*hud.textures, IFACEMOUSECURSOR::Texture), 1);
    }
    EXPECT_EQ(Refs(*hud.textures, IFACEMOUSECURSOR::Texture), 0) << "the cursor went with the system";
}

TEST_F(TerminalCursor, WithEffectsOffThereIsNoCursor) {
    hud.context.effectsOn = 0;
    ICVSTERMINALSYSTEM terminal(&hud.context);
    EXPECT_EQ(terminal.GetCursor(), nullptr);
    hud.context.effectsOn = 1;
    EXPECT_EQ(Refs(*hud.textures, IFACEMOUSECURSOR::Texture), 0);
}

TEST_F(TerminalCursor, ACursorSheetThatCannotBeHadFailsTheSystemWithNothingHeld) {
    NoCursorTextures textures(&hud.context);
    ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &textures);
    hud.context.textureManager = &textures;
    std::string text;
    try {
        ICVSTERMINALSYSTEM terminal(&hud.context);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    hud.context.textureManager = hud.textures.get();
    EXPECT_EQ(text, "ICVS : Mouse Cursor Init Failed");
    for (WORD id : {WORD(0), IFACEMOUSECURSOR::Texture}) {
        const std::int16_t refs = Refs(textures, id);
        if (refs < 0) continue;
        EXPECT_EQ(refs, 0) << id;
    }
}

}  // namespace icvsterminalsystem_test
