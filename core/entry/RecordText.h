// Texts of the records the driver's own programs hand in (the companion's parameter block, the burn-file
// exports): a fixed field is read up to its NUL or its end, a pointer up to its NUL, a null pointer as
// empty. The IDE's records are read through common/HostText.h.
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
