// A definitions folder where every table the database reads is its header line only,
// so a test writes just the tables it is about.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/masterlist.h"
#include "tests/support/buildpaths.h"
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

// A table with every column of the sample's file (its header line) and the rows given,
// each row naming only the cells it cares about; the others are neutral: Enabled 1,
// vectors "0,0,0", texts "w", empty id lists and paths, 0 elsewhere.
using DefinitionRow = std::map<std::string, std::string>;
inline std::string DefinitionRows(const char* file, const std::vector<DefinitionRow>& rows) {
    static const std::set<std::string> vectors{"FpsPos", "AttachmentPosition", "AttachmentAngle", "AttachmentDelta",
                                               "SkyStartRotation"};
    static const std::set<std::string> texts{"Name", "FireEffect", "ShortName"};
    const std::string sample = ReadFile(SourceDir() + "/data/definitions/" + file);
    const std::string header = sample.substr(0, sample.find('\n'));
    std::vector<std::string> columns;
    for (std::size_t at = 0;;) {
        const std::size_t comma = header.find(',', at);
        columns.push_back(header.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    std::string text = header + "\n";
    for (const DefinitionRow& row : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& column = columns[i];
            std::string cell = column == "Enabled"            ? "1"
                               : vectors.count(column)       ? "\"0,0,0\""
                               : texts.count(column)         ? "w"
                               : column == "AmmoIds"         ? "\"\""
                               : column == "DatPathOverride" ? ""
                                                             : "0";
            if (auto it = row.find(column); it != row.end()) cell = it->second;
            text += (i ? "," : "") + cell;
        }
        text += "\n";
    }
    return text;
}

}  // namespace testfiles
