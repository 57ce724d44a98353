// Runs the information-services double on a port until interrupted, serving a sample news wire,
// market caps and index value with streams that keep moving.
//
//   info-sim
#include "tools/info-sim/info_sim.hpp"
#include "tools/info-sim/sample_wire.hpp"

#include "platform/time/time.hpp"

#include "platform/os/process.hpp"

#include <cstdio>

int main() {
    // Before the double starts its threads, so that they inherit the blocked signals and only
    // the wait below receives them.
    platform::os::block_termination_signals();
    orvane::tools::InfoSim sim;
    orvane::tools::load_sample_wire(sim, platform::time::now_ms() / 1000);
    if (auto started = sim.start(); !started) {
        std::fprintf(stderr, "info-sim: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("info-sim listening on %s\n", sim.base_url().c_str());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
