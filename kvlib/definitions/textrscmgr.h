// Texts by (index, section) from a text file of the language directory. Texts are
// never unloaded and come in variants, one picked with the runtime's rand() on every
// request; a text missing here is asked of the English manager, the last in the chain.
#pragma once

#include "definitions/baseresourcemgr.h"

class TEXTRSCMGR : public BASERESOURCEMGR {
public:
    // The sections, in the index files' order; "LUA" has a base of its own above the others.
    static constexpr int SectionCount = 11;
    static constexpr WORD SectionLua = 10;
    static constexpr int MaxVariants = 200;
    static constexpr const char* NoText = "no text";

    explicit TEXTRSCMGR(HOSTCONTEXT* context);
    ~TEXTRSCMGR() override;

    WORD AddFileAuto(const char* name, WORD section) override;
    using BASERESOURCEMGR::AddFileAuto;
    WORD AddFile(const char* name, WORD index, WORD section) override;  // one variant
    using BASERESOURCEMGR::AddFile;
    // Copies the count texts into one buffer; throws EXCEPTION for a duplicate key.
    virtual WORD AddText(int count, const char* const* texts, WORD index, WORD section);
    virtual void SetLastInChain() { lastInChain = true; }
    bool IsLastInChain() const { return lastInChain; }
    // Reads the text file at path, or at fallback when path cannot be read. False for a
    // kind above 3; syntax errors throw EXCEPTION.
    virtual bool ParseTextFile(const char* path, const char* fallback, int kind);

    void SetWorld(kvWorld* world) override;
    bool ReleaseRef(WORD index, WORD section) override;
    // A zero-terminated variant (const char*); never null. GetRef also counts a reference.
    void* GetRef(WORD index, WORD section) override;
    void* Peek(WORD index, WORD section) override;
    const char* GetText(WORD index, WORD section) { return static_cast<const char*>(Peek(index, section)); }

private:
    void* Get(WORD index, WORD section, bool count);
    TEXTRSCMGR* English() const;

    bool lastInChain = false;
};
