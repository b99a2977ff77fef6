// Chip description files (<driver folder>/lib/Option/<chip>.ozd): one XML document that also carries
// bracket-key sections (ChipKeyFile.h). When the session's custom-name switch is on, the files are
// stored enciphered and read through a plain copy that is removed on every path.
//
//   LoadChipDescription(chip, path)   1 after a complete read, 0 on failure: an empty path, a failed
//       decipher step, XML that does not load, a file that cannot be opened, no [MENU] key line, or a
//       code or XDATA address beyond the 64 KB spaces (an information block beyond 128 bytes).
//       The caller reports the failure ("File error,please check the following files:\n" at set-up).
//   FindKeyStringInFile(session, path, key, text)   one string key of a file given by name: read from
//       a deciphered copy, or from the file itself when it does not decipher; FALSE, text unchanged,
//       when the file cannot be read.
//   ReadApNote(note, doc)             the APNote element; Enable 0 when there is none.
#pragma once
#include "chipdb/IcInfo.h"

#include <string>

int LoadChipDescription(CIcInfo& chip, const std::string& strPath);
BOOL FindKeyStringInFile(const CChipSession& session, const std::string& strPath, const char* pszKey, char* pszText64);
void ReadApNote(ApNoteItem& note, CXmlDocument& doc);
