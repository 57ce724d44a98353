// Runs the information-services double on a port until interrupted.
//
//   info-sim
#include "tools/info-sim/info_sim.hpp"

#include <csignal>
#include <cstdio>
#include <thread>

int main() {
    orvane::tools::InfoSim sim;
    if (auto started = sim.start(); !started) {
        std::fprintf(stderr, "info-sim: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("info-sim listening on %s\n", sim.base_url().c_str());
    std::fflush(stdout);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
