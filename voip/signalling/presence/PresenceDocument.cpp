/*
 * Builds a presence document for one status in PIDF, XPIDF or the MSN dialect through
 * PresenceXmlWriter. Each style first maps the status to its own words (pidf_form, xpidf_form,
 * msn_form), then a writer function emits a fixed element sequence around the contact.
 * mk_presence_body picks the writer by style and refuses the result when the writer flagged an
 * error, reports it incomplete, or it would not fit the buffer with room for a terminator.
 */
#include "voip/signalling/presence/PresenceDocument.h"

#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/presence/PresenceXmlWriter.h"

namespace {

// open gives the basic status; a non-empty activity adds a dm:person element holding that single
// rpid activity.
struct PidfForm {
    bool open;
    std::string_view activity;  // empty: no person element
};

PidfForm pidf_form(int status) {
    switch (status) {
        case CoreStatusOnline:
            return {true, {}};
        case CoreStatusBusy:
        case CoreStatusDoNotDisturb:
            return {true, "rpid:busy"};
        case CoreStatusBeRightBack:
            return {true, "rpid:in-transit"};
        case CoreStatusAway:
        case CoreStatusMoved:
            return {true, "rpid:away"};
        case CoreStatusOnThePhone:
            return {true, "rpid:on-the-phone"};
        case CoreStatusOutToLunch:
            return {true, "rpid:meal"};
        // Offline, pending, alternative service and any unknown number give a closed tuple with no
        // person element; online is the only open status without an activity.
        default:
            return {false, {}};
    }
}

struct XpidfForm {
    std::string_view status;
    std::string_view substatus;
};

XpidfForm xpidf_form(int status) {
    switch (status) {
        case CoreStatusOnline:
            return {"open", "online"};
        case CoreStatusBusy:
        case CoreStatusDoNotDisturb:
            return {"inuse", "busy"};
        case CoreStatusBeRightBack:
            return {"open", "berightback"};
        case CoreStatusAway:
        case CoreStatusMoved:
            return {"open", "away"};
        case CoreStatusOnThePhone:
            return {"inuse", "onthephone"};
        case CoreStatusOutToLunch:
            return {"open", "outtolunch"};
        // Offline, pending, alternative service and unknown values; the substatus still says away.
        default:
            return {"closed", "away"};
    }
}

// Differs from plain XPIDF by using inactive instead of open for be right back, away, moved and
// out to lunch, idle as the away substatus, and offline as the closed substatus.
XpidfForm msn_form(int status) {
    switch (status) {
        case CoreStatusOnline:
            return {"open", "online"};
        case CoreStatusBusy:
        case CoreStatusDoNotDisturb:
            return {"inuse", "busy"};
        case CoreStatusBeRightBack:
            return {"inactive", "berightback"};
        case CoreStatusAway:
        case CoreStatusMoved:
            return {"inactive", "idle"};
        case CoreStatusOnThePhone:
            return {"inuse", "onthephone"};
        case CoreStatusOutToLunch:
            return {"inactive", "outtolunch"};
        default:
            return {"closed", "offline"};
    }
}

void write_pidf(PresenceXmlWriter& w, int status, std::string_view contact) {
    const PidfForm form = pidf_form(status);
    // The out-to-lunch document has tuple and person ids of its own.
    const bool lunch = status == CoreStatusOutToLunch;

    w.declaration("1.0", "UTF-8");
    w.newline();
    // The contact goes out twice, escaped as the entity attribute and as the contact element's
    // text, so a contact with an unwritable character clears the writer's ok flag.
    w.startTag("presence", {{"xmlns", "urn:ietf:params:xml:ns:pidf"},
                            {"xmlns:dm", "urn:ietf:params:xml:ns:pidf:data-model"},
                            {"xmlns:rpid", "urn:ietf:params:xml:ns:pidf:rpid"},
                            {"entity", contact}});
    w.newline();
    w.startTag("tuple", {{"id", lunch ? "7777" : "sg89ae"}});
    w.newline();
    w.startTag("status");
    w.textElement("basic", {}, form.open ? "open" : "closed");
    w.endTag("status");
    w.newline();
    w.textElement("contact", {{"priority", "0.8"}}, contact);
    w.newline();
    w.endTag("tuple");
    w.newline();
    if (!form.activity.empty()) {
        w.startTag("dm:person", {{"id", lunch ? "78787878" : "sg89aep"}});
        w.newline();
        w.startTag("rpid:activities");
        w.emptyTag(form.activity);
        w.endTag("rpid:activities");
        w.newline();
        // Only the out-to-lunch document carries a note, followed by a single space of text before
        // its newline.
        if (lunch) {
            w.textElement("rpid:note", {}, "Out to lunch");
            w.text(" ");
            w.newline();
        }
        w.endTag("dm:person");
        w.newline();
    }
    w.endTag("presence");
    // A closed document ends with a newline after the root element; an open one does not.
    if (!form.open) w.newline();
}

void write_xpidf(PresenceXmlWriter& w, int status, std::string_view contact, bool msn) {
    const XpidfForm form = msn ? msn_form(status) : xpidf_form(status);
    // The presentity URI is the contact with ;method=SUBSCRIBE appended, escaped as an attribute
    // value like the plain contact.
    const std::string presentity = std::string(contact) + ";method=SUBSCRIBE";

    w.declaration("1.0");
    w.newline();
    if (msn) {
        w.doctypeSystem("presence", kMsnPresenceSystemId);
    } else {
        w.doctypePublic("presence", kXpidfPublicId, "xpidf.dtd");
    }
    w.newline();
    w.startTag("presence");
    w.newline();
    w.emptyTag("presentity", {{"uri", presentity}});
    w.newline();
    w.startTag("atom", {{"id", "1000"}});
    w.newline();
    if (msn) {
        w.startTag("address", {{"uri", contact}});
    } else {
        // Plain XPIDF gives the address a priority; the MSN address has only its URI.
        w.startTag("address", {{"uri", contact}, {"priority", "0.800000"}});
    }
    w.newline();
    w.emptyTag("status", {{"status", form.status}});
    w.newline();
    w.emptyTag("msnsubstatus", {{"substatus", form.substatus}});
    w.newline();
    w.endTag("address");
    w.newline();
    w.endTag("atom");
    w.newline();
    w.endTag("presence");
}

}  // namespace

std::optional<std::string> mk_presence_body(int status, std::string_view contact,
                                            PresenceStyle style, std::size_t bufferSize) {
    PresenceXmlWriter writer;
    switch (style) {
        case PresenceStylePidf:
            write_pidf(writer, status, contact);
            break;
        case PresenceStyleXpidf:
            write_xpidf(writer, status, contact, false);
            break;
        case PresenceStyleMsn:
            write_xpidf(writer, status, contact, true);
            break;
        // A style outside the three yields no document.
        default:
            return std::nullopt;
    }
    if (!writer.ok() || !writer.complete()) return std::nullopt;
    // The terminator needs a byte of its own: with the NOTIFY size of 1000, a 999-byte document is
    // returned and a 1000-byte one is refused, never cut.
    if (writer.document().size() >= bufferSize) return std::nullopt;
    return writer.document();
}
