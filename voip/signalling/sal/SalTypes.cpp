/*
 * Converts transports and stream directions between their enum values and the lowercase names
 * written in SIP and SDP text.
 */
#include "voip/signalling/sal/SalTypes.h"

#include <strings.h>

#include <string>

#include "voip/signalling/sal/CoreLog.h"

std::string_view sal_transport_to_string(SalTransport transport) {
    switch (transport) {
        case SalTransportUDP: return "udp";
        case SalTransportTCP: return "tcp";
        case SalTransportTLS: return "tls";
        case SalTransportDTLS: return "dtls";
    }
    // Reached only for a value outside the enum. If core_fatal returns, the caller gets an empty
    // view.
    core_fatal("Unexpected transport [%i]", static_cast<int>(transport));
    return {};
}

SalTransport sal_transport_parse(std::string_view text) {
    for (SalTransport t : {SalTransportUDP, SalTransportTCP, SalTransportTLS, SalTransportDTLS}) {
        const std::string_view name = sal_transport_to_string(t);
        // The sizes are compared first because the view need not be NUL-terminated, so strncasecmp
        // stays within its length. "TLS" gives SalTransportTLS.
        if (name.size() == text.size() && strncasecmp(name.data(), text.data(), text.size()) == 0)
            return t;
    }
    // Copied to get a NUL-terminated string for %s.
    const std::string shown(text);
    core_warning("Unknown transport type[%s], returning UDP", shown.c_str());
    return SalTransportUDP;
}

std::string_view sal_stream_dir_to_string(SalStreamDir dir) {
    switch (dir) {
        case SalStreamSendRecv: return "sendrecv";
        case SalStreamSendOnly: return "sendonly";
        case SalStreamRecvOnly: return "recvonly";
        case SalStreamInactive: return "inactive";
    }
    return "unknown";
}
