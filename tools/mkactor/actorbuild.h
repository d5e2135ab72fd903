// Turns a read actor source into the bytes of its actor file, through the actor writer
// (and so through the client's own container, bitmap and motion writers).
#pragma once

#include <stdexcept>
#include <string>

#include "tools/mkactor/actorsource.h"

namespace actorbuild {

class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the source as it stands; each file it writes is that of ForOutput.
// Throws BuildError naming the source when the client would refuse or misdraw the result.
std::string ActorFileBytes(const actorsource::Source& Source, const std::string& Name);

}  // namespace actorbuild
