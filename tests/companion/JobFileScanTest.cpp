// The companion's line readers: the job-file scanner and the [FILE_ID] reader.
#include <gtest/gtest.h>

#include "BurnTestSupport.h"
#include "companion/JobFileScan.h"
#include "platform/TempFolder.h"

using namespace burntest;

namespace {

// Holds the six values ScanJobFileTags fills by reference, in the order it takes them. Each case
// below builds a fresh JobValues, because a scan only sets what it finds: `x.outFile` stays empty
// and `untouched` keeps its presets.
struct JobValues {
    std::string project, chip, dll, outFile, outFolder, dllFolder;
    void Scan(const std::string& path) { ScanJobFileTags(path, project, chip, dll, outFile, outFolder, dllFolder); }
};

TEST(ScanJobFileTags, ReadsWhatTheDriverWritesAndItsVariants)
{
    platform::ScopedTempFolder tmp("hxscan");
    const std::string path = tmp / "CallMivoDll.xml";
    // The job file as the driver writes it (CR LF), with an '&' that makes it unreadable as XML.
    WriteFile(path,
              "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\r\n<CallMivoDll>\r\n"
              "\t<ProjectFileName>R&D.hxproj</ProjectFileName>\r\n\t<ChipName>OZ51F20</ChipName>\r\n"
              "\t<DllName>Halvorin</DllName>\r\n\t<OutFileName>demo</OutFileName>\r\n"
              "\t<OutFolderName>.\\Objects\\</OutFolderName>\r\n\t<DllFolderPath>/opt/hx/</DllFolderPath>\r\n"
              "</CallMivoDll>\r\n");
    // The '&' line still yields all six values, because the tags are read one line at a time and
    // nothing parses the file as XML.
    JobValues v;
    v.Scan(path);
    EXPECT_EQ("R&D.hxproj", v.project);
    EXPECT_EQ("OZ51F20", v.chip);
    EXPECT_EQ("Halvorin", v.dll);
    EXPECT_EQ("demo", v.outFile);
    // The backslashes come back as written; no value is turned into the platform's separator.
    EXPECT_EQ(".\\Objects\\", v.outFolder);
    // The CR of each CR LF line end is not part of any value: the last tag's value has no trailing
    // '\r'.
    EXPECT_EQ("/opt/hx/", v.dllFolder);

    // Without the leading TAB one character of the tag stays; a later line wins; the first tag of the
    // scan order decides a line that holds two.
    WriteFile(path, "<ChipName>OZ51F20</ChipName>\n\t<DllName>A</DllName>\n\t<DllName>B</DllName>\n");
    JobValues w;
    w.Scan(path);
    // The outcomes here and below fit one rule: the line's first character goes, then the tags.
    // With no TAB that character is the '<', so "ChipName>" stays before the value.
    EXPECT_EQ("ChipName>OZ51F20", w.chip);
    EXPECT_EQ("B", w.dll);
    WriteFile(path, "\t<OutFileName>x</OutFileName><ChipName>y</ChipName>\n");
    JobValues x;
    x.Scan(path);
    // ChipName comes earlier in the scan order, so it takes the line. Dropping the TAB and both
    // ChipName tags leaves the whole OutFileName element in front of "y".
    EXPECT_EQ("<OutFileName>x</OutFileName>y", x.chip);
    EXPECT_EQ("", x.outFile);

    // Aggregate order is project, chip, dll, outFile, outFolder, dllFolder. A file that cannot be
    // opened changes none of them.
    JobValues untouched{"p", "c", "d", "f", "o", "l"};
    untouched.Scan(tmp / "missing.xml");
    EXPECT_EQ("c", untouched.chip);
}

TEST(ReadFileIdName, TakesTheLastValueOfTheSection)
{
    platform::ScopedTempFolder tmp("hxfileid");
    const std::string path = tmp / "chip.ozd";
    // Each case writes its text, presets the name to "preset" and checks both the answer and the
    // name left behind.
    const struct {
        const char* what;
        std::string text;
        BOOL result;
        std::string name;
    } cases[] = {
        {"several values", "[A]\nx\n[FILE_ID]\nfirst\nsecond\n[ICE_NAME]\nthird\n", TRUE, "second"},
        {"comments skipped", "[FILE_ID]\r\nDV_1\r\n;comment\r\n*star\r\n[END]\r\n", TRUE, "DV_1"},
        {"62 characters are a value", "[FILE_ID]\n" + std::string(62, 'a') + "\n", TRUE, std::string(62, 'a')},
        {"63 characters are not", "[FILE_ID]\nshort\n" + std::string(63, 'b') + "\n", TRUE, "short"},
        {"one character is not", "[FILE_ID]\nok\nz\n", TRUE, "ok"},
        {"no line end at the end", "[FILE_ID]\nlast", TRUE, "last"},
        {"no section", "[OTHER]\nvalue\n", TRUE, "preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.text);
        std::string name = "preset";
        EXPECT_EQ(c.result, ReadFileIdName(path, name));
        EXPECT_EQ(c.name, name);
    }
    std::string name = "preset";
    // Only a file that cannot be opened answers FALSE, and the name keeps its preset.
    EXPECT_FALSE(ReadFileIdName(tmp / "missing.ozd", name));
    EXPECT_EQ("preset", name);
}

}  // namespace
