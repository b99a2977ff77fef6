/*
 * Keeps an ordered list of fault rules for the simulated board and hands out the first one due for
 * each command. Parse turns a kind word plus optional times= and after= words into a rule, and add
 * appends it. match consumes rules: after counts matching exchanges to let through, and times
 * counts hits until the rule is dropped. list renders the rules one per line, and clear removes
 * them by command or all at once.
 */
#include "sim/board/FaultTable.h"

#include <algorithm>
#include <charconv>

namespace sim {
namespace {

// Accepts only a whole decimal string: "42" gives 42, while "", "4x", "-1" or a value past the
// range of unsigned fail, leaving the caller to reject the word.
bool ParseUnsigned(std::string_view s, unsigned& out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    return r.ec == std::errc{} && r.ptr == s.data() + s.size() && !s.empty();
}

const char* KindName(FaultRule::Kind k)
{
    switch (k) {
    case FaultRule::Kind::Fail: return "fail";
    case FaultRule::Kind::Error: return "error";
    case FaultRule::Kind::Ignore: return "ignore";
    case FaultRule::Kind::Delay: return "delay";
    case FaultRule::Kind::Drop: return "drop";
    case FaultRule::Kind::NoEcho: return "noecho";
    case FaultRule::Kind::Corrupt: return "corrupt";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

}  // namespace

void FaultTable::clear(std::string_view command)
{
    if (command.empty()) {
        m_rules.clear();
        return;
    }
    // Only exact command names are removed, so clearing "*" drops the wildcard rules, not every
    // rule.
    std::erase_if(m_rules, [&](const FaultRule& r) { return r.command == command; });
}

std::optional<FaultRule> FaultTable::match(std::string_view command)
{
    // Rules are tried in insertion order, so an earlier rule shadows later ones for the same
    // command until it runs out.
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        // A "*" rule stands for every command except INQ, so a wildcard fault never touches the
        // inquiry.
        if (it->command != command && !(it->command == "*" && command != "INQ"))
            continue;
        // Each matching exchange passes untouched while after is above zero and counts it down;
        // with after=2 the third match fires.
        if (it->after > 0) {
            --it->after;
            continue;
        }
        // Copied before the erase below invalidates the iterator. A rule with times=1 is removed
        // on its first hit, and a -1 rule stays until cleared.
        FaultRule hit = *it;
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return hit;
    }
    return std::nullopt;
}

std::string FaultTable::list() const
{
    std::string out;
    for (const FaultRule& r : m_rules) {
        out += r.command + " " + KindName(r.kind);
        // Only these kinds carry an argument worth printing.
        if (r.kind == FaultRule::Kind::Error || r.kind == FaultRule::Kind::Delay)
            out += " " + std::to_string(r.arg);
        if (r.times >= 0)
            out += " times=" + std::to_string(r.times);
        if (r.after > 0)
            out += " after=" + std::to_string(r.after);
        out += "\n";
    }
    return out;
}

bool FaultTable::Parse(std::string_view command, const std::vector<std::string>& words, FaultRule& rule,
                       std::string& error)
{
    // Reset so fields from an earlier rule never leak into this one, even on failure.
    rule = FaultRule{};
    rule.command = std::string(command);
    if (words.empty())
        return error = "fault needs a kind", false;
    std::size_t i = 1;
    const std::string& kind = words[0];
    // Reads the next word as the kind's argument, bounded by max, and steps past it; "error 300"
    // fails because 300 is above 255.
    auto needArg = [&](unsigned max) {
        if (i >= words.size() || !ParseUnsigned(words[i], rule.arg) || rule.arg > max)
            return false;
        ++i;
        return true;
    };
    if (kind == "fail")
        rule.kind = FaultRule::Kind::Fail;
    else if (kind == "error") {
        rule.kind = FaultRule::Kind::Error;
        if (!needArg(255))
            return error = "error needs a code 0-255", false;
    } else if (kind == "busy") {
        // busy is shorthand for an Error rule with code 16.
        rule.kind = FaultRule::Kind::Error;
        rule.arg = 16;
    } else if (kind == "ignore" || kind == "nohalt")
        rule.kind = FaultRule::Kind::Ignore;
    else if (kind == "delay") {
        rule.kind = FaultRule::Kind::Delay;
        if (!needArg(600000))
            return error = "delay needs milliseconds", false;
    } else if (kind == "drop")
        rule.kind = FaultRule::Kind::Drop;
    else if (kind == "noecho")
        rule.kind = FaultRule::Kind::NoEcho;
    else if (kind == "corrupt")
        rule.kind = FaultRule::Kind::Corrupt;
    else
        return error = "unknown fault kind '" + kind + "'", false;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        unsigned v = 0;
        // times must be at least 1, while after may be 0. These words may come in any order, and a
        // repeated word overwrites the earlier value.
        if (w.starts_with("times=") && ParseUnsigned(std::string_view(w).substr(6), v) && v > 0)
            rule.times = static_cast<int>(v);
        else if (w.starts_with("after=") && ParseUnsigned(std::string_view(w).substr(6), v))
            rule.after = v;
        else
            return error = "unexpected '" + w + "'", false;
    }
    return true;
}

}  // namespace sim
