// The offline client's demo recorder. For now it only keeps the file it was made for:
// nothing is recorded and no file is written.
#pragma once

#include <string>

struct HOSTCONTEXT;

class BASEDEMOREC {
public:
    // A null name is kept as an empty one.
    BASEDEMOREC(HOSTCONTEXT* context, const char* fileName);

    HOSTCONTEXT* GetContext() const { return context; }
    const std::string& GetFileName() const { return fileName; }

private:
    HOSTCONTEXT* context;
    std::string fileName;
};
