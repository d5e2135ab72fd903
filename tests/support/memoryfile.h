// A growable engine file in memory, for tests that look at the bytes a writer puts out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/kvstream.h"
#include "host/vfile.h"

namespace testfiles {

// A growable file in memory that takes writes.
struct VectorFile : Kv::VFile {
    VectorFile() { rdbuf(&buffer); }
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return ""; }
    Kv::VectorStreamBuf buffer;
    VFileProperties properties;
};

// What write puts into a memory file; ok receives its answer.
inline std::string Written(const std::function<bool(kvVFile*)>& write, bool* ok = nullptr) {
    auto* out = new VectorFile;
    kvVFile* file = kvVFile_FromStream(out);
    const bool answer = write(file);
    if (ok) *ok = answer;
    std::string bytes(out->buffer.begin(), out->buffer.end());
    kvVFile_Close(file);
    return bytes;
}

}  // namespace testfiles
