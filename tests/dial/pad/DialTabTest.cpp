// The dial tab through the window: typing on the pad searches the seeded address book, the
// result rows show what matched in green, the banner and the table take turns, the shell's
// buttons follow the typed text, key clicks, the short-number alert, adding the number, and
// the search rebuilt when the address book changes.
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/pad/ExplainView.h"
#include "dial/pad/SearchAddressListTableViewCell.h"
#include "dial/t9/T9ContactRecord.h"
#include "dial/t9/T9SearchEngine.h"
#include "dial/t9/T9Types.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "tests/dial/pad/DialTabFixture.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/AlertMessageLines.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;


// The row 张三 gets when 138 is typed: the search matches the first three digits of 13800138000, so
// those are bracketed.
const ShownRow kZhangSanByNumber{"张三", "[138]00138000"};
// Zoe matches 138 only inside her number, at the fourth digit, so the number search finds the
// typed digits anywhere in a number and not only at its start.
const ShownRow kZoeByNumber{"Zoe", "186[138]00000"};

// --- Typing and searching ----------------------------------------------------------------------

struct TypingCase {
    const char* name;
    const char* keys;  // digits, "*", "#", "+" (long press on 0), "<" (delete)
    // The number label's expected text. When nothing is left typed this is the placeholder, not
    // the typed keys.
    const char* shown;
    // The expected result rows, in the order the table lists them; empty when nothing matches.
    std::vector<ShownRow> rows;
    bool typing;  // table and the shell's call buttons instead of the banner and the tab buttons
};

// Runs each TypingCase through the fixture's dial tab; expectTyped holds the checks shared with
// the desktop-keyboard variant.
class DialTypingTest : public DialTabTest, public ::testing::WithParamInterface<TypingCase> {
protected:
    // One case fixes every visible state at once: while typing, the table and the shell's call
    // buttons show and the banner and tab buttons hide; otherwise the reverse. A change to either
    // side must keep both in step.
    void expectTyped(const TypingCase& c) {
        EXPECT_EQ(numberShown(), c.shown);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(tableShown(), c.typing);
        EXPECT_EQ(bannerShown(), !c.typing);
        EXPECT_EQ(shell->dialButtonsShown, c.typing);
        EXPECT_EQ(shell->tabButtonsShown, !c.typing);
        // While typing, the controller's text length must equal the shown text's byte count, e.g.
        // "+86" gives 3. Once cleared, the label shows the placeholder, so the expected length is
        // 0 rather than the placeholder's length.
        EXPECT_EQ(dial->textLength(), c.typing ? std::string(c.shown).size() : 0u);
    }
};

// Types through the pad's buttons via the fixture's type(), where "+" is a long press on 0 and "<"
// the delete button.
TEST_P(DialTypingTest, TypedKeysListTheMatchingEntries) {
    const TypingCase& c = GetParam();
    // ASSERT_NO_FATAL_FAILURE stops the test when a fatal assertion inside the fixture helper
    // failed; without it the test would go on against a tab that never opened.
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type(c.keys));
    expectTyped(c);
}

// The same keys on a desktop keyboard, sent to the window: "+" as typed, "<" Backspace.
class DialKeyboardTest : public DialTypingTest {};

// The same cases sent as key events to the window. This checks that keyboard input reaches the
// same search and state as taps on the pad.
TEST_P(DialKeyboardTest, TypedKeysListTheMatchingEntries) {
    const TypingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    for (char key : std::string(c.keys)) {
        // Only "<" needs a key code. Every other character, "+" included, goes as typed text, so
        // here "+" arrives as a character and not as a long press.
        if (key == '<') ui.pressKey(Qt::Key_Backspace);
        else ui.pressKeys(std::string(1, key));
    }
    expectTyped(c);
}

// "2" lists Anna twice: once by her name's acronym and once by her second number, where the 2 sits
// at the second digit. "138*" and "13#" keep the table up with no rows, because the text is still
// typed. "138<<<" deletes back to the placeholder, which is the only case with typing false.
const std::vector<TypingCase> kTypingCases{
    TypingCase{"digits_by_number", "138", "138", {kZhangSanByNumber, kZoeByNumber}, true},
    TypingCase{"pinyin_of_a_chinese_name", "942", "942", {{"张三", "[Zha]ngSan"}}, true},
    TypingCase{"one_key_acronym_and_second_number", "2", "2", {{"Anna", "[A]nna"}, {"Anna", "0[2]066668888"}}, true},
    TypingCase{"star_matches_nothing", "138*", "138*", {}, true},
    TypingCase{"deleting_the_star_brings_the_rows_back", "138*<", "138", {kZhangSanByNumber, kZoeByNumber}, true},
    TypingCase{"hash_matches_nothing", "13#", "13#", {}, true},
    TypingCase{"plus_then_86", "+86", "+86", {}, true},
    TypingCase{"deleting_one_by_one_to_empty", "138<<<", DialSheetViewController::kPlaceholder, {}, false},
    TypingCase{"nothing_matches", "5555", "5555", {}, true}};

// Both suites share kTypingCases, so a change to a case's expectations applies to the pad and to
// the desktop keyboard alike.
INSTANTIATE_TEST_SUITE_P(Keys, DialTypingTest, ::testing::ValuesIn(kTypingCases), netphone::test::RowName{});
INSTANTIATE_TEST_SUITE_P(DesktopKeys, DialKeyboardTest, ::testing::ValuesIn(kTypingCases), netphone::test::RowName{});

// A key a person could not tap on the pad now types nothing: the pad under an alert or a
// sheet, slid away, or held with a command key.
struct UntappablePadCase {
    const char* name;
    // Puts the pad into a state where a person could not tap it. It may assert, and a fatal
    // failure there only leaves the lambda; the test's ASSERT_NO_FATAL_FAILURE turns it into a
    // stop.
    std::function<void(UiDriver& ui, DialViewController& dial)> now;
};

class DialKeyboardPassesTest : public DialTabTest, public ::testing::WithParamInterface<UntappablePadCase> {};

// Types 5555 first so that Backspace has something it could delete. After the case's setup,
// neither a digit nor Backspace may change the text or its length of 4.
TEST_P(DialKeyboardPassesTest, TheKeyTypesNothing) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ui.pressKeys("5555");
    ASSERT_EQ(numberShown(), "5555");
    ASSERT_NO_FATAL_FAILURE(GetParam().now(ui, *dial));
    // Gives the alert, the sheet or the slide the case started time to finish before keys are
    // sent.
    ui.advance(400ms);
    ui.pressKeys("9");
    EXPECT_EQ(numberShown(), "5555") << "a digit";
    ui.pressKey(Qt::Key_Backspace);
    EXPECT_EQ(numberShown(), "5555") << "Backspace";
    EXPECT_EQ(dial->textLength(), 4u);
    ui.savePng();
}

INSTANTIATE_TEST_SUITE_P(
    Pads, DialKeyboardPassesTest,
    ::testing::Values(UntappablePadCase{"under_the_short_number_alert",
                                        [](UiDriver& ui, DialViewController&) {
                                            // Return with four digits asks to dial, which the tab
                                            // refuses with the short-number alert, as
                                            // FourCharactersAreRefusedWithTheAlert checks.
                                            ui.pressKey(Qt::Key_Return);  // four digits are no number
                                            ui.advance(400ms);
                                            ASSERT_NE(AlertView::visibleAlert(), nullptr);
                                        }},
                      UntappablePadCase{"under_the_add_contact_sheet",
                                        [](UiDriver& ui, DialViewController& dial) {
                                            // 5555 lists no rows, so addContact opens the add
                                            // sheet here instead of the has_person alert.
                                            dial.addContact();
                                            ui.advance(400ms);
                                            ASSERT_NE(ui.findType<ActionSheet>(), nullptr);
                                        }},
                      UntappablePadCase{"slid_away",
                                        [](UiDriver&, DialViewController& dial) { dial.setHiddenSheetView(); }}),
    netphone::test::RowName{});

// The key event goes straight to the window handle with Control held, not through the driver's
// pressKeys. drain lets it be handled before the label is read.
TEST_F(DialTabTest, KeysHeldWithACommandKeyTypeNothing) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    QTest::keyClick(ui.screenWidget().windowHandle(), Qt::Key_5, Qt::ControlModifier);
    ui.drain();
    EXPECT_EQ(numberShown(), DialSheetViewController::kPlaceholder);
}

// A key held down shows its button pressed until that key is let go: other keys, on the pad
// or not, pressed and let go meanwhile leave it pressed.
TEST_F(DialTabTest, AKeyShowsItsButtonPressedUntilThatKeyIsLetGo) {
    // Reads a pad button's pressed look through its object name "dial.key" plus the key character;
    // the static_cast assumes the named widget is a Control.
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    auto pressed = [&](char key) {
        return static_cast<Control*>(ui.named(std::string("dial.key") + key))->highlighted();
    };
    ui.holdKey('1');
    EXPECT_TRUE(pressed('1'));
    // "a" goes down and up without being a pad key, and must not clear the highlight of the held
    // 1.
    ui.pressKeys("a");  // no key of the pad
    EXPECT_TRUE(pressed('1')) << "after a key off the pad went up";
    ui.holdKey('2');
    EXPECT_TRUE(pressed('1')) << "with 2 held too";
    EXPECT_TRUE(pressed('2'));
    ui.letGoKey('2');
    EXPECT_TRUE(pressed('1')) << "after 2 went up";
    EXPECT_FALSE(pressed('2'));
    ui.letGoKey('1');
    EXPECT_FALSE(pressed('1'));
    // Each held key types once, when it goes down, so holding 1 and 2 gives "12", not a repeat.
    EXPECT_EQ(numberShown(), "12");
}

// Keys held while another program's window takes the keyboard are let go there, out of the
// window's hearing: their buttons show pressed no longer, and the pad types on once back.
TEST_F(DialTabTest, HeldKeysShowNothingPressedOnceTheWindowLosesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    auto pressed = [&](char key) {
        return static_cast<Control*>(ui.named(std::string("dial.key") + key))->highlighted();
    };
    // Two keys are held when the window loses the keyboard, and their releases happen while
    // another program has it.
    ui.holdKey('1');
    ui.holdKey('2');
    EXPECT_TRUE(pressed('1'));
    EXPECT_TRUE(pressed('2'));
    ui.switchToAnotherProgram();
    // Losing the keyboard alone must clear the pressed look, because the window never hears those
    // keys go up.
    EXPECT_FALSE(pressed('1'));
    EXPECT_FALSE(pressed('2'));
    ui.letGoKey('1');
    ui.letGoKey('2');
    ui.switchBackToTheScreen();
    EXPECT_FALSE(pressed('1'));
    EXPECT_FALSE(pressed('2'));
    // After the return a new key still highlights and types, so no key is left counted as held:
    // the final text is "123".
    ui.holdKey('3');
    EXPECT_TRUE(pressed('3'));
    ui.letGoKey('3');
    EXPECT_FALSE(pressed('3'));
    EXPECT_EQ(numberShown(), "123");
}

// A Western name, given Alice and family Wang: the search finds it without its blank, the row
// shows it as the contact list does.
struct WesternNameCase {
    const char* name;
    const char* keys;
    ShownRow row;
};

class DialWesternNameTest : public DialTabTest, public ::testing::WithParamInterface<WesternNameCase> {};

TEST_P(DialWesternNameTest, TheRowShowsTheNameWithItsBlankAsTheContactListDoes) {
    // Alice Wang is added before the tab opens, so the first search build already contains her.
    book.add({FakeAddressBook::person("Alice", "Wang", {"15012345678"})});
    // Waits until the shared contact collection has taken in the new person, then checks that the
    // contact list names her family-first with a blank, "Wang Alice". The dial rows must match
    // that form.
    ASSERT_TRUE(waitFor(ui, [&] { return ContactDataCollection::share()->nameArray().size() == 5; }));
    const auto names = ContactDataCollection::share()->nameArray();
    ASSERT_NE(std::find(names.begin(), names.end(), "Wang Alice"), names.end()) << "the contact list's name";
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type(GetParam().keys));
    EXPECT_EQ(rows(), std::vector<ShownRow>{GetParam().row});
    ui.savePng();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialWesternNameTest,
    ::testing::Values(WesternNameCase{"by_number", "150", {"Wang Alice", "[150]12345678"}},
                      WesternNameCase{"by_pinyin", "9264", {"Wang Alice", "[Wang]Alice"}},
                      WesternNameCase{"by_pinyin_across_the_blank", "926425", {"Wang Alice", "[WangAl]ice"}}),
    netphone::test::RowName{});

// The matched part of a name-group hit, found in the name without its blanks, lit in the name
// as shown; a shown name that is not the searched one with blanks gives way to the searched one.
struct ShownNameCase {
    const char* name;
    // The name as the search engine holds it, with no blanks, for example "WangAlice".
    const char* searched;
    // The name as the row shows it. When it is not the searched name with blanks added, the
    // searched name is shown instead.
    const char* shown;
    // The match as location and length in the searched name: {2, 4} covers "ngAl" in "WangAlice".
    T9Range range;
    const char* expected;
};

class SearchRowNameTest : public ::testing::TestWithParam<ShownNameCase> {};

// Works on the cell's static nameText alone, with a hand-made name-group record and no window.
// bracketHighlights turns the highlight colour into brackets.
TEST_P(SearchRowNameTest, TheMatchIsLitInTheNameAsShown) {
    const ShownNameCase& c = GetParam();
    // Only the group, the searched name and the range bear on the name text. The number arguments
    // are left unrelated to it.
    const T9ContactRecord record(0, 1, T9SearchGroupName, c.searched, "15012345678", "15012345678", c.range);
    EXPECT_EQ(bracketHighlights(SearchAddressListTableViewCell::nameText(record, c.shown)), c.expected);
}

// A blank inside the match is lit with it: {3, 7} in "AnnaMariaLee" is "aMariaL", shown as "a
// Maria L". A zero length or a range past the end (5 + 9 > 9) lights nothing. An empty shown name
// falls back to the searched text, and a Chinese shown name stays plain.
INSTANTIATE_TEST_SUITE_P(
    Names, SearchRowNameTest,
    ::testing::Values(ShownNameCase{"before_the_blank", "WangAlice", "Wang Alice", {0, 3}, "[Wan]g Alice"},
                      ShownNameCase{"across_the_blank", "WangAlice", "Wang Alice", {2, 4}, "Wa[ng Al]ice"},
                      ShownNameCase{"after_the_blank", "WangAlice", "Wang Alice", {4, 5}, "Wang [Alice]"},
                      ShownNameCase{"two_blanks", "AnnaMariaLee", "Anna Maria Lee", {3, 7}, "Ann[a Maria L]ee"},
                      ShownNameCase{"no_match", "WangAlice", "Wang Alice", {0, 0}, "Wang Alice"},
                      ShownNameCase{"range_past_the_end", "WangAlice", "Wang Alice", {5, 9}, "Wang Alice"},
                      ShownNameCase{"searched_name_cut_short", "WangAl", "Wang Alice", {4, 2}, "Wang [Al]ice"},
                      ShownNameCase{"another_name", "WangAlice", "Zoe", {0, 2}, "[Wa]ngAlice"},
                      ShownNameCase{"no_name_to_show", "15012345678", "", {0, 3}, "[150]12345678"},
                      ShownNameCase{"chinese_shown_plain", "王小丽", "王小丽", {0, 3}, "王小丽"}),
    netphone::test::RowName{});

// Empty pad: the placeholder at 18 points, the banner up and the table down. The pad's frame spans
// y 154 to 154 + 257 = 411.
TEST_F(DialTabTest, EmptyPadShowsThePlaceholderAndTheBanner) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    Label* number = dial->dialSheetViewController()->numberUL();
    EXPECT_EQ(number->text(), "固话前加拨区号");
    EXPECT_EQ(number->font().pointSize(), 18);
    EXPECT_TRUE(bannerShown());
    EXPECT_FALSE(tableShown());
    EXPECT_EQ(dial->explainView()->tag(), 22223);
    EXPECT_EQ(dial->dialSheetViewController()->view()->frame(), (Rect{0, 154, 320, 257}));
    ui.savePng("empty");
}

TEST_F(DialTabTest, TheTallScreenPlacesThePadAndTheBannerLower) {
    // Tall mode has to be set before the application is reset and its screen widget shown again;
    // otherwise the tab would be laid out for the short screen.
    Screen::main().setTallMode(true);
    Application::reset();
    Application::shared().screenWidget().show();
    ui.drain();
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    // On the tall screen the pad starts at y 242, and the explain view fills the 242 points above
    // it. The result rows still list after typing.
    EXPECT_EQ(dial->dialSheetViewController()->view()->frame(), (Rect{0, 242, 320, 257}));
    EXPECT_EQ(dial->explainView()->frame(), (Rect{0, 0, 320, 242}));
    EXPECT_EQ(dial->utv()->frame().height(), 503);
    ui.savePng("tall_empty");
    ASSERT_NO_FATAL_FAILURE(type("138"));
    EXPECT_EQ(rows().size(), 2u);
    ui.savePng("tall_results");
}

// The first key swaps the 18-point placeholder for the typed text at 34 points and counts one
// search key. Deleting it restores both, and a further delete on the empty pad changes nothing.
TEST_F(DialTabTest, TheFirstKeyReplacesThePlaceholderAndDeletingTheLastBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    Label* number = dial->dialSheetViewController()->numberUL();
    ASSERT_NO_FATAL_FAILURE(type("7"));
    EXPECT_EQ(number->text(), "7");
    EXPECT_EQ(number->font().pointSize(), 34);
    EXPECT_EQ(dial->dialSheetViewController()->searchKeyCount(), 1);
    ASSERT_NO_FATAL_FAILURE(type("<"));
    EXPECT_EQ(number->text(), "固话前加拨区号");
    EXPECT_EQ(number->font().pointSize(), 18);
    EXPECT_EQ(dial->dialSheetViewController()->searchKeyCount(), 0);
    ASSERT_NO_FATAL_FAILURE(type("<"));
    EXPECT_EQ(number->text(), "固话前加拨区号") << "delete on an empty pad changes nothing";
}

TEST_F(DialTabTest, TheTypedTextShowsTheHighlightedRows) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    // Typing hides the badge image of tab 4. It is checked as the last badge request the shell
    // recorded.
    EXPECT_EQ(shell->badges.back(), (std::pair<int, bool>{4, false})) << "tab 4's badge hides while typing";
    ui.savePng("results_by_number");
    // "<<<2" clears 138 and types 2, giving Anna's acronym rows. "<942" then deletes the 2 and
    // types 张三's pinyin.
    ASSERT_NO_FATAL_FAILURE(type("<<<2"));
    ui.savePng("results_latin_acronym");
    ASSERT_NO_FATAL_FAILURE(type("<942"));
    ui.savePng("results_chinese_pinyin");
}

// The long press must put "+" in place of the 0 it starts from. A following short tap types a real
// 0, and the three keys count as three search keys.
TEST_F(DialTabTest, ALongPressOnZeroTypesPlusAndNoZero) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("1+"));
    EXPECT_EQ(numberShown(), "1+");
    ASSERT_NO_FATAL_FAILURE(type("0"));
    EXPECT_EQ(numberShown(), "1+0") << "a short tap types 0";
    EXPECT_EQ(dial->dialSheetViewController()->searchKeyCount(), 3);
}

// A 600 ms press on delete clears the text, the key count and the result, and puts back the banner
// and tab buttons, all without a new badge request. The next keys start a fresh search, so 942
// lists 张三 alone.
TEST_F(DialTabTest, ALongPressOnDeleteClearsEverything) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    ASSERT_EQ(rows().size(), 2u);
    const auto badgesBefore = shell->badges.size();
    ASSERT_TRUE(ui.longPress(ui.named("dial.delete"), 600ms));
    EXPECT_EQ(numberShown(), "固话前加拨区号");
    EXPECT_EQ(dial->dialSheetViewController()->searchKeyCount(), 0);
    EXPECT_EQ(dial->textLength(), 0u);
    EXPECT_TRUE(dial->t9result().empty());
    EXPECT_TRUE(bannerShown());
    EXPECT_FALSE(tableShown());
    EXPECT_TRUE(shell->tabButtonsShown);
    EXPECT_FALSE(shell->dialButtonsShown);
    EXPECT_EQ(shell->badges.size(), badgesBefore) << "the badge is not touched";
    ASSERT_NO_FATAL_FAILURE(type("942"));
    EXPECT_EQ(rows(), (std::vector<ShownRow>{{"张三", "[Zha]ngSan"}})) << "the search starts afresh";
}

// Only short sounds count as clicks. The digits play key1.wav to key9.wav and key0.wav, "*" plays
// key10.wav and "#" plays key12.wav.
TEST_F(DialTabTest, EveryKeyClicks) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("1234567890*#"));
    std::vector<std::string> clicks;
    for (const auto& event : env.sounds().events()) {
        if (event.action == platform::RecordingSoundPlayer::Action::PlayShort) clicks.push_back(event.file.filename());
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"key1.wav", "key2.wav", "key3.wav", "key4.wav", "key5.wav", "key6.wav",
                                                "key7.wav", "key8.wav", "key9.wav", "key0.wav", "key10.wav",
                                                "key12.wav"}));
}

// --- Keys before the first build ---------------------------------------------------------------

class DialTabHeldBuildTest : public DialTabTest {
protected:
    // Keeps the readiness callback instead of letting RecordingDialShell call it at once, so the
    // first search build waits until the test calls storeReady.
    DialTabHeldBuildTest() {
        dialShell.whenAddressListReady = [this](std::function<void()> ready) {
            storeReady = std::move(ready);
        };
    }
    std::function<void()> storeReady;
};

// Keys typed while the build is held list nothing. After the build, only keys typed from then on
// reach the search, so 138 on screen finds nothing until the text is cleared and typed again.
TEST_F(DialTabHeldBuildTest, KeysTypedBeforeTheFirstBuildListNothingUntilTheTextIsCleared) {
    ASSERT_NO_FATAL_FAILURE(openDialTab(false));
    ASSERT_NO_FATAL_FAILURE(type("13"));
    EXPECT_TRUE(rows().empty());
    // Holds only if the tab asked for the store's readiness while opening.
    ASSERT_TRUE(storeReady);
    storeReady();
    ASSERT_TRUE(waitForSearchBuilt());
    ASSERT_NO_FATAL_FAILURE(type("8"));
    EXPECT_TRUE(rows().empty()) << "138 typed, but only 8 reached the search";
    ASSERT_NO_FATAL_FAILURE(type("<<<"));
    ASSERT_NO_FATAL_FAILURE(type("138"));
    EXPECT_EQ(rows(), (std::vector<ShownRow>{kZhangSanByNumber, kZoeByNumber}));
}

TEST_F(DialTabHeldBuildTest, AChangeBeforeTheFirstBuildIsSearchedAfterwards) {
    ASSERT_NO_FATAL_FAILURE(openDialTab(false));
    ASSERT_NO_FATAL_FAILURE(type("138"));
    // The address book changes while the first build is still held.
    book.add(FakeAddressBook::person("Bob", "", {"13812340000"}));
    // The change alone lists three rows with 138 while the first build is still held; the rows
    // show before storeReady is called.
    ASSERT_TRUE(waitFor(ui, [&] { return rows().size() == 3; })) << rows().size();
    // Releasing the held build afterwards must not drop Bob: the rows after it still include him.
    storeReady();
    ASSERT_TRUE(waitForSearchBuilt());
    ui.drain();
    EXPECT_EQ(rows(), (std::vector<ShownRow>{kZhangSanByNumber, {"Bob", "[138]12340000"}, kZoeByNumber}));
}

// --- Address-book changes ------------------------------------------------------------------------

TEST_F(DialTabTest, AChangeWhilePlus86IsTypedKeepsTheResult) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    // With +86 typed, the address-book change must keep the current result and text as they are.
    ASSERT_NO_FATAL_FAILURE(type("+86"));
    const auto before = dial->t9result().size();
    book.add(FakeAddressBook::person("Carl", "", {"+8613812340000"}));
    ASSERT_TRUE(waitFor(ui, [&] { return ContactDataCollection::share()->nameArray().size() == 5; }));
    ui.drain();
    EXPECT_EQ(dial->t9result().size(), before);
    EXPECT_EQ(numberShown(), "+86");
    // Clearing +86 and typing 138 finds Carl by the 138 inside +8613812340000, which shows the
    // search was rebuilt with him.
    ASSERT_NO_FATAL_FAILURE(type("<<<138"));
    EXPECT_EQ(rows().size(), 3u) << "the new contact is searched";
}

// With digits typed, the change retypes them into the rebuilt search, so Bob appears and the label
// still shows 138.
TEST_F(DialTabTest, AChangeWhileDigitsAreTypedTypesThemAgain) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    book.add(FakeAddressBook::person("Bob", "", {"13812340000"}));
    ASSERT_TRUE(waitFor(ui, [&] { return rows().size() == 3; })) << rows().size();
    EXPECT_EQ(rows(), (std::vector<ShownRow>{kZhangSanByNumber, {"Bob", "[138]12340000"}, kZoeByNumber}));
    EXPECT_EQ(numberShown(), "138");
}

// With nothing typed, the change rebuilds the search but brings up no table. The new contact only
// shows once keys are typed.
TEST_F(DialTabTest, AChangeWithNothingTypedLeavesTheTableAlone) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    book.add(FakeAddressBook::person("Bob", "", {"13812340000"}));
    ASSERT_TRUE(waitFor(ui, [&] { return ContactDataCollection::share()->nameArray().size() == 5; }));
    ui.drain();
    EXPECT_TRUE(dial->t9result().empty());
    EXPECT_FALSE(tableShown());
    EXPECT_TRUE(bannerShown());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    EXPECT_EQ(rows().size(), 3u) << "the rebuilt search has the new contact";
}

// --- Short numbers and adding ----------------------------------------------------------------------

TEST_F(DialTabTest, FourCharactersAreRefusedWithTheAlert) {
    // Four characters are too short to dial. The alert has an empty title, no call screen opens,
    // and the call click is still counted once for analytics.
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("1234"));
    dial->dialNumber();
    ui.drain();
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), platform::localized("call_number_length_lack"));
    EXPECT_TRUE(noLoneLastCharacter(*alert));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::localized("me_know"));
    EXPECT_EQ(callingView(ui), nullptr);
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ClickCallButtonCallOnBoHao"});
}

// Because 138 already lists people, adding the number is refused with the has_person alert and no
// sheet opens.
TEST_F(DialTabTest, AddingANumberThatListsResultsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    dial->addContact();
    ui.drain();
    AlertView* alert = AlertView::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), platform::localized("has_person"));
    EXPECT_TRUE(noLoneLastCharacter(*alert));
    EXPECT_EQ(ui.findType<ActionSheet>(), nullptr);
}

TEST_F(DialTabTest, AddingANewNumberOffersNewOrExistingPerson) {
    // The picker hook records each number it is asked for and keeps its finished callback, so the
    // test can end the picker itself.
    std::vector<std::string> pickerNumbers;
    std::function<void()> finishPicker;
    dialShell.contactPicker = [&](const std::string& number, std::function<void()> finished) {
        pickerNumbers.push_back(number);
        auto picker = std::make_shared<ViewController>();
        picker->view()->setObjectName(QStringLiteral("test.picker"));
        finishPicker = std::move(finished);
        return picker;
    };
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    // 55501 matches no one, so addContact offers the sheet.
    ASSERT_NO_FATAL_FAILURE(type("55501"));
    dial->addContact();
    ui.advance(500ms);
    auto* sheet = ui.findType<ActionSheet>();
    ASSERT_NE(sheet, nullptr);
    // The sheet carries tag 17 and an empty title; its third button, 取消, is the cancel button.
    EXPECT_EQ(sheet->tag(), 17);
    EXPECT_EQ(sheet->title(), "");
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "新建联系人");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "添加到现有联系人");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(dial->numberText(), "55501");
    ui.savePng("add_contact_sheet");

    ASSERT_TRUE(ui.tap(ui.button("添加到现有联系人")));
    ui.advance(1s);
    // Picking the existing-contact choice builds the picker once, for the typed number.
    EXPECT_EQ(pickerNumbers, std::vector<std::string>{"55501"});
    auto* picker = ui.findNamed("test.picker");
    ASSERT_NE(picker, nullptr);
    // The presented screen's first child carries the title 所有联系人, which the test asserts on its
    // own.
    EXPECT_EQ(dial->presentedViewController()->childViewControllers().front()->title(), "所有联系人");
    ASSERT_TRUE(finishPicker);
    // Calling the kept callback must dismiss the whole presented screen.
    finishPicker();
    ui.advance(1s);
    EXPECT_EQ(dial->presentedViewController(), nullptr);
}

// The people on file, as "<last><first>: <label> <number>, ..." lines in file order.
std::vector<std::string> peopleOnFile() {
    // Reads the platform address book afresh each time. The list is empty when no book can be
    // created.
    std::vector<std::string> lines;
    const auto book = platform::AddressBook::create();
    if (!book) return lines;
    for (const auto& person : book->people()) {
        // Last name then first name with no blank between, a missing part adding nothing, so 王 and
        // 五 give "王五:".
        std::string line = person->lastName.value_or("") + person->firstName.value_or("") + ":";
        for (const auto& phone : person->phones) line += " " + phone.label + " " + phone.value;
        lines.push_back(line);
    }
    return lines;
}

class DialNewPersonTest : public DialTabTest {
protected:
    // Types the number, answers the add sheet with "新建联系人"; the screen it opens.
    platform::NewPersonViewController* openNewPerson(const std::string& number) {
        // Types the number, opens the sheet and taps 新建联系人. It returns null if the button was not
        // found or the presented screen is not a navigation controller topped by the new-person
        // screen; callers assert on that.
        type(number);
        dial->addContact();
        ui.advance(500ms);
        if (!ui.tap(ui.button("新建联系人"))) return nullptr;
        ui.advance(1s);
        // Kept so a test can check the presented navigation bar.
        presented = dynamic_cast<NavigationController*>(dial->presentedViewController());
        if (!presented) return nullptr;
        return dynamic_cast<platform::NewPersonViewController*>(presented->topViewController());
    }
    void typeInto(const std::string& field, const std::string& text) {
        // Taps the named field first so the typed text goes into it.
        ASSERT_TRUE(ui.tap(ui.named(field)));
        ASSERT_TRUE(ui.typeText(text));
    }
    NavigationController* presented = nullptr;
};

TEST_F(DialNewPersonTest, TheNumberIsTheNewPersonsMobileAndTheSavedPersonIsSearched) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    const auto before = peopleOnFile();
    auto* screen = openNewPerson("55501");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), "新建联系人");
    // The new-person screen's bar is tinted rgb 58, 58, 58.
    EXPECT_EQ(presented->navigationBar()->tintColor(), Color::rgb(58, 58, 58));
    // The typed number fills the first phone field under the mobile label, and no second phone
    // field exists.
    EXPECT_EQ(static_cast<TextField*>(ui.named("person.phone.0"))->text(), "55501");
    EXPECT_EQ(static_cast<Button*>(ui.named("person.phoneLabel.0"))->titleForState(StateNormal), "移动电话");
    EXPECT_EQ(ui.findNamed("person.phone.1"), nullptr) << "one number only";
    ASSERT_NO_FATAL_FAILURE(typeInto("newPerson.lastName", "王"));
    ASSERT_NO_FATAL_FAILURE(typeInto("newPerson.firstName", "五"));
    ui.savePng("new_person");
    ASSERT_TRUE(ui.tap(ui.button("完成")));
    ui.advance(1s);
    EXPECT_EQ(dial->presentedViewController(), nullptr) << "the screen is dismissed";

    // Saving adds exactly one person, e.g. "王五: " plus the mobile label plus " 55501", and leaves
    // everyone before unchanged.
    auto expected = before;
    expected.push_back(std::string("王五: ") + platform::AddressBookLabels::kMobile + " 55501");
    EXPECT_EQ(peopleOnFile(), expected);
    // The address book's change notice rebuilds the search with the typed keys.
    ASSERT_TRUE(waitFor(ui, [&] { return rows().size() == 1; })) << rows().size();
    // The whole typed number matches the new mobile, so all of 55501 is lit.
    EXPECT_EQ(rows(), (std::vector<ShownRow>{{"王五", "[55501]"}}));
    EXPECT_EQ(numberShown(), "55501");
}

TEST_F(DialNewPersonTest, CancelSavesNothingAndClosesTheScreen) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    const auto before = peopleOnFile();
    ASSERT_NE(openNewPerson("55501"), nullptr);
    ASSERT_NO_FATAL_FAILURE(typeInto("newPerson.firstName", "Eve"));
    // Cancel must write nothing to the book. The typed number stays, and since 55501 still matches
    // no one, no rows list.
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(1s);
    EXPECT_EQ(dial->presentedViewController(), nullptr);
    EXPECT_EQ(peopleOnFile(), before);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(numberShown(), "55501");
}

// --- The result rows' detail button and dragging -----------------------------------------------------

TEST_F(DialTabTest, TheDetailButtonSendsThePadAwayAndPushesThatRowsContact) {
    std::vector<int> opened;
    // Records the record id asked for and returns a bare screen titled "detail", so the push can
    // be checked by title.
    dialShell.contactDetail = [&](int recordId) {
        opened.push_back(recordId);
        auto detail = std::make_shared<ViewController>();
        detail->setTitle("detail");
        return detail;
    };
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    ASSERT_EQ(rows(), (std::vector<ShownRow>{kZhangSanByNumber, kZoeByNumber}));
    // The cell at {0, 1}, which the check on `opened` expects to be Zoe's; the rows were just
    // asserted as 张三 then Zoe.
    TableViewCell* zoe = dial->utv()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(zoe, nullptr);
    ASSERT_TRUE(ui.tap(zoe->findChild<View*>("table.detailDisclosureButton")));
    ui.advance(1s);
    EXPECT_EQ(opened, std::vector<int>{static_cast<int>(seeded.zoe)}) << "the tapped row's person";
    EXPECT_EQ(stack->topViewController()->title(), "detail");
    EXPECT_FALSE(stack->isNavigationBarHidden()) << "the detail has its bar";
    EXPECT_TRUE(shell->tabButtonsShown);
    EXPECT_FALSE(shell->dialButtonsShown);
    // Opening the detail hides the pad, shows the tab buttons and puts the dial tab's button in
    // its pad-hidden image.
    EXPECT_EQ(shell->tabImages.back(), true) << "the dial tab's button shows the pad hidden";
    EXPECT_EQ(dial->dialSheetViewController()->view()->superview(), nullptr) << "the pad slid away";

    // Back on the tab: bar hidden, the pad and the call buttons return with the typed number.
    (void)stack->popViewController(false);
    ui.advance(1s);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_NE(dial->dialSheetViewController()->view()->superview(), nullptr);
    EXPECT_TRUE(shell->dialButtonsShown);
    EXPECT_EQ(numberShown(), "138");
}

TEST_F(DialTabTest, DraggingTheResultsSlidesThePadAwayOnce) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    // Counts the image changes so the test can prove the drag made exactly one.
    const auto imagesBefore = shell->tabImages.size();
    // The finger drags on a row: the table's middle lies under the pad.
    TableViewCell* row = dial->utv()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(row, nullptr);
    // Drags the row up by 49 points, from y 19 to y -30.
    ASSERT_TRUE(ui.drag(row, {100, 19}, {100, -30}));
    ui.advance(500ms);
    EXPECT_EQ(dial->dialSheetViewController()->view()->superview(), nullptr) << "slid out";
    ASSERT_EQ(shell->tabImages.size(), imagesBefore + 1);
    EXPECT_EQ(shell->tabImages.back(), true);
    EXPECT_FALSE(bannerShown());
    // Sliding the pad away hides the banner but keeps the call buttons, since a number is typed.
    EXPECT_TRUE(shell->dialButtonsShown) << "the call buttons stay while a number is typed";
    EXPECT_EQ(numberShown(), "138");
    ui.savePng("dragged");

    // A second drag finds the pad gone and changes nothing.
    ASSERT_TRUE(ui.drag(row, {100, 19}, {100, -30}));
    ui.advance(500ms);
    EXPECT_EQ(shell->tabImages.size(), imagesBefore + 1);
}

// --- The sheet slides -----------------------------------------------------------------------------

TEST_F(DialTabTest, TheTabShellTogglesThePad) {
    ASSERT_NO_FATAL_FAILURE(openDialTab());
    ASSERT_NO_FATAL_FAILURE(type("138"));
    View* sheet = dial->dialSheetViewController()->view();
    // The first toggle slides the pad out and removes it. The second puts it back at 154 + 257 =
    // 411, its own height lower, and slides it up to 154 in 300 ms.
    dial->setHiddenSheetView();
    ui.advance(300ms);
    EXPECT_EQ(sheet->superview(), nullptr) << "slid out and taken out of the view";
    EXPECT_TRUE(shell->tabButtonsShown);
    EXPECT_EQ(shell->tabImages.back(), true);
    dial->setHiddenSheetView();
    EXPECT_EQ(sheet->presentationFrame().y(), 411) << "starts below the visible area";
    ui.advance(300ms);
    EXPECT_EQ(sheet->presentationFrame().y(), 154);
    // Whether the call buttons come back depends on the typed text; here 138 is typed, so they
    // return and the tab button shows the pad image.
    EXPECT_TRUE(shell->dialButtonsShown) << "a typed number brings the call buttons back";
    EXPECT_EQ(shell->tabImages.back(), false);
}

}  // namespace
}  // namespace netphone::test
