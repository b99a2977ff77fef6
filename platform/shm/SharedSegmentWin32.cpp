// Segment on named file mappings in the paging file.
#include "platform/shm/SharedSegment.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform::shm {
namespace {

// Deleter for a mapping handle, so that each early return of Attach closes the handle it opened;
// only the release at the end hands the handle to the Segment.
struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Deleter for a view, so that a view mapped before a later failure is unmapped on the way out, and
// the read-only probe view below is unmapped at once.
struct ViewUnmapper {
    void operator()(void* p) const { ::UnmapViewOfFile(p); }
};
using UniqueView = std::unique_ptr<void, ViewUnmapper>;

// A name that is no valid UTF-8 would be made some other name: refused instead.
bool IsUtf8(std::string_view text)
{
    // Asks only for the UTF-16 length (null output, size 0); with MB_ERR_INVALID_CHARS an invalid
    // sequence makes the call return 0. Empty text is refused, and so is text longer than INT_MAX,
    // because the call takes an int length.
    return !text.empty() && text.size() <= INT_MAX &&
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) >
        0;
}

// The mapping, made or opened as asked; null when the system refuses (GetLastError says why).
HANDLE MakeOrOpen(const std::wstring& name, std::size_t size, bool create, bool& existed)
{
    // OpenFileMappingW finds only a mapping that some process still holds, so an opened one always
    // existed before.
    if (!create) {
        existed = true;
        return ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    }
    // The size is split into high and low 32 bits; for example 0x100000010 bytes gives high 1 and
    // low 0x10.
    const auto size64 = static_cast<std::uint64_t>(size);
    HANDLE h = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                    static_cast<DWORD>(size64), name.c_str());
    // Read straight after the call: ERROR_ALREADY_EXISTS means the handle is to a mapping made
    // earlier, which keeps its own size and not the size asked for here. The view below finds out
    // when it is too small.
    existed = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

}  // namespace

// FormatMessageW allocates the buffer itself (hence the pointer to the pointer), and LocalFree
// gives it back. Trailing line breaks, spaces and full stops are cut so the text can sit inside a
// longer message: "Access is denied.\r\n" for code 5 becomes "Access is denied (error 5)".
std::string SystemErrorText(unsigned long code)
{
    wchar_t* psz = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&psz), 0, nullptr);
    std::string text = n ? win::Narrow(std::wstring_view(psz, n)) : std::string();
    if (psz)
        ::LocalFree(psz);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return (text.empty() ? std::string("system error") : text) + " (error " + std::to_string(code) + ")";
}

// A '\0' would end the name early once it is passed on as a C string, so it becomes '_' too.
std::string ObjectName(std::string_view base)
{
    std::string name;
    if (const char* prefix = std::getenv("HALVORIN_SHM_PREFIX"))
        name += prefix;
    // A backslash would reach into another namespace ("Global\...").
    for (char c : base)
        name += (c == '\\' || c == '\0') ? '_' : c;
    return name;
}

Segment::~Segment() { Close(); }

bool Segment::Create(std::string_view base, std::size_t size) { return Attach(base, size, true); }
bool Segment::Open(std::string_view base, std::size_t size) { return Attach(base, size, false); }

bool Segment::Attach(std::string_view base, std::size_t size, bool create)
{
    // A Segment holds at most one mapping, and a failed Attach leaves it closed.
    Close();
    m_strError.clear();
    if (size == 0) {
        m_strError = "it has no size";
        return false;
    }
    const std::string name = ObjectName(base);
    // The check runs on the full name, so a prefix taken from the environment is checked as well.
    if (!IsUtf8(name)) {
        m_strError = "its name is no valid UTF-8 text";
        return false;
    }
    bool existed = false;
    UniqueHandle mapping(MakeOrOpen(win::Widen(name), size, create, existed));
    if (!mapping) {
        // The error is read before anything else can overwrite it: between the failed call and
        // here only the unique_ptr is built.
        const DWORD err = ::GetLastError();
        if (!create && err == ERROR_FILE_NOT_FOUND)
            m_strError = "no process holds it";
        else
            m_strError = (create ? "it cannot be made: " : "it cannot be opened: ") + SystemErrorText(err);
        return false;
    }
    // Only `size` bytes are mapped, so a larger existing mapping is used only as far as asked.
    UniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    if (!view) {
        const DWORD err = ::GetLastError();
        // A view of the whole that can be had where one of `size` bytes cannot: the mapping is smaller.
        // (Wine sizes mappings in whole pages, Windows to the byte.)
        const UniqueView whole(existed ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr);
        if (whole)
            m_strError = "it is smaller than expected (" + std::to_string(size) + " bytes)";
        else
            m_strError = "it cannot be mapped: " + SystemErrorText(err);
        return false;
    }
    // Ownership moves to the members only after both the handle and the view are in hand; before
    // this point the deleters undo everything.
    m_hMapping = mapping.release();
    m_pData = view.release();
    m_nSize = size;
    m_bExisted = existed;
    m_strName = name;
    return true;
}

// When nothing is open this only resets the fields. The mapping itself lasts until the last handle
// to it in any process is closed.
void Segment::Close()
{
    if (m_pData)
        ::UnmapViewOfFile(m_pData);
    if (m_hMapping)
        ::CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    m_pData = nullptr;
    m_nSize = 0;
    m_bExisted = false;
    m_strName.clear();
}

}  // namespace platform::shm
