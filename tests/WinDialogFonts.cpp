// The drawn dialogs' tests measure text in the fonts a Windows user has: Wine's Tahoma for
// "MS Sans Serif", Liberation Sans for Arial, WenQuanYi Micro Hei for the Chinese glyphs (the fonts of
// scripts/wine-run's prefixes). Without them Wine draws every face in one wider font and the layout
// checks fail for that alone, so the program checks them first and names what brings a missing one.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>

namespace {

bool HasFace(const wchar_t* pszFace)
{
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(lf.lfFaceName, pszFace, LF_FACESIZE);
    bool bFound = false;
    const HDC hDC = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(
        hDC, &lf,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM lParam) -> int {
            *reinterpret_cast<bool*>(lParam) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&bFound), 0);
    ::ReleaseDC(nullptr, hDC);
    return bFound;
}

// The width of a sample line in `pszFace` at a dialog's size: two faces that draw it alike are one.
int SampleWidth(const wchar_t* pszFace)
{
    const HFONT hFont =
        ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, pszFace);
    const HDC hDC = ::GetDC(nullptr);
    const HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    static const wchar_t kSample[] = L"Burn protection needed: ATK Disable only for K3916D";
    SIZE size{};
    ::GetTextExtentPoint32W(hDC, kSample, static_cast<int>(std::size(kSample) - 1), &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    ::DeleteObject(hFont);
    return size.cx;
}

class CDialogFontsCheck : public ::testing::Environment {
public:
    void SetUp() override
    {
        struct Font {
            const wchar_t* pszFace;
            const char* pszName;
            const char* pszPackage;
        };
        static const Font kFonts[] = {{L"Tahoma", "Tahoma", "fonts-wine"},
                                      {L"Liberation Sans", "Liberation Sans", "fonts-liberation"},
                                      {L"WenQuanYi Micro Hei", "WenQuanYi Micro Hei", "fonts-wqy-microhei"}};
        std::string missing;
        for (const Font& font : kFonts)
            if (!HasFace(font.pszFace))
                missing += std::string(missing.empty() ? "" : ", ") + font.pszName + " (Debian package " +
                    font.pszPackage + ")";
        if (!missing.empty())
            FAIL() << "the dialogs' fonts are missing: " << missing << "; scripts/setup installs them";
        if (SampleWidth(L"MS Sans Serif") != SampleWidth(L"Tahoma") ||
            SampleWidth(L"Arial") != SampleWidth(L"Liberation Sans"))
            FAIL() << "this Wine prefix draws \"MS Sans Serif\" and Arial in other faces than Tahoma and Liberation "
                      "Sans: run the program with scripts/wine-run, whose prefixes substitute them";
    }
};

[[maybe_unused]] ::testing::Environment* const g_pDialogFonts =
    ::testing::AddGlobalTestEnvironment(new CDialogFontsCheck);

}  // namespace
