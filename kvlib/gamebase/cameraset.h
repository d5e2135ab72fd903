// A world's camera set: 32 recorded camera flights, each an engine motion whose path 0
// moves the camera and whose path 1 carries one extra value (its X translation). The
// set is kept in the ".cam" file beside the world's ".bsp" file: the 32 motions back to
// back in the engine motion stream form, nothing before or after them. Operations
// answer 1 for success and 0 for failure, and log why they failed.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvMotion;

// One engine block (Ram_Alloc), made by Create and released by Free. The camera-cut
// editor works on the motions in place.
class CAMERASET {
public:
    static constexpr int CameraCount = 32;
    static constexpr int NameSize = 127;  // up to 126 characters and the terminator

    kvMotion* motions[CameraCount];  // null only in a set loaded from an empty memory block
    std::int32_t current;            // the flight played, 0-31
    float time;                      // seconds played of the current flight
    char name[NameSize];             // the world's ".bsp" path the set is saved beside; may be empty

    // A set without motions, flight 0 at time 0. A null name, or one of NameSize
    // characters or more, leaves the name empty. Null when the block cannot be had.
    static CAMERASET* Create(const char* name);
    // Both loads first release the motions the set held.
    // Reads the ".cam" file of the world path; a missing file gives 32 empty motions,
    // a short or damaged one is padded with empty motions. 0 for a path without ".bsp",
    // or when empty motions cannot be made (the set is then left without motions).
    static int LoadFromWorld(CAMERASET* set, const char* worldPath);
    // The same over a block in memory (the world description file's camera chunk).
    // Null data or a negative size: 0. Size 0: 1, with all 32 motions null.
    static int LoadFromMemory(CAMERASET* set, const void* data, std::int32_t size);
    // Writes the 32 motions to the ".cam" file of the set's name. A set whose motion 0
    // is null writes nothing and answers 1. 0 for a name without ".bsp" or when the file
    // cannot be written; the file that was there before is then left as it was.
    static int Save(CAMERASET* set);
    // Destroys the motions and the block, and clears the caller's pointer.
    static void Free(CAMERASET** set);

    // An index outside 0-31 is refused and the current flight kept.
    static void SelectCamera(CAMERASET* set, std::int32_t index);
    static void ResetCamera(CAMERASET* set);  // flight 0
    static void SetTime(CAMERASET* set, float seconds);
    static float GetTime(const CAMERASET* set);  // 0 for a null set

    // Adds the elapsed seconds to the time and samples the current flight at
    // fmod(time, end) + start of its path 0: the camera from path 0, the value from
    // path 1's X translation (left unchanged when there is no path 1). When the sample
    // time falls back below the previous one the flight has wrapped and the time starts
    // again at 0. A flight that ends at or before time 0 is held at its start with the
    // time at 0, and so does a time that is no longer finite. A null motion: 1 with
    // nothing written; no path 0, or a path 0 without keys: 0 with nothing written.
    static int Sample(CAMERASET* set, kvTransform* camera, float* value, float elapsed);
};
