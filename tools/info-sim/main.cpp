// Runs the information-services double on a port until interrupted, serving a sample news wire,
// market caps and index value with streams that keep moving.
//
//   info-sim
//   info-sim --version-host CERT KEY   over TLS, and offering the running version as every
//                                      channel's version file, so a terminal pointed at it finds
//                                      no update
#include "tools/info-sim/info_sim.hpp"
#include "tools/info-sim/sample_wire.hpp"

#include "platform/time/time.hpp"

#include "platform/os/process.hpp"
#include "src/data/update_checker.hpp"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string cert, key;
    if (argc == 4 && std::string_view(argv[1]) == "--version-host") {
        cert = argv[2];
        key = argv[3];
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: info-sim [--version-host CERT KEY]\n");
        return 2;
    }
    // Before the double starts its threads, so that they inherit the blocked signals and only
    // the wait below receives them.
    platform::os::block_termination_signals();
    orvane::tools::InfoSim sim;
    orvane::tools::load_sample_wire(sim, platform::time::now_ms() / 1000);
    if (!cert.empty()) {
        const std::string offer = R"({"version":")" + std::string(orvane::data::APP_VERSION) +
                                  R"(","downloads":{"linux":null,"windows":null},"checksums":{"linux":null}})";
        for (const char* channel : {"latest", "beta", "alpha"})
            sim.set_response("/" + std::string(channel) + "/version.json", {.body = offer});
    }
    if (auto started = sim.start(cert, key); !started) {
        std::fprintf(stderr, "info-sim: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("info-sim listening on %s\n", sim.base_url().c_str());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
