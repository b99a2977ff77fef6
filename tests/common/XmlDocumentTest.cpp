#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/XmlDocument.h"
#include "common/XmlText.h"
#include "platform/Folder.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

namespace {

class XmlTest : public ::testing::Test {
protected:
    int LoadText(const std::string& xml)
    {
        std::string path = m_tmp / ("doc" + std::to_string(m_n++) + ".xml");
        EXPECT_TRUE(platform::WriteFileBytes(path, xml));
        return m_doc.Load(path);
    }
    void SetPath(std::vector<std::string> names)
    {
        m_doc.m_Path.RemoveAll();
        for (const auto& n : names)
            m_doc.m_Path.Add(n);
    }
    std::string PathText()
    {
        std::string s;
        for (int i = 0; i < m_doc.m_Path.GetSize(); ++i)
            s += "/" + m_doc.m_Path.GetAt(i);
        return s;
    }

    platform::ScopedTempFolder m_tmp;
    CXmlDocument m_doc;
    int m_n = 0;
};

const char* kTree = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <!-- a comment -->
  <X>
    <Y>
      <Z id="0">z0</Z><Z id="1">z1</Z><Z id="2"><W>inner2</W>z2</Z><Z id="3">z3</Z>
    </Y>
  </X>
  <X><Y><Z id="other"/></Y></X>
  <C>direct</C>
  <A><C>under a</C></A>
</Root>)";

}  // namespace

TEST_F(XmlTest, LoadResults)
{
    EXPECT_EQ(m_doc.Load((m_tmp / "missing.xml")), 2);
    EXPECT_EQ(LoadText(""), 2);
    EXPECT_EQ(LoadText("<a><b></a>"), 2);
    EXPECT_EQ(LoadText("<!-- only a comment -->"), 2);
    EXPECT_EQ(LoadText("<a/>"), 0);
    EXPECT_EQ(m_doc.Load(m_tmp.Path() + "\\doc3.xml"), 0);  // a path made on Windows
    // A folder and a file with letters outside ASCII (on Windows the ANSI code page has neither).
    const std::string folder = m_tmp / "w\u00e9\u4e2d";
    ASSERT_TRUE(platform::CreateFolders(folder));
    ASSERT_TRUE(platform::WriteFileBytes(folder + "/na\u00efve.xml", "<r><k>\u00e9</k></r>"));
    EXPECT_EQ(m_doc.Load(folder + "\\na\u00efve.xml"), 0);
    SetPath({"k"});
    CXmlNode named;
    EXPECT_TRUE(m_doc.ReadNode(named));
    EXPECT_EQ(named.m_strText, "\u00e9");
    EXPECT_EQ(m_doc.LoadFromMemory("<r><k>v</k></r>", 15), 0);
    SetPath({"k"});
    CXmlNode n;
    EXPECT_TRUE(m_doc.ReadNode(n));
    EXPECT_EQ(n.m_strText, "v");
}

TEST_F(XmlTest, ReadNodeWalksFirstMatches)
{
    ASSERT_EQ(LoadText(kTree), 0);
    struct Case {
        std::vector<std::string> path;
        bool found;
        const char* text;
    };
    const Case cases[] = {
        {{"C"}, true, "direct"},                                     // one entry: among the document element's children
        {{"X", "Y", "Z"}, true, "z3"},                               // siblings: the last one's text
        {{"X", "Y", "Z", "W"}, false, ""},                           // only the first Z is entered... and it has no W
        {{"A", "C"}, true, "under a"},     {{"B", "C"}, false, ""},  // missing first element: must not find Root/C
        {{"X", "Q", "Z"}, false, ""},  // missing middle element: must not find X/Z elsewhere
        {{"A", "Q", "C"}, false, ""},      {{"Nope"}, false, ""},
    };
    for (const Case& c : cases) {
        SetPath(c.path);
        std::string before = PathText();
        CXmlNode node;
        node.m_strText = "preset";
        EXPECT_EQ(m_doc.ReadNode(node), c.found) << before;
        EXPECT_EQ(node.m_strText, c.found ? c.text : "preset") << before;
        EXPECT_EQ(PathText(), before);
    }
    // Siblings in mode 0: attributes of all of them, in order; GetAttribute answers with the first.
    SetPath({"X", "Y", "Z"});
    CXmlNode all;
    ASSERT_TRUE(m_doc.ReadNode(all));
    ASSERT_EQ(all.m_Attributes.GetSize(), 4);
    EXPECT_EQ(all.m_Attributes.GetAt(3).m_strValue, "3");
    EXPECT_EQ(all.GetAttribute("id"), "0");
    EXPECT_EQ(all.GetAttribute("absent"), "");
    all.m_strName = "named";
    all.Clear();
    EXPECT_EQ(all.m_Attributes.GetSize(), 0);
    EXPECT_EQ(all.m_strName, "named");
}

TEST_F(XmlTest, CountingAndIndexedReads)
{
    ASSERT_EQ(LoadText(kTree), 0);
    SetPath({"X", "Y", "Z"});
    EXPECT_EQ(m_doc.CountNodesAtDepth(3), 4);  // the second X is never looked into
    CXmlNode node;
    node.Clear();
    m_doc.ReadNodeAt(2, node);
    EXPECT_EQ(node.m_strText, "inner2z2");
    EXPECT_EQ(node.GetAttribute("id"), "2");
    node.Clear();
    m_doc.ReadNodeAt(7, node);
    EXPECT_EQ(node.m_strText, "");

    m_doc.m_Path.Add("W");
    node.Clear();
    m_doc.ReadChildOfNodeAt(2, node);
    EXPECT_EQ(node.m_strText, "inner2");
    node.Clear();
    m_doc.ReadChildOfNodeAt(1, node);  // the second Z has no W
    EXPECT_EQ(node.m_strText, "");
    node.Clear();
    m_doc.ReadChildOfNodeAt(9, node);  // there is no tenth Z
    EXPECT_EQ(node.m_strText, "");
    m_doc.m_Path.RemoveAt(3);

    SetPath({"X", "Q", "Z"});
    EXPECT_EQ(m_doc.CountNodesAtDepth(3), 0);
    SetPath({"X"});
    EXPECT_EQ(m_doc.CountNodesAtDepth(1), 2);
}

TEST_F(XmlTest, ChildNodesOfEveryKind)
{
    ASSERT_EQ(LoadText(kTree), 0);
    SetPath({});
    ASSERT_EQ(m_doc.GetChildCount(), 5);  // comment, X, X, C, A (white space dropped)
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string name;
        m_doc.GetChildName(i, name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"#comment", "X", "X", "C", "A"}));
    SetPath({"X", "Y", "Z"});
    EXPECT_EQ(m_doc.GetChildCount(), 1);  // the first Z holds one text node
    std::string name = "kept";
    m_doc.GetChildName(0, name);
    EXPECT_EQ(name, "#text");
    m_doc.GetChildName(5, name);
    EXPECT_EQ(name, "#text");
}

TEST_F(XmlTest, TextAndAttributeRules)
{
    ASSERT_EQ(LoadText("<r>\n <Show>  Y  </Show>\n <M a=\"line1&#10;line2\" b=\"tab\there &amp; &lt;x&gt;\"/>\n"
                       " <D>\x01"
                       "a\x01"
                       "b</D>\n <K><![CDATA[<raw>]]> text <!-- c --> more</K>\n"
                       " <U>\xE4\xB8\xAD\xE6\x96\x87</U></r>"),
              0);
    std::string text = "none";
    SetPath({"Show"});
    m_doc.ReadNodeText(text);
    EXPECT_EQ(text, "Y");
    SetPath({"Nope"});
    m_doc.ReadNodeText(text);
    EXPECT_EQ(text, "Y");
    SetPath({"M"});
    CXmlNode node;
    ASSERT_TRUE(m_doc.ReadNode(node));
    EXPECT_EQ(node.GetAttribute("a"), "line1\nline2");
    EXPECT_EQ(node.GetAttribute("b"), "tab here & <x>");
    SetPath({"D"});
    m_doc.ReadNodeText(text);
    EXPECT_EQ(text,
              "\x01"
              "a\x01"
              "b");
    SetPath({"K"});
    m_doc.ReadNodeText(text);
    EXPECT_EQ(text, "<raw> text  more");
    SetPath({"K"});
    ASSERT_EQ(m_doc.GetChildCount(), 4);  // CDATA, text, comment, text
    std::string name;
    m_doc.GetChildName(0, name);
    EXPECT_EQ(name, "#cdata-section");
    SetPath({"U"});
    m_doc.ReadNodeText(text);
    EXPECT_EQ(text, "\xE4\xB8\xAD\xE6\x96\x87");
}

// Text escaped by hand reads back whole: through the parser (as element text and as an attribute) and
// through the line scanners' unescaping, which knows only the five predefined entities.
TEST_F(XmlTest, EscapedTextReadsBackThroughTheParserAndTheScanners)
{
    const std::string text = "a&b<c>d\"e'f &amp; g";
    const std::string escaped = XmlEscape(text);
    EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e&apos;f &amp;amp; g", escaped);
    EXPECT_EQ(text, XmlUnescape(escaped));
    EXPECT_EQ("&copy; & &#65; &amp", XmlUnescape("&copy; & &#65; &amp"));

    ASSERT_EQ(0, LoadText("<r><e a=\"" + escaped + "\">" + escaped + "</e></r>"));
    SetPath({"e"});
    CXmlNode node;
    ASSERT_TRUE(m_doc.ReadNode(node));
    EXPECT_EQ(text, node.m_strText);
    EXPECT_EQ(text, node.GetAttribute("a"));
}
