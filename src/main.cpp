#include "platform/log/log.hpp"

int main() {
    platform::log::info("orvane", "orvane: start-up stops after the command line until the window layer lands");
    return 0;
}
