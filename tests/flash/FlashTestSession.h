// A flash session for tests: the central object's side played by plain members, the IDE by a callback
// and a window that record what they receive, message boxes recorded instead of shown.
#pragma once
#include <string>
#include <vector>

#include "chipdb/IcInfo.h"
#include "core/common/LogFile.h"
#include "flash/FlashSession.h"
#include "platform/win/Window.h"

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

class CTestSession : public CFlashSession {
public:
    CTestSession();
    ~CTestSession() override;

    // Hands the IDE's callback, window and message over (as the IDE's AG_Init items would).
    void ConnectIde();

    CLogFile* GetMainLog() override { return &m_Log; }
    const HostLinkRecord& GetHostLink() override { return m_Link; }
    CIcInfo* GetChipInfo() override { return &m_Chip; }
    CXmlDocument& GetChipInfoXml() override { return m_ChipInfoXml; }

    std::string GetDriverFolder() const override { return m_strDriverFolder; }
    std::string GetDriverName() const override { return "Halvorin"; }
    std::string GetChipName() const override { return m_strChipName; }
    std::string GetTempFolder() const override { return m_strTempFolder; }
    void ShowChipMessage(const std::string& text) override { m_Boxes.push_back(text); }
    void ShowChipNote(const std::string&, const std::string& text, const std::string&, int) override
    {
        m_Notes.push_back(text);
    }
    void PrintToHost(const std::string& text) override { m_Output.push_back(text); }

    // The IDE side.
    HostCallbackFn m_pfnCallback = nullptr;
    HWND m_hParent = nullptr;
    UINT m_nMsg = 0;
    BYTE m_bFlashOutput = 0;
    HostOptionValues m_Options{OPT_DEFAULT_PORT, OPT_DEFAULT_BAUD, OPT_DEFAULT_FLAGS};
    HostLinkRecord m_Link;

    std::vector<ProgressSnapshot> m_ProgressLog;
    std::vector<HostMessage> m_Messages;
    std::vector<std::string> m_Boxes;
    std::vector<std::string> m_Notes;
    std::vector<std::string> m_Output;

    CLogFile m_Log;
    CIcInfo m_Chip;
    CXmlDocument m_ChipInfoXml;
    std::string m_strDriverFolder;
    std::string m_strChipName = "TEST";
    std::string m_strTempFolder;

    // Output-window texts (wParam 6 or 12) joined.
    std::string OutputText() const;

private:
    platform::win::Window m_Window;
};

}  // namespace flashtest
