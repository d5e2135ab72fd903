/*
 * Returns the message built by the constructor, valid while the exception lives.
 */
#include "definitions/csvexception.h"

namespace Def::CSV {

CSVException::~CSVException() = default;

const char* CSVException::what() const noexcept { return text.c_str(); }

}  // namespace Def::CSV
