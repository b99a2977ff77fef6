/*
 * The Windows journal is a handle opened for reading. Its sharing lets the driver write to the
 * file, and delete it, while the handle is open. It is either on the user's file, read from its
 * size at open, or on a new temporary file. The temporary file's name goes into HALVORIN_UI_LOG,
 * and File's destructor deletes it after closing the handle. ReadJournalAt passes an explicit
 * offset in an OVERLAPPED, so the handle's own position is not used.
 */
#include "sim/host/UiJournal.h"

#include <windows.h>

#include "sim/host/HostPlatform.h"

namespace sim {

struct UiJournal::File {
    HANDLE hFile = INVALID_HANDLE_VALUE;
    std::wstring temporary;  // removed at the end; empty for a journal the user named
    ~File()
    {
        if (hFile != INVALID_HANDLE_VALUE)
            ::CloseHandle(hFile);
        if (!temporary.empty())
            ::DeleteFileW(temporary.c_str());
    }
};

namespace {

// Read only; the driver appends to it by name meanwhile.
HANDLE OpenForReading(const std::wstring& path)
{
    // OPEN_ALWAYS makes the file when it is missing. The share flags let the driver's own opens
    // for writing succeed.
    return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string SystemError() { return "system error " + std::to_string(::GetLastError()); }

}  // namespace

UiJournal::UiJournal() : m_pFile(std::make_unique<File>()) { }

UiJournal::~UiJournal() = default;

bool UiJournal::Open(std::string& error)
{
    File& f = *m_pFile;
    // The variable being set but empty counts as unset, and then a temporary journal is made.
    if (std::string path; GetEnvironment("HALVORIN_UI_LOG", path) && !path.empty()) {
        f.hFile = OpenForReading(WideOf(path));
        LARGE_INTEGER size{};
        if (f.hFile == INVALID_HANDLE_VALUE || !::GetFileSizeEx(f.hFile, &size)) {
            error = "HALVORIN_UI_LOG: cannot open " + path + ": " + SystemError();
            return false;
        }
        // Reading starts at the size at open, so earlier contents are skipped.
        m_offset = size.QuadPart;
        return true;
    }
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    // GetTempPathW returns the length without its terminator, or the size it needs when the buffer
    // is too small. So n > MAX_PATH means the folder did not fit.
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
    // With 0 as the unique number, GetTempFileNameW makes an empty file under a fresh "hxj" name.
    if (n == 0 || n > MAX_PATH || ::GetTempFileNameW(folder, L"hxj", 0, name) == 0) {
        error = "cannot make the dialog journal: " + SystemError();
        return false;
    }
    // The name is stored before the open, so the destructor deletes the file even when the open or
    // SetEnvironment fails.
    f.temporary = name;
    f.hFile = OpenForReading(f.temporary);
    if (f.hFile == INVALID_HANDLE_VALUE || !SetEnvironment("HALVORIN_UI_LOG", Utf8Of(f.temporary))) {
        error = "cannot make the dialog journal: " + SystemError();
        return false;
    }
    return true;
}

std::size_t ReadJournalAt(UiJournal::File* pFile, long long offset, char* buf, std::size_t size)
{
    if (!pFile || pFile->hFile == INVALID_HANDLE_VALUE)
        return 0;
    OVERLAPPED at{};
    // The 64-bit offset is split into two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
    // 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with n = 0. A failure also gives 0, so either one
    // ends the read loop.
    if (!::ReadFile(pFile->hFile, buf, static_cast<DWORD>(size), &n, &at))
        return 0;
    return n;
}

}  // namespace sim
