// What differs between the systems hxhost runs on: the command line, the driver's file and how it is
// loaded, path text, the environment and the standard streams. One implementation per system
// (HostPlatformPosix.cpp, HostPlatformWin32.cpp).
//
// hxhost's text is UTF-8 everywhere, as the driver takes its texts and paths: on Windows the command
// line and the environment are read wide and turned into UTF-8, and paths are opened through their
// wide form.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kDriverFileName = "Halvorin.dll";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kDriverFileName = "Halvorin.so";
#endif

// The program's arguments after its name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

#ifdef _WIN32
// UTF-8 and the system's wide text.
std::wstring WideOf(const std::string& text);
std::string Utf8Of(const std::wstring& wide);
#endif

// The driver in the driver folder beside this program's folder (../driver/Halvorin.so); the file name
// alone when this program's own path is not known.
std::string DefaultDriverPath();

// A path from hxhost's text, and back.
std::filesystem::path PathOf(const std::string& text);
std::string TextOf(const std::filesystem::path& path);

// The project's files as the system opens them: on Windows in the wide form that takes any length
// ("\\?\C:\...", a network path as "\\?\UNC\server\share\..."), so that long, network and "\\?\"
// paths are reached as Windows reaches them; elsewhere as they are.
// AbsolutePath: `text` (the current folder when empty) made absolute, without "." and ".." parts and
// without a trailing separator, in its own form (a network or "\\?\" path stays one).
std::string AbsolutePath(const std::string& text);
enum class PathKind { None, File, Folder };
PathKind KindOf(const std::string& path);
// The titles of the files in `folder` whose names end with `extension` (".hxproj"), sorted.
std::vector<std::string> FileTitlesIn(const std::string& folder, const std::string& extension);
// False when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// Text as the IDE has it: on Windows the IDE is an ANSI program, whose records and the driver's texts
// to it are in the process's ANSI code page; elsewhere UTF-8 as hxhost's own. ToIdeText is false when
// the text has a character the code page lacks (the IDE could not name such a path).
bool ToIdeText(const std::string& text, std::string& ide);
std::string FromIdeText(const char* ide);

// An environment variable's value; false when it is not set.
bool GetEnvironment(const char* name, std::string& value);
// Sets it for this process, the loaded driver included.
bool SetEnvironment(const char* name, const std::string& value);

// Standard output and error take hxhost's lines byte for byte (Windows would add a CR to each).
void UseBinaryStandardStreams();

// The loaded driver library; unloaded when the object goes.
class DriverLibrary {
public:
    DriverLibrary() = default;
    ~DriverLibrary() { Close(); }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // False with the system's reason when it cannot be loaded.
    bool Open(const std::string& path, std::string& error);
    // An export's address; null when the library has no such export.
    void* Find(const char* name) const;
    // The library's module handle as the system gives it (the IDE hands it over as the driver's instance).
    void* Handle() const { return m_hModule; }
    bool IsOpen() const { return m_hModule != nullptr; }
    void Close();

private:
    void* m_hModule = nullptr;
};

}  // namespace sim
