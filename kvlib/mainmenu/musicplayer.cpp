/*
 * Plays one MP3 stream at a time through a DirectShow filter graph kept in kvSoundSystem. Loading
 * only opens a file as a source filter in its slot; playing empties the graph, builds the decoding
 * chain around that source and runs it. CurrentMusic is the shared state that ties the calls
 * together: it names the source the graph last ran, and stopping, freeing and replaying compare a
 * slot with it. The system must be created before anything is loaded or played, and slots should
 * be freed before it is destroyed, because their filters are COM objects.
 */
#include "mainmenu/musicplayer.h"

#include <cstring>
#include <vector>

#include "host/errorlog.h"
#include "platform/win32/file.h"
#include "platform/win32/shell.h"

namespace {

// Counts the terminating null, so the longest name accepted has 259 characters.
constexpr int kMaxWideName = 260;
constexpr int kMaxEmptyPinResults = 10;
constexpr int kMaxStateQueries = 10;
// Milliseconds for each query; with ten queries a start can hold the caller for about ten seconds.
constexpr LONG kStateTimeout = 1000;

template <class T>
void ReleaseAndNull(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The current stream keeps a reference of its own, so a slot freed while the graph
// could not be stopped leaves nothing dangling.
void SetCurrent(kvSoundSystem* system, IBaseFilter* source) {
    // The new reference is taken before the old one is dropped, so setting the source that is
    // already current cannot destroy it.
    if (source) source->AddRef();
    ReleaseAndNull(system->CurrentMusic);
    system->CurrentMusic = source;
}

bool IsCurrent(const kvSoundSystem* system, const kvSoundMusic* slot) {
    // An empty slot is not current, even while CurrentMusic is null as well.
    return slot->Source && slot->Source == system->CurrentMusic;
}

HRESULT StopGraph(kvSoundSystem* system) {
    if (!system->MediaControl) return E_UNEXPECTED;
    return system->MediaControl->Stop();
}

// The first pin of the direction; the enumeration is given up after a run of empty results.
HRESULT FindPinByDirection(IBaseFilter* filter, PIN_DIRECTION direction, IPin** found) {
    *found = nullptr;
    IEnumPins* pins = nullptr;
    HRESULT hr = filter->EnumPins(&pins);
    if (FAILED(hr)) return hr;
    int empty = 0;
    while (empty < kMaxEmptyPinResults) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        // At the end of the list Next gives S_FALSE with nothing fetched, which FAILED does not
        // catch. Such results are counted, and the tenth ends the search.
        if (FAILED(pins->Next(1, &pin, &fetched)) || fetched == 0 || !pin) {
            ++empty;
            continue;
        }
        PIN_DIRECTION pinDirection;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            *found = pin;
            // The reference that Next added goes to the caller with the pin.
            break;
        }
        pin->Release();
    }
    pins->Release();
    return *found ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT CreateFilter(REFCLSID classId, IBaseFilter** filter) {
    *filter = nullptr;
    return CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Connects the output pin to the input pin; both are released.
HRESULT ConnectPins(IGraphBuilder* graph, IPin* output, IPin* input) {
    // Connect may add filters of its own between the two pins, which is why emptying the graph
    // enumerates it instead of removing a known set.
    const HRESULT hr = graph->Connect(output, input);
    // Both pins are released whether or not the connection succeeded, so callers must not touch
    // them afterwards.
    output->Release();
    input->Release();
    return hr;
}

HRESULT ConnectNamed(IGraphBuilder* graph, IBaseFilter* from, const WCHAR* fromPin, IBaseFilter* to, const WCHAR* toPin) {
    IPin* output = nullptr;
    HRESULT hr = from->FindPin(fromPin, &output);
    if (FAILED(hr)) return hr;
    IPin* input = nullptr;
    hr = to->FindPin(toPin, &input);
    if (FAILED(hr)) {
        output->Release();
        return hr;
    }
    return ConnectPins(graph, output, input);
}

HRESULT ConnectFirst(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    IPin* output = nullptr;
    HRESULT hr = FindPinByDirection(from, PINDIR_OUTPUT, &output);
    if (FAILED(hr)) return hr;
    IPin* input = nullptr;
    hr = FindPinByDirection(to, PINDIR_INPUT, &input);
    if (FAILED(hr)) {
        output->Release();
        return hr;
    }
    return ConnectPins(graph, output, input);
}

// Source → splitter → decoder → renderer. The graph keeps the filters it was given.
HRESULT BuildGraph(IGraphBuilder* graph, IBaseFilter* source) {
    // The graph takes its own reference and the slot keeps its own, so the source outlives its
    // removal from the graph and can be played again. A failure further down leaves a partly
    // filled graph, which the next Play empties.
    HRESULT hr = graph->AddFilter(source, u"Source");
    if (FAILED(hr)) return hr;

    IBaseFilter* splitter = nullptr;
    hr = CreateFilter(CLSID_MPEG1Splitter, &splitter);
    if (FAILED(hr)) return hr;
    hr = graph->AddFilter(splitter, u"Splitter");
    if (SUCCEEDED(hr)) hr = ConnectNamed(graph, source, u"Output", splitter, u"Input");
    if (FAILED(hr)) {
        splitter->Release();
        return hr;
    }

    IBaseFilter* decoder = nullptr;
    hr = CreateFilter(CLSID_DMOWrapperFilter, &decoder);
    if (FAILED(hr)) {
        splitter->Release();
        return hr;
    }
    IDMOWrapperFilter* wrapper = nullptr;
    hr = decoder->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&wrapper));
    if (SUCCEEDED(hr)) {
        // The wrapper has no decoder, and so no pins to connect, until Init names one. This must
        // come before ConnectFirst.
        hr = wrapper->Init(CLSID_MP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER);
        wrapper->Release();
    }
    if (SUCCEEDED(hr)) hr = graph->AddFilter(decoder, u"Decoder");
    if (SUCCEEDED(hr)) hr = ConnectFirst(graph, splitter, decoder);
    splitter->Release();
    if (FAILED(hr)) {
        decoder->Release();
        return hr;
    }

    IBaseFilter* renderer = nullptr;
    hr = CreateFilter(CLSID_DSoundRender, &renderer);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(renderer, u"Renderer");
    if (SUCCEEDED(hr)) hr = ConnectFirst(graph, decoder, renderer);
    decoder->Release();
    // CreateFilter nulls the pointer first, so it is still null here when the renderer could not
    // be made.
    if (renderer) renderer->Release();
    return hr;
}

// Runs the graph and, once it streams, makes the slot's source current at position 0.
HRESULT RunGraph(kvSoundSystem* system, kvSoundMusic* slot) {
    HRESULT hr = system->MediaControl->Run();
    // Still on its way to running: S_FALSE, or the intermediate state itself.
    if (hr == S_FALSE || hr == VFW_S_STATE_INTERMEDIATE) {
        for (int i = 0; i < kMaxStateQueries; ++i) {
            OAFilterState state = State_Stopped;
            hr = system->MediaControl->GetState(kStateTimeout, &state);
            // Any settled state or error ends the wait. If all ten queries are intermediate, hr is
            // still a success code and the track counts as started.
            if (hr != VFW_S_STATE_INTERMEDIATE) break;
        }
    }
    if (FAILED(hr)) return hr;
    // Set only after Run has succeeded, so a track that failed to start is not current and its
    // next Play builds the graph afresh.
    SetCurrent(system, slot->Source);
    LONGLONG start = 0;
    // Replaying the current track skips the rebuild, so this is what takes it back to the
    // beginning.
    system->MediaSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    return hr;
}

}  // namespace

HRESULT MusicPlayer_Create(kvSoundSystem* system) {
    // Everything is cleared before the first call that can fail, so Destroy finds valid or null
    // fields whichever step failed.
    system->GraphBuilder = nullptr;
    system->BasicAudio = nullptr;
    system->MediaControl = nullptr;
    system->MediaSeeking = nullptr;
    system->CurrentMusic = nullptr;
    system->ComInitialized = 0;
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, meaning COM was already initialised on this thread, passes as success and still
    // needs its CoUninitialize. A real failure must not be balanced, so ComInitialized stays 0.
    if (FAILED(hr)) return hr;
    system->ComInitialized = 1;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(&system->GraphBuilder));
    if (SUCCEEDED(hr))
        hr = system->GraphBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&system->BasicAudio));
    if (SUCCEEDED(hr))
        hr = system->GraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&system->MediaControl));
    if (SUCCEEDED(hr))
        hr = system->GraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&system->MediaSeeking));
    if (FAILED(hr)) {
        // Music without one of them would call through a null interface later.
        ReleaseAndNull(system->MediaSeeking);
        ReleaseAndNull(system->MediaControl);
        ReleaseAndNull(system->BasicAudio);
        ReleaseAndNull(system->GraphBuilder);
    }
    // On failure COM stays initialised and the flag stays set; Destroy does the balancing.
    return hr;
}

void MusicPlayer_RemoveAllFilters(kvSoundSystem* system) {
    // Comes before the graph test, so the reference in CurrentMusic is dropped even when there is
    // no graph.
    SetCurrent(system, nullptr);
    if (!system->GraphBuilder) return;
    IEnumFilters* filters = nullptr;
    if (FAILED(system->GraphBuilder->EnumFilters(&filters))) return;
    // Removing changes the graph under the enumeration, so collect first.
    std::vector<IBaseFilter*> found;
    for (;;) {
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        if (FAILED(filters->Next(1, &filter, &fetched)) || fetched == 0 || !filter) break;
        found.push_back(filter);
    }
    filters->Release();
    for (IBaseFilter* filter : found) {
        // RemoveFilter drops the graph's reference and Release the enumeration's. A source still
        // held by its slot survives both.
        system->GraphBuilder->RemoveFilter(filter);
        filter->Release();
    }
}

void MusicPlayer_Destroy(kvSoundSystem* system) {
    if (system->MediaControl && SUCCEEDED(StopGraph(system))) MusicPlayer_RemoveAllFilters(system);
    // Runs whatever Stop answered, so the filters are taken out even of a graph that would not
    // stop.
    MusicPlayer_RemoveAllFilters(system);
    ReleaseAndNull(system->CurrentMusic);
    ReleaseAndNull(system->MediaSeeking);
    ReleaseAndNull(system->MediaControl);
    ReleaseAndNull(system->BasicAudio);
    ReleaseAndNull(system->GraphBuilder);
    // Comes after the interfaces are released, since they may not be used once COM is gone. It
    // must run on the thread that called Create.
    if (system->ComInitialized) CoUninitialize();
    system->ComInitialized = 0;
}

void MusicPlayer_Free(kvSoundSystem* system, kvSoundMusic* slot) {
    if (!slot) return;
    // Only the slot in the graph stops the playback; freeing any other leaves the running track
    // alone.
    if (IsCurrent(system, slot) && SUCCEEDED(StopGraph(system))) MusicPlayer_RemoveAllFilters(system);
    ReleaseAndNull(slot->Source);
}

HRESULT MusicPlayer_Load(kvSoundSystem* system, kvSoundMusic* slot, const char* fileName) {
    // The old stream goes first, so a load that fails leaves the slot empty and not with its
    // former track.
    MusicPlayer_Free(system, slot);
    if (!fileName || GetFileAttributesA(fileName) == INVALID_FILE_ATTRIBUTES) return E_FAIL;
    // A name that does not fit is refused rather than cut to another file's name.
    const std::size_t length = strnlen(fileName, kMaxWideName);
    WCHAR wide[kMaxWideName];
    // strnlen stops at 260: a name of 259 characters passes and one of 260 or more is refused. A
    // failed conversion ends here too.
    if (length >= std::size_t(kMaxWideName) || MultiByteToWideChar(CP_ACP, 0, fileName, -1, wide, kMaxWideName) == 0) {
        LogMessage("@EMusicPlayer : music file name %.40s... is longer than %d characters; not opened", fileName,
                   kMaxWideName - 1);
        return E_FAIL;
    }

    IBaseFilter* reader = nullptr;
    HRESULT hr = CreateFilter(CLSID_AsyncReader, &reader);
    if (FAILED(hr)) return hr;
    IFileSourceFilter* source = nullptr;
    hr = reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source));
    if (SUCCEEDED(hr)) {
        hr = source->Load(wide, nullptr);
        source->Release();
    }
    if (FAILED(hr)) {
        reader->Release();
        return hr;
    }
    // The reader's reference passes to the slot, and Free releases it.
    slot->Source = reader;
    return hr;
}

HRESULT MusicPlayer_Play(kvSoundSystem* system, kvSoundMusic* slot) {
    // Create keeps its four interfaces or none, so this one test also covers MediaControl and
    // MediaSeeking.
    if (!system->GraphBuilder) return E_UNEXPECTED;
    if (IsCurrent(system, slot)) return RunGraph(system, slot);
    // The graph is stopped before its filters are changed; if it will not stop, the old track
    // stays in place.
    HRESULT hr = StopGraph(system);
    if (FAILED(hr)) return hr;
    MusicPlayer_RemoveAllFilters(system);
    // Playing an empty slot therefore silences the previous track and counts as success.
    if (!slot->Source) return S_OK;
    hr = BuildGraph(system->GraphBuilder, slot->Source);
    if (FAILED(hr)) return hr;
    return RunGraph(system, slot);
}

HRESULT MusicPlayer_Stop(kvSoundSystem* system, kvSoundMusic* slot) {
    if (!system || !slot || !slot->Source) return S_OK;
    // Another slot's track is not interrupted; the caller gets an error instead.
    if (!IsCurrent(system, slot)) return E_FAIL;
    // The filters and CurrentMusic stay, so playing the same slot again runs the existing graph
    // from position 0.
    return StopGraph(system);
}
