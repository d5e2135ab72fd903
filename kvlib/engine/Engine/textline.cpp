/*
 * Reads one line of text at a time into a fixed buffer, giving a last line without a line feed the
 * same ending as the others.
 */
#include "engine/Engine/textline.h"

#include <cstring>
#include <string>

#include "engine/Engine/kverrorlog.h"
#include "host/vfile.h"

int kvVFile_ReadLine(kvVFile* File, char* Buffer, std::int32_t BufferSize) {
    if (!Buffer || BufferSize < 1) {
        kvErrorLog_Record(-1, "kvlib/engine/Engine/textline", "RELEASE", __LINE__, "kvVFile_ReadLine: no buffer",
                          nullptr);
        return 0;
    }
    if (!File || !File->file || !File->file->good()) return 0;

    // The whole line is consumed even when the buffer keeps only its start.
    std::string line;
    if (!std::getline(*File->file, line)) return 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.push_back('\n');

    const auto size = static_cast<std::size_t>(BufferSize);
    // strncpy adds no terminator when the text fills the buffer: with size 4, "abcd" leaves "abc"
    // and the zero written below.
    std::strncpy(Buffer, line.c_str(), size);
    Buffer[size - 1] = '\0';
    return 1;
}
