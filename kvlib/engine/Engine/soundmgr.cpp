/*
 * Fills a caller-owned record with a sound system and an entry list, loads sounds by file name,
 * and takes everything down again. Creation may leave SoundSystem null, and loading then answers
 * 0. Destruction frees the listed sounds first, while the system they live in still exists.
 */
#include "engine/Engine/soundmgr.h"

#include "base/list.h"
#include "host/vfile.h"

GENSOUNDMGR* SoundMgr_Create(GENSOUNDMGR* manager, HWND window, std::uint32_t, std::uint32_t, kvVFile* fileSystem) {
    manager->Flags = 0;
    manager->FileSystem = fileSystem;
    manager->SoundSystem = kvSound_CreateSystem(window);
    manager->SoundList = new LIST();
    return manager;
}

void SoundMgr_Destroy(GENSOUNDMGR* manager) {
    if (!manager) return;
    if (LIST* head = manager->SoundList) {
        while (LIST* node = head->next) {
            if (auto* entry = static_cast<GENSOUNDENTRY*>(node->data)) {
                kvSound_FreeSound(manager->SoundSystem, entry->Id);
                node->ReleaseData();
            }
            delete node;  // unlinks it
        }
        delete head;
        // Cleared here, as SoundSystem is below, so that a second SoundMgr_Destroy on the same
        // record finds nothing left to free.
        manager->SoundList = nullptr;
    }
    if (manager->SoundSystem) kvSound_DestroySystem(manager->SoundSystem);
    manager->SoundSystem = nullptr;
}

std::uint32_t SoundMgr_LoadSound(GENSOUNDMGR* manager, const char* fileName) {
    if (!manager || !manager->SoundSystem || !fileName) return 0;
    kvVFile* file = kvVFile_Open(manager->FileSystem, fileName, VFileOpen::ReadOnly);
    if (!file) return 0;
    const std::uint32_t id = kvSound_LoadSound(manager->SoundSystem, file);
    kvVFile_Close(file);
    return id;
}

kvSoundSystem* SoundMgr_GetSoundSystem(GENSOUNDMGR* manager) { return manager ? manager->SoundSystem : nullptr; }
