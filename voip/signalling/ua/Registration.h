#pragma once
// One registration of the stack: the identity it registers, its last REGISTER (refreshes
// reuse its Call-ID, tags and ids), what the registrar granted, and where that REGISTER went,
// which is where the keep-alive datagrams for this identity go.
#include <chrono>
#include <string>

#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

struct Registration {
    int rid = -1;
    std::string identity;    // address of record (From)
    std::string requestUri;  // registrar
    int expires = 0;         // asked for in the last REGISTER
    MessagePtr lastRegister;
    int lastTid = -1;
    bool inProgress = false;  // a REGISTER waits for its final answer
    // What the registrar granted in its last 2xx and when; 0: nothing to refresh.
    int granted = 0;
    std::chrono::steady_clock::time_point grantedAt{};
    // Destination of the last REGISTER sent while keep-alives were on; empty until then.
    SocketAddress keepAliveDestination;
};

} // namespace ua
