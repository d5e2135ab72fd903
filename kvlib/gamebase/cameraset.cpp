#include "gamebase/cameraset.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Engine/ram.h"
#include "host/errorlog.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"

// Made in a zero-filled engine block, so it must need no construction.
static_assert(std::is_trivial_v<CAMERASET>);

namespace {

struct cameraset_Closer {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using cameraset_Handle = std::unique_ptr<kvVFile, cameraset_Closer>;

// The ".cam" name of a world path: lower-cased, the first ".bsp" turned into ".cam" in
// place. False when there is no ".bsp" to turn.
bool cameraset_FileName(const char* worldPath, std::string& out) {
    out = worldPath;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::size_t at = out.find(".bsp");
    if (at == std::string::npos) return false;
    out.replace(at, 4, ".cam");
    return true;
}

void cameraset_Release(CAMERASET* set) {
    for (kvMotion*& motion : set->motions) kvMotion_Destroy(&motion);
}

// Reads the motions one after the other from file (or none), padding with empty
// motions. A read that fails leaves the position inside a motion, so nothing after it
// can be trusted and the rest is padded.
int cameraset_Read(CAMERASET* set, kvVFile* file, const char* source) {
    cameraset_Release(set);
    bool reading = file != nullptr && file->file != nullptr;
    for (int i = 0; i < CAMERASET::CameraCount; ++i) {
        kvMotion* motion = nullptr;
        if (reading) {
            if (file->file->peek() == std::char_traits<char>::eof()) {
                reading = false;  // a short file: the rest are empty
            } else {
                motion = kvMotion_CreateFromFile(file);
                if (!motion) {
                    LogMessage("@WCAMERASET : %s: motion %d is damaged; it and the rest are empty", source, i);
                    reading = false;
                }
            }
        }
        if (!motion) motion = kvMotion_Create(1);
        if (!motion) {
            LogMessage("@ECAMERASET : %s: no memory for motion %d", source, i);
            cameraset_Release(set);
            return 0;
        }
        set->motions[i] = motion;
    }
    return 1;
}

}  // namespace

CAMERASET* CAMERASET::Create(const char* name) {
    auto* set = static_cast<CAMERASET*>(Ram_AllocClear(sizeof(CAMERASET)));
    if (!set) {
        LogMessage("@ECAMERASET : no memory for a camera set");
        return nullptr;
    }
    // The block comes zero-filled: no motions, flight 0, time 0, an empty name.
    if (name && std::strlen(name) < static_cast<std::size_t>(NameSize)) std::strcpy(set->name, name);
    return set;
}

int CAMERASET::LoadFromWorld(CAMERASET* set, const char* worldPath) {
    if (!set) return 0;
    cameraset_Release(set);
    std::string fileName;
    if (!worldPath || !cameraset_FileName(worldPath, fileName)) {
        LogMessage("@WCAMERASET : world path \"%s\" has no .bsp, so no camera file", worldPath ? worldPath : "");
        return 0;
    }
    // A world without a camera file gets empty flights.
    cameraset_Handle file(
        kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, fileName.c_str(), nullptr, VFileOpen::ReadOnly));
    return cameraset_Read(set, file.get(), fileName.c_str());
}

int CAMERASET::LoadFromMemory(CAMERASET* set, const void* data, std::int32_t size) {
    if (!set) return 0;
    cameraset_Release(set);
    if (!data || size < 0) {
        LogMessage("@WCAMERASET : no camera data to load (size %d)", static_cast<int>(size));
        return 0;
    }
    if (size == 0) return 1;
    cameraset_Handle file(kvVFile_FromStream(OpenMemoryFile(data, static_cast<std::uint64_t>(size)).release()));
    if (!file) {
        LogMessage("@ECAMERASET : cannot open the camera data");
        return 0;
    }
    return cameraset_Read(set, file.get(), "camera data");
}

int CAMERASET::Save(CAMERASET* set) {
    if (!set) return 0;
    if (!set->motions[0]) return 1;  // a set loaded from nothing has nothing to write
    std::string fileName;
    if (!cameraset_FileName(set->name, fileName)) {
        LogMessage("@WCAMERASET : set name \"%s\" has no .bsp, so no camera file to save", set->name);
        return 0;
    }
    // Written beside the camera file and put in its place whole, so that a failed save
    // leaves the flights saved before.
    const std::string temporary = fileName + ".tmp";
    {
        cameraset_Handle file(
            kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, temporary.c_str(), nullptr, VFileOpen::Create));
        if (!file || !file->file) {
            LogMessage("@WCAMERASET : cannot write %s", temporary.c_str());
            return 0;
        }
        for (int i = 0; i < CameraCount; ++i) {
            if (!kvMotion_WriteToBinaryFile(set->motions[i], file.get())) {
                LogMessage("@WCAMERASET : writing motion %d to %s failed", i, temporary.c_str());
                return 0;
            }
        }
        file->file->flush();
        if (!*file->file) {
            LogMessage("@WCAMERASET : writing %s failed", temporary.c_str());
            return 0;
        }
    }
    return ReplaceDiskFile(temporary, fileName) ? 1 : 0;
}

void CAMERASET::Free(CAMERASET** set) {
    if (!set || !*set) return;
    cameraset_Release(*set);
    Ram_FreeAndNull(set);
}

void CAMERASET::SelectCamera(CAMERASET* set, std::int32_t index) {
    if (!set) return;
    if (index < 0 || index >= CameraCount) {
        LogMessage("@WCAMERASET : no camera %d", static_cast<int>(index));
        return;
    }
    set->current = index;
}

void CAMERASET::ResetCamera(CAMERASET* set) {
    if (set) set->current = 0;
}

void CAMERASET::SetTime(CAMERASET* set, float seconds) {
    if (set) set->time = seconds;
}

float CAMERASET::GetTime(const CAMERASET* set) { return set ? set->time : 0.0f; }

int CAMERASET::Sample(CAMERASET* set, kvTransform* camera, float* value, float elapsed) {
    if (!set) return 0;
    // The fields are open to the editor; never index past the 32 flights.
    if (set->current < 0 || set->current >= CameraCount) set->current = 0;
    kvMotion* motion = set->motions[set->current];
    if (!motion) return 1;

    const float oldTime = set->time;
    set->time += elapsed;
    if (!std::isfinite(set->time)) set->time = 0;  // one bad step must not stick to the flight

    kvPath* path = kvMotion_GetPath(motion, 0);
    float start = 0, end = 0;
    if (!path || !kvPath_GetTimeExtents(path, &start, &end)) return 0;

    float at = start;
    if (end > 0) {
        at = std::fmod(set->time, end) + start;
        const float before = std::isfinite(oldTime) ? std::fmod(oldTime, end) + start : start;
        if (before > at) set->time = 0;  // wrapped round; this sample still plays the new time
    } else {
        // No length to play through (fmod by it would give NaN): hold the start.
        set->time = 0;
    }

    if (camera) kvPath_Sample(path, at, camera);
    if (kvPath* extra = kvMotion_GetPath(motion, 1); extra && value) {
        kvTransform sample;
        kvPath_Sample(extra, at, &sample);
        *value = sample.Translation.X;
    }
    return 1;
}
