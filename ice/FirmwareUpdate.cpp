// The firmware update of the ICE boards: boards that started in update mode answer the identity
// "ZarivEZO" and take a new 16 KB firmware image. Each board is asked about before it is written.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ice/COZ4710ICE_Control.h"
#include "ice/FirmwareImage.h"
#include "platform/Format.h"
#include "platform/ui/MessageBox.h"

namespace {

// IceLibSearch looks for this identity, and only boards started in update mode answer it.
constexpr char kUpdateIdentity[] = "ZarivEZO";

// Closes every board when the update ends, however it ends: the handles of the update are not the
// process's device connection, which the caller starts again.
class CUpdateDevices {
public:
    // UpdateICEFirmware creates this after its lock, so it is destroyed first and the handles are
    // closed while the lock is still held.
    CUpdateDevices() { IceLibInit(); }
    ~CUpdateDevices()
    {
        // g_hDev is cleared before all devices close, so it keeps no handle to a closed device.
        IceLibCloseDevice(0);
        g_hDev = nullptr;
        IceLibCloseAll();
    }
    // Copying is deleted so that the close runs only once.
    CUpdateDevices(const CUpdateDevices&) = delete;
    CUpdateDevices& operator=(const CUpdateDevices&) = delete;
};

}  // namespace

BOOL COZ4710ICE_Control::EnterUpdateMode(HANDLE hDev)
{
    CIceOpLock lock;
    // Only byte 6 changes. The other parameter bytes of the shared block carry over from the
    // previous command.
    g_IceWriteBlock[6] = ICE_W_ENTER_WRITER;
    return SendNoData(hDev, g_IceWriteBlock);
}

BOOL COZ4710ICE_Control::ProbeUpdateDevice(HANDLE hDev, BYTE* pBuf64)
{
    CIceOpLock lock;
    g_IceReadBlock[6] = ICE_R_PC;
    return ReadBlocks(hDev, g_IceReadBlock, pBuf64, ICE_BLOCK_SIZE);
}

BOOL COZ4710ICE_Control::ReadFWImage(HANDLE hDev, BYTE* pVersion256)
{
    CIceOpLock lock;
    if (!EnterUpdateMode(hDev)) {
        ShowMessage("UpdateFW Enter Writer Mode Error!!");
        return FALSE;
    }
    // Of the bytes read, only those at FW_MINOR_AT and FW_MAJOR_AT are used. They go to positions
    // 29 and 31 of the 256-byte record, where UpdateICEFirmware reads them.
    std::vector<BYTE> image(FW_IMAGE_SIZE, 0xFF);
    g_IceReadBlock[6] = ICE_R_ROM_PAGE;
    if (!ReadBlocks(hDev, g_IceReadBlock, image.data(), FW_IMAGE_SIZE)) {
        ShowMessage("UpdateFW Read ROM Error!!");
        return FALSE;
    }
    pVersion256[FW_VERSION_MINOR_AT] = image[FW_MINOR_AT];
    pVersion256[FW_VERSION_MAJOR_AT] = image[FW_MAJOR_AT];
    return TRUE;
}

BOOL COZ4710ICE_Control::WriteFWImage(HANDLE hDev, const BYTE* pImage)
{
    CIceOpLock lock;
    if (!EnterUpdateMode(hDev)) {
        ShowMessage("Enter Writer Mode Error!!");
        return FALSE;
    }
    std::vector<BYTE> image(FW_IMAGE_SIZE, 0xFF);
    // pImage must hold FW_IMAGE_SIZE bytes.
    std::memcpy(image.data(), pImage, FW_IMAGE_SIZE);
    g_IceWriteBlock[6] = ICE_W_ROM_PAGE;
    if (!WriteBlocks(hDev, g_IceWriteBlock, image.data(), FW_IMAGE_SIZE)) {
        ShowMessage(MessageText("ICEMsg_WriteRomError", "Failed to write the ICE board firmware.", true));
        return FALSE;
    }
    // The write counts as successful only if the read-back matches.
    return VerifyFWImage(hDev, pImage);
}

BOOL COZ4710ICE_Control::VerifyFWImage(HANDLE hDev, const BYTE* pImage)
{
    CIceOpLock lock;
    std::vector<BYTE> image(FW_IMAGE_SIZE, 0xFF);
    g_IceReadBlock[6] = ICE_R_ROM_PAGE;
    // Both reads go into the same buffer, so the comparison uses the second read. A failure of
    // either read ends the check with an error message.
    for (int pass = 0; pass < 2; ++pass) {
        if (!ReadBlocks(hDev, g_IceReadBlock, image.data(), FW_IMAGE_SIZE)) {
            ShowMessage(MessageText("ICEMsg_ReadRomError", "Failed to read the ICE board firmware.", true));
            return FALSE;
        }
    }
    if (std::memcmp(image.data(), pImage, FW_IMAGE_SIZE) != 0) {
        ShowMessage(MessageText("ICEMsg_CompareError",
                                "The firmware read back from the ICE board does not match the firmware file.", true));
        return FALSE;
    }
    return TRUE;
}

BOOL COZ4710ICE_Control::UpdateICEFirmware(const std::string& strPath, const std::string& strCustomName)
{
    CIceOpLock lock;
    CUpdateDevices devices;
    const WORD wFound = IceLibSearch(kUpdateIdentity);
    if (wFound == 0) {
        ShowMessage(MessageText("DlgPageUpdate_ConnectGamloWriter", "Gamlo Writer is not connected!!"));
        return FALSE;
    }
    CFirmwareImage file;
    std::string strError;
    // The file is loaded after the board search, so a missing board is reported first. A refused
    // file stops the update before any board is touched.
    switch (file.Load(strPath, strError)) {
    case CFirmwareImage::Result::Loaded: break;
    case CFirmwareImage::Result::CannotOpen: ShowMessage("Fail to open file."); return FALSE;
    case CFirmwareImage::Result::Invalid:
        Log("COZ4710ICE_Control::UpdateICEFirmware() %s: %s\n", strPath.c_str(), strError.c_str());
        ShowMessage("The firmware file is damaged and was not used:\n" + strError);
        return FALSE;
    }

    const HWND hParent = m_pSession ? m_pSession->GetParentWindow() : nullptr;
    int nWritten = 0;
    int nLatest = 0;
    std::vector<BYTE> probe(ICE_BLOCK_SIZE);
    // If 15 boards answer, only 12 are handled, the size of g_hDevList.
    const int nBoards = std::min<int>(wFound, ICE_DEVICE_LIST_SIZE);
    for (int i = 0; i < nBoards; ++i) {
        const HANDLE hDev = IceLibGetHandle(static_cast<BYTE>(i));
        g_hDevList[i] = hDev;
        // A board that fails entry or the probe is skipped, and the other boards still go on.
        if (!EnterUpdateMode(hDev)) {
            ShowMessage("Enter Write Mode Fail!!");
            continue;
        }
        if (!ProbeUpdateDevice(hDev, probe.data())) {
            ShowMessage(MessageText("DlgPageUpdate_ConnectPomra", "Please connect the Pomra ICE board.", true));
            continue;
        }
        BYTE version[FW_VERSION_RECORD_SIZE] = {};
        // If the version read fails, the user is not asked and the versions are not compared; the
        // board is written directly.
        if (ReadFWImage(hDev, version)) {
            const BYTE byMajor = version[FW_VERSION_MAJOR_AT];
            const BYTE byMinor = version[FW_VERSION_MINOR_AT];
            constexpr char kCheck[] =
                "ICE board firmware version: %x.%x\nFirmware file version: %x.%x\n\nUpdate the ICE board firmware now?";
            constexpr char kNote[] = "%s Firmware Update";
            const std::string strCheck = platform::FormatChecked(MessageText("DlgPageUpdate_UpdateCheck", kCheck, true),
                                                                 kCheck, byMajor, byMinor, file.Major(), file.Minor());
            const std::string strTitle =
                platform::FormatChecked(MessageText("DlgPageUpdate_UpdateNote", kNote, true), kNote, strCustomName);
            // Cancel stops the whole loop, leaving this board and every later one untouched.
            if (platform::ui::MessageBox(hParent, strCheck, strTitle, MB_OKCANCEL) == IDCANCEL)
                break;
            // A board is skipped only when its major version is equal, its minor is at least the
            // file's, and the image read back is identical. A board at 1.2 holding different bytes
            // from a 1.2 file is rewritten, and a board at 2.0 is written with a 1.5 file.
            if (byMajor == file.Major() && byMinor >= file.Minor() && VerifyFWImage(hDev, file.Data())) {
                ShowMessage(MessageText("DlgPageUpdate_UpdateLatest",
                                        "The ICE board firmware is already the latest version.", true));
                ++nLatest;
                continue;
            }
        }
        if (WriteFWImage(hDev, file.Data()))
            ++nWritten;
    }
    if (nWritten > 0)
        ShowMessage(
            MessageText("DlgPageUpdate_UpdateSuccess", "The ICE board firmware was updated successfully.", true));
    // The result is TRUE if any board was written or already current. Cancelling on the first
    // board returns FALSE.
    return nWritten > 0 || nLatest > 0;
}
