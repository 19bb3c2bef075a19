// The recharge records and their write steps against a real settings store.
#include "recharge/RechargeConfigStore.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

using platform::Value;
using namespace recharge_config;

namespace {

Value payType(const std::string& desc, const std::string& code, const std::string& kind) {
    return Value{Value::Dictionary{{"desc", desc}, {"paytype", code}, {"paykind", kind}}};
}

Value goods(Value price, int id, const std::string& name = "n", const std::string& apple = "a") {
    return Value{Value::Dictionary{{"price", std::move(price)}, {"goods_id", id}, {"goods_type", "1"},
                                   {"des", "d"}, {"name", name}, {"apple_id", apple}}};
}

class RechargeConfigStoreTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox;
};

TEST(RechargeRecords, MoneyTextsFromHundredths) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {990, "9.9"}, {1000, "10"}, {1010, "10.1"}, {1, "0.01"}, {1050, "10.5"}, {0, "0"}, {100000, "1000"},
        {5, "0.05"}, {-250, "-2.5"}};
    for (const auto& [price, text] : cases) EXPECT_EQ(moneyText(price), text) << price;
}

TEST(RechargeRecords, RecordsRoundTripThroughTheirArchives) {
    PayTypeNode pay = payTypeNodeFromEntry(payType("支付宝", "9", "704"));
    auto payBack = PayTypeNode::unarchive(Value(pay.archive()));
    ASSERT_TRUE(payBack);
    EXPECT_TRUE(PayTypeNode::isequalData(pay, *payBack));
    EXPECT_EQ(payBack->payIconImageName(), "zfb.png");

    RechargeListNode cell = rechargeNodeFromEntry(goods(1050, 42, "套餐\"x", "com.x"));
    auto cellBack = RechargeListNode::unarchive(Value(cell.archive()));
    ASSERT_TRUE(cellBack);
    EXPECT_EQ(cellBack->moneyStr(), "10.5");
    EXPECT_EQ(cellBack->leftIconText(), "10.5");
    EXPECT_EQ(cellBack->goodIDStr(), "42");
    EXPECT_EQ(cellBack->descriptText(), "d");
    EXPECT_EQ(cellBack->moneyNameStr(), "套餐\"x");
    EXPECT_EQ(cellBack->apple_rechargeID(), "com.x");

    RechargeListSectionNode section;
    section.setTitle("t");
    section.addRechargeCellInfo(Value(cell.archive()));
    auto sectionBack = RechargeListSectionNode::unarchive(Value(section.archive()));
    ASSERT_TRUE(sectionBack);
    EXPECT_EQ(sectionBack->title(), "t");
    ASSERT_EQ(sectionBack->getAllCell().size(), 1u);

    EXPECT_FALSE(PayTypeNode::unarchive(Value("not an archive")));
    EXPECT_FALSE(RechargeListNode::unarchive(Value(Value::Bytes{1, 2, 3})));
}

TEST(RechargeRecords, EqualityLeavesOutTheFieldsTheScreenDoesNotShow) {
    PayTypeNode a = payTypeNodeFromEntry(payType("x", "1", "701"));
    PayTypeNode b = a;
    b.setPayIconImageName("other.png");
    EXPECT_TRUE(PayTypeNode::isequalData(a, b));
    b.setPayKindStr("702");
    EXPECT_FALSE(PayTypeNode::isequalData(a, b));

    RechargeListNode c = rechargeNodeFromEntry(goods(100, 1));
    RechargeListNode d = rechargeNodeFromEntry(goods(100, 2));
    d.setDescriptText("other");
    EXPECT_TRUE(RechargeListNode::isequalData(c, d));
    d.setApple_rechargeID("other");
    EXPECT_FALSE(RechargeListNode::isequalData(c, d));
}

TEST(RechargeRecords, PayIconsByKind) {
    const std::pair<const char*, const char*> cases[] = {{"701", "yd.png"}, {"702", "lt.png"}, {"703", "dx.png"},
                                                         {"704", "zfb.png"}, {"705", "yl.png"}, {"708", "helplogo.png"},
                                                         {"706", ""}, {"707", ""}, {"", ""}, {"abc", ""}};
    for (const auto& [kind, icon] : cases) EXPECT_EQ(payIconForKind(kind), icon) << kind;
}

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
    ASSERT_EQ(storedPayTypes().size(), 2u);
    EXPECT_EQ(storedPayTypes()[1].payIconImageName(), "yl.png");
    EXPECT_FALSE(savePayTypes(Value(), false));  // absent: replaced by an empty list
    EXPECT_TRUE(storedPayTypes().empty());
}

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
    EXPECT_EQ(sections[0].title(), "");

    EXPECT_EQ(saveGoodsList(list, false), std::optional<bool>(false));
    const Value grown{Value::Array{goods(990, 1), goods(1000, 2), goods(1010, 3), goods(1, 4)}};
    EXPECT_EQ(saveGoodsList(grown, false), std::optional<bool>(true));
    EXPECT_EQ(saveGoodsList(list, false), std::optional<bool>(false));  // shrunk, equal leading
    const Value newFeatured{Value::Array{goods(1050, 1), goods(1000, 2), goods(1010, 3)}};
    EXPECT_EQ(saveGoodsList(newFeatured, false), std::optional<bool>(true));
}

TEST_F(RechargeConfigStoreTest, SingleEntryLeavesSectionOneEmpty) {
    EXPECT_TRUE(saveGoodsList(Value{Value::Array{goods(500, 9)}}, false).value());
    auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].getAllCell().size(), 1u);
    EXPECT_TRUE(sections[1].getAllCell().empty());
}

TEST_F(RechargeConfigStoreTest, EmptyOrAbsentGoodsListKeepsThePreviousList) {
    ASSERT_TRUE(saveGoodsList(Value{Value::Array{goods(990, 1), goods(1000, 2)}}, false));
    EXPECT_FALSE(saveGoodsList(Value{Value::Array{}}, true));
    EXPECT_FALSE(saveGoodsList(Value(), false));
    auto sections = storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[1].getAllCell().size(), 1u);
}

}  // namespace
