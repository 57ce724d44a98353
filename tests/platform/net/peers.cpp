/*
 * Supplies what the network tests need around them: ports that refuse or stall, temporary
 * directories, a throwaway certificate and child processes. The classes own what they open and
 * release it in their destructors. A setup step that fails leaves its port, path or process id
 * unset instead of raising an error, so callers check before they go on.
 */
#include "peers.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace net_test {

namespace asio = boost::asio;

// Binding to port 0 lets the system choose a free port. The acceptor closes on return, so the
// caller's server can bind the port, but nothing reserves it in between.
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

// Binds without ever listening: connections are refused, and the port stays taken for as long as
// the object lives. `port_` is set only once each step has succeeded.
RefusingPort::RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
}

// Listens with the smallest queue and never accepts. With `full` false a client can connect but
// gets no answer; with `full` true the queue is filled first, so that even the connection attempt
// hangs.
StalledListener::StalledListener(bool full) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 0) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    if (!full) {
        ready_ = true;
        return;
    }
    // Connects until one is left unanswered: the queue is full from then on.
    for (int i = 0; i < 16 && !ready_; ++i) {
        // Non-blocking, so that connect returns at once and the wait below can be limited. The
        // sockets stay open in `fillers_`, since they are what keeps the queue full.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (filler < 0) return;
        fillers_.push_back(filler);
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) continue;
        if (errno != EINPROGRESS) return;
        pollfd waiting{filler, POLLOUT, 0};
        // No event within 500 ms means the connection was left unanswered, so the queue is full.
        // An event means it was settled, and the next of up to 16 tries follows.
        ready_ = ::poll(&waiting, 1, 500) == 0;
    }
}

StalledListener::~StalledListener() {
    for (const int filler : fillers_) ::close(filler);
    if (fd_ >= 0) ::close(fd_);
}

// Tries a new socket about every 20 ms until one connects. The deadline is checked before each
// try, so a timeout of zero gives false without trying.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    asio::io_context io;
    while (std::chrono::steady_clock::now() < deadline) {
        asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({asio::ip::address_v4::loopback(), port}, ec);
        if (!ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-net-XXXXXX").string();
    // mkdtemp writes the final name into `pattern`; on failure `path_` stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string find_program(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Appended after the user's own entries, so those win, and programs in the system directories
    // are found even when PATH leaves them out.
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find(':', start);
        const std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries, as in "a::b" or from an unset PATH, are skipped instead of meaning the
        // current directory.
        if (!dir.empty()) {
            const auto candidate = std::filesystem::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

std::optional<TestCertificate> make_test_certificate(const std::string& dir) {
    const std::string openssl = find_program("openssl");
    if (openssl.empty()) return std::nullopt;
    TestCertificate cert{dir + "/test-cert.pem", dir + "/test-key.pem"};
    const std::string command = openssl + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost" +
                                " -addext subjectAltName=DNS:localhost,IP:127.0.0.1" + " -keyout " + cert.key_file + " -out " +
                                cert.cert_file + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return cert;
}

// `argv` is taken by value, so the pointers collected from it stay valid through the spawn. The
// list must end in a null pointer, and the first entry must be a path, because posix_spawn does
// not search PATH.
ChildProcess::ChildProcess(std::vector<std::string> argv, std::string working_dir) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

// Asks with SIGTERM, then checks 200 times at 10 ms intervals, about two seconds, before it kills
// the process. Both ways collect the exit status, so no zombie remains. Setting `pid_` to -1 makes
// a second call, such as the destructor's, do nothing and keeps it from signalling a reused id.
void ChildProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace net_test
