// Named file mappings as the companion programs see them: made by the driver's blocks under exactly
// their names, opened by another process through the system's calls alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "WinChildProcess.h"
#include "platform/shm/SharedBlock.h"
#include "platform/shm/SharedSegment.h"

namespace {

struct NamedBlock {
    std::string name;
    DWORD dwSize;
};

// The LCD editor's segments (one per process, numbered) and the three state blocks.
std::vector<NamedBlock> CompanionBlocks(const std::string& strNumber)
{
    return {{"shareLCDFileName_" + strNumber, 260}, {"shareRPlaneRameData_" + strNumber, 260},
            {"shareBreakPoint_" + strNumber, 260},  {"structHalvorinState", 2050},
            {"m_structHalvorinPath", 520},          {"structTarmelState", 1124}};
}

BYTE Pattern(std::size_t i, std::size_t nBlock) { return static_cast<BYTE>(i * 7 + nBlock * 13 + 1); }

// The companion programs know no prefix: the names must be the system's names as they stand.
void DropTestPrefix() { _putenv("HALVORIN_SHM_PREFIX="); }

// The companion program's side, in the process the case below starts: the system's calls only, by the
// exact names.
void OpenBlocksAsTheCompanion(const std::string& strNumber)
{
    const auto blocks = CompanionBlocks(strNumber);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::wstring name(blocks[b].name.begin(), blocks[b].name.end());
        HANDLE hMapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
        ASSERT_NE(nullptr, hMapping) << blocks[b].name;
        auto* p = static_cast<BYTE*>(::MapViewOfFile(hMapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, blocks[b].dwSize));
        ASSERT_NE(nullptr, p) << blocks[b].name;
        std::size_t nWrong = 0;
        for (std::size_t i = 0; i + 1 < blocks[b].dwSize; ++i)
            nWrong += p[i] != Pattern(i, b);
        EXPECT_EQ(0u, nWrong) << blocks[b].name;
        p[blocks[b].dwSize - 1] = 0xA5;
        ::UnmapViewOfFile(p);
        ::CloseHandle(hMapping);
    }
}

}  // namespace

TEST(ShmWin32, CompanionOpensTheBlocksByTheirNames)
{
    // The same case started again with the variable set plays the companion program.
    if (const std::string strParent = ChildValue("HX_SHM_CHILD"); !strParent.empty()) {
        OpenBlocksAsTheCompanion(strParent);
        return;
    }
    DropTestPrefix();
    const std::string strNumber = std::to_string(::GetCurrentProcessId());
    const auto blocks = CompanionBlocks(strNumber);
    std::vector<std::unique_ptr<CSharedBlock>> held;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        auto block = std::make_unique<CSharedBlock>();
        ASSERT_EQ(1, block->Create(blocks[b].name.c_str(), blocks[b].dwSize)) << blocks[b].name;
        ASSERT_EQ(blocks[b].dwSize, block->GetSize());
        for (std::size_t i = 0; i + 1 < blocks[b].dwSize; ++i)
            block->GetData()[i] = Pattern(i, b);
        held.push_back(std::move(block));
    }
    ASSERT_EQ(0,
              RunChildCase(L"ShmWin32.CompanionOpensTheBlocksByTheirNames", L"HX_SHM_CHILD",
                           std::wstring(strNumber.begin(), strNumber.end())));
    // The companion's answer, in the last byte of each block.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ(0xA5, held[b]->GetData()[blocks[b].dwSize - 1]) << blocks[b].name;
}

// A segment lives while some holder keeps it: opened again it has what was written; after the last
// holder lets go it starts from zeros.
TEST(ShmWin32, SegmentLivesWithItsHolders)
{
    _putenv("HALVORIN_SHM_PREFIX=hxtest-lives-");
    const std::string base = "seg-" + std::to_string(::GetCurrentProcessId());
    platform::shm::Segment a, b;
    ASSERT_TRUE(a.Create(base, 100)) << a.Error();
    EXPECT_FALSE(a.AlreadyExisted());
    EXPECT_EQ("hxtest-lives-" + base, a.Name());
    static_cast<BYTE*>(a.Data())[99] = 42;
    ASSERT_TRUE(b.Open(base, 100)) << b.Error();
    EXPECT_EQ(42, static_cast<BYTE*>(b.Data())[99]);
    ASSERT_TRUE(b.Create(base, 100));
    EXPECT_TRUE(b.AlreadyExisted());
    a.Close();
    b.Close();
    ASSERT_TRUE(a.Create(base, 100));
    EXPECT_FALSE(a.AlreadyExisted());
    EXPECT_EQ(0, static_cast<BYTE*>(a.Data())[99]);
    DropTestPrefix();
}

// What cannot be had says why, and leaves nothing open.
TEST(ShmWin32, RefusalsSayWhy)
{
    _putenv("HALVORIN_SHM_PREFIX=hxtest-refusals-");
    const std::string base = "seg-" + std::to_string(::GetCurrentProcessId());
    platform::shm::Segment small;
    ASSERT_TRUE(small.Create(base, 260));
    struct Case {
        const char* what;
        std::string base;
        std::size_t size;
        bool bCreate;
        const char* error;
    } const cases[] = {
        {"nobody holds it", base + "-none", 260, false, "no process holds it"},
        {"smaller than asked", base, 1 << 20, false, "it is smaller than expected"},
        {"smaller, made again", base, 1 << 20, true, "it is smaller than expected"},
        {"no size", base + "-empty", 0, true, "it has no size"},
        {"no UTF-8 name", base + "-\xff", 260, true, "its name is no valid UTF-8 text"},
    };
    for (const Case& c : cases) {
        platform::shm::Segment s;
        EXPECT_FALSE(c.bCreate ? s.Create(c.base, c.size) : s.Open(c.base, c.size)) << c.what;
        EXPECT_EQ(0u, s.Error().rfind(c.error, 0)) << c.what << ": " << s.Error();
        EXPECT_FALSE(s.IsOpen()) << c.what;
        EXPECT_EQ(nullptr, s.Data()) << c.what;
    }
    // A backslash stays in the session's own namespace.
    EXPECT_EQ("hxtest-refusals-Global_x", platform::shm::ObjectName("Global\\x"));
    DropTestPrefix();
}
