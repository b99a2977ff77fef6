/*
 * At static initialization, puts RunQtpFormDialog into the core's dialog links, then runs the QTP
 * dialog modally with the values the opener passes.
 */
#include "qtp/QtpForm.h"

#include "core/session/DialogLinks.h"
#include "qtp/DlgQTP.h"

namespace {

const bool s_bLinked = [] {
    InstallQtpFormLink();
    return true;
}();

}  // namespace

void InstallQtpFormLink() { g_DialogLinks.pfnRunQtpFormDialog = &RunQtpFormDialog; }

int RunQtpFormDialog(COzmiInfo* pOzmiInfo, const std::string& strChip, const std::string& strFncFile,
                     const BYTE* pIceOptionBytes, int nOptionSize)
{
    // Without the central object no dialog is built, and the call reports IDCANCEL.
    if (!pOzmiInfo)
        return IDCANCEL;
    CDlgQTP dlg(pOzmiInfo);
    dlg.m_strChip = strChip;
    dlg.m_strFncFile = strFncFile;
    if (pIceOptionBytes && nOptionSize > 0)
        dlg.m_IceOptionBytes.assign(pIceOptionBytes, pIceOptionBytes + nOptionSize);
    // A zero byte always follows the copied option bytes, so the vector is never empty, even when
    // none are passed.
    dlg.m_IceOptionBytes.push_back(0);
    return dlg.DoModal();
}
