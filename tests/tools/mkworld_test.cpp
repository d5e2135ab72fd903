/*
 * Checks world sources and the binary worlds compiled from them. A text is parsed into a Source,
 * compiled to a byte string and cut into chunks by Walk; the tests read the resulting Walked field
 * by field at fixed byte offsets. The CompiledSample tests share one compiled sample world, made
 * before the first of them runs and not changed afterwards. Loaded gives such bytes to the
 * client's loader, so that the layout read by hand and the loader are held against each other. The
 * last tests run mkworld and mkinstall as child processes and compare their files with a
 * compilation done here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Engine/textline.h"
#include "engine/World/kbsp.h"
#include "tests/support/animfiles.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tools/mkpictures/picturewriter.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace fs = std::filesystem;

namespace mkworldtest {

const std::string kMkworld = testfiles::BinaryDir() + "/tools/mkworld";
const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";
// The sample's numbers (rooms, door, window, textures) are written into many expectations below,
// so a change to this source has to be followed there.
const fs::path kSample = fs::path(testfiles::SourceDir()) / "data/worlds/test.bsp.txt";

// A small world: one room in area 1, a door in the east wall's gap that
// closes it from area 2, one light and one entity.
const char* kSmallSource = R"(texture stone gfx/stone.dds 64 64
texture sky gfx/sky.bmp 32 32 plain
model 1 64 0 0
key 1 0 0 0 0
key 1 1 0 0 64
area 1 0 0 0 64 64 64
area 2 72 0 0 136 64 64
portal 1 1 2
brush 0 solid -8 -8 -8 144 72 0 stone stone stone stone stone stone
brush 0 solid -8 -8 64 144 72 72 stone stone stone stone sky:4 stone
brush 0 solid -8 -8 0 0 72 64 stone stone stone stone stone stone
brush 0 solid 136 -8 0 144 72 64 stone stone stone stone stone stone
brush 0 solid 0 -8 0 136 0 64 stone stone stone stone stone stone
brush 0 solid 0 64 0 136 72 64 stone stone stone stone stone stone
brush 0 solid 64 0 32 72 64 64 stone stone stone stone stone stone
brush 1 solid 64 0 0 72 64 32 stone stone stone stone stone stone
light 32 32 32 100
entity
"classname" "Start"
"origin" "1 2 3"
end
)";

// ---- Reading the compiled bytes back, chunk by chunk. ----

struct Chunk {
    // size is the length of one element in bytes and count the number of elements, so payload
    // holds size * count bytes. It stays empty for the motions chunk, whose bytes go to
    // Walked::motions, and for the end chunk.
    std::int32_t kind, size, count;
    std::string payload;
};

// A cursor over the bytes. It keeps a reference, so the string must outlive it. A read that does
// not fit clears ok and leaves the cursor where it was; no method sets ok again.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;
    // Returns 0 when fewer than four bytes are left. Since 0 can also be a real value, the caller
    // has to look at ok.
    std::int32_t I32() {
        if (at + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += 4;
        return static_cast<std::int32_t>(v);
    }
    // Takes the text up to the next newline and steps over the newline without returning it. Text
    // with no newline after it counts as a failure.
    std::string Line() {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) {
            ok = false;
            return {};
        }
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        return line;
    }
};

// Reads four bytes, lowest first, with no check of the length. Tests compare sizes first or use
// offsets inside a record.
std::int32_t I32At(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return static_cast<std::int32_t>(v);
}
// The same four bytes taken as a float's bit pattern: 00 00 80 3F gives 1.0.
float F32At(const std::string& s, std::size_t at) {
    const std::uint32_t u = static_cast<std::uint32_t>(I32At(s, at));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The result of Walk. ok is true only if the end chunk was reached with the right number of bytes
// behind it; otherwise chunks holds what was read up to the fault. Tests assert ok before they use
// the rest.
struct Walked {
    std::vector<Chunk> chunks;  // in file order, the end chunk last
    std::string motions;        // the bytes of the motions block
    bool ok = false;
    // Gives the first chunk of that kind, or null. The pointer leads into chunks and is good while
    // that vector is unchanged.
    const Chunk* Find(std::int32_t kind) const {
        for (const Chunk& c : chunks)
            if (c.kind == kind) return &c;
        return nullptr;
    }
    // A missing chunk counts as 0, so loops over its elements simply do not run. Where a chunk
    // must be present, a test has to ask Find.
    std::int32_t Count(std::int32_t kind) const {
        const Chunk* c = Find(kind);
        return c ? c->count : 0;
    }
    // Field at byte offset of element i of a chunk.
    std::int32_t I(std::int32_t kind, int i, int offset) const {
        // Field 16 of face 2, for instance, lies at 2 * 36 + 16 = 88. The chunk must exist and i
        // must be below its count; the callers take i from Count or from an index they have
        // checked.
        const Chunk* c = Find(kind);
        return I32At(c->payload, static_cast<std::size_t>(i) * static_cast<std::size_t>(c->size) + offset);
    }
    // As I, for fields that hold a float.
    float F(std::int32_t kind, int i, int offset) const {
        const Chunk* c = Find(kind);
        return F32At(c->payload, static_cast<std::size_t>(i) * static_cast<std::size_t>(c->size) + offset);
    }
};

// The motions block is lines and binary motions; its end is found by reading it as the loader does.
std::size_t MotionsEnd(const std::string& bytes, std::size_t at) {
    // Works on a copy of everything from the block's start. The client's own motion reader decides
    // how many bytes a motion takes, so this function needs no knowledge of the motion format.
    animfiles::Reader reader(bytes.substr(at));
    char line[200];
    // npos stands for a block that could not be read and is replaced only after the last motion
    // has been read well.
    std::size_t end = std::string::npos;
    if (kvVFile_ReadLine(reader.get(), line, sizeof line) && std::strncmp(line, "Kv_Motion_File", 14) == 0 &&
        kvVFile_ReadLine(reader.get(), line, sizeof line)) {
        // The -1 is never used as a count, because the loop runs only if sscanf found a number. A
        // count of 0 is valid, and the block then ends behind its second line.
        int count = -1;
        if (std::sscanf(line, "NumMotions %i", &count) == 1) {
            bool good = true;
            for (int i = 0; i < count && good; ++i) {
                int model = -1;
                // Each motion follows a line with its model's number. The first failure clears
                // good, which ends the loop and keeps end at npos.
                good = kvVFile_ReadLine(reader.get(), line, sizeof line) && std::sscanf(line, "ModelNum %i", &model) == 1;
                kvMotion* motion = good ? kvMotion_CreateFromFile(reader.get()) : nullptr;
                good = motion != nullptr;
                // The motion was made just to move the reader past it, so it is freed at once.
                if (motion) kvMotion_Destroy(&motion);
            }
            // The bytes used are those there were less those left. With the block at 1000 in 5000
            // bytes and 3800 left over, the end is 1000 + (4000 - 3800) = 1200.
            if (good) end = at + (bytes.size() - at - reader.Rest().size());
        }
    }
    return end;
}

// Cuts a compiled world into chunks. Each starts with three integers: kind, size and count. Any
// early return leaves ok false, so bytes that stop before the end chunk are never taken for a
// whole world.
Walked Walk(const std::string& bytes) {
    Walked w;
    Reader r{bytes};
    while (r.ok) {
        // The kind is read alone, because the end chunk is recognised by it and is finished
        // without reading its other two integers.
        Chunk c{r.I32(), 0, 0, {}};
        if (!r.ok) return w;
        if (c.kind == KBSP_CHUNK_END) {
            w.chunks.push_back(c);
            // Exactly 8 bytes, the room of a size and a count, must remain after the end chunk's
            // kind. Anything more or less makes the walk fail.
            w.ok = r.at + 8 == bytes.size() || r.at == bytes.size() - 8;
            return w;
        }
        c.size = r.I32();
        c.count = r.I32();
        if (!r.ok) return w;
        // The length of this block does not come from size * count; it has to be read through to
        // find where the next chunk begins.
        if (c.kind == KBSP_CHUNK_MOTIONS) {
            const std::size_t end = MotionsEnd(bytes, r.at);
            if (end == std::string::npos) return w;
            w.motions = bytes.substr(r.at, end - r.at);
            r.at = end;
        } else {
            const std::size_t n = static_cast<std::size_t>(c.size) * static_cast<std::size_t>(c.count);
            // n is not used until negative sizes and counts have been refused and the payload is
            // known to fit.
            if (c.size < 0 || c.count < 0 || r.at + n > bytes.size()) return w;
            c.payload = bytes.substr(r.at, n);
            r.at += n;
        }
        w.chunks.push_back(c);
    }
    return w;
}

// Parses and compiles in one step. The name "test" serves the parser's messages; the program tests
// compare this result with files compiled under other names, so the name must not enter the bytes.
std::string CompileText(const std::string& text) {
    return worldcompiler::CompileWorld(worldsource::ParseSource(text, "test"));
}

// ---- The parser. ----

TEST(WorldSource, ReadsTheSampleWorld) {
    const worldsource::Source s = worldsource::LoadSourceFile(kSample);
    EXPECT_EQ(s.textures.size(), 7u);
    ASSERT_EQ(s.models.size(), 1u);
    EXPECT_EQ(s.models[0].keys.size(), 2u);
    // Key 1 is the end of the door's movement; MotionAndEntitiesReadBack relies on the same 88
    // when it expects 44 at half time.
    EXPECT_FLOAT_EQ(s.models[0].keys[1].offset.y, 88.0f) << "the door slides up, y up";
    ASSERT_EQ(s.areas.size(), 2u);
    ASSERT_EQ(s.portals.size(), 1u);
    EXPECT_EQ(s.portals[0].model, 1);
    ASSERT_EQ(s.patches.size(), 1u) << "the continued lines make one patch";
    EXPECT_FLOAT_EQ(s.patches[0].controls[4].y, 24.0f);
    EXPECT_FLOAT_EQ(s.patches[0].colours[3].x, 220.0f);
    EXPECT_TRUE(s.hasSky);
    ASSERT_FALSE(s.entities.empty());
    // The first entity declares a type. SampleEntitiesFitTheirDeclaredTypes collects such entities
    // by this class name.
    EXPECT_EQ(s.entities[0].pairs[0], (std::pair<std::string, std::string>{"classname", "%typedef%"}));
    // Remembers that a window was met, as the checks inside the loop would pass unseen in a world
    // without one.
    bool window = false;
    for (const worldsource::Brush& b : s.brushes)
        if (b.contents == worldsource::Contents::Window) {
            window = true;
            EXPECT_EQ(b.faces[2].flags, 16);
            EXPECT_FLOAT_EQ(b.faces[2].alpha, 128.0f);
        }
    EXPECT_TRUE(window);
}

TEST(WorldSource, KeepsQuotedHashesAndReadsFaceStyles) {
    // A face style is written name:flags:alpha, with the last two optional. Without them alpha is
    // 255. a:16:100 gives flags 16 and alpha 100, and a:010 gives 10, not the 8 that an octal
    // reading would give. A '#' begins a comment outside quotes but is plain text within them.
    const worldsource::Source s = worldsource::ParseSource(
        "texture a x.dds 8 8 # a comment\n"
        "brush 0 solid 0 0 0 1 1 1 a a:4 a:16:100 a:010 a a\n"
        "entity\n\"name\" \"room #2\"\nend\n",
        "t");
    ASSERT_EQ(s.entities.size(), 1u);
    EXPECT_EQ(s.entities[0].pairs[0].second, "room #2");
    EXPECT_EQ(s.brushes[0].faces[1].flags, 4);
    EXPECT_EQ(s.brushes[0].faces[2].flags, 16);
    EXPECT_FLOAT_EQ(s.brushes[0].faces[2].alpha, 100.0f);
    EXPECT_FLOAT_EQ(s.brushes[0].faces[0].alpha, 255.0f);
    EXPECT_EQ(s.brushes[0].faces[3].flags, 10) << "numbers are decimal, a leading zero too";
}

// One row of the table below: a faulty source and how its message must begin.
struct BadSource {
    const char* text;
    const char* message;  // the expected "name:line: reason" start
};

// GoogleTest runs the test once for each row, so one wrong message does not hide the others.
class WorldSourceErrors : public ::testing::TestWithParam<BadSource> {};

// Reaching FAIL means that the parser took the source. An exception of another type also fails the
// test, since only SourceError is caught.
TEST_P(WorldSourceErrors, NamesTheLineAndTheFault) {
    try {
        worldsource::ParseSource(GetParam().text, "w.txt");
        FAIL() << "accepted";
    } catch (const worldsource::SourceError& e) {
        // rfind with position 0 can match only at the beginning, so this tests that the message
        // starts with the expected text, name and line included.
        EXPECT_EQ(std::string(e.what()).rfind(GetParam().message, 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorldSourceErrors,
    ::testing::Values(
        BadSource{"\n\nwall 1 2 3\n", "w.txt:3: unknown statement 'wall'"},
        BadSource{"texture a\n", "w.txt:1: 'texture' takes 4 to 5 values, not 1"},
        BadSource{"texture a b 8 8 shiny\n", "w.txt:1: texture option 'shiny'"},
        BadSource{"texture a b 0 8\n", "w.txt:1: a texture's size must be above 0"},
        BadSource{"texture a b 8 8\ntexture a c 8 8\n", "w.txt:2: texture 'a' is declared twice"},
        BadSource{"texture aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b 8 8\n", "w.txt:1: texture name"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 1 1 a a a a a q\n", "w.txt:2: unknown texture 'q'"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 1 x a a a a a a\n", "w.txt:2: 'x' is not a number"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 1 1e99 a a a a a a\n", "w.txt:2: '1e99' is not a number"},
        BadSource{"texture a b 8 8\nbrush 0 lava 0 0 0 1 1 1 a a a a a a\n", "w.txt:2: contents 'lava'"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 0 1 a a a a a a\n", "w.txt:2: the box's first corner"},
        BadSource{"texture a b 8 8\nbrush 2 solid 0 0 0 1 1 1 a a a a a a\n", "w.txt:2: model 2 is not declared"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 1 1 a a a a a a:1:300\n", "w.txt:2: alpha 300"},
        BadSource{"texture a b 8 8\nbrush 0 solid 0 0 0 1 1 1 a a a a a a:x\n", "w.txt:2: 'x' is not a whole number"},
        BadSource{"model 2 0 0 0\n", "w.txt:1: model 2 is out of order"},
        BadSource{"model 1 0 0 0\nmodel 1 0 0 0\n", "w.txt:2: model 1 is declared twice"},
        BadSource{"key 1 0 0 0 0\n", "w.txt:1: model 1 is not declared"},
        BadSource{"model 1 0 0 0\nkey 1 1 0 0 0\nkey 1 1 0 0 0\n", "w.txt:3: motion keys must come in rising time"},
        BadSource{"area 0 0 0 0 1 1 1\n", "w.txt:1: area 0 is outside 1..255"},
        BadSource{"area 1 0 0 0 1 1 1 zone 8\n", "w.txt:1: zone 8 is outside 0..7"},
        BadSource{"area 1 0 0 0 1 1 1 fog 2\n", "w.txt:1: an area ends in 'zone Z' or nothing"},
        BadSource{"area 1 0 0 0 1 1 1 zone\n", "w.txt:1: an area ends in 'zone Z' or nothing"},
        BadSource{"area 1 0 0 0 1 1 1\nmodel 1 0 0 0\nportal 1 1 3\n", "w.txt:3: area 3 is not declared"},
        BadSource{"area 1 0 0 0 1 1 1\nmodel 1 0 0 0\nportal 1 1 1\n", "w.txt:3: a portal joins two different"},
        BadSource{"light 0 0 0 0\n", "w.txt:1: a light's radius"},
        BadSource{"light 0 0 0 5 255\n", "w.txt:1: light style 255"},
        BadSource{"sky 0 0 1 1 1\nsky 0 0 1 1 1\n", "w.txt:2: the sky is declared twice"},
        BadSource{"texture a b 8 8\npatch a 0 1 2 3\n", "w.txt:2: 'patch' takes 41 values"},
        BadSource{"\nentity\n\"a\" \"b\"\n", "w.txt:2: entity has no 'end'"},
        BadSource{"entity\n\"a\" b\nend\n", "w.txt:2: an entity line is"},
        BadSource{"entity\n\"a\" \"b\" \"c\"\nend\n", "w.txt:2: text after"},
        BadSource{"entity\n\"a\" \"b\nend\n", "w.txt:2: unterminated quote"},
        BadSource{"end\n", "w.txt:1: 'end' outside an entity"},
        BadSource{"texture a b \\\n 8\nbogus\n", "w.txt:1: 'texture' takes 4 to 5 values, not 3"}));

// ---- The compiled file. ----

class CompiledSample : public ::testing::Test {
protected:
    // Compiles the sample once for all tests of this suite. The walk comes second, as it needs the
    // bytes. The tests must not change either object, since the next test reads them too.
    static void SetUpTestSuite() {
        bytes_ = new std::string(worldcompiler::CompileWorld(worldsource::LoadSourceFile(kSample)));
        walked_ = new Walked(Walk(*bytes_));
    }
    // Walked holds copies of the payloads and not references, so the two may be freed in either
    // order.
    static void TearDownTestSuite() {
        delete walked_;
        delete bytes_;
    }
    // Static, because GoogleTest makes a new fixture object for each test while these have to last
    // for the whole suite.
    static std::string* bytes_;
    static Walked* walked_;
};
std::string* CompiledSample::bytes_ = nullptr;
Walked* CompiledSample::walked_ = nullptr;

TEST_F(CompiledSample, ChunksInTheirOrderWithTheirSizes) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    // Element sizes in bytes. Chunks of raw bytes have size 1, so their count is their length.
    const std::map<std::int32_t, std::int32_t> sizes = {
        {KBSP_CHUNK_HEADER, 28}, {KBSP_CHUNK_MODELS, 80}, {KBSP_CHUNK_NODES, 44}, {KBSP_CHUNK_BNODES, 12},
        {KBSP_CHUNK_LEAFS, 60}, {KBSP_CHUNK_CLUSTERS, 4}, {KBSP_CHUNK_AREAS, 8}, {KBSP_CHUNK_AREA_PORTALS, 8},
        {KBSP_CHUNK_LEAF_SIDES, 8}, {KBSP_CHUNK_PORTALS, 16}, {KBSP_CHUNK_PLANES, 20}, {KBSP_CHUNK_FACES, 36},
        {KBSP_CHUNK_LEAF_FACES, 4}, {KBSP_CHUNK_VERT_INDEX, 4}, {KBSP_CHUNK_VERTS, 12}, {KBSP_CHUNK_RGB_VERTS, 12},
        {KBSP_CHUNK_ENTDATA, 1}, {KBSP_CHUNK_TEXINFO, 64}, {KBSP_CHUNK_METADATA, 172}, {KBSP_CHUNK_LIGHTDATA, 1},
        {KBSP_CHUNK_VISDATA, 1}, {KBSP_CHUNK_SKYDATA, 44}, {KBSP_CHUNK_PATCHES, 1}};
    std::set<std::int32_t> seen;
    for (const Chunk& c : w.chunks) {
        // insert reports false for a kind already in the set, which shows a repeated chunk.
        EXPECT_TRUE(seen.insert(c.kind).second) << "kind " << c.kind << " twice";
        if (c.kind == KBSP_CHUNK_MOTIONS) {
            // The motions name their models by number, so the models have to be read before them.
            EXPECT_TRUE(seen.count(KBSP_CHUNK_MODELS)) << "motions before the models";
            continue;
        }
        if (c.kind == KBSP_CHUNK_END) continue;
        ASSERT_TRUE(sizes.count(c.kind)) << "unknown kind " << c.kind;
        EXPECT_EQ(c.size, sizes.at(c.kind)) << "kind " << c.kind;
    }
    // The table leaves out the motions and the end chunk, hence the 2. As unknown and repeated
    // kinds were refused above, equal numbers mean that no listed kind is missing.
    EXPECT_EQ(seen.size(), sizes.size() + 2);
    EXPECT_EQ(w.chunks.front().kind, KBSP_CHUNK_HEADER);
    EXPECT_EQ(w.chunks.back().kind, KBSP_CHUNK_END);
    const Chunk& header = w.chunks.front();
    EXPECT_EQ(header.count, 1);
    // Building from c_str() stops at the first zero byte, so just the text at the start of the
    // header is compared.
    EXPECT_EQ(std::string(header.payload.c_str()), "KBSP");
    EXPECT_EQ(I32At(header.payload, 8), 17);
    EXPECT_EQ(w.Count(KBSP_CHUNK_SKYDATA), 1);
    // The patch chunk is counted in bytes; a count of one record's size means one patch.
    EXPECT_EQ(w.Count(KBSP_CHUNK_PATCHES), KBSP_PATCH_SIZE);
    // This chunk is written though it has no elements; the check of the kinds above relies on its
    // being there.
    EXPECT_EQ(w.Count(KBSP_CHUNK_BNODES), 0);
}

// Follows the references between chunks and checks that each stays inside its target. The other
// tests use these indices without checking them again.
TEST_F(CompiledSample, EveryIndexIsInRange) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    const int nodes = w.Count(KBSP_CHUNK_NODES), leafs = w.Count(KBSP_CHUNK_LEAFS);
    const int planes = w.Count(KBSP_CHUNK_PLANES), faces = w.Count(KBSP_CHUNK_FACES);
    const int vindex = w.Count(KBSP_CHUNK_VERT_INDEX), verts = w.Count(KBSP_CHUNK_VERTS);
    const int leafFaces = w.Count(KBSP_CHUNK_LEAF_FACES), sides = w.Count(KBSP_CHUNK_LEAF_SIDES);
    const int texinfos = w.Count(KBSP_CHUNK_TEXINFO), textures = w.Count(KBSP_CHUNK_METADATA);
    const int clusters = w.Count(KBSP_CHUNK_CLUSTERS), areas = w.Count(KBSP_CHUNK_AREAS);
    const int areaPortals = w.Count(KBSP_CHUNK_AREA_PORTALS), models = w.Count(KBSP_CHUNK_MODELS);
    const int light = w.Count(KBSP_CHUNK_LIGHTDATA), vis = w.Count(KBSP_CHUNK_VISDATA);
    // A child that is 0 or more is a node. A negative one is leaf -(c + 1), so -1 is leaf 0 and -5
    // is leaf 4; without the added 1, leaf 0 could not be told from node 0.
    auto child = [&](std::int32_t c) { return c >= 0 ? c < nodes : -(c + 1) < leafs; };
    for (int n = 0; n < nodes; ++n) {
        EXPECT_TRUE(child(w.I(KBSP_CHUNK_NODES, n, 0)) && child(w.I(KBSP_CHUNK_NODES, n, 4))) << n;
        // A node lists its faces as a run: with first 10 and count 3 it holds faces 10, 11 and 12.
        // An empty run is allowed.
        const int count = w.I(KBSP_CHUNK_NODES, n, 8), first = w.I(KBSP_CHUNK_NODES, n, 12);
        EXPECT_TRUE(count >= 0 && first >= 0 && first + count <= faces) << n;
        EXPECT_TRUE(w.I(KBSP_CHUNK_NODES, n, 16) >= 0 && w.I(KBSP_CHUNK_NODES, n, 16) < planes) << n;
    }
    for (int l = 0; l < leafs; ++l) {
        const int first = w.I(KBSP_CHUNK_LEAFS, l, 28), count = w.I(KBSP_CHUNK_LEAFS, l, 32);
        EXPECT_TRUE(first >= 0 && count >= 0 && first + count <= leafFaces) << l;
        // A cluster of -1 means that the leaf belongs to none. Area 0 is a valid entry and is used
        // for leaves outside the declared areas.
        const int cluster = w.I(KBSP_CHUNK_LEAFS, l, 44), area = w.I(KBSP_CHUNK_LEAFS, l, 48);
        EXPECT_TRUE(cluster >= -1 && cluster < clusters) << l;
        EXPECT_TRUE(area >= 0 && area < areas) << l;
        // Six sides belong to a leaf with contents other than its fog zone; an empty one has none.
        // The mask clears the zone bits first, so contents of 7 << 18 alone still count as empty.
        const int firstSide = w.I(KBSP_CHUNK_LEAFS, l, 52), numSides = w.I(KBSP_CHUNK_LEAFS, l, 56);
        EXPECT_TRUE(firstSide >= 0 && numSides >= 0 && firstSide + numSides <= sides) << l;
        const int contents = w.I(KBSP_CHUNK_LEAFS, l, 0);
        // Bits 18-20 are the empty space's fog zone.
        EXPECT_EQ(numSides, (contents & ~(7 << 18)) != 0 ? 6 : 0) << "leaf " << l << " sides its solid box only";
    }
    // As an unsigned number -1 becomes a huge value, so one comparison refuses negative indices as
    // well as those that are too large. The same is done in the checks below.
    for (int i = 0; i < leafFaces; ++i) EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_LEAF_FACES, i, 0)), static_cast<unsigned>(faces));
    for (int i = 0; i < sides; ++i) EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_LEAF_SIDES, i, 0)), static_cast<unsigned>(planes));
    for (int i = 0; i < vindex; ++i) EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_VERT_INDEX, i, 0)), static_cast<unsigned>(verts));
    EXPECT_EQ(w.Count(KBSP_CHUNK_RGB_VERTS), vindex) << "one colour per vertex-index entry";
    for (int f = 0; f < faces; ++f) {
        const int first = w.I(KBSP_CHUNK_FACES, f, 0), count = w.I(KBSP_CHUNK_FACES, f, 4);
        // Each face is a rectangle with exactly four entries in the vertex index.
        EXPECT_TRUE(first >= 0 && count == 4 && first + count <= vindex) << f;
        EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_FACES, f, 8)), static_cast<unsigned>(planes));
        EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_FACES, f, 16)), static_cast<unsigned>(texinfos));
        // The start of the face's light data, then the width and height of its lightmap.
        const int ofs = w.I(KBSP_CHUNK_FACES, f, 20), lw = w.I(KBSP_CHUNK_FACES, f, 24), lh = w.I(KBSP_CHUNK_FACES, f, 28);
        const Chunk* fc = w.Find(KBSP_CHUNK_FACES);
        // Bytes 32 to 35 of a face name its light styles, and 255 ends the list early. The
        // sample's faces have one or two.
        int styles = 0;
        while (styles < 4 && static_cast<unsigned char>(fc->payload[f * 36 + 32 + styles]) != 255) ++styles;
        EXPECT_TRUE(styles == 1 || styles == 2) << f;
        EXPECT_TRUE(lw >= 1 && lw <= 128 && lh >= 1 && lh <= 128) << f;
        // One byte comes before the lightmaps, and each style has its own map of 3 bytes a point.
        // A 9 x 5 map with two styles takes 1 + 2 * 45 * 3 = 271 bytes.
        EXPECT_TRUE(ofs >= 0 && ofs + 1 + styles * lw * lh * 3 <= light) << f;
    }
    for (int t = 0; t < texinfos; ++t) EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_TEXINFO, t, 60)), static_cast<unsigned>(textures));
    // A row of visibility has one bit for each cluster, rounded up to whole bytes: 9 clusters need
    // 2 bytes.
    const int rowBytes = (clusters + 7) / 8;
    for (int c = 0; c < clusters; ++c) {
        const int ofs = w.I(KBSP_CHUNK_CLUSTERS, c, 0);
        EXPECT_TRUE(ofs >= 0 && ofs + rowBytes <= vis) << c;
    }
    for (int a = 0; a < areas; ++a) {
        const int count = w.I(KBSP_CHUNK_AREAS, a, 0), first = w.I(KBSP_CHUNK_AREAS, a, 4);
        EXPECT_TRUE(count >= 0 && first >= 0 && first + count <= areaPortals) << a;
    }
    for (int p = 0; p < areaPortals; ++p) {
        // A portal names the model that closes it and the area it leads to.
        EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_AREA_PORTALS, p, 0)), static_cast<unsigned>(models));
        EXPECT_LT(static_cast<unsigned>(w.I(KBSP_CHUNK_AREA_PORTALS, p, 4)), static_cast<unsigned>(areas));
    }
    for (int m = 0; m < models; ++m) {
        // A model's root may itself be a leaf, so it is checked as a child is.
        EXPECT_TRUE(child(w.I(KBSP_CHUNK_MODELS, m, 0))) << m;
        const int first = w.I(KBSP_CHUNK_MODELS, m, 52), count = w.I(KBSP_CHUNK_MODELS, m, 56);
        EXPECT_TRUE(first >= 0 && count > 0 && first + count <= leafs) << m;
    }
}

// Every leaf of a model is reached exactly once from its root, and no other leaf is.
TEST_F(CompiledSample, TreesReachEachOfTheirLeavesOnce) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    for (int m = 0; m < w.Count(KBSP_CHUNK_MODELS); ++m) {
        SCOPED_TRACE(m);
        std::map<int, int> leafHits;
        std::set<int> nodesSeen;
        // Walks the tree with its own stack instead of recursion, beginning at the model's root.
        std::vector<int> todo{w.I(KBSP_CHUNK_MODELS, m, 0)};
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            if (at < 0) {
                ++leafHits[-(at + 1)];
                continue;
            }
            // ASSERT rather than EXPECT: if a node led back to one above it, the walk would
            // otherwise never end.
            ASSERT_TRUE(nodesSeen.insert(at).second) << "node " << at << " reached twice";
            todo.push_back(w.I(KBSP_CHUNK_NODES, at, 0));
            todo.push_back(w.I(KBSP_CHUNK_NODES, at, 4));
        }
        const int first = w.I(KBSP_CHUNK_MODELS, m, 52), count = w.I(KBSP_CHUNK_MODELS, m, 56);
        // The leaves reached are as many as the model owns. With each of them inside the model's
        // run, as checked next, none of the run can be left out.
        ASSERT_EQ(static_cast<int>(leafHits.size()), count);
        for (const auto& [leaf, hits] : leafHits) {
            EXPECT_TRUE(leaf >= first && leaf < first + count) << leaf;
            EXPECT_EQ(hits, 1) << leaf;
        }
    }
}

// The leaf that holds a point, walking a model's tree by its planes (front: distance >= 0).
int LeafAt(const Walked& w, int model, float x, float y, float z) {
    // The coordinates go into an array so that a plane's type, 0 to 2, can pick the one to
    // compare.
    const float p[3] = {x, y, z};
    int at = w.I(KBSP_CHUNK_MODELS, model, 0);
    // Descends until the number turns negative, which marks a leaf. It relies on a tree without
    // loops, which TreesReachEachOfTheirLeavesOnce checks.
    while (at >= 0) {
        const int plane = w.I(KBSP_CHUNK_NODES, at, 16);
        const int type = w.I(KBSP_CHUNK_PLANES, plane, 16);
        const float dist = w.F(KBSP_CHUNK_PLANES, plane, 12);
        // The planes stand square to an axis, so the distance is one subtraction. With type 2 and
        // distance 264, z 268 goes to the front child at byte 0 and z 260 to the back child at
        // byte 4. A point on the plane goes to the front.
        at = w.I(KBSP_CHUNK_NODES, at, p[type] - dist >= 0 ? 0 : 4);
    }
    return -(at + 1);
}

TEST_F(CompiledSample, PointsFindTheirLeaves) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    // model chooses the tree to search; contents, area and cluster are what the leaf found there
    // must hold. The doorway appears under both models, since the static world leaves it open and
    // the door fills it in its own tree.
    const struct {
        float x, y, z;
        int model, contents, area;
        bool cluster;
    } cases[] = {
        {128, 64, 128, 0, 0, 1, true},    // room 1
        {128, 64, 400, 0, 7 << 18, 2, true},  // room 2, fog zone 7
        {128, 64, -8, 0, 1, 0, false},    // the wall at z -16..0
        {128, -8, 128, 0, 1, 0, false},   // the floor
        {264, 64, 400, 0, 2, 0, false},   // the window
        {128, 150, 128, 0, 1, 0, false},  // the sky above the skylight
        {128, 48, 260, 0, 0, 1, true},    // the doorway, open in the static world
        {128, 48, 268, 0, 7 << 18, 2, true},  // its half beyond the areas' border
        {128, 48, 264, 1, 1, 1, false},   // the door fills it in its own tree
        {128, 100, 264, 1, 0, 1, false},  // just above the door, its tree is empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " model " << c.model);
        const int leaf = LeafAt(w, c.model, c.x, c.y, c.z);
        const int first = w.I(KBSP_CHUNK_MODELS, c.model, 52), count = w.I(KBSP_CHUNK_MODELS, c.model, 56);
        // Each model owns one run of leaves; a leaf outside it would mean that the tree leads into
        // another model.
        ASSERT_TRUE(leaf >= first && leaf < first + count) << leaf;
        EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, leaf, 0), c.contents);
        // The area is compared for empty leaves of the static world and for all leaves of the
        // door. For solid leaves of the static world the table's 0 is not tested.
        if ((c.contents & ~(7 << 18)) == 0 || c.model != 0) {
            EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, leaf, 48), c.area);
        }
        EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, leaf, 44) >= 0, c.cluster);
        // The leaf's box holds the point, and a solid leaf's sides enclose it.
        for (int k = 0; k < 3; ++k) {
            // Picks the point's coordinate on axis k. The leaf's low corner starts at byte 4 and
            // its high corner at byte 16.
            const float v = k == 0 ? c.x : k == 1 ? c.y : c.z;
            EXPECT_LE(w.F(KBSP_CHUNK_LEAFS, leaf, 4 + 4 * k), v);
            EXPECT_GE(w.F(KBSP_CHUNK_LEAFS, leaf, 16 + 4 * k), v);
        }
        const int firstSide = w.I(KBSP_CHUNK_LEAFS, leaf, 52), numSides = w.I(KBSP_CHUNK_LEAFS, leaf, 56);
        for (int i = firstSide; i < firstSide + numSides; ++i) {
            const int plane = w.I(KBSP_CHUNK_LEAF_SIDES, i, 0);
            // A side can use a plane turned round, marked by a value other than 0 at byte 4.
            // Inside means 0 or less after the sign: for a low side at 0, turned round, a point at
            // 8 gives -8.
            const float sign = w.I(KBSP_CHUNK_LEAF_SIDES, i, 4) ? -1.0f : 1.0f;
            const int type = w.I(KBSP_CHUNK_PLANES, plane, 16);
            const float v = type == 0 ? c.x : type == 1 ? c.y : c.z;
            EXPECT_LE(sign * (v - w.F(KBSP_CHUNK_PLANES, plane, 12)), 0.0f) << "outside side " << i;
        }
    }
}

// An empty leaf of the static world takes the area of its centre, so none may reach over
// an area's side: the part beyond would be seen, and see, as the wrong area.
TEST_F(CompiledSample, EveryEmptyLeafLiesInOneArea) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    const worldsource::Source src = worldsource::LoadSourceFile(kSample);
    // Looks at the static world's leaves alone; the door's leaves lie across the border of the two
    // areas.
    const int first = w.I(KBSP_CHUNK_MODELS, 0, 52), count = w.I(KBSP_CHUNK_MODELS, 0, 56);
    int inAreas = 0;
    for (int l = first; l < first + count; ++l) {
        // The contents are compared whole, so this takes empty leaves that carry no fog zone.
        if (w.I(KBSP_CHUNK_LEAFS, l, 0) != 0) continue;
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) lo[k] = w.F(KBSP_CHUNK_LEAFS, l, 4 + 4 * k), hi[k] = w.F(KBSP_CHUNK_LEAFS, l, 16 + 4 * k);
        for (const worldsource::Area& area : src.areas) {
            const float amin[3] = {area.min.x, area.min.y, area.min.z}, amax[3] = {area.max.x, area.max.y, area.max.z};
            bool overlaps = true, within = true;
            for (int k = 0; k < 3; ++k) {
                // Strict comparisons, so a leaf that merely touches an area's side does not
                // overlap it. A leaf ending at 256 and an area starting at 256 are apart.
                overlaps = overlaps && lo[k] < amax[k] && amin[k] < hi[k];
                // Here equal values are allowed, because a leaf may reach right up to the area's
                // side.
                within = within && amin[k] <= lo[k] && hi[k] <= amax[k];
            }
            if (!overlaps) continue;
            EXPECT_TRUE(within) << "leaf " << l << " reaches out of area " << area.number;
            EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, l, 48), area.number) << "leaf " << l;
            ++inAreas;
        }
    }
    // Makes sure that the loop found leaves to test, as no overlap at all would pass every check
    // above.
    EXPECT_GT(inAreas, 2);
}

// Every face is drawn from some leaf and sits on the plane of the node that lists it.
TEST_F(CompiledSample, FacesSitInLeavesAndOnTheirNodes) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    std::set<int> listed;
    // A face may be listed by several leaves; the set needs to know only that some leaf draws it.
    for (int i = 0; i < w.Count(KBSP_CHUNK_LEAF_FACES); ++i) listed.insert(w.I(KBSP_CHUNK_LEAF_FACES, i, 0));
    for (int f = 0; f < w.Count(KBSP_CHUNK_FACES); ++f) EXPECT_TRUE(listed.count(f)) << "face " << f << " in no leaf";
    // Each node's run must hold faces that lie on the node's own plane, and no face may belong to
    // two runs. Together with the total below, each face is on exactly one node.
    std::set<int> onNodes;
    for (int n = 0; n < w.Count(KBSP_CHUNK_NODES); ++n)
        for (int f = w.I(KBSP_CHUNK_NODES, n, 12); f < w.I(KBSP_CHUNK_NODES, n, 12) + w.I(KBSP_CHUNK_NODES, n, 8); ++f) {
            EXPECT_EQ(w.I(KBSP_CHUNK_FACES, f, 8), w.I(KBSP_CHUNK_NODES, n, 16)) << "face " << f << " node " << n;
            EXPECT_TRUE(onNodes.insert(f).second) << "face " << f << " on two nodes";
        }
    EXPECT_EQ(static_cast<int>(onNodes.size()), w.Count(KBSP_CHUNK_FACES));
}

// The world stands y up: every wall's texture runs down along -y, so its bitmap stands
// upright, and every face's axes lie in its plane (a lightmap spans the face, not a line).
TEST_F(CompiledSample, WallTexturesStandUprightAndAxesLieInTheirFaces) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    int walls = 0, floors = 0;
    for (int f = 0; f < w.Count(KBSP_CHUNK_FACES); ++f) {
        SCOPED_TRACE(f);
        // The type of the face's plane is the axis its normal runs along: 1 is y, a floor or
        // ceiling, and the other two are walls.
        const int type = w.I(KBSP_CHUNK_PLANES, w.I(KBSP_CHUNK_FACES, f, 8), 16);
        ASSERT_TRUE(type >= 0 && type <= 2);
        const int ti = w.I(KBSP_CHUNK_FACES, f, 16);
        float u[3], v[3];
        // The texture's u axis fills bytes 0 to 11 and its v axis bytes 12 to 23.
        for (int k = 0; k < 3; ++k) u[k] = w.F(KBSP_CHUNK_TEXINFO, ti, 4 * k), v[k] = w.F(KBSP_CHUNK_TEXINFO, ti, 12 + 4 * k);
        // An axis with nothing along the normal lies in the face. If it had a part there, the
        // lightmap would shrink in one direction.
        EXPECT_FLOAT_EQ(u[type], 0.0f);
        EXPECT_FLOAT_EQ(v[type], 0.0f);
        // The squared length is 1, so one step along the texture is one unit in the world.
        EXPECT_FLOAT_EQ(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0f);
        EXPECT_FLOAT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f);
        if (type == 1) {
            ++floors;
            // The tests of upright standing have no meaning on a floor, where y is the normal.
            continue;
        }
        ++walls;
        EXPECT_FLOAT_EQ(v[1], -1.0f) << "v runs down the wall";
        EXPECT_FLOAT_EQ(u[1], 0.0f) << "u runs along the wall";
    }
    EXPECT_GT(walls, 0);
    EXPECT_GT(floors, 0);
    // The dome on the floor takes the floor's axes.
    const std::string& p = w.Find(KBSP_CHUNK_PATCHES)->payload;
    // Each axis takes 12 bytes, so u starts at 156 and v at 168, and 4 bytes further on is y. A
    // floor's axes have no y part.
    EXPECT_FLOAT_EQ(F32At(p, 156 + 4), 0.0f) << "patch u axis y";
    EXPECT_FLOAT_EQ(F32At(p, 168 + 4), 0.0f) << "patch v axis y";
}

TEST_F(CompiledSample, DoorSeparatesAreasOneAndTwo) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.Count(KBSP_CHUNK_MODELS), 2);
    // Bytes 68 and 72 of the model record hold the two areas that the door parts.
    EXPECT_EQ(w.I(KBSP_CHUNK_MODELS, 1, 68), 1);
    EXPECT_EQ(w.I(KBSP_CHUNK_MODELS, 1, 72), 2);
    EXPECT_FLOAT_EQ(w.F(KBSP_CHUNK_MODELS, 1, 32), 96.0f) << "origin x";
    EXPECT_FLOAT_EQ(w.F(KBSP_CHUNK_MODELS, 1, 36), 0.0f) << "origin y: on the floor";
    EXPECT_FLOAT_EQ(w.F(KBSP_CHUNK_MODELS, 1, 40), 264.0f) << "origin z: in the dividing wall";
    EXPECT_GT(w.I(KBSP_CHUNK_MODELS, 0, 64), 0) << "clusters of the static world";
    // The clusters belong to the static world, so the door counts none; its leaves are checked for
    // the same below.
    EXPECT_EQ(w.I(KBSP_CHUNK_MODELS, 1, 64), 0);
    // Area 1 leads to area 2 through model 1 and back.
    ASSERT_EQ(w.Count(KBSP_CHUNK_AREAS), 3);
    // The portals of all areas lie in one list. An area gives the number of its portals and the
    // index of the first. There are three areas for two declared, because entry 0 is present too.
    const int first1 = w.I(KBSP_CHUNK_AREAS, 1, 4), first2 = w.I(KBSP_CHUNK_AREAS, 2, 4);
    EXPECT_EQ(w.I(KBSP_CHUNK_AREAS, 1, 0), 1);
    EXPECT_EQ(w.I(KBSP_CHUNK_AREA_PORTALS, first1, 0), 1);
    EXPECT_EQ(w.I(KBSP_CHUNK_AREA_PORTALS, first1, 4), 2);
    EXPECT_EQ(w.I(KBSP_CHUNK_AREA_PORTALS, first2, 0), 1);
    EXPECT_EQ(w.I(KBSP_CHUNK_AREA_PORTALS, first2, 4), 1);
    // The door's solid leaf lies in the doorway, on the boundary of the two areas.
    const int first = w.I(KBSP_CHUNK_MODELS, 1, 52), count = w.I(KBSP_CHUNK_MODELS, 1, 56);
    // The door is one box, so exactly one leaf of its run may have contents.
    int solid = 0;
    for (int l = first; l < first + count; ++l) {
        if (w.I(KBSP_CHUNK_LEAFS, l, 0) == 0) continue;
        ++solid;
        // Byte 4 + 8 is the low z of the leaf's box and 16 + 8 its high z, so the box has to span
        // the border at 264.
        EXPECT_LE(w.F(KBSP_CHUNK_LEAFS, l, 4 + 8), 264.0f);
        EXPECT_GE(w.F(KBSP_CHUNK_LEAFS, l, 16 + 8), 264.0f);
        // The door sits across the border, so the test accepts either of its two areas.
        EXPECT_TRUE(w.I(KBSP_CHUNK_LEAFS, l, 48) == 1 || w.I(KBSP_CHUNK_LEAFS, l, 48) == 2);
        EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, l, 44), -1) << "a model's leaves hold no cluster";
    }
    EXPECT_EQ(solid, 1);
}

TEST_F(CompiledSample, SkyWindowLightStylesAndVisibility) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    bool sky = false, window = false, styled = false;
    for (int f = 0; f < w.Count(KBSP_CHUNK_FACES); ++f) {
        const int ti = w.I(KBSP_CHUNK_FACES, f, 16);
        // Byte 40 of the texinfo holds the flags of the face style: 4 marks the sky and 16 the
        // window, as written in the source.
        const int flags = w.I(KBSP_CHUNK_TEXINFO, ti, 40);
        if (flags & 4) sky = true;
        if (flags & 16) {
            window = true;
            EXPECT_FLOAT_EQ(w.F(KBSP_CHUNK_TEXINFO, ti, 52), 128.0f) << "alpha";
        }
        // Byte 33 is the second entry of the face's style list. A 1 there means that a light of
        // style 1 reaches the face in addition to the first.
        if (static_cast<unsigned char>(w.Find(KBSP_CHUNK_FACES)->payload[f * 36 + 33]) == 1) styled = true;
    }
    EXPECT_TRUE(sky);
    EXPECT_TRUE(window);
    EXPECT_TRUE(styled) << "no face carries the extra light style";
    bool windowLeaf = false;
    // Contents of exactly 2 are those of a window leaf.
    for (int l = 0; l < w.Count(KBSP_CHUNK_LEAFS); ++l) windowLeaf = windowLeaf || w.I(KBSP_CHUNK_LEAFS, l, 0) == 2;
    EXPECT_TRUE(windowLeaf);
    // Both rooms see each other: every row has every cluster's bit.
    const int clusters = w.Count(KBSP_CHUNK_CLUSTERS);
    const std::string& vis = w.Find(KBSP_CHUNK_VISDATA)->payload;
    for (int c = 0; c < clusters; ++c) {
        // Each cluster gives the start of its own row. Cluster i is bit i % 8 of byte i / 8, so
        // cluster 10 is bit 2 of byte 1.
        const int ofs = w.I(KBSP_CHUNK_CLUSTERS, c, 0);
        for (int i = 0; i < clusters; ++i)
            EXPECT_TRUE(static_cast<unsigned char>(vis[ofs + i / 8]) & (1u << (i % 8))) << c << " " << i;
    }
    // Metadata: name, file, plain flag and the bitmap size.
    const Chunk* meta = w.Find(KBSP_CHUNK_METADATA);
    // A record is 172 bytes: the name at 0, the file at 32, the plain flag at 160, the width at
    // 164 and the height at 168. The name must therefore end, with its zero byte, before byte 32.
    EXPECT_STREQ(meta->payload.c_str(), "wall");
    EXPECT_STREQ(meta->payload.c_str() + 32, "gfx/worlds/test/wall.dds");
    EXPECT_EQ(meta->payload[160], 0);
    // Textures keep the order of the source, so record 3 is the fourth one declared.
    EXPECT_EQ(meta->payload[3 * 172 + 160], 1) << "the door is plain";
    EXPECT_EQ(I32At(meta->payload, 164), 64);
    EXPECT_EQ(I32At(meta->payload, 4 * 172 + 168), 32);
}

TEST_F(CompiledSample, MotionAndEntitiesReadBack) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    // Reads the bytes that Walk set aside, from the first line on, just as MotionsEnd did to find
    // their length.
    animfiles::Reader reader(w.motions);
    char line[200];
    ASSERT_TRUE(kvVFile_ReadLine(reader.get(), line, sizeof line));
    // The reader leaves the newline on the line, so it is part of what is expected.
    EXPECT_STREQ(line, "Kv_Motion_File 1.0\n");
    ASSERT_TRUE(kvVFile_ReadLine(reader.get(), line, sizeof line));
    EXPECT_STREQ(line, "NumMotions 1\n");
    ASSERT_TRUE(kvVFile_ReadLine(reader.get(), line, sizeof line));
    EXPECT_STREQ(line, "ModelNum 1\n");
    // Starts at the place where the ModelNum line ended; reading out of turn would hand the motion
    // reader the wrong text.
    kvMotion* motion = kvMotion_CreateFromFile(reader.get());
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(kvMotion_GetPathCount(motion), 1);
    float start = -1, end = -1;
    EXPECT_TRUE(kvMotion_GetTimeExtents(motion, &start, &end));
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 2.0f);
    kvQuat rotation;
    kvVector3 at;
    // The motion runs from 0 to 2, so time 1 is halfway along the door's rise of 88.
    kvMotion_Sample(motion, 0, 1.0f, &rotation, &at);
    EXPECT_NEAR(at.Y, 44.0f, 0.01f) << "half way up at half time";
    EXPECT_FLOAT_EQ(at.X, 0.0f);
    EXPECT_FLOAT_EQ(at.Z, 0.0f);
    kvMotion_Destroy(&motion);
    // Nothing left over shows that MotionsEnd cut the block at the right byte; one byte more would
    // have been taken from the next chunk.
    EXPECT_EQ(reader.Rest(), "") << "the motions block ends at its last motion";

    // Entities: count, then pairs whose lengths count their zero bytes.
    const std::string& e = w.Find(KBSP_CHUNK_ENTDATA)->payload;
    const worldsource::Source src = worldsource::LoadSourceFile(kSample);
    // A cursor that moves over each length and text. Every ASSERT on the way has to hold, or the
    // offsets after it would mean nothing.
    std::size_t at2 = 0;
    ASSERT_EQ(I32At(e, at2), static_cast<std::int32_t>(src.entities.size()));
    at2 += 4;
    for (const worldsource::Entity& entity : src.entities) {
        ASSERT_EQ(I32At(e, at2), static_cast<std::int32_t>(entity.pairs.size()));
        at2 += 4;
        for (const auto& [key, value] : entity.pairs) {
            // Key and value are stored alike, the key first.
            for (const std::string* text : {&key, &value}) {
                const std::int32_t length = I32At(e, at2);
                // The stored length includes the zero byte: "classname" has 9 letters and a length
                // of 10, and so takes 14 bytes with the length itself.
                ASSERT_EQ(length, static_cast<std::int32_t>(text->size() + 1));
                EXPECT_EQ(e.substr(at2 + 4, *text == key ? length : length), *text + std::string(1, '\0'));
                at2 += 4 + static_cast<std::size_t>(length);
            }
        }
    }
    // The cursor ends exactly at the end, so no bytes follow the last pair.
    EXPECT_EQ(at2, e.size());
}

TEST_F(CompiledSample, PatchRecord) {
    const Walked& w = *walked_;
    ASSERT_TRUE(w.ok);
    // Points and colours take 12 bytes each. The corners start at 0, the other control points at
    // 48 and the corner colours at 108. So corner 1's z is at 12 + 8 = 20 and control point 4's y
    // at 96 + 4 = 100.
    const std::string& p = w.Find(KBSP_CHUNK_PATCHES)->payload;
    ASSERT_EQ(p.size(), static_cast<std::size_t>(KBSP_PATCH_SIZE));
    EXPECT_FLOAT_EQ(F32At(p, 12 + 8), 96.0f) << "corner 1 z";
    EXPECT_FLOAT_EQ(F32At(p, 48 + 4 * 12 + 4), 24.0f) << "control point 4 y: the dome rises along +y";
    EXPECT_FLOAT_EQ(F32At(p, 108 + 12 + 8), 220.0f) << "corner 1 blue";
    EXPECT_FLOAT_EQ(F32At(p, 188), 1.0f) << "u scale";
    // An index into the textures in the order of the source; 1 is the second.
    EXPECT_EQ(I32At(p, 216), 1) << "texture: floor";
}

// ---- The client's own reader. ----

struct Loaded {
    // The braces clear the structure before loading, so the destructor finds no stray pointers
    // even if the load stops early.
    KBSP_Data bsp{};
    std::int32_t result = 0;
    // The file reader lives only inside this constructor, so what is tested later must come from
    // bsp alone. graphics chooses whether the drawing data is kept.
    Loaded(const std::string& bytes, bool graphics) {
        animfiles::Reader file(bytes);
        result = KBSP_LoadKBSPFile(file.get(), &bsp, graphics ? 1 : 0);
    }
    // Frees the data after a failed load too, so a test may leave at any ASSERT.
    ~Loaded() { KBSP_Free(&bsp); }
    // A copy would hold the same pointers and both would free them.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// Global, because the callback takes just the number and has no argument through which a test
// could pass its own list.
std::vector<unsigned> progress;
void RecordProgress(unsigned value) { progress.push_back(value); }

TEST_F(CompiledSample, LoadsWithTheClientsReader) {
    const Walked& w = *walked_;
    // The list may still hold values from an earlier load.
    progress.clear();
    const KBSP_ProgressCallback previous = kvWorld_SetLoadProgressCallback(RecordProgress);
    Loaded loaded(*bytes_, true);
    // The former callback is put back before the first ASSERT, so a failing load cannot leave this
    // one set for later tests.
    kvWorld_SetLoadProgressCallback(previous);
    ASSERT_EQ(loaded.result, 1);
    const KBSP_Data& b = loaded.bsp;
    // The end chunk reports progress as well, since w.chunks includes it. The last value is the
    // total.
    ASSERT_EQ(progress.size(), w.chunks.size()) << "one progress value per chunk";
    EXPECT_EQ(progress.back(), w.chunks.size());
    EXPECT_EQ(b.NumGFXModels, w.Count(KBSP_CHUNK_MODELS));
    EXPECT_EQ(b.NumGFXNodes, w.Count(KBSP_CHUNK_NODES));
    EXPECT_EQ(b.NumGFXLeafs, w.Count(KBSP_CHUNK_LEAFS));
    EXPECT_EQ(b.NumGFXFaces, w.Count(KBSP_CHUNK_FACES));
    // Colours belong to entries of the vertex index and not to vertices, so two faces may share a
    // vertex and colour it differently.
    EXPECT_EQ(b.NumGFXRGBVerts, b.NumGFXVertIndexList);
    EXPECT_EQ(b.NumGFXMetadata, 7);
    EXPECT_EQ(b.NumGFXPatchData, KBSP_PATCH_SIZE);
    EXPECT_TRUE(b.HasSkyData);
    EXPECT_FLOAT_EQ(b.SkyData.Axis.Y, 1.0f) << "the sky turns about the world's up";
    EXPECT_FLOAT_EQ(b.SkyData.Dpm, 0.05f);
    ASSERT_EQ(b.NumGFXModels, 2);
    // Only the model that has keys in the source gets a motion; the static world has none.
    EXPECT_EQ(b.GFXModels[0].Motion, nullptr);
    ASSERT_NE(b.GFXModels[1].Motion, nullptr) << "the door's motion is attached to model 1";
    EXPECT_EQ(kvMotion_GetPathCount(b.GFXModels[1].Motion), 1);
    // Bounds leave out the sky faces (flag 4), which stand above the rooms' ceiling.
    EXPECT_FLOAT_EQ(b.Mins.Y, 0.0f);
    // The top is the ceiling at 128.
    EXPECT_FLOAT_EQ(b.Maxs.Y, 128.0f);
    GFX_Patch patch;
    ASSERT_TRUE(KBSP_GetPatch(&b, 0, &patch));
    EXPECT_FLOAT_EQ(patch.Controls[4].Y, 24.0f);
    // The sample has one patch, so index 1 must be refused.
    EXPECT_FALSE(KBSP_GetPatch(&b, 1, &patch));
}

// Loading without graphics drops what is needed for drawing: faces, vertices, textures and light.
// Leaves with their sides, visibility, entities and motions must remain.
TEST_F(CompiledSample, LoadsWithoutGraphics) {
    Loaded loaded(*bytes_, false);
    ASSERT_EQ(loaded.result, 1);
    const KBSP_Data& b = loaded.bsp;
    EXPECT_EQ(b.NumGFXFaces, 0) << "faces are dropped after loading";
    EXPECT_EQ(b.NumGFXVerts, 0);
    EXPECT_EQ(b.NumGFXLeafs, walked_->Count(KBSP_CHUNK_LEAFS));
    EXPECT_EQ(b.NumGFXLeafSides, walked_->Count(KBSP_CHUNK_LEAF_SIDES));
    EXPECT_EQ(b.NumGFXMetadata, 0);
    EXPECT_EQ(b.NumGFXLightData, 0);
    EXPECT_GT(b.NumGFXVisData, 0);
    EXPECT_GT(b.NumGFXEntData, 0);
    ASSERT_EQ(b.NumGFXModels, 2);
    EXPECT_NE(b.GFXModels[1].Motion, nullptr);
}

TEST(WorldCompiler, SmallWorldLoads) {
    // Both ways of loading are tried on a world without sky or patch, so the loader has to accept
    // their absence.
    for (const bool graphics : {true, false}) {
        SCOPED_TRACE(graphics);
        Loaded loaded(CompileText(kSmallSource), graphics);
        EXPECT_EQ(loaded.result, 1);
        // The static world and the door make two models.
        EXPECT_EQ(loaded.bsp.NumGFXModels, 2);
        EXPECT_EQ(loaded.bsp.HasSkyData, 0);
    }
}

// The sample's entities against the rules the client types them by: every typed
// entity's keys are fields of its declared class; the door's model field names an
// entity whose "Model" is "*1"; a fog light starts with a point, a colour and two floats.
TEST(WorldSource, SampleEntitiesFitTheirDeclaredTypes) {
    const worldsource::Source s = worldsource::LoadSourceFile(kSample);
    // Gives the value of the first pair with that key, or null. The pointer leads into the entity,
    // so it is good as long as the source is.
    auto value = [](const worldsource::Entity& e, const std::string& key) -> const std::string* {
        for (const auto& [k, v] : e.pairs)
            if (k == key) return &v;
        return nullptr;
    };
    // Maps each declared class to its fields as pairs of name and type. The fields stay in the
    // order of the declaration, which the fog light's checks by position need.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> types;
    for (const worldsource::Entity& e : s.entities) {
        const std::string* cls = value(e, "classname");
        if (!cls || *cls != "%typedef%") continue;
        const std::string* name = value(e, "%typename%");
        ASSERT_NE(name, nullptr);
        // The two keys that make the entity a declaration are not fields; all its others are.
        for (const auto& [k, v] : e.pairs)
            if (k != "classname" && k != "%typename%") types[*name].emplace_back(k, v);
    }
    const std::set<std::string> builtIn = {"int", "float", "color", "point", "string", "ptr", "model", "quaternion"};
    // A field's type is a built-in one or another declared class. This runs after the whole table
    // is filled, so a class may be used before it is declared.
    for (const auto& [name, fields] : types)
        for (const auto& [field, type] : fields)
            EXPECT_TRUE(builtIn.count(type) || types.count(type)) << name << "." << field << " of type " << type;
    ASSERT_TRUE(types.count("FogLight"));
    // operator[] would add a missing class, but the ASSERT before has shown that it exists.
    const auto& fog = types["FogLight"];
    ASSERT_GE(fog.size(), 4u);
    EXPECT_EQ(fog[0].second, "point");
    EXPECT_EQ(fog[1].second, "color");
    EXPECT_EQ(fog[2].second, "float");
    EXPECT_EQ(fog[3].second, "float");
    int starts = 0, fogs = 0, doors = 0;
    for (const worldsource::Entity& e : s.entities) {
        const std::string* cls = value(e, "classname");
        // Leaves out the declarations themselves and entities of classes without one, such as
        // those that only serve as targets.
        if (!cls || !types.count(*cls)) continue;
        starts += *cls == "DeathMatchStart";
        fogs += *cls == "FogLight";
        for (const auto& [k, v] : e.pairs) {
            // Keys beginning with '%' and the class name are not fields of the class, so they are
            // not looked up.
            if (k == "classname" || k[0] == '%') continue;
            const auto& fields = types[*cls];
            const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == k; });
            ASSERT_NE(field, fields.end()) << *cls << " has no field " << k;
            // The remaining steps follow a reference: the field's value must be the "%Name%" of
            // some entity, and that entity must carry the model.
            if (field->second != "model") continue;
            ++doors;
            const worldsource::Entity* named = nullptr;
            for (const worldsource::Entity& other : s.entities)
                if (const std::string* n = value(other, "%Name%"); n && *n == v) named = &other;
            ASSERT_NE(named, nullptr) << "no entity named " << v;
            ASSERT_NE(value(*named, "Model"), nullptr);
            EXPECT_EQ(*value(*named, "Model"), "*1");
        }
    }
    // Exact numbers, so that the loop above cannot pass by finding nothing to check.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(fogs, 1);
    EXPECT_EQ(doors, 1);
}

// Faces buried inside other boxes are left out; faces that look into no area too.
TEST(WorldCompiler, DropsBuriedAndOutsideFaces) {
    // The rooms of the small world span 0 to 136 in x and 0 to 64 in y and z. Faces on the outer
    // side of the shell would have centres beyond that.
    const Walked w = Walk(CompileText(kSmallSource));
    ASSERT_TRUE(w.ok);
    for (int f = 0; f < w.Count(KBSP_CHUNK_FACES); ++f) {
        const Chunk* verts = w.Find(KBSP_CHUNK_VERTS);
        // Collects the centre as the mean of four corners, a quarter of each at a time.
        float sum[3] = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            // Two steps lead to a corner: the face gives its first entry in the vertex index, and
            // the entry gives the vertex, 12 bytes long.
            const int v = w.I(KBSP_CHUNK_VERT_INDEX, w.I(KBSP_CHUNK_FACES, f, 0) + k, 0);
            for (int a = 0; a < 3; ++a) sum[a] += F32At(verts->payload, v * 12 + a * 4) / 4;
        }
        // Every face centre lies on the inside of the rooms' shell.
        EXPECT_TRUE(sum[0] >= 0 && sum[0] <= 136 && sum[1] >= 0 && sum[1] <= 64 && sum[2] >= 0 && sum[2] <= 64)
            << "face " << f << " at " << sum[0] << " " << sum[1] << " " << sum[2];
    }
    // Floor, ceiling, south and north walls, the outer walls' two faces, the divider's
    // two faces (its underside looks into the doorway, in no area), then the door's six.
    EXPECT_EQ(w.Count(KBSP_CHUNK_FACES), 8 + 6);
    // Count gives 0 for an empty chunk as well as for none.
    EXPECT_EQ(w.Count(KBSP_CHUNK_SKYDATA), 0) << "no sky given, no sky chunk";
    EXPECT_EQ(w.Find(KBSP_CHUNK_PATCHES), nullptr);
}

// Water and the climbing volumes are space one stands in: their leaves carry their
// contents with the area's zone, their box's sides, a cluster and the faces that look
// into them; where a solid box stands in the water, the solid wins. A pool floor under
// the water keeps its face.
TEST(WorldCompiler, VolumesAreOpenSpaceWithTheirContents) {
    // A closed room of 128 units with water 32 deep over half its floor. The solid box at x 48 to
    // 64 stands in the water and rises to y 64, out of it, so the compiler has to split it at the
    // surface. The climbing volumes hang clear of the water.
    const char* source = R"(texture a gfx/a.bmp 64 64
area 1 0 0 0 128 128 128 zone 3
brush 0 solid -8 -8 -8 136 0 136 a a a a a a
brush 0 solid -8 128 -8 136 136 136 a a a a a a
brush 0 solid -8 0 -8 0 128 136 a a a a a a
brush 0 solid 128 0 -8 136 128 136 a a a a a a
brush 0 solid 0 0 -8 128 128 0 a a a a a a
brush 0 solid 0 0 128 128 128 136 a a a a a a
brush 0 water 0 0 0 128 32 64 a a a a a a
brush 0 solid 48 0 16 64 64 32 a a a a a a
brush 0 ladder 100 0 100 128 96 128 a a a a a a
brush 0 climbup 0 0 100 16 48 128 a a a a a a
brush 0 climbdown 20 0 100 36 48 128 a a a a a a
)";
    const Walked w = Walk(CompileText(source));
    ASSERT_TRUE(w.ok);
    // The area's zone 3 in bits 18 to 20; it is added to the contents of each open leaf in the
    // area.
    constexpr int zone = 3 << 18;
    std::map<int, int> leaves;  // contents -> count
    for (int l = 0; l < w.Count(KBSP_CHUNK_LEAFS); ++l) {
        const int contents = w.I(KBSP_CHUNK_LEAFS, l, 0);
        ++leaves[contents];
        // Takes leaves with water, 0x20000, or with a climbing value in bits 26 and 27.
        if (contents & (0x20000 | (3 << 26))) {
            SCOPED_TRACE("leaf " + std::to_string(l));
            EXPECT_EQ(contents & zone, zone);
            // Bit 0 is solid and bit 1 is window. Either one in such a leaf would close space that
            // one is meant to stand in.
            EXPECT_EQ(contents & 3, 0) << "neither solid nor window";
            EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, l, 56), 6) << "its box's sides";
            // Unlike a solid leaf, open space takes part in visibility and so needs a cluster.
            EXPECT_GE(w.I(KBSP_CHUNK_LEAFS, l, 44), 0) << "a cluster";
            EXPECT_EQ(w.I(KBSP_CHUNK_LEAFS, l, 48), 1) << "the area";
        }
    }
    EXPECT_GT(leaves[0x20000 | zone], 0);
    // The three climbing statements give the values 1, 2 and 3 of the same two bits, so each sum
    // must occur.
    EXPECT_GT(leaves[(2 << 26) | zone], 0);
    EXPECT_GT(leaves[(1 << 26) | zone], 0);
    EXPECT_GT(leaves[(3 << 26) | zone], 0);
    // Solid leaves carry no zone, so their contents are exactly 1.
    EXPECT_GT(leaves[1], 0);
    // Where solid and water overlap, the leaf may not keep both.
    for (const auto& [contents, count] : leaves) EXPECT_FALSE((contents & 1) && (contents & 0x20000)) << contents;
    // Water leaves hold the faces that look into them: the floor under the water and the
    // walls around it.
    int waterFaces = 0;
    // Adds up the leaves' face counts. A face seen from two leaves counts twice, so the sum is
    // only tested to be above 0.
    for (int l = 0; l < w.Count(KBSP_CHUNK_LEAFS); ++l)
        if (w.I(KBSP_CHUNK_LEAFS, l, 0) & 0x20000) waterFaces += w.I(KBSP_CHUNK_LEAFS, l, 32);
    EXPECT_GT(waterFaces, 0);
    for (const bool graphics : {true, false}) {
        Loaded loaded(CompileText(source), graphics);
        EXPECT_EQ(loaded.result, 1) << graphics;
    }
}

// The install and program tests compare files with a fresh compilation, which works only if the
// compiler gives the same bytes each time.
TEST(WorldCompiler, SameSourceSameBytes) {
    const std::string sample = worldcompiler::CompileWorld(worldsource::LoadSourceFile(kSample));
    EXPECT_EQ(sample, worldcompiler::CompileWorld(worldsource::LoadSourceFile(kSample)));
    EXPECT_EQ(CompileText(kSmallSource), CompileText(kSmallSource));
}

// These sources parse without fault and are refused by the compiler. The first has no statements
// at all, the second a model with nothing in it, and the third a box 3000 long, whose faces would
// need lightmaps above the largest size.
TEST(WorldCompiler, RefusesWhatCannotLoad) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "the world has no textures"},
        {"texture a b 8 8\nmodel 1 0 0 0\nbrush 0 solid 0 0 0 8 8 8 a a a a a a\n", "model 1 has no brushes"},
        {"texture a b 8 8\nbrush 0 solid 0 0 0 3000 8 8 a a a a a a\n", "a face of the box on line 2 needs a lightmap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            CompileText(c.text);
            // ADD_FAILURE notes the fault and goes on, so the remaining cases are still tried.
            ADD_FAILURE() << "compiled";
        } catch (const worldcompiler::CompileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Each texture's bitmap is drawn by a recipe of its stated size, so the texture pool
// finds the file and has nothing to rescale; the kinds cover every bitmap form.
TEST(WorldSource, SampleTexturesHaveRecipesOfTheirSize) {
    const worldsource::Source s = worldsource::LoadSourceFile(kSample);
    // Uses the recipes from which the bitmaps are drawn, not the bitmaps, so no picture has to be
    // made for this test.
    const std::vector<picturewriter::Picture> pictures =
        picturewriter::LoadRecipeFile(fs::path(testfiles::SourceDir()) / "data/gfx/pictures.txt");
    std::set<int> kinds;
    for (const worldsource::Texture& t : s.textures) {
        SCOPED_TRACE(t.file);
        const auto recipe = std::find_if(pictures.begin(), pictures.end(),
                                         [&](const picturewriter::Picture& p) { return p.name == t.file; });
        // ASSERT, because recipe is used right after and may not be the end of the list.
        ASSERT_NE(recipe, pictures.end()) << "no recipe draws it";
        EXPECT_EQ(recipe->width, t.width);
        EXPECT_EQ(recipe->height, t.height);
        // Gathers the different kinds met; repeated ones count once.
        kinds.insert(static_cast<int>(recipe->kind));
    }
    EXPECT_EQ(kinds.size(), 4u) << "dds, bmp24, bmp8 and the engine stream";
    // The fallback bitmap is looked up by itself, as the loop goes only over the textures that the
    // sample names.
    const auto fallback = std::find_if(pictures.begin(), pictures.end(), [](const picturewriter::Picture& p) {
        return p.name == "gfx/worlds/miscellaneous/graybox_kv.dds";
    });
    EXPECT_NE(fallback, pictures.end());
}

// ---- The programs. ----

TEST(MkworldProgram, WritesTheCompiledWorld) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "room.bsp.txt", kSmallSource);
    const auto run = testfiles::RunChild({kMkworld, (dir / "room.bsp.txt").string(), (dir / "room.bsp").string()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The program's file must be the same, byte for byte, as the library's result.
    EXPECT_EQ(testfiles::ReadFile(dir / "room.bsp"), CompileText(kSmallSource));
    // No .part file may be left beside a finished world.
    EXPECT_FALSE(fs::exists(dir / "room.bsp.part"));
}

TEST(MkworldProgram, BadSourceLeavesTheOldWorld) {
    testfiles::TempFolder dir;
    // The brush has 7 of its 14 values, which are the model, the contents, six coordinates and six
    // textures.
    testfiles::WriteFile(dir / "room.bsp.txt", "texture a b 8 8\nbrush 0 solid 0 0 0 1 1\n");
    testfiles::WriteFile(dir / "room.bsp", "old");
    const auto run = testfiles::RunChild({kMkworld, (dir / "room.bsp.txt").string(), (dir / "room.bsp").string()}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("room.bsp.txt:2: 'brush' takes 14 values, not 7"), std::string::npos) << run.err;
    // The world from before is untouched, so a faulty source does not cost the user the last good
    // one.
    EXPECT_EQ(testfiles::ReadFile(dir / "room.bsp"), "old");
    const auto usage = testfiles::RunChild({kMkworld}, dir.path());
    // As with mkterrain, wrong arguments end with 2 and a faulty source with 1.
    EXPECT_EQ(usage.exitCode, 2);
}

TEST(MkworldInstall, CompilesWorldSourcesAndInstallsNoSource) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "data/worlds/room.bsp.txt", kSmallSource);
    // A text file in the same folder that is not a world source; it must be copied as it is.
    testfiles::WriteFile(dir / "data/worlds/notes.txt", "kept\n");
    testfiles::WriteFile(dir / "game.bin", "exe");
    const auto run = testfiles::RunChild({kMkinstall, "--data", (dir / "data").string(), "--exe",
                                          (dir / "game.bin").string(), "--out", (dir / "out").string()},
                                         dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The source's name loses its .txt: room.bsp.txt is installed as room.bsp.
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/room.bsp"), CompileText(kSmallSource));
    EXPECT_FALSE(fs::exists(dir / "out/worlds/room.bsp.txt"));
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/notes.txt"), "kept\n");
    EXPECT_NE(testfiles::ReadFile(dir / "out/.mkinstall-files").find("worlds/room.bsp"), std::string::npos)
        << "the world is not recorded as installed";

    // A broken source fails the run before anything changes.
    testfiles::WriteFile(dir / "data/worlds/room.bsp.txt", "nonsense\n");
    // Changed together with the broken source. That the installed copy still reads "kept"
    // afterwards shows that the sources are compiled before any file is copied.
    testfiles::WriteFile(dir / "data/worlds/notes.txt", "changed\n");
    const auto bad = testfiles::RunChild({kMkinstall, "--data", (dir / "data").string(), "--exe",
                                          (dir / "game.bin").string(), "--out", (dir / "out").string()},
                                         dir.path());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("room.bsp.txt:1: unknown statement 'nonsense'"), std::string::npos) << bad.err;
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/notes.txt"), "kept\n");
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/room.bsp"), CompileText(kSmallSource));

    // A source taken away takes its world with it.
    fs::remove(dir / "data/worlds/room.bsp.txt");
    // The third run uses the same output folder. It has to remove the world whose source is gone
    // and, now that nothing is broken, bring in the changed notes.
    const auto again = testfiles::RunChild({kMkinstall, "--data", (dir / "data").string(), "--exe",
                                            (dir / "game.bin").string(), "--out", (dir / "out").string()},
                                           dir.path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(fs::exists(dir / "out/worlds/room.bsp"));
    EXPECT_EQ(testfiles::ReadFile(dir / "out/worlds/notes.txt"), "changed\n");
}

// The sample installation carries the test world and every bitmap its textures name.
TEST(MkworldInstall, SampleWorldAndItsTextures) {
    testfiles::TempFolder dir;
    testfiles::WriteFile(dir / "game.bin", "exe");
    const auto run = testfiles::RunChild({kMkinstall, "--data", testfiles::SourceDir() + "/data", "--exe",
                                          (dir / "game.bin").string(), "--out", (dir / "out").string()},
                                         dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string world = testfiles::ReadFile(dir / "out/worlds/test.bsp");
    EXPECT_EQ(world, worldcompiler::CompileWorld(worldsource::LoadSourceFile(kSample)));
    EXPECT_FALSE(fs::exists(dir / "out/worlds/test.bsp.txt"));
    // The names are taken from the installed world itself, so the test follows what a client would
    // look for.
    const Walked w = Walk(world);
    ASSERT_TRUE(w.ok);
    const Chunk* meta = w.Find(KBSP_CHUNK_METADATA);
    ASSERT_NE(meta, nullptr);
    for (int t = 0; t < meta->count; ++t) {
        // Each record is 172 bytes with the file's name at byte 32, ended by a zero byte, so a
        // plain pointer to it makes the string.
        const std::string file = meta->payload.c_str() + t * 172 + 32;
        EXPECT_TRUE(fs::is_regular_file(dir / "out" / file)) << file;
    }
    // Tested apart from the loop, which goes by the names in the world's metadata.
    EXPECT_TRUE(fs::is_regular_file(dir / "out/gfx/worlds/miscellaneous/graybox_kv.dds"));
}

}  // namespace mkworldtest
