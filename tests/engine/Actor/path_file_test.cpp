/*
 * Checks how animation paths are read from text and binary files and written back as binary. Text
 * comes from OldestText and the two version constants, hand-made binary from Bytes, and both go
 * through Read, which turns bytes in memory into an owned path. Written goes the other way: it
 * saves a path to a temporary disk file and returns the stored bytes, which tests inspect with
 * U32At, cut short, or feed to Read again. Refusal tests expect a null path and usually watch the
 * engine's error reports as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Actor/path.h"
#include "engine/Actor/tkarray.h"
#include "host/vfile.h"
#include "tests/support/engineerrors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vecmath_expect.h"
#include "tests/support/vfiles.h"

namespace path_file_test {

using testfiles::VFileHandle;

// Deleter for PathHandle. It first clears every flag except recompute and looped, then destroys
// the path. kvPath_Destroy gets the address of the parameter, so only this local copy of the
// pointer can be changed by it.
struct PathCloser {
    void operator()(kvPath* path) const {
        path->Flags &= kvPath_FlagRecompute | kvPath_FlagLooped;
        kvPath_Destroy(&path);
    }
};
using PathHandle = std::unique_ptr<kvPath, PathCloser>;

// The memory kind reads the caller's bytes in place: they must outlive the handle.
VFileHandle MemoryHandle(std::string_view bytes) {
    VFileMemory memory{bytes.data(), bytes.size()};
    return VFileHandle(kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly));
}

// The file handle closes on return, and callers often pass a temporary string, so the returned
// path has to hold its keys itself: tests sample it long after the bytes are gone. A refused file
// gives an empty handle.
PathHandle Read(std::string_view bytes) {
    VFileHandle file = MemoryHandle(bytes);
    return PathHandle(kvPath_CreateFromFile(file.get()));
}

// The binary form as the writer puts it into a disk file.
std::string Written(const kvPath* path) {
    // The folder is declared before the client and so outlives it. Both last until the file has
    // been read back.
    testfiles::TempFolder folder;
    const testfiles::ClientFolder client(folder.path());  // disk names are the client's
    EXPECT_TRUE(client.ok());
    {
        // The inner scope closes the file before ReadFile opens it by name; without that, bytes
        // still buffered in the handle could be missing from the result.
        VFileHandle file(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "path.bin", nullptr, 0));
        EXPECT_NE(file, nullptr);
        if (!file) return "";
        EXPECT_TRUE(kvPath_WriteToBinaryFile(path, file.get()));
    }
    return testfiles::ReadFile(folder / "path.bin");
}

// Builds binary input one 32-bit word at a time, in calls that chain. Words are stored low byte
// first whatever the host's order: 0x10010002 becomes 02 00 01 10.
struct Bytes {
    std::string data;
    Bytes& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
        return *this;
    }
    // Stores the float's bit pattern, not its converted value, so 1.0f goes out as the word
    // 0x3F800000.
    Bytes& F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
};

// Inverse of Bytes::U32: starts at the highest byte and shifts down to the lowest. The cast to
// unsigned char keeps bytes of 0x80 and above from being sign-extended, and at() throws when the
// word reaches past the end.
std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The oldest text version with three keys per channel, in the channel's tagged form. The
// keys follow their "KeyList" line; the translation channel names its interpolation
// before the keys or after them.
std::string OldestText(std::int32_t rotationCode, std::int32_t translationCode, int looped, bool interpolationFirst) {
    // Rotation keys lie at times 0, 1 and 2, translation keys at 0.5, 1.5 and 2.5. The rotation's
    // start and end are both given as 9, which matches no key, so a test can tell a span taken
    // from the text from one worked out from the keys.
    std::string text = "PATH 0.F0\nLooped " + std::to_string(looped) + "\nRotation 1\nCHNL 0.F0\n";
    text += "InterpolationType " + std::to_string(rotationCode) + "\nStartTime 9\nEndTime 9\nKeyList 3\n";
    const char* rotations[] = {"1 0 0 0", "0.9238795 0 0 0.3826834", "0.7071068 0 0.7071068 0"};
    // The key tag has to agree with the interpolation code, since the reader refuses a tag of
    // another kind. Codes other than 0 and 2 get the QKFQ tag, but only code 3 adds the four
    // control floats.
    const char* rotationTag = rotationCode == 0 ? "QKFL" : rotationCode == 2 ? "QKFS" : "QKFQ";
    for (int i = 0; i < 3; ++i) {
        text += std::to_string(i) + "\n" + rotationTag + " " + rotations[i];
        if (rotationCode == 3) text += " 1 0 0 0";  // control quaternions are recomputed
        text += "\n";
    }
    std::string keys = "KeyList 3\n";
    const char* values[] = {"0 0 0", "4 2 0", "6 6 2"};
    // Any code but 0 uses the VKFH tag and six tangent floats after the value. The nines are far
    // from any sensible tangent, so using them would show in the samples.
    const char* translationTag = translationCode == 0 ? "VKFL" : "VKFH";
    for (int i = 0; i < 3; ++i) {
        keys += std::to_string(i) + ".5\n" + translationTag + " " + values[i];
        if (translationCode != 0) keys += " 9 9 9 9 9 9";  // tangents are recomputed
        keys += "\n";
    }
    const std::string interpolation = "InterpolationType " + std::to_string(translationCode) + "\n";
    text += "Translation 1\nCHNL 0.F0\n";
    // In the first order StartTime comes after the keys, so the text still ends in a line the
    // channel needs. TextCutShortIsRefused relies on that when it drops the last line.
    text += interpolationFirst ? interpolation + "EndTime 0\n" + keys + "StartTime 0\n"
                               : keys + "EndTime 0\nStartTime 0\n" + interpolation;
    return text;
}

// Keys before the interpolation are read with the linear code, so only that code can follow them.
std::string OldestTextKeysFirst(std::int32_t rotationCode, int looped) { return OldestText(rotationCode, 0, looped, false); }

// The only builder here that can give hermite or zero-tangent translation, because the reader
// knows the code before it meets the keys.
std::string OldestTextInterpolationFirst(std::int32_t rotationCode, std::int32_t translationCode, int looped) {
    return OldestText(rotationCode, translationCode, looped, true);
}

// In this version each key is one row, its time first: "1 10 0 0" is the value (10, 0, 0) at time
// 1.
constexpr const char* kVersionF1 =
    "PATH 0.F1\nRotation 1\nKeys 3 0 0 0\n0 1 0 0 0\n1 0.9238795 0 0 0.3826834\n2 0.7071068 0 0 0.7071068\n"
    "Translation 1\nKeys 3 0 0 0\n0 0 0 0\n1 10 0 0\n2 10 10 0\n";
// Mixed-case keywords and a lowercase version are deliberate. Each channel line carries a flag and
// an interpolation code, but the key block decides the kind: translation has code 0 here, yet its
// block has kind 2 and the path is expected to have Kind 2. There is no Looped line; looping comes
// from the rotation's key block.
constexpr const char* kVersionF2 =
    "PATH 0.f2\nROTATION 1 3\nKeys 4 2 3 1\n0 1\n0 0 1\n0\n1.5707964\n3.1415927\n1.5707964\n"
    "translation 1 0\nKeys 3 2 2 0\n0 1\n0 0 0\n4 2 0\n6 6 2\n";

// Covers times before the first key, on keys, between them and past the last one. The keys of the
// paths compared lie between 0 and 3, so -1.25 and 4.6 exercise clamping or wrapping.
const std::vector<float>& SampleTimes() {
    static const std::vector<float> times = {-1.25f, -0.5f, 0, 0.3f, 0.5f, 1, 1.2f, 1.75f, 2, 2.4f, 2.5f, 3, 4.6f};
    return times;
}

void ExpectSameSamples(kvPath* a, kvPath* b) {
    for (float time : SampleTimes()) {
        SCOPED_TRACE(time);
        kvTransform ta, tb;
        kvPath_Sample(a, time, &ta);
        kvPath_Sample(b, time, &tb);
        testsupport::ExpectNear(tb, ta, 1e-5f);
    }
}

TEST(PathFile, TextFormsReadEveryChannelKind) {
    // The expected kinds are not the codes in the text. Rotation codes 0, 2 and 3 become Kind 3, 4
    // and 5; translation codes 0, 1 and 7 become Kind 0, 1 and 2.
    const struct {
        const char* name;
        std::string text;
        std::int32_t rotationKind, translationKind;
        bool looped;
        std::int32_t rotationKeys;
    } cases[] = {
        {"oldest linear", OldestTextKeysFirst(0, 0), 3, 0, false, 3},
        {"oldest slerp, hermite", OldestTextInterpolationFirst(2, 1, 1), 4, 1, true, 3},
        {"oldest squad, zero tangents", OldestTextInterpolationFirst(3, 7, 0), 5, 2, false, 3},
        {"oldest, looped only when 1", OldestTextKeysFirst(3, 2), 5, 0, false, 3},
        {"F1 linear keys", kVersionF1, 3, 0, false, 3},
        {"F2 squad, zero tangents, looped by the keys", kVersionF2, 5, 2, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathHandle path = Read(c.text);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->Rotation.Kind, c.rotationKind);
        EXPECT_EQ(path->Translation.Kind, c.translationKind);
        EXPECT_EQ((path->Flags & kvPath_FlagLooped) != 0, c.looped);
        // A path fresh from text is still marked for recomputing, so derived values such as the
        // spans may not match its keys yet.
        EXPECT_NE(path->Flags & kvPath_FlagRecompute, 0u);
        EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), c.rotationKeys);
        EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), 3);
        // Every key is met where it lies, whatever tangents or controls the text carried; a
        // looped path meets its start again at its last key.
        for (std::int32_t i = 0; i < (c.looped ? 2 : 3); ++i) {
            float time = 0;
            kvTransform key, sampled;
            ASSERT_TRUE(kvPath_GetKeyframe(path.get(), i, kvPath_Translation, &time, &key));
            kvPath_Sample(path.get(), time, &sampled);
            testsupport::ExpectNear(sampled.Translation, key.Translation, 1e-5f);
        }
    }
}

TEST(PathFile, OldestTextStoresTheSpanUntilTheKeysReplaceIt) {
    PathHandle path = Read(OldestTextKeysFirst(2, 0));
    ASSERT_NE(path, nullptr);
    // Before the recompute the path still holds the 9 and 9 written in the text, though its keys
    // run from 0 to 2.
    EXPECT_EQ(path->Rotation.Start, 9.0f);
    EXPECT_EQ(path->Rotation.End, 9.0f);
    kvPath_Recompute(path.get());
    EXPECT_EQ(path->Rotation.Start, 0.0f);
    EXPECT_EQ(path->Rotation.End, 2.0f);
    EXPECT_EQ(path->Translation.Start, 0.5f);
    EXPECT_EQ(path->Translation.End, 2.5f);
    // Linear translation from the tagged keys: halfway between (4, 2, 0) and (6, 6, 2).
    kvTransform out;
    // Time 2.0 is midway between the key times 1.5 and 2.5, so each component is the mean of its
    // two keys: (4 + 6) / 2 = 5, (2 + 6) / 2 = 4 and (0 + 2) / 2 = 1.
    kvPath_Sample(path.get(), 2.0f, &out);
    testsupport::ExpectNear(out.Translation, {5, 4, 1});
}

TEST(PathFile, OldestTextAcceptsItsVariants) {
    // Accepted forms that differ from the usual layout. A channel version other than 0.F0 ends the
    // channel at its CHNL line and leaves Kind at -1, while a channel whose flag is 0 keeps Kind
    // 0. The second case also covers carriage returns and lowercase keywords.
    const struct {
        const char* name;
        std::string text;
        std::int32_t rotationKeys, translationKeys, rotationKind;
    } cases[] = {
        {"channel of an older version has no keys", "PATH 0.F0\nLooped 0\nRotation 1\nCHNL 0.10\nTranslation 0\n", 0, 0, -1},
        {"no channels", "PATH 0.F0\r\nlooped 1\r\nROTATION 0\r\ntranslation 0\r\n", 0, 0, 0},
        {"interpolation after the keys naming their kind",
         "PATH 0.F0\nLooped 0\nRotation 1\nCHNL 0.F0\nKeyList 1\n0\nQKFL 1 0 0 0\nInterpolationType 0\nStartTime 0\n"
         "EndTime 0\nTranslation 0\n",
         1, 0, 3},
        {"keys given out of order are sorted",
         "PATH 0.F0\nLooped 0\nRotation 0\nTranslation 1\nCHNL 0.F0\nInterpolationType 0\nStartTime 0\nEndTime 0\n"
         "KeyList 2\n1\nVKFL 1 1 1\n0\nVKFL 0 0 0\n",
         0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathHandle path = Read(c.text);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Rotation), c.rotationKeys);
        EXPECT_EQ(kvPath_GetKeyframeCount(path.get(), kvPath_Translation), c.translationKeys);
        EXPECT_EQ(path->Rotation.Kind, c.rotationKind);
    }
    // The index must keep pointing at the out-of-order case, so new cases belong after it.
    PathHandle sorted = Read(cases[3].text);
    ASSERT_NE(sorted, nullptr);
    // Looks at the stored array itself: the key at time 0, listed second in the text, must now
    // come first.
    EXPECT_EQ(kvTKArray_ElementTime(sorted->Translation.Keys, 0), 0.0f);
    kvTransform out;
    kvPath_Sample(sorted.get(), 0.5f, &out);
    testsupport::ExpectNear(out.Translation, {0.5f, 0.5f, 0.5f});
}

TEST(PathFile, MalformedTextIsRefused) {
    // Leaves a rotation channel open, so that each case using it appends only channel lines and,
    // where needed, the translation flag.
    const std::string channelHead = "PATH 0.F0\nLooped 0\nRotation 1\nCHNL 0.F0\n";
    // Most cases break one rule each. The key times 1 and 1.000005 count as the same time because
    // they are closer than the reader's tolerance.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"unknown version", "PATH 0.F3\nRotation 0\nTranslation 0\n"},
        {"version without minor", "PATH F0\nLooped 0\nRotation 0\nTranslation 0\n"},
        {"no version", "PATH\n"},
        {"looped line missing", "PATH 0.F0\nRotation 0\nTranslation 0\n"},
        {"looped without value", "PATH 0.F0\nLooped\nRotation 0\nTranslation 0\n"},
        {"translation line missing", "PATH 0.F0\nLooped 0\nRotation 0\n"},
        {"channel tag wrong", "PATH 0.F0\nLooped 0\nRotation 1\nCHNX 0.F0\n"},
        {"channel version missing", "PATH 0.F0\nLooped 0\nRotation 1\nCHNL\n"},
        {"unparsable key time", channelHead + "InterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 1\nnot-a-time\n"
                                              "QKFS 1 0 0 0\nTranslation 0\n"},
        {"key time not finite", channelHead + "InterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 1\nnan\n"
                                              "QKFS 1 0 0 0\nTranslation 0\n"},
        {"tag of another interpolation", channelHead + "InterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 1\n0\n"
                                                       "QKFL 1 0 0 0\nTranslation 0\n"},
        {"too few floats", channelHead + "InterpolationType 2\nStartTime 0\nEndTime 1\nKeyList 1\n0\nQKFS 1 0 0\n"
                                         "Translation 0\n"},
        {"two keys at one time", channelHead + "InterpolationType 0\nStartTime 0\nEndTime 1\nKeyList 2\n1\nQKFL 1 0 0 0\n"
                                               "1.000005\nQKFL 1 0 0 0\nTranslation 0\n"},
        {"fewer keys than listed", channelHead + "InterpolationType 0\nStartTime 0\nEndTime 1\nKeyList 2\n0\nQKFL 1 0 0 0\n"},
        {"unknown rotation code", channelHead + "InterpolationType 1\nStartTime 0\nEndTime 1\nKeyList 0\nTranslation 0\n"},
        {"unknown translation code", "PATH 0.F0\nLooped 0\nRotation 0\nTranslation 1\nCHNL 0.F0\nInterpolationType 2\n"
                                     "StartTime 0\nEndTime 1\nKeyList 0\n"},
        {"unknown channel line", channelHead + "InterpolationType 0\nStartTime 0\nDuration 1\nKeyList 0\nTranslation 0\n"},
        {"a channel line twice", channelHead + "InterpolationType 0\nStartTime 0\nStartTime 1\nKeyList 0\nTranslation 0\n"},
        {"two key lists", channelHead + "InterpolationType 0\nKeyList 0\nStartTime 0\nKeyList 0\nTranslation 0\n"},
        // Squad keys read as 20-byte linear keys would be sampled past their end.
        {"interpolation after the keys naming another kind",
         channelHead + "KeyList 1\n0\nQKFL 1 0 0 0\nInterpolationType 3\nStartTime 0\nEndTime 0\nTranslation 0\n"},
        {"F1 rotation without flag", "PATH 0.F1\nRotation\nTranslation 0\n"},
        {"F2 rotation without kind", "PATH 0.F2\nRotation 0\nTranslation 0 0\n"},
        {"F1 bad key block", "PATH 0.F1\nRotation 1\nKeys x\nTranslation 0\n"},
        {"F1 key block of an unknown kind", "PATH 0.F1\nRotation 0\nTranslation 1\nKeys 1 3 0 0\n0 1 2 3\n"},
        {"F2 translation missing", "PATH 0.F2\nRotation 0 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, made before the read, so an error from an earlier case
        // cannot satisfy the count.
        testsupport::EngineErrors errors;
        EXPECT_EQ(Read(c.text), nullptr);
        EXPECT_GE(errors.Count(), 1);
    }
}

TEST(PathFile, TextCutShortIsRefused) {
    for (const std::string& text : {OldestTextInterpolationFirst(3, 1, 1), std::string(kVersionF1), std::string(kVersionF2)}) {
        ASSERT_NE(Read(text), nullptr);
        // Every line is needed: each cut at a line end is refused, as is a cut inside the tag.
        for (std::size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1)) {
            SCOPED_TRACE(text.substr(0, end + 1));
            EXPECT_EQ(Read(text.substr(0, end + 1)), nullptr);
        }
        // Sizes 0 to 3 cut into the word PATH; 4 and 5 keep it whole but have no version after it.
        for (std::size_t size = 0; size < 6; ++size) EXPECT_EQ(Read(text.substr(0, size)), nullptr) << size;
    }
}

TEST(PathFile, BinaryHeaderDescribesTheChannels) {
    const kvTransform key = [] {
        kvTransform t;
        kvTransform_SetRotationZ(&t, 0.5f);
        kvVector3_Set(&t.Translation, 1, 2, 3);
        return t;
    }();
    // The header's upper half is the version, 0x1001. Bit 0 says rotation keys follow, bit 1
    // translation keys, the rotation kind starts at bit 2 and the translation kind at bit 9. So
    // 0x10010213 means both channels, rotation kind 4 and translation kind 1.
    const struct {
        std::int32_t translationCode, rotationCode, channels;
        std::uint32_t header;
    } cases[] = {
        {1, 2, kvPath_Rotation | kvPath_Translation, 0x10010213u},
        {0, 0, kvPath_Translation, 0x10010000u | 3u << 2 | 2u},
        {7, 3, kvPath_Rotation, 0x10010000u | 2u << 9 | 5u << 2 | 1u},
        {0, 2, 0, 0x10010000u | 4u << 2},
    };
    for (const auto& c : cases) {
        // kvPath_Create takes the translation code before the rotation code. An insert with no
        // channels must succeed yet add no key, which the last case depends on.
        PathHandle path(kvPath_Create(c.translationCode, c.rotationCode, 0));
        for (float time : {0.0f, 1.0f}) ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), c.channels, time, &key));
        const std::string bytes = Written(path.get());
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(U32At(bytes, 0), c.header);
        if (c.channels == 0) {
            EXPECT_EQ(bytes.size(), 4u);  // nothing follows a path without keys
        }
    }
}

TEST(PathFile, BinaryBlocksFollowTheHeaderTranslationFirst) {
    PathHandle path(kvPath_Create(0, 0, 1));
    kvTransform key;
    kvTransform_SetIdentity(&key);
    for (int i = 0; i < 2; ++i) {
        kvVector3_Set(&key.Translation, static_cast<float>(i), 0, 0);
        ASSERT_TRUE(kvPath_InsertKeyframe(path.get(), kvPath_Rotation | kvPath_Translation, static_cast<float>(i), &key));
    }
    const std::string bytes = Written(path.get());
    // Header, the vector block (size 40: header, count, 2 times, 2 values), the quaternion block.
    ASSERT_EQ(bytes.size(), 4u + 4 + 40 + 4 + 48);
    EXPECT_EQ(U32At(bytes, 4), 40u);
    EXPECT_EQ(U32At(bytes, 8), 1u);  // vector kind 0, looped
    EXPECT_EQ(U32At(bytes, 48), 48u);
    // The mask keeps the kind, in bits 16 to 23, and the looped bit 0; the other bits of this word
    // are left unchecked.
    EXPECT_EQ(U32At(bytes, 52) & 0xFF0001u, 1u);  // quaternion kind 0, looped
}

TEST(PathFile, TextToBinaryAndBackGivesTheSameSamples) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"linear", OldestTextKeysFirst(0, 0)},
        {"slerp, hermite, looped", OldestTextInterpolationFirst(2, 1, 1)},
        {"squad, zero tangents", OldestTextInterpolationFirst(3, 7, 0)},
        {"squad, hermite, looped", OldestTextInterpolationFirst(3, 1, 1)},
        {"F1", kVersionF1},
        {"F2 common axis, evenly spaced", kVersionF2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathHandle text = Read(c.text);
        ASSERT_NE(text, nullptr);
        const std::string bytes = Written(text.get());
        PathHandle binary = Read(bytes);
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(binary->Rotation.Kind, text->Rotation.Kind);
        EXPECT_EQ(binary->Translation.Kind, text->Translation.Kind);
        // Only these two flags are expected to survive the file, so any others on the text path
        // are masked off before comparing.
        EXPECT_EQ(binary->Flags, text->Flags & (kvPath_FlagLooped | kvPath_FlagRecompute));
        ExpectSameSamples(text.get(), binary.get());
        // Written again, the form is the same bytes.
        EXPECT_EQ(Written(binary.get()), bytes);
    }
}

TEST(PathFile, BinaryCutShortIsRefused) {
    PathHandle path = Read(OldestTextInterpolationFirst(3, 1, 1));
    ASSERT_NE(path, nullptr);
    const std::string bytes = Written(path.get());
    // The whole form must be readable first, or the refusals below would prove nothing about the
    // cuts.
    ASSERT_NE(Read(bytes), nullptr);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::string cut = bytes.substr(0, size);  // a copy of its own, so a read past it shows
        EXPECT_EQ(Read(cut), nullptr) << size;
    }
}

TEST(PathFile, MalformedBinaryIsRefusedWithItsReason) {
    // The first block is well formed in size, 4 + 4 + 4 + 12 = 24 bytes for one key, so its
    // unknown kind 3 is the reason for refusal. The size 1000 must be checked against what the
    // file holds before the block is taken.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;  // null: an entry without text
    } cases[] = {
        {"translation block of an unknown kind",
         Bytes().U32(0x10010002).U32(24).U32(3u << 16).U32(1).F32(0).F32(1).F32(2).F32(3).data,
         "Failure to read translation keys"},
        {"rotation block missing", Bytes().U32(0x10010001).data, "Failure to read rotation keys"},
        {"rotation block larger than the file", Bytes().U32(0x10010001).U32(1000).U32(0).U32(0).data,
         "Failure to read rotation keys"},
        {"another tag", std::string("HTAP 0.F0\n"), nullptr},
        {"another binary version", Bytes().U32(0x10020000).data, nullptr},
        {"short tag", std::string("PA"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::EngineErrors errors;
        EXPECT_EQ(Read(c.bytes), nullptr);
        EXPECT_GE(errors.Count(), 1);
        if (c.message) {
            EXPECT_TRUE(errors.Has(c.message));
        }
    }

    testsupport::EngineErrors errors;
    VFileHandle empty = MemoryHandle("");
    // The header word is passed in as already read. Its version half is 0x1002, and the expected
    // message shows that the version is judged before the missing blocks are.
    EXPECT_EQ(kvPath_CreateFromBinaryFile(empty.get(), 0x10020213), nullptr);
    EXPECT_TRUE(errors.Has("Bad path binary file version"));
}

TEST(PathFile, BinaryChannelKindsComeFromTheBlocks) {
    // The header names kinds 9 and 17; the blocks say hermite with zero tangents and squad.
    const std::string bytes = Bytes()
                                  .U32(0x10010000u | 17u << 9 | 9u << 2 | 3u)
                                  .U32(8 + 16).U32(2u << 16).U32(1).F32(0).F32(1).F32(2).F32(3)
                                  .U32(8 + 20).U32(2u << 16).U32(1).F32(0).F32(1).F32(0).F32(0).F32(0)
                                  .data;
    PathHandle path = Read(bytes);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->Translation.Kind, 2);
    EXPECT_EQ(path->Rotation.Kind, 5);
    // An exact match: neither block has its looped bit set, so recompute is the only flag allowed.
    EXPECT_EQ(path->Flags, kvPath_FlagRecompute);
    kvTransform out;
    // Time 3 is past the single key at time 0, and a channel with one key gives that key's value
    // at any time.
    kvPath_Sample(path.get(), 3, &out);
    testsupport::ExpectNear(out.Translation, {1, 2, 3});

    // Without keys the header's kinds stay as they are.
    PathHandle keyless = Read(Bytes().U32(0x10010000u | 17u << 9 | 9u << 2).data);
    ASSERT_NE(keyless, nullptr);
    EXPECT_EQ(keyless->Translation.Kind, 17);
    EXPECT_EQ(keyless->Rotation.Kind, 9);
    kvPath_Sample(keyless.get(), 0, &out);
    testsupport::ExpectNear(out.Translation, {0, 0, 0});
}

TEST(PathFile, LoopedKeysLessThanTheToleranceApartSampleTheirStart) {
    // Arrays read from files are taken as stored, so two keys can lie closer than an insert allows.
    const std::string bytes = Bytes()
                                  .U32(0x10010002)
                                  .U32(8 + 32).U32(1).U32(2).F32(1.0f).F32(1.000001f)
                                  .F32(0).F32(0).F32(0).F32(10).F32(0).F32(0)
                                  .data;
    PathHandle path = Read(bytes);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->Flags & kvPath_FlagLooped, 0u);
    // The span is about 0.000001, too short to wrap a time into reliably: the remainder could land
    // anywhere between 0 and 10. Each time, inside or outside the span, must therefore give the
    // first key.
    for (float time : {-5.0f, 0.0f, 1.0f, 1.5f, 7.0f}) {
        kvTransform out;
        kvPath_Sample(path.get(), time, &out);
        SCOPED_TRACE(time);
        testsupport::ExpectNear(out.Translation, {0, 0, 0});
    }
}

// Takes Limit bytes, then fails every write the way a full device does.
class LimitedSink : public Kv::VFile, public std::streambuf {
public:
    // The stream base is built before the streambuf base, so it starts with no buffer and gets
    // this object only in the body, once both exist. Setting the buffer also clears the error
    // state left by the null one.
    explicit LimitedSink(std::size_t limit) : Kv::VFile(nullptr), limit_(limit) { rdbuf(this); }
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties_; }
    std::string GetPath() const override { return ""; }

protected:
    // No put area is ever set, so each written byte arrives here and the count is exact. Returning
    // eof makes the stream report a failed write; not_eof keeps a valid byte from being mistaken
    // for that.
    std::streambuf::int_type overflow(std::streambuf::int_type c) override {
        using traits = std::streambuf::traits_type;
        if (written_ >= limit_) return traits::eof();
        ++written_;
        return traits::not_eof(c);
    }

private:
    std::size_t limit_;
    std::size_t written_ = 0;
    VFileProperties properties_;
};

TEST(PathFile, WriteFailuresAreReported) {
    PathHandle path = Read(kVersionF1);
    ASSERT_NE(path, nullptr);
    // The header takes 4 bytes, so limits 0 and 3 fail inside it and 4 fails on the first byte
    // after it. The translation block of three keys ends at 4 + 4 + 56 = 64, so 60 runs out within
    // its last values.
    const struct {
        std::size_t limit;
        const char* message;
    } cases[] = {{0, "Failure to write Path Binary File Header"}, {3, "Failure to write Path Binary File Header"},
                 {4, "Failure to write Path data"}, {60, "Failure to write Path data"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        testsupport::EngineErrors errors;
        VFileHandle file(kvVFile_FromStream(new LimitedSink(c.limit)));
        EXPECT_FALSE(kvPath_WriteToBinaryFile(path.get(), file.get()));
        EXPECT_TRUE(errors.Has(c.message));
    }
    // The same path with ample room must succeed, which ties the failures above to the limit
    // alone.
    VFileHandle roomy(kvVFile_FromStream(new LimitedSink(1000)));
    EXPECT_TRUE(kvPath_WriteToBinaryFile(path.get(), roomy.get()));
    // Declared after the successful write, so the count covers only the call with a null file,
    // which must return false and report an error.
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvPath_WriteToBinaryFile(path.get(), nullptr));
    EXPECT_GE(errors.Count(), 1);
}

}  // namespace path_file_test
