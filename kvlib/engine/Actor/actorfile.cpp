// Actor files: a container with a "Header", an optional nested "Body" container and the
// numbered entries of a "Motions" folder, read whole into memory first.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/animio.h"
#include "engine/Actor/body.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/kverrorlog.h"
#include "host/vfile.h"

namespace {

constexpr const char* ActorFileSource = "engine/Actor/ActorFile";
constexpr std::uint32_t ActorFileTag = 0x52544341;  // "ACTR"
constexpr std::uint32_t ActorFileVersion = 0xF1;

// The error number goes into the text: the ring does not keep it.
void ActorFileFail(int number, int line, const char* message) {
    char text[112];
    std::snprintf(text, sizeof text, "kvActor_DefCreateFromFile (%d): %s", number, message);
    kvErrorLog_Record(number, ActorFileSource, "RELEASE", line, text, nullptr);
}

// Everything the file has from its start, in steps, so a size it claims costs nothing.
bool ActorFileReadWhole(kvVFile* file, std::vector<std::uint8_t>& out) {
    // Reading goes on until a step comes back short. A file of 70000 bytes gives 65536 and then
    // 4464. One of exactly 65536 needs a second read that gives 0, and that read is what sets the
    // end-of-file state tested below.
    constexpr std::size_t step = 1u << 16;
    out.clear();
    Kv::VFile& stream = *file->file;
    // A stream left at its end by an earlier reader would refuse the seek, so its state is cleared
    // first.
    stream.clear();
    stream.seekg(0, std::ios_base::beg);
    if (!stream) return false;
    for (;;) {
        const std::size_t done = out.size();
        out.resize(done + step);
        stream.read(reinterpret_cast<char*>(out.data() + done), static_cast<std::streamsize>(step));
        const auto got = static_cast<std::size_t>(stream.gcount());
        out.resize(done + got);
        if (got < step) {
            // A short read counts as the whole file only if the end caused it; a stream that went
            // bad gives false. The state is then cleared, as reaching the end leaves fail bits set
            // on the caller's stream.
            const bool whole = stream.eof() && !stream.bad();
            stream.clear();
            return whole;
        }
    }
}

std::uint32_t ActorFileDigest(const std::vector<std::uint8_t>& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as a uInt, which a size_t can exceed, so the bytes go in by chunks of
    // 1 GiB. The running crc is passed back in, which gives the same result as a single call over
    // everything.
    constexpr std::size_t chunk = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

// Owns the handles of one load and closes them from the inside out: Motions was opened from
// Container, and Container over Memory. Every return from ActorFileRead can therefore leave them
// open.
struct ActorFileHandles {
    kvVFile* Memory = nullptr;
    kvVFile* Container = nullptr;
    kvVFile* Motions = nullptr;
    ~ActorFileHandles() {
        kvVFile_Close(Motions);
        kvVFile_Close(Container);
        kvVFile_Close(Memory);
    }
};

// What went wrong and where, carried out of ActorFileRead so that one place records it after the
// handles are closed. Line is taken where the failure is found.
struct ActorFileFailure {
    int Number;
    int Line;
    const char* Message;
};

// Returns the definition through out as soon as it is allocated, so a later failure leaves a
// partly filled one there for the caller to destroy. A failure before that leaves out untouched.
bool ActorFileRead(kvActor_Def** out, ActorFileHandles& h, std::int32_t loadMaterials, const kvMeshCacheKey& key,
                   ActorFileFailure* fail) {
    auto failed = [fail](int number, int line, const char* message) {
        *fail = {number, line, message};
        return false;
    };
    kvVFile* header = kvVFile_Open(h.Container, "Header", VFileOpen::ReadOnly);
    if (!header) return failed(kvActor_ErrorFile, __LINE__, "no Header");
    std::uint32_t tag = 0, version = 0;
    std::int32_t hasBody = 0, motionCount = 0;
    // Each read depends on the one before, and the results are judged only after the header is
    // closed, so one close serves every outcome. The tag is tested before versionRead because a
    // wrong tag also makes versionRead false.
    const bool tagRead = kvAnimIO::ReadU32(header, tag);
    const bool versionRead = tagRead && tag == ActorFileTag && kvAnimIO::ReadU32(header, version);
    const bool fieldsRead = versionRead && version == ActorFileVersion && kvAnimIO::ReadI32(header, hasBody) &&
                            kvAnimIO::ReadI32(header, motionCount);
    kvVFile_Close(header);
    if (!tagRead) return failed(kvActor_ErrorFile, __LINE__, "short Header");
    if (tag != ActorFileTag) return failed(kvActor_ErrorFile, __LINE__, "wrong tag");
    if (!versionRead) return failed(kvActor_ErrorFile, __LINE__, "short Header");
    if (version != ActorFileVersion) return failed(kvActor_ErrorFile, __LINE__, "wrong version");

    auto* def = new (std::nothrow) kvActor_Def{};
    if (!def) return failed(kvActor_ErrorMemory, __LINE__, "no memory for the definition");
    for (float& distance : def->LodDistances) distance = kvActor_DefaultLodDistance;
    *out = def;
    if (!fieldsRead) return failed(kvActor_ErrorFile, __LINE__, "short Header");

    if (hasBody != 0) {
        kvVFile* bodyFile = kvVFile_Open(h.Container, "Body", VFileOpen::ReadOnly);
        if (!bodyFile) return failed(kvActor_ErrorFile, __LINE__, "no Body");
        // The key of the whole actor file is handed on, so the body's meshes are cached under the
        // file they came from.
        def->Body = kvBody_CreateFromFile(bodyFile, loadMaterials, &key);
        kvVFile_Close(bodyFile);
        if (!def->Body) return failed(kvActor_ErrorFile, __LINE__, "Body unreadable");
    }

    h.Motions = kvVFile_Open(h.Container, "Motions", VFileOpen::ReadOnly | VFileOpen::Directory);
    if (!h.Motions) return failed(kvActor_ErrorFile, __LINE__, "no Motions");
    // A count of zero or below means no motions, though the folder itself must still open.
    if (motionCount <= 0) return true;
    // A count the folder cannot hold fails before anything is allocated for it.
    const std::unique_ptr<VFileListing> listing = h.Motions->directory->List();
    if (!listing || listing->entries.size() < static_cast<std::size_t>(motionCount))
        return failed(kvActor_ErrorFile, __LINE__, "missing motion");
    // The braces set every slot to null, and MotionCount is set before the loop. If motion 2 of 5
    // fails, kvActor_DefDestroy can walk all five slots and finds null in those not yet loaded.
    def->Motions = new (std::nothrow) kvMotion*[static_cast<std::size_t>(motionCount)]{};
    if (!def->Motions) return failed(kvActor_ErrorMemory, __LINE__, "no memory for the motions");
    def->MotionCount = motionCount;
    for (std::int32_t i = 0; i < motionCount; ++i) {
        // Entries are named by their index in decimal: a count of 3 opens "0", "1" and "2". Extra
        // entries in the folder are ignored.
        const std::string name = std::to_string(i);
        kvVFile* file = kvVFile_Open(h.Motions, name.c_str(), VFileOpen::ReadOnly);
        if (!file) return failed(kvActor_ErrorFile, __LINE__, "missing motion");
        def->Motions[i] = kvMotion_CreateFromFile(file);
        kvVFile_Close(file);
        if (!def->Motions[i]) return failed(kvActor_ErrorFile, __LINE__, "motion unreadable");
    }
    return true;
}

}  // namespace

// Returns a new definition that the caller releases with kvActor_DefDestroy, or null after
// recording one error. File is left open for the caller in both cases.
kvActor_Def* kvActor_DefCreateFromFile(kvVFile* File, std::int32_t LoadMaterials) {
    if (!File || !File->file) {
        ActorFileFail(kvActor_ErrorFile, __LINE__, "no file");
        return nullptr;
    }
    const VFileProperties& properties = File->file->GetProperties();
    std::vector<std::uint8_t> bytes;
    if (!ActorFileReadWhole(File, bytes)) {
        ActorFileFail(kvActor_ErrorFile, __LINE__, "file unreadable");
        return nullptr;
    }
    // Time and size alone would let two different files of equal size and time share meshes.
    const kvMeshCacheKey key{static_cast<std::uint32_t>(properties.time),
                             static_cast<std::uint32_t>(properties.time >> 32),
                             static_cast<std::uint32_t>(properties.size), ActorFileDigest(bytes)};

    kvActor_Def* def = nullptr;
    // Stands as the reported failure when the container does not open, as ActorFileRead, which
    // would overwrite it, is then not called.
    ActorFileFailure failure{kvActor_ErrorFile, __LINE__, "no container"};
    bool read = false;
    {
        // The inner block ends the handles' life before the error is recorded and def destroyed,
        // and while bytes, which the memory file was opened over, still exists.
        ActorFileHandles handles;
        // data() of an empty vector may be null, so an empty file passes this address with a size
        // of 0.
        static const std::uint8_t none = 0;
        handles.Memory = kvVFile_FromStream(OpenMemoryFile(bytes.empty() ? &none : bytes.data(), bytes.size()).release());
        handles.Container = kvVFile_OpenNewSystem(handles.Memory, VFileKind::Container, nullptr, nullptr,
                                                  VFileOpen::ReadOnly | VFileOpen::Directory);
        if (handles.Container) read = ActorFileRead(&def, handles, LoadMaterials, key, &failure);
    }
    if (!read) {
        ActorFileFail(failure.Number, failure.Line, failure.Message);
        if (def) kvActor_DefDestroy(&def);
        return nullptr;
    }
    return def;
}
