// The burn-file exports for programs outside the IDE, and the central object's side of the burn-file
// link: the project's names for the companion job and the job written at unload.
#include "core/entry/BurnExports.h"

#include <algorithm>
#include <cstring>

#include "chipdb/IcInfo.h"
#include "common/FileUtil.h"
#include "core/entry/RecordText.h"
#include "core/session/CHalvorinApp.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "core/session/Globals.h"
#include "core/session/ProjectPaths.h"
#include "ice/COzDriver.h"
#include "platform/Path.h"

namespace {

// What MakeOzmi and DownloadHex use, set by an InitOzmi whose set-up succeeded.
struct CompanionPointers {
    CBurnFileMaker* pBurnMaker = nullptr;
    CLogFile* pMainLog = nullptr;
    CIcInfo* pChipInfo = nullptr;
    CHexReader* pHexReader = nullptr;
    COzDriver* pOzDriver = nullptr;
    CFlashCtrl* pFlashCtrl = nullptr;
};
CompanionPointers s_Companion;

// The folder of the program that loaded the driver, with its trailing separator.
std::string CallerFolder() { return GetModuleFolder(true); }

// Steps 3 to 5 of every form: bind the central object, run the whole set-up, and hand out the
// companion pointers only when it succeeded.
int SetUpForCompanion()
{
    s_Companion = CompanionPointers();
    g_OzmiInfo.SetIceDriver(&DevOZ4710ICE);
    g_OzmiInfo.SetChipInfo(&_gIcInfo);
    g_OzmiInfo.SetHostCallbacks(DriverStateLink());
    g_OzmiInfo.SetModuleHandles(theApp.GetInstanceHandle(), _gDrvState.hDrvInstance);
    g_OzmiInfo.InitSession();
    if (g_OzmiInfo.m_bSetupFailed)
        return 0;
    s_Companion.pBurnMaker = &g_OzmiInfo.m_BurnFileMaker;
    s_Companion.pMainLog = &g_OzmiInfo.m_MainLog;
    s_Companion.pChipInfo = g_OzmiInfo.m_pChipInfo;
    s_Companion.pHexReader = &g_OzmiInfo.m_HexReader;
    s_Companion.pOzDriver = g_OzmiInfo.m_pOzDriver;
    s_Companion.pFlashCtrl = &g_OzmiInfo.m_FlashCtrl;
    return 1;
}

}  // namespace

CompanionJobPaths COzmiInfo::GetCompanionJobPaths()
{
    CompanionJobPaths paths;
    paths.strProjectFileName = gstrProjectFileName;
    paths.strProjectFolder = gstrProjectFolder;
    paths.strOutputName = gstrOutputName;
    paths.strOutFolderName = gstrOutFolderName;
    return paths;
}

void COzmiInfo::WriteCompanionJobAtUnload()
{
    if (m_Settings.bCompileWithMakeOzmi && m_bCompileWithMakeOzmi && m_bMakeMode)
        m_BurnFileMaker.WriteCompanionJob();
}

HX_EXPORT int InitOzmi(const InitOzmiBlock* pBlock)
{
    if (!pBlock)
        return 0;
    gstrDriverPath = CallerFolder() + kDriverFileName;
    gstrChipName = FieldText(pBlock->ChipName);
    gstrOutputBase = FieldText(pBlock->OutputBase);
    gstrProjectFolder = FieldText(pBlock->ProjectFolder);
    gstrProjectBase = GetFileTitleFromPath(FieldText(pBlock->ProjectFileName).c_str());
    gstrDriverName = FieldText(pBlock->DllName);
    gstrOutFolderName = FieldText(pBlock->OutFolderName);
    gstrOutputName = FieldText(pBlock->OutFileName);
    g_OzmiInfo.m_bMakeMode = pBlock->byMakeMode;
    return SetUpForCompanion();
}

int InitOzmi(char* pszChip, char* pszOutBase, char* pszProjectFolder, char* pszDriverName, bool bMakeMode)
{
    gstrDriverPath = CallerFolder() + kDriverFileName;
    gstrDriverName = PointerText(pszDriverName);
    gstrOutputBase = PointerText(pszOutBase);
    gstrProjectFolder = PointerText(pszProjectFolder);
    gstrChipName = PointerText(pszChip);
    g_OzmiInfo.m_bMakeMode = bMakeMode ? 1 : 0;
    return SetUpForCompanion();
}

int InitOzmi(char* pszChip)
{
    const std::string folder = CallerFolder();
    gstrDriverPath = folder + kDriverFileName;
    gstrChipName = PointerText(pszChip);
    gstrOutputBase = folder;
    gstrProjectFolder = folder;
    return SetUpForCompanion();
}

HX_EXPORT int MakeOzmi(char* pszOut)
{
    if (pszOut)
        *pszOut = '\0';
    if (!s_Companion.pBurnMaker || !g_OzmiInfo.IsSetUp())
        return 0;
    // A HEX file the load refused has had its box; the maker would only read it again and say the same.
    // Code in a page-lock window still makes a burn file.
    if (!s_Companion.pFlashCtrl->LoadHexForBurn(gstrOutputBase, false) &&
        s_Companion.pHexReader->GetResult() != CHexReader::eHexForbidden)
        return 0;
    CBurnFileMaker& maker = *s_Companion.pBurnMaker;
    const int result = maker.MakeBurnFile(s_Companion.pChipInfo, (gstrOutputBase + ".ozmi").c_str(),
                                          gstrOutputBase.c_str(), CBurnFileMaker::eMakeRangeBoxes);
    if (pszOut) {
        const std::size_t n = std::min(maker.m_strResult.size(), kMakeOzmiTextSize - 1);
        std::memcpy(pszOut, maker.m_strResult.data(), n);
        pszOut[n] = '\0';
    }
    return result == CBurnFileMaker::eBurnMade ? 1 : 0;
}

HX_EXPORT bool GetChipList(CSafeVector<std::string>* pList)
{
    const std::string path = CallerFolder() + "ChipInfo.xml";
    if (!pList || !s_Companion.pChipInfo || !platform::FileExists(path))
        return false;
    CXmlDocument doc;
    g_OzmiInfo.LoadEncipheredXml(path.c_str(), doc);
    CSafeVector<ChipListItem> chips;
    s_Companion.pChipInfo->ReadChipList(doc, chips);
    for (int i = 0; i < chips.GetSize(); ++i)
        pList->Add(chips.GetPointerAt(i)->strName);
    return true;
}

void ResetCompanionPointers() { s_Companion = CompanionPointers(); }
