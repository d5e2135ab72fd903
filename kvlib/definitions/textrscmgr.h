// What the text index reader hands text entries to.
#pragma once

#include "definitions/baseresourcemgr.h"
#include "platform/win32/types.h"

class TEXTRSCMGR : public BASERESOURCEMGR {
public:
    // The count variants of one entry; the texts stay the caller's.
    virtual void AddTexts(int count, const char* const* texts, WORD index, WORD bank) = 0;
};
