// What the standalone double serves when the terminal runs against it (`make run`): a news wire,
// a list of market caps and an index value, and streams that keep them moving for a long session.
#pragma once

#include "tools/info-sim/info_sim.hpp"

#include <cstdint>

namespace orvane::tools {

// Loads the sample answers and queues stream scripts for the next connections; `now_s` (Unix
// seconds) dates the articles and the index value.
void load_sample_wire(InfoSim& sim, std::int64_t now_s);

}  // namespace orvane::tools
