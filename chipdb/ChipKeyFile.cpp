/*
 * Loads a chip description file as text-mode lines and finds bracket keys in it, turning the lines
 * after a key into a number, bytes, tokens or a short string. Open normalises the whole file once,
 * and ReadLine hands it out from one shared position. SeekKey rewinds that position and leaves it
 * after the key line, so each Find function starts a fresh search from the top and then walks on
 * with NextValue until the section ends.
 */
#include "chipdb/ChipKeyFile.h"

#include "platform/TextFile.h"

#include <cstring>

namespace {

// Value of a hexadecimal digit, or -1 when c is no digit or not below nBase: 'a' in base 16 gives
// 10, '9' in base 8 gives -1.
int DigitValue(char c, int nBase)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < nBase ? v : -1;
}

}  // namespace

BOOL CChipKeyFile::Open(const std::string& strPath)
{
    std::string raw;
    m_bOpen = FALSE;
    m_strText.clear();
    m_nPos = 0;
    if (!platform::ReadFileBytes(strPath, raw))
        return FALSE;
    m_strText.reserve(raw.size() + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == 0x1A)
            break;
        // Only a CR right before an LF is dropped; a lone CR stays in the text.
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        m_strText.push_back(c);
    }
    // An empty file still opens, with no text, and its first ReadLine returns FALSE.
    if (!m_strText.empty() && m_strText.back() != '\n')
        m_strText.push_back('\n');
    m_bOpen = TRUE;
    return TRUE;
}

BOOL CChipKeyFile::ReadLine(std::string& line, int nBufferSize)
{
    line.clear();
    if (!m_bOpen || m_nPos >= m_strText.size() || nBufferSize < 2)
        return FALSE;
    // One byte of the buffer is kept for a terminator, as with fgets: with 256, a 300-character
    // line plus LF comes as 255 characters, then 46 with the LF.
    const size_t nMax = static_cast<size_t>(nBufferSize - 1);
    size_t nEnd = m_strText.find('\n', m_nPos);
    nEnd = (nEnd == std::string::npos) ? m_strText.size() : nEnd + 1;
    const size_t n = std::min(nEnd - m_nPos, nMax);
    line.assign(m_strText, m_nPos, n);
    m_nPos += n;
    return TRUE;
}

BOOL CChipKeyFile::SeekKey(const char* pszKey, int nBufferSize)
{
    Rewind();
    std::string line;
    // The key may sit anywhere in a line, but one split across two pieces of an over-long line is
    // not found.
    while (ReadLine(line, nBufferSize)) {
        if (line.find(pszKey) != std::string::npos)
            return TRUE;
    }
    return FALSE;
}

BOOL CChipKeyFile::NextValue(std::string& line, int nBufferSize, BOOL bCutEnd, BOOL bDotEnds)
{
    while (ReadLine(line, nBufferSize)) {
        // ReadLine never yields an empty line, so line[0] exists; the section-end tests come
        // before the comment and length tests.
        if (line[0] == '[' && line.find(']') != std::string::npos)
            return FALSE;
        if (bDotEnds && line[0] == '.')
            return FALSE;
        // The length counts the LF while it is still there: "5\n" is skipped, "05\n" is kept.
        if (line[0] == ';' || line[0] == '*' || line.size() < 3)
            continue;
        if (bCutEnd && line.back() == '\n')
            line.pop_back();
        return TRUE;
    }
    return FALSE;
}

DWORD ParseLeadingNumber(const char* pText, int nBase)
{
    const char* p = pText;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (nBase == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    unsigned long long v = 0;
    // The value saturates at 0xFFFFFFFF, which also keeps the next multiply within 64 bits; "0x1F"
    // in base 10 stops at 'x' and gives 0.
    for (int d; (d = DigitValue(*p, nBase)) >= 0; ++p) {
        v = v * static_cast<unsigned>(nBase) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull)
            v = 0xFFFFFFFFull;
    }
    return static_cast<DWORD>(v);
}

int ParseLeadingInt(const char* pText)
{
    const char* p = pText;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = (*p++ == '-');
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Capping at 2^31 lets "-2147483648" reach INT_MIN, while the positive cap below turns any
        // larger value into 2147483647.
        if (v > 0x80000000LL)
            v = 0x80000000LL;
    }
    v = bNegative ? -v : v;
    if (v > 0x7FFFFFFFLL)
        v = 0x7FFFFFFFLL;
    return static_cast<int>(v);
}

std::vector<std::string> SplitTokens(const std::string& text, const char* pszSeparators)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const size_t nStart = text.find_first_not_of(pszSeparators, i);
        if (nStart == std::string::npos)
            break;
        size_t nEnd = text.find_first_of(pszSeparators, nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        tokens.push_back(text.substr(nStart, nEnd - nStart));
        i = nEnd;
    }
    return tokens;
}

int FindKeyNumber(CChipKeyFile* pFile, const char* pszKey, DWORD* pValue, int nBase)
{
    if (!pFile || !pszKey || !pValue)
        return 0;
    if (!pFile->SeekKey(pszKey))
        return 1;
    std::string line;
    // Each value line overwrites the result, so the last one wins; with no value lines pValue is
    // left unchanged.
    while (pFile->NextValue(line))
        *pValue = ParseLeadingNumber(line.c_str(), nBase);
    return 1;
}

int FindKeyBytes(CChipKeyFile* pFile, const char* pszKey, BYTE* pBytes, int nMax)
{
    if (!pFile || !pszKey || !pBytes)
        return 0;
    if (!pFile->SeekKey(pszKey))
        return 1;
    std::string line;
    while (pFile->NextValue(line)) {
        const std::vector<std::string> tokens = SplitTokens(line, " \n");
        // Every line writes from byte 0 again, so later lines overwrite earlier bytes; tokens past
        // nMax are ignored and each byte keeps only the low 8 bits, "1FF" giving 0xFF.
        for (size_t i = 0; i < tokens.size() && static_cast<int>(i) < nMax; ++i)
            pBytes[i] = static_cast<BYTE>(ParseLeadingNumber(tokens[i].c_str(), 16));
    }
    return 1;
}

int FindKeyTokens(CChipKeyFile* pFile, const char* pszKey, DWORD* pValue, int nBase)
{
    if (!pFile || !pszKey || !pValue)
        return 0;
    if (!pFile->SeekKey(pszKey))
        return 1;
    std::string line;
    while (pFile->NextValue(line)) {
        // Only the last token of the last value line survives.
        for (const std::string& token : SplitTokens(line, " \n"))
            *pValue = ParseLeadingNumber(token.c_str(), nBase);
    }
    return 1;
}

int FindKeyString(CChipKeyFile* pFile, const char* pszKey, char* pszText64)
{
    if (!pFile || !pszKey || !pszText64)
        return 0;
    if (!pFile->SeekKey(pszKey))
        return 1;
    std::string line;
    // The line end is kept for the length test, so at most 62 characters plus the terminator reach
    // the 64-byte buffer.
    while (pFile->NextValue(line, CChipKeyFile::kLineBuffer, FALSE)) {
        if (line.size() > 63)
            continue;
        if (line.back() == '\n')
            line.pop_back();
        std::memcpy(pszText64, line.c_str(), line.size() + 1);
    }
    return 1;
}

BOOL FindKeyLine(CChipKeyFile* pFile, const char* pszKey, std::vector<std::string>& tokens)
{
    tokens.clear();
    if (!pFile || !pszKey || !pFile->SeekKey(pszKey))
        return FALSE;
    std::string line;
    // The section rules do not apply here: the next line is taken even when it is a comment or the
    // next key, and TRUE comes back with empty tokens when there is no next line.
    if (pFile->ReadLine(line)) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        // Only blanks split here; a tab stays inside a token.
        tokens = SplitTokens(line, " ");
    }
    return TRUE;
}
