#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

void DataExchange::Text(int id, std::string& value)
{
    if (bSave)
        value = m_Dlg.GetDlgItemText(id);
    else
        m_Dlg.SetDlgItemText(id, value);
}

void DataExchange::Text(int id, int& value)
{
    if (!bSave) {
        m_Dlg.SetDlgItemText(id, std::to_string(value));
        return;
    }
    const std::string text = m_Dlg.GetDlgItemText(id);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) {
        m_bFailed = true;
        return;
    }
    value = static_cast<int>(v);
}

void DataExchange::Check(int id, int& value)
{
    if (bSave)
        value = m_Dlg.IsDlgButtonChecked(id);
    else
        m_Dlg.CheckDlgButton(id, value);
}

void DataExchange::ListIndex(int id, int& value)
{
    if (bSave)
        value = m_Dlg.GetCurSel(id);
    else
        m_Dlg.SetCurSel(id, value);
}

Dialog::Dialog(DialogTemplate tmpl) : m_Template(std::move(tmpl))
{
    for (const auto& c : m_Template.controls) {
        Control control;
        control.tmpl = c;
        m_Controls[c.nId] = control;
        m_Order.push_back(c.nId);
    }
}

Dialog::Control* Dialog::Find(int id)
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

const Dialog::Control* Dialog::Find(int id) const
{
    auto it = m_Controls.find(id);
    return it == m_Controls.end() ? nullptr : &it->second;
}

Dialog::Control* Dialog::Reachable(int id)
{
    Control* c = Find(id);
    return c && m_bOpen && c->tmpl.bEnabled && c->tmpl.bVisible ? c : nullptr;
}

void Dialog::Open(HWND hParent)
{
    m_hParent = hParent;
    m_bOpen = true;
    m_nResult = 0;
    JournalLine("dialog " + std::to_string(m_Template.nId) + " open \"" + m_Template.strTitle + "\"");
    OnInitDialog();
}

int Dialog::DoModal(HWND hParent)
{
    Open(hParent);
    ScriptStep step;
    while (m_bOpen) {
        if (!TakeDialogStep(step)) {
            Close();
            if (m_bOpen) EndDialog(IDCANCEL);  // a dialog that refuses to close cannot outlive its script
            break;
        }
        if (!Perform(step)) JournalLine("dialog " + std::to_string(m_Template.nId) + " refused a step");
    }
    m_Timers.clear();
    return m_nResult;
}

bool Dialog::Create(HWND hParent)
{
    if (m_bOpen) return false;
    Open(hParent);
    return m_bOpen;
}

void Dialog::DestroyWindow()
{
    if (!m_bOpen) return;
    m_bOpen = false;
    m_Timers.clear();
    JournalLine("dialog " + std::to_string(m_Template.nId) + " end " + std::to_string(m_nResult));
}

void Dialog::EndDialog(int result)
{
    m_nResult = result;
    DestroyWindow();
}

bool Dialog::Perform(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Click: return Click(step.nId);
    case ScriptStep::Kind::Select: return Select(step.nId, step.nValue);
    case ScriptStep::Kind::Type: return Type(step.nId, step.strText);
    case ScriptStep::Kind::Ok: return Click(IDOK);
    case ScriptStep::Kind::Cancel:
        if (!m_bOpen) return false;
        // Escape reaches IDCANCEL even without a Cancel button, but not a disabled one.
        if (const Control* c = Find(IDCANCEL); c && !(c->tmpl.bEnabled && c->tmpl.bVisible)) return false;
        Notify(IDCANCEL, BN_CLICKED);
        return true;
    case ScriptStep::Kind::Close:
        if (!m_bOpen) return false;
        Close();
        return true;
    case ScriptStep::Kind::Wait:
        Wait(static_cast<unsigned>(step.nValue));
        return true;
    case ScriptStep::Kind::Box: return false;
    }
    return false;
}

bool Dialog::Click(int id)
{
    Control* c = Reachable(id);
    if (!c) return false;
    switch (c->tmpl.type) {
    case ControlType::CheckBox:
        if (c->tmpl.bAuto) c->nCheck = c->nCheck == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case ControlType::RadioButton:
        if (c->tmpl.bAuto) {
            // The group runs from the radio that starts it to the next one that starts another.
            auto pos = std::find(m_Order.begin(), m_Order.end(), id);
            auto first = pos;
            while (first != m_Order.begin() && !Find(*first)->tmpl.bGroup) --first;
            for (auto it = first; it != m_Order.end(); ++it) {
                Control* r = Find(*it);
                if (it != first && r->tmpl.bGroup) break;
                if (r->tmpl.type == ControlType::RadioButton) r->nCheck = BST_UNCHECKED;
            }
            c->nCheck = BST_CHECKED;
        }
        break;
    case ControlType::PushButton:
    case ControlType::DefPushButton:
        break;
    default:
        return false;
    }
    Notify(id, BN_CLICKED);
    return true;
}

bool Dialog::Select(int id, int row)
{
    Control* c = Reachable(id);
    if (!c || (c->tmpl.type != ControlType::ListBox && c->tmpl.type != ControlType::ComboBox)) return false;
    if (row < 0 || row >= static_cast<int>(c->rows.size())) return false;
    c->nCurSel = row;
    if (c->tmpl.type == ControlType::ComboBox) c->tmpl.strText = c->rows[row];
    Notify(id, c->tmpl.type == ControlType::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE);
    return true;
}

bool Dialog::Type(int id, const std::string& text)
{
    Control* c = Reachable(id);
    if (!c || (c->tmpl.type != ControlType::Edit && c->tmpl.type != ControlType::ComboBox)) return false;
    c->tmpl.strText = text;
    Notify(id, EN_CHANGE);
    return true;
}

void Dialog::Close()
{
    if (m_bOpen) OnClose();
}

void Dialog::Wait(unsigned ms)
{
    const unsigned long long end = m_ullNowMs + ms;
    while (m_bOpen) {
        auto next = m_Timers.end();
        for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it)
            if (it->second.ullDue <= end && (next == m_Timers.end() || it->second.ullDue < next->second.ullDue))
                next = it;
        if (next == m_Timers.end()) break;
        m_ullNowMs = next->second.ullDue;
        const unsigned id = next->first;
        next->second.ullDue += std::max(1u, next->second.nPeriod);
        OnTimer(id);
    }
    m_ullNowMs = end;
}

void Dialog::Notify(int id, int notify)
{
    if (m_bOpen) OnCommand(id, notify);
}

bool Dialog::OnCommand(int id, int notify)
{
    if (notify != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::OnOK()
{
    if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::EnableWindow(int id, bool enable)
{
    if (Control* c = Find(id)) c->tmpl.bEnabled = enable;
}

bool Dialog::IsWindowEnabled(int id) const
{
    const Control* c = Find(id);
    return c && c->tmpl.bEnabled;
}

void Dialog::ShowWindow(int id, bool show)
{
    if (Control* c = Find(id)) c->tmpl.bVisible = show;
}

bool Dialog::IsWindowVisible(int id) const
{
    const Control* c = Find(id);
    return c && c->tmpl.bVisible;
}

void Dialog::CheckDlgButton(int id, int check)
{
    if (Control* c = Find(id)) c->nCheck = check;
}

int Dialog::IsDlgButtonChecked(int id) const
{
    const Control* c = Find(id);
    return c ? c->nCheck : BST_UNCHECKED;
}

void Dialog::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

void Dialog::SetDlgItemText(int id, const std::string& text)
{
    Control* c = Find(id);
    if (!c) return;
    c->tmpl.strText = text;
    if (c->tmpl.type == ControlType::Edit) Notify(id, EN_CHANGE);
}

std::string Dialog::GetDlgItemText(int id) const
{
    const Control* c = Find(id);
    return c ? c->tmpl.strText : std::string();
}

int Dialog::AddString(int id, const std::string& text)
{
    Control* c = Find(id);
    if (!c) return LB_ERR;
    c->rows.push_back(text);
    return static_cast<int>(c->rows.size() - 1);
}

void Dialog::ResetContent(int id)
{
    if (Control* c = Find(id)) {
        c->rows.clear();
        c->nCurSel = LB_ERR;
    }
}

int Dialog::GetCount(int id) const
{
    const Control* c = Find(id);
    return c ? static_cast<int>(c->rows.size()) : LB_ERR;
}

int Dialog::SetCurSel(int id, int row)
{
    Control* c = Find(id);
    if (!c) return LB_ERR;
    if (row < 0 || row >= static_cast<int>(c->rows.size())) {
        c->nCurSel = LB_ERR;
        return LB_ERR;
    }
    c->nCurSel = row;
    if (c->tmpl.type == ControlType::ComboBox) c->tmpl.strText = c->rows[row];
    return row;
}

int Dialog::GetCurSel(int id) const
{
    const Control* c = Find(id);
    return c ? c->nCurSel : LB_ERR;
}

std::string Dialog::GetLBText(int id, int row) const
{
    const Control* c = Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return {};
    return c->rows[row];
}

unsigned Dialog::SetTimer(unsigned id, unsigned ms)
{
    if (!m_bOpen) return 0;
    m_Timers[id] = Timer{ms, m_ullNowMs + std::max(1u, ms)};
    return id;
}

bool Dialog::KillTimer(unsigned id) { return m_Timers.erase(id) != 0; }

bool Dialog::UpdateData(bool save)
{
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

}  // namespace platform::ui
