// Faults a test asks the board to play, per command: the rule that matches an exchange decides what
// happens to it instead of (or besides) the normal answer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct FaultRule {
    enum class Kind {
        Fail,     // the exchange fails (SCSI status 2); the command is not carried out
        Error,    // the command is not carried out; error code `arg` is latched; the transfer succeeds
        Ignore,   // acknowledged and not carried out (a hardware break that never halts)
        Delay,    // carried out, answered after `arg` milliseconds
        Drop,     // not carried out, never answered
        NoEcho,   // a version query answers without the echo
        Corrupt,  // carried out; the first byte of the incoming data is inverted
    };
    std::string command;  // "W6", "R1", "INQ", or "*" for every vendor command
    Kind kind = Kind::Fail;
    unsigned arg = 0;
    int times = -1;      // matches left; -1 = until cleared
    unsigned after = 0;  // matching exchanges to let pass first
};

class FaultTable {
public:
    void add(FaultRule rule) { m_rules.push_back(std::move(rule)); }
    // Removes the rules of one command, or all rules when `command` is empty.
    void clear(std::string_view command = {});
    // The first rule for this command that is due; counts the match.
    std::optional<FaultRule> match(std::string_view command);
    std::string list() const;

    // "fail", "error 3", "busy", "ignore"/"nohalt", "delay 50", "drop", "noecho", "corrupt",
    // then optional "times=N" and "after=N".
    static bool Parse(std::string_view command, const std::vector<std::string>& words, FaultRule& rule,
                      std::string& error);

private:
    std::vector<FaultRule> m_rules;
};

}  // namespace sim
