/*
 * Deciphers chip data into a private temporary file and removes that file again.
 */
#include "chipdb/ChipPlainCopy.h"

#include "chipdb/ChipCipher.h"
#include "chipdb/ChipPassPhrase.h"
#include "common/FileUtil.h"
#include "platform/TempFolder.h"
#include "platform/TextFile.h"

BOOL CChipPlainCopy::Create(const CChipSession& session)
{
    // Any earlier file of this object is deleted first, so one object holds at most one file.
    Remove();
    const std::string strFolder = session.GetTempFolder();
    if (!strFolder.empty())
        return platform::MakeTempFileIn(strFolder, "chip", m_strPath) ? TRUE : FALSE;
    // Before set-up has made a work folder, the process's temporary folder is used.
    return MakeTempFileName(m_strPath);
}

void CChipPlainCopy::Remove()
{
    if (!m_strPath.empty())
        platform::RemoveFile(m_strPath);
    m_strPath.clear();
}

std::string GetSessionPassPhrase(const CChipSession& session)
{
    return GetChipPassPhrase(session.GetDriverFolder(), session.GetDriverName());
}

BOOL DecipherChipFile(const CChipSession& session, const std::string& strPath, CChipPlainCopy& copy)
{
    if (!copy.Create(session))
        return FALSE;
    const std::string strPhrase = GetSessionPassPhrase(session);
    // The decipher step is tried twice into the same copy.
    for (int nTry = 0; nTry < 2; ++nTry) {
        int nKind = 0;
        if (DecipherFileTo(strPhrase, &nKind, strPath, copy.Path()) == CHIPCIPHER_OK)
            return TRUE;
    }
    // After both tries fail, the empty copy is deleted before returning FALSE.
    copy.Remove();
    return FALSE;
}

BOOL LoadDecipheredXml(const CChipSession& session, const std::string& strPath, CXmlDocument& doc)
{
    CChipPlainCopy copy;
    // The plain copy is deleted when the local object ends, after the load has finished.
    return DecipherChipFile(session, strPath, copy) && doc.Load(copy.Path()) == 0;
}
