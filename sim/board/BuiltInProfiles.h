// The profiles of sim/board/profiles, built into pomra-sim: one board for each chip of the synthetic
// family, named after the chip, in name order.
#pragma once
#include <vector>

namespace sim {

struct BuiltInProfile {
    const char* name;
    const char* text;
};

const std::vector<BuiltInProfile>& BuiltInProfiles();

}  // namespace sim
