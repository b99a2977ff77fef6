// The central object as the ICE link sees it, with settings a test or tool chooses.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ice/IceSession.h"

// Every answer comes from a public field, so a test sets the fields first and afterwards reads
// back what the ICE code asked for or printed.
class CTestSession : public CIceSession {
public:
    IceChipParams params;
    CLogFile* pLog = nullptr;
    std::map<std::string, std::string> texts;  // message-table texts
    bool bUseTable = false;
    bool bHideMaker = false;
    UINT unSettle = 1;
    std::vector<std::string> hostLines;
    HINSTANCE hResources = nullptr;  // the driver's dialog resources

    explicit CTestSession(const char* pszIceName = "TST-ICE1") { SetIceName(pszIceName); }
    // Zero-fills the name and copies at most one byte fewer than its size, so the name always
    // stays terminated and a longer one is cut short.
    void SetIceName(const char* psz)
    {
        std::memset(params.ICE_NAME, 0, sizeof params.ICE_NAME);
        std::strncpy(params.ICE_NAME, psz, sizeof params.ICE_NAME - 1);
    }

    IceChipParams GetIceChipParams() override { return params; }
    CLogFile* GetMainLog() override { return pLog; }
    // The table text is used only when the key is present and either bUseTable or the caller's
    // bTableAlways is set; otherwise the caller's English text comes back.
    std::string GetIceMessageText(const char* pszKey, const char* pszEnglish, bool bTableAlways) override
    {
        auto it = texts.find(pszKey);
        return (bUseTable || bTableAlways) && it != texts.end() ? it->second : pszEnglish;
    }
    void HostPrint(const std::string& text) override { hostLines.push_back(text); }
    BOOL HideMakerName() override { return bHideMaker; }
    UINT GetBreakpointSettle() override { return unSettle; }
    HWND GetParentWindow() override { return nullptr; }
    HINSTANCE GetDialogResources() override { return hResources; }
};
