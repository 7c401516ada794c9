// The export's reader of elements: where an element, its content and its end lie in the text,
// past comments, processing instructions, CDATA sections, a DOCTYPE and quoted attribute values
// that hold markup characters; its children, text, indentation and attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/musicxml/export_plan.h"

namespace {

using host::musicxml::Element;
using host::musicxml::ElementReader;

TEST(ExportElements, AnElementsPlacesInTheText) {
    const struct {
        const char* text;
        size_t nameAt;
        const char* name;
        size_t open, tagClose, contentEnd, end;
        bool empty;
    } cases[] = {
        {"<a>x</a>", 1, "a", 0, 2, 4, 8, false},
        {"<a/>", 1, "a", 0, 3, 4, 4, true},
        {"<a b=\"1\"/>", 1, "a", 0, 9, 10, 10, true},
        {"<a b=\">\"></a>", 1, "a", 0, 8, 9, 13, false},  // '>' in a value ends no tag
        {"<a b='/>'>t</a>", 1, "a", 0, 9, 11, 15, false},
        {"<a\tb=\"1\">t</a>", 1, "a", 0, 8, 10, 14, false},
        {"<a\nb=\"1\">t</a >", 1, "a", 0, 8, 10, 15, false},
        {"<ab>t</ab>", 1, "ab", 0, 3, 5, 10, false},
        // The same name inside, and an empty one of that name.
        {"<a><a>in</a><a/></a>", 1, "a", 0, 2, 16, 20, false},
        {"<a><a>in</a><a/></a>", 4, "a", 3, 5, 8, 12, false},
        // End tags in a comment, a processing instruction, a CDATA section and a value.
        {"<a><!-- </a> --><?p </a>?><![CDATA[</a>]]><b x=\"</a>\"/></a>", 1, "a", 0, 2, 55, 59, false},
        {"<a><!-- - -> -- <x> --></a>", 1, "a", 0, 2, 23, 27, false},
        {"<a><!----><b></b></a>", 1, "a", 0, 2, 17, 21, false},
        {"<a><![CDATA[]]><b></b></a>", 1, "a", 0, 2, 22, 26, false},
        {"<a><?\?><b></b></a>", 1, "a", 0, 2, 14, 18, false},
        {"<a><?p?><?q?><b></b></a>", 1, "a", 0, 2, 20, 24, false},  // one after the other
        {"<a><!--p--><!--q--><b></b></a>", 1, "a", 0, 2, 26, 30, false},
        {"<a><!--<b>--><?<b>?></a>", 1, "a", 0, 2, 20, 24, false},  // markup just before the end
        {"x <a>y</a>", 3, "a", 2, 4, 6, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.nameAt));
        const std::string text = c.text;
        const ElementReader xml(text.data(), text.size());
        const Element e = xml.At(c.nameAt);
        EXPECT_TRUE(e.found);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.open, c.open);
        EXPECT_EQ(e.tagClose, c.tagClose);
        EXPECT_EQ(e.contentEnd, c.contentEnd);
        EXPECT_EQ(e.end, c.end);
        EXPECT_EQ(e.empty, c.empty);
    }
}

TEST(ExportElements, NoElementWhereNoneStartsOrEnds) {
    const struct {
        const char* text;
        size_t nameAt;
    } cases[] = {
        {"x <a>y</a>", 0},   // before the text's first byte
        {"x <a>y</a>", 1},   // not after a '<'
        {"x <a>y</a>", 11},  // past the end
        {"<a><b></a>", 1},   // an element left open
        {"<a>text", 1},      // no end tag
        {"<a", 1},           // a start tag left open
        {"<a/", 1},
        {"<a b=\"1>t</a>", 1},    // a value left open
        {"<a b='1>t</a>", 1},     //   in either quote
        {"<a><b x=\"1></a>", 1},  // a child's value left open
        {"<a><!-- </a>", 1},      // a comment left open
        {"<a><![CDATA[ </a>", 1},
        {"<a><? </a>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.nameAt));
        const std::string text = c.text;
        const ElementReader xml(text.data(), text.size());
        EXPECT_FALSE(xml.At(c.nameAt).found);
    }
}

TEST(ExportElements, TheRootIsFoundPastTheProlog) {
    const struct {
        const char* prolog;
        size_t open;  // of the root, <r/>, after the prolog
    } cases[] = {
        {"", 0},
        {"  \n", 3},
        {"<?xml version=\"1.0\"?>\n<!---->\n", 30},
        {"<?\?>", 4},
        {"<?a?><?b?>", 10},
        {"<!--a--><!--b-->", 16},
        {"<!--<x>--><?<x>?><![CDATA[<x>]]>", 32},
        {"<!-- - -> -- <x/> -->", 21},
        {"<![CDATA[<x/>]]>", 16},
        {"<!DOCTYPE s>", 12},
        {"<!DOCTYPE s [<!-- a> <x/> -->]>", 31},         // a '>' inside the brackets
        {"<!DOCTYPE s [<!ENTITY e \"]> <x/>\">]>", 36},  // ']' and '>' in quotes
        {"<!DOCTYPE s [<!ENTITY e '\"]> <x/>'>]>", 37},
        {"<!DOCTYPE s SYSTEM \"a> <x/>\">", 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prolog);
        const std::string text = std::string(c.prolog) + "<r/>";
        const ElementReader xml(text.data(), text.size());
        const Element root = xml.Root();
        EXPECT_TRUE(root.found);
        EXPECT_EQ(root.name, "r");
        EXPECT_EQ(root.open, c.open);
        EXPECT_EQ(root.end, c.open + 4);
    }
    for (const char* text : {"", "  text ", "<!-- only a comment -->", "<!-- <r/>", "<?pi <r/>", "<![CDATA[ <r/>",
                             "<!DOCTYPE s \"<r/>", "<!DOCTYPE s [ <r/>"}) {
        const std::string t = text;
        EXPECT_FALSE(ElementReader(t.data(), t.size()).Root().found) << text;
    }
}

TEST(ExportElements, ChildrenAndTheFirstOfAName) {
    const std::string text = "<r> text<!-- <z/> --><x/> more <?p <z/>?><y>1</y><![CDATA[<z/>]]>\n<y a=\"2\">2</y></r>";
    const ElementReader xml(text.data(), text.size());
    const Element root = xml.Root();
    ASSERT_TRUE(root.found);
    const std::vector<Element> children = xml.Children(root);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].name, "x");
    EXPECT_EQ(children[0].open, 21u);
    EXPECT_EQ(children[1].name, "y");
    EXPECT_EQ(children[1].open, 41u);
    EXPECT_EQ(children[2].name, "y");
    EXPECT_EQ(children[2].open, 66u);
    EXPECT_EQ(xml.SpaceBefore(children[2].open), "\n");
    const Element y = xml.Child(root, "y");
    EXPECT_EQ(y.open, 41u);
    EXPECT_EQ(xml.Text(y), "1");
    EXPECT_FALSE(xml.Child(root, "z").found);
    EXPECT_FALSE(xml.Child(root, "").found);
    // An empty element and one not found have none.
    EXPECT_TRUE(xml.Children(children[0]).empty());
    EXPECT_TRUE(xml.Children(Element{}).empty());
    EXPECT_FALSE(xml.Child(xml.Child(root, "z"), "y").found);
}

TEST(ExportElements, TextIsTrimmedAndSpaceBeforeIsTheIndentation) {
    const std::string text = "x\r\n \t<a> \t\r\n1 &amp; 2\n\t\r </a><b/><c></c><d>\n</d>";
    const ElementReader xml(text.data(), text.size());
    const Element a = xml.At(6);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(xml.Text(a), "1 &amp; 2");
    EXPECT_EQ(xml.SpaceBefore(a.open), "\r\n \t");
    EXPECT_EQ(xml.SpaceBefore(0), "");
    EXPECT_EQ(xml.SpaceBefore(1), "");
    EXPECT_EQ(xml.SpaceBefore(a.end), "");
    EXPECT_EQ(xml.Text(xml.At(a.end + 1)), "");   // <b/>
    EXPECT_EQ(xml.Text(xml.At(a.end + 5)), "");   // <c></c>
    EXPECT_EQ(xml.Text(xml.At(a.end + 12)), "");  // <d>\n</d>
    EXPECT_EQ(xml.Text(Element{}), "");
    // White space that starts the text, which lies after other bytes (as after a byte order
    // mark): only the text's own.
    const std::string buffer = "x    <a/>";
    const ElementReader slice(buffer.data() + 2, buffer.size() - 2);
    EXPECT_EQ(slice.SpaceBefore(3), "   ");
    EXPECT_EQ(slice.Root().open, 3u);
    const std::string spaces = "<a>   </a>";
    EXPECT_EQ(ElementReader(spaces.data(), spaces.size()).Text(ElementReader(spaces.data(), spaces.size()).Root()), "");
}

TEST(ExportElements, AttributesByName) {
    const std::string text = "<a xid=\"0\" id=\"1\" b='2' c = \"3\"\td=\"x'y\"\ne='x\"y'\rf=\"\" g=\"a>b\" h=\"7\"/>";
    const ElementReader xml(text.data(), text.size());
    const Element a = xml.Root();
    ASSERT_TRUE(a.found);
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"xid", "0"}, {"id", "1"},  {"b", "2"}, {"c", "3"}, {"d", "x'y"}, {"e", "x\"y"},
        {"f", ""},    {"g", "a>b"}, {"h", "7"}, {"i", ""},  {"x", ""},    {"a", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xml.Attribute(a, c.name), c.value) << c.name;
    EXPECT_EQ(xml.Attribute(Element{}, "id"), "");
    // The attributes of the start tag only.
    const std::string nested = "<p q=\"1\"><c q=\"2\" r=\"3\"/></p>";
    const ElementReader other(nested.data(), nested.size());
    EXPECT_EQ(other.Attribute(other.Root(), "q"), "1");
    EXPECT_EQ(other.Attribute(other.Root(), "r"), "");
    EXPECT_EQ(other.Attribute(other.Child(other.Root(), "c"), "r"), "3");
}

}  // namespace
