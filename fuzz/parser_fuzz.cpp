// The text parser reading a file through the file system, includes and all. The
// input holds up to three files, cut at "\n%%\n": "main.txt", "a.txt" and
// "sub\b.txt", so that includes (nested, circular, missing) have something to find.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "host/parser.h"

namespace {

const char* const kFiles[] = {"main.txt", "a.txt", "sub/b.txt"};

// Every chain is walked whole: a token's kind decides which value it holds.
void Walk(const TOKEN* token) {
    std::size_t count = 0;
    for (; token; token = token->next) {
        if (token->kind == TokenKind::Text) FUZZ_CHECK(token->value.text != nullptr);
        FUZZ_CHECK(token->kind != TokenKind::Reference);  // only the command parser makes these
        ++count;
    }
    (void)count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 3);
    for (std::size_t i = 0; i < 3; ++i) {
        if (i < parts.size())
            fuzz::WriteFile(kFiles[i], parts[i]);
        else
            fuzz::RemoveFile(kFiles[i]);
    }
    // The separators of the resource index files, which use every token kind.
    for (const char* separators : {"\n\r []\",;", "\n\r \""}) {
        PARSER parser;
        parser.AddKeyword("bind", 1, 1);
        parser.AddKeyword("TEXTURE", 2, 0);
        try {
            TOKEN* chain = parser.ParseFile("main.txt", separators);
            Walk(chain);
            if (chain) chain->DeleteChain();
        } catch (const EXCEPTION&) {
            // a missing file or a broken include line: the reader's way to refuse
        }
    }
    return 0;
}
