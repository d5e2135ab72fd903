// The object layer under the music graph: per-thread set-up, the class and interface
// identifiers, and the creation of objects by class.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dshow/dshow_local.h"
#include "platform/dsound/dsound_local.h"

// Sets up threads for the object layer and creates the music graph's objects by class.
// CoInitialize and CoUninitialize keep a count for each thread, and CoCreateInstance refuses a
// thread whose count is zero. It then picks a New function by class identifier, asks the new
// object for the wanted interface and gives up its own reference, leaving the caller with the one
// the query took. Identifiers are compared by value through this operator, so a copy matches as
// well as the original constant.
bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

const CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const CLSID CLSID_AsyncReader = {0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const CLSID CLSID_MPEG1Splitter = {0x336475D0, 0x942A, 0x11CE, {0xA8, 0x70, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};
const CLSID CLSID_DMOWrapperFilter = {0x94297043, 0xBD82, 0x4DFD, {0xB0, 0xDE, 0x81, 0x77, 0x73, 0x9C, 0x6D, 0x20}};
const CLSID CLSID_DSoundRender = {0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
// Not a class CoCreateInstance can make: it is passed to the wrapper's Init, and asking for it
// directly answers REGDB_E_CLASSNOTREG.
const CLSID CLSID_MP3DecMediaObject = {0xBBEEA841, 0x0A63, 0x4F52, {0xA7, 0xAB, 0xA9, 0xB3, 0xA8, 0x4E, 0xD3, 0x8A}};
const GUID DMOCATEGORY_AUDIO_DECODER = {0x57F2DB8B, 0xE6BB, 0x4513, {0x9D, 0x43, 0xDC, 0xD2, 0xA6, 0x59, 0x31, 0x25}};

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const IID IID_IBasicAudio = {0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IFileSourceFilter = {0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IDMOWrapperFilter = {0x52D6F586, 0x9F0F, 0x4824, {0x8F, 0xC8, 0xE3, 0x2C, 0xA0, 0x49, 0x30, 0xC2}};
const IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const IID IID_IEnumFilters = {0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

namespace platform::dshow {

// Raised by the Filter constructor and lowered by its destructor, so a filter still held by a
// stray reference shows up here.
std::atomic<int> g_liveObjects{0};
std::atomic<int> g_liveDecoders{0};

void Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Cuts a long message to 511 characters and the terminator, so a long file name cannot overrun
    // the buffer.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "music: %s\n", line);
}

namespace {

// Set-up calls not yet matched by CoUninitialize on this thread.
thread_local int t_initialised = 0;

}  // namespace

}  // namespace platform::dshow

HRESULT CoInitialize(LPVOID reserved) {
    if (reserved != nullptr) return E_INVALIDARG;
    // The old count decides the answer: the first call sees 0, answers S_OK and leaves 1; the
    // second sees 1, answers S_FALSE and leaves 2. Both need a matching CoUninitialize.
    return platform::dshow::t_initialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    // An unmatched call is ignored. A count of -1 would pass the zero test in CoCreateInstance and
    // make the next CoInitialize answer S_FALSE.
    if (platform::dshow::t_initialised > 0) --platform::dshow::t_initialised;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID interfaceId, LPVOID* object) {
    using namespace platform::dshow;
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (t_initialised == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // Other context bits may be set too, as long as the in-process one is among them.
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    IUnknown* created = nullptr;
    if (classId == CLSID_FilterGraph) {
        // Any answer but S_OK ends the creation here, with the caller's pointer already null.
        if (const HRESULT refused = platform::dsound::TakeFault(platform::testing::SoundCall::CreateFilterGraph);
            refused != S_OK)
            return refused;
        created = NewFilterGraph();
    } else if (classId == CLSID_AsyncReader) {
        created = NewReader();
    } else if (classId == CLSID_MPEG1Splitter) {
        created = NewSplitter();
    } else if (classId == CLSID_DMOWrapperFilter) {
        created = NewWrapper();
    } else if (classId == CLSID_DSoundRender) {
        created = NewRenderer();
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    // The query must come before the release, or the object could be gone before the caller holds
    // a reference. If the query fails, its error is returned and the release still gives up the
    // creation reference.
    const HRESULT result = created->QueryInterface(interfaceId, object);
    created->Release();  // the query's reference is the caller's
    return result;
}
