// Outside text through the presence and ENUM readers and writers: NOTIFY bodies, NAPTR
// answers, destinations that may be ENUM numbers, and contacts written into documents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "voip/signalling/core/EnumDomain.h"
#include "voip/signalling/core/NaptrAnswer.h"
#include "voip/signalling/presence/PresenceDocument.h"
#include "voip/signalling/presence/PresenceNotifyBody.h"
#include "voip/signalling/presence/PresenceXmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const PresenceNotifyBody body = parse_presence_notify_body(text);
    if (body.status < 0 || body.status > 6) std::abort();

    const NaptrParseResult naptr = parse_naptr_answer(text);
    if (naptr.addresses.size() > kEnumMaxResults) std::abort();
    for (const auto& address : naptr.addresses)
        if (address.rfind("sip:", 0) != 0 || address.find('!') != std::string::npos) std::abort();

    if (auto domain = enum_domain_for_destination(text))
        if (!enum_domain_is_valid(*domain)) std::abort();

    const int status = static_cast<int>(size % 12) - 1;
    for (PresenceStyle style : {PresenceStylePidf, PresenceStyleXpidf, PresenceStyleMsn}) {
        const auto document = mk_presence_body(status, text, style, kPresencePublishBodySize);
        if (!document) continue;
        // A written document is always whole, fits its buffer and holds only text XML can
        // carry; a contact never brings markup of its own: the document has as many angle
        // brackets as one for a plain contact.
        if (document->size() >= kPresencePublishBodySize) std::abort();
        if (!PresenceXmlWriter::isWritable(*document)) std::abort();
        const auto plain = mk_presence_body(status, "x", style, kPresencePublishBodySize);
        if (!plain) std::abort();
        for (char c : {'<', '>'}) {
            const auto count = [c](const std::string& s) {
                return std::count(s.begin(), s.end(), c);
            };
            if (count(*document) != count(*plain)) std::abort();
        }
    }
    return 0;
}
