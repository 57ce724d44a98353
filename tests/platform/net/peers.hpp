// Peers for the network tests: free loopback ports, a throwaway TLS certificate, and child
// processes (nginx, Node.js) started and stopped by the test.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net_test {

std::uint16_t free_port();

// A loopback port that refuses connections for the object's life: bound but not listening, so
// no other test or process can take it meanwhile (a port merely found free could be).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};
// A loopback listener that never accepts. With `full`, its queue of connections is filled
// first, so a further connect is never answered (the kernel drops its opening); without, a
// connect is answered by the kernel and nothing more is ever said.
class StalledListener {
public:
    explicit StalledListener(bool full);
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    std::uint16_t port() const { return port_; }
    // False when the queue could not be seen to fill.
    bool ready() const { return ready_; }

private:
    int fd_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
    bool ready_ = false;
};

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl tool; none when
// the tool is missing.
struct TestCertificate {
    std::string cert_file;
    std::string key_file;
};
std::optional<TestCertificate> make_test_certificate(const std::string& dir);

// The path of an installed program, searched in PATH and the sbin folders; empty when missing.
std::string find_program(const std::string& name);

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> argv, std::string working_dir = {});
    ~ChildProcess();
    bool running() const { return pid_ > 0; }
    void stop();

private:
    pid_t pid_ = -1;
};

}  // namespace net_test
