// The device table in the module's shared section ".myseg": two processes of this program share it,
// as two IDEs share the driver library's. Board names carry the process id, so parallel runs of the
// program (which share the section too) never meet in one record.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ice/SharedDeviceTable.h"
#include "platform/WinChildProcess.h"

namespace {

constexpr auto Claimed = CSharedDeviceTable::ClaimResult::Claimed;
constexpr auto Taken = CSharedDeviceTable::ClaimResult::Taken;

// The record of the board in a copy of the section, or null.
const SharedDeviceRecord* Find(const SharedDeviceSection& section, const std::string& strBoard)
{
    for (int i = 0; i < section.nCount && i < SHARED_DEVICE_RECORDS; ++i)
        if (strBoard == section.aRecords[i].szBoard)
            return &section.aRecords[i];
    return nullptr;
}

std::string Board(const std::string& strRun, const char* pszWhich)
{
    return "\\\\?\\hid#board-" + strRun + "-" + pszWhich;
}

// The second IDE's side, in the process the case below starts.
void ClaimAsASecondIde(const std::string& strRun)
{
    // Left attached at the end, as by a process that dies holding its claim.
    auto* pTable = new CSharedDeviceTable;
    ASSERT_TRUE(pTable->Attach()) << pTable->AttachError();
    EXPECT_EQ(CSharedDeviceTable::Taken, pTable->Fill(Board(strRun, "mine"), 'E', 0x999, "ICE-A"));
    EXPECT_EQ(Taken, pTable->Claim(Board(strRun, "mine"), 0x999));
    pTable->SetVersion(Board(strRun, "mine"), "V1.2\n");
    EXPECT_EQ(CSharedDeviceTable::Free, pTable->Fill(Board(strRun, "left"), 'F', 0x222, "ICE-A"));
    EXPECT_EQ(Claimed, pTable->Claim(Board(strRun, "left"), 0x222));
}

// The copy's side, in the process the copy case starts from the copy.
void ClaimFromACopy(const std::string& strRun)
{
    auto* pTable = new CSharedDeviceTable;  // left attached, holding its claim, as by a process that dies
    ASSERT_TRUE(pTable->Attach()) << pTable->AttachError();
    SharedDeviceSection section;
    ASSERT_TRUE(pTable->Snapshot(section));
    EXPECT_EQ(nullptr, Find(section, Board(strRun, "held"))) << "a section of its own";
    EXPECT_EQ(CSharedDeviceTable::Taken, pTable->Fill(Board(strRun, "held"), 'E', 0x999, "ICE-A"));
    EXPECT_EQ(Taken, pTable->Claim(Board(strRun, "held"), 0x999));
    EXPECT_EQ(CSharedDeviceTable::Free, pTable->Fill(Board(strRun, "copy"), 'F', 0x999, "ICE-A"));
    EXPECT_EQ(Claimed, pTable->Claim(Board(strRun, "copy"), 0x999));
}

}  // namespace

// A claim holds against another process while its holder lives; one left behind by a process that
// ended without releasing it counts as free.
TEST(DeviceTableWin32, SharedBetweenProcesses)
{
    // The same case started again with the variable set plays the second IDE.
    if (const std::string strParent = ChildValue("HX_TABLE_CHILD"); !strParent.empty()) {
        ClaimAsASecondIde(strParent);
        return;
    }
    const std::string strRun = std::to_string(::GetCurrentProcessId());
    CSharedDeviceTable table;
    ASSERT_TRUE(table.Attach()) << table.AttachError();
    ASSERT_EQ(CSharedDeviceTable::Free, table.Fill(Board(strRun, "mine"), 'E', 0x111, "ICE-A"));
    ASSERT_EQ(Claimed, table.Claim(Board(strRun, "mine"), 0x111));

    ASSERT_EQ(0,
              RunChildCase(L"DeviceTableWin32.SharedBetweenProcesses", L"HX_TABLE_CHILD",
                           std::wstring(strRun.begin(), strRun.end())));

    SharedDeviceSection section;
    ASSERT_TRUE(table.Snapshot(section));
    const SharedDeviceRecord* pLeft = Find(section, Board(strRun, "left"));
    ASSERT_NE(nullptr, pLeft) << "the child's record is in this process's table";
    EXPECT_EQ(1, pLeft->nInUse);
    EXPECT_EQ('F', pLeft->byKey);
    EXPECT_EQ(0x222u, pLeft->dwDevice);
    EXPECT_STREQ("V1.2\n", Find(section, Board(strRun, "mine"))->szFWVersion) << "the child's version text";
    // The child ended holding its board: it is free, and this process takes it.
    EXPECT_EQ(CSharedDeviceTable::Free, table.Fill(Board(strRun, "left"), 'G', 0x333, "ICE-A"));
    EXPECT_EQ(Claimed, table.Claim(Board(strRun, "left"), 0x333));
    table.Release(Board(strRun, "left"));
    table.Release(Board(strRun, "mine"));
}

// A copy of this program in another folder has a ".myseg" section of its own, as a copy of the driver
// library has: the board's own lock keeps it off a board that this process holds, and the copy's claim
// ends with the copy.
TEST(DeviceTableWin32, ACopyInAnotherFolderSeesTheBoardsLock)
{
    // The same case started again from the copy, with the variable set, plays the copy's side.
    if (const std::string strParent = ChildValue("HX_TABLE_COPY"); !strParent.empty()) {
        ClaimFromACopy(strParent);
        return;
    }
    namespace fs = std::filesystem;
    const std::string strRun = std::to_string(::GetCurrentProcessId());
    wchar_t szExe[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, szExe, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / ("hxcopy-" + strRun);
    fs::create_directories(folder, ec);
    const fs::path copy = folder / fs::path(szExe).filename();
    ASSERT_TRUE(fs::copy_file(szExe, copy, fs::copy_options::overwrite_existing, ec)) << ec.message();

    CSharedDeviceTable table;
    ASSERT_TRUE(table.Attach()) << table.AttachError();
    ASSERT_EQ(CSharedDeviceTable::Free, table.Fill(Board(strRun, "held"), 'E', 0x111, "ICE-A"));
    ASSERT_EQ(Claimed, table.Claim(Board(strRun, "held"), 0x111));
    EXPECT_EQ(0,
              RunChildCase(L"DeviceTableWin32.ACopyInAnotherFolderSeesTheBoardsLock", L"HX_TABLE_COPY",
                           std::wstring(strRun.begin(), strRun.end()), copy.wstring()));
    SharedDeviceSection section;
    ASSERT_TRUE(table.Snapshot(section));
    EXPECT_EQ(nullptr, Find(section, Board(strRun, "copy"))) << "the copy's record is in a table of its own";
    EXPECT_EQ(CSharedDeviceTable::Free, table.Fill(Board(strRun, "copy"), 'F', 0x222, "ICE-A"));
    EXPECT_EQ(Claimed, table.Claim(Board(strRun, "copy"), 0x222));
    table.Release(Board(strRun, "copy"));
    table.Release(Board(strRun, "held"));
    fs::remove_all(folder, ec);
}

// Two attachments in one process keep their claims apart; detaching lets go of the claims.
TEST(DeviceTableWin32, AttachmentsOfOneProcess)
{
    const std::string strBoard = Board(std::to_string(::GetCurrentProcessId()), "two");
    CSharedDeviceTable a, b;
    ASSERT_TRUE(a.Attach());
    ASSERT_TRUE(b.Attach());
    ASSERT_EQ(CSharedDeviceTable::Free, a.Fill(strBoard, 'E', 1, "ICE-A"));
    ASSERT_EQ(Claimed, a.Claim(strBoard, 1));
    EXPECT_EQ(CSharedDeviceTable::Taken, b.Fill(strBoard, 'E', 2, "ICE-A"));
    EXPECT_EQ(Taken, b.Claim(strBoard, 2));
    b.Release(strBoard);  // not b's to release
    EXPECT_EQ(Taken, b.Claim(strBoard, 2));
    a.Detach();
    EXPECT_EQ(CSharedDeviceTable::Free, b.Fill(strBoard, 'E', 2, "ICE-A"));
    EXPECT_EQ(Claimed, b.Claim(strBoard, 2));
    b.Release(strBoard);
}

// The lock is named after the library file, so every process of one file takes the same.
TEST(DeviceTableWin32, LockNamedAfterTheFile)
{
    const std::string strName = CSharedDeviceTable::SystemName();
    EXPECT_EQ(0u, strName.rfind("halvorin-myseg-", 0)) << strName;
    EXPECT_EQ(strName, CSharedDeviceTable::SystemName());
    CSharedDeviceTable table;
    ASSERT_TRUE(table.Attach());
    HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, std::wstring(strName.begin(), strName.end()).c_str());
    EXPECT_NE(nullptr, h);
    if (h)
        ::CloseHandle(h);
}

// The module's ".myseg" section is the table, shared, readable, writable and initialised.
TEST(DeviceTableWin32, SectionOfTheModule)
{
    const auto* pBase = reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr));
    const auto* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    const auto* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    const IMAGE_SECTION_HEADER* pSection = IMAGE_FIRST_SECTION(pNt);
    const IMAGE_SECTION_HEADER* pFound = nullptr;
    for (WORD i = 0; i < pNt->FileHeader.NumberOfSections; ++i)
        if (std::memcmp(pSection[i].Name, ".myseg\0", 8) == 0)
            pFound = &pSection[i];
    ASSERT_NE(nullptr, pFound);
    EXPECT_EQ(sizeof(SharedDeviceSection), pFound->Misc.VirtualSize);
    const DWORD dwWanted =
        IMAGE_SCN_MEM_SHARED | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE | IMAGE_SCN_CNT_INITIALIZED_DATA;
    EXPECT_EQ(dwWanted, pFound->Characteristics & dwWanted);
    EXPECT_EQ(0u, pFound->Characteristics & IMAGE_SCN_MEM_EXECUTE);
}
