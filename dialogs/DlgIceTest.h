// CDlgIceTest: the settings page "Debug3" (template 5147), a test bench of the maker's engineers. Each
// numbered button sends one ICE command to the chosen board by hand and puts its result into the
// status line; the help texts on the page give the usual orders (0 first, then 1 + 2 + 3 + 4 and 5 as
// often as wanted to step).
//
// Inputs are hexadecimal texts: EEPROM address and length, code address and length, data bytes
// separated by blanks, breakpoint address and byte. A text that is not a number in range, or data
// that are not bytes, is refused in the status line and nothing is sent.
//
// "4.ReadPC" and "5.Step" keep the board's status block in the command layer's pIceStatus and build
// the break-return context pBreakReturnCtx from it (BuildContextFromStatus).
#pragma once
#include <string>

#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

class COzmiInfo;
class CFlowControl;
class CIcInfo;
class COzDriver;

inline constexpr int IDD_ICE_TEST = 5147;
inline constexpr int IDC_ICETEST_STATUS = 5166;
inline constexpr int IDC_ICETEST_EEPROM_ADDR = 5085;
inline constexpr int IDC_ICETEST_EEPROM_LEN = 5086;
inline constexpr int IDC_ICETEST_CODE_ADDR = 5087;
inline constexpr int IDC_ICETEST_CODE_LEN = 5088;
inline constexpr int IDC_ICETEST_DATA = 5089;
inline constexpr int IDC_ICETEST_BP_ADDR = 5090;
inline constexpr int IDC_ICETEST_BP_DATA = 5091;
inline constexpr int IDC_ICETEST_INFOROM = 5174;
inline constexpr int IDC_ICETEST_INIT = 5163;
inline constexpr int IDC_ICETEST_STOP = 5167;
inline constexpr int IDC_ICETEST_ENTER_ICE = 5161;
inline constexpr int IDC_ICETEST_CHIP_RESET = 5164;
inline constexpr int IDC_ICETEST_SET_HWBREAK = 5165;
inline constexpr int IDC_ICETEST_READ_PC = 5169;
inline constexpr int IDC_ICETEST_STEP = 5171;
inline constexpr int IDC_ICETEST_RESET_NOBREAK = 5162;
inline constexpr int IDC_ICETEST_READ_EEPROM = 5168;
inline constexpr int IDC_ICETEST_WRITE_CODE = 5170;
inline constexpr int IDC_ICETEST_READ_CODE = 5173;
inline constexpr int IDC_ICETEST_SET_BP = 5176;
inline constexpr int IDC_ICETEST_RETRO_CODE = 5177;

// The break-return context from the board's status block: the bytes the monitor reports move to
// where break return expects them; byte 6 (the stack) and the rest stay.
void BuildContextFromStatus(BYTE* pContext, const BYTE* pStatus);

class CDlgIceTest : public platform::ui::Dialog {
public:
    CDlgIceTest();

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notify) override;
    void DoDataExchange(platform::ui::DataExchange& dx) override;

private:
    struct Command {
        int nId;
        void (CDlgIceTest::*pfnRun)();
    };
    static const Command kCommands[];

    void OnInit();
    void OnStop();
    void OnEnterIceMode();
    void OnChipReset();
    void OnSetHwBreak();
    void OnReadPc();
    void OnStep();
    void OnResetNoBreak();
    void OnReadEeprom();
    void OnWriteCode();
    void OnReadCode();
    void OnSetBreakpoint();
    void OnRetroCode();
    void OnInfoRom();

    // "NAME OK" or "NAME Failed".
    void Report(const char* pszName, BOOL bOk);
    void ShowPc();
    // An address and a length within the 64 KB code space; false (status set) when they are not.
    bool TakeRange(const std::string& address, const std::string& length, const char* pszWhat, WORD& wAddr,
                   UINT& unLen);
    // Prepares the board for a code transfer as the ID read does; false (and the status says so) when
    // the board refused it.
    bool PrepareCodeTransfer();

    COzmiInfo* m_pOzmiInfo = nullptr;
    CFlowControl* m_pFlowControl = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    COzDriver* m_pOzDriver = nullptr;

    std::string m_strStatus;
    std::string m_strEepromAddr = "0";
    std::string m_strEepromLen = "8";
    std::string m_strCodeAddr = "0";
    std::string m_strData;
    std::string m_strCodeLen = "1";
    int m_nInfoRom = 0;
    std::string m_strBpAddr = "0";
    std::string m_strBpData = "A5";
};
