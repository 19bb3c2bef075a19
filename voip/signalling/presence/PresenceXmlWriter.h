#pragma once
// A small XML writer for presence documents. The documents have a fixed line layout, so
// the writer adds no whitespace of its own: the caller places every line feed. Every text
// and attribute value is escaped here; a value that XML cannot carry at all (a control
// character, broken UTF-8) marks the document as failed instead of being dropped or cut.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class PresenceXmlWriter {
public:
    using Attributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    // <?xml version="..."?> or <?xml version="..." encoding="..."?>
    void declaration(std::string_view version, std::string_view encoding = {});
    // <!DOCTYPE root PUBLIC "publicId" "systemId">
    void doctypePublic(std::string_view root, std::string_view publicId, std::string_view systemId);
    // <!DOCTYPE root SYSTEM "systemId">
    void doctypeSystem(std::string_view root, std::string_view systemId);

    void startTag(std::string_view name, Attributes attributes = {});
    void emptyTag(std::string_view name, Attributes attributes = {});
    // Fails the document when it does not close the innermost open element.
    void endTag(std::string_view name);
    void text(std::string_view content);
    // <name attributes>content</name>
    void textElement(std::string_view name, Attributes attributes, std::string_view content);
    void newline();

    // False when a value could not be written or the elements do not nest; the text is then
    // not a usable document.
    bool ok() const { return ok_; }
    // True when every element has been closed.
    bool complete() const { return open_.empty(); }
    const std::string& document() const { return out_; }

    // Characters XML 1.0 cannot carry even escaped: controls other than tab, line feed and
    // carriage return, and byte sequences that are not UTF-8.
    static bool isWritable(std::string_view value);

private:
    void openTag(std::string_view name, Attributes attributes);
    void quoted(std::string_view value);
    void escapedAttribute(std::string_view value);
    void escapedText(std::string_view value);
    void escaped(std::string_view value, bool inAttribute);

    std::string out_;
    std::vector<std::string> open_;
    bool ok_ = true;
};
