// The chip-data session of the chip database fuzz targets: its folders are the fuzz process's private
// folder, and nothing reaches a user.
#pragma once
#include <string>

#include "chipdb/ChipSession.h"
#include "fuzz/FuzzInput.h"

namespace fuzz {

class CFuzzSession : public CChipSession {
public:
    std::string GetDriverFolder() const override { return Folder(); }
    std::string GetDriverName() const override { return "Halvorin"; }
    std::string GetChipName() const override { return "OZ51F20"; }
    std::string GetTempFolder() const override { return Folder(); }
    void ShowChipMessage(const std::string&) override { }
    void ShowChipNote(const std::string&, const std::string&, const std::string&, int) override { }
    void PrintToHost(const std::string&) override { }
};

}  // namespace fuzz
