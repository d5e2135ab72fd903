// Compiles a parsed world source into the bytes of a version 17 world file: a tree
// split on the boxes' own planes, solid leaves bounded by their box's planes, empty
// leaves holding the faces that look into them, one cluster per empty leaf that lies
// in an area, lightmaps and vertex colours from the source's lights, the area
// portals, the models' motions and the curved patches. The same source always gives
// the same bytes.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/mkworld/worldsource.h"

namespace worldcompiler {

class CompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws CompileError when the source cannot make a loadable world (a face too
// large for one lightmap, an entity block over 2 GB, a model without brushes...).
std::string CompileWorld(const worldsource::Source& source);

}  // namespace worldcompiler
