// CMessageTable: user texts by key in three languages, loaded from the message-text file (the driver's
// "<driver name>.ozt"; XML: <any><Message><Key><Language Enable= Value=><Item Index= Value=>
// <FontSize>n</FontSize></Item>...).
//
// Language index: 0 traditional Chinese, 1 simplified Chinese, 2 English. PickSystemLanguage() sets it
// from the system language (1028 -> 0, 2052 -> 1, anything else -> 2); tests set it through
// platform::SetLanguageOverride.
//
// GetMessageText(key, text): true and the text for the chosen language (possibly empty) when the key is
// in the table; false with `text` untouched otherwise, so callers preset a fixed English text or test
// the result. Many texts are printf formats with the placeholders their caller fills: format them with
// platform::FormatChecked(text, fixedEnglishFormat, args...), never with a raw printf.
//
// LoadMessageTable(path) replaces the whole table; false, the table unchanged, when the file does not
// load as XML.
#pragma once
#include <map>
#include <string>

#include "common/SafeVector.h"

struct MessageText {
    int fontSize = 12;
    std::string text;
};

struct MessageEntry {
    bool enable = false;
    int value = 2;
    MessageText item[3];
};

class CMessageTable {
public:
    enum { kTraditionalChinese = 0, kSimplifiedChinese = 1, kEnglish = 2 };

    CMessageTable() = default;
    ~CMessageTable();

    void PickSystemLanguage();
    bool LoadMessageTable(const std::string& path);
    bool GetMessageText(const std::string& key, std::string& text) const;

    int GetLanguage() const { return m_nLanguage; }
    // The whole entry (enable, value, font sizes) of a key; null when the key is absent.
    const MessageEntry* GetEntry(const std::string& key) const;

private:
    int m_nLanguage = 0;
    CSafeVector<MessageEntry> m_Entries;
    std::map<std::string, int> m_KeyMap;
};
