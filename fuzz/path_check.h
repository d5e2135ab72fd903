// What the two path targets share: a path that loads keeps only channels it can sample,
// samples without fault at any time, and writes a binary form that loads again to the
// same keys and kinds.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/Actor/path.h"
#include "engine/Actor/tkarray.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace pathfuzz {

// Takes over the file and closes it whether or not a path came out, so callers never close it
// themselves. A null file gives a null path.
inline kvPath* Load(kvVFile* file) {
    kvPath* path = file ? kvPath_CreateFromFile(file) : nullptr;
    kvVFile_Close(file);
    return path;
}

// A channel without keys returns before its kind is looked at, because only a channel with keys
// has to hold a kind from its own range: 3 to 5 for rotation, 0 to 2 for translation. The kind
// also fixes the key size, so a rotation of kind 5 must have 36-byte keys.
inline void CheckChannel(const kvPathChannel& channel, bool rotation) {
    if (!channel.Keys) return;
    FUZZ_CHECK(channel.Keys->count >= 0);
    if (channel.Keys->count == 0) return;
    if (rotation) {
        FUZZ_CHECK(channel.Kind >= 3 && channel.Kind <= 5);
        FUZZ_CHECK(channel.Keys->elementSize == (channel.Kind == 5 ? 36 : 20));
    } else {
        FUZZ_CHECK(channel.Kind >= 0 && channel.Kind <= 2);
        FUZZ_CHECK(channel.Keys->elementSize == (channel.Kind == 0 ? 16 : 40));
    }
}

// Kinds of channels without keys go through the header's seven bits.
inline bool SameKind(const kvPathChannel& a, const kvPathChannel& b) {
    if (kvTKArray* keys = a.Keys; keys && keys->count > 0) return a.Kind == b.Kind;
    // Not symmetric: a is the path before writing, b the one read back. A keyless kind of -1 may
    // return as 127, its low seven bits.
    return (static_cast<std::uint32_t>(a.Kind) & 0x7F) == static_cast<std::uint32_t>(b.Kind);
}

inline void Check(std::string_view bytes) {
    fuzz::Folder();
    kvPath* path = Load(kvVFile_FromStream(OpenMemoryFile(bytes.data(), bytes.size()).release()));
    if (!path) return;
    FUZZ_CHECK((path->Flags & kvPath_FlagRecompute) != 0 && (path->Flags & ~3u) == 0);
    CheckChannel(path->Rotation, true);
    CheckChannel(path->Translation, false);

    // Zeroed so that the sample times below are defined even when the path has no extents.
    float start = 0, end = 0;
    const bool extents = kvPath_GetTimeExtents(path, &start, &end);
    FUZZ_CHECK(extents == (kvPath_GetKeyframeCount(path, kvPath_Rotation) > 0 ||
                           kvPath_GetKeyframeCount(path, kvPath_Translation) > 0));
    // Times before, inside and after the keys, plus the path's own ends and middle; the results
    // are not compared, the calls only have to return.
    for (float time : {-1000.0f, -1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 1000.0f, start, end, (start + end) / 2}) {
        kvTransform out;
        kvPath_Sample(path, time, &out);
        kvQuat rotation;
        kvVector3 translation;
        kvPath_SampleChannels(path, time, &rotation, &translation);
    }
    for (std::int32_t channel : {kvPath_Rotation, kvPath_Translation}) {
        const std::int32_t n = kvPath_GetKeyframeCount(path, channel);
        for (std::int32_t i = 0; i < n && i < 64; ++i) {
            float time = 0;
            kvTransform key;
            FUZZ_CHECK(kvPath_GetKeyframe(path, i, channel, &time, &key));
        }
        kvTransform key;
        // Index n is one past the last key and must be refused; on an empty channel that is index
        // 0.
        FUZZ_CHECK(!kvPath_GetKeyframe(path, n, channel, nullptr, &key));
    }

    kvVFile* out = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "path.bin", nullptr, 0);
    FUZZ_CHECK(out != nullptr);
    const bool written = kvPath_WriteToBinaryFile(path, out);
    // Closed before the result is checked and before the file is opened again for reading.
    kvVFile_Close(out);
    FUZZ_CHECK(written);
    kvPath* again = Load(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "path.bin", nullptr, VFileOpen::ReadOnly));
    FUZZ_CHECK(again != nullptr);
    for (std::int32_t channel : {kvPath_Rotation, kvPath_Translation})
        FUZZ_CHECK(kvPath_GetKeyframeCount(again, channel) == kvPath_GetKeyframeCount(path, channel));
    FUZZ_CHECK(SameKind(path->Rotation, again->Rotation));
    FUZZ_CHECK(SameKind(path->Translation, again->Translation));
    // The loop flag has to survive only when at least one channel has keys.
    FUZZ_CHECK((again->Flags & kvPath_FlagLooped) == (path->Flags & kvPath_FlagLooped) ||
               (kvPath_GetKeyframeCount(path, kvPath_Rotation) == 0 &&
                kvPath_GetKeyframeCount(path, kvPath_Translation) == 0));

    kvPath_Destroy(&again);
    kvPath_Destroy(&path);
    FUZZ_CHECK(path == nullptr && again == nullptr);
}

}  // namespace pathfuzz
