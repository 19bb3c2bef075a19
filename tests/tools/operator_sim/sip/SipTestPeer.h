/*
 * Gives the local SIP server's tests a client side. A Peer owns a UDP socket on a kernel-chosen
 * loopback port. It sends raw bytes, or SIP text passed through SimWireCodec::wrap, and reads
 * datagrams back within a timeout, unwrapping them to text. The free functions pick a received
 * message apart (first line, a header, a parameter, the body). Request builds outgoing requests
 * addressed between the peer's port and the server's port, and md5 with authorization answers a
 * digest challenge. A test typically builds Request::text from peer.port() and the server's port,
 * sends it with sendText, and matches replies with receiveStarting.
 */
#pragma once
// A bare UDP peer standing in for the client in the local SIP server's tests: it sends the
// SIP texts a test writes (wrapped by default) and reads the server's datagrams back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/operator_sim/sip/SimWireCodec.h"

namespace sim_test {

using Bytes = std::vector<std::uint8_t>;

class Peer {
public:
    Peer() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // The peer owns its descriptor and closes it on destruction, so copying is deleted to keep two
    // objects from closing the same descriptor.
    ~Peer() { ::close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int port() const { return port_; }
    void send(const Bytes& bytes, int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // Every datagram goes to the loopback address, with the int port cast to 16 bits.
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    void sendText(const std::string& text, int port) {
        send(operator_sim::SimWireCodec::wrap(text), port);
    }
    // The next datagram, or nothing within the timeout.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout) {
        pollfd fds{fd_, POLLIN, 0};
        // poll returns 0 on timeout and -1 on error, and both give nothing, as does a failed recv
        // below.
        if (::poll(&fds, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        // 65536 bytes hold any UDP datagram, so a reply is never cut short, and the buffer is
        // shrunk to the bytes actually read.
        Bytes buffer(65536);
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    // The next datagram's SIP text (unwrapped).
    std::optional<std::string> receiveText(std::chrono::milliseconds timeout) {
        const auto bytes = receive(timeout);
        if (!bytes) return std::nullopt;
        // Only the text field of the unwrap result is returned, and the rest of that result is
        // dropped.
        return operator_sim::SimWireCodec::unwrap(*bytes).text;
    }
    // The first text within the timeout that starts with the prefix; others are skipped.
    std::optional<std::string> receiveStarting(const std::string& prefix,
                                               std::chrono::milliseconds timeout) {
        // One deadline is fixed up front and the remaining time is recomputed on each pass.
        // Skipped messages therefore use up the same timeout instead of restarting it, and a
        // receive that times out ends the search.
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            const auto text = receiveText(left);
            if (!text) return std::nullopt;
            // compare over the prefix length checks only the start of the text, and a text shorter
            // than the prefix never compares equal.
            if (text->compare(0, prefix.size(), prefix) == 0) return text;
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The value of the first header of that name (case ignored), or nothing.
inline std::optional<std::string> header(const std::string& text, const std::string& name) {
    // Scanning starts after the first CRLF, so the request or status line is never taken for a
    // header, and it stops at the blank line that ends the headers. A name matches only when the
    // colon directly follows it, so "Via :" or a compact name does not. For example, "CSeq: 20
    // INVITE" asked for as "cseq" gives "20 INVITE", with leading spaces removed.
    std::size_t start = text.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos || end == start) return std::nullopt;
        const std::string line = text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            return line.substr(value);
        }
        // end points at the line's CRLF, which the next pass skips with start += 2.
        start = end;
    }
    return std::nullopt;
}

inline std::string body(const std::string& text) {
    // Content-Length is not consulted: the body is whatever follows the first CRLFCRLF.
    const std::size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : text.substr(end + 4);
}

// With no CRLF, find gives npos and the whole text is returned.
inline std::string first_line(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The text of a parameter ("tag", "nonce"...) in a header value, quotes removed.
inline std::string parameter(const std::string& value, const std::string& name) {
    std::size_t at = 0;
    // A match counts only at the start or after ';', ' ' or ','. So "nonce" skips the "nonce="
    // inside "cnonce=", and each rejected hit resumes the search just past it.
    while ((at = value.find(name + "=", at)) != std::string::npos) {
        if (at == 0 || value[at - 1] == ';' || value[at - 1] == ' ' || value[at - 1] == ',') break;
        at += name.size();
    }
    // An absent parameter gives an empty string, the same as one written with no value.
    if (at == std::string::npos) return {};
    std::size_t start = at + name.size() + 1;
    // A quoted value runs to the next quote. An unquoted one stops at ';', ',', space or '>', so
    // ";branch=z9hG4bK-1;rport" gives branch "z9hG4bK-1" and "<sip:a@b>;tag=ft1" gives tag "ft1".
    if (start < value.size() && value[start] == '"') {
        const std::size_t end = value.find('"', start + 1);
        return value.substr(start + 1, end - start - 1);
    }
    const std::size_t end = value.find_first_of(";, >", start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A request as the client would write it.
struct Request {
    std::string method = "OPTIONS";
    std::string user = "13800138000";
    std::string callId = "call-1";
    std::string branch = "z9hG4bK-1";
    int cseq = 20;
    std::string fromTag = "ft1";
    std::string toTag;
    std::string requestUri;            // empty: the server's URI (with the user for an INVITE)
    std::vector<std::string> headers;  // whole lines without CRLF
    std::string body;
    std::string contentType = "application/sdp";

    std::string text(int peerPort, int serverPort) const {
        const std::string server = "127.0.0.1:" + std::to_string(serverPort);
        const std::string me = "127.0.0.1:" + std::to_string(peerPort);
        const std::string target = method == "INVITE" ? "sip:10086@" + server : "sip:" + server;
        const std::string to = method == "REGISTER" || method == "SUBSCRIBE" || method == "PUBLISH"
                                   ? "<sip:" + user + "@" + server + ">"
                                   : "<" + target + ">";
        std::string t = method + " " + (requestUri.empty() ? target : requestUri) + " SIP/2.0\r\n";
        t += "Via: SIP/2.0/UDP " + me + ";branch=" + branch + ";rport\r\n";
        t += "From: <sip:" + user + "@" + server + ">;brand=vaso;tag=" + fromTag + "\r\n";
        t += "To: " + to + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n";
        t += "Call-ID: " + callId + "\r\n";
        t += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
        t += "Max-Forwards: 70\r\n";
        // CANCEL and ACK are built without a Contact header.
        if (method != "CANCEL" && method != "ACK")
            t += "Contact: <sip:" + user + "@" + me + ">\r\n";
        // Extra lines follow the fixed headers, and Content-Type and Content-Length always come
        // last.
        for (const std::string& line : headers) t += line + "\r\n";
        if (!body.empty()) t += "Content-Type: " + contentType + "\r\n";
        // Content-Length counts the body's bytes and is written even for an empty body (as 0),
        // followed by the blank line that ends the headers.
        t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return t;
    }
};

// An SDP offer for one audio stream on loopback port 15004 with payload types 18, 0 and 101, for
// tests to put in Request::body.
inline const char* kOffer =
    "v=0\r\no=13800138000 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 15004 RTP/AVP 18 0 101\r\na=rtpmap:18 G729/8000\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\na=ptime:20\r\n";

// MD5 as the client computes it, kept apart from the server's own.
inline std::string md5(const std::string& text) {
    // Digests with OpenSSL's EVP_md5 and prints the 16 bytes as 32 lower-case hex digits. Each
    // snprintf call writes a pair plus a terminator, hence 33 chars.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    char hex[33];
    for (unsigned int i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

// The Authorization value a client holding the password sends to a challenge.
inline std::string authorization(const std::string& challenge, const std::string& method,
                                 const std::string& user, const std::string& password,
                                 const std::string& uri, bool useQop = true) {
    // Realm and nonce come from the challenge. HA1 is MD5 of user:realm:password and HA2 of
    // method:uri, as the digest scheme defines. Without qop the response is MD5 of HA1:nonce:HA2.
    const std::string realm = parameter(challenge, "realm");
    const std::string nonce = parameter(challenge, "nonce");
    const std::string ha1 = md5(user + ":" + realm + ":" + password);
    const std::string ha2 = md5(method + ":" + uri);
    std::string value = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                        nonce + "\", uri=\"" + uri + "\", algorithm=MD5";
    // The qop check is a plain search for qop="auth" in quotes, so a listed value such as
    // qop="auth,auth-int" takes the branch without qop. With qop, the nonce count 00000001 and
    // client nonce c0ffee are fixed for every answer.
    if (useQop && challenge.find("qop=\"auth\"") != std::string::npos) {
        const std::string response = md5(ha1 + ":" + nonce + ":00000001:c0ffee:auth:" + ha2);
        value += ", response=\"" + response + "\", qop=auth, nc=00000001, cnonce=\"c0ffee\"";
    } else {
        value += ", response=\"" + md5(ha1 + ":" + nonce + ":" + ha2) + "\"";
    }
    return value;
}

}  // namespace sim_test
