#include "engine/Actor/keybytes.h"

#include <ios>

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

}  // namespace kvkeybytes
