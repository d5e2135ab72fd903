// The filter graph: holds its filters with references, connects their pins, and
// answers control, seeking and volume for the renderers whose chain is complete
// (reader, splitter, decoder wrapper, renderer).
#include <algorithm>

#include "platform/dshow/dshow_local.h"
#include "platform/dsound/dsound.h"

namespace platform::dshow {

// Keeps a list of filters and answers everything else by walking it. Clients add filters and link
// pins from the reader downstream. Control and seeking calls then trace each renderer's links back
// to the reader, hand the decoder found there to the renderer, and pass the request to its
// RendererControl. Volume calls go to renderers without that trace. The graph stores only filters,
// names and the play state; positions, volume and the sound buffer belong to the renderers.
// Removing filters, connecting and disconnecting pins require the stopped state.
class FilterGraph final : public IGraphBuilder, public IMediaControl, public IMediaSeeking, public IBasicAudio {
public:
    FilterGraph() { ++g_liveObjects; }
    ~FilterGraph() override {
        StopAll();
        // Connections only exist inside a graph, so they go with it.
        for (const Entry& entry : filters_) {
            // All links go before the first Release below, because Unlink also touches the peer's
            // filter, which an earlier Release might have destroyed. A pair already undone from
            // its other end is skipped.
            for (const auto& pin : entry.filter->Pins()) Unlink(*pin);
        }
        for (const Entry& entry : filters_) {
            // A filter the client still references outlives the graph, so its back pointer is
            // cleared; AddFilter would otherwise refuse it elsewhere.
            entry.filter->SetGraph(nullptr);
            entry.filter->Release();
        }
        --g_liveObjects;
    }
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // --- IUnknown ---

    HRESULT QueryInterface(REFIID interfaceId, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // IUnknown is inherited through four bases, so the cast must pick one. Using IGraphBuilder
        // for it every time gives one stable identity pointer, the same one NewFilterGraph
        // returns.
        if (interfaceId == IID_IUnknown || interfaceId == IID_IFilterGraph || interfaceId == IID_IGraphBuilder) {
            *object = static_cast<IGraphBuilder*>(this);
        } else if (interfaceId == IID_IMediaControl) {
            *object = static_cast<IMediaControl*>(this);
        } else if (interfaceId == IID_IMediaSeeking) {
            *object = static_cast<IMediaSeeking*>(this);
        } else if (interfaceId == IID_IBasicAudio) {
            *object = static_cast<IBasicAudio*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // --- filters and connections ---

    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        if (filter == nullptr) return E_POINTER;
        // Only filters built on this layer's Filter class can join, since the graph needs their
        // kind, pins and back pointer.
        Filter* own = dynamic_cast<Filter*>(filter);
        // A filter sits in at most one graph, and adding it twice to the same graph is refused
        // too.
        if (own == nullptr || own->Graph() != nullptr) return E_INVALIDARG;
        std::u16string given = name != nullptr ? std::u16string(name) : std::u16string();
        // Only non-empty names must be unique; a null name counts as empty, so several unnamed
        // filters can coexist.
        if (!given.empty() && std::any_of(filters_.begin(), filters_.end(),
                                          [&](const Entry& e) { return e.name == given; }))
            return VFW_E_DUPLICATE_NAME;
        own->AddRef();
        own->SetGraph(this);
        filters_.push_back({own, std::move(given)});
        return S_OK;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override {
        if (filter == nullptr) return E_POINTER;
        const auto at = std::find_if(filters_.begin(), filters_.end(),
                                     [&](const Entry& e) { return static_cast<IBaseFilter*>(e.filter) == filter; });
        if (at == filters_.end()) return VFW_E_NOT_FOUND;
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        // Copied out because the erase below invalidates the iterator, while the filter is still
        // needed for its Release.
        Filter* own = at->filter;
        for (const auto& pin : own->Pins()) Unlink(*pin);
        own->SetGraph(nullptr);
        filters_.erase(at);
        // This may destroy the filter, so it comes after the unlinking and the erase, when nothing
        // in the graph points to it.
        own->Release();
        // Unlink tells only the two filters at each cut link. Removing the reader, for example,
        // informs the splitter but not the renderer further down, which would go on holding the
        // stream.
        LetGoOfBrokenChains();
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** filters) override {
        if (filters == nullptr) return E_POINTER;
        std::vector<IBaseFilter*> all;
        // The enumerator takes its own references, so filters added or removed later do not change
        // what it lists.
        for (const Entry& entry : filters_) all.push_back(entry.filter);
        *filters = new Enumerator<IEnumFilters, IBaseFilter>(IID_IEnumFilters, std::move(all));
        return S_OK;
    }

    // The media type is ignored: the filter kinds decide what fits. Each check returns before
    // anything is changed, so a refused call leaves both pins as they were.
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE*) override {
        if (output == nullptr || input == nullptr) return E_POINTER;
        Pin* from = dynamic_cast<Pin*>(output);
        Pin* to = dynamic_cast<Pin*>(input);
        if (from == nullptr || to == nullptr) return E_INVALIDARG;
        if (from->Owner().Graph() != this || to->Owner().Graph() != this) return VFW_E_NOT_IN_GRAPH;
        if (from->Direction() != PINDIR_OUTPUT || to->Direction() != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
        if (from->Peer() != nullptr || to->Peer() != nullptr) return VFW_E_ALREADY_CONNECTED;
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        if (&from->Owner() == &to->Owner()) return VFW_E_NO_ACCEPTABLE_TYPES;
        // The receiving filter decides before the peers are set, so its Receive cannot rely on
        // input.Peer(). The renderer accepts a wrapper only if the wrapper's own input is already
        // connected, hence the upstream links must be made first.
        const HRESULT accepted = to->Owner().Receive(*to, *from);
        if (FAILED(accepted)) return accepted;
        // Peers are plain pointers without references, so a link must be undone before either
        // filter can go.
        from->SetPeer(to);
        to->SetPeer(from);
        return S_OK;
    }

    // No intermediate filters exist, so a connection is always a direct one.
    HRESULT Connect(IPin* output, IPin* input) override { return ConnectDirect(output, input, nullptr); }

    HRESULT Disconnect(IPin* pin) override {
        if (pin == nullptr) return E_POINTER;
        Pin* own = dynamic_cast<Pin*>(pin);
        if (own == nullptr) return E_INVALIDARG;
        if (own->Owner().Graph() != this) return VFW_E_NOT_IN_GRAPH;
        if (own->Peer() == nullptr) return S_FALSE;
        if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        // Both ends go together, so no pin is left pointing at another.
        Unlink(*own);
        LetGoOfBrokenChains();
        return S_OK;
    }

    // --- control ---

    HRESULT Run() override { return Start(State_Running); }
    // Pausing takes the same path as running: it needs complete chains, attaches their streams and
    // leaves the stopped state, so connections are locked while paused as well.
    HRESULT Pause() override { return Start(State_Paused); }

    HRESULT Stop() override {
        StopAll();
        return S_OK;
    }

    // The timeout is unused because state changes finish within the call. The state stays running
    // after a stream has played to its end, until Stop, Pause or a failed start changes it.
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (state == nullptr) return E_POINTER;
        *state = state_;
        return S_OK;
    }

    // --- seeking ---

    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (current == nullptr) return E_POINTER;
        *current = 0;
        // Playable also attaches the current stream, which must happen before the control is asked
        // for frames. Without a complete chain the answer is 0 with S_OK.
        Filter* renderer = Playable();
        if (renderer != nullptr) *current = TimeOf(*renderer, ControlOf(*renderer).CurrentFrame());
        return S_OK;
    }

    HRESULT GetStopPosition(LONGLONG* stop) override {
        if (stop == nullptr) return E_POINTER;
        *stop = 0;
        Filter* renderer = Playable();
        if (renderer != nullptr) *stop = TimeOf(*renderer, ControlOf(*renderer).StopFrame());
        return S_OK;
    }

    HRESULT GetDuration(LONGLONG* duration) override {
        if (duration == nullptr) return E_POINTER;
        *duration = 0;
        Filter* renderer = Playable();
        if (renderer != nullptr) {
            // The duration covers the whole stream, whatever stop position is set.
            const auto stream = StreamOf(*renderer);
            *duration = TimeOf(*renderer, stream ? stream->Frames() : 0);
        }
        return S_OK;
    }

    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        if (current != nullptr) GetCurrentPosition(current);
        if (stop != nullptr) GetStopPosition(stop);
        return S_OK;
    }

    // Moves only the first playable renderer. Flag bits outside the positioning mask are dropped,
    // and the caller's values are not written back.
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
        const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
        const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
        if ((currentHow != AM_SEEKING_NoPositioning && current == nullptr) ||
            (stopHow != AM_SEEKING_NoPositioning && stop == nullptr))
            return E_POINTER;
        // The mask also lets through 3, which is neither none, absolute nor relative.
        if (currentHow == 3 || stopHow == 3) return E_INVALIDARG;
        Filter* renderer = Playable();
        if (renderer == nullptr) return VFW_E_NOT_CONNECTED;
        RendererControl& control = ControlOf(*renderer);
        const auto stream = StreamOf(*renderer);
        // The stream cannot be null here, since Playable returns only a renderer whose chain
        // yields one.
        const LONGLONG rate = stream->Rate();
        // Positions in 100-ns units, to frames and back; relative ones from where the stream is.
        const auto frames = [&](LONGLONG time) {
            const auto t = static_cast<std::uint64_t>(time);
            const auto perSecond = static_cast<std::uint64_t>(kUnitsPerSecond);
            // Whole seconds and the remainder are converted apart to keep the products small,
            // rounding down. At 44100 Hz, 15000000 units give 1 * 44100 + 5000000 * 44100 /
            // 10000000 = 66150 frames.
            return t / perSecond * static_cast<std::uint64_t>(rate) + t % perSecond * static_cast<std::uint64_t>(rate) / perSecond;
        };
        LONGLONG newCurrent = 0, newStop = 0;
        if (currentHow == AM_SEEKING_AbsolutePositioning) newCurrent = *current;
        // At 2 s, an offset of -5000000 gives 15000000, that is 1.5 s.
        if (currentHow == AM_SEEKING_RelativePositioning) newCurrent = TimeOf(*renderer, control.CurrentFrame()) + *current;
        if (stopHow == AM_SEEKING_AbsolutePositioning) newStop = *stop;
        // A relative stop counts from the present stop position, not from the current one.
        if (stopHow == AM_SEEKING_RelativePositioning) newStop = TimeOf(*renderer, control.StopFrame()) + *stop;
        // Negative times must be refused before frames() casts them to unsigned, where they would
        // become huge. Nothing has been moved yet at this point.
        if ((currentHow != AM_SEEKING_NoPositioning && newCurrent < 0) ||
            (stopHow != AM_SEEKING_NoPositioning && newStop < 0))
            return E_INVALIDARG;
        std::uint64_t currentFrame = 0, stopFrame = 0;
        if (currentHow != AM_SEEKING_NoPositioning) currentFrame = frames(newCurrent);
        if (stopHow != AM_SEEKING_NoPositioning) stopFrame = frames(newStop);
        // A null pointer leaves that position alone. The renderer cuts values beyond the stream's
        // length down to its end.
        return control.SetPositions(currentHow != AM_SEEKING_NoPositioning ? &currentFrame : nullptr,
                                    stopHow != AM_SEEKING_NoPositioning ? &stopFrame : nullptr);
    }

    // --- volume ---

    HRESULT put_Volume(LONG volume) override {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
        bool any = false;
        for (const Entry& entry : filters_) {
            if (entry.filter->Kind() != FilterKind::Renderer) continue;
            // No complete chain is needed: a renderer without a buffer stores the volume and
            // applies it when the buffer opens. On a failure, renderers earlier in the list keep
            // the new value.
            const HRESULT set = ControlOf(*entry.filter).SetVolume(volume);
            if (FAILED(set)) return set;
            any = true;
        }
        return any ? S_OK : E_NOTIMPL;
    }

    HRESULT get_Volume(LONG* volume) override {
        if (volume == nullptr) return E_POINTER;
        // The first renderer added speaks for all of them.
        for (const Entry& entry : filters_) {
            if (entry.filter->Kind() != FilterKind::Renderer) continue;
            *volume = ControlOf(*entry.filter).Volume();
            return S_OK;
        }
        return E_NOTIMPL;
    }

private:
    static constexpr LONGLONG kUnitsPerSecond = 10'000'000;

    struct Entry {
        Filter* filter;  // with the graph's reference
        std::u16string name;
    };

    static void Unlink(Pin& pin) {
        Pin* peer = pin.Peer();
        if (peer == nullptr) return;
        // Both ends are cleared before either filter is told, so a Disconnected handler finds the
        // link already gone from both sides.
        pin.SetPeer(nullptr);
        peer->SetPeer(nullptr);
        pin.Owner().Disconnected(pin);
        peer->Owner().Disconnected(*peer);
    }

    // The decoder a renderer's chain brings, or null while the chain is incomplete.
    static std::shared_ptr<Mp3Stream> StreamOf(Filter& renderer) {
        // Walks upstream from the renderer, from each input pin to its peer's filter, and gives up
        // at the first missing link or unexpected kind.
        Pin* in = renderer.FirstPin(PINDIR_INPUT);
        Pin* wrapperOut = in != nullptr ? in->Peer() : nullptr;
        if (wrapperOut == nullptr || wrapperOut->Owner().Kind() != FilterKind::Wrapper) return nullptr;
        Filter& wrapper = wrapperOut->Owner();
        if (!WrapperReady(wrapper)) return nullptr;
        Pin* wrapperIn = wrapper.FirstPin(PINDIR_INPUT);
        Pin* splitterOut = wrapperIn != nullptr ? wrapperIn->Peer() : nullptr;
        if (splitterOut == nullptr || splitterOut->Owner().Kind() != FilterKind::Splitter) return nullptr;
        Filter& splitter = splitterOut->Owner();
        Pin* splitterIn = splitter.FirstPin(PINDIR_INPUT);
        Pin* readerOut = splitterIn != nullptr ? splitterIn->Peer() : nullptr;
        if (readerOut == nullptr || readerOut->Owner().Kind() != FilterKind::Reader) return nullptr;
        return SplitterStream(splitter);
    }

    LONGLONG TimeOf(Filter& renderer, std::uint64_t frame) const {
        const auto stream = StreamOf(renderer);
        // Guards the divisions below against a zero rate.
        if (!stream || stream->Rate() <= 0) return 0;
        // Split so that long streams do not overflow.
        const std::uint64_t rate = static_cast<std::uint64_t>(stream->Rate());
        // At 44100 Hz, frame 66150 is 1 * 10000000 + 22050 * 10000000 / 44100 = 15000000 units.
        return static_cast<LONGLONG>(frame / rate * kUnitsPerSecond + frame % rate * kUnitsPerSecond / rate);
    }

    // The first renderer with a complete chain, holding that chain's stream; renderers
    // whose chain broke let theirs go.
    Filter* Playable() {
        Filter* found = nullptr;
        for (const Entry& entry : filters_) {
            if (entry.filter->Kind() != FilterKind::Renderer) continue;
            auto stream = StreamOf(*entry.filter);
            if (!stream) {
                ControlOf(*entry.filter).Detach();
                continue;
            }
            // Attaching the stream a renderer already holds does nothing, so asking for a position
            // does not rewind it. The loop goes on after the first match so that the other
            // renderers are brought up to date too.
            ControlOf(*entry.filter).Attach(std::move(stream));
            if (found == nullptr) found = entry.filter;
        }
        return found;
    }

    // A renderer whose chain broke closes its buffer and lets the decoder (and its file) go.
    void LetGoOfBrokenChains() {
        for (const Entry& entry : filters_)
            if (entry.filter->Kind() == FilterKind::Renderer && !StreamOf(*entry.filter))
                ControlOf(*entry.filter).Detach();
    }

    HRESULT Start(OAFilterState target) {
        // Two passes: every renderer must have a complete chain before any is started. A return
        // from the first pass leaves the state, and whatever already plays, as it was.
        std::vector<Filter*> renderers;
        for (const Entry& entry : filters_) {
            if (entry.filter->Kind() != FilterKind::Renderer) continue;
            auto stream = StreamOf(*entry.filter);
            if (!stream) {
                Log("the graph cannot play: a renderer is not connected to a file through a decoder");
                return VFW_E_NOT_CONNECTED;
            }
            ControlOf(*entry.filter).Attach(std::move(stream));
            renderers.push_back(entry.filter);
        }
        if (renderers.empty()) {
            Log("the graph cannot play: it has no connected renderer");
            return VFW_E_NOT_CONNECTED;
        }
        for (Filter* renderer : renderers) {
            RendererControl& control = ControlOf(*renderer);
            const HRESULT started = target == State_Running ? control.Run() : control.Pause();
            if (FAILED(started)) {
                // Some renderers may have started before this one failed, so all are stopped and
                // the graph ends up stopped, not half running.
                StopAll();
                return started;
            }
        }
        state_ = target;
        return S_OK;
    }

    // Renderers keep their position and stream, so a later Run continues from there instead of
    // from the start.
    void StopAll() {
        for (const Entry& entry : filters_)
            if (entry.filter->Kind() == FilterKind::Renderer) ControlOf(*entry.filter).Stop();
        state_ = State_Stopped;
    }

    // Starts at 1 for the creator, so NewFilterGraph hands out its pointer without an AddRef.
    std::atomic<ULONG> refs_{1};
    // In the order added, which decides which renderer counts as the first.
    std::vector<Entry> filters_;
    OAFilterState state_ = State_Stopped;
};

IUnknown* NewFilterGraph() { return static_cast<IGraphBuilder*>(new FilterGraph); }

}  // namespace platform::dshow
