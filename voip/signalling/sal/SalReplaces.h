#pragma once
// The value of a Replaces header: the dialog it names (Call-ID, to-tag, from-tag) and the
// early-only flag. The tags are named from the side that receives the header: to-tag is that
// side's own tag, from-tag the peer's.
#include <optional>
#include <string>
#include <string_view>

class SalReplaces {
public:
    // None when the Call-ID, the to-tag or the from-tag is missing or empty, or the text is
    // not as RFC 3891 writes the header (a Call-ID of word characters, tags and parameter
    // names that are tokens, nothing else: no blank inside a value, no control character).
    static std::optional<SalReplaces> parse(std::string_view text);

    const std::string& callId() const { return callId_; }
    const std::string& toTag() const { return toTag_; }
    const std::string& fromTag() const { return fromTag_; }
    bool earlyOnly() const { return earlyOnly_; }

    // The header names this dialog, seen from our side: Call-ID, our tag and the peer's.
    bool names(const std::string& callId, const std::string& localTag,
               const std::string& remoteTag) const;

private:
    std::string callId_;
    std::string toTag_;
    std::string fromTag_;
    bool earlyOnly_ = false;
};
