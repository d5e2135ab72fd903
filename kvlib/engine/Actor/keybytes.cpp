/*
 * Moves key blocks between a file and memory. ReadKeyBlock loads a whole size-prefixed block
 * through ReadBlock and leaves a Reader placed after the header and count, from which ReadTimes
 * fills keys that already exist. For writing, BeginKeyBlock and WriteTimes append to a Writer in
 * that same order, and WriteRaw sends bytes to the stream.
 */
#include "engine/Actor/keybytes.h"

#include <cstring>
#include <ios>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace kvkeybytes {

bool BytesLeft(kvVFile* File, std::uint64_t* Left) {
    if (!File || !File->file) return false;
    // A text number read up to the end leaves the stream at its end: nothing is left,
    // which a count must be checked against rather than pass unchecked.
    if (File->file->eof() && !File->file->bad()) {
        *Left = 0;
        return true;
    }
    if (!File->file->good()) return false;
    std::iostream& stream = *File->file;
    // The distance is measured by seeking to the end and back: at position 20 of a 100-byte stream
    // the answer is 80. Failures from here on clear the stream's state before returning.
    const std::streampos here = stream.tellg();
    if (here == std::streampos(-1)) {
        stream.clear();
        return false;
    }
    stream.seekg(0, std::ios_base::end);
    const std::streampos end = stream.tellg();
    stream.clear();
    stream.seekg(here);
    if (!stream.good() || end == std::streampos(-1) || end < here) {
        stream.clear();
        return false;
    }
    *Left = static_cast<std::uint64_t>(end - here);
    return true;
}

bool MoreThanLeft(kvVFile* File, std::uint64_t Count) {
    std::uint64_t left = 0;
    return BytesLeft(File, &left) && Count > left;
}

bool WriteRaw(kvVFile* File, const void* Data, std::size_t Size) {
    if (!File || !File->file) return false;
    File->file->write(static_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    return !File->file->fail();
}

Block::~Block() { Ram_Free(data); }

void ReadBlock(kvVFile* File, Block* Out) {
    Out->result = Block::Result::ReadFailed;
    std::byte field[4];
    if (!kvVFile_Read(File, field, sizeof field)) return;
    Reader reader{std::span<const std::byte>(field)};
    std::int32_t size = 0;
    reader.I32(&size);
    // Where the file can tell its length, a damaged size such as 2,000,000,000 stops here instead
    // of reaching the allocator.
    if (size < 0 || MoreThanLeft(File, static_cast<std::uint64_t>(size))) {
        Out->result = Block::Result::BadSize;
        return;
    }
    // Ram_Alloc(0) may answer null; an empty block still reads as one.
    auto* data = static_cast<std::byte*>(Ram_Alloc(static_cast<std::uint32_t>(size) + 1));
    if (!data) return;
    // Out owns the new memory from here on, even if the read below fails; its destructor frees it.
    Ram_Free(Out->data);
    Out->data = data;
    Out->size = static_cast<std::uint32_t>(size);
    if (size > 0 && !kvVFile_Read(File, data, static_cast<std::uint32_t>(size))) return;
    Out->result = Block::Result::Ok;
}

const char* ReadKeyBlock(kvVFile* File, KeyBlock* Out, const char* ReadFailed) {
    constexpr const char* kBadSize = "Bad Blocksize";
    ReadBlock(File, &Out->block);
    if (Out->block.result == Block::Result::BadSize) return kBadSize;
    if (Out->block.result != Block::Result::Ok) return ReadFailed;
    // The reader only points into the block's memory, so it is good only while that block is held.
    // A block shorter than 8 bytes fails on the next line.
    Out->reader = Reader(Out->block.bytes());
    if (!Out->reader.U32(&Out->header) || !Out->reader.U32(&Out->count)) return kBadSize;
    return nullptr;
}

// Size must include the header and the count, 8 bytes together, because ReadKeyBlock takes both
// from inside the sized block.
void BeginKeyBlock(Writer& Out, std::uint32_t Size, std::uint32_t Header, std::int32_t Count) {
    Out.U32(Size);
    Out.U32(Header);
    Out.U32(static_cast<std::uint32_t>(Count));
}

namespace {
void SetTime(kvTKArray* keys, std::int32_t index, float time) {
    std::memcpy(kvTKArray_Element(keys, index), &time, sizeof time);
}
}  // namespace

void ReadTimes(Reader& In, kvTKArray* Keys, bool Even) {
    const std::int32_t n = Keys->count;
    if (Even) {
        float first = 0.0f;
        float gap = 0.0f;
        In.F32(&first);
        In.F32(&gap);
        // Multiplying rather than summing keeps rounding from building up: first 0.5 and gap 0.25
        // give 0.5, 0.75, 1.0.
        for (std::int32_t i = 0; i < n; ++i) SetTime(Keys, i, first + static_cast<float>(i) * gap);
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            float time = 0.0f;
            In.F32(&time);
            SetTime(Keys, i, time);
        }
    }
}

void WriteTimes(Writer& Out, const kvTKArray* Keys, bool Even) {
    if (Even) {
        Out.F32(kvTKArray_ElementTime(Keys, 0));
        Out.F32(kvTKArray_ElementTime(Keys, 1) - kvTKArray_ElementTime(Keys, 0));
    } else {
        for (std::int32_t i = 0; i < Keys->count; ++i) Out.F32(kvTKArray_ElementTime(Keys, i));
    }
}

}  // namespace kvkeybytes
