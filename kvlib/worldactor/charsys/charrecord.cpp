// The character record's chunks and the offline dump.
#include "worldactor/charsys/fullcharsystem.h"

std::int32_t FULLCHARSYSTEM::ReadCharacterRecord(const std::uint8_t*, std::int32_t) { return 0; }
std::int32_t FULLCHARSYSTEM::WriteCharacterRecord(std::uint8_t*, std::int32_t) { return -1; }
bool FULLCHARSYSTEM::ReadDump() { return false; }
bool FULLCHARSYSTEM::WriteDump() { return false; }
std::string FULLCHARSYSTEM::DumpPath() { return charsys::DumpFileName; }
