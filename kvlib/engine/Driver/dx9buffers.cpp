/*
 * Creates Direct3D 9 vertex and index buffers on demand, locks them for filling and binds them to
 * the device. The usual path is setSize, lock, write, unlock, set. The Direct3D object appears in
 * the first lock, so set fails on a buffer that was never locked. Two file-level records hold
 * which object is bound to each stream and as indices, and set consults them to skip device calls.
 * Code that drops a Direct3D buffer must therefore also clear the object from these records, or a
 * later set would report success without binding anything.
 */
#include "engine/Driver/dx9buffers.h"

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/logrecord.h"

namespace Kv::DirectX9 {

namespace {

// Log levels: kError marks device calls that failed or had no device, kProgrammer marks calls made
// out of order or with a bad argument.
constexpr std::int32_t kError = 2;
constexpr std::int32_t kProgrammer = 3;

// What the device has bound, so that binding the same buffer again makes no call.
VertexBufferBase* g_streamBuffers[VertexBufferBase::StreamCount] = {};
IndexBuffer* g_currentIndices = nullptr;

IDirect3DDevice9* CurrentDevice() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper ? wrapper->device : nullptr;
}

// Both kinds are write-only, so callers may fill the locked memory but must not read from it.
DWORD UsageFor(bool dynamic) { return dynamic ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY; }
// Direct3D 9 does not accept D3DUSAGE_DYNAMIC in the managed pool, so this choice and UsageFor
// must stay in step.
D3DPOOL PoolFor(bool dynamic) { return dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED; }
// D3DLOCK_DISCARD is valid only on dynamic buffers. It throws away the old contents, so a dynamic
// buffer has to be refilled completely after each new lock.
DWORD LockFlagsFor(bool dynamic) { return dynamic ? D3DLOCK_DISCARD : 0; }

// Nulls the caller's pointer before releasing, so the member never refers to an object that is
// already gone. A null pointer is accepted.
template <class T>
void ReleaseInterface(T*& object) {
    if (!object) return;
    T* gone = object;
    object = nullptr;
    gone->Release();
}

}  // namespace

// ---- vertex buffers ---------------------------------------------------------

VertexBufferBase::~VertexBufferBase() {
    ReleaseInterface(buffer);
    locked = nullptr;
    forgetBindings();
}

VertexBufferBase* VertexBufferBase::boundToStream(unsigned stream) {
    return stream < StreamCount ? g_streamBuffers[stream] : nullptr;
}

// One buffer may be bound to several streams, so the whole table is searched.
void VertexBufferBase::forgetBindings() {
    for (auto& bound : g_streamBuffers)
        if (bound == this) bound = nullptr;
}

void VertexBufferBase::setSize(std::uint32_t bytes, bool isDynamic) {
    if (buffer) {
        // The result is ignored because the buffer is released on the next line anyway.
        if (locked) buffer->Unlock();
        ReleaseInterface(buffer);
        locked = nullptr;
        forgetBindings();
    }
    size = bytes;
    dynamic = isDynamic;
}

void* VertexBufferBase::lock() {
    if (!buffer) {
        // Size 0 means that setSize was never given a real size, and there is nothing to create.
        if (size == 0) {
            LogRecord(kProgrammer, D3D9_GpuLog()) << "VertexBufferBase::lock called on uninitialized object";
            return nullptr;
        }
        IDirect3DDevice9* device = CurrentDevice();
        if (!device) {
            LogRecord(kError, D3D9_GpuLog()) << "VertexBufferBase::lock called without a device";
            return nullptr;
        }
        const HRESULT hr = device->CreateVertexBuffer(size, UsageFor(dynamic), 0, PoolFor(dynamic), &buffer, nullptr);
        // Success with a null buffer is treated as a failure too, reported as E_FAIL. Leaving
        // buffer null lets the next lock try the creation again.
        if (FAILED(hr) || !buffer) {
            buffer = nullptr;
            D3D9_ReportError(FAILED(hr) ? hr : E_FAIL, "IDirect3DDevice9::CreateVertexBuffer");
            return nullptr;
        }
    }
    if (locked) return locked;

    void* data = nullptr;
    const HRESULT hr = buffer->Lock(0, 0, &data, LockFlagsFor(dynamic));
    if (FAILED(hr) || !data) {
        LogRecord(kError, D3D9_GpuLog()) << "IDirect3DVertexBuffer9::Lock failed. HRESULT=" << hr;
        return nullptr;
    }
    locked = data;
    return locked;
}

void VertexBufferBase::unlock() {
    if (!locked || !buffer) return;
    const HRESULT hr = buffer->Unlock();
    // After a failed unlock the pointer is kept, so isLocked stays true and a later unlock or set
    // tries again.
    if (FAILED(hr)) {
        LogRecord(kError, D3D9_GpuLog()) << "IDirect3DVertexBuffer9::Unlock failed. HRESULT=" << hr;
        return;
    }
    locked = nullptr;
}

bool VertexBufferBase::set(unsigned stream, unsigned stride) {
    if (!buffer) {
        LogRecord(kProgrammer, D3D9_GpuLog()) << "VertexBufferBase::set called on uninitialized object";
        return false;
    }
    if (stream >= StreamCount) {
        LogRecord(kProgrammer, D3D9_GpuLog()) << "VertexBufferBase::set called with invalid stream " << stream
                                              << " (streams 0 to " << StreamCount - 1 << ")";
        return false;
    }
    // This comes before the early return below, so a buffer that is already bound but was locked
    // for refilling is still unlocked before drawing.
    unlock();
    if (g_streamBuffers[stream] == this) return true;

    IDirect3DDevice9* device = CurrentDevice();
    // A missing device takes the same failure path as a refused call, and the record of the stream
    // stays unchanged.
    const HRESULT hr = device ? device->SetStreamSource(stream, buffer, 0, stride) : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetStreamSource");
        return false;
    }
    g_streamBuffers[stream] = this;
    return true;
}

void VertexBufferBase::release() {
    ReleaseInterface(buffer);
    locked = nullptr;
    forgetBindings();
}

void VertexBufferBase::releaseDeviceObjects() {
    if (dynamic) release();
}

// ---- index buffers ----------------------------------------------------------

IndexBuffer::~IndexBuffer() {
    ReleaseInterface(buffer);
    locked = nullptr;
    forgetBinding();
}

IndexBuffer* IndexBuffer::current() { return g_currentIndices; }

void IndexBuffer::forgetBinding() {
    if (g_currentIndices == this) g_currentIndices = nullptr;
}

// The size counts indices, not bytes. The old contents are not carried over.
void IndexBuffer::setSize(std::uint32_t indices, bool isDynamic) {
    if (buffer) {
        if (locked) buffer->Unlock();
        ReleaseInterface(buffer);
        locked = nullptr;
        forgetBinding();
    }
    count = indices;
    dynamic = isDynamic;
}

std::uint16_t* IndexBuffer::lock() {
    if (!buffer) {
        if (count == 0) {
            LogRecord(kProgrammer, D3D9_GpuLog()) << "IndexBuffer::lock called on uninitialized object";
            return nullptr;
        }
        IDirect3DDevice9* device = CurrentDevice();
        if (!device) {
            LogRecord(kError, D3D9_GpuLog()) << "IndexBuffer::lock called without a device";
            return nullptr;
        }
        // Each index takes 2 bytes, so 300 indices ask for 600 bytes.
        const HRESULT hr = device->CreateIndexBuffer(count * 2u, UsageFor(dynamic), D3DFMT_INDEX16, PoolFor(dynamic),
                                                     &buffer, nullptr);
        if (FAILED(hr) || !buffer) {
            buffer = nullptr;
            const HRESULT code = FAILED(hr) ? hr : E_FAIL;
            D3D9_ReportError(code, "IDirect3DDevice9::CreateIndexBuffer");
            LogRecord(kError, D3D9_GpuLog()) << "IDirect3DDevice9::CreateIndexBuffer failed: HRESULT=" << code;
            return nullptr;
        }
    }
    if (locked) return locked;

    void* data = nullptr;
    const HRESULT hr = buffer->Lock(0, 0, &data, LockFlagsFor(dynamic));
    if (FAILED(hr) || !data) {
        LogRecord(kError, D3D9_GpuLog()) << "IDirect3DIndexBuffer9::Lock failed. HRESULT=" << hr;
        return nullptr;
    }
    locked = static_cast<std::uint16_t*>(data);
    return locked;
}

void IndexBuffer::unlock() {
    if (!locked || !buffer) return;
    const HRESULT hr = buffer->Unlock();
    if (FAILED(hr)) {
        LogRecord(kError, D3D9_GpuLog()) << "IDirect3DIndexBuffer9::Unlock failed. HRESULT=" << hr;
        return;
    }
    locked = nullptr;
}

bool IndexBuffer::set() {
    if (!buffer) {
        LogRecord(kProgrammer, D3D9_GpuLog()) << "IndexBuffer::set called on uninitialized object";
        return false;
    }
    unlock();  // a failure is logged there; binding goes on
    if (g_currentIndices == this) return true;

    IDirect3DDevice9* device = CurrentDevice();
    const HRESULT hr = device ? device->SetIndices(buffer) : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetIndices");
        LogRecord(kError, D3D9_GpuLog()) << "IDirect3DDevice9::SetIndices failed. HRESULT=" << hr;
        return false;
    }
    // Recorded only after the device accepted the buffer, so a failed call is repeated by the next
    // set.
    g_currentIndices = this;
    return true;
}

void IndexBuffer::release() {
    ReleaseInterface(buffer);
    locked = nullptr;
    forgetBinding();
}

// Default-pool resources must be gone before a device reset. The size is kept, so lock can create
// the buffer again.
void IndexBuffer::releaseDeviceObjects() {
    if (dynamic) release();
}

}  // namespace Kv::DirectX9
