#include "host/vfile_image.h"

#include <algorithm>
#include <limits>

namespace {

VFileImageSource& SourceOf(void* user) { return *static_cast<VFileImageSource*>(user); }

}  // namespace

// The decoder reads on with zeros past the end of a file whose header claims more than it
// holds, a byte or a skip at a time: past the end every call answers from the count of bytes
// handed out, without asking the file system, and a skip never moves beyond the end, so the
// end is found however the decoder got there.
int VFileImageRead(void* user, char* buffer, int count) {
    VFileImageSource& source = SourceOf(user);
    if (count <= 0 || buffer == nullptr || source.delivered >= source.size) return 0;
    const std::uint32_t wanted =
        std::min(static_cast<std::uint32_t>(count), source.size - source.delivered);
    if (!kvVFile_Read(source.handle, buffer, wanted)) {
        source.delivered = source.size;  // the file holds less than it said: this is its end
        return 0;
    }
    source.delivered += wanted;
    return static_cast<int>(wanted);
}

void VFileImageSkip(void* user, int n) {
    VFileImageSource& source = SourceOf(user);
    std::int32_t step = 0;
    if (n >= 0)
        step = static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(n), source.size - std::min(source.size, source.delivered)));
    else
        step = -static_cast<std::int32_t>(std::min(static_cast<std::uint32_t>(-static_cast<std::int64_t>(n)), source.delivered));
    if (step == 0) return;
    if (!kvVFile_Seek(source.handle, step, 0)) {
        source.delivered = source.size;
        return;
    }
    source.delivered = static_cast<std::uint32_t>(static_cast<std::int64_t>(source.delivered) + step);
}

int VFileImageEof(void* user) {
    VFileImageSource& source = SourceOf(user);
    if (source.handle == nullptr || !source.handle->file) return 1;
    if (source.delivered >= source.size) return 1;
    Kv::VFile& file = *source.handle->file;
    return file.eof() || file.fail() ? 1 : 0;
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
