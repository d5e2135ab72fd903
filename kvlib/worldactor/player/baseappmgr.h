// Replicated state slots: flag bytes, numeric values and blobs, each with its current
// content and the copy last committed, so that the owner sees what changed since.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/object.h"
#include "platform/win32/types.h"

struct APPFLAGSLOT {
    BYTE current = 0;
    BYTE committed = 0;
};

// A value counts as changed when it lies more than tolerance from its committed copy.
// Wire width code: 1 one unsigned byte, 2 unsigned 16 bits, 3 a 32-bit float.
struct APPVALUESLOT {
    float current = 0.0f;
    float committed = 0.0f;
    float tolerance = 0.0f;
    BYTE width = 1;
};

// The buffer is the slot's own; at most 255 bytes.
struct APPBLOBSLOT {
    BYTE* data = nullptr;
    WORD size = 0;
    WORD capacity = 0;
    BYTE dirty = 0;
};

class APPMGR : public MEMOBJECT {
public:
    virtual ~APPMGR() = default;
    virtual void WriteAll(std::vector<std::byte>& out) = 0;
    virtual void ReadAll(std::span<const std::byte> in) = 0;
    virtual void WriteChanges(std::vector<std::byte>& out) = 0;
    virtual BYTE ReadChanges(std::span<const std::byte> in) = 0;
    virtual bool HasChanges() = 0;
    virtual BYTE GetFlag(BYTE bit) = 0;
    virtual float GetValue(BYTE index) = 0;
    virtual void GetBlob(BYTE index, const BYTE** data, WORD* size) = 0;
    virtual void CopyFlagBytes(BYTE count, BYTE* destination) = 0;
    virtual bool SetFlag(BYTE bit, bool on) = 0;
    virtual void SetValue(BYTE index, float value) = 0;
    virtual bool SetBlob(BYTE index, const BYTE* bytes, WORD size) = 0;
    virtual void CommitChanges() = 0;
    virtual void ClearCurrent() = 0;
    virtual void ClearCommitted() = 0;
};

// The slot arrays belong to the derived class, which sets them and their counts in its
// constructor and frees the blob buffers in its destructor.
class BASEAPPMGR : public APPMGR {
public:
    BASEAPPMGR();
    ~BASEAPPMGR() override;

    // The full state: every flag byte, every value in its wire width, every blob as
    // [size byte][bytes]; appended to out. A short input leaves the slots after the cut
    // untouched.
    void WriteAll(std::vector<std::byte>& out) override;
    void ReadAll(std::span<const std::byte> in) override;
    // Records [kind][index][value]: 1 a flag byte, 2 a value in its width, 3 a blob as
    // [size byte][bytes]; written for what differs from the committed copy. They are
    // read until the input ends or a kind or an index is unknown, the records before
    // that applied. Answers the changed flag.
    void WriteChanges(std::vector<std::byte>& out) override;
    BYTE ReadChanges(std::span<const std::byte> in) override;

    bool HasChanges() override;
    BYTE GetFlag(BYTE bit) override;  // the bit's mask in the current byte; 0 out of range
    float GetValue(BYTE index) override;  // 0 out of range
    void GetBlob(BYTE index, const BYTE** data, WORD* size) override;  // out of range: null, size left
    // The first count bytes of the flag storage ({current, committed} per flag byte),
    // when there are at least count flag bytes; else nothing is copied.
    void CopyFlagBytes(BYTE count, BYTE* destination) override;
    // False when the byte now equals its committed copy (the changed flag is left as it
    // was) or the bit is out of range.
    bool SetFlag(BYTE bit, bool on) override;
    void SetValue(BYTE index, float value) override;
    // Always false; a size above 255 throws EXCEPTION.
    bool SetBlob(BYTE index, const BYTE* bytes, WORD size) override;
    // Values inside their tolerance keep their committed copy, so drifts add up.
    void CommitChanges() override;
    void ClearCurrent() override;  // blob bytes zero-filled, sizes kept
    void ClearCommitted() override;  // blobs emptied and their buffers freed
    bool IsValueChanged(BYTE index);
    bool IsBlobChanged(BYTE index);

protected:
    // Releases every blob buffer; for the derived destructor.
    void FreeBlobs();

    BYTE flagCount = 0;
    APPFLAGSLOT* flags = nullptr;
    BYTE valueCount = 0;
    APPVALUESLOT* values = nullptr;
    BYTE blobCount = 0;
    APPBLOBSLOT* blobs = nullptr;
    BYTE changed = 0;

private:
    class Input;
    static void WriteValue(std::vector<std::byte>& out, const APPVALUESLOT& slot);
    static void WriteBlob(std::vector<std::byte>& out, const APPBLOBSLOT& blob);
    bool ReadValue(Input& in, APPVALUESLOT& slot);
    bool ReadBlob(Input& in, APPBLOBSLOT& blob);
    // Blob assignment: true when the blob changed.
    bool AssignBlob(APPBLOBSLOT& blob, const BYTE* bytes, WORD size);
};
