#pragma once
// Builds the messages the stack starts on its own: requests outside any dialog and default
// answers. It also holds the texts the operator's server identifies the client by: the
// User-Agent text, the brand put on From and To of out-of-dialog requests, and the call
// quality report carried as "Emodel" on every BYE and every answer to a BYE.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/StackRandom.h"

namespace ua {

// Where this side can be reached, for Via and Contact.
struct LocalEndpoint {
    std::string host;
    int port = 0;
    bool rport = true;
};

class MessageFactory {
public:
    static constexpr const char* kDefaultUserAgent = "eXosip/3.6.0";
    static constexpr const char* kUnknownBrand = "unknow";

    explicit MessageFactory(StackRandom& random);

    // Setters refuse (-1) texts holding CR, LF or other control characters, which would
    // split or end a header.
    int setUserAgent(std::string_view text);
    // No text: the brand reads "unknow".
    int setBrand(std::optional<std::string_view> text);
    int setSecondBrand(std::optional<std::string_view> text);
    // Refused without a text: once a report is set it stays until the next one.
    int setEmodelReport(std::string_view text);

    std::string userAgent() const;
    std::optional<std::string> brand() const;
    std::optional<std::string> secondBrand() const;
    std::optional<std::string> emodelReport() const;

    // Request of `method` outside any dialog: request URI (the To URI when empty, without a
    // "method" parameter), From with brand and tag, To with brand, Call-ID, CSeq 20, Via,
    // Route when given, Max-Forwards 70, Accept for OPTIONS, User-Agent. 0 or -1.
    int buildOutOfDialogRequest(MessagePtr& out, const std::string& method,
                                const std::string& requestUri, const std::string& to,
                                const std::string& from, const std::string& route,
                                const LocalEndpoint& local);

    // Answer to a request: its Vias, From, To (given the tag when it has none and the status
    // is above 100), Call-ID and CSeq, its Record-Routes in order when the answer opens a
    // dialog (101 to 299 to INVITE or SUBSCRIBE), the status's standard reason, User-Agent,
    // and "Emodel" when the CSeq method is BYE. 0 or -1.
    int buildDefaultAnswer(const osip_message_t* request, int status, const std::string& toTag,
                           MessagePtr& out) const;

    // Adds "Emodel" with the report, if one is set (every BYE the stack builds).
    void addEmodel(osip_message_t* message) const;
    // Fresh branch ("z9hG4bK..."), tag and Call-ID texts.
    std::string newBranch();
    std::string newTag();
    std::string newCallId();
    // "SIP/2.0/UDP host:port;rport;branch=..." (rport when the endpoint asks for it).
    std::string viaText(const LocalEndpoint& local);

    static bool text_is_header_safe(std::string_view text);
    // The brand as a header parameter value: as it is when it is a token, else quoted.
    static std::string parameter_value(const std::string& text);

private:
    StackRandom& random_;
    mutable std::mutex mutex_;
    std::string userAgent_ = kDefaultUserAgent;
    std::optional<std::string> brand_;
    std::optional<std::string> secondBrand_;
    std::optional<std::string> emodelReport_;
};

// Removes every URI parameter of that name.
void uri_remove_parameter(osip_uri_t* uri, const char* name);
// Host text for Via and Contact: IPv6 addresses in brackets.
std::string host_for_uri(const std::string& host);

} // namespace ua
