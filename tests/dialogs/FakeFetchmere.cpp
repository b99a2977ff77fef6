// A stand-in for the maker's web-update client library: its three entries answer from the
// environment and note what they were given.
//   HX_FAKE_FETCHMERE_RESULT   what CallFetchmere and CallWebCheckNewVersion return
//   HX_FAKE_FETCHMERE_FILE     the file name CallWebCheckNewVersion hands back
//   HX_FAKE_FETCHMERE_SOURCE   the file downloadfiles_char copies to the path it is given
//   HX_FAKE_FETCHMERE_LOG      a file that gets one line per call: the entry, then what it was given
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Note(const std::string& line) { std::ofstream(Env("HX_FAKE_FETCHMERE_LOG"), std::ios::app) << line << "\n"; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int CallFetchmere(const char* pszRequest, void*, void* hLibrary)
{
    Note(std::string("CallFetchmere ") + (hLibrary ? "lib " : "nolib ") + pszRequest);
    return std::atoi(Env("HX_FAKE_FETCHMERE_RESULT"));
}

extern "C" __attribute__((visibility("default"))) int CallWebCheckNewVersion(const char* pszRequest, void*, void*,
                                                                             char* pszFileName, char* pszFolder, char*,
                                                                             char*, char* pszText3)
{
    Note(std::string("CallWebCheckNewVersion ") + pszFolder + " " + pszRequest);
    std::snprintf(pszFileName, 256, "%s", Env("HX_FAKE_FETCHMERE_FILE"));
    std::snprintf(pszText3, 512, "%s", "note");
    return std::atoi(Env("HX_FAKE_FETCHMERE_RESULT"));
}

extern "C" __attribute__((visibility("default"))) int downloadfiles_char(void*, void*, const char* pszPath,
                                                                         const char* pszText)
{
    Note(std::string("downloadfiles_char ") + pszPath + " " + pszText);
    std::ifstream in(Env("HX_FAKE_FETCHMERE_SOURCE"), std::ios::binary);
    std::ofstream out(pszPath, std::ios::binary);
    out << in.rdbuf();
    return out.good() ? 1 : 0;
}
