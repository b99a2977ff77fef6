#include "ice/transport/IceTransport.h"

#include <cstdlib>
#include <string_view>

#include "ice/transport/SgIoTransport.h"
#include "ice/transport/SimSocketTransport.h"

std::vector<IceDrive> ParseSimBoardList(const char* pszValue) {
  std::vector<IceDrive> out;
  if (!pszValue) return out;
  std::string_view rest(pszValue);
  // Each entry takes the next letter, like drives in letter order, so that an entry left empty in
  // one process keeps the letters of the boards after it the same as in another.
  BYTE byKey = 'C';
  while (byKey <= 'Z') {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    if (item.size() > 4 && item.substr(0, 4) == "sim:") out.push_back({byKey, std::string(item.substr(4))});
    ++byKey;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::shared_ptr<CIceTransport> CreateIceTransportFromEnvironment() {
  if (const char* psz = std::getenv("HALVORIN_BOARDS"))
    return std::make_shared<CSimSocketTransport>(ParseSimBoardList(psz));
  return std::make_shared<CSgIoTransport>();
}
