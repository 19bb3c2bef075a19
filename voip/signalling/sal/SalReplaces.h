#pragma once
// The value of a Replaces header: the dialog it names (Call-ID, to-tag, from-tag) and the
// early-only flag. The tags are named from the side that receives the header: to-tag is that
// side's own tag, from-tag the peer's.
#include <optional>
#include <string>
#include <string_view>

class SalReplaces {
public:
    // None when the text is not well formed, or its to-tag or from-tag is missing: a dialog
    // is named by both (RFC 3891 3).
    static std::optional<SalReplaces> parse(std::string_view text);
    // Whether the text is as RFC 3891 6.1 writes the header's value: a Call-ID of word
    // characters, then parameters whose names and tags are tokens, nothing else (no blank
    // inside a value, no control character).
    static bool is_well_formed(std::string_view text);

    const std::string& callId() const { return callId_; }
    const std::string& toTag() const { return toTag_; }
    const std::string& fromTag() const { return fromTag_; }
    bool earlyOnly() const { return earlyOnly_; }

    // The header names this dialog, seen from our side: Call-ID, our tag and the peer's.
    bool names(const std::string& callId, const std::string& localTag,
               const std::string& remoteTag) const;

private:
    // The value as written, tags or not; none when it is not well formed.
    static std::optional<SalReplaces> read(std::string_view text);

    std::string callId_;
    std::string toTag_;
    std::string fromTag_;
    bool earlyOnly_ = false;
};
