// A definitions folder where every table the database reads is its header line only,
// so a test writes just the tables it is about.
#pragma once

#include <filesystem>
#include <string>
#include <tuple>

#include "definitions/masterlist.h"
#include "tests/support/tempfolder.h"

namespace testfiles {

inline void WriteHeaderOnlyDefinitions(const std::filesystem::path& definitions) {
    std::apply(
        [&](const auto&... slot) {
            auto write = [&](const auto& s) {
                if (std::decay_t<decltype(s)>::kind != Def::TableKind::NeverRead)
                    WriteFile(definitions / std::string(s.file), "EntryId,Enabled\n");
            };
            (write(slot), ...);
        },
        Def::kMasterList);
}

}  // namespace testfiles
