// The world description file beside a world's BSP file: a little-endian chunk file of
// editor-placed content records, the ground path graph and the camera set, read once
// while the world is built, with the checksum of its SHA-1 digest that the world
// client sends to the server. The same chunk layout saves and loads world actors.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/basedatobject.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/pathgraph.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/vfile.h"
#include "platform/win32/kernel.h"

namespace {

// Loads a world's description into the manager, and writes or restores its actors through a
// caller's stream. LoadWorldDesc takes the file into memory, hashes it, then passes the bytes to
// ReadWorldDesc, which walks the chunks and gives each known body to its handler. Headers carry
// their own length in front, so shorter or longer ones can still be read. The walks work out where
// a body ends from its header and seek there afterwards, whatever the handler consumed. Broken
// framing stops a walk, while a failure inside one record is reported and that record skipped.
constexpr std::uint32_t worldmgr_desc_HeaderMagic = 0x000FCFCF;
constexpr std::uint32_t worldmgr_desc_ChunkMagic = 0x0000FFCF;
constexpr std::uint32_t worldmgr_desc_EOInfoMagic = 0x0FFEFEF1;
constexpr std::uint32_t worldmgr_desc_WAInfoMagic = 0x00FFEFEF;
// The same category CreateActor passes to CreateComponent, so loaded and spawned actors come from
// the same kind of factory entry.
constexpr std::uint32_t worldmgr_desc_ActorCategory = 3;
constexpr int worldmgr_desc_Attempts = 3;

// A null text stands for an exception that was not an EXCEPTION and so has no message. The console
// is optional; the log gets the line either way.
void worldmgr_desc_Report(HOSTCONTEXT* context, const char* what, const char* text) {
    if (context && context->console) {
        if (text) context->console->Printf("WORLDMGR : %s: %s", what, text);
        else context->console->Printf("WORLDMGR : %s with fatal error", what);
    }
    if (text) LogMessage("@WWORLDMGR : %s: %s", what, text);
    else LogMessage("@WWORLDMGR : %s with fatal error", what);
}

// Reads and skips little-endian fields of a stream within a limit: a field or skip
// that would run past it throws the corrupt message of the layer reading it.
class worldmgr_desc_Reader {
public:
    // end is an absolute stream position, not a length. The stream and the message are borrowed
    // and must outlive the reader; readers over one stream share its read position.
    worldmgr_desc_Reader(std::istream& in, std::streamoff end, const char* corrupt)
        : in(in), end(end), corrupt(corrupt) {}

    std::streamoff Position() { return in.tellg(); }
    std::streamoff Left() { return end - Position(); }
    // n bytes into the block (zero-filled beyond what it reads), at most size of them.
    void Block(std::uint32_t n, std::byte* block, std::size_t size) {
        // Clearing first makes fields that a short header lacks read as 0. With size 12, n = 4
        // fills one field and leaves two at 0, while n = 20 reads 12 bytes and skips 8.
        std::memset(block, 0, size);
        const std::size_t take = n < size ? n : size;
        Need(take);
        in.read(reinterpret_cast<char*>(block), static_cast<std::streamsize>(take));
        if (static_cast<std::size_t>(in.gcount()) != take) throw EXCEPTION("%s", corrupt);
        if (n > size) Skip(n - size);
    }
    std::uint32_t U32() {
        std::byte b[4];
        Block(4, b, 4);
        return worldmgr_desc_Get32(b, 0);
    }
    // Goes through MoveTo, so a length that leads past the end throws instead of moving the
    // stream.
    void Skip(std::uint64_t n) { MoveTo(Position() + static_cast<std::streamoff>(n)); }
    void MoveTo(std::streamoff at) {
        // Landing exactly on end is allowed: that is where the last body of a chunk or file
        // finishes.
        if (at < 0 || at > end) throw EXCEPTION("%s", corrupt);
        // A handler may have read to the end of the stream and left it failed; without the clear,
        // the seek and later reads would fail too.
        in.clear();
        in.seekg(at);
    }
    // Built byte by byte, so the result does not depend on the host's byte order or on b being
    // aligned: CF FF 00 00 gives 0x0000FFCF.
    static std::uint32_t worldmgr_desc_Get32(const std::byte* b, std::size_t at) {
        return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
               static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    }

private:
    void Need(std::uint64_t n) {
        if (static_cast<std::streamoff>(n) > Left()) throw EXCEPTION("%s", corrupt);
    }
    std::istream& in;
    std::streamoff end;
    const char* corrupt;
};

// index counts 32-bit fields, not bytes: index 2 reads bytes 8 to 11. The block must be long
// enough to hold that field.
std::uint32_t worldmgr_desc_Field(const std::byte* block, int index) {
    return worldmgr_desc_Reader::worldmgr_desc_Get32(block, static_cast<std::size_t>(index) * 4);
}

// The stream of a save or load record: a C file for codes 23 and 24, a byte stream for
// 98 and 99.
class worldmgr_desc_Stream {
public:
    // reading: the byte stream's read position is the one that moves, else its write one.
    worldmgr_desc_Stream(std::FILE* file, bool) : file(file) {}
    worldmgr_desc_Stream(std::iostream* stream, bool reading) : stream(stream), reading(reading) {}

    // A byte stream can keep separate read and write positions, so the one that matches the
    // direction has to be asked. A C file has a single position.
    std::int64_t Tell() {
        if (file) return std::ftell(file);
        return static_cast<std::int64_t>(reading ? stream->tellg() : stream->tellp());
    }
    bool Seek(std::int64_t at) {
        if (file) return std::fseek(file, static_cast<long>(at), SEEK_SET) == 0;
        // An earlier read that hit the end leaves the stream failed, and it would then refuse the
        // seek.
        stream->clear();
        if (reading) stream->seekg(at);
        else stream->seekp(at);
        return static_cast<bool>(*stream);
    }
    bool Write(const void* bytes, std::size_t n) {
        if (file) return std::fwrite(bytes, 1, n, file) == n;
        stream->write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
        return static_cast<bool>(*stream);
    }
    std::size_t Read(void* bytes, std::size_t n) {
        if (file) return std::fread(bytes, 1, n, file);
        stream->read(static_cast<char*>(bytes), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(stream->gcount());
    }
    // For a byte stream, success means that n bytes were really there to pass over, which gcount
    // tells after ignore.
    bool Skip(std::uint64_t n) {
        if (file) return std::fseek(file, static_cast<long>(n), SEEK_CUR) == 0;
        stream->ignore(static_cast<std::streamsize>(n));
        return static_cast<std::uint64_t>(stream->gcount()) == n;
    }

private:
    std::FILE* file = nullptr;
    std::iostream* stream = nullptr;
    bool reading = false;
};

void worldmgr_desc_Put32(std::byte* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

// u32 12 and the chunk header {magic, kind, size}.
bool worldmgr_desc_WriteChunkHeader(worldmgr_desc_Stream& stream, std::uint32_t kind, std::uint32_t size) {
    // 4 bytes of length and 12 of header make 16, the amount SaveActors takes off when it works
    // out the body size.
    std::byte bytes[16];
    worldmgr_desc_Put32(bytes, 12);
    worldmgr_desc_Put32(bytes + 4, worldmgr_desc_ChunkMagic);
    worldmgr_desc_Put32(bytes + 8, kind);
    worldmgr_desc_Put32(bytes + 12, size);
    return stream.Write(bytes, sizeof bytes);
}

}  // namespace

bool WORLDMGR::LoadWorldDesc(const char* path) {
    if (!path) return false;
    kvVFile* file = nullptr;
    int attempt = 0;
    // Waits in milliseconds, one after each failed try, the last included: a file that never opens
    // holds the caller for about 700 ms.
    const DWORD waits[worldmgr_desc_Attempts] = {100, 200, 400};
    while (!file && attempt < worldmgr_desc_Attempts) {
        file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path, nullptr, VFileOpen::ReadOnly);
        if (!file) {
            LogMessage("Failed to read desc from file: %s Sleeping %i", path, static_cast<int>(waits[attempt]));
            Sleep(waits[attempt]);
        }
        ++attempt;
    }
    if (!file) {
        LogMessage("Error reading desc from file: %s", path);
        return false;
    }
    LogMessage("Reading desc from file: %s successful after %i try.", path, attempt);

    std::string bytes;
    // The bytes are copied out, so the file can be closed before parsing. If there is no stream,
    // bytes stays empty and ReadWorldDesc throws on the missing header.
    if (file->file) bytes.assign(std::istreambuf_iterator<char>(*file->file), std::istreambuf_iterator<char>());
    kvVFile_Close(file);

    // Reset only once the file has been opened: a failed open returns earlier and leaves the
    // previous checksum in place.
    std::memset(descChecksum, 0, sizeof descChecksum);
    descSum = 0;
    descChecksumCalculated = false;
    SHA1DIGEST digest{};
    if (HashMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &digest)) {
        const BYTE* d = reinterpret_cast<const BYTE*>(&digest);
        for (int i = 0; i < 4; ++i) {
            descChecksum[i] = d[i];
            // Keeps the first four and the last four of the digest's 20 bytes: d[0..3] go to
            // places 0 to 3, d[16..19] to places 4 to 7.
            descChecksum[4 + i] = d[16 + i];
        }
        // Adds up the whole digest, also the bytes left out above. The sum is at most 20 * 255 =
        // 5100, so it fits 16 bits.
        for (int i = 0; i < 20; ++i) descSum = static_cast<std::uint16_t>(descSum + d[i]);
        descChecksumCalculated = true;
    } else {
        LogMessage("@WWORLDMGR: HashMemory call failed for file %s", path);
    }

    try {
        // Parsing comes after the checksum, so the checksum stands even if this throws. What was
        // spawned or loaded before the throw is not undone.
        ReadWorldDesc(bytes);
    } catch (const EXCEPTION& e) {
        worldmgr_desc_Report(context, "Desc file load failed", e.GetText());
        return false;
    } catch (...) {
        worldmgr_desc_Report(context, "Desc file load failed", nullptr);
        return false;
    }
    return true;
}

void WORLDMGR::ReadWorldDesc(const std::string& bytes) {
    std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
    const auto length = static_cast<std::streamoff>(bytes.size());
    worldmgr_desc_Reader file(in, length, "WORLDDESC : Header corrupt");
    std::byte header[8];
    file.Block(file.U32(), header, sizeof header);
    if (worldmgr_desc_Field(header, 0) != worldmgr_desc_HeaderMagic) throw EXCEPTION("WORLDDESC : Header corrupt");

    // Takes over where the header reader stopped, as both move the same stream; only the message
    // for corrupt data differs.
    worldmgr_desc_Reader chunks(in, length, "WORLDDESC : ChunkHeader corrupt");
    // A single leftover byte is ignored: with length 100, the loop stops at position 99.
    while (chunks.Position() < length - 1) {
        std::byte chunk[12];
        chunks.Block(chunks.U32(), chunk, sizeof chunk);
        if (worldmgr_desc_Field(chunk, 0) != worldmgr_desc_ChunkMagic) throw EXCEPTION("WORLDDESC : ChunkHeader corrupt");
        const std::uint32_t type = worldmgr_desc_Field(chunk, 1);
        const std::uint32_t size = worldmgr_desc_Field(chunk, 2);
        // A zero type ends the file early. A header too short to hold a type gives the same, since
        // its missing fields read as 0.
        if (type == 0) break;
        const std::streamoff body = chunks.Position();
        // A body that runs past the file is a corrupt chunk, not one to read into.
        if (static_cast<std::streamoff>(size) > length - body) throw EXCEPTION("WORLDDESC : ChunkHeader corrupt");
        switch (type) {
        case 2:
            SpawnEditorObjects(in, static_cast<std::int32_t>(size));
            break;
        case 3:
            if (groundGraph) {
                PATHGRAPHSTREAM record{static_cast<std::iostream*>(&in), 3, static_cast<std::int32_t>(size)};
                groundGraph->ProcessMessage(PATHGRAPH::ReadStream, sizeof record, &record);
            }
            break;
        case 4: {
            // The old set is freed first, so a file with several camera chunks ends up with the
            // last one.
            CAMERASET::Free(&cameraSet);
            cameraSet = CAMERASET::Create("Test");
            // Reads straight from bytes at the body's offset and does not move the stream; the
            // MoveTo below does that.
            if (cameraSet) CAMERASET::LoadFromMemory(cameraSet, bytes.data() + body, static_cast<std::int32_t>(size));
            break;
        }
        default:
            break;
        }
        chunks.MoveTo(body + static_cast<std::streamoff>(size));
    }
}

void WORLDMGR::SpawnEditorObjects(std::iostream& in, std::int32_t chunkSize) {
    const std::streamoff chunkEnd = static_cast<std::streamoff>(in.tellg()) + chunkSize;
    worldmgr_desc_Reader chunk(in, chunkEnd, "CLIENT : EOInfo corrupt");
    std::int64_t remaining = chunkSize;
    while (remaining > 0) {
        // A record header or body that runs past the chunk ends the walk.
        const std::uint32_t headerLength = chunk.U32();
        std::byte header[12];
        chunk.Block(headerLength, header, sizeof header);
        const std::uint32_t typeId = worldmgr_desc_Field(header, 1);
        const std::uint32_t size = worldmgr_desc_Field(header, 2);
        const std::streamoff body = chunk.Position();
        if (static_cast<std::streamoff>(size) > chunkEnd - body) throw EXCEPTION("CLIENT : EOInfo corrupt");
        // Takes off the length field, the header and the body together: a 12-byte header with a
        // 40-byte body uses 56.
        remaining -= static_cast<std::int64_t>(size) + headerLength + 4;
        if (typeId == 0 || typeId == 0xFFFFFFFFu) {
            chunk.MoveTo(body + static_cast<std::streamoff>(size));
            return;
        }
        try {
            // Checked inside the try, so a wrong magic costs this one record. The bounds checks
            // above lie outside it, and their exceptions end the whole load.
            if (worldmgr_desc_Field(header, 0) != worldmgr_desc_EOInfoMagic) throw EXCEPTION("CLIENT : EOInfo corrupt");
            // A type for which no object is made is passed over silently. The object lives just
            // long enough to read its body and apply it.
            if (std::unique_ptr<BaseDatObject> record{CreateDatObject(context, typeId)}) {
                EOInfoReader reader{in, typeId, static_cast<std::int32_t>(size)};
                record->Read(reader);
                record->Apply();
            }
        } catch (const EXCEPTION& e) {
            worldmgr_desc_Report(context, "Editorobject spawn failed", e.GetText());
        } catch (...) {
            worldmgr_desc_Report(context, "Editorobject spawn failed", nullptr);
        }
        chunk.MoveTo(body + static_cast<std::streamoff>(size));
    }
}

// Warns but still copies when no checksum was calculated; after a failed hash the values are
// zeros. Either output may be null.
void WORLDMGR::GetWorldDescChecksum(BYTE out[8], std::uint16_t* sum) const {
    if (!descChecksumCalculated)
        LogMessage("@WWORLDMGR : GetWorldDescChecksum - Reading of checksum which has not been calculated.");
    if (out) std::memcpy(out, descChecksum, sizeof descChecksum);
    if (sum) *sum = descSum;
}

CAMERASET* WORLDMGR::GetCameraSet() const { return cameraSet; }

// The motion belongs to the current camera set, which the next camera chunk frees, so callers
// should not keep the pointer across a load.
kvMotion* WORLDMGR::GetCameraPath(std::int32_t index) const {
    if (!cameraSet || index < 0 || index >= CAMERASET::CameraCount) return nullptr;
    return cameraSet->motions[index];
}

std::int32_t WORLDMGR::SaveActors(std::uint32_t code, std::int32_t size, void* data) {
    if (size != static_cast<std::int32_t>(sizeof(WAINFOSTREAM)) || !data) return 0;
    auto* record = static_cast<WAINFOSTREAM*>(data);
    if (!record->stream) return 0;
    worldmgr_desc_Stream stream = code == 23 ? worldmgr_desc_Stream(static_cast<std::FILE*>(record->stream), false)
                                             : worldmgr_desc_Stream(static_cast<std::iostream*>(record->stream), false);
    const std::int64_t at = stream.Tell();
    // Written with size 0 to hold the place, since the body's size is known only after the actors
    // have written theirs.
    if (!worldmgr_desc_WriteChunkHeader(stream, record->kind, 0)) return 0;
    if (record->kind == 1) {
        // Actors get the caller's own record and write to its stream directly, which moves the
        // position the wrapper reports.
        ForEachActor([&](BASEWORLDACTOR* actor) { actor->ProcessMessage(code, size, data); });
    }
    const std::int64_t end = stream.Tell();
    stream.Seek(at);
    // Overwrites the placeholder with the real size: a chunk begun at 100 and ended at 356 has a
    // body of 356 - 100 - 16 = 240.
    worldmgr_desc_WriteChunkHeader(stream, record->kind, static_cast<std::uint32_t>(end - at - 16));
    // Back to the end, so that the caller's next write follows the chunk instead of overwriting
    // its body.
    stream.Seek(end);
    return 1;
}

// With creation data the actor is built anew, replacing one of the same id; without it, the state
// goes to the actor already in the world. The stream must stand at the state.
void WORLDMGR::LoadActor(std::uint32_t code, void* stream, std::uint32_t typeId, std::uint32_t id,
                         const std::vector<BYTE>& creation, std::uint32_t stateSize) {
    BASEWORLDACTOR* actor = GetActor(id);
    if (actor && !creation.empty()) {
        // AddActor refuses an id still in the table, so the old actor must be gone first. The
        // flush also deletes whatever else was queued.
        QueueRemoveActor(actor);
        FlushRemovals();
        actor = nullptr;
    }
    if (!creation.empty()) {
        COMPONENT* made = CreateComponent(GetComponentFactory(), context, worldmgr_desc_ActorCategory, typeId, id,
                                          static_cast<std::int32_t>(creation.size()),
                                          reinterpret_cast<const std::byte*>(creation.data()), 0.0f);
        actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
        if (!actor) {
            delete made;
            return;
        }
        actor->SetId(id);
        if (!AddActor(actor)) {
            delete actor;
            return;
        }
        // Later numbers from the world's own counter must not meet this one.
        if (id & 0x80000000u) {
            // Bits 10 to 30 hold the number: id 0x80001405 gives 5, so sequence is raised to at
            // least 6. It is never lowered.
            const std::uint32_t number = ((id >> 10) & 0x1FFFFF) + 1;
            if (sequence < number) sequence = number;
        }
    }
    // Reached with null when a record brings state but no creation data and its actor is not in
    // the world; LoadActors then seeks past the state.
    if (!actor) return;
    WAINFOSTREAM state{stream, typeId, stateSize};
    actor->ProcessMessage(code, sizeof state, &state);
}

std::int32_t WORLDMGR::LoadActors(std::uint32_t code, std::int32_t size, void* data) {
    if (size != static_cast<std::int32_t>(sizeof(WAINFOSTREAM)) || !data) return 0;
    auto* record = static_cast<WAINFOSTREAM*>(data);
    if (!record->stream) return 0;
    worldmgr_desc_Stream stream = code == 24 ? worldmgr_desc_Stream(static_cast<std::FILE*>(record->stream), true)
                                             : worldmgr_desc_Stream(static_cast<std::iostream*>(record->stream), true);
    if (record->kind != 1) {
        // Other kinds are stepped over and count as success, leaving the stream at the end of the
        // body.
        stream.Skip(record->byteCount);
        return 1;
    }
    // A corrupt record ends the walk; an actor that fails to come up is reported and
    // the walk goes on after its state.
    std::int64_t remaining = record->byteCount;
    try {
        while (remaining > 0) {
            std::byte lengthBytes[4];
            if (remaining < 4 || stream.Read(lengthBytes, 4) != 4) throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            const std::uint32_t headerLength = worldmgr_desc_Field(lengthBytes, 0);
            // Sizes from the stream never reach past what the record says is there.
            if (headerLength > remaining - 4) throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            std::byte header[20]{};
            const std::size_t take = headerLength < sizeof header ? headerLength : sizeof header;
            if (stream.Read(header, take) != take) throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            if (headerLength > sizeof header && !stream.Skip(headerLength - sizeof header))
                throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            remaining -= static_cast<std::int64_t>(headerLength) + 4;
            if (worldmgr_desc_Field(header, 0) != worldmgr_desc_WAInfoMagic) throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            const std::uint32_t typeId = worldmgr_desc_Field(header, 1);
            if (typeId == 0 || typeId == 0xFFFFFFFFu) break;
            const std::uint32_t id = worldmgr_desc_Field(header, 2);
            const std::uint32_t dataSize = worldmgr_desc_Field(header, 3);
            const std::uint32_t stateSize = worldmgr_desc_Field(header, 4);
            // Tested before the vector is made, so a corrupt size cannot ask for more memory than
            // the record has bytes left.
            if (dataSize > remaining || stateSize > remaining - static_cast<std::int64_t>(dataSize))
                throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            std::vector<BYTE> creation(dataSize);
            if (dataSize && stream.Read(creation.data(), dataSize) != dataSize)
                throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            remaining -= dataSize;
            // Noted before the actor reads, so the seek below lands on the next record even if the
            // actor was never made or read the wrong amount.
            const std::int64_t stateAt = stream.Tell();
            try {
                LoadActor(code, record->stream, typeId, id, creation, stateSize);
            } catch (const EXCEPTION& e) {
                worldmgr_desc_Report(context, "Descfile WA spawn failed", e.GetText());
            } catch (...) {
                worldmgr_desc_Report(context, "Descfile WA spawn failed", nullptr);
            }
            if (!stream.Seek(stateAt + stateSize)) throw EXCEPTION("WORLDMGR : WAInfo corrupt");
            remaining -= stateSize;
        }
    } catch (const EXCEPTION& e) {
        worldmgr_desc_Report(context, "Descfile WA spawn failed", e.GetText());
    }
    // The same limit at which NextActorNumber starts again from 1.
    if (sequence > 0x3FFFFFFFu) sequence = 1;
    // Also returned after a corrupt record: the error is only reported, and actors loaded before
    // it stay in the world.
    return 1;
}
