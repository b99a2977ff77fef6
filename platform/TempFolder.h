// Private temporary folders and files. Names are unpredictable (mkdtemp/mkstemp), folders are 0700
// and files 0600, so other users can neither read what the driver writes there nor plant links.
//
//   MakePrivateTempFolder("hx")         a new folder under the system temporary folder; "" on failure
//   MakeTempFileIn(folder, "x", path)   creates an empty file in `folder`; false on failure
//   ProcessTempFolder()                 one private folder per process, made on first use and removed
//                                       with its contents when the process (or the library) ends
//   RemoveTree(path)                    removes a folder and everything in it; links are removed, never
//                                       followed; false when something could not be removed
//   ScopedTempFolder                    a private folder removed with its contents at the end of the scope
//
// Temporaries are named "<stem>.<process ID>.XXXXXX" (folders here: "<prefix>.<pid>.XXXXXX"), so that
// what a killed process left can be told from what a running one still uses:
//   TempNamePattern(stem)               "<stem>.<pid of this process>.XXXXXX", for mkstemp and its kin
//   OpenPrivateTempFile(prefix, path)   a new empty file (0600) "<prefix>.<pid>.XXXXXX" in the system
//                                       temporary folder, open for reading and writing; -1 on failure
//   RemoveDeadTemporaries(folder, stem, withFolders)
//                                       removes the entries of `folder` named "<stem>.<pid>.XXXXXX" whose
//                                       process has ended and which belong to this user: a file, and with
//                                       `withFolders` a folder with everything in it; never a link, never
//                                       another name. Returns how many went.
#pragma once
#include <string>

#include "platform/Path.h"

namespace platform {

std::string MakePrivateTempFolder(const std::string& prefix);
bool MakeTempFileIn(const std::string& folder, const std::string& prefix, std::string& path);
const std::string& ProcessTempFolder();
bool RemoveTree(const std::string& path);

// The driver's names in the system temporary folder: work folders and private copies, and
// ProcessTempFolder's folder.
inline constexpr char kWorkTempPrefix[] = "hx";
inline constexpr char kProcessTempPrefix[] = "halvorin";
std::string TempNamePattern(const std::string& stem);
int OpenPrivateTempFile(const std::string& prefix, std::string& path);
int RemoveDeadTemporaries(const std::string& folder, const std::string& stem, bool withFolders);

class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& prefix = "hxtest") : m_path(MakePrivateTempFolder(prefix)) { }
    ~ScopedTempFolder()
    {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return JoinPath(m_path, name); }

private:
    std::string m_path;
};

}  // namespace platform
