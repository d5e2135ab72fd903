/*
 * Stores texts as sets of variants and hands out one at random per request. AddFile and AddText
 * copy the strings into a buffer owned by the entry, so there is no later loading step. GetRef and
 * Peek share Get, which looks in this manager first, then passes a missing text to the English
 * manager, and ends with index 0 of the section or NoText.
 */
#include "definitions/textrscmgr.h"

#include <cstring>

#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "platform/crt/crt.h"

namespace {

constexpr WORD TextRscMgrBases[] = {0, 5000, 20000, 25000, 30000, 35000, 40000, 45000, 50000, 55000, 60000};
constexpr int TextRscMgrBuckets = 128;

// The draw is made even for a single variant, so each text served advances the shared rand()
// sequence. With 3 variants a draw of 7 gives 7 % 3 = 1, the second one.
const char* TextRscMgrPick(const RSCENTRY* entry) {
    if (entry->variants.empty()) return nullptr;
    const auto count = entry->variants.size();
    return entry->variants[static_cast<std::size_t>(crt::rand()) % count];
}

}  // namespace

TEXTRSCMGR::TEXTRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context, TextRscMgrBases, SectionCount, TextRscMgrBuckets) {}

TEXTRSCMGR::~TEXTRSCMGR() { FreeAll(); }

WORD TEXTRSCMGR::AddFileAuto(const char* name, WORD section) { return AddFile(name, AutoIndex, section); }

// Here name is the text itself, not a path; null becomes an empty text, which still counts as
// found.
WORD TEXTRSCMGR::AddFile(const char* name, WORD index, WORD section) {
    const char* texts[] = {name ? name : ""};
    return AddText(1, texts, index, section);
}

WORD TEXTRSCMGR::AddText(int count, const char* const* texts, WORD index, WORD section) {
    auto entry = NewEntry(nullptr, index, section);
    if (!texts || count < 0) count = 0;
    std::size_t size = 0;
    for (int i = 0; i < count; ++i) size += std::strlen(texts[i] ? texts[i] : "") + 1;
    // The variants point into this one buffer, so it must live as long as they do. The texts "a",
    // null and "bc" need 2 + 1 + 3 = 6 bytes and start at offsets 0, 2 and 3. With no texts one
    // byte is allocated and the variants stay empty, which Get treats as a missing text.
    entry->textBuffer = std::make_unique<char[]>(size ? size : 1);
    char* at = entry->textBuffer.get();
    for (int i = 0; i < count; ++i) {
        const char* text = texts[i] ? texts[i] : "";
        const std::size_t length = std::strlen(text) + 1;
        std::memcpy(at, text, length);
        entry->variants.push_back(at);
        at += length;
    }
    entry->param = count;
    entry->resource = entry->textBuffer.get();
    entry->loaded = true;
    return AddEntry(std::move(entry));
}

bool TEXTRSCMGR::ParseTextFile(const char* path, const char* fallback, int kind) {
    if (kind > RscKind::Texts) return false;
    return ReadTextIndex(nullptr, path, fallback, kind, this);
}

void TEXTRSCMGR::SetWorld(kvWorld*) {}

bool TEXTRSCMGR::ReleaseRef(WORD index, WORD section) {
    if (!EffectsOn()) {
        index = 0;
        section = 1;
    }
    // Texts stay loaded: only the count moves.
    RSCENTRY* entry = Find(index, section);
    if (!entry) return false;
    --entry->refCount;
    return true;
}

TEXTRSCMGR* TEXTRSCMGR::English() const {
    TEXTRSCMGR* english = context ? context->englishTexts : nullptr;
    return english == this ? nullptr : english;
}

void* TEXTRSCMGR::GetRef(WORD index, WORD section) { return Get(index, section, true); }

void* TEXTRSCMGR::Peek(WORD index, WORD section) { return Get(index, section, false); }

void* TEXTRSCMGR::Get(WORD index, WORD section, bool count) {
    RSCENTRY* entry = Find(index, section);
    if (entry && !entry->variants.empty()) {
        if (count) ++entry->refCount;
        return const_cast<char*>(TextRscMgrPick(entry));
    }
    // Handing over is final: the English manager answers with its own index 0 or NoText if it
    // lacks the text too. The lines below therefore run only when this manager is last itself or
    // no English manager marked last exists.
    if (!lastInChain) {
        // The English manager is marked last, so the chain ends there.
        if (TEXTRSCMGR* english = English(); english && english->IsLastInChain())
            return count ? english->GetRef(index, section) : english->Peek(index, section);
    }
    if (count)
        LogMessage("@WTEXTRSCMGR: Get Const Ref Failed : Index not found I:%i S:%i", index, section);
    else
        LogMessage("@WTEXTRSCMGR: Get Ref Failed : Index not found I:%i S:%i", index, section);
    const RSCENTRY* fallback = Find(0, section);
    if (fallback && !fallback->variants.empty()) return const_cast<char*>(TextRscMgrPick(fallback));
    // The cast only fits the void* result; NoText is a string literal and must not be written to.
    return const_cast<char*>(NoText);
}
