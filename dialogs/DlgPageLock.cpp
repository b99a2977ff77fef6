/*
 * Builds the two-box page and seeds both checks from the central object's page-lock flags. On
 * either click it turns the clicked mode on and the other off, redraws the boxes, and writes both
 * keys to the function-enable section. A failure is reported once per click.
 */
#include "dialogs/DlgPageLock.h"

#include "common/IniFile.h"
#include "core/session/COzmiInfo.h"
#include "core/session/ProjectOptionFile.h"
#include "dialogs/DialogSupport.h"

using namespace platform::ui;

namespace {

DialogTemplate PageLockTemplate()
{
    DialogTemplate t{IDD_PAGE_LOCK, "", 234, 176, "System", 10, {}, false};
    t.controls = {
        {IDC_PAGELOCK_END4K, ControlType::CheckBox, "End 4K Mode", true, true, true, false, 18, 7, 59, 10},
        {IDC_PAGELOCK_12K, ControlType::CheckBox, "12K Mode", true, true, true, false, 18, 22, 49, 10},
    };
    return t;
}

}  // namespace

CDlgPageLock::CDlgPageLock() : Dialog(PageLockTemplate()) { }

bool CDlgPageLock::OnInitDialog()
{
    m_strOptionFile = ProjectOptionFilePath();
    m_pOzmiInfo = &OzmiInfoOf(*this);
    m_pChipInfo = m_pOzmiInfo->m_pChipInfo;
    // The boxes start from the central object's flags, not from the file.
    m_n12KCheck = m_pOzmiInfo->m_bPageLock12K;
    m_nEnd4KCheck = m_pOzmiInfo->m_bPageLockEnd4K;
    UpdateData(false);
    return true;
}

void CDlgPageLock::DoDataExchange(DataExchange& dx)
{
    dx.Check(IDC_PAGELOCK_12K, m_n12KCheck);
    dx.Check(IDC_PAGELOCK_END4K, m_nEnd4KCheck);
}

bool CDlgPageLock::OnCommand(int id, int notify)
{
    if (notify == BN_CLICKED && id == IDC_PAGELOCK_END4K) {
        OnEnd4K();
        return true;
    }
    if (notify == BN_CLICKED && id == IDC_PAGELOCK_12K) {
        On12K();
        return true;
    }
    return Dialog::OnCommand(id, notify);
}

void CDlgPageLock::OnEnd4K()
{
    UpdateData(true);
    m_nEnd4KCheck = 1;
    m_pOzmiInfo->m_bPageLockEnd4K = 1;
    m_n12KCheck = 0;
    m_pOzmiInfo->m_bPageLock12K = 0;
    UpdateData(false);
    // End-4K click: the End-4K key gets 1 and the 12K key gets !0, that is 1.
    bool bSaved = WriteKey(kKeyPageLockEnd4K, m_pOzmiInfo->m_bPageLockEnd4K);
    // The new write sits left of &&, so it runs even when the first one failed, and bSaved ends up
    // as the AND of both results.
    bSaved = WriteKey(kKeyPageLock12K, !m_pOzmiInfo->m_bPageLock12K) && bSaved;
    if (!bSaved)
        ShowSettingNotSaved(*m_pOzmiInfo, m_strOptionFile);
}

void CDlgPageLock::On12K()
{
    UpdateData(true);
    m_n12KCheck = 1;
    m_nEnd4KCheck = 0;
    m_pOzmiInfo->m_bPageLockEnd4K = 0;
    m_pOzmiInfo->m_bPageLock12K = 1;
    UpdateData(false);
    // 12K click: the 12K key gets !1, that is 0, and the End-4K key gets 0.
    bool bSaved = WriteKey(kKeyPageLock12K, !m_pOzmiInfo->m_bPageLock12K);
    bSaved = WriteKey(kKeyPageLockEnd4K, m_pOzmiInfo->m_bPageLockEnd4K) && bSaved;
    if (!bSaved)
        ShowSettingNotSaved(*m_pOzmiInfo, m_strOptionFile);
}

bool CDlgPageLock::WriteKey(const char* key, int value)
{
    // The value is written as decimal text, and a nonzero BOOL from SetIniValue counts as saved.
    return SetIniValue(m_strOptionFile.c_str(), kSectionFunctionEnable, key, std::to_string(value).c_str()) != FALSE;
}
