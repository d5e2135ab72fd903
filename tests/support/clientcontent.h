// What a client screen reads from the sample installation once its engine runs: the
// texture, model and sound managers, the English texts and the definitions database,
// hung on a host context. Unload takes them down again and clears the context's hooks.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/exception.h"
#include "tests/support/installedrscmgrs.h"

namespace testsupport {

struct InstalledClientContent {
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
    std::unique_ptr<TEXTRSCMGR> texts;

    // A file that does not read is a fatal failure: call it under ASSERT_NO_FATAL_FAILURE.
    void Load(HOSTCONTEXT& context) {
        try {
            ReadInstalledResourceManagers(&context, textures, actors, sounds);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        context.textureManager = textures.get();
        context.actorManager = actors.get();
        context.soundManager = sounds.get();
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = context.englishTexts = texts.get();
        ASSERT_NO_THROW(Def::CreateDatabase());
    }

    // After the clients that use it are gone.
    void Unload(HOSTCONTEXT& context) {
        Def::DestroyDatabase();
        context.texts = context.englishTexts = nullptr;
        context.textureManager = nullptr;
        context.actorManager = nullptr;
        context.soundManager = nullptr;
        texts.reset();
        textures.reset();
        actors.reset();
        sounds.reset();
    }
};

}  // namespace testsupport
