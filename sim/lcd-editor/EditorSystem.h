// What the LCD editor takes from the system: the driver's named segments and its settings and record.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace lcdeditor {

// One of the driver's segments, opened (never made) by its name.
class EditorSegment {
public:
    EditorSegment();
    ~EditorSegment();
    EditorSegment(const EditorSegment&) = delete;
    EditorSegment& operator=(const EditorSegment&) = delete;

    bool Open(const std::string& name, std::size_t size);
    void Close();
    // The mapped bytes; null when not open.
    void* Data() const;

    struct System;

private:
    std::unique_ptr<System> m_pSystem;
};

// An environment setting; false when it is not set or empty.
bool Setting(const char* name, std::string& value);
// The file the setting names, opened for appending; null when unset or it cannot be opened.
std::FILE* OpenAppending(const char* setting);

}  // namespace lcdeditor
