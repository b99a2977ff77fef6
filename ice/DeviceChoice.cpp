// Device start and stop of the command layer: finding the boards, the shared device table and the
// user's choice.
#include <cstdint>

#include "ice/COZ4710ICE_Control.h"
#include "ice/SelectDeviceDlg.h"
#include "ice/SharedDeviceTable.h"
#include "platform/Format.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/WindowRegistry.h"

namespace {

// Keeps the low 32 bits of the handle; this value is what the shared table is given for a board's
// handle.
std::uint32_t HandleValue(HANDLE h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

const char kNoFreeDevice[] = "No nonused device!\n USB hardware has been occupied.\nPlease plug-in target board.";
const char kNoSelection[] =
    "No ICE board was chosen. With several boards attached, choose the one to debug with (one that no other program "
    "uses) in the \"Select Debug Device\" dialog.";
const char kNoIceName[] = "The selected chip's description names no ICE board ([ICE_NAME]), so no board is looked for.";
const char kNoNamedBoard[] = "No ICE board \"%s\" answers where HALVORIN_BOARDS names one:\n";
// Takes two strings: the name of the table or lock that failed, then the reason.
const char kNoTable[] =
    "The table of ICE boards shared by all programs (%s) cannot be used: %s. No board is claimed, so that no two "
    "programs drive the same board.";
const char kTableFull[] =
    "The table of ICE boards shared by all programs is full: each of its 32 records belongs to a board in use. The "
    "board is not claimed, so that no two programs drive the same board.";

}  // namespace

BOOL COZ4710ICE_Control::SendChipIceType(HANDLE hDev)
{
    const IceChipParams chip = ChipParams();
    return API_ICE_SetICEType(hDev, chip.unICROM_TYPE, static_cast<int>(chip.ICROM_DLTIME),
                              static_cast<int>(chip.ICROM_BUSY), static_cast<int>(chip.ICROM_IIC2), chip.IceOptFlag0,
                              chip.IceDelayFlag, chip.bWriteWord);
}

// Clears availability and board names for every slot. Then, for each of the first byFound slots
// (at most ICE_CHOICE_DEVICES), it takes handle, key and board from the search library and records
// the board in the shared table. Returns FALSE when any board could not be recorded; such a slot
// keeps ICE_DEVICE_NONE.
BOOL COZ4710ICE_Control::FillSharedDevices(BYTE byFound)
{
    CIceOpLock lock;
    for (BYTE& by : m_abyDevAvail)
        by = ICE_DEVICE_NONE;
    for (std::string& str : m_astrDevBoard)
        str.clear();
    const IceChipParams chip = ChipParams();
    BOOL bFilled = TRUE;
    for (int i = 0; i < byFound && i < ICE_CHOICE_DEVICES; ++i) {
        g_hDevList[i] = IceLibGetHandle(static_cast<BYTE>(i));
        m_abyDevKey[i] = IceLibGetKey(static_cast<BYTE>(i));
        m_astrDevBoard[i] = IceLibGetBoard(static_cast<BYTE>(i));
        const auto result =
            SharedDeviceTable().Fill(m_astrDevBoard[i], m_abyDevKey[i], HandleValue(g_hDevList[i]), chip.ICE_NAME);
        // A board that cannot be recorded is not offered; the boards after it still are.
        if (result == CSharedDeviceTable::TableFull) {
            bFilled = FALSE;
            continue;
        }
        // Any result other than Free or TableFull marks the board as held by another program.
        m_abyDevAvail[i] = result == CSharedDeviceTable::Free ? ICE_DEVICE_FREE : ICE_DEVICE_TAKEN;
        // Only a free board gets this chip's ICE type: a taken one is in another session's hands.
        if (m_abyDevAvail[i] == ICE_DEVICE_FREE)
            COZ4710ICE_Control::SendChipIceType(g_hDevList[i]);
    }
    return bFilled;
}

// The key names a board of this process's choice; the shared table knows the board by itself.
BOOL COZ4710ICE_Control::ClaimSharedDevice(BYTE byKey, HANDLE hDev, std::string& strRefusal)
{
    CIceOpLock lock;
    // The default refusal also covers a key that no slot holds, which ends at the final return
    // FALSE.
    strRefusal = kNoFreeDevice;
    for (int i = 0; i < ICE_CHOICE_DEVICES; ++i)
        if (m_abyDevKey[i] == byKey && !m_astrDevBoard[i].empty()) {
            // Claimed falls through to send the chip's ICE type; every other result returns FALSE
            // with strRefusal set for Init to show.
            switch (SharedDeviceTable().Claim(m_astrDevBoard[i], HandleValue(hDev))) {
            case CSharedDeviceTable::ClaimResult::Claimed: break;
            case CSharedDeviceTable::ClaimResult::Taken: return FALSE;
            case CSharedDeviceTable::ClaimResult::TableFull:
                strRefusal = MessageText("SharedDeviceTableFull", kTableFull);
                return FALSE;
            case CSharedDeviceTable::ClaimResult::LockFailed: {
                const std::string strName = CSharedDeviceTable::BoardLockName(m_astrDevBoard[i]);
                const std::string& strWhy = SharedDeviceTable().ClaimError();
                Log("Lock of board %s (%s) cannot be used: %s\n", m_astrDevBoard[i].c_str(), strName.c_str(),
                    strWhy.c_str());
                strRefusal = platform::FormatChecked(MessageText("SharedDeviceTableRefused", kNoTable), kNoTable,
                                                     strName, strWhy);
                return FALSE;
            }
            }
            // The qualified call skips virtual dispatch, so a derived SendChipIceType (such as
            // COzDriverBase's) is not used for a newly claimed board.
            COZ4710ICE_Control::SendChipIceType(hDev);
            strRefusal.clear();
            return TRUE;
        }
    return FALSE;
}

// Releases the board of the first slot holding the key; returns FALSE when no slot does.
BOOL COZ4710ICE_Control::ReleaseSharedDevice(BYTE byKey)
{
    CIceOpLock lock;
    for (int i = 0; i < ICE_CHOICE_DEVICES; ++i)
        if (m_abyDevKey[i] == byKey) {
            SharedDeviceTable().Release(m_astrDevBoard[i]);
            return TRUE;
        }
    return FALSE;
}

void COZ4710ICE_Control::UpdateSharedVersion(HANDLE hDev, const std::string& strVersion)
{
    // Searches every library entry, not only the offered slots, and takes the first one with a
    // non-zero key and this handle; no lock is taken here.
    for (BYTE i = 0; i < ICELIB_MAX_DEVICES; ++i) {
        const IceLibDevice e = IceLibGetEntry(i);
        if (e.hDevice == hDev && e.byKey) {
            SharedDeviceTable().SetVersion(e.strBoard, strVersion);
            return;
        }
    }
}

std::string COZ4710ICE_Control::GetCurrentBoardId() const
{
    CIceOpLock lock;
    return m_strBoard;
}

// Returns 0 once a board is claimed and made current, and 1 on every refusal. The order is:
// release any earlier claim, search, record the boards in the shared table, choose one (directly
// when only one is found, else by dialog), then claim it.
int COZ4710ICE_Control::API_OZ4710_Init(BYTE byShowMessages)
{
    CIceOpLock lock;
    Log("BOOL COZ4710ICE_Control::API_OZ4710_Init()\n");
    platform::win::OutputDebugString("API_OZ4710_Init\n");
    nLastBreakOp = 0;
    bInBoardReadPC = 0;
    nIceState = 0;

    // A start while this process holds a board chooses again: the old claim goes with the old handles,
    // or the board would stay taken by nobody until the process ends.
    if (m_bClaimed) {
        ReleaseSharedDevice(g_byDevKey);
        m_bClaimed = false;
    }
    m_strBoard.clear();
    const IceChipParams chip = ChipParams();
    IceLibInit();
    const WORD wFound = IceLibSearch(chip.ICE_NAME);
    // Cleared before any early return, so a failed start leaves no current handle or key.
    g_hDev = nullptr;
    g_byDevKey = 0;
    m_bClaimed = false;

    if (wFound == 0) {
        // A chip description without an ICE name, or boards the user named (the simulated ones of
        // HALVORIN_BOARDS): the message says what was met, as no USB search took place.
        std::string strWhy;
        if (!chip.ICE_NAME[0])
            strWhy = kNoIceName;
        // Example: with no ICE name and two notes, the text is kNoIceName and then each note on
        // its own line. With a name, the first note follows kNoNamedBoard formatted with that
        // name.
        for (const std::string& strNote : IceLibSearchNotes())
            strWhy += (strWhy.empty() ? platform::Format(kNoNamedBoard, chip.ICE_NAME) : std::string("\n")) + strNote;
        if (!strWhy.empty()) {
            if (byShowMessages)
                ShowMessage(strWhy);
            if (m_pSession)
                m_pSession->HostPrint(strWhy + "\n");
            return 1;
        }
        if (byShowMessages)
            ShowMessage(MessageText("CantFindDevice", "Can not found any device . Please recheck target board! "));
        // The console line drops the maker's name when the session asks for it.
        const bool bHide = m_pSession && m_pSession->HideMakerName();
        const char* pszLine = bHide
            ? "Can not found any device . Please recheck target board! \nUSB Device is == 0 !\n"
            : "Can not found any Ozmi device . Please recheck target board! \nUSB Device is == 0 !\n";
        if (m_pSession)
            m_pSession->HostPrint(pszLine);
        return 1;
    }

    // Every refusal after the search shows the text when asked, clears the mode and the selection,
    // closes all handles the search opened and returns 1.
    auto Refuse = [&](const std::string& strText) {
        if (byShowMessages)
            ShowMessage(strText);
        _gEVMode = 0;
        m_wSelection = ICE_NO_SELECTION;
        IceLibCloseDevice(ICELIB_CLOSE_ALL);  // no handle of this search stays open without a device
        return 1;
    };

    if (!SharedDeviceTable().Attach()) {
        const std::string strName = CSharedDeviceTable::SystemName();
        const std::string& strWhy = SharedDeviceTable().AttachError();
        Log("Shared device table %s cannot be used: %s\n", strName.c_str(), strWhy.c_str());
        // Recorded even on refusal, so the count of boards found stays known.
        m_wDevFound = wFound;
        return Refuse(
            platform::FormatChecked(MessageText("SharedDeviceTableRefused", kNoTable), kNoTable, strName, strWhy));
    }
    // FillSharedDevices takes a BYTE count, so a larger count is capped at 255; only
    // ICE_CHOICE_DEVICES slots are filled in any case.
    FillSharedDevices(static_cast<BYTE>(wFound > 255 ? 255 : wFound));
    m_wSelection = 0;
    m_wDevFound = wFound;

    if (wFound == 1) {
        // With one board no dialog is shown. A taken board and a board the full table could not
        // record (ICE_DEVICE_NONE) give different messages.
        if (m_abyDevAvail[0] == ICE_DEVICE_TAKEN)
            return Refuse(kNoFreeDevice);
        if (m_abyDevAvail[0] != ICE_DEVICE_FREE)
            return Refuse(MessageText("SharedDeviceTableFull", kTableFull));
    } else {
        CSelectDeviceDlg dlg(*this);
        const HINSTANCE hResources = m_pSession ? m_pSession->GetDialogResources() : nullptr;
        // The dialog's resources come from the session when it has them, otherwise from the
        // current resource handle.
        platform::ui::ResourceSwitch resources(hResources ? hResources : platform::ui::AfxGetResourceHandle());
        dlg.DoModal(m_pSession ? m_pSession->GetParentWindow() : nullptr);
        m_wSelection = dlg.Selection();
    }
    if (m_wSelection >= ICE_CHOICE_DEVICES)
        return Refuse(kNoSelection);

    const HANDLE hChosen = g_hDevList[m_wSelection];
    const BYTE byKey = m_abyDevKey[m_wSelection];
    // The claim is check-and-set: another process may have taken the board since the table was read.
    std::string strRefusal;
    if (!ClaimSharedDevice(byKey, hChosen, strRefusal))
        return Refuse(strRefusal);
    // Current board, handle and key are set only after the claim succeeds, so a refused start
    // never makes a board current.
    m_bClaimed = true;
    m_strBoard = m_astrDevBoard[m_wSelection];
    g_hDev = hChosen;
    g_byDevKey = byKey;
    nIceState = 0;
    return 0;
}

void COZ4710ICE_Control::API_OZ4710_StopTarget()
{
    CIceOpLock lock;
    platform::win::OutputDebugString("API_OZ4710_StopTarget\n");
    const HANDLE hDev = g_hDev;
    // Both null and INVALID_HANDLE_VALUE mean no device is open, and then nothing is closed; the
    // claim is released either way.
    if (hDev != nullptr && hDev != INVALID_HANDLE_VALUE) {
        IceLibCloseDevice(0);
        g_hDev = nullptr;
        IceLibCloseAll();
    }
    if (m_bClaimed) {
        ReleaseSharedDevice(g_byDevKey);
        m_bClaimed = false;
    }
    m_strBoard.clear();
    nIceState = 0;
    // The mode returns to eIceMode, while a refused start sets it to 0.
    _gEVMode = eIceMode;
}
