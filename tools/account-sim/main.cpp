// account-sim [port] [--market <url>]: serves the account, settings and alerts API on 127.0.0.1
// with one user, "trader@example.com" / "sim-password", who is also the user of the web sign-in
// page. With --market the alert rules fire on the live prices of the market-data service at that
// REST base address (the market double under `make run`). POST /sim/revoke-access-tokens makes
// it refuse the access tokens issued so far (a refresh still renews them), POST /sim/revoke-tokens
// every token, as a restart with a fresh key does; POST /sim/answer-delay?ms=N sends every later
// answer N ms after carrying out its request (a slow service; 0 answers at once again).
#include "tools/account-sim/account_sim.hpp"

#include "platform/os/process.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    platform::os::block_termination_signals();
    orvane::tools::AccountSim sim;
    sim.add_user({"user-1", "trader@example.com", "sim-password", "Sim Trader"});
    sim.set_browser_user("trader@example.com");
    int port_arg = 0;
    std::optional<std::string> market;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--market" && i + 1 < argc) {
            market = argv[++i];
        } else if (arg == "--market") {
            fmt::print(stderr, "account-sim: --market needs the market service's address\n");
            return 2;
        } else {
            port_arg = std::atoi(argv[i]);
        }
    }
    auto port = sim.start(port_arg);
    if (!port) {
        fmt::print(stderr, "{}\n", port.error());
        return 1;
    }
    if (market) sim.watch_prices(*market);
    fmt::print("account-sim listening on {}\n", sim.base_url());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
