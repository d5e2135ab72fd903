#include "engine/Actor/keybytes.h"

#include <ios>

#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace kvkeybytes {

bool BytesLeft(kvVFile* File, std::uint64_t* Left) {
    if (!File || !File->file || !File->file->good()) return false;
    std::iostream& stream = *File->file;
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
    std::uint64_t left = 0;
    if (size < 0 || (BytesLeft(File, &left) && static_cast<std::uint64_t>(size) > left)) {
        Out->result = Block::Result::BadSize;
        return;
    }
    // Ram_Alloc(0) may answer null; an empty block still reads as one.
    auto* data = static_cast<std::byte*>(Ram_Alloc(static_cast<std::uint32_t>(size) + 1));
    if (!data) return;
    Ram_Free(Out->data);
    Out->data = data;
    Out->size = static_cast<std::uint32_t>(size);
    if (size > 0 && !kvVFile_Read(File, data, static_cast<std::uint32_t>(size))) return;
    Out->result = Block::Result::Ok;
}

}  // namespace kvkeybytes
