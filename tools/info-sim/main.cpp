// Runs the information-services double on a port until interrupted, serving a sample news wire,
// market caps and index value with streams that keep moving.
//
//   info-sim
//   info-sim --version-host CERT KEY   over TLS, and offering the running version as every
//                                      channel's version file, so a terminal pointed at it finds
//                                      no update
//   info-sim --version-host CERT KEY --offer VERSION FILE
//                                      the same, offering VERSION instead, whose Linux download
//                                      is FILE (read at start, with its checksum)
#include "tools/info-sim/info_sim.hpp"
#include "tools/info-sim/sample_wire.hpp"

#include "platform/time/time.hpp"

#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "src/data/update_checker.hpp"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string cert, key, offered_version, offered_file;
    if ((argc == 4 || (argc == 7 && std::string_view(argv[4]) == "--offer")) && std::string_view(argv[1]) == "--version-host") {
        cert = argv[2];
        key = argv[3];
        if (argc == 7) {
            offered_version = argv[5];
            offered_file = argv[6];
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: info-sim [--version-host CERT KEY [--offer VERSION FILE]]\n");
        return 2;
    }
    std::string artifact;
    if (!offered_file.empty()) {
        auto bytes = platform::os::read_file(offered_file);
        if (!bytes) {
            std::fprintf(stderr, "info-sim: cannot read %s: %s\n", offered_file.c_str(),
                         platform::os::error_text(bytes.error()).c_str());
            return 1;
        }
        artifact = std::move(*bytes);
    }
    // Before the double starts its threads, so that they inherit the blocked signals and only
    // the wait below receives them.
    platform::os::block_termination_signals();
    orvane::tools::InfoSim sim;
    orvane::tools::load_sample_wire(sim, platform::time::now_ms() / 1000);
    if (auto started = sim.start(cert, key); !started) {
        std::fprintf(stderr, "info-sim: %s\n", started.error().c_str());
        return 1;
    }
    if (!cert.empty()) {
        std::string offer = R"({"version":")" + std::string(orvane::data::APP_VERSION) +
                            R"(","downloads":{"linux":null,"windows":null},"checksums":{"linux":null}})";
        if (!offered_version.empty()) {
            const std::string path = "/files/orvane-" + offered_version;
            offer = R"({"version":")" + offered_version + R"(","changelog":"A newer build of the terminal",)" +
                    R"("downloads":{"linux":")" + sim.base_url() + path + R"(","windows":null},)" +
                    R"("checksums":{"linux":")" + orvane::tools::sha256_hex(artifact) + R"("}})";
            sim.set_file(path, std::move(artifact));
        }
        for (const char* channel : {"latest", "beta", "alpha"})
            sim.set_response("/" + std::string(channel) + "/version.json", {.body = offer});
    }
    std::printf("info-sim listening on %s\n", sim.base_url().c_str());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
