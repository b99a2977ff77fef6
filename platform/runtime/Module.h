// Modules (shared libraries and programs).
//
// Module handles: on Windows a module's handle is its load address; elsewhere it is the same, the base
// address of the shared library (or program) that holds a given address.
//
// LoadedModule: a library loaded from a path for the life of the object, and its exports by name. Give
// an absolute path: a bare name would be looked for along the system's search path.
#pragma once
#include <string>
#include <utility>

#include "platform/window/WinHandles.h"

namespace platform::win {

// The handle of the module that holds `address`; null when the system cannot tell.
HINSTANCE GetModuleHandleOf(const void* address);

class LoadedModule {
public:
    LoadedModule() = default;
    ~LoadedModule() { Unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    LoadedModule(LoadedModule&& other) noexcept : m_hModule(std::exchange(other.m_hModule, nullptr)) { }
    LoadedModule& operator=(LoadedModule&& other) noexcept
    {
        if (this != &other) {
            Unload();
            m_hModule = std::exchange(other.m_hModule, nullptr);
        }
        return *this;
    }

    // Loads `path` (unloading what was loaded before); false, with the loader's reason in *pError when
    // given, when it cannot be loaded.
    bool Load(const std::string& path, std::string* pError = nullptr);
    void Unload();
    bool IsLoaded() const { return m_hModule != nullptr; }
    void* Handle() const { return m_hModule; }
    // The export `name`; null when the module lacks it or nothing is loaded.
    void* Symbol(const char* name) const;
    template <class F>
    F Entry(const char* name) const
    {
        return reinterpret_cast<F>(Symbol(name));
    }

private:
    void* m_hModule = nullptr;
};

}  // namespace platform::win
