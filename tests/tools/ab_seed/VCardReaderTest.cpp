/*
 * Feeds whole vCard texts to VCardReader::read and checks the cards and errors it returns. It
 * covers each field mapped onto the person and its labels, the version 4.0 value forms, phone
 * labels chosen from TYPE lists, folded lines and backslash escapes. It also checks that malformed
 * cards are skipped and reported with the line they were found at. A bad card is dropped alone and
 * the cards around it are still read, so the error tests also check their good neighbours.
 */
#include "tools/ab_seed/VCardReader.h"

#include "platform/addressbook/AddressBookLabels.h"

#include <gtest/gtest.h>

namespace {

using platform::AddressBookLabels;

// One card carries a comma-listed TYPE, repeated TYPE parameters, a grouped item1.ADR, a folded
// PHOTO and escaped commas, so most mappings are checked at once.
TEST(VCardReaderTest, ReadsEveryField) {
    const auto result = VCardReader::read(
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "N:张;三;;;\r\n"
        "FN:张三\r\n"
        "NICKNAME:小三,Sam\r\n"
        "ORG:Acme\\, Inc.;R&D\r\n"
        "TITLE:Chief\\nEngineer\r\n"
        "BDAY:1990-05-17\r\n"
        "EMAIL;TYPE=INTERNET,WORK:san@acme.cn\r\n"
        "item1.ADR;TYPE=HOME:;Apt 3;长安街1号;北京;北京;100000;中国\r\n"
        "TEL;TYPE=CELL:138 0013 8000\r\n"
        "TEL;TYPE=WORK;TYPE=FAX:+86-10-1234\r\n"
        "TEL:5555\r\n"
        "X-PHONETIC-FIRST-NAME:san\r\n"
        "X-PHONETIC-LAST-NAME:zhang\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:iVBO\r\n"
        " Rw==\r\n"
        "CATEGORIES:朋友,Work\\,mates\r\n"
        "END:VCARD\r\n");
    // The first error's reason is streamed only when the assertion fails, that is when errors is
    // not empty.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().reason;
    ASSERT_EQ(result.cards.size(), 1u);
    const auto& card = result.cards.front();
    const auto& p = card.person;
    // A card's line is that of its BEGIN, the first line here.
    EXPECT_EQ(card.line, 1);
    EXPECT_EQ(p.lastName, "张");
    EXPECT_EQ(p.firstName, "三");
    // Of the two nicknames only the first is kept.
    EXPECT_EQ(p.nickname, "小三");
    EXPECT_EQ(p.organization, "Acme, Inc.");
    EXPECT_EQ(p.department, "R&D");
    EXPECT_EQ(p.jobTitle, "Chief\nEngineer");
    EXPECT_EQ(p.birthday, "1990-05-17");
    ASSERT_EQ(p.emails.size(), 1u);
    EXPECT_EQ(p.emails[0].label, AddressBookLabels::kWork);
    EXPECT_EQ(p.emails[0].value, "san@acme.cn");
    ASSERT_EQ(p.addresses.size(), 1u);
    EXPECT_EQ(p.addresses[0].label, AddressBookLabels::kHome);
    // The extended part and the street are joined with one space, and the empty post-office box
    // leaves nothing behind.
    EXPECT_EQ(p.addresses[0].value,
              (platform::PostalAddress{"Apt 3 长安街1号", "北京", "北京", "中国", "100000"}));
    ASSERT_EQ(p.phones.size(), 3u);
    EXPECT_EQ(p.phones[0].label, AddressBookLabels::kMobile);
    EXPECT_EQ(p.phones[0].value, "138 0013 8000");
    // TYPE=WORK and TYPE=FAX, given as two parameters, combine into the work fax label; the bare
    // TEL:5555 has no type and falls to kOther.
    EXPECT_EQ(p.phones[1].label, AddressBookLabels::kWorkFax);
    EXPECT_EQ(p.phones[2].label, AddressBookLabels::kOther);
    EXPECT_EQ(p.firstNamePhonetic, "san");
    EXPECT_EQ(p.lastNamePhonetic, "zhang");
    // The continuation " Rw==" loses its leading blank and joins "iVBO" before base64 decoding,
    // which gives these four bytes.
    EXPECT_EQ(p.imageData, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(card.categories, (std::vector<std::string>{"朋友", "Work,mates"}));
}

// Version 4.0 forms: a quoted comma list in TYPE, a tel: URI whose scheme is dropped, a
// basic-format date rewritten with hyphens, and a PHOTO data URI whose base64 tail is decoded.
TEST(VCardReaderTest, VersionFourValues) {
    const auto result = VCardReader::read(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Only Formatted\n"
        "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-0100\n"
        "BDAY:19800102\n"
        "PHOTO:data:image/png;base64,AAEC\n"
        "END:VCARD\n");
    ASSERT_TRUE(result.errors.empty());
    const auto& p = result.cards.at(0).person;
    EXPECT_EQ(p.firstName, "Only Formatted");  // no N: the formatted name
    EXPECT_FALSE(p.lastName);
    EXPECT_EQ(p.phones.at(0).label, AddressBookLabels::kMobile);
    EXPECT_EQ(p.phones.at(0).value, "+1-555-0100");
    EXPECT_EQ(p.birthday, "1980-01-02");
    EXPECT_EQ(p.imageData, (std::vector<std::uint8_t>{0, 1, 2}));
}

// iphone outranks cell, fax alone is a home fax, voice and pref add nothing, and an empty list is
// kOther. An unknown type becomes the label itself, with any x- prefix removed.
TEST(VCardReaderTest, PhoneLabels) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"cell"}, AddressBookLabels::kMobile},
        {{"voice", "cell", "pref"}, AddressBookLabels::kMobile},
        {{"iphone", "cell"}, AddressBookLabels::kIPhone},
        {{"home"}, AddressBookLabels::kHome},
        {{"work", "voice"}, AddressBookLabels::kWork},
        {{"main"}, AddressBookLabels::kMain},
        {{"home", "fax"}, AddressBookLabels::kHomeFax},
        {{"fax"}, AddressBookLabels::kHomeFax},
        {{"work", "fax"}, AddressBookLabels::kWorkFax},
        {{"pager"}, AddressBookLabels::kPager},
        {{"other"}, AddressBookLabels::kOther},
        {{}, AddressBookLabels::kOther},
        {{"x-boat"}, "boat"},
        {{"voice", "satellite"}, "satellite"},
    };
    for (const auto& [types, label] : cases)
        EXPECT_EQ(VCardReader::phoneLabel(types), label) << testing::PrintToString(types);
}

// A card with no VERSION and a card never ended are reported at their BEGIN line, and a stray END
// at its own line; only the two sound cards are returned.
TEST(VCardReaderTest, AMalformedCardIsSkippedWithItsLine) {
    const auto result = VCardReader::read(
        "BEGIN:VCARD\nVERSION:3.0\nN:Good;One\nEND:VCARD\n"      // lines 1-4
        "BEGIN:VCARD\nVERSION:3.0\nN:Bad;Two\nno colon here\nEND:VCARD\n"  // 5-9, fault at 8
        "BEGIN:VCARD\nVERSION:3.0\nBDAY:someday\nEND:VCARD\n"    // 10-13, fault at 12
        "BEGIN:VCARD\nVERSION:2.1\nN:Old\nEND:VCARD\n"           // 14-17, fault at 15
        "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b:!!!\nEND:VCARD\n"  // 18-21, fault at 20
        "BEGIN:VCARD\nN:NoVersion\nEND:VCARD\n"                  // 22-24, fault at 22
        "END:VCARD\n"                                            // 25
        "BEGIN:VCARD\nVERSION:3.0\nN:Good;Three\nEND:VCARD\n"    // 26-29
        "BEGIN:VCARD\nVERSION:3.0\nN:Open\n");                   // 30-32, never ended
    ASSERT_EQ(result.cards.size(), 2u);
    EXPECT_EQ(result.cards[0].person.firstName, "One");
    EXPECT_EQ(result.cards[1].person.firstName, "Three");
    EXPECT_EQ(result.cards[1].line, 26);
    std::vector<int> lines;
    for (const auto& error : result.errors) lines.push_back(error.line);
    EXPECT_EQ(lines, (std::vector<int>{8, 12, 15, 20, 22, 25, 30}));
}

TEST(VCardReaderTest, FoldingAndEscapes) {
    const auto result = VCardReader::read(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Long;Na\r\n me\r\nNOTE:x\r\n"
        "ORG:A\\;B\\\\C;Dept\r\nEND:VCARD");
    ASSERT_TRUE(result.errors.empty());
    const auto& p = result.cards.at(0).person;
    EXPECT_EQ(p.firstName, "Name");
    EXPECT_EQ(p.organization, "A;B\\C");
    EXPECT_EQ(p.department, "Dept");
}

} // namespace

TEST(VCardReaderTest, ACardWithInvalidUtf8OrANulIsSkippedWithItsLine) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string line;
        const char* reason;
    };
    // The ""s literals keep their embedded NULs. Literals are split after \xaf and \0 so that the
    // following b or digits are not read into the escape.
    const Case cases[] = {
        {"Latin-1 name", "N:M\xfcller;Anna", "invalid UTF-8"},
        {"GBK name", "FN:\xd5\xc5\xc8\xfd", "invalid UTF-8"},
        {"truncated sequence", "ORG:Caf\xc3", "invalid UTF-8"},
        {"overlong slash", "TITLE:a\xc0\xaf" "b", "invalid UTF-8"},
        {"surrogate", "NOTE:\xed\xa0\x80", "invalid UTF-8"},
        {"in a folded part", "FN:Long\n  name \xff", "invalid UTF-8"},
        {"in a parameter", "TEL;TYPE=\xfe:123", "invalid UTF-8"},
        {"NUL in a name", "N:Ev\0il;Anna"s, "NUL character"},
        {"NUL ending a name", "FN:Anna\0"s, "NUL character"},
        {"NUL in a folded part", "FN:Long\n  na\0me"s, "NUL character"},
        {"NUL in a number", "TEL;TYPE=cell:138\0" "00138000"s, "NUL character"},
        {"NUL in a parameter", "TEL;TYPE=ce\0ll:123"s, "NUL character"},
    };
    for (const auto& [what, bad, reason] : cases) {
        const auto result = VCardReader::read(
            "BEGIN:VCARD\nVERSION:3.0\nN:Good;One\nEND:VCARD\n"  // lines 1-4
            "BEGIN:VCARD\nVERSION:3.0\n" + bad + "\nEND:VCARD\n"  // 5-..., fault at 7
            "BEGIN:VCARD\nVERSION:3.0\nN:\xe5\xbc\xa0;\xe4\xb8\x89\nEND:VCARD\n");
        ASSERT_EQ(result.cards.size(), 2u) << what;
        EXPECT_EQ(result.cards[1].person.lastName, "\xe5\xbc\xa0") << what;
        ASSERT_EQ(result.errors.size(), 1u) << what;
        EXPECT_EQ(result.errors[0].line, 7) << what;
        EXPECT_EQ(result.errors[0].reason, reason) << what;
    }
}
