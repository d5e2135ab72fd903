// The mission log file as the mission log window reads it back: any bytes, first line
// or not, long lines, no line break at all. Byte 0 picks the id of the mission the
// controller reports (its low bit: none at all); the rest is the file. Reading it never
// runs past a line, and the window then appends a line and gives the mission up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifaceobject.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/player/ctrlactor.h"

namespace {

class missionlog_fuzz_Mission : public CS_MISSION {
public:
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return 0; }
    void OnEvent(std::int32_t, std::int32_t, void*) override {}
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    bool FindParticipant(std::int32_t, std::int32_t, std::int32_t, CS_MISSIONPARTICIPANT*) override { return false; }
    // The buffer is filled for each kind, bounded by size, but only kind 1 answers true; a caller
    // that ignores the answer still finds terminated text as long as size is above 0.
    bool GetText(std::int32_t kind, char* buffer, std::int32_t size) override {
        std::snprintf(buffer, static_cast<std::size_t>(size), "text %d", kind);
        return kind == 1;
    }
    std::uint32_t GetId() const override { return id; }
    std::uint8_t GetState() const override { return 0; }
    std::uint32_t GetDefinitionId() const override { return 1; }
    std::int32_t WriteUpdate(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    void AddRef() override {}
    void Release() override {}
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }
    std::uint32_t id = 0;
};

class missionlog_fuzz_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // Answers the window's queries in place: the u16 at the block's start picks the sub-query and
    // the reply goes into the same block. Sub 139 gets a u16 count at offset 2, which the 4-byte
    // minimum covers. Any other sub leaves the block as it was and still answers true.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        FUZZ_CHECK(id == 108 && size >= 4 && data);
        auto* block = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, block, 2);
        if (sub == 139) {
            const std::uint16_t count = mission ? 1 : 0;
            std::memcpy(block + 2, &count, 2);
        } else if (sub == 140) {
            // The mission pointer goes in at offset 8, so with 8-byte pointers the block must
            // reach 16. Null is written when there is no mission.
            FUZZ_CHECK(size >= 16);
            CS_MISSION* out = mission;
            std::memcpy(block + 8, &out, sizeof out);
        }
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }
    CS_MISSION* mission = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::Folder();
    // Written before the window exists, so the file is in place whenever the window comes to read
    // it.
    fuzz::WriteFile("logs/mission.log",
                    std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    static HOSTCONTEXT context{};
    static missionlog_fuzz_Mission mission;
    static missionlog_fuzz_Controller controller;
    // The statics outlive one input, so id and mission are set anew each time. Byte 4 gives id 2
    // and a reported mission; byte 5 gives the same id but no mission.
    mission.id = data[0] >> 1;
    controller.mission = data[0] & 1 ? nullptr : &mission;
    SetIFACEContext(&context);
    SetIFACEController(&controller);
    {
        IFACEMISSIONINFOWINDOW window;
        window.Update(10.0f);
        // Id 0 is a real mission here (byte 0 is 0), so the window has to keep it apart from -1,
        // its answer for none.
        FUZZ_CHECK(window.GetMissionId() == (controller.mission ? static_cast<std::int32_t>(mission.id) : -1));
        window.AppendLog("a line");
        window.Update(20.0f);
        window.OnButtonClick(window.GetGiveUpButton());
        FUZZ_CHECK(window.GetMissionId() == -1);
    }
    // Cleared only after the inner scope has destroyed the window, whose destructor therefore
    // still runs with both set.
    SetIFACEController(nullptr);
    SetIFACEContext(nullptr);
    return 0;
}
