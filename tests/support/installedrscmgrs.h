// The texture, model and sound managers as the start-up fills them from the installed
// index files, for tests that run on the sample installation.
#pragma once

#include <memory>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "host/rscfile.h"

namespace testsupport {

// Throws EXCEPTION when an index file does not read.
inline void ReadInstalledResourceManagers(HOSTCONTEXT* context, std::unique_ptr<TEXTURERSCMGR>& textures,
                                          std::unique_ptr<ACTORRSCMGR>& actors, std::unique_ptr<SOUNDRSCMGR>& sounds) {
    textures = std::make_unique<TEXTURERSCMGR>(context);
    ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, textures.get());
    actors = std::make_unique<ACTORRSCMGR>(context);
    ReadResourceIndex(nullptr, ".\\models\\models.ini", RscKind::Models, actors.get());
    sounds = std::make_unique<SOUNDRSCMGR>(context);
    ReadResourceIndex(nullptr, ".\\sound\\Sound.ini", RscKind::Sounds, sounds.get());
}

}  // namespace testsupport
