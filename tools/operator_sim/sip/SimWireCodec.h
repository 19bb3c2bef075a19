#pragma once
// The server's side of the datagram format the client speaks (markers shared with the client
// in voip/signalling/ua/SipWireFormat.h): wrapping answers, unwrapping requests, telling
// keep-alives apart, and making the damaged forms tests feed the client.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace operator_sim {

// How a SIP text leaves the server.
enum class SimWireForm {
    Wrapped,       // as the client expects
    Plain,         // the bare text
    Truncated,     // wrapped, with the end cut off (the length field overruns the datagram)
    OverLong,      // wrapped and padded beyond the largest datagram UDP over IPv4 carries
    FiveBytes,     // only the first five bytes of the wrapped datagram
    WithTab,       // wrapped text in which the first blank after a header colon is a tab
    WithHighByte,  // wrapped text whose first line ends with a 0x80 byte
};

struct SimUnwrapped {
    bool tagged = false;      // carried the tag
    bool deciphered = false;  // tagged and its length field fits
    std::string text;         // deciphered text, or the bytes as they came when not tagged
};

class SimWireCodec {
public:
    static std::vector<std::uint8_t> wrap(const std::string& text);
    static std::vector<std::uint8_t> encode(const std::string& text, SimWireForm form);
    static SimUnwrapped unwrap(const std::vector<std::uint8_t>& datagram);
    // The user id of a keep-alive datagram; none when the datagram is not one.
    static std::optional<std::int64_t> keepAliveUserId(const std::vector<std::uint8_t>& datagram);
};

}  // namespace operator_sim
