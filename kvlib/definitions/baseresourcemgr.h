// What the index-file reader hands resource entries to. The full managers
// (loading, reference counts, idle unloading) derive from this and keep their
// own copies of what they are given.
#pragma once

#include "base/object.h"
#include "platform/win32/types.h"

class BASERESOURCEMGR : public ERRORCLASS {
public:
    // Number of floats in a parameter block; 99998.0 marks a value not given.
    static constexpr int ParamCount = 10;
    static constexpr float ParamNotGiven = 99998.0f;

    // One index-file entry each. Names and the parameter block (ParamCount floats,
    // count of them given) stay the caller's: copy what is kept.
    virtual void AddTwoNamesParams(const char* name1, const char* name2, int count, const float* params,
                                   WORD index, WORD bank) = 0;
    virtual void AddNameParams(const char* name1, int count, const float* params, WORD index, WORD bank) = 0;
    virtual void AddTwoNames(const char* name1, const char* name2, WORD index, WORD bank) = 0;
    virtual void AddName(const char* name1, WORD index, WORD bank) = 0;
};
