/*
 * Checks a regular-expression wrapper on UTF-8 text: which characters its classes accept, how
 * matches report groups and byte offsets, and what its options change. Literal replacement and
 * case-insensitive comparison are covered too.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/pattern.h"

namespace {

using common::Pattern;

TEST(Pattern, ClassesTakeEveryScript) {
    // \d, \w and \b follow Unicode properties, not ASCII only.
    EXPECT_TRUE(Pattern(R"(^\d+$)").matches_whole("٣٤"));
    EXPECT_TRUE(Pattern(R"(^\w+$)").matches_whole("Mélodie"));
    const auto m = Pattern(R"(\b(\w+)\b)").search("«Ölbaum»");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->group(1), "Ölbaum");
    EXPECT_TRUE(Pattern(R"(^\s$)").matches_whole("\u00A0"));
}

TEST(Pattern, GroupsOffsetsAndOptions) {
    const Pattern p(R"(([A-Z]{2,6})-(\d+)?)");
    const std::string text = "cat VICP-  and SHM-123";
    const auto first = p.search(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->begin, 4u);
    EXPECT_FALSE(first->groups[2]);  // an optional group that took no part
    EXPECT_EQ(first->group(2), "");
    // The search resumes at byte 9, just past "VICP-", yet offsets still count from the start of
    // the text: "SHM-123" spans 15 to 22, the end being one past the last digit.
    const auto second = p.search(text, first->end);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->group(0), "SHM-123");
    EXPECT_EQ(second->group(2), "123");
    EXPECT_EQ(second->begin, 15u);
    EXPECT_EQ(second->end, 22u);
    EXPECT_FALSE(Pattern("abc").match_start("xabc"));
    EXPECT_TRUE(Pattern("ABC", true).match_start("abcd"));
    // The third argument lets ^ and $ match at each line, so both x lines count.
    EXPECT_EQ(Pattern("^x$", false, true).find_all("x\ny\nx").size(), 2u);
    EXPECT_THROW(Pattern("(unclosed"), std::invalid_argument);
}

TEST(Pattern, ReplaceAllTakesTheReplacementLiterally) {
    EXPECT_EQ(common::replace_all(Pattern(R"(\s*\[[^\]]*\])"), "Kind of Blue [Remaster] [24-96]", ""), "Kind of Blue");
    // Each of the three a's becomes the same characters; "$1" is not expanded to a group.
    EXPECT_EQ(common::replace_all(Pattern("a"), "banana", "$1\\"), "b$1\\n$1\\n$1\\");
    EXPECT_EQ(common::replace_all(Pattern("z"), "abc", "-"), "abc");
}

TEST(Pattern, CaseFoldingOfWholeTexts) {
    EXPECT_TRUE(common::same_ignoring_case("Été", "éTÉ"));
    EXPECT_FALSE(common::same_ignoring_case("Été", "Ete"));
}

}  // namespace
