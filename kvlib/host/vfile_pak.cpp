#include "host/vfile_pak.h"

#include <cstdio>
#include <string>

#include "base/paths.h"
#include "host/vfile_dos.h"

namespace {

// Each route gets the name as the caller gave it and in its normalised form.
using Route = std::unique_ptr<Kv::VFile> (*)(std::string_view name, const std::string& normalised);

std::unique_ptr<Kv::VFile> LooseFile(std::string_view name, const std::string&) {
    return OpenDiskFile(name, VFileAccess::Read);
}

// Tried in order; the first that opens wins. The packed forms come after the loose file.
constexpr Route kRoutes[] = {LooseFile};

}  // namespace

std::unique_ptr<Kv::VFile> OpenFileOrPak(std::string_view name) {
    const std::string normalised = NormalizePath(name, false);
    for (Route route : kRoutes)
        if (std::unique_ptr<Kv::VFile> file = route(name, normalised)) return file;
    std::fprintf(stderr, "did not find file %.*s\n", static_cast<int>(name.size()), name.data());
    return nullptr;
}
