// FileDialog.h names the OFN_ flags itself; <commdlg.h> comes after it so that its macros do not
// rename those constants.
#include "platform/ui/SystemFileDialogs.h"

#include "platform/WinTypes.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "platform/runtime/ComApartment.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/UiScript.h"

namespace platform::ui::detail {

namespace {

// Long paths fit; the system never writes past nMaxFile.
constexpr size_t kFileBufferChars = 32768;

HWND OwnerOrNone(HWND hWnd) { return hWnd && ::IsWindow(hWnd) ? hWnd : nullptr; }

// "desc|pattern|...||" as the system wants it: each part ended by a NUL, the list by another.
std::wstring SystemFilter(const std::string& filter)
{
    std::wstring wide = platform::win::Widen(filter);
    for (wchar_t& ch : wide)
        if (ch == L'|')
            ch = L'\0';
    if (!wide.empty() && wide.back() != L'\0')
        wide.push_back(L'\0');
    return wide;
}

bool RunFileDialog(OPENFILENAMEW& ofn, bool bOpen)
{
    return (bOpen ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn)) != FALSE;
}

struct ItemListFree {
    void operator()(ITEMIDLIST* pidl) const { ::CoTaskMemFree(pidl); }
};

}  // namespace

bool SystemGetFileName(HWND hOwner, const FileDialogSpec& spec, bool& bChosen, std::string& path)
{
    if (ScriptPlaysTheUser())
        return false;
    const std::wstring filter = SystemFilter(spec.strFilter);
    const std::wstring defExt = platform::win::Widen(spec.strDefExt);
    const std::wstring initial = platform::win::Widen(spec.strFileName);
    std::vector<wchar_t> buffer(kFileBufferChars, L'\0');
    if (initial.size() < buffer.size())
        initial.copy(buffer.data(), initial.size());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = OwnerOrNone(hOwner);
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    ofn.Flags = spec.flags;
    bChosen = RunFileDialog(ofn, spec.bOpen);
    // An initial name the system will not take (a stray character, say) must not cost the user the
    // dialog: it opens again without it.
    if (!bChosen && ::CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        buffer.assign(buffer.size(), L'\0');
        bChosen = RunFileDialog(ofn, spec.bOpen);
    }
    if (bChosen)
        path = platform::win::Narrow(buffer.data());
    return true;
}

bool SystemBrowseForFolder(HWND hParent, const std::string& title, bool& bChosen, std::string& path)
{
    if (ScriptPlaysTheUser())
        return false;
    const platform::win::ComApartment com;
    const std::wstring wideTitle = platform::win::Widen(title);
    BROWSEINFOW bi{};
    bi.hwndOwner = OwnerOrNone(hParent);
    bi.lpszTitle = wideTitle.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    const std::unique_ptr<ITEMIDLIST, ItemListFree> pidl(::SHBrowseForFolderW(&bi));
    std::vector<wchar_t> folder(kFileBufferChars, L'\0');
    bChosen = pidl &&
        ::SHGetPathFromIDListEx(pidl.get(), folder.data(), static_cast<DWORD>(folder.size()), GPFIDL_DEFAULT) &&
        folder[0] != L'\0';
    if (bChosen)
        path = platform::win::Narrow(folder.data());
    return true;
}

}  // namespace platform::ui::detail
