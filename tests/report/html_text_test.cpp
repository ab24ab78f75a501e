// Escaping of outside text in HTML pages: whole texts, and the columns of a fixed-column line.
#include <gtest/gtest.h>

#include <string>

#include "report/html_text.h"

namespace {

TEST(HtmlText, EscapesMarkupCharacters) {
    EXPECT_EQ(qbx::html_escape("A<b>&\"c\" 'd'"), "A&lt;b&gt;&amp;&quot;c&quot; 'd'");
    EXPECT_EQ(qbx::html_escape(""), "");
}

// Only the named columns are escaped; columns outside the line are clipped and an empty
// range leaves the line as it is.
TEST(HtmlText, EscapesOnlyTheNamedColumns) {
    const std::string line = "<pre> A&B  <x>";
    struct Case {
        int first, last;
        const char* expected;
    } const cases[] = {
        {7, 9, "<pre> A&amp;B  <x>"},
        {7, 99, "<pre> A&amp;B  &lt;x&gt;"},
        {-3, 1, "&lt;pre> A&B  <x>"},
        {9, 7, "<pre> A&B  <x>"},
        {15, 20, "<pre> A&B  <x>"},
    };
    for (const Case& c : cases) EXPECT_EQ(qbx::escape_columns(line, c.first, c.last), c.expected) << c.first << "-" << c.last;
}

}  // namespace
