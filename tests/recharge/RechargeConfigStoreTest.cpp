// The recharge records and their write steps against a real settings store.
#include "recharge/ChargeOrder.h"
#include "recharge/MoneyInfoNode.h"
#include "recharge/RechargeCardKinds.h"
#include "recharge/RechargeConfigStore.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

using platform::Value;
using namespace recharge_config;

namespace {

// Builds one pay-type entry with the keys "desc", "paytype" and "paykind", the shape that
// payTypeNodeFromEntry and savePayTypes read. In these tests the kind (for example "704") is what
// picks the icon.
Value payType(const std::string& desc, const std::string& code, const std::string& kind) {
    return Value{Value::Dictionary{{"desc", desc}, {"paytype", code}, {"paykind", kind}}};
}

// Builds one goods entry with all six keys. The price is a Value so a caller can pass an integer,
// a decimal text or a double, and goods_type is always "1".
Value goods(Value price, int id, const std::string& name = "n", const std::string& apple = "a") {
    return Value{Value::Dictionary{{"price", std::move(price)}, {"goods_id", id}, {"goods_type", "1"},
                                   {"des", "d"}, {"name", name}, {"apple_id", apple}}};
}

// Only the TEST_F tests, which write to the settings store, use this fixture. gtest builds a new
// fixture, and with it a new sandbox, for each of those tests.
class RechargeConfigStoreTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
};

// Prices are in hundredths and the fraction drops trailing zeros: 990 gives "9.9", 1000 gives
// "10", 1 gives "0.01", 5 gives "0.05", and a negative keeps its sign (-250 gives "-2.5").
TEST(RechargeRecords, MoneyTextsFromHundredths) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {990, "9.9"}, {1000, "10"}, {1010, "10.1"}, {1, "0.01"}, {1050, "10.5"}, {0, "0"}, {100000, "1000"},
        {5, "0.05"}, {-250, "-2.5"}};
    for (const auto& [price, text] : cases) EXPECT_EQ(moneyText(price), text) << price;
}

TEST(RechargeRecords, RecordsRoundTripThroughTheirArchives) {
    // Kind "704" gives this record the "zfb.png" icon, and the check after the round trip shows
    // the icon comes back from the archive.
    PayTypeNode pay = payTypeNodeFromEntry(payType("支付宝", "9", "704"));
    auto payBack = PayTypeNode::unarchive(Value(pay.archive()));
    // ASSERT stops the test here, so the dereferences below never touch an empty result.
    ASSERT_TRUE(payBack);
    EXPECT_TRUE(PayTypeNode::isequalData(pay, *payBack));
    EXPECT_EQ(payBack->payIconImageName(), "zfb.png");

    // The name holds a quote and non-ASCII text, so the round trip also shows that such characters
    // come back unchanged.
    RechargeListNode cell = rechargeNodeFromEntry(goods(1050, 42, "套餐\"x", "com.x"));
    auto cellBack = RechargeListNode::unarchive(Value(cell.archive()));
    ASSERT_TRUE(cellBack);
    EXPECT_EQ(cellBack->moneyStr(), "10.5");
    EXPECT_EQ(cellBack->leftIconText(), "10.5");
    EXPECT_EQ(cellBack->goodIDStr(), "42");
    EXPECT_EQ(cellBack->descriptText(), "d");
    EXPECT_EQ(cellBack->moneyNameStr(), "套餐\"x");
    EXPECT_EQ(cellBack->apple_rechargeID(), "com.x");

    // A section holds cells as archived Values, not as records. The cell is added as its archive
    // and has to be read back with RechargeListNode::unarchive.
    RechargeListSectionNode section;
    section.setSectionTitle("t");
    section.addRechargeCellInfo(Value(cell.archive()));
    auto sectionBack = RechargeListSectionNode::unarchive(Value(section.archive()));
    ASSERT_TRUE(sectionBack);
    EXPECT_EQ(sectionBack->sectionTitle(), "t");
    ASSERT_EQ(sectionBack->getAllCell().size(), 1u);

    // unarchive gives an empty result, not a record, both for a plain text and for bytes that are
    // not an archive.
    EXPECT_FALSE(PayTypeNode::unarchive(Value("not an archive")));
    EXPECT_FALSE(RechargeListNode::unarchive(Value(Value::Bytes{1, 2, 3})));
}

// For pay types the icon name is left out of the comparison and the kind is not. For goods the
// description and the goods id are left out, and the store product id is not.
TEST(RechargeRecords, EqualityLeavesOutTheFieldsTheScreenDoesNotShow) {
    PayTypeNode a = payTypeNodeFromEntry(payType("x", "1", "701"));
    PayTypeNode b = a;
    b.setPayIconImageName("other.png");
    EXPECT_TRUE(PayTypeNode::isequalData(a, b));
    b.setPayKindStr("702");
    EXPECT_FALSE(PayTypeNode::isequalData(a, b));

    RechargeListNode c = rechargeNodeFromEntry(goods(100, 1));
    // c and d already differ in goods_id (1 against 2), so the equality below ignores the id as
    // well as the description.
    RechargeListNode d = rechargeNodeFromEntry(goods(100, 2));
    d.setDescriptText("other");
    EXPECT_TRUE(RechargeListNode::isequalData(c, d));
    d.setApple_rechargeID("other");
    EXPECT_FALSE(RechargeListNode::isequalData(c, d));
}

TEST(RechargeRecords, PayIconsByKind) {
    // Kinds 701 to 705 and 708 each have an icon. 706, 707, the empty kind and a non-numeric kind
    // all give the empty text.
    const std::pair<const char*, const char*> cases[] = {{"701", "yd.png"}, {"702", "lt.png"}, {"703", "dx.png"},
                                                         {"704", "zfb.png"}, {"705", "yl.png"}, {"708", "helplogo.png"},
                                                         {"706", ""}, {"707", ""}, {"", ""}, {"abc", ""}};
    for (const auto& [kind, icon] : cases) EXPECT_EQ(payIconForKind(kind), icon) << kind;
}

// savePayTypes returns the reload flag to carry on. It is true when the flag passed in was true,
// when nothing was stored, when the list grew or when a leading entry changed. A shorter list
// whose entries match is not a change, yet it is still written.
TEST_F(RechargeConfigStoreTest, PayTypeReloadFlag) {
    const Value two{Value::Array{payType("a", "1", "701"), payType("b", "2", "704")}};
    const Value three{Value::Array{payType("a", "1", "701"), payType("b", "2", "704"), payType("c", "3", "706")}};
    const Value changed{Value::Array{payType("a", "1", "701"), payType("b", "2", "705")}};
    EXPECT_TRUE(savePayTypes(two, false));   // nothing stored yet
    EXPECT_FALSE(savePayTypes(two, false));  // equal
    EXPECT_TRUE(savePayTypes(two, true));    // already set stays set
    EXPECT_TRUE(savePayTypes(three, false)); // grown
    EXPECT_FALSE(savePayTypes(two, false));  // shrunk, equal leading entries
    EXPECT_TRUE(savePayTypes(changed, false));
    // Only the two entries of `changed` are stored now. Its second kind, 705, gives "yl.png".
    ASSERT_EQ(storedPayTypes().size(), 2u);
    EXPECT_EQ(storedPayTypes()[1].payIconImageName(), "yl.png");
    EXPECT_FALSE(savePayTypes(Value(), false));  // absent: replaced by an empty list
    EXPECT_TRUE(storedPayTypes().empty());
}

// saveGoodsList returns an optional flag, where nullopt means nothing was written. The stored list
// is split into two sections: section 0 holds the first (featured) entry alone, and section 1
// holds the rest in order.
TEST_F(RechargeConfigStoreTest, GoodsListSectionsAndReloadFlag) {
    const Value list{Value::Array{goods(990, 1), goods(1000, 2), goods(1010, 3)}};
    EXPECT_EQ(saveGoodsList(list, false), std::optional<bool>(true));
    auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].getAllCell().size(), 1u);
    EXPECT_EQ(RechargeListNode::unarchive(sections[0].getAllCell()[0])->moneyStr(), "9.9");
    ASSERT_EQ(sections[1].getAllCell().size(), 2u);
    EXPECT_EQ(RechargeListNode::unarchive(sections[1].getAllCell()[0])->moneyStr(), "10");
    EXPECT_EQ(RechargeListNode::unarchive(sections[1].getAllCell()[1])->moneyStr(), "10.1");
    EXPECT_EQ(sections[0].sectionTitle(), "");

    // The same list again gives false, not nullopt, so the list is written but nothing needs a
    // redraw.
    EXPECT_EQ(saveGoodsList(list, false), std::optional<bool>(false));
    const Value grown{Value::Array{goods(990, 1), goods(1000, 2), goods(1010, 3), goods(1, 4)}};
    EXPECT_EQ(saveGoodsList(grown, false), std::optional<bool>(true));
    EXPECT_EQ(saveGoodsList(list, false), std::optional<bool>(false));  // shrunk, equal leading
    // Only the featured price changes, from 990 to 1050. With the length unchanged, this still
    // counts as a change.
    const Value newFeatured{Value::Array{goods(1050, 1), goods(1000, 2), goods(1010, 3)}};
    EXPECT_EQ(saveGoodsList(newFeatured, false), std::optional<bool>(true));
}

TEST_F(RechargeConfigStoreTest, SingleEntryLeavesSectionOneEmpty) {
    // .value() is used because EXPECT_TRUE on an optional would only test that a value is present.
    EXPECT_TRUE(saveGoodsList(Value{Value::Array{goods(500, 9)}}, false).value());
    auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].getAllCell().size(), 1u);
    EXPECT_TRUE(sections[1].getAllCell().empty());
}

// On an optional, ASSERT_TRUE and EXPECT_FALSE test whether a value is present, not the flag
// itself. An empty array gives nullopt even with true passed in, and the stored two-entry list
// stays.
TEST_F(RechargeConfigStoreTest, EmptyOrAbsentGoodsListKeepsThePreviousList) {
    ASSERT_TRUE(saveGoodsList(Value{Value::Array{goods(990, 1), goods(1000, 2)}}, false));
    EXPECT_FALSE(saveGoodsList(Value{Value::Array{}}, true));
    EXPECT_FALSE(saveGoodsList(Value(), false));
    auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].getAllCell().size(), 1u);
}

// The entry has no "des", "goods_type" or "apple_id", and its "name" is set but empty. A missing
// key leaves the field out of the archive, while an empty value is kept as the empty text.
TEST_F(RechargeConfigStoreTest, AKeyMissingFromAGoodsEntryLeavesItsFieldWithoutAValue) {
    Value entry{Value::Dictionary{{"price", 3000}, {"goods_id", 7}, {"name", ""}}};
    EXPECT_EQ(saveGoodsList(Value{Value::Array{entry}}, false), std::optional<bool>(true));
    const auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].getAllCell().size(), 1u);
    // The raw archive is opened directly so the test can check which keys are present, which the
    // record's getters cannot show.
    const auto* bytes = sections[0].getAllCell()[0].bytes();
    ASSERT_NE(bytes, nullptr);
    const auto archived = Value::unarchive(*bytes);
    ASSERT_TRUE(archived);
    for (const char* key : {"moneyStr", "leftIconText", "goodIDStr", "moneyNameStr"})
        EXPECT_TRUE(archived->contains(key)) << key;
    for (const char* key : {"descriptText", "rechargeFlagStr", "apple_rechargeID"})
        EXPECT_FALSE(archived->contains(key)) << key << " is kept without a value, not as the empty text";
    EXPECT_EQ((*archived)["moneyNameStr"].asText(), "");

    const auto record = RechargeListNode::unarchive(sections[0].getAllCell()[0]);
    ASSERT_TRUE(record);
    // 3000 hundredths gives "30". Fields that are left out read as the empty text.
    EXPECT_EQ(record->moneyStr(), "30");
    EXPECT_EQ(record->goodIDStr(), "7");
    EXPECT_EQ(record->apple_rechargeID(), "") << "readers see no text";
    EXPECT_EQ(record->rechargeFlagStr(), "");
    // Only the byte count is compared, which shows that reading the record does not fill in the
    // missing fields.
    EXPECT_EQ(Value(record->archive()).bytes()->size(), bytes->size()) << "read back and archived again alike";

    EXPECT_EQ(saveGoodsList(Value{Value::Array{entry}}, false), std::optional<bool>(false))
        << "the same entry again is no change";
    entry.set("apple_id", "");
    // An absent product id and an empty one differ in the equality check, so adding "apple_id" as
    // "" turns the flag to true.
    EXPECT_EQ(saveGoodsList(Value{Value::Array{entry}}, false), std::optional<bool>(true))
        << "an empty product id where there was none is a change";

    // A default-built record differs from one built from a short entry: its archive does hold the
    // product id key.
    const RechargeListNode fresh;
    const auto freshArchive = Value::unarchive(fresh.archive());
    ASSERT_TRUE(freshArchive);
    EXPECT_TRUE(freshArchive->contains("apple_rechargeID")) << "a new record holds the empty text";
}

// Each price is given three ways: as an integer, as the decimal text of the same hundredths and as
// a double. All three must give the same text. 1001 keeps both fraction digits ("10.01").
TEST(RechargeRecords, PriceTextsFromNumbersAndDecimalTexts) {
    const std::pair<std::int64_t, const char*> cases[] = {{3000, "30"}, {1050, "10.5"}, {990, "9.9"},
                                                          {1001, "10.01"}, {1, "0.01"}, {0, "0"}};
    for (const auto& [cents, text] : cases) {
        EXPECT_EQ(rechargeNodeFromEntry(goods(Value(cents), 1)).moneyStr(), text) << cents;
        EXPECT_EQ(rechargeNodeFromEntry(goods(Value(std::to_string(cents)), 1)).moneyStr(), text) << '"' << cents << '"';
        EXPECT_EQ(rechargeNodeFromEntry(goods(Value(static_cast<double>(cents)), 1)).leftIconText(), text) << cents;
    }
}

// Like goods(), but with a chosen description, a field that the goods equality ignores.
Value goodsWith(int cents, int id, const std::string& des) {
    Value entry = goods(cents, id);
    entry.set("des", des);
    return entry;
}

// Returns the cell count of each stored section. A three-entry list gives {1, 2}, and a single
// entry gives {1, 0}.
std::vector<std::size_t> storedSectionSizes() {
    std::vector<std::size_t> sizes;
    for (const auto& section : storedGoodsSections()) sizes.push_back(section.getAllCell().size());
    return sizes;
}

struct GoodsWriteCase {
    const char* name;
    std::optional<Value> stored;      // the list stored before, if any
    bool payTypesChanged;             // a changed pay-type answer came first
    Value answer;                     // the goods_list of the answer
    std::vector<std::size_t> sizes;   // stored sections afterwards
    std::optional<bool> redraw;       // nullopt: nothing stored, flag unchanged
};

TEST_F(RechargeConfigStoreTest, GoodsListWritesAgainstAStoredList) {
    const Value three{Value::Array{goods(1000, 1), goods(3000, 2), goods(5050, 3)}};
    const Value newDescriptions{
        Value::Array{goodsWith(1000, 1, "新"), goodsWith(3000, 2, "新"), goodsWith(5050, 3, "新")}};
    // Several rows share a rule. A description-only change or a shorter list gives false. An added
    // entry gives true. A true flag passed in stays true over unchanged goods. An empty or absent
    // answer gives nullopt and keeps {1, 2}.
    const GoodsWriteCase cases[] = {
        {"first answer", std::nullopt, false, three, {1, 2}, true},
        {"single entry", std::nullopt, false, Value{Value::Array{goods(500, 9)}}, {1, 0}, true},
        {"new description only", three, false, newDescriptions, {1, 2}, false},
        {"shorter list", three, false, Value{Value::Array{goods(1000, 1), goods(3000, 2)}}, {1, 1}, false},
        {"one more entry", three, false,
         Value{Value::Array{goods(1000, 1), goods(3000, 2), goods(5050, 3), goods(100, 4)}}, {1, 3}, true},
        {"changed pay type, unchanged goods", three, true, three, {1, 2}, true},
        {"empty answer", three, false, Value{Value::Array{}}, {1, 2}, std::nullopt},
        {"absent list", three, false, Value(), {1, 2}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Both stored lists are cleared so each row starts from the same state. A one-entry
        // pay-type list is then stored, so the changed pay-type row has something to differ from.
        CommonFunc::SetLocalDataValue(Value(), kRechargeConfigeInfo);
        CommonFunc::SetLocalDataValue(Value(), kPayTypeConfigeInfo);
        const Value payTypes{Value::Array{payType("移动", "8", "701")}};
        savePayTypes(payTypes, false);
        if (row.stored) {
            ASSERT_TRUE(saveGoodsList(*row.stored, false));
        }
        bool flag = false;
        // Changing the kind from 701 to 702 makes savePayTypes return true. That flag goes into
        // saveGoodsList, the same order as a pay-type answer followed by a goods answer.
        if (row.payTypesChanged) flag = savePayTypes(Value{Value::Array{payType("移动", "8", "702")}}, flag);
        EXPECT_EQ(saveGoodsList(row.answer, flag), row.redraw);
        EXPECT_EQ(storedSectionSizes(), row.sizes);
    }
    // The new description is stored although nothing redraws.
    CommonFunc::SetLocalDataValue(Value(), kRechargeConfigeInfo);
    ASSERT_TRUE(saveGoodsList(three, false));
    ASSERT_EQ(saveGoodsList(newDescriptions, false), std::optional<bool>(false));
    // Section 1 starts at the second entry. Its description reads "新" even though the save
    // returned false.
    EXPECT_EQ(RechargeListNode::unarchive(storedGoodsSections()[1].getAllCell()[0])->descriptText(), "新");
}

TEST_F(RechargeConfigStoreTest, StoredListsSurviveARestartOfTheSettingsStore) {
    ASSERT_TRUE(saveGoodsList(Value{Value::Array{goods(1000, 1), goods(3000, 2)}}, false));
    savePayTypes(Value{Value::Array{payType("移动", "8", "701"), payType("支付宝", "4", "704")}}, false);
    // After the reset the lists are read back from the store and still match what was written
    // before it.
    platform::UserDefaults::resetStandard();
    const auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].sectionTitle(), "");
    EXPECT_EQ(RechargeListNode::unarchive(sections[1].getAllCell()[0])->moneyStr(), "30");
    const auto payTypes = storedPayTypes();
    ASSERT_EQ(payTypes.size(), 2u);
    EXPECT_EQ(payTypes[1].payIconImageName(), "zfb.png");
}

// Type "2" sets the label to "直充" and "1" sets it to "包月". Any other value is stored as the type
// text but leaves the previous label in place.
TEST(RechargeRecords, SelectionTypeSetsItsLabel) {
    MoneyInfoNode selection;
    selection.setGoodTypesStr("2");
    EXPECT_EQ(selection.goodTypesDescriptStr(), "直充");
    selection.setGoodTypesStr("1");
    EXPECT_EQ(selection.goodTypesDescriptStr(), "包月");
    selection.setGoodTypesStr("apple");
    EXPECT_EQ(selection.goodTypesDescriptStr(), "包月") << "another value leaves the label";
    EXPECT_EQ(selection.goodTypesStr(), "apple");
}

// The cases run in order, like keystrokes. The first group of four digits is followed by a blank.
// A blank the user leaves after a deletion is kept. Blanks typed inside groups are removed before
// the text is grouped again.
TEST(RechargeCards, GroupingAsTheUserTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1"},
        {"12", "12"},
        {"123", "123"},
        {"1234", "1234"},
        {"12345", "1234 5"},        // the fifth digit
        {"1234 ", "1234 "},         // that digit deleted: the blank stays
        {"1234", "1234"},           // deleted once more
        {"123456789", "1234 56789"},  // pasted at once: the second group's blank is dropped
        {"1234 5678 ", "1234 5678 "},
        {"1234 5678 9", "1234 5678 9"},
        {"12 34 5", "1234 5"},      // blanks typed by the user
        {"1 2 3", "123"},
    };
    for (const auto& [typed, shown] : cases) EXPECT_EQ(recharge_card::groupedCardText(typed), shown) << typed;
}

// Codes 10 and 12 show a typed/limit counter: 15 and 19 for the number, and 19 and 18 for the
// password. Code 8 shows no counter, code 5 hides the number, and code 4 has no card kind, so it
// gives nullptr. cardValue maps "50" to 50 and "20" to 0.
TEST(RechargeCards, KindsAndCaptions) {
    using namespace recharge_card;
    EXPECT_EQ(kindForPayCode("8")->title, "移动卡充值");
    EXPECT_EQ(numberCaption(kindForPayCode("8"), 7), "充值卡序列号:");
    EXPECT_EQ(numberCaption(kindForPayCode("10"), 7), "充值卡序列号:7/15");
    EXPECT_EQ(passwordCaption(kindForPayCode("10"), 0), "充值卡密码:0/19");
    EXPECT_EQ(numberCaption(kindForPayCode("12"), 19), "充值卡序列号:19/19");
    EXPECT_EQ(passwordCaption(kindForPayCode("12"), 20), "充值卡密码:20/18") << "no length is enforced";
    EXPECT_TRUE(kindForPayCode("5")->hidesNumber);
    EXPECT_EQ(kindForPayCode("4"), nullptr);
    EXPECT_EQ(numberCaption(nullptr, 3), "充值卡序列号:");
    EXPECT_EQ(cardValue("50"), 50);
    EXPECT_EQ(cardValue("20"), 0);
}

// bizText puts the four settings values above into brandid, account, pv and v. Without a card,
// cardno and cardpwd take the fixed texts in the expected string. The keys appear in this exact
// order.
TEST_F(RechargeConfigStoreTest, ChargeOrderTextIsJsonWithTheFourteenKeysInOrder) {
    CommonFunc::SetLocalDataString(std::string("vaso"), "kBrandid");
    CommonFunc::SetLocalDataString(std::string("10001"), "zqid");
    CommonFunc::SetLocalDataString(std::string("linux"), "kPhoneType");
    CommonFunc::SetLocalDataString(std::string("2.1.0"), "kVersion");
    EXPECT_EQ(charge_order::bizText("4", "2"),
              R"({"brandid":"vaso","account":"10001","paytype":"4","goodsid":"2","ordersn":"","sign":"","src":"56",)"
              R"("pv":"linux","v":"2.1.0","subbank":"","cardno":"012345678901234","cardpwd":"0123456789012345678",)"
              R"("wmlflag":"n","syncflag":"n"})");
    // A quote in the card number and a backslash in the password must be escaped so that parsing
    // gives them back unchanged. ordered_json keeps the key order, and there are 14 keys.
    charge_order::Card card{"12\"3", "p\\w", "y"};
    const auto parsed = nlohmann::ordered_json::parse(charge_order::bizText("8", "1", card));
    EXPECT_EQ(parsed["cardno"], "12\"3");
    EXPECT_EQ(parsed["cardpwd"], "p\\w");
    EXPECT_EQ(parsed.size(), 14u);
}

}  // namespace
