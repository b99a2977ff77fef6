/*
 * Implements EditorSegment and the settings helpers on POSIX. Each segment forwards to a
 * platform::shm::Segment held in its System, settings come from getenv, and the log is opened with
 * open and then wrapped by fdopen.
 */
#include "sim/lcd-editor/EditorSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/shm/SharedSegment.h"

namespace lcdeditor {

struct EditorSegment::System {
    platform::shm::Segment segment;
};

EditorSegment::EditorSegment() : m_pSystem(std::make_unique<System>()) { }

EditorSegment::~EditorSegment() = default;

bool EditorSegment::Open(const std::string& name, std::size_t size) { return m_pSystem->segment.Open(name, size); }

void EditorSegment::Close() { m_pSystem->segment.Close(); }

void* EditorSegment::Data() const { return m_pSystem->segment.Data(); }

bool Setting(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    // An empty value is treated the same as an unset one.
    if (!text || !*text)
        return false;
    value = text;
    return true;
}

std::FILE* OpenAppending(const char* setting)
{
    std::string path;
    if (!Setting(setting, path))
        return nullptr;
    // O_APPEND puts every write at the end of the file, O_CLOEXEC keeps the descriptor out of
    // programs the editor executes, and 0600 applies only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "ab");
    if (!f)
        ::close(fd);
    return f;
}

}  // namespace lcdeditor
