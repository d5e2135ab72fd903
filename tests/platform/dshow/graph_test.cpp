// The object layer and the graph's rules: set-up per thread, classes and interfaces,
// reference counts, and the connections and files a graph refuses.
#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/dshow/musictest.h"

namespace pt = platform::testing;
using namespace musictest;

namespace {

// The classes CoCreateInstance is expected to make. The MP3 decoder's class has no place here,
// because only the wrapper's Init accepts it.
const CLSID kClasses[] = {CLSID_FilterGraph, CLSID_AsyncReader, CLSID_MPEG1Splitter, CLSID_DMOWrapperFilter,
                          CLSID_DSoundRender};

// Runs on threads of its own and without the MusicTest fixture, whose SetUp would already have
// called CoInitialize on the main thread. The set-up depth on the outer thread goes 0, 1, 2, 1, 0,
// and creation has to work exactly while it is above 0.
TEST(MusicObjects, EachThreadSetsUpAndEndsOnItsOwn) {
    std::thread([] {
        // Starts as a non-null dummy address, so that the null check below proves the refused call
        // cleared it.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        // S_FALSE is still a success and still counts, so these two calls need two CoUninitialize
        // calls to match them.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // Another thread is not set up by this one.
        std::thread([] {
            IUnknown* other = nullptr;
            EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(&other)),
                      CO_E_NOTINITIALIZED);
        }).join();
        CoUninitialize();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  S_OK)
            << "one set-up is still unmatched";
        // Given back while the thread is still set up, since the next line ends the last matched
        // set-up.
        object->Release();
        CoUninitialize();
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        CoUninitialize();  // one too many does no harm
    }).join();
    // Read after the join, when both threads have finished, so an object left behind by either
    // would show here.
    EXPECT_EQ(pt::LiveMusicObjects(), 0);
}

// Adds nothing to MusicTest; it gives these tests a suite name of their own along with the set-up,
// the working folder and the graph g.
class MusicGraphRules : public MusicTest {};

TEST_F(MusicGraphRules, UnknownClassesAndInterfacesAreRefused) {
    void* object = reinterpret_cast<void*>(1);
    const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // The decoder is not a class of its own: only the wrapper holds it.
    EXPECT_EQ(CoCreateInstance(CLSID_MP3DecMediaObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // The class exists, but the interface belongs to pins, so here it is the query that fails and
    // not the lookup of the class.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IPin, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaControl, &object),
              E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, nullptr),
              E_POINTER);
    // A made-up address that must not be called through: a non-null outer object asks for
    // aggregation, and that alone has to be refused.
    auto* outer = reinterpret_cast<IUnknown*>(8);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(pt::LiveMusicObjects(), 0) << "a refused query frees what it made";
}

TEST_F(MusicGraphRules, EveryClassCountsItsReferences) {
    for (const CLSID& id : kClasses) {
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_EQ(pt::LiveMusicObjects(), 1);
        // The count for one object runs: creation 1, AddRef 2, the query for IUnknown 3, and then
        // the three Release calls return 2, 1 and 0.
        EXPECT_EQ(object->AddRef(), 2u);
        // Every interface of one object hands out the same identity.
        IUnknown* again = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(again, object);
        EXPECT_EQ(again->Release(), 2u);
        EXPECT_EQ(object->Release(), 1u);
        void* none = reinterpret_cast<void*>(1);
        // A refused query must not add a reference, or the last Release below would return 1 and
        // not 0.
        EXPECT_EQ(object->QueryInterface(IID_IEnumPins, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_EQ(object->Release(), 0u);
        EXPECT_EQ(pt::LiveMusicObjects(), 0);
    }
}

TEST_F(MusicGraphRules, TheGraphAnswersForItsControlSeekingAndVolume) {
    ASSERT_NO_FATAL_FAILURE(MakeGraph(g));
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // The control and audio pointers have different types, so only their IUnknown pointers can
    // show that one object stands behind both.
    ASSERT_EQ(g.control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(g.audio->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a, b);
    IFilterGraph* plain = nullptr;
    ASSERT_EQ(g.seeking->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&plain)), S_OK);
    plain->Release();
    a->Release();
    b->Release();
    // Nothing loaded: positions are 0, there is nothing to run or turn down.
    LONGLONG current = -1, stop = -1, duration = -1;
    EXPECT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(duration, 0);
    // Even a seek to the position just reported is refused while no file is connected. Stop
    // succeeds all the same, so a client can stop the graph without knowing whether anything was
    // built.
    EXPECT_EQ(SeekTo(0), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.control->Stop(), S_OK);
    // The value lies inside the range put_Volume takes, -10000 to 0, so the refusal comes from the
    // missing renderer.
    EXPECT_EQ(g.audio->put_Volume(-693), E_NOTIMPL);
    // Not one of the filter states, so the check below shows that GetState wrote the answer.
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(MusicGraphRules, ReaderLoadsOnlyFilesInsideTheInstallation) {
    Write("music/tone.mp3", ToneMp3(22050, 1, 0.2, 32));
    testfiles::TempFolder outside;
    testfiles::WriteFile(outside / "tone.mp3", ToneMp3(22050, 1, 0.2, 32));
    // The working folder is folder_, so this path climbs out of it and back down into the other
    // temporary folder. The file there exists, so the refusal is about where it lies.
    const std::string escape = "..\\" + outside.path().filename().string() + "\\tone.mp3";
    struct Case {
        std::string path;
        HRESULT result;
    };
    // Three groups: paths that reach a file inside the folder load, paths inside it without a file
    // are not found, and paths that are absolute, climb out or are empty count as bad arguments.
    const Case cases[] = {
        {"music\\tone.mp3", S_OK},
        {".\\MUSIC\\Tone.MP3", S_OK},  // names are found without regard to case
        {"music/tone.mp3", S_OK},
        {"music\\missing.mp3", VFW_E_NOT_FOUND},
        {"music", VFW_E_NOT_FOUND},  // a folder
        {escape, E_INVALIDARG},
        {(outside / "tone.mp3").string(), E_INVALIDARG},
        {"c:\\music\\tone.mp3", E_INVALIDARG},
        {"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case needs a fresh reader, because one that has loaded a file refuses a second
        // Load.
        IBaseFilter* reader = Create(CLSID_AsyncReader);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(LoadReader(reader, c.path), c.result);
        reader->Release();
    }
    IBaseFilter* reader = Create(CLSID_AsyncReader);
    IFileSourceFilter* source = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source)), S_OK);
    // The null name leaves the reader empty, which is why the Load after it still succeeds.
    EXPECT_EQ(source->Load(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(source->Load(u"music\\tone.mp3", nullptr), S_OK);
    EXPECT_EQ(source->Load(u"music\\tone.mp3", nullptr), E_UNEXPECTED) << "a reader holds one file";
    source->Release();
    reader->Release();
}

TEST_F(MusicGraphRules, FilesThatAreNotMpegAudioFailAtTheSplitter) {
    soundwriter::PcmFormat pcm;
    const std::string wav = soundwriter::EncodeWav(pcm, std::string(4000, '\x10'));
    const std::string mp3 = ToneMp3(22050, 1, 0.2, 32);
    // A frame header with nothing after it, and a file cut inside its first frame.
    const struct {
        const char* name;
        // Strings holding zero bytes are built with an explicit length, because a plain literal
        // would end at its first zero. An ID3 size keeps 7 bits in each byte, so 7F 7F 7F 7F
        // announces 268435455 bytes, far more than follow, while 00 00 00 04 in the tagged file
        // announces just the 4 zero bytes added there.
        std::string bytes;
    } cases[] = {
        {"text.mp3", "This is not music at all.\r\n"},
        {"wave.mp3", wav},
        {"empty.mp3", ""},
        {"header.mp3", std::string("\xFF\xFB\x90\x64", 4)},
        {"riffwrapped.mp3", "RIFF" + mp3},
        {"junk.mp3", std::string(100, '\x55') + mp3},
        {"badtag.mp3", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10) + mp3},  // a tag past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(std::string("music/") + c.name, c.bytes);
        // Each case gets a graph of its own and leaves the fixture's g unused for the tagged file.
        // Graph has no destructor, so ReleaseAll at the end of the loop body has to free it.
        Graph bad;
        ASSERT_NO_FATAL_FAILURE(MakeGraph(bad));
        bad.reader = Create(CLSID_AsyncReader);
        // Load succeeds whatever the bytes are, even for the empty file. The content is judged
        // only when the splitter is connected.
        ASSERT_EQ(LoadReader(bad.reader, std::string("music\\") + c.name), S_OK);
        bad.splitter = Create(CLSID_MPEG1Splitter);
        ASSERT_EQ(bad.builder->AddFilter(bad.reader, u"Source"), S_OK);
        ASSERT_EQ(bad.builder->AddFilter(bad.splitter, u"Splitter"), S_OK);
        const HRESULT connected = Connect(bad.builder, bad.reader, bad.splitter);
        EXPECT_TRUE(FAILED(connected));
        IPin* in = nullptr;
        ASSERT_EQ(bad.splitter->FindPin(u"Input", &in), S_OK);
        // A failed connection must leave nothing half done: the splitter's input has no peer, the
        // dummy address is replaced by null, and no decoder stays alive.
        IPin* peer = reinterpret_cast<IPin*>(1);
        EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(peer, nullptr);
        in->Release();
        EXPECT_EQ(pt::LiveMusicDecoders(), 0);
        bad.ReleaseAll();
    }
    // An ID3 tag ahead of the frames is fine.
    Write("music/tagged.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x04", 10) + std::string(4, '\0') + mp3);
    // Builds the full chain and runs it, so the tag is shown to be skipped and not merely
    // tolerated at the splitter.
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tagged.mp3"));
    EXPECT_EQ(g.control->Run(), S_OK);
}

TEST_F(MusicGraphRules, OnlyTheChainReaderSplitterDecoderRendererConnects) {
    Write("music/tone.mp3", ToneMp3(22050, 1, 0.2, 32));
    ASSERT_NO_FATAL_FAILURE(MakeGraph(g));
    g.reader = Create(CLSID_AsyncReader);
    g.splitter = Create(CLSID_MPEG1Splitter);
    g.wrapper = Create(CLSID_DMOWrapperFilter);
    g.renderer = Create(CLSID_DSoundRender);
    ASSERT_EQ(LoadReader(g.reader, "music\\tone.mp3"), S_OK);

    // Not in the graph yet.
    EXPECT_EQ(Connect(g.builder, g.reader, g.splitter), VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(g.builder->AddFilter(g.reader, u"Source"), S_OK);
    // One filter can be in the graph only once, even under a new name. A name can be used only
    // once too, but null names do not clash, as the two unnamed filters below show.
    EXPECT_EQ(g.builder->AddFilter(g.reader, u"Again"), E_INVALIDARG);
    EXPECT_EQ(g.builder->AddFilter(g.splitter, u"Source"), VFW_E_DUPLICATE_NAME);
    EXPECT_EQ(g.builder->AddFilter(g.splitter, nullptr), S_OK);
    EXPECT_EQ(g.builder->AddFilter(g.wrapper, nullptr), S_OK);
    EXPECT_EQ(g.builder->AddFilter(g.renderer, u"Renderer"), S_OK);

    // These references are held to the end of the test, through every connect, disconnect and
    // removal, and are released together in the last loop.
    IPin* readerOut = FirstPin(g.reader, PINDIR_OUTPUT);
    IPin* splitterIn = FirstPin(g.splitter, PINDIR_INPUT);
    IPin* splitterOut = FirstPin(g.splitter, PINDIR_OUTPUT);
    IPin* wrapperIn = FirstPin(g.wrapper, PINDIR_INPUT);
    IPin* wrapperOut = FirstPin(g.wrapper, PINDIR_OUTPUT);
    IPin* rendererIn = FirstPin(g.renderer, PINDIR_INPUT);
    ASSERT_TRUE(readerOut && splitterIn && splitterOut && wrapperIn && wrapperOut && rendererIn);
    EXPECT_EQ(FirstPin(g.renderer, PINDIR_OUTPUT), nullptr);
    IPin* none = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(g.renderer->FindPin(u"Output", &none), VFW_E_NOT_FOUND);
    EXPECT_EQ(none, nullptr);

    // Connect takes the output pin first, so swapped arguments are refused before any link is
    // made.
    EXPECT_EQ(g.builder->Connect(splitterIn, readerOut), VFW_E_INVALID_DIRECTION);
    // A wrapper without a decoder gives the same answer to the reader's output here and to the
    // splitter's output below, so the missing Init is reported ahead of any mismatch in the data.
    EXPECT_EQ(g.builder->ConnectDirect(readerOut, wrapperIn, nullptr), VFW_E_WRONG_STATE) << "no decoder yet";
    EXPECT_EQ(g.builder->ConnectDirect(readerOut, rendererIn, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(g.builder->ConnectDirect(splitterOut, wrapperIn, nullptr), VFW_E_WRONG_STATE);
    // Linking reader and splitter is what brings the decoder to life; the live count goes from 0
    // to 1 here, long before the wrapper is connected.
    EXPECT_EQ(g.builder->Connect(readerOut, splitterIn), S_OK);
    EXPECT_EQ(pt::LiveMusicDecoders(), 1);
    EXPECT_EQ(g.builder->Connect(readerOut, splitterIn), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(g.builder->ConnectDirect(splitterOut, rendererIn, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED) << "a renderer on its own";

    IDMOWrapperFilter* dmo = nullptr;
    ASSERT_EQ(g.wrapper->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&dmo)), S_OK);
    // The class and the category must both fit: the first call has a wrong category, the second a
    // wrong class. Neither spoils the wrapper, since the third call still succeeds.
    EXPECT_EQ(dmo->Init(CLSID_MP3DecMediaObject, CLSID_MP3DecMediaObject), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(dmo->Init(CLSID_DSoundRender, DMOCATEGORY_AUDIO_DECODER), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(dmo->Init(CLSID_MP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER), S_OK);
    dmo->Release();
    // The wrapper offers its output only once its own input is connected, so a new chain has to be
    // joined from the reader's end.
    EXPECT_EQ(g.builder->ConnectDirect(wrapperOut, rendererIn, nullptr), VFW_E_NOT_CONNECTED) << "nothing to decode yet";
    EXPECT_EQ(g.builder->ConnectDirect(splitterOut, wrapperIn, nullptr), S_OK);
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED) << "no renderer connected";
    EXPECT_EQ(g.builder->ConnectDirect(wrapperOut, rendererIn, nullptr), S_OK);
    IPin* peer = nullptr;
    ASSERT_EQ(rendererIn->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, wrapperOut);
    // ConnectedTo hands out a reference of its own, apart from the one held in wrapperOut.
    peer->Release();

    // While it runs the graph keeps its shape.
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_EQ(g.builder->Disconnect(rendererIn), VFW_E_NOT_STOPPED);
    EXPECT_EQ(g.builder->RemoveFilter(g.splitter), VFW_E_NOT_STOPPED);
    ASSERT_EQ(g.control->Stop(), S_OK);

    // Breaking the chain anywhere stops it from running; both ends come apart.
    EXPECT_EQ(g.builder->Disconnect(splitterIn), S_OK);
    EXPECT_EQ(readerOut->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.builder->Disconnect(readerOut), S_FALSE);
    EXPECT_EQ(pt::LiveMusicDecoders(), 0);
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED);
    LONGLONG stop = -1;
    EXPECT_EQ(g.seeking->GetStopPosition(&stop), S_OK);
    EXPECT_EQ(stop, 0);
    // The links after the splitter outlived the break, so rejoining this one alone is enough for
    // Run to succeed.
    EXPECT_EQ(g.builder->Connect(readerOut, splitterIn), S_OK);
    EXPECT_EQ(g.control->Run(), S_OK);
    ASSERT_EQ(g.control->Stop(), S_OK);
    // Removing a filter from the middle breaks the links on both its sides, which the renderer's
    // input and the splitter's output confirm below.
    EXPECT_EQ(g.builder->RemoveFilter(g.wrapper), S_OK);
    EXPECT_EQ(g.builder->RemoveFilter(g.wrapper), VFW_E_NOT_FOUND);
    EXPECT_EQ(rendererIn->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(splitterOut->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.control->Run(), VFW_E_NOT_CONNECTED);

    for (IPin* pin : {readerOut, splitterIn, splitterOut, wrapperIn, wrapperOut, rendererIn}) pin->Release();
}

TEST_F(MusicGraphRules, EnumeratorsHandOutReferencesAndSurviveRemoval) {
    Write("music/tone.mp3", ToneMp3(22050, 1, 0.2, 32));
    ASSERT_NO_FATAL_FAILURE(Build(g, "music\\tone.mp3"));
    IEnumFilters* filters = nullptr;
    ASSERT_EQ(g.builder->EnumFilters(&filters), S_OK);
    IBaseFilter* got[8] = {};
    ULONG fetched = 0;
    // Asking for 8 when 4 are there fills 4 and returns S_FALSE, which here means fewer than asked
    // and not that nothing came. They come in the order Build added them.
    EXPECT_EQ(filters->Next(8, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 4u);
    EXPECT_EQ(got[0], g.reader);
    EXPECT_EQ(got[3], g.renderer);
    // Every pointer Next hands out carries a reference that the caller must release.
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
    EXPECT_EQ(filters->Reset(), S_OK);
    // Emptied as the client empties it: one at a time, removed and released.
    IBaseFilter* filter = nullptr;
    int removed = 0;
    // Each removal changes the graph under the enumerator, which must neither skip a filter nor
    // stop early: all four have to come out. The null count is allowed because only one item is
    // asked for.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        EXPECT_EQ(g.builder->RemoveFilter(filter), S_OK);
        filter->Release();
        ++removed;
    }
    EXPECT_EQ(removed, 4);
    filters->Release();
    ASSERT_EQ(g.builder->EnumFilters(&filters), S_OK);
    EXPECT_EQ(filters->Next(1, &filter, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // With more than one item asked for, the caller could not tell how many came, so the count
    // pointer is required.
    EXPECT_EQ(filters->Next(2, got, nullptr), E_POINTER);
    filters->Release();
    // The client's own references still hold the filters.
    IEnumPins* pins = nullptr;
    ASSERT_EQ(g.wrapper->EnumPins(&pins), S_OK);
    // The test gives up its own reference, so the wrapper now lives through the enumerator and
    // then through the pin. The member is set to null so that TearDown does not release it again.
    g.wrapper->Release();
    g.wrapper = nullptr;
    IPin* pin = nullptr;
    ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
    // Starts as the opposite of the expected answer, so the check cannot pass unless
    // QueryDirection writes it.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(pin->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    pins->Release();
    EXPECT_GT(pt::LiveMusicObjects(), 0);
    pin->Release();  // the last reference to the wrapper
}

}  // namespace
