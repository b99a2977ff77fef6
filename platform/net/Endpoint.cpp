// The endpoints of StreamSocket.h; the same on every platform.
#include "platform/net/StreamSocket.h"

#include <utility>

namespace platform::net {
namespace {

// A decimal number without sign or leading zeros, at most `max`.
bool ParseNumber(std::string_view text, unsigned max, unsigned& value)
{
    // At most five digits, so value stays small before the max check; a lone "0" passes, while
    // "08" fails on its leading zero.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max;
}

}  // namespace

Endpoint LocalEndpoint(std::string path)
{
    Endpoint ep;
    if (!path.empty()) {
        ep.kind = Endpoint::Kind::Local;
        ep.path = std::move(path);
    }
    return ep;
}

Endpoint ParseLoopbackAddress(std::string_view text)
{
    Endpoint ep;
    // The last colon splits host from port, so any earlier colon stays in the host and fails there
    // as a number.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view host = text.substr(0, colon);
    unsigned port = 0;
    // Port 0 parses but is refused.
    if (!ParseNumber(text.substr(colon + 1), 65535, port) || port == 0)
        return {};
    for (std::size_t i = 0; i < ep.address.size(); ++i) {
        // Parts 0 to 2 end at the next dot and part 3 takes the rest of the host, so "127.0.0.1.5"
        // fails because its last part "1.5" is no number, and "127.0.1" fails for want of a third
        // dot.
        const std::size_t dot = i + 1 < ep.address.size() ? host.find('.') : host.size();
        unsigned part = 0;
        if (dot == std::string_view::npos || !ParseNumber(host.substr(0, dot), 255, part))
            return {};
        ep.address[i] = static_cast<std::uint8_t>(part);
        host.remove_prefix(dot == host.size() ? dot : dot + 1);
    }
    // Only the 127 network passes; the other three bytes may be anything from 0 to 255.
    if (ep.address[0] != 127)
        return {};
    ep.kind = Endpoint::Kind::Loopback;
    ep.port = static_cast<std::uint16_t>(port);
    return ep;
}

std::string FormatLoopbackAddress(const Endpoint& ep)
{
    std::string text;
    for (const std::uint8_t part : ep.address)
        text += (text.empty() ? "" : ".") + std::to_string(part);
    return text + ":" + std::to_string(ep.port);
}

}  // namespace platform::net
