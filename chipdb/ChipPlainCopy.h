// Plain copies of enciphered chip data. A copy lives in the set-up's private work folder (or, before
// set-up made one, the process's private temporary folder) under an unpredictable name, and is removed
// when its CChipPlainCopy ends, on every path.
//
//   DecipherChipFile(session, path, copy)   the decipher step into a new copy, tried twice
//   LoadDecipheredXml(session, path, doc)   the same, then the copy loaded as XML and removed
#pragma once
#include "chipdb/ChipSession.h"
#include "common/XmlDocument.h"

#include <string>

class CChipPlainCopy {
public:
    CChipPlainCopy() = default;
    ~CChipPlainCopy() { Remove(); }
    CChipPlainCopy(const CChipPlainCopy&) = delete;
    CChipPlainCopy& operator=(const CChipPlainCopy&) = delete;

    // Creates a new empty private file for the copy; FALSE when none can be made.
    BOOL Create(const CChipSession& session);
    void Remove();
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

// The pass phrase setting of the session's driver.
std::string GetSessionPassPhrase(const CChipSession& session);

BOOL DecipherChipFile(const CChipSession& session, const std::string& strPath, CChipPlainCopy& copy);
BOOL LoadDecipheredXml(const CChipSession& session, const std::string& strPath, CXmlDocument& doc);
