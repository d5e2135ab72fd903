// Filters and pins, and the three filters ahead of the renderer: the file reader, the
// splitter that opens the file's MPEG audio and the wrapper holding the MP3 decoder.
// Each connection checks that what comes out of one pin suits the next filter.
#include <fstream>

#include "platform/dshow/dshow_local.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell.h"

namespace platform::dshow {

// --- pins ---

HRESULT Pin::QueryInterface(REFIID interfaceId, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A pin answers for itself alone; the interfaces of its filter cannot be reached from here.
    if (interfaceId != IID_IUnknown && interfaceId != IID_IPin) return E_NOINTERFACE;
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
}

// A pin has no count of its own. It lives inside its filter, so a reference to the pin is counted
// on the filter and keeps the whole filter alive.
ULONG Pin::AddRef() { return owner_.AddRef(); }
ULONG Pin::Release() { return owner_.Release(); }

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = peer_;
    // The caller's pointer has been set to null by now, as peer_ is null when nothing is
    // connected.
    if (peer_ == nullptr) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
}

// --- filters ---

Filter::Filter(FilterKind kind) : kind_(kind) { ++g_liveObjects; }
Filter::~Filter() { --g_liveObjects; }

HRESULT Filter::QueryInterface(REFIID interfaceId, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (interfaceId == IID_IUnknown || interfaceId == IID_IBaseFilter) {
        *object = static_cast<IBaseFilter*>(this);
    } else {
        *object = QueryOther(interfaceId);
    }
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Filter::AddRef() { return ++refs_; }

ULONG Filter::Release() {
    // Taken before the delete, since refs_ goes with the object.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Filter::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) return E_POINTER;
    // A snapshot of the pins as they are now; a pin added later would not appear in this
    // enumerator.
    std::vector<IPin*> all;
    for (const auto& pin : pins_) all.push_back(pin.get());
    // The pins' references keep this filter alive while the enumerator lives.
    *pins = new Enumerator<IEnumPins, IPin>(IID_IEnumPins, std::move(all));
    return S_OK;
}

HRESULT Filter::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) return E_POINTER;
    *pin = nullptr;
    // The match is exact, including case. The splitter's output is named "Audio", so looking for
    // "Output" there gives VFW_E_NOT_FOUND.
    const std::u16string wanted(id);
    for (const auto& candidate : pins_) {
        if (candidate->Name() == wanted) {
            *pin = candidate.get();
            candidate->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Gives the earliest added pin of that direction, or null. No reference is added, so the pointer
// is good only while the filter lives.
Pin* Filter::FirstPin(PIN_DIRECTION direction) const {
    for (const auto& pin : pins_)
        if (pin->Direction() == direction) return pin.get();
    return nullptr;
}

// The default for a filter that takes no input, such as the reader: a connection is refused unless
// the class overrides this.
HRESULT Filter::Receive(Pin&, Pin&) { return VFW_E_NO_ACCEPTABLE_TYPES; }
void Filter::Disconnected(Pin&) {}

// Pins are allocated one by one, so their addresses hold when the vector grows and pointers
// already given out stay valid.
Pin* Filter::AddPin(std::u16string name, PIN_DIRECTION direction) {
    pins_.push_back(std::make_unique<Pin>(*this, std::move(name), direction));
    return pins_.back().get();
}

// An override must return the pointer already cast to the interface asked for, because
// QueryInterface passes the void pointer on unchanged. It adds no reference itself; QueryInterface
// does that.
void* Filter::QueryOther(REFIID) { return nullptr; }

namespace {

// --- the file reader ---

class Reader final : public Filter, public IFileSourceFilter {
public:
    Reader() : Filter(FilterKind::Reader) { AddPin(u"Output", PINDIR_OUTPUT); }

    // Both bases bring in the IUnknown methods. Overriding them here sends calls through either
    // interface to the one count in Filter.
    HRESULT QueryInterface(REFIID interfaceId, void** object) override {
        return Filter::QueryInterface(interfaceId, object);
    }
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) override {
        if (fileName == nullptr) return E_POINTER;
        // A reader takes one file in its life. A failed Load leaves loaded_ false, so another name
        // may be tried.
        if (loaded_) return E_UNEXPECTED;
        // Back to the client's 8-bit path, so it resolves as every other client path does.
        const int size = WideCharToMultiByte(CP_ACP, 0, fileName, -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0) return E_INVALIDARG;
        std::string name(static_cast<std::size_t>(size), '\0');
        if (WideCharToMultiByte(CP_ACP, 0, fileName, -1, name.data(), size, nullptr, nullptr) != size)
            return E_INVALIDARG;
        // The length -1 makes the size include the terminator: "a.mp3" gives 6, and the string is
        // cut back to 5 characters.
        name.resize(static_cast<std::size_t>(size) - 1);
        const auto path = platform::ResolveClientPath(name);
        if (!path) {
            Log("refused the path \"%s\" (not inside the working folder)", name.c_str());
            return E_INVALIDARG;
        }
        std::error_code error;
        // The error_code form does not throw; a path that cannot be examined is reported as
        // missing.
        if (!std::filesystem::is_regular_file(*path, error)) {
            Log("no file \"%s\"", name.c_str());
            return VFW_E_NOT_FOUND;
        }
        // Opened only to test that it can be read, and closed at once. The splitter opens the file
        // again when it is connected, so that step can still fail.
        if (!std::ifstream(*path, std::ios::binary)) {
            Log("cannot read \"%s\"", name.c_str());
            return E_FAIL;
        }
        // Absolute, so that a later change of the working folder does not lose it.
        file_ = std::filesystem::absolute(*path, error);
        if (error) file_ = *path;
        loaded_ = true;
        return S_OK;
    }

    const std::filesystem::path* File() const { return loaded_ ? &file_ : nullptr; }

protected:
    void* QueryOther(REFIID interfaceId) override {
        if (interfaceId == IID_IFileSourceFilter) return static_cast<IFileSourceFilter*>(this);
        return nullptr;
    }

private:
    bool loaded_ = false;
    std::filesystem::path file_;
};

// --- the splitter ---

class Splitter final : public Filter {
public:
    Splitter() : Filter(FilterKind::Splitter) {
        AddPin(u"Input", PINDIR_INPUT);
        AddPin(u"Audio", PINDIR_OUTPUT);
    }

    HRESULT Receive(Pin&, Pin& output) override {
        // Must come before ReaderFile, which casts the filter to Reader without checking.
        if (output.Owner().Kind() != FilterKind::Reader) return VFW_E_NO_ACCEPTABLE_TYPES;
        const std::filesystem::path* file = ReaderFile(output.Owner());
        if (file == nullptr) return VFW_E_NO_ACCEPTABLE_TYPES;  // nothing loaded
        // Connecting is what opens the file, so Load has to come first, and a failure to open
        // becomes the connection's result.
        return Mp3Stream::Open(*file, &stream_);
    }
    void Disconnected(Pin& pin) override {
        // Losing the output pin's connection keeps the stream, so the output can be connected
        // again without reopening the file.
        if (pin.Direction() == PINDIR_INPUT) stream_.reset();
    }

    // Shared ownership: a holder of this pointer keeps the stream after the splitter has let go of
    // it.
    std::shared_ptr<Mp3Stream> Stream() const { return stream_; }

private:
    std::shared_ptr<Mp3Stream> stream_;
};

// --- the decoder wrapper ---

class Wrapper final : public Filter, public IDMOWrapperFilter {
public:
    Wrapper() : Filter(FilterKind::Wrapper) {
        AddPin(u"Input", PINDIR_INPUT);
        AddPin(u"Output", PINDIR_OUTPUT);
    }

    HRESULT QueryInterface(REFIID interfaceId, void** object) override {
        return Filter::QueryInterface(interfaceId, object);
    }
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }

    HRESULT Init(REFCLSID dmo, REFCLSID category) override {
        // The MP3 decoder is the only one there is.
        if (dmo != CLSID_MP3DecMediaObject || category != DMOCATEGORY_AUDIO_DECODER) return REGDB_E_CLASSNOTREG;
        ready_ = true;
        return S_OK;
    }

    HRESULT Receive(Pin&, Pin& output) override {
        // Init must have succeeded before the input is connected.
        if (!ready_) return VFW_E_WRONG_STATE;
        if (output.Owner().Kind() != FilterKind::Splitter) return VFW_E_NO_ACCEPTABLE_TYPES;
        const auto stream = SplitterStream(output.Owner());
        // The splitter has a stream only while its own input is connected, so the chain has to be
        // joined from the reader onwards.
        if (!stream) return VFW_E_NOT_CONNECTED;
        if (stream->Layer() != 3) {
            Log("the MP3 decoder takes layer III only, not layer %d", stream->Layer());
            return VFW_E_NO_ACCEPTABLE_TYPES;
        }
        return S_OK;
    }

    bool Ready() const { return ready_; }

protected:
    void* QueryOther(REFIID interfaceId) override {
        if (interfaceId == IID_IDMOWrapperFilter) return static_cast<IDMOWrapperFilter*>(this);
        return nullptr;
    }

private:
    bool ready_ = false;
};

}  // namespace

Filter* NewReader() { return new Reader; }
Filter* NewSplitter() { return new Splitter; }
Filter* NewWrapper() { return new Wrapper; }

// The casts in these three functions are unchecked: the caller must have tested Kind() first, as
// the Receive methods above do. The file pointer refers into the reader and is null until a file
// is loaded.
const std::filesystem::path* ReaderFile(Filter& reader) { return static_cast<Reader&>(reader).File(); }
std::shared_ptr<Mp3Stream> SplitterStream(Filter& splitter) { return static_cast<Splitter&>(splitter).Stream(); }
bool WrapperReady(Filter& wrapper) { return static_cast<Wrapper&>(wrapper).Ready(); }

}  // namespace platform::dshow
