/*
 * Launches the payment screen and records every launch message in a static list until it is
 * cleared. Elements are found by plain substring search for the open and close tags, and the five
 * standard entities are decoded.
 */
#include "platform/kits/bankcard/BankCardPlugin.h"

#include "platform/kits/bankcard/BankCardHomeViewController.h"

namespace platform::bankcard {

namespace {

std::vector<std::string>& recorded() {
    static std::vector<std::string> messages;
    return messages;
}

// Scans once; at each '&' it tries the entities in turn, so "a&lt;b" becomes "a<b". An '&' that
// matches none is copied unchanged.
std::string resolveEntities(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, character] : kEntities) {
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += character;
                    // Minus one because the loop's own increment steps past the entity's last
                    // character.
                    i += std::char_traits<char>::length(entity) - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

}  // namespace

std::shared_ptr<platform::ui::ViewController> BankCardPlugin::LaunchPay(const std::string& launchMessage,
                                                                        std::weak_ptr<BankCardPayDelegate> delegate) {
    recorded().push_back(launchMessage);
    return std::make_shared<BankCardHomeViewController>(launchMessage, std::move(delegate));
}

const std::vector<std::string>& BankCardPlugin::launchMessages() { return recorded(); }

void BankCardPlugin::clearLaunchMessages() { recorded().clear(); }

std::string BankCardPlugin::elementText(const std::string& message, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    const std::size_t start = message.find(open);
    if (start == std::string::npos) return {};
    // The close tag is searched only after the open tag, so for name x, "<x>1</x>" gives "1". An
    // open tag carrying attributes does not match "<x>", which gives an empty result.
    const std::size_t end = message.find(close, start + open.size());
    if (end == std::string::npos) return {};
    return resolveEntities(message.substr(start + open.size(), end - start - open.size()));
}

}  // namespace platform::bankcard
