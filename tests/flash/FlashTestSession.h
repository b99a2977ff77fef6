// A flash session for tests: the central object's side played by plain members, the IDE by a callback
// and a window that record what they receive, message boxes recorded instead of shown. It also plays
// the ICE link's session, so a driver object of its own reaches a simulated board.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chipdb/ChipNotes.h"
#include "chipdb/IcInfo.h"
#include "common/LogFile.h"
#include "flash/FlashSession.h"
#include "ice/COzDriver.h"
#include "ice/IceSession.h"
#include "platform/window/Window.h"

namespace flashtest {

struct ProgressSnapshot {
    int nState;
    int nPercent;
    int nMin;
    int nMax;
    std::string strText;
};

struct HostMessage {
    WPARAM wParam;
    std::string strText;  // lParam as text, "" when lParam is 0
};

class CFlashTestSession : public CFlashSession, public CIceSession {
public:
    CFlashTestSession();
    ~CFlashTestSession() override;

    // Hands the IDE's callback, window and message over (as the IDE's AG_Init items would).
    void ConnectIde();
    // The set-up's chip part for a chip of the synthetic family in the build's driver folder: the
    // chip-information XML, the chip list, the chip description (into both chip objects), the ICE
    // option bytes and option rules; then the flash objects are bound and the flow table read.
    bool SetUpChip(const std::string& strChip);
    // Binds the flash objects to this session (the set-up's step for them) and reads the flow table.
    void BindFlashObjects();
    // The IDE's flash segments handed out by callback 15.
    void SetSegments(const std::vector<std::pair<UINT, std::vector<BYTE>>>& segments);

    // ---- CFlashSession / CChipSession / CIceSession ----
    CLogFile* GetMainLog() override { return &m_Log; }
    const HostLinkRecord& GetHostLink() override { return m_Link; }
    CIcInfo* GetChipInfo() override { return &m_Chip; }
    CXmlDocument& GetChipInfoXml() override { return m_ChipInfoXml; }
    CIcInfo* GetSecondChipInfo() override { return &m_SecondChip; }
    COzDriver* GetOzDriver() override { return &m_Ice; }
    CChipNotes* GetChipNotes() override { return &m_Notes; }
    BYTE* GetRomImage() override { return m_pRom.get(); }
    BYTE* GetNmiImage() override { return m_pNmi.get(); }
    BYTE* GetPageImage() override { return m_pPage.get(); }
    BOOL IsDownloadOnly() override { return m_bDownloadOnly; }
    bool InitTarget() override;
    void StopTarget() override;
    void SaveProjectOptionsIfReady() override { ++m_nOptionSaves; }
    BYTE GetBurnMakeStatus() override { return m_nBurnMakeStatus; }
    void SetBurnMakeStatus(BYTE status) override { m_nBurnMakeStatus = status; }
    std::string GetOutputBase() override { return m_strOutputBase; }

    std::string GetDriverFolder() const override { return m_strDriverFolder; }
    std::string GetDriverName() const override { return "Halvorin"; }
    std::string GetChipName() const override { return m_strChipName; }
    std::string GetTempFolder() const override { return m_strTempFolder; }
    void ShowChipMessage(const std::string& text) override { m_Boxes.push_back(text); }
    void ShowChipNote(const std::string&, const std::string& text, const std::string&, int) override
    {
        m_NoteTexts.push_back(text);
    }
    void PrintToHost(const std::string& text) override { m_Output.push_back(text); }

    IceChipParams GetIceChipParams() override;
    std::string GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) override;
    void HostPrint(const std::string& text) override { m_Output.push_back(text); }
    BOOL HideMakerName() override { return FALSE; }
    UINT GetBreakpointSettle() override { return 1; }
    HWND GetParentWindow() override { return nullptr; }

    // The IDE side.
    HostCallbackFn m_pfnCallback = nullptr;
    HWND m_hParent = nullptr;
    UINT m_nMsg = 0;
    BYTE m_bFlashOutput = 0;
    HostOptionValues m_Options{OPT_DEFAULT_PORT, OPT_DEFAULT_BAUD, OPT_DEFAULT_FLAGS};
    HostLinkRecord m_Link;
    std::vector<HostFlashSegment> m_Segments;  // ends with a segment of length 0
    std::vector<std::vector<BYTE>> m_SegmentData;

    std::vector<ProgressSnapshot> m_ProgressLog;
    std::vector<HostMessage> m_Messages;
    std::vector<std::string> m_Boxes;
    std::vector<std::string> m_NoteTexts;
    std::vector<std::string> m_Output;

    CLogFile m_Log;
    CIcInfo m_Chip;
    CIcInfo m_SecondChip;
    CXmlDocument m_ChipInfoXml;
    CChipNotes m_Notes;
    COzDriver m_Ice;
    std::unique_ptr<BYTE[]> m_pRom;
    std::unique_ptr<BYTE[]> m_pNmi;
    std::unique_ptr<BYTE[]> m_pPage;
    BOOL m_bDownloadOnly = TRUE;
    BYTE m_nBurnMakeStatus = 1;
    int m_nOptionSaves = 0;
    std::string m_strDriverFolder;
    std::string m_strChipName = "TEST";
    std::string m_strTempFolder;
    std::string m_strOutputBase;

    // Output-window texts (wParam 6 or 12) joined.
    std::string OutputText() const;

private:
    platform::win::Window m_Window;
};

}  // namespace flashtest
