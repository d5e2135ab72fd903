/*
 * Supplies what the loader templates share: the module's log level, the record written before a
 * failed load rethrows, and the path each reader opens.
 */
#include "definitions/defload.h"

#include "host/logrecord.h"

namespace Def {

namespace Detail {

const std::int32_t* DefinitionsLogLevel() {
    // Registered once, on the first call; later calls return the same pointer.
    static const std::int32_t* const level = RegisterLogLevel("loglevel.definitions");
    return level;
}

void LogLoadFailure(const CSV::CSVException& error, std::string_view file) {
    LogRecord(3, DefinitionsLogLevel()) << error << " in definition[" << file << "]";
}

}  // namespace Detail

// The path is relative, so it resolves against the process's current directory.
std::string DefinitionPath(std::string_view file) { return "definitions\\" + std::string(file); }

}  // namespace Def
