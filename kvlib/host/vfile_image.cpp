#include "host/vfile_image.h"

#include <algorithm>
#include <limits>

namespace {

VFileImageSource& SourceOf(void* user) { return *static_cast<VFileImageSource*>(user); }

}  // namespace

int VFileImageRead(void* user, char* buffer, int count) {
    VFileImageSource& source = SourceOf(user);
    if (count <= 0 || buffer == nullptr) return 0;
    const std::uint32_t wanted =
        std::min(static_cast<std::uint32_t>(count), source.size - source.delivered);
    if (!kvVFile_Read(source.handle, buffer, wanted)) return 0;
    source.delivered += wanted;
    return static_cast<int>(wanted);
}

void VFileImageSkip(void* user, int n) {
    VFileImageSource& source = SourceOf(user);
    kvVFile_Seek(source.handle, n, 0);
    source.delivered += static_cast<std::uint32_t>(n);
}

int VFileImageEof(void* user) {
    VFileImageSource& source = SourceOf(user);
    if (source.handle == nullptr || !source.handle->file) return 1;
    Kv::VFile& file = *source.handle->file;
    if (file.eof()) return 1;
    const std::streampos position = file.tellg();
    if (position == std::streampos(-1)) return 0;
    return static_cast<std::uint64_t>(position) == file.GetProperties().size ? 1 : 0;
}

bool kvVFile_ImageCallbacks(kvVFile* handle, VFileImageSource* source, stbi_io_callbacks* callbacks) {
    if (handle == nullptr || !handle->file || source == nullptr || callbacks == nullptr) return false;
    const std::uint64_t size = handle->file->GetProperties().size;
    source->handle = handle;
    // The decoder counts in 32 bits; a larger file reads as its first 4 GiB.
    source->size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
    source->delivered = 0;
    callbacks->read = VFileImageRead;
    callbacks->skip = VFileImageSkip;
    callbacks->eof = VFileImageEof;
    return true;
}
