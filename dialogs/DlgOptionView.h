// CDlgOptionView ("Smart Option"): one drop-down list per option menu of the selected chip, made at
// run time (control id 1280 + menu), with the current choices selected. Rules matched by the menu and
// choice texts of the chip data keep dependent options consistent while the user chooses; OK turns
// the choices into the working option bytes (SYSCFG, with the chip's masks) after the rules that
// refuse or correct forbidden combinations.
//
// The choices reach the chip (SYSCFG, FIRST) and the central object (m_SysCfg, m_OptionBytes) only
// when OK is accepted: a refused OK or Cancel leaves all four as they were.
#pragma once
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/ui/Dialog.h"

class COzmiInfo;
class CIcInfo;

inline constexpr int IDD_OPTION_VIEW = 5110;
inline constexpr int IDC_OPTION_COMBO_FIRST = 1280;

class CDlgOptionView : public platform::ui::Dialog {
public:
    CDlgOptionView();

    bool BuildOptionControls(HWND hParent);
    void PaintOptionLabels(platform::ui::PaintContext& dc);
    void ApplyChoiceRules();
    // 1 when the choices were accepted and stored, 0 when refused.
    WORD ValidateOptions(BYTE* pOptionBytes, const BYTE* pOrMask);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id, int notify) override;
    void OnPaint(platform::ui::PaintContext& dc) override { PaintOptionLabels(dc); }

private:
    struct Row {
        int nLabelX = 0, nLabelY = 0, nLabelW = 0, nLabelH = 0;
        bool bCombo = false;
        RECT rcCombo{};
    };
    // Enable (or disable) the lists of every menu whose title holds the text; select when nSel >= 0.
    struct Target {
        bool bSet = false;
        std::string strText;
        bool bEnable = true;
        int nSel = -1;
    };
    void ApplyTarget(const Target& target);
    bool IsChip(DWORD dwFamily) const;
    std::string SelectedText(int row) const;
    void Box(const std::string& text);

    COzmiInfo* m_pOzmiInfo = nullptr;
    CIcInfo* m_pChipInfo = nullptr;
    std::vector<Row> m_Rows;
};
