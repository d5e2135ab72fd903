// The checkout and the build folder of the build that made the test executable, for
// tests that run the built programs or read the sample data. They live in one generated
// file so that no other test object depends on where the checkout is.
#pragma once

#include <string>

namespace testfiles {

std::string SourceDir();
std::string BinaryDir();

}  // namespace testfiles
