#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Format.h"

using platform::FormatChecked;
using platform::FormatSignature;
using platform::TryFormat;

TEST(Format, FixedFormatsGrowPastAnyBuffer)
{
    EXPECT_EQ(platform::Format("%s=%d", "k", 7), "k=7");
    std::string big(5000, 'x');
    EXPECT_EQ(platform::Format("[%s]", big.c_str()).size(), 5002u);
}

TEST(Format, DataTextUsedWhenItFits)
{
    EXPECT_EQ(FormatChecked("Code %d > %d bytes", "fixed %d %d", 300, 256), "Code 300 > 256 bytes");
    EXPECT_EQ(FormatChecked("ID %05X, %s", "x", 0x1A2B, std::string("ok")), "ID 01A2B, ok");
    EXPECT_EQ(FormatChecked("100%% %c", "x", 'A'), "100% A");
    EXPECT_EQ(FormatChecked("%-4s|%4s|", "x", "ab", "cd"), "ab  |  cd|");
    EXPECT_EQ(FormatChecked("%*d|", "x", 5, 42), "   42|");
    EXPECT_EQ(FormatChecked("%.2f", "x", 1.005f + 0.0), "1.00");
    EXPECT_EQ(FormatChecked("only text", "x", 1, 2), "only text");  // extra arguments are ignored
    EXPECT_EQ(FormatChecked("%s", "x", static_cast<const char*>(nullptr)), "(null)");
}

TEST(Format, IntegerWidthsFollowTheWindowsBuild)
{
    struct Case {
        const char* fmt;
        long long value;
        const char* want;
    };
    const Case cases[] = {
        {"%d", 0xFFFFFFFFLL, "-1"},    // int is 32 bits
        {"%ld", 0x1FFFFFFFFLL, "-1"},  // so is long
        {"%u", -1, "4294967295"},
        {"%lld", 0x1FFFFFFFFLL, "8589934591"},
        {"%I64X", 0x123456789LL, "123456789"},
        {"%hd", 0x18000, "-32768"},
        {"%hhu", 0x1FF, "255"},
        {"%02X", 0x7, "07"},
        {"%x", -1, "ffffffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatChecked(c.fmt, "bad", c.value), c.want) << c.fmt;
    EXPECT_EQ(FormatChecked("%d", "bad", std::uint8_t{200}), "200");
}

TEST(Format, DataTextThatDoesNotFitFallsBack)
{
    const char* bad[] = {
        "%d %d %d",   // more conversions than arguments
        "%s %d",      // a string conversion for a number
        "%d %f",      // floating point for an integer
        "%n%d",       // writes through an argument
        "%2$d %1$d",  // positional
        "%ls %d",     // wide
        "%S %d",
        "%d %",   // cut off
        "%y %d",  // unknown
    };
    for (const char* text : bad)
        EXPECT_EQ(FormatChecked(text, "size %d of %d", 1, 2), "size 1 of 2") << text;
    // A string argument never meets an integer conversion either way round.
    EXPECT_EQ(FormatChecked("%d", "name %s", "abc"), "name abc");
    std::string out = "kept";
    EXPECT_FALSE(TryFormat(out, "%s", 5));
    EXPECT_EQ(out, "kept");
    // A fixed format that itself does not fit is shown as it stands rather than formatted.
    EXPECT_EQ(FormatChecked("%s", "fixed %s"), "fixed %s");
}

TEST(Format, Signature)
{
    struct Case {
        const char* fmt;
        const char* sig;
    };
    const Case cases[] = {
        {"plain", ""}, {"%d and %s", "is"}, {"%05X%%%c", "ii"}, {"%.*s %f", "*sf"}, {"%p", "p"},
        {"%n", "?"},   {"%1$d", "?"},       {"%", "?"},         {"%lld %hu", "ii"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSignature(c.fmt), c.sig) << c.fmt;
    using K = platform::FormatArg::Kind;
    EXPECT_TRUE(platform::FormatFits("%d of %s", {K::Signed, K::String}));
    EXPECT_FALSE(platform::FormatFits("%d of %s", {K::Signed, K::Signed}));
}
