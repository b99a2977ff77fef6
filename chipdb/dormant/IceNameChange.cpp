/*
 * Each item's Model is compared with every row's model name. Every matching row gets NewName
 * copied into szReplace and its flag set. The result counts row updates, so one item that matches
 * two rows adds two.
 */
#include "chipdb/dormant/IceNameChange.h"

#include <cstring>
#include <string>

#include "chipdb/ChipPaths.h"
#include "chipdb/ChipXml.h"
#include "platform/Format.h"

namespace {

// Room for the name without its terminating zero. A name of exactly this length still ends in a
// zero byte, because the field is cleared first.
constexpr int kMaxNewName = sizeof(ChipModelRow::szReplace) - 1;

std::string ModelOf(const ChipModelRow& row)
{
    // szModel may fill its field with no zero byte; strnlen keeps the read inside the field.
    return std::string(row.szModel, strnlen(row.szModel, sizeof row.szModel));
}

}  // namespace

int ReadIceNameChanges(CChipSession& session, CXmlDocument& doc, ChipModelRow* pRows, int nRows)
{
    if (!pRows || nRows <= 0)
        return 0;
    const int nItems = CountXmlNodes(doc, {"Customization", "ICENameChange", "Item"});
    int nChanged = 0;
    CXmlNode node;
    for (int i = 0; i < nItems; ++i) {
        ReadXmlNodeAt(doc, {"Customization", "ICENameChange", "Item"}, i, node);
        const std::string strModel = node.GetAttribute(kIceNameModelAttribute);
        const std::string strName = node.GetAttribute(kIceNameNewNameAttribute);
        if (strModel.empty())
            continue;
        if (!IsPlainChipName(strName) || strName.size() > static_cast<size_t>(kMaxNewName)) {
            session.LogChipData(platform::Format(
                "ICENameChange of %s to \"%s\" refused: not a plain file name of at most %d characters\n",
                strModel.c_str(), strName.c_str(), kMaxNewName));
            continue;
        }
        for (int r = 0; r < nRows; ++r) {
            ChipModelRow& row = pRows[r];
            if (ModelOf(row) != strModel)
                continue;
            // The field is cleared before the copy, so no tail of a longer earlier name remains
            // after a shorter one.
            std::memset(row.szReplace, 0, sizeof row.szReplace);
            std::memcpy(row.szReplace, strName.data(), strName.size());
            row.bFlag = 1;
            ++nChanged;
        }
    }
    return nChanged;
}
