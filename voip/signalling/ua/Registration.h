#pragma once
// One registration of the stack: the identity it registers, its last REGISTER (refreshes
// reuse its Call-ID, tags and ids) and where that REGISTER went, which is where the
// keep-alive datagrams for this identity go.
#include <string>

#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

struct Registration {
    int rid = -1;
    std::string identity;    // address of record (From)
    std::string requestUri;  // registrar
    int expires = 0;
    MessagePtr lastRegister;
    int lastTid = -1;
    // Destination of the last REGISTER sent while keep-alives were on; empty until then.
    SocketAddress keepAliveDestination;
};

} // namespace ua
