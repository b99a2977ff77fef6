/*
 * Looks up the setting's value as a path and appends the text there with one O_APPEND write; an
 * unset or empty setting, or a path that cannot be opened, leaves no record.
 */
#include "sim/touch-key/Record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace touchkey {

void AppendRecord(const char* setting, const std::string& text)
{
    const char* log = std::getenv(setting);
    if (!log || !*log)
        return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace touchkey
