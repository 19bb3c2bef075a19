#pragma once
// The call core's SIP address: a name-address (optional display name, SIP URI with user,
// host, port and parameters, header parameters) parsed and printed by libosip2. The display
// name is kept without its quotes and printed again as a quoted-string, its quotes and
// backslashes escaped, so that every address reads back as itself.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct osip_from;
typedef struct osip_from osip_from_t;

class CoreAddress {
public:
    static constexpr int kDefaultSipPort = 5060;

    // nullptr when the text is not a name-address (blanks around it are ignored). A SIP URI
    // must name a host without blanks or brackets and, when it has a port, a number from 1
    // to 65535.
    static std::unique_ptr<CoreAddress> parse(std::string_view text);
    ~CoreAddress();
    CoreAddress(const CoreAddress&) = delete;
    CoreAddress& operator=(const CoreAddress&) = delete;

    std::unique_ptr<CoreAddress> clone() const;

    // Each part is nullopt when absent or empty.
    std::optional<std::string> displayName() const;
    std::optional<std::string> username() const;
    std::optional<std::string> domain() const;
    std::optional<std::string> scheme() const;
    // The URI port; 5060 when absent, -1 when it is not a number.
    int port() const;

    // An empty text or none removes the part. A display name given already as a quoted-string
    // ("\"Q\"") is kept and printed as given.
    void setDisplayName(const char* name);
    void setUsername(const char* user);
    void setDomain(const char* host);
    // 5060 removes the port; 0 or -1 for a port outside 1 to 65535 (left unchanged).
    int setPort(int port);

    // The name-address; the display name as a quoted-string unless it was given as one.
    std::optional<std::string> asString() const;
    std::optional<std::string> asStringUriOnly() const;
    // Drops all header parameters and all URI parameters.
    void clean();
    // Same user and host (absent equals absent, exact comparison) and same port, an absent
    // port counting as 5060.
    bool weakEqual(const CoreAddress& other) const;

    // The libosip2 object, for the signalling layer.
    const osip_from_t* osipAddress() const { return from_; }
    osip_from_t* osipAddress() { return from_; }

    // Only parse() and clone() make addresses.
    class Key {
        friend class CoreAddress;
        Key() = default;
    };
    CoreAddress(Key, osip_from_t* from);

private:
    osip_from_t* from_;
    // The display name was handed to setDisplayName() already quoted: printed as it is. A name
    // read from a text is kept unquoted, even when its own text begins and ends with '"'.
    bool displayNameQuoted_ = false;
};

// Plain-function interface. Texts given as nullptr stand for "none".

// Logs "Cannot create CoreAddress, bad uri [%s]" and gives nullptr when the text does not
// parse.
std::unique_ptr<CoreAddress> core_address_new(const char* text);
std::unique_ptr<CoreAddress> core_address_clone(const CoreAddress* address);
std::optional<std::string> core_address_get_display_name(const CoreAddress* address);
std::optional<std::string> core_address_get_username(const CoreAddress* address);
std::optional<std::string> core_address_get_domain(const CoreAddress* address);
int core_address_get_port_int(const CoreAddress* address);
void core_address_set_display_name(CoreAddress* address, const char* name);
void core_address_set_username(CoreAddress* address, const char* user);
void core_address_set_domain(CoreAddress* address, const char* host);
void core_address_set_port_int(CoreAddress* address, int port);
std::optional<std::string> core_address_as_string(const CoreAddress* address);
std::optional<std::string> core_address_as_string_uri_only(const CoreAddress* address);
void core_address_clean(CoreAddress* address);
bool core_address_weak_equal(const CoreAddress* a, const CoreAddress* b);
