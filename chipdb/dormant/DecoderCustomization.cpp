/*
 * ReadCustomizationByDecoder prepares the enciphered input and an empty output file in a work
 * folder, then starts the decoder. LoadDecodedCopy then polls the output until it loads as a
 * document and passes it to the chip's ReadCustomization. A scope guard deletes both files on
 * every return, including the early failures.
 */
#include "chipdb/dormant/DecoderCustomization.h"

#include <string>

#include "common/ScopeExit.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"
#include "platform/proc/StartProgram.h"

namespace {

// The decoder opens its copy by name: an empty one made here first keeps it private (0600) and makes
// sure that what is read was written after the decoder started.
bool MakeEmptyPrivateFile(const std::string& strPath)
{
    // The old file is removed first, so the open below creates the file anew instead of reusing a
    // leftover.
    platform::RemoveFile(strPath);
    platform::TextFile file;
    // Open and Close must both succeed, so the decoder is started only once its output file
    // exists.
    return file.OpenNoFollow(strPath, false) && file.Close();
}

BOOL LoadDecodedCopy(CIcInfo& chip, const std::string& strCopy)
{
    for (int nTry = 0; nTry < kDecoderTries; ++nTry) {
        platform::Sleep(kDecoderTryDelayMs);
        CXmlDocument doc;
        // Load returns 0 on success. An empty or partly written copy fails to load, so the loop
        // sleeps and tries again. The first try waits one delay.
        if (doc.Load(strCopy) == 0) {
            chip.ReadCustomization(doc);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

BOOL ReadCustomizationByDecoder(CIcInfo& chip)
{
    CChipSession* pSession = chip.GetSession();
    if (!pSession)
        return FALSE;
    CChipSession& session = *pSession;
    std::string strWork = session.GetTempFolder();
    if (strWork.empty())
        strWork = platform::ProcessTempFolder();
    if (strWork.empty()) {
        session.LogChipData("Decoder: no private work folder\n");
        return FALSE;
    }
    const std::string strFolder = session.GetDriverFolder();
    const std::string strFile = session.GetDriverName() + ".xml";
    const std::string strInput = platform::JoinPath(strWork, strFile);
    const std::string strCopy = platform::JoinPath(strWork, kDecodedCopy);
    // Registered before any file is made, so every failure return below also removes what was
    // copied.
    CScopeExit removeCopies([&] {
        platform::RemoveFile(strCopy);
        platform::RemoveFile(strInput);
    });

    // The copy below is asked to fail if the target exists, so a leftover input would otherwise
    // block it.
    platform::RemoveFile(strInput);
    if (!platform::CopyFileBytes(platform::JoinPath(strFolder, strFile), strInput, true) ||
        !MakeEmptyPrivateFile(strCopy)) {
        session.LogChipData(platform::Format("Decoder: %s could not be copied to the work folder\n", strFile.c_str()));
        return FALSE;
    }
    if (!platform::proc::StartProgram(platform::JoinPath(strFolder, kDecoderProgram), {"--f", strInput})) {
        session.LogChipData(platform::Format("Decoder: %s did not start\n", kDecoderProgram));
        return FALSE;
    }
    if (!LoadDecodedCopy(chip, strCopy)) {
        session.LogChipData(platform::Format("Decoder: no readable %s after %d tries\n", kDecodedCopy, kDecoderTries));
        return FALSE;
    }
    return TRUE;
}
