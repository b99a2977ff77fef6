#include <gtest/gtest.h>

#include <string>

#include "core/common/WindowUtil.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiScript.h"

TEST(WindowUtil, MessageBoxPrintf)
{
    platform::ui::ClearJournal();
    ASSERT_TRUE(platform::ui::SetScript("box no"));
    EXPECT_EQ(MessageBoxPrintf(nullptr, platform::ui::MB_YESNO, "Write %s?", "a.ver"), platform::ui::IDNO);
    EXPECT_EQ(MessageBoxPrintf(nullptr, 0, "%d bytes", 12), platform::ui::IDOK);
    std::string longText(3000, 'x');
    MessageBoxPrintf(nullptr, 0, "%s", longText.c_str());
    auto journal = platform::ui::Journal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_NE(journal[0].find("\" \" \"Write a.ver?\""), std::string::npos) << journal[0];
    EXPECT_NE(journal[1].find("\" \" \"12 bytes\""), std::string::npos) << journal[1];
    EXPECT_NE(journal[2].find("\"" + std::string(1023, 'x') + "\""), std::string::npos);
    EXPECT_EQ(journal[2].find(std::string(1024, 'x')), std::string::npos);
    platform::ui::ClearScript();
}
