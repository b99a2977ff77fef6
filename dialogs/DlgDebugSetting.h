// CDlgDebugSetting: the settings page "Debug1" (template 5146), the maker's service page. It edits the
// download flow steps of the selected chip (the flow-control table's working copy: "Save" makes it
// effective and writes it into the chip's description file, "Reset" puts the chip-information
// defaults back), switches diagnostic and download options, starts a download, reads the whole code
// memory into a file and updates the ICE board's firmware.
//
// Switches kept in the project option file ("Project Debug state": DBG_LOG, DBG_OZMI_COPY_FILE,
// DBG_SKIP_READ_ID) are written at the click; the central object's download flags and the two read-ID
// numbers change in memory and are saved with the project options.
//
// The save also runs when the page's window gets WM_CLOSE and when the page's own DestroyWindow is
// called; closing the settings dialog destroys the page without either, so unsaved edits stay in the
// working copy and the chip file is left alone.
#pragma once
#include <string>

#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

class COzmiInfo;
class CFlowControl;
class COzDriver;
struct FlowStepItem;

inline constexpr int IDD_DEBUG_SETTING = 5146;
inline constexpr int IDC_DBG_STEP_LIST = 5119;
inline constexpr int IDC_DBG_STEP_ENABLE = 5114;
inline constexpr int IDC_DBG_STEP_SET_ICE_TYPE = 5116;
inline constexpr int IDC_DBG_STEP_HARDWARE_RESET = 5117;
inline constexpr int IDC_DBG_STEP_DELAY_RESET = 5127;
inline constexpr int IDC_DBG_STEP_WRITER_MODE = 5115;
inline constexpr int IDC_DBG_STEP_SOFTWARE_RESET = 5118;
inline constexpr int IDC_DBG_STEP_FORCE_ICE = 5122;
inline constexpr int IDC_DBG_RESET = 5120;
inline constexpr int IDC_DBG_SAVE = 5124;
inline constexpr int IDC_DBG_LOG_FILE = 5107;
inline constexpr int IDC_DBG_OZMI_COPY = 5108;
inline constexpr int IDC_DBG_SKIP_READ_ID = 5136;
inline constexpr int IDC_DBG_MSGBOX_DOWNLOAD = 5126;
inline constexpr int IDC_DBG_MSGBOX_READCODE = 5129;
inline constexpr int IDC_DBG_UNLOCK_ERASE = 5110;
inline constexpr int IDC_DBG_FORCE_ERASE = 5134;
inline constexpr int IDC_DBG_SHOW_UPDATER = 5132;
inline constexpr int IDC_DBG_WRITE_CODE_MSGBOX = 5128;
inline constexpr int IDC_DBG_READID_RETRY = 5085;
inline constexpr int IDC_DBG_READID_DELAY = 5086;
inline constexpr int IDC_DBG_DOWNLOAD = 5096;
inline constexpr int IDC_DBG_UPDATE_FIRMWARE = 5051;
inline constexpr int IDC_DBG_READ_ROM = 5135;
inline constexpr int IDC_DBG_WRITE_ROM = 5137;
inline constexpr int IDC_DBG_OPEN_TARMEL = 5133;
inline constexpr int IDC_DBG_SAVE_NEW_FILE = 5099;

class CDlgDebugSetting : public platform::ui::Dialog {
public:
    CDlgDebugSetting();

    // Saves the steps first, as the page's own close does.
    void DestroyWindow();
    LRESULT WindowProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam) override;

    void FillStepList();
    void ShowSelectedStep();
    // "Save": the working steps become effective and go into the chip's description file; a box says
    // whether the file was written.
    void OnSave();
    // "Read Rom" (and "Write Rom"): the whole code flash into a file the user names.
    void OnReadRom();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    void OnStepFlag(int id);
    void OnResetSteps();
    void OnSwitch(int id);
    void OnReadIdNumber(int id);
    void OnDownload();
    void OnUpdateFirmware();
    // The selected step's index in the working list; -1 when none.
    int SelectedStep() const;
    int ReadDebugKey(const char* key) const;
    void WriteDebugKey(const char* key, int value) const;

    COzmiInfo* m_pOzmiInfo = nullptr;
    CFlowControl* m_pFlowControl = nullptr;
    COzDriver* m_pOzDriver = nullptr;
    std::string m_strOptionFile;

    int m_nLogFile = 0;
    int m_nOzmiCopyFile = 0;
    int m_nSkipReadId = 0;
    int m_nMsgBoxDownload = 0;
    int m_nMsgBoxReadCode = 0;
    int m_nUnlockPlusErase = 0;
    int m_nForceErase = 0;
    int m_nShowUpdater = 0;
    int m_nWriteCodeMsgBox = 0;
    int m_nReadIdRetry = 0;
    int m_nReadIdDelay = 0;
};
