/*
 * Builds the download-test page in code and passes its buttons on to the central object and its
 * flash controller. OnInitDialog takes the pointers and the skip flags from the object that
 * OzmiInfoOf returns. Most handlers first pull the controls into the members with
 * UpdateData(true). The ID buttons are disabled while an ID command runs, and RestartAndRelease
 * follows each ID command that was sent, whether it succeeded or not. The skip boxes change the
 * central object at the click; only the 12K box also writes a project option.
 */
#include "dialogs/DlgDownloadTest.h"

#include "chipdb/IcInfo.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "core/session/ProjectPaths.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/HexText.h"
#include "ice/COzDriver.h"
#include "platform/Format.h"
#include "platform/ui/FileDialog.h"

using namespace platform::ui;

namespace {

DialogTemplate DownloadTestTemplate()
{
    // The download row, the path row with its browse button and the ID row come first; the five
    // checkboxes sit below in one column, 14 units apart.
    DialogTemplate t{IDD_DOWNLOAD_TEST, "", 307, 222, "Arial", 10, {}, false};
    t.controls = {
        {IDC_DLTEST_DOWNLOAD, ControlType::PushButton, "Download Hex", true, true, false, false, 14, 14, 70, 16},
        {IDC_DLTEST_ERASE, ControlType::CheckBox, "Erase Flash", true, true, true, false, 92, 17, 70, 10},
        {IDC_DLTEST_HEX_PATH, ControlType::Edit, "", true, true, false, false, 14, 38, 250, 14},
        {IDC_DLTEST_BROWSE, ControlType::PushButton, "...", true, true, false, false, 268, 38, 24, 14},
        {IDC_DLTEST_ID, ControlType::Edit, "", true, true, false, false, 14, 62, 70, 14},
        {IDC_DLTEST_WRITE_ID, ControlType::PushButton, "Write ID", true, true, false, false, 92, 62, 50, 14},
        {IDC_DLTEST_READ_ID, ControlType::PushButton, "Read ID", true, true, false, false, 148, 62, 50, 14},
        {IDC_DLTEST_SKIP_PC, ControlType::CheckBox, "Skip Read PC", true, true, true, false, 14, 90, 90, 10},
        {IDC_DLTEST_SKIP_SFR, ControlType::CheckBox, "Skip Read SFR", true, true, true, false, 14, 104, 90, 10},
        {IDC_DLTEST_SKIP_XRAM, ControlType::CheckBox, "Skip Read XRam", true, true, true, false, 14, 118, 90, 10},
        {IDC_DLTEST_SKIP_33TO3A, ControlType::CheckBox, "Skip 33 To 3A Check", true, true, true, false, 14, 132, 90,
         10},
        {IDC_DLTEST_PAGELOCK_12K, ControlType::CheckBox, "Page Lock With 12K", true, true, true, false, 14, 146, 90,
         10},
    };
    return t;
}

}  // namespace

CDlgDownloadTest::CDlgDownloadTest() : Dialog(DownloadTestTemplate()) { }

bool CDlgDownloadTest::OnInitDialog()
{
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pFlashCtrl = &m_pOzmiInfo->m_FlashCtrl;
    m_pOzDriver = m_pOzmiInfo->m_pOzDriver;
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    // The boxes start from the central object's current flags, so they show what is already in
    // effect rather than a default.
    m_nSkipReadPc = m_pOzmiInfo->m_bSkipReadPc;
    m_nSkipReadSfr = m_pOzmiInfo->m_bSkipReadSfr;
    m_nSkipReadXram = m_pOzmiInfo->m_bSkipReadXram;
    m_nSkip33To3A = m_pOzmiInfo->m_bSkip33To3ACheck;
    m_nPageLock12K = m_pOzmiInfo->m_bPageLock12K;
    // With no chip information the field shows 0x0; a CHIP_ID of 0x12AB34 shows as 0x12AB34.
    m_strId = platform::Format("0x%X", static_cast<unsigned>(m_pChipInfo ? m_pChipInfo->CHIP_ID : 0));
    UpdateData(false);
    return true;
}

void CDlgDownloadTest::DoDataExchange(DataExchange& dx)
{
    dx.Check(IDC_DLTEST_ERASE, m_nEraseFlash);
    dx.Text(IDC_DLTEST_HEX_PATH, m_strHexPath);
    dx.Text(IDC_DLTEST_ID, m_strId);
    dx.Check(IDC_DLTEST_SKIP_PC, m_nSkipReadPc);
    dx.Check(IDC_DLTEST_SKIP_SFR, m_nSkipReadSfr);
    dx.Check(IDC_DLTEST_SKIP_XRAM, m_nSkipReadXram);
    dx.Check(IDC_DLTEST_SKIP_33TO3A, m_nSkip33To3A);
    dx.Check(IDC_DLTEST_PAGELOCK_12K, m_nPageLock12K);
}

bool CDlgDownloadTest::OnCommand(int id, int notify)
{
    // Only clicks are handled here; every other notification goes to the base class unchanged.
    if (notify != BN_CLICKED)
        return Dialog::OnCommand(id, notify);
    switch (id) {
    case IDC_DLTEST_DOWNLOAD: OnDownloadHex(); return true;
    // The erase box only refreshes its member; it takes effect at the next download.
    case IDC_DLTEST_ERASE: UpdateData(true); return true;
    case IDC_DLTEST_BROWSE: OnBrowse(); return true;
    case IDC_DLTEST_WRITE_ID: OnWriteId(); return true;
    case IDC_DLTEST_READ_ID: OnReadId(); return true;
    case IDC_DLTEST_SKIP_PC:
    case IDC_DLTEST_SKIP_SFR:
    case IDC_DLTEST_SKIP_XRAM:
    case IDC_DLTEST_SKIP_33TO3A:
    case IDC_DLTEST_PAGELOCK_12K: OnSwitch(id); return true;
    default: return Dialog::OnCommand(id, notify);
    }
}

void CDlgDownloadTest::OnDownloadHex()
{
    UpdateData(true);
    // An empty path falls back to gstrOutputBase, with bNamed false, so the flash controller is
    // also told that no file was chosen.
    const bool bNamed = !m_strHexPath.empty();
    m_pFlashCtrl->DownloadHexBlocks(bNamed ? m_strHexPath : gstrOutputBase, bNamed, m_nEraseFlash != 0, "Test_ReadRom");
}

void CDlgDownloadTest::OnBrowse()
{
    UpdateData(true);
    // The old path is cleared first; afterwards the field shows whatever GetFileName leaves in
    // m_strHexPath.
    m_strHexPath.clear();
    FileDialogSpec spec;
    spec.strDefExt = "hex";
    spec.strFilter = "(*.hex)|*.hex||";
    spec.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    GetFileName(nullptr, spec, m_strHexPath);
    UpdateData(false);
}

void CDlgDownloadTest::EnableIdButtons(bool enable)
{
    EnableWindow(IDC_DLTEST_READ_ID, enable);
    EnableWindow(IDC_DLTEST_WRITE_ID, enable);
}

void CDlgDownloadTest::RestartAndRelease()
{
    // The restart needs both a connected target and a driver. StopTarget runs in every case, so
    // the board is let go even when the restart is skipped.
    if (m_pOzmiInfo->IsTargetConnected() && m_pOzDriver) {
        const HANDLE hDev = m_pOzDriver->CurrentBoard();
        m_pOzDriver->API_OZ4710_EnterICEMode(hDev);
        m_pOzDriver->API_OZ4710_ResetNoBreak(hDev);
    }
    m_pOzmiInfo->StopTarget();
}

void CDlgDownloadTest::OnWriteId()
{
    UpdateData(true);
    DWORD dwId = 0;
    // ParseHexNumber caps the ID at 0xFFFFFF, so a seven-digit value such as 1000000 is refused
    // before the board is touched.
    if (!ParseHexNumber(m_strId, 0xFFFFFF, dwId)) {
        AfxMessageBox("The ID must be a hexadecimal number of at most six digits.", MB_OK);
        return;
    }
    // The ID buttons stay disabled until the result has been shown, so neither ID command can be
    // started again meanwhile.
    EnableIdButtons(false);
    const bool bWritten = m_pOzmiInfo->WriteIdCommand(static_cast<int>(dwId));
    // Here the release comes before the message box. OnReadId does the opposite: it shows its box
    // first and releases afterwards.
    RestartAndRelease();
    AfxMessageBox(bWritten ? "WriteID OK!" : "WriteID Failed!", MB_OK);
    EnableIdButtons(true);
}

void CDlgDownloadTest::OnReadId()
{
    EnableIdButtons(false);
    int id = 0;
    const bool bRead = m_pOzmiInfo->ReadIdCommand(id);
    // On success the ID appears in hexadecimal with a 0x prefix, the same form OnInitDialog uses;
    // it is not copied into the ID field.
    AfxMessageBox(bRead ? platform::Format("0x%X", id) : std::string("ReadID Failed!"), MB_OK);
    RestartAndRelease();
    EnableIdButtons(true);
}

void CDlgDownloadTest::OnSwitch(int id)
{
    UpdateData(true);
    COzmiInfo& ozmi = *m_pOzmiInfo;
    switch (id) {
    // Each case copies only the clicked box, normalized to 0 or 1; the other flags keep the
    // central object's values.
    case IDC_DLTEST_SKIP_SFR: ozmi.m_bSkipReadSfr = m_nSkipReadSfr ? 1 : 0; break;
    case IDC_DLTEST_SKIP_XRAM: ozmi.m_bSkipReadXram = m_nSkipReadXram ? 1 : 0; break;
    case IDC_DLTEST_SKIP_PC: ozmi.m_bSkipReadPc = m_nSkipReadPc ? 1 : 0; break;
    case IDC_DLTEST_SKIP_33TO3A: ozmi.m_bSkip33To3ACheck = m_nSkip33To3A ? 1 : 0; break;
    case IDC_DLTEST_PAGELOCK_12K:
        ozmi.m_bPageLock12K = m_nPageLock12K ? 1 : 0;
        // The option gets "0" when the box is checked and "1" when it is cleared, the inverse of
        // m_bPageLock12K.
        WriteProjectOption(kSectionFunctionEnable, kKeyPageLock12K, m_nPageLock12K ? "0" : "1");
        break;
    default: break;
    }
}
