/*
 * Turns a recipe text into the bytes of a description file, a short header followed by typed
 * chunks. ParseRecipe checks each line against a table of statement forms and collects content
 * records, graph nodes and edges, and camera flights in a Recipe. DescriptionBytes then serialises
 * each group through the engine's own record, graph and motion classes and wraps the result in a
 * chunk. Faults in the text and failures while writing are both reported as RecipeError.
 */
#include "tools/mkworlddesc/descwriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "gamebase/pathgraph.h"
#include "host/kvstream.h"
#include "host/vfile.h"
#include "host/vfile_vfs.h"
#include "tools/sourcetext/sourceparser.h"

namespace descwriter {

namespace {

constexpr std::uint32_t kHeaderMagic = 0x000FCFCF;
constexpr std::uint32_t kChunkMagic = 0x0000FFCF;
constexpr std::uint32_t kEditorObjectsChunk = 2;
constexpr std::uint32_t kGroundGraphChunk = 3;
constexpr std::uint32_t kCameraChunk = 4;
constexpr std::uint32_t kEndChunk = 0;

// --- the recipe ------------------------------------------------------------------------------

bool IsWhole(std::string_view word, std::int64_t& out) {
    if (!word.empty() && word.front() == '+') return false;
    // The whole word has to be used up: 12x stops at the x and is refused. An empty word or a
    // number too large for 64 bits comes back as an error.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    return error == std::errc() && end == word.data() + word.size();
}

bool Finite(std::string_view word, float& out) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), out);
    // from_chars also accepts words such as inf and nan, so the finite test is needed to keep them
    // out of the recipe.
    return error == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

// The form of one statement. ParseRecipe compares the word count before anything reads an operand,
// which is what keeps the fixed word numbers in ParseStatement in range.
struct Statement {
    const char* keyword;
    std::size_t words;  // with the keyword
    const char* form;
};

// Each keyword here needs a branch in ParseStatement. That chain has no final else, so a keyword
// listed only here would be accepted and then ignored.
constexpr Statement kStatements[] = {
    {"spawn", 5, "spawn X Y Z GROUP"},
    {"actor", 6, "actor X Y Z MODEL YAW"},
    {"sound", 8, "sound X Y Z SECTION INDEX RADIUS VOLUME"},
    {"fog", 12, "fog X Y Z RADIUS ZONE START END BLEND R G B"},
    {"node", 4, "node X Y Z"},
    {"edge", 3, "edge A B"},
    {"camera", 7, "camera FLIGHT TIME X Y Z VALUE"},
};

// The words of one statement, read with the line's own error messages.
class Line {
public:
    Line(const std::vector<std::string>& words, const std::string& where) : words(words), where(where) {}

    // Returns the exception instead of throwing it, so callers write 'throw line.Fail(...)' and
    // the compiler can see that control ends there.
    RecipeError Fail(const std::string& what) const { return RecipeError(where + ": " + what); }
    float Number(std::size_t n) const {
        float value = 0;
        if (!Finite(words[n], value)) throw Fail("'" + std::string(words[n]) + "' is no finite number");
        return value;
    }
    // The range is tested in 64 bits, before callers narrow the value. A spawn group of 256 is
    // therefore an error, where the cast to 8 bits alone would turn it into 0.
    std::int64_t Whole(std::size_t n, std::int64_t low, std::int64_t high, const char* what) const {
        std::int64_t value = 0;
        if (!IsWhole(words[n], value) || value < low || value > high)
            throw Fail(std::string(what) + " '" + std::string(words[n]) + "' is no whole number from " +
                       std::to_string(low) + " to " + std::to_string(high));
        return value;
    }
    kvVector3 Position(std::size_t n) const { return kvVector3{Number(n), Number(n + 1), Number(n + 2)}; }

private:
    // A reference, so the word vector must outlive the Line; the location text is copied.
    const std::vector<std::string>& words;
    std::string where;
};

// Operands count from 1, word 0 being the keyword. All content records go into one list whatever
// their kind, so they reach the file in the order of the recipe.
void ParseStatement(const Line& line, std::string_view keyword, Recipe& recipe) {
    if (keyword == "spawn") {
        DatSpawnPointData spawn;
        spawn.position = line.Position(1);
        spawn.group = static_cast<std::uint8_t>(line.Whole(4, 0, 255, "group"));
        recipe.records.emplace_back(spawn);
    } else if (keyword == "actor") {
        DatActorObjectData actor;
        actor.position = line.Position(1);
        actor.worldModelId = static_cast<std::uint16_t>(line.Whole(4, 0, 65535, "world model"));
        actor.yaw = line.Number(5);
        recipe.records.emplace_back(actor);
    } else if (keyword == "sound") {
        DatSoundData sound;
        sound.position = line.Position(1);
        sound.section = static_cast<std::uint16_t>(line.Whole(4, 0, 65535, "section"));
        sound.index = static_cast<std::uint16_t>(line.Whole(5, 0, 65535, "index"));
        sound.radius = line.Number(6);
        sound.volume = line.Number(7);
        if (sound.radius <= 0) throw line.Fail("the radius must be above 0");
        recipe.records.emplace_back(sound);
    } else if (keyword == "fog") {
        DatRangeFogData fog;
        fog.centre = line.Position(1);
        fog.radius = line.Number(4);
        fog.zone = static_cast<std::uint32_t>(line.Whole(5, 0, 7, "zone"));
        fog.fogStart = line.Number(6);
        fog.fogEnd = line.Number(7);
        fog.blendTime = line.Number(8);
        fog.red = line.Number(9);
        fog.green = line.Number(10);
        fog.blue = line.Number(11);
        if (fog.radius <= 0) throw line.Fail("the radius must be above 0");
        if (fog.blendTime < 0) throw line.Fail("the blend time must not be below 0");
        // Start and end may be equal: 100 and 100 passes, 100 and 99 does not.
        if (fog.fogEnd < fog.fogStart) throw line.Fail("the fog ends before it starts");
        recipe.records.emplace_back(fog);
    } else if (keyword == "node") {
        recipe.nodes.push_back(line.Position(1));
    } else if (keyword == "edge") {
        // The size is made signed before 1 is subtracted, so an empty list gives -1 instead of
        // wrapping round. With three nodes last is 2, and an edge may name 0 to 2; nodes declared
        // further down cannot be named yet.
        const std::int64_t last = static_cast<std::int64_t>(recipe.nodes.size()) - 1;
        if (last < 0) throw line.Fail("an edge before the first node");
        const auto a = static_cast<std::size_t>(line.Whole(1, 0, last, "node"));
        const auto b = static_cast<std::size_t>(line.Whole(2, 0, last, "node"));
        if (a == b) throw line.Fail("an edge from a node to itself");
        recipe.edges.emplace_back(a, b);
    } else if (keyword == "camera") {
        auto& flight = recipe.flights[static_cast<std::size_t>(line.Whole(1, 0, kFlightCount - 1, "flight"))];
        CameraKey key{line.Number(2), line.Position(3), line.Number(6)};
        // Keys of a flight may come in any order of time; only an exactly equal time is refused.
        for (const CameraKey& other : flight)
            if (other.time == key.time) throw line.Fail("the flight has a key at that time already");
        flight.push_back(key);
    }
}

// --- the writing -----------------------------------------------------------------------------

void PutU32(std::string& out, std::uint32_t value) {
    // Lowest byte first whatever the host's byte order: 0x000FCFCF is written as CF CF 0F 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Sixteen bytes precede the body: a 12, which equals the size of the three words after it, then
// the magic, the type and the body's length. A body of 100 bytes thus takes 116, but the length
// written is 100.
void PutChunk(std::string& out, std::uint32_t type, const std::string& body) {
    PutU32(out, 12);
    PutU32(out, kChunkMagic);
    PutU32(out, type);
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
}

template <class Object>
bool WriteRecord(std::FILE* file, std::uint32_t typeId, const typename Object::DataType& data) {
    // The recipe holds plain data only, so a short-lived record is built around it to reach its
    // Write. Object and typeId must belong together; the caller pairs them.
    Object record(nullptr, typeId);
    record.GetData() = data;
    return record.Write(file);
}

// The records go through the records' own Write, which takes a C file.
std::string EditorObjects(const std::vector<Record>& records) {
    // tmpfile opens in binary update mode and the file vanishes when closed. The unique_ptr closes
    // it on every way out, including the throws below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) throw RecipeError("cannot open a scratch file for the content records");
    for (const Record& record : records) {
        // Starts as false so that a kind of record without a branch below ends in an error instead
        // of being left out of the file.
        bool ok = false;
        if (const auto* spawn = std::get_if<DatSpawnPointData>(&record))
            ok = WriteRecord<DatSpawnPoint>(file.get(), kSpawnPointTypeId, *spawn);
        else if (const auto* actor = std::get_if<DatActorObjectData>(&record))
            ok = WriteRecord<DatActorObject>(file.get(), kActorTypeId, *actor);
        else if (const auto* sound = std::get_if<DatSoundData>(&record))
            ok = WriteRecord<DatSound>(file.get(), kSoundTypeId, *sound);
        else if (const auto* fog = std::get_if<DatRangeFogData>(&record))
            ok = WriteRecord<DatRangeFog>(file.get(), kRangeFogTypeId, *fog);
        if (!ok) throw RecipeError("cannot write the content records");
    }
    // Flushing brings out write errors still held back by buffering, and C requires a flush or a
    // seek between writing and reading the same stream.
    if (std::fflush(file.get()) != 0) throw RecipeError("cannot write the content records");
    // The position after the last record is taken as the byte count, so each Write must leave the
    // file at the end of what it wrote.
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) throw RecipeError("cannot read back the content records");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw RecipeError("cannot read back the content records");
    return bytes;
}

// The stream form keeps no edge weights, so none are given.
std::string GroundGraph(const Recipe& recipe) {
    PATHGRAPH graph(nullptr);
    // Maps a node's number in the recipe to its graph node; filled in recipe order, since the
    // edges index it by that number.
    std::vector<PATHNODE*> nodes;
    for (const kvVector3& position : recipe.nodes) nodes.push_back(graph.AddNode(position));
    for (const auto& [a, b] : recipe.edges) {
        // A recipe edge works both ways, so it is added at both ends: 'edge 0 1' gives 0 to 1 and
        // 1 to 0.
        nodes[a]->AddEdge(nodes[b], 0.0f);
        nodes[b]->AddEdge(nodes[a], 0.0f);
    }
    const std::vector<std::byte> stream = graph.Write();
    return std::string(reinterpret_cast<const char*>(stream.data()), stream.size());
}

// A writable file over a buffer that outlives it, so the bytes can be taken afterwards.
class BufferFile : public Kv::VFile {
public:
    explicit BufferFile(Kv::VectorStreamBuf* buffer) : Kv::VFile(buffer) {}
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties_; }
    std::string GetPath() const override { return ""; }

private:
    VFileProperties properties_;
};

// Destroys the motion on every way out of Flight, including its throws. It must not be copied,
// since both copies would destroy the same motion.
struct MotionOwner {
    kvMotion* motion = nullptr;
    ~MotionOwner() {
        if (motion) kvMotion_Destroy(&motion);
    }
};

// The same guard for a path. It also runs after a successful kvMotion_AddPath, so the code counts
// on the motion keeping its own hold on the path.
struct PathOwner {
    kvPath* path = nullptr;
    ~PathOwner() {
        if (path) kvPath_Destroy(&path);
    }
};

// One key a time of either path: path 0 moves the camera, path 1 carries the value in
// its X translation.
bool AddFlightPath(kvMotion* motion, const std::vector<CameraKey>& keys, bool value, const char* name) {
    PathOwner path{kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0)};
    if (!path.path) return false;
    for (const CameraKey& key : keys) {
        kvTransform t{};
        // The braces zero the transform, and ones on the diagonal make its rotation the identity.
        // Each keyframe stores rotation as well as translation, so an all-zero matrix would not
        // do.
        t.AX = t.BY = t.CZ = 1.0f;
        // A value of 60 becomes the translation (60, 0, 0).
        if (value) t.Translation.X = key.value;
        else t.Translation = key.position;
        if (!kvPath_InsertKeyframe(path.path, kvPath_Rotation | kvPath_Translation, key.time, &t)) return false;
    }
    return kvMotion_AddPath(motion, path.path, name, nullptr);
}

std::string Flight(const std::vector<CameraKey>& keys) {
    MotionOwner owner{kvMotion_Create(1)};
    if (!owner.motion) throw RecipeError("cannot make a camera flight");
    // The order of the two calls fixes the path numbers, camera first and value second. A flight
    // without keys skips both and is written as a motion with no paths.
    if (!keys.empty() &&
        (!AddFlightPath(owner.motion, keys, false, "camera") || !AddFlightPath(owner.motion, keys, true, "value")))
        throw RecipeError("cannot make a camera flight");
    Kv::VectorStreamBuf buffer;
    kvVFile* file = kvVFile_FromStream(new BufferFile(&buffer));
    // The flush has to come before the buffer is copied out below. The file is closed before the
    // result is tested, so a failure does not leave it open.
    const bool ok = file && kvMotion_WriteToBinaryFile(owner.motion, file) && file->file->flush().good();
    kvVFile_Close(file);
    if (!ok) throw RecipeError("cannot write a camera flight");
    return std::string(buffer.begin(), buffer.end());
}

}  // namespace

Recipe ParseRecipe(std::string_view text, const std::string& source) {
    Recipe recipe;
    std::size_t number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so messages give the line's real
        // place in the text.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Drops the line just taken along with its newline. The last line needs no newline: the
        // view then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Quotes have no meaning in a recipe, so the first '#' ends the line wherever it stands.
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) line = line.substr(0, comment);
        const std::vector<std::string> words = sourcetext::Words(std::string(line));
        if (words.empty()) continue;
        const Line parsed(words, source + ":" + std::to_string(number));
        const Statement* statement = nullptr;
        for (const Statement& candidate : kStatements)
            if (words[0] == candidate.keyword) statement = &candidate;
        if (!statement) throw parsed.Fail("unknown statement '" + std::string(words[0]) + "'");
        if (words.size() != statement->words)
            throw parsed.Fail(std::string("expected '") + statement->form + "', got " + std::to_string(words.size()) +
                              " words");
        ParseStatement(parsed, words[0], recipe);
    }
    return recipe;
}

Recipe LoadRecipeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RecipeError("cannot open '" + path.string() + "'");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw RecipeError("cannot read '" + path.string() + "'");
    return ParseRecipe(text, path.string());
}

std::string DescriptionBytes(const Recipe& recipe) {
    std::string out;
    // The 8 equals the size of the two words that follow it. An empty recipe gives 28 bytes: these
    // 12 and the 16 of the end chunk.
    PutU32(out, 8);
    PutU32(out, kHeaderMagic);
    PutU32(out, 0);
    if (!recipe.records.empty()) PutChunk(out, kEditorObjectsChunk, EditorObjects(recipe.records));
    if (!recipe.nodes.empty()) PutChunk(out, kGroundGraphChunk, GroundGraph(recipe));
    bool anyFlight = false;
    for (const auto& flight : recipe.flights) anyFlight = anyFlight || !flight.empty();
    if (anyFlight) {
        std::string cameras;
        // If one flight has keys, all are written, empty ones too. Nothing here writes a flight's
        // number, so its place in the sequence is what identifies it.
        for (const auto& flight : recipe.flights) cameras += Flight(flight);
        PutChunk(out, kCameraChunk, cameras);
    }
    PutChunk(out, kEndChunk, {});
    return out;
}

void WriteDescriptionFile(const Recipe& recipe, const std::filesystem::path& target) {
    // All bytes are built before the target is opened and truncated, so a recipe that cannot be
    // serialised leaves an existing file as it was.
    const std::string bytes = DescriptionBytes(recipe);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    // The explicit flush makes a late write error show here; the stream's destructor would swallow
    // it.
    if (!file || !file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !file.flush())
        throw RecipeError("cannot write '" + target.string() + "'");
}

}  // namespace descwriter
