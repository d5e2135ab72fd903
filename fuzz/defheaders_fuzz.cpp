// A definition file through the header writer: it is refused with a message, or
// rewritten to the new header with every row's cell count, and rewriting the
// result again changes nothing.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "tools/mkdefs/defheaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Def::CSV::ColumnType;
    const defheaders::TableHeader table{"Fuzz.csv",
                                        {{"EntryId", ColumnType::Int},
                                         {"Enabled", ColumnType::Bool},
                                         {"Name", ColumnType::String},
                                         {"Kind", ColumnType::Enum},
                                         {"Weight", ColumnType::Float},
                                         {"ItemIds", ColumnType::IntList},
                                         {"Position", ColumnType::Vec3}}};
    const std::string text(fuzz::Bytes(data, size));
    std::string rewritten;
    try {
        rewritten = defheaders::Rewrite(table, text);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("Fuzz.csv:", 0) == 0);
        return 0;
    }
    const auto lines = defheaders::SplitLines(rewritten);
    FUZZ_CHECK(!lines.empty() && lines[0] == defheaders::HeaderLine(table));
    for (const auto& line : lines) FUZZ_CHECK(defheaders::SplitCells(line).size() == table.columns.size());
    FUZZ_CHECK(defheaders::Rewrite(table, rewritten) == rewritten);
    return 0;
}
