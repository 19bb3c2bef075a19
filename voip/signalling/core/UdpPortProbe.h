#pragma once
// Whether the media engine could open a call's audio sockets now: the RTP port and the RTCP
// port above it, each bound on every local IPv4 address without address reuse, the way the
// engine binds them. Another program on the machine (a second phone, a test, a tool) may
// hold the configured port; a call that offered it would be answered to a socket the engine
// cannot open, and would connect without media.
//
// False only when a port is out of range or a bind finds it taken; when the machine cannot
// tell (no socket to probe with), true, and the engine's own bind decides.
bool core_udp_port_pair_free(int rtpPort);
