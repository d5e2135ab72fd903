// Reading by name with the fallback to packed data: the loose file under the
// search folders and the base folder comes first.
#pragma once

#include <memory>
#include <string_view>

#include "host/vfile.h"

// The file opened for reading under name, or null (with one line on standard
// error) when nothing answers.
std::unique_ptr<Kv::VFile> OpenFileOrPak(std::string_view name);
