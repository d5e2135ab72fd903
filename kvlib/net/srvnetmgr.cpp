#include "net/srvnetmgr.h"

std::string GetLinkProtocol() { return {}; }

SRVSTATION::SRVSTATION(std::uint64_t peer, std::unique_ptr<NETSOCKET> netSocket, std::int16_t expected)
    : expectedPosition(expected), socket(std::move(netSocket)), address(peer) {}

SRVSTATION::~SRVSTATION() = default;

SRVNETMGR::SRVNETMGR(CONSOLE* ownerValue) : NETMGR(ownerValue), owner(ownerValue) {}

SRVNETMGR::~SRVNETMGR() = default;

bool SRVNETMGR::Init(std::uint16_t, const char*, SRVNETRECEIVER*, int) { return false; }
bool SRVNETMGR::Connect(std::uint64_t) { return false; }
bool SRVNETMGR::IsConnected(std::uint64_t) { return false; }
bool SRVNETMGR::Receive(std::uint64_t&, SRVNETMESSAGE&, int) { return false; }
bool SRVNETMGR::Send(std::uint64_t, const SRVNETMESSAGE&, int) { return false; }
SRVSTATION* SRVNETMGR::FindStation(std::uint64_t) { return nullptr; }
SRVSTATION* SRVNETMGR::FindStationlocked(std::uint64_t) { return nullptr; }
void SRVNETMGR::UnlockStation(SRVSTATION*) {}
bool SRVNETMGR::GetLocalAddress(std::uint64_t&) { return false; }
bool SRVNETMGR::GetAdapterAddress(std::uint64_t& address) {
    address = ~std::uint64_t{0};
    return false;
}
void SRVNETMGR::Exit() {}
bool SRVNETMGR::Receive(std::uint32_t, std::uint32_t, void*) { return false; }
