#pragma once
// Bounds on what an answer of the operator's API server may leave in the settings: every text
// of a configuration, goods or system-message answer is checked against the bound of its
// key's kind (a web address, a host, a phone number, a short word, a text) before anything is
// stored, and every list (servers, ports, pay types, goods, messages) against the bound of
// its key on the number of its entries and the type of its entries. A value past its bound is
// refused with one log line naming the key; a list past its bound or holding an entry of
// another type is refused whole and not looked into; inside a list (a server, a goods entry,
// a message) the whole entry goes with a refused text, elsewhere the member; the paths of
// what went are given back, so that a reader can tell a list cut short from a whole one. A
// member of the wrong type for a known key is dropped, logged once per answer.
#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ServerAnswerLimits {
public:
    // Any: a key the table does not know, of any type, its text bounded as a Text.
    enum class Kind { WebAddress, Host, PhoneNumber, Word, Text, List, Object, Any };

    // The kind a member key names (Any for keys the table does not know).
    static Kind kindOfKey(std::string_view key);
    // The longest text (in bytes) a kind admits; 0 for the kinds that hold no text.
    static std::size_t boundOf(Kind kind);
    // The most entries a list under that key admits (lists the table does not know included).
    static std::size_t entryBoundOf(std::string_view key);

    struct Checked {
        platform::Value reply;
        // Paths ("defaultconfig.bootini.paytypes") of the members refused or dropped.
        std::vector<std::string> refused;
    };
    // Whether the member at the path, or one holding it, is among the refused: absent then
    // not because the answer left it out.
    static bool refusedAt(const std::vector<std::string>& refused, std::string_view path);
    // Whether the list at the path is not all there: refused whole, or one of its entries went
    // with a refused or dropped value. What is left of such a list says nothing of the entries
    // that went, so it is no list to store.
    static bool listCutAt(const std::vector<std::string>& refused, std::string_view path);

    // The answer with every value past its bound refused; `answer` names it in the log lines.
    static Checked check(platform::Value reply, std::string_view answer);
    static platform::Value checked(platform::Value reply, std::string_view answer);

    ServerAnswerLimits() = delete;
};
