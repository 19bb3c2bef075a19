/*
 * Appends XML to one output string while checking it: text and attribute values must be valid
 * UTF-8 with only XML-allowed characters, and start and end tags must pair up on a stack of open
 * names. A violation clears ok_ rather than stopping output, so callers write a whole document and
 * check the flag once, as mk_presence_body does.
 */
#include "voip/signalling/presence/PresenceXmlWriter.h"

#include <cstdint>

namespace {

// Length of the UTF-8 sequence starting at `i`, 0 when it is not a valid one (overlong
// forms, surrogates and values above U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    // Callers pass i below s.size(); continuation bytes are bounds-checked below before they are
    // read.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t value;
    // Lead bytes 0xC0 and 0xC1 only start overlong two-byte forms and 0xF5 upward exceed U+10FFFF,
    // so they, like stray continuation bytes 0x80 to 0xBF, fall to the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, an overlong form; ED A0 80 decodes to 0xD800, a
    // surrogate; both return 0.
    if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
    if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
    if (value == 0xFFFE || value == 0xFFFF) return 0;
    return length;
}

// The reference written for c, or empty when c is written as it is. Attribute values also
// escape both quotes, and tab and line feed as references so that attribute normalisation
// keeps them.
std::string_view reference_for(char c, bool inAttribute) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        // Carriage return is always a reference because a parser's end-of-line handling would turn
        // a literal one into a line feed.
        case '\r':
            return "&#13;";
        default:
            break;
    }
    // Quotes are escaped only in attribute values, both kinds, though values are always wrapped in
    // double quotes.
    if (!inAttribute) return {};
    switch (c) {
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        default:
            return {};
    }
}

}  // namespace

bool PresenceXmlWriter::isWritable(std::string_view value) {
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Control characters other than tab, line feed and carriage return, NUL included, cannot
        // appear in XML 1.0 even as references, so the whole value is refused.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        const std::size_t length = utf8_sequence_length(value, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void PresenceXmlWriter::declaration(std::string_view version, std::string_view encoding) {
    out_ += "<?xml version=";
    quoted(version);
    if (!encoding.empty()) {
        out_ += " encoding=";
        quoted(encoding);
    }
    out_ += "?>";
}

void PresenceXmlWriter::doctypePublic(std::string_view root, std::string_view publicId,
                                      std::string_view systemId) {
    out_ += "<!DOCTYPE ";
    out_ += root;
    out_ += " PUBLIC ";
    quoted(publicId);
    out_ += ' ';
    quoted(systemId);
    out_ += '>';
}

void PresenceXmlWriter::doctypeSystem(std::string_view root, std::string_view systemId) {
    out_ += "<!DOCTYPE ";
    out_ += root;
    out_ += " SYSTEM ";
    quoted(systemId);
    out_ += '>';
}

void PresenceXmlWriter::startTag(std::string_view name, Attributes attributes) {
    openTag(name, attributes);
    out_ += '>';
    open_.emplace_back(name);
}

void PresenceXmlWriter::emptyTag(std::string_view name, Attributes attributes) {
    openTag(name, attributes);
    // Self-closed, so nothing is pushed on the open stack.
    out_ += "/>";
}

void PresenceXmlWriter::endTag(std::string_view name) {
    // A mismatched or extra end tag clears ok_ but is still written, so only the flag reports the
    // error.
    if (open_.empty() || open_.back() != name) {
        ok_ = false;
    } else {
        open_.pop_back();
    }
    out_ += "</";
    out_ += name;
    out_ += '>';
}

void PresenceXmlWriter::text(std::string_view content) { escapedText(content); }

void PresenceXmlWriter::textElement(std::string_view name, Attributes attributes,
                                    std::string_view content) {
    startTag(name, attributes);
    escapedText(content);
    endTag(name);
}

void PresenceXmlWriter::newline() { out_ += '\n'; }

void PresenceXmlWriter::openTag(std::string_view name, Attributes attributes) {
    out_ += '<';
    out_ += name;
    // Attribute names are written as given; only values are escaped.
    for (const auto& [key, value] : attributes) {
        out_ += ' ';
        out_ += key;
        out_ += "=\"";
        escapedAttribute(value);
        out_ += '"';
    }
}

// Declaration and document-type literals are our own constants; they are checked all the
// same, since a quote inside one would end the literal early.
void PresenceXmlWriter::quoted(std::string_view value) {
    // The value is written unescaped either way; the check only flags a bad literal.
    if (value.find('"') != std::string_view::npos || !isWritable(value)) ok_ = false;
    out_ += '"';
    out_ += value;
    out_ += '"';
}

void PresenceXmlWriter::escapedAttribute(std::string_view value) { escaped(value, true); }

void PresenceXmlWriter::escapedText(std::string_view value) { escaped(value, false); }

void PresenceXmlWriter::escaped(std::string_view value, bool inAttribute) {
    // An unwritable value leaves nothing of itself in the output.
    if (!isWritable(value)) {
        ok_ = false;
        return;
    }
    for (char c : value) {
        const std::string_view reference = reference_for(c, inAttribute);
        if (reference.empty())
            out_ += c;
        else
            out_ += reference;
    }
}
