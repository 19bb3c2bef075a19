#pragma once
// What the Refer-To of a REFER asks this side to call (RFC 3515 2.1). The header holds an
// address as RFC 3261 writes one (20.20, 25.1): a display name with a bracketed URI ("Name"
// <URI>;parameters) or a bare URI. A sip: URI is called as written, less its headers, which
// go into the new call's INVITE (Replaces, Referred-By); a tel: URI (RFC 3966) is its
// number, dialled as the user dials one. Nothing else can be called from here: a sips: URI
// needs TLS, which this side does not speak, and other schemes are not telephone addresses.
// A far end's text never becomes a header line of ours: URI headers that unescape to a line
// break or a NUL, or that break their own header's grammar, make the address malformed.
#include <string>

class SalReferTarget {
public:
    enum class Kind {
        Sip,                // callee(): the address without its URI's headers
        Number,             // callee(): the tel: URI's number, visual separators left out
        UnsupportedScheme,  // a URI this side cannot call (scheme(): its scheme)
        // No address, or more than one; a stray '<' or '>'; URI headers as above; a tel: URI
        // without a number, or with one longer than the dialled-number limit.
        Malformed,
    };

    static SalReferTarget read(const std::string& referTo);

    Kind kind() const { return kind_; }
    const std::string& callee() const { return callee_; }
    const std::string& scheme() const { return scheme_; }
    // The Replaces and Referred-By headers of a sip: URI, unescaped; empty when absent.
    const std::string& replaces() const { return replaces_; }
    const std::string& referredBy() const { return referredBy_; }

private:
    Kind kind_ = Kind::Malformed;
    std::string callee_;
    std::string scheme_;
    std::string replaces_;
    std::string referredBy_;
};
