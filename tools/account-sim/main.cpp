// account-sim [port]: serves the account, settings and alerts API on 127.0.0.1 with one user,
// "trader@example.com" / "sim-password", who is also the user of the web sign-in page.
#include "tools/account-sim/account_sim.hpp"

#include "platform/os/process.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    platform::os::block_termination_signals();
    orvane::tools::AccountSim sim;
    sim.add_user({"user-1", "trader@example.com", "sim-password", "Sim Trader"});
    sim.set_browser_user("trader@example.com");
    auto port = sim.start(argc > 1 ? std::atoi(argv[1]) : 0);
    if (!port) {
        fmt::print(stderr, "{}\n", port.error());
        return 1;
    }
    fmt::print("account-sim listening on {}\n", sim.base_url());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
