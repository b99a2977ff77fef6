// Texts of the records callers hand in (the IDE's project and capability records, the companion's
// parameter block): a fixed field is read up to its NUL or its end, a pointer up to its NUL, a null
// pointer as empty.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

inline std::string PointerText(const char* psz) { return psz ? std::string(psz) : std::string(); }
