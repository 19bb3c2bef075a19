/*
 * Parses vCard text into cards and errors. unfold joins folded physical lines into logical lines
 * that carry the number of the physical line they began on, and parseContentLine splits each
 * logical line into an upper-case name, lower-case TYPE list, ENCODING and the raw value.
 * CardBuilder fills one card's Person from its content lines and checks it in finish(). read
 * drives both: it opens a builder at BEGIN:VCARD and closes it at END:VCARD, at the next BEGIN or
 * at the end of text. A card keeps only its first fault, is not fed further lines once faulted,
 * and ends up in errors instead of cards.
 */
#include "tools/ab_seed/VCardReader.h"

#include "LogicLayer/source/Utf8Text.h"
#include "LogicLayer/source/vaso_base64.h"
#include "platform/addressbook/AddressBookLabels.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

using platform::AddressBookLabels;

// line is the 1-based number of the physical line the logical line started on, so errors point
// into the file as written.
struct LogicalLine {
    std::string text;
    int line = 0;
};

struct ContentLine {
    std::string name;                // upper case, group prefix removed
    std::vector<std::string> types;  // lower case
    std::string encoding;            // lower case
    std::string value;               // raw, still escaped
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Only spaces and tabs are trimmed; an empty or all-blank input gives an empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Physical lines joined where a line begins with a blank or a tab (folding).
std::vector<LogicalLine> unfold(std::string_view text) {
    std::vector<LogicalLine> lines;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view physical = text.substr(start, end - start);
        // One trailing CR is dropped so CRLF files unfold the same as LF files.
        if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        ++number;
        // A continuation loses only its first blank, e.g. "NOTE:ab" followed by " c" gives
        // "NOTE:abc" numbered by the first line; a blank-led line before any other line starts a
        // new logical line instead.
        if (!physical.empty() && (physical.front() == ' ' || physical.front() == '\t') &&
            !lines.empty())
            lines.back().text.append(physical.substr(1));
        else
            lines.push_back({std::string(physical), number});
        // A final "\n" adds no empty line because the loop stops once start reaches the size;
        // empty lines in between are kept with empty text and skipped by read.
        start = end + 1;
    }
    return lines;
}

// Splits at separators that are neither escaped nor inside double quotes.
std::vector<std::string> splitUnescaped(std::string_view text, char separator, bool quotes) {
    // Starts with one empty part, so empty input yields {""} and callers may always use front().
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // With quotes false a backslash and the next character are copied as a pair, so "a\;b;c"
        // splits on ';' into "a\;b" and "c", leaving the escape for unescape; with quotes true a
        // backslash is an ordinary character.
        if (c == '\\' && i + 1 < text.size() && !quotes) {
            parts.back() += c;
            parts.back() += text[++i];
        } else if (c == '"' && quotes) {
            quoted = !quoted;
            parts.back() += c;
        } else if (c == separator && !quoted) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// \n and \N become a newline, any other escaped character stands for itself (\, gives ","), and a
// lone trailing backslash is kept.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += (next == 'n' || next == 'N') ? '\n' : next;
    }
    return out;
}

// Example: "Doe;John;;;" gives {"Doe", "John", "", "", ""}, each part unescaped.
std::vector<std::string> components(std::string_view value) {
    auto parts = splitUnescaped(value, ';', false);
    for (auto& part : parts) part = unescape(part);
    return parts;
}

// Removes one pair of quotes only when they enclose the whole text.
std::string unquote(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

std::optional<ContentLine> parseContentLine(std::string_view text) {
    // The value begins at the first colon outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    ContentLine line;
    line.value = std::string(text.substr(colon + 1));
    // Splitting with quotes on keeps a ';' inside a quoted parameter value from starting a new
    // parameter.
    auto head = splitUnescaped(text.substr(0, colon), ';', true);
    std::string name = trim(head.front());
    // A group prefix is dropped, so "item1.TEL" is read as "TEL".
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name.empty()) return std::nullopt;
    line.name = upper(name);
    for (std::size_t i = 1; i < head.size(); ++i) {
        const auto equals = head[i].find('=');
        const std::string key = upper(trim(head[i].substr(0, equals)));
        const std::string value =
            equals == std::string::npos ? key : unquote(trim(head[i].substr(equals + 1)));
        // A parameter without '=' counts as a type, so "TEL;TYPE=\"cell,voice\";HOME:+1" gives
        // types {"cell", "voice", "home"}; parameters other than TYPE and ENCODING are ignored.
        if (equals == std::string::npos || key == "TYPE") {
            for (const auto& type : splitUnescaped(value, ',', true))
                if (!trim(type).empty()) line.types.push_back(lower(unquote(trim(type))));
        } else if (key == "ENCODING") {
            line.encoding = lower(value);
        }
    }
    return line;
}

bool hasType(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// home is tested first, so a line typed both home and work is labelled home.
std::string placeLabel(const std::vector<std::string>& types) {
    if (hasType(types, "home")) return AddressBookLabels::kHome;
    if (hasType(types, "work")) return AddressBookLabels::kWork;
    return AddressBookLabels::kOther;
}

// "1990-05-17", "19900517", optionally with a time after "T": "YYYY-MM-DD".
std::optional<std::string> birthday(std::string_view value) {
    std::string digits;
    // Only the text before 'T' is read, and any character but a digit or '-' rejects it:
    // "1990-05-17T08:00:00Z" gives "19900517", then "1990-05-17".
    for (char c : value.substr(0, value.find('T'))) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != '-')
            return std::nullopt;
    }
    if (digits.size() != 8) return std::nullopt;
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    // Month and day are checked against 1–12 and 1–31 only.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

std::optional<std::vector<std::uint8_t>> photo(const ContentLine& line) {
    std::string data = line.value;
    // A data URI must name ";base64" before its comma, otherwise the line is rejected.
    if (data.rfind("data:", 0) == 0) {  // vCard 4.0: data:image/jpeg;base64,...
        const auto comma = data.find(',');
        if (comma == std::string::npos || data.substr(0, comma).find(";base64") == std::string::npos)
            return std::nullopt;
        data = data.substr(comma + 1);
    } else if (line.encoding != "b" && line.encoding != "base64") {
        // The empty vector is a success, so add stores empty image data rather than faulting the
        // card.
        return std::vector<std::uint8_t>();  // a link to a picture elsewhere is not fetched
    }
    // Whitespace inside the base64 text is removed before decoding.
    std::erase_if(data, [](unsigned char c) { return std::isspace(c); });
    auto bytes = vaso_base64::decode(data);
    // A decode that fails or gives no bytes makes add report "bad PHOTO data".
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
}

// Builds one card from its lines; the reason when the card is malformed.
class CardBuilder {
public:
    explicit CardBuilder(int line) { card_.line = line; }

    // Returns the reason that faults the card, or nullopt; names not listed here are ignored.
    std::optional<std::string> add(const ContentLine& line) {
        const auto& name = line.name;
        if (name == "VERSION") {
            version_ = trim(line.value);
            // The unsupported version is still stored, so finish does not add a second "no
            // VERSION" reason.
            if (version_ != "3.0" && version_ != "4.0") return "unsupported VERSION " + version_;
        } else if (name == "N") {
            auto parts = components(line.value);
            // Padding to five components lets a short N value such as "Doe" still be indexed;
            // setIfPresent leaves earlier fields alone when a component is empty.
            parts.resize(5);
            setIfPresent(person().lastName, parts[0]);
            setIfPresent(person().firstName, parts[1]);
        } else if (name == "FN") {
            formattedName_ = unescape(line.value);
        } else if (name == "NICKNAME") {
            // Only the first of several comma-separated nicknames is kept.
            const auto names = splitUnescaped(line.value, ',', false);
            setIfPresent(person().nickname, unescape(names.front()));
        } else if (name == "ORG") {
            auto parts = components(line.value);
            parts.resize(2);
            setIfPresent(person().organization, parts[0]);
            setIfPresent(person().department, parts[1]);
        } else if (name == "TITLE") {
            setIfPresent(person().jobTitle, unescape(line.value));
        } else if (name == "BDAY") {
            auto date = birthday(trim(line.value));
            if (!date) return "bad BDAY " + line.value;
            person().birthday = *date;
        } else if (name == "EMAIL") {
            person().emails.push_back({placeLabel(line.types), unescape(trim(line.value))});
        } else if (name == "ADR") {
            auto parts = components(line.value);
            parts.resize(7);
            // Component 1 (extended address) is joined before component 2 (street); index 6 is
            // passed before index 5.
            std::string street = parts[1].empty() ? parts[2] : parts[1] + " " + parts[2];
            person().addresses.push_back(
                {placeLabel(line.types), {trim(street), parts[3], parts[4], parts[6], parts[5]}});
        } else if (name == "TEL") {
            std::string number = unescape(trim(line.value));
            // Only a lower-case "tel:" prefix of a vCard 4.0 URI is stripped.
            if (number.rfind("tel:", 0) == 0) number = number.substr(4);
            person().phones.push_back({VCardReader::phoneLabel(line.types), number});
        } else if (name == "X-PHONETIC-FIRST-NAME") {
            setIfPresent(person().firstNamePhonetic, unescape(line.value));
        } else if (name == "X-PHONETIC-LAST-NAME") {
            setIfPresent(person().lastNamePhonetic, unescape(line.value));
        } else if (name == "PHOTO") {
            auto bytes = photo(line);
            if (!bytes) return std::string("bad PHOTO data");
            person().imageData = std::move(*bytes);
        } else if (name == "CATEGORIES") {
            // Empty categories are dropped; each remaining one becomes a group name for the card.
            for (const auto& category : splitUnescaped(line.value, ',', false))
                if (auto text = trim(unescape(category)); !text.empty())
                    card_.categories.push_back(text);
        }
        return std::nullopt;
    }

    std::optional<std::string> finish() {
        // The only check made here; a card with a bad VERSION already carries that reason.
        if (version_.empty()) return std::string("no VERSION");
        // A card with only a formatted name (and no company under that name) keeps it as
        // the first name.
        auto& p = person();
        // Example: FN "Jane Doe" with no N sets the first name "Jane Doe", while FN "Acme" beside
        // ORG "Acme" leaves both names empty.
        if (!p.firstName && !p.lastName && !formattedName_.empty() &&
            p.organization != formattedName_)
            p.firstName = formattedName_;
        return std::nullopt;
    }

    // Moves the card out; closeCard resets the builder straight afterwards.
    VCardReader::Card take() { return std::move(card_); }
    int line() const { return card_.line; }

private:
    platform::Person& person() { return card_.person; }
    static void setIfPresent(std::optional<std::string>& field, const std::string& value) {
        if (!value.empty()) field = value;
    }

    VCardReader::Card card_;
    std::string version_;
    std::string formattedName_;
};

} // namespace

std::string VCardReader::phoneLabel(const std::vector<std::string>& types) {
    // The order of tests decides shared types: {"fax", "work"} is a work fax, any other fax a home
    // fax, and {"cell", "home"} is mobile.
    if (hasType(types, "fax"))
        return hasType(types, "work") ? AddressBookLabels::kWorkFax : AddressBookLabels::kHomeFax;
    if (hasType(types, "pager")) return AddressBookLabels::kPager;
    if (hasType(types, "iphone")) return AddressBookLabels::kIPhone;
    if (hasType(types, "cell") || hasType(types, "mobile")) return AddressBookLabels::kMobile;
    if (hasType(types, "main") || hasType(types, "x-main")) return AddressBookLabels::kMain;
    if (hasType(types, "home")) return AddressBookLabels::kHome;
    if (hasType(types, "work")) return AddressBookLabels::kWork;
    // A type of the writer's own ("x-boat") is the label's free text.
    static const std::string_view kNoLabel[] = {"voice", "pref", "text", "msg", "video",
                                                "internet", "other", "textphone"};
    // The first type not in kNoLabel becomes free text, with any "x-" prefix removed ("x-boat"
    // gives "boat"); no such type gives kOther.
    for (const auto& type : types) {
        if (std::find(std::begin(kNoLabel), std::end(kNoLabel), type) != std::end(kNoLabel))
            continue;
        return type.rfind("x-", 0) == 0 ? type.substr(2) : type;
    }
    return AddressBookLabels::kOther;
}

VCardReader::Result VCardReader::read(std::string_view text) {
    Result result;
    std::optional<CardBuilder> card;
    std::optional<Error> cardError;  // the first fault of the open card
    // Only the first reason is kept; later calls, including nullopt ones, change nothing.
    auto fault = [&](int line, std::optional<std::string> reason) {
        if (reason && !cardError) cardError = Error{line, std::move(*reason)};
    };
    auto closeCard = [&] {
        // finish runs even on a faulted card, but its reason is then dropped by fault.
        fault(card->line(), card->finish());
        if (cardError)
            result.errors.push_back(*cardError);
        else
            result.cards.push_back(card->take());
        card.reset();
        cardError.reset();
    };
    for (const auto& logical : unfold(text)) {
        // Blank lines are skipped everywhere, including outside any card.
        if (trim(logical.text).empty()) continue;
        auto line = parseContentLine(logical.text);
        // The name is already upper case and the value is upper-cased here, so "begin:vcard" also
        // opens a card.
        const bool begins = line && line->name == "BEGIN" && upper(trim(line->value)) == "VCARD";
        const bool ends = line && line->name == "END" && upper(trim(line->value)) == "VCARD";
        if (begins) {
            if (card) {
                // The open card is faulted and closed, and a new card opens at this BEGIN line.
                fault(card->line(), "no END:VCARD before the next BEGIN");
                closeCard();
            }
            card.emplace(logical.line);
        } else if (ends) {
            if (card)
                closeCard();
            else
                result.errors.push_back({logical.line, "END:VCARD without BEGIN"});
        } else if (!card) {
            // Each stray line is reported on its own and does not affect any card.
            result.errors.push_back({logical.line, "text outside a card"});
        } else if (!Utf8Text::isValid(logical.text)) {
            // Raw bytes of another encoding would reach the address book as they stand.
            fault(logical.line, "invalid UTF-8");
        } else if (logical.text.find('\0') != std::string::npos) {
            // A NUL would end the text early wherever it is handed on as a C string.
            fault(logical.line, "NUL character");
        } else if (!line) {
            fault(logical.line, "line without a colon");
        } else if (!cardError) {
            // Lines after a card's first fault are not parsed into the card.
            fault(logical.line, card->add(*line));
        }
    }
    if (card) {
        // Text that ends inside a card faults it at its BEGIN line.
        fault(card->line(), "no END:VCARD");
        closeCard();
    }
    return result;
}
