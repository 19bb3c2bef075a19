/*
 * Tests SectionNode and customSetObject. A new node has an empty title and no rows, and rows and
 * image names come back in the order they were added. customSetObject stores a value only when the
 * value is not null and the key is not empty. It accepts a dictionary, or a null Value that it
 * turns into one, and leaves any other Value unchanged and returns false.
 */
#include "LogicLayer/source/CustomSetObject.h"
#include "LogicLayer/source/SectionNode.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(SectionNode, StartsEmptyAndKeepsRowsInOrder) {
    SectionNode node;
    EXPECT_EQ(node.title(), "");
    EXPECT_TRUE(node.getChild().empty());
    EXPECT_TRUE(node.gechildImageName().empty());

    // Each row is followed by its image, so in this test index i of getChild and index i of
    // gechildImageName describe the same row.
    node.setTitle("账户");
    node.addChild(Value("余额查询"));
    node.childImage("balance.png");
    node.addChild(Value("修改密码"));
    node.childImage("password.png");
    EXPECT_EQ(node.title(), "账户");
    EXPECT_EQ(node.getChild(), (std::vector<Value>{Value("余额查询"), Value("修改密码")}));
    EXPECT_EQ(node.gechildImageName(), (std::vector<std::string>{"balance.png", "password.png"}));
}

TEST(CustomSetObject, StoresOnlySomethingUnderAKey) {
    Value::Dictionary parameters{{"uid", Value("10086")}};
    EXPECT_FALSE(customSetObject(parameters, "uid", Value()));
    EXPECT_EQ(parameters.at("uid"), Value("10086"));  // a null object removes nothing
    // An empty key is refused even when the value is not null.
    EXPECT_FALSE(customSetObject(parameters, "", Value("x")));
    EXPECT_TRUE(customSetObject(parameters, "pwd", Value("")));  // empty text is something
    // A second store under an existing key replaces its value and adds no entry, as the two-entry
    // dictionary below shows.
    EXPECT_TRUE(customSetObject(parameters, "uid", Value("10010")));
    EXPECT_EQ(parameters, (Value::Dictionary{{"uid", Value("10010")}, {"pwd", Value("")}}));
}

TEST(CustomSetObject, OnValues) {
    Value dictionary;  // null becomes a dictionary on the first store
    EXPECT_FALSE(customSetObject(dictionary, "a", Value()));
    EXPECT_TRUE(dictionary.isNull());
    EXPECT_TRUE(customSetObject(dictionary, "a", Value(1)));
    EXPECT_EQ(dictionary, Value(Value::Dictionary{{"a", Value(1)}}));

    // A Value that is neither null nor a dictionary is refused and keeps its text.
    Value text("not a dictionary");
    EXPECT_FALSE(customSetObject(text, "a", Value(1)));
    EXPECT_EQ(text, Value("not a dictionary"));
}

}  // namespace
