// CCallMivoDllApp: the companion program CallMivoDll. It lives in a job folder the driver wrote, does its
// whole job in InitInstance and ends: it reads the job file "CallMivoDll.xml" beside it, makes sure the
// chip files are in its own folder (fetching them from the driver folder the job names, asking for that
// folder when it is gone), sets the driver copy beside it up through InitOzmi, makes the burn file with
// MakeOzmi and shows the result text.
//
// Job values are checked before they become paths: the chip, driver and output names must be plain
// names, the output folder a relative folder that stays below the project folder, and every value must
// fit its field of the InitOzmi block; a job that fails shows a box and makes nothing.
#pragma once
#include <string>

#include "common/BurnExportRecords.h"
#include "common/MessageTable.h"
#include "platform/WinTypes.h"

// The two exports the program calls (DriverLibrary.h binds them to the driver beside the program).
class IDriverExports {
public:
    virtual ~IDriverExports() = default;
    virtual int InitOzmi(const InitOzmiBlock* pBlock) = 0;
    virtual int MakeOzmi(char* pszText) = 0;
};

class CCallMivoDllApp {
public:
    explicit CCallMivoDllApp(IDriverExports& driver);

    // The whole program; always FALSE (no message loop follows).
    BOOL InitInstance();
    // True when the last InitInstance made the burn file.
    bool BurnFileMade() const { return m_bMade; }
    // The burn file the last InitInstance made ("" when it made none).
    const std::string& BurnFilePath() const { return m_strBurnFile; }

    CMessageTable m_MessageTable;
    // The program's folder, with a trailing separator (tests point it elsewhere).
    std::string m_strExeFolder;

    // The job file's values.
    std::string m_strProjectFileName;
    std::string m_strChipName;
    std::string m_strDllName;
    std::string m_strOutFileName;
    std::string m_strOutFolderName;
    std::string m_strDllFolderPath;
    // The result text as the result window shows it (line ends "\r\n").
    std::string m_strShownText;

private:
    void ReadJobFile(const std::string& path);
    bool CheckJobValues(const std::string& jobPath, const std::string& outputBase, const std::string& projectFolder);
    bool FetchChipFiles(const std::string& ownChip);
    // The question for the driver folder: why it is asked, and where the job file was looked for.
    std::string FolderQuestion() const;
    void MakeBurnFile(const std::string& outputBase, const std::string& projectFolder);
    std::string Text(const char* key) const;
    void Box(const std::string& text) const;

    IDriverExports& m_Driver;
    bool m_bMade = false;
    std::string m_strBurnFile;
};
