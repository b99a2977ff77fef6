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
#pragma once
#include <string>

namespace platform {

std::string MakePrivateTempFolder(const std::string& prefix);
bool MakeTempFileIn(const std::string& folder, const std::string& prefix, std::string& path);
const std::string& ProcessTempFolder();
bool RemoveTree(const std::string& path);

class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& prefix = "hxtest") : m_path(MakePrivateTempFolder(prefix)) {}
    ~ScopedTempFolder()
    {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace platform
