// dialog-shots DRIVER_DIR PROJECT_DIR OUT_DIR [TEMP_DIR]: opens the settings dialog's pages, Smart Option
// and the device choice (and, DebugDialogShots.cpp, the debug pages, target set-up and touch watch;
// NoteDialogShots.cpp, the note, QTP form and result dialogs; RestDialogShots.cpp, the page-lock page,
// the old device choice, the parser and the companion's folder question) on the synthetic chips through
// their scripts, drawn, and writes a PNG of each dialog window as the screen shows it (run under wine64
// with a display: scripts/screenshots).
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dialogs/DialogLaunchers.h"
#include "dialogs/DlgSetting.h"
#include "dialogs/WinDialogSetup.h"
#include "ice/SelectDeviceDlg.h"
#include "platform/runtime/Utf16.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiScript.h"

namespace {

void PutBig32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void PutChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data)
{
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Rows of BGRA pixels, top-down, as an RGB PNG.
bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& bgra)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            raw.insert(raw.end(), {p[2], p[1], p[0]});
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

void LetItPaint(HWND hWnd)
{
    ::SetWindowPos(hWnd, HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    for (int i = 0; i < 30; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(20);
    }
}

// The dialog window as the screen shows it.
struct ScreenDcDeleter {
    void operator()(HDC hDC) const { ::ReleaseDC(nullptr, hDC); }
};
struct MemoryDcDeleter {
    void operator()(HDC hDC) const { ::DeleteDC(hDC); }
};
struct BitmapDeleter {
    void operator()(HBITMAP hBitmap) const { ::DeleteObject(hBitmap); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcDeleter>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The pixels of a screen rectangle, top-down BGRA.
std::vector<unsigned char> ScreenPixels(const RECT& rc)
{
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    const ScreenDc screen(::GetDC(nullptr));
    const MemoryDc memory(::CreateCompatibleDC(screen.get()));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    const Bitmap bitmap(::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &pBits, nullptr, 0));
    if (!bitmap || !pBits)
        return {};
    const HGDIOBJ hOld = ::SelectObject(memory.get(), bitmap.get());
    ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rc.left, rc.top, SRCCOPY);
    ::GdiFlush();
    const auto* p = static_cast<const unsigned char*>(pBits);
    std::vector<unsigned char> bgra(p, p + static_cast<std::size_t>(width) * height * 4);
    ::SelectObject(memory.get(), hOld);
    return bgra;
}

bool Capture(HWND hWnd, const std::string& path)
{
    LetItPaint(hWnd);
    // The whole window with its frame and caption (scripts/screenshots has Wine draw them itself).
    RECT rc{};
    ::GetWindowRect(hWnd, &rc);
    const std::vector<unsigned char> bgra = ScreenPixels(rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    const bool ok = !bgra.empty() && WritePng(path, width, height, bgra);
    std::printf("%s %dx%d %s\n", path.c_str(), width, height, ok ? "written" : "FAILED");
    return ok;
}

std::string FileNameOf(std::string text)
{
    for (char& c : text)
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                        : '-';
    return text;
}

void Shoot(const std::string& outDir, const std::string& name, int& failures)
{
    platform::ui::AppendScriptCall([outDir, name, &failures](platform::ui::Dialog& d) {
        if (!Capture(d.GetSafeHwnd(), outDir + "/" + name + ".png"))
            ++failures;
    });
}

// A settings page, named after its tab.
void ShootPage(const std::string& outDir, int tab, int& failures)
{
    platform::ui::AppendScript("select " + std::to_string(IDC_SETTING_TAB) + " " + std::to_string(tab));
    platform::ui::AppendScriptCall([outDir, tab, &failures](platform::ui::Dialog& d) {
        const std::string name = "settings-" + FileNameOf(d.GetLBText(IDC_SETTING_TAB, tab));
        if (!Capture(d.GetSafeHwnd(), outDir + "/" + name + ".png"))
            ++failures;
    });
}

}  // namespace

int ShootNoteDialogs(const std::function<bool(HWND, const std::string&)>& capture);
int ShootDebugDialogs(const std::function<bool(HWND, const std::string&)>& capture);
int ShootRestDialogs(const std::function<bool(HWND, const std::string&)>& capture);

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: dialog-shots DRIVER_DIR PROJECT_DIR OUT_DIR [TEMP_DIR]\n");
        return 2;
    }
    const std::string outDir = argv[3];
    // The project's copy goes there, so that the pictures show its paths rather than this machine's.
    if (argc == 5)
        ::SetEnvironmentVariableW(L"TMP", platform::win::Widen(argv[4]).c_str());
    const std::string project = wintest::SetUpDialogs(argv[1], argv[2]);
    if (project.empty()) {
        std::fprintf(stderr, "dialog-shots: cannot copy %s\n", argv[2]);
        return 1;
    }
    int failures = 0;

    platform::ui::SetScript("");
    // General, LCD and Update on the synthetic chip (it has no page lock); the debug pages are the
    // driver's own.
    for (int tab = 0; tab < 3; ++tab)
        ShootPage(outDir, tab, failures);
    platform::ui::AppendScript("cancel");
    RunSettingDialog();

    platform::ui::SetScript("");
    Shoot(outDir, "smart-option", failures);
    platform::ui::AppendScript("cancel");
    RunSmartOptionDialog("OZ51F20");

    platform::ui::SetScript("");
    Shoot(outDir, "device-choice", failures);
    platform::ui::AppendScript("close");
    CSelectDeviceDlg choice(DevOZ4710ICE);
    choice.DoModal();

    const auto capture = [&outDir](HWND hWnd, const std::string& name) {
        return Capture(hWnd, outDir + "/" + name + ".png");
    };
    // The note dialogs, the QTP form dialog and the companion's result dialog.
    failures += ShootNoteDialogs(capture);
    failures += ShootDebugDialogs(capture);
    failures += ShootRestDialogs(capture);

    const std::string failure = platform::ui::TakeScriptFailure();
    if (!failure.empty())
        std::fprintf(stderr, "script failed: %s\n", failure.c_str());
    return failures == 0 && failure.empty() ? 0 : 1;
}
