#include "ice/transport/IceTransport.h"

#include <cstdlib>
#include <string_view>

#include "ice/transport/SimSocketTransport.h"
#include "platform/Folder.h"
#include "platform/runtime/DebugOutput.h"

namespace {

// A socket's path the same from every working folder and through every link to it.
std::string BoardAddress(const std::string& strPath) { return platform::AbsolutePath(strPath); }

}  // namespace

std::vector<IceDrive> ParseSimBoardList(const char* pszValue)
{
    std::vector<IceDrive> out;
    if (!pszValue)
        return out;
    std::string_view rest(pszValue);
    // Each entry takes the next letter, like drives in letter order, so that an entry left empty in
    // one process keeps the letters of the boards after it the same as in another.
    BYTE byKey = 'C';
    while (byKey <= 'Z') {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::string_view address = item.substr(0, 4) == "sim:" ? item.substr(4) : std::string_view();
        const platform::net::Endpoint endpoint = SimBoardEndpoint(address);
        if (endpoint.kind == platform::net::Endpoint::Kind::Local) {
            const std::string strPath(address);
            out.push_back({byKey, strPath, "sim:" + BoardAddress(strPath)});
        } else if (endpoint.kind == platform::net::Endpoint::Kind::Loopback) {
            const std::string strAddress = "tcp:" + platform::net::FormatLoopbackAddress(endpoint);
            out.push_back({byKey, strAddress, "sim:" + strAddress});
        } else if (!item.empty()) {
            const std::string strLine = "HALVORIN_BOARDS: " + std::string(item) +
                " left out: not sim:SOCKET nor sim:tcp:127.x.y.z:PORT on this machine\n";
            platform::win::OutputDebugString(strLine.c_str());
        }
        ++byKey;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

std::shared_ptr<CIceTransport> CreateIceTransportFromEnvironment()
{
    if (const char* psz = std::getenv("HALVORIN_BOARDS"))
        return std::make_shared<CSimSocketTransport>(ParseSimBoardList(psz));
    return CreateDriveTransport();
}
