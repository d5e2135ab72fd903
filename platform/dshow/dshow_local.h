// What the music graph's own files share: the filter and pin objects behind the
// interfaces, the decoder of one MPEG audio file, and the counts tests read. Not for
// client code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

struct mpg123_handle_struct;

namespace platform::dshow {

extern std::atomic<int> g_liveObjects;   // graphs, filters and enumerators
extern std::atomic<int> g_liveDecoders;  // open decoder handles

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One MPEG audio file opened for decoding to 16-bit samples at its own rate and
// channel count. The decoding calls are not locked: one feed uses them at a time.
class Mp3Stream {
public:
    // VFW_E_UNSUPPORTED_STREAM for a file that is not MPEG audio, E_FAIL when it
    // cannot be read.
    static HRESULT Open(const std::filesystem::path& path, std::shared_ptr<Mp3Stream>* stream);
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    int Layer() const { return layer_; }
    int BlockAlign() const { return channels_ * 2; }
    std::uint64_t Frames() const { return frames_; }  // the stream's length

    bool Seek(std::uint64_t frame);
    // Decodes up to bytes (a whole number of frames) into out, little-endian; the
    // bytes written. ended is set when the stream has nothing more (or fails).
    std::size_t Read(std::byte* out, std::size_t bytes, bool* ended);

private:
    explicit Mp3Stream(mpg123_handle_struct* handle);

    mpg123_handle_struct* handle_;
    int rate_ = 0;
    int channels_ = 0;
    int layer_ = 0;
    std::uint64_t frames_ = 0;
};

// A snapshot of items, each held with a reference until the enumerator goes.
template <class Interface, class Item>
class Enumerator final : public Interface {
public:
    Enumerator(const IID& id, std::vector<Item*> items) : id_(id), items_(std::move(items)) {
        for (Item* item : items_) item->AddRef();
        ++g_liveObjects;
    }
    ~Enumerator() override {
        for (Item* item : items_) item->Release();
        --g_liveObjects;
    }

    HRESULT QueryInterface(REFIID interfaceId, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (interfaceId != IID_IUnknown && interfaceId != id_) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Next(ULONG count, Item** out, ULONG* fetched) override {
        if (out == nullptr || (fetched == nullptr && count != 1)) return E_POINTER;
        ULONG given = 0;
        while (given < count && next_ < items_.size()) {
            out[given] = items_[next_++];
            out[given]->AddRef();
            ++given;
        }
        if (fetched != nullptr) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    const IID id_;
    std::atomic<ULONG> refs_{1};
    std::vector<Item*> items_;
    std::size_t next_ = 0;
};

class Filter;
class FilterGraph;

class Pin final : public IPin {
public:
    Pin(Filter& owner, std::u16string name, PIN_DIRECTION direction)
        : owner_(owner), name_(std::move(name)), direction_(direction) {}

    HRESULT QueryInterface(REFIID interfaceId, void** object) override;
    ULONG AddRef() override;  // pins live as long as their filter
    ULONG Release() override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT ConnectedTo(IPin** pin) override;

    Filter& Owner() const { return owner_; }
    const std::u16string& Name() const { return name_; }
    PIN_DIRECTION Direction() const { return direction_; }
    // The pin at the other end; both ends are linked and unlinked together, and
    // only while both filters are in the same graph.
    Pin* Peer() const { return peer_; }
    void SetPeer(Pin* peer) { peer_ = peer; }

    ~Pin() = default;

private:
    Filter& owner_;
    std::u16string name_;
    PIN_DIRECTION direction_;
    Pin* peer_ = nullptr;
};

enum class FilterKind { Reader, Splitter, Wrapper, Renderer };

class Filter : public IBaseFilter {
public:
    explicit Filter(FilterKind kind);
    ~Filter() override;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    HRESULT QueryInterface(REFIID interfaceId, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    FilterKind Kind() const { return kind_; }
    const std::vector<std::unique_ptr<Pin>>& Pins() const { return pins_; }
    Pin* FirstPin(PIN_DIRECTION direction) const;

    // The graph holding this filter (which holds a reference to it), or null.
    FilterGraph* Graph() const { return graph_; }
    void SetGraph(FilterGraph* graph) { graph_ = graph; }

    // Whether output (of another filter) may feed input (of this one); on success
    // the filter takes what the connection brings.
    virtual HRESULT Receive(Pin& input, Pin& output);
    // The connection of one of this filter's pins went.
    virtual void Disconnected(Pin& pin);

protected:
    Pin* AddPin(std::u16string name, PIN_DIRECTION direction);
    // Interfaces beyond IUnknown and IBaseFilter, without a reference; null when none.
    virtual void* QueryOther(REFIID interfaceId);

private:
    const FilterKind kind_;
    std::atomic<ULONG> refs_{1};
    std::vector<std::unique_ptr<Pin>> pins_;
    FilterGraph* graph_ = nullptr;
};

// Filter kinds with what the graph asks of them (dshow_filters.cpp, dshow_renderer.cpp).
Filter* NewReader();
Filter* NewSplitter();
Filter* NewWrapper();
Filter* NewRenderer();
IUnknown* NewFilterGraph();

// The reader's resolved file, once loaded.
const std::filesystem::path* ReaderFile(Filter& reader);
// The splitter's decoder, once its input is connected.
std::shared_ptr<Mp3Stream> SplitterStream(Filter& splitter);
bool WrapperReady(Filter& wrapper);

// The renderer's side of the graph's control, seeking and volume.
class RendererControl {
public:
    virtual ~RendererControl() = default;
    // Takes the stream its chain brings; a different one starts again from position 0.
    virtual void Attach(std::shared_ptr<Mp3Stream> stream) = 0;
    virtual void Detach() = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual void Stop() = 0;
    // In frames of the attached stream.
    virtual std::uint64_t CurrentFrame() = 0;
    virtual std::uint64_t StopFrame() = 0;
    virtual HRESULT SetPositions(const std::uint64_t* current, const std::uint64_t* stop) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual LONG Volume() const = 0;
};
RendererControl& ControlOf(Filter& renderer);

}  // namespace platform::dshow
