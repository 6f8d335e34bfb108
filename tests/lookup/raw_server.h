// A bare HTTP server on 127.0.0.1 for replies no well-behaved library would
// send: each connection's request head is read, then the handler of the
// longest matching path prefix writes whatever bytes it likes (a lying
// Content-Length, a gzip bomb, an endless body, one byte a second).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

// Borrows the descriptor and never closes it; RawServer::serve does that once the handler has
// returned, so a handler must not keep the connection.
class RawConnection {
public:
    explicit RawConnection(int fd) : fd_(fd) {}
    // False once the client has gone (or the server stops).
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // client that has gone into an error return; without it SIGPIPE would end the whole
            // test process.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// One thread accepts and each connection gets a worker of its own, so a slow handler holds up no
// other client. mutex_ guards routes_, open_ and workers_ while both kinds of thread run.
class RawServer {
public:
    using Handler = std::function<void(RawConnection&)>;

    RawServer() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one; getsockname reads it back for
        // url().
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("no socket for the raw server");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~RawServer() {
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        // Joined first: after this no worker or descriptor can be added behind the loops below.
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);  // ends writes in progress
        }
        // Joined without the lock, because each worker takes mutex_ on its way out.
        for (auto& t : workers_) t.join();
        ::close(listen_fd_);
    }

    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void on(const std::string& prefix, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[prefix] = std::move(handler);
    }

private:
    void accept_loop() {
        while (!stopping_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The 100 ms limit lets the loop look at stopping_ even when nobody connects.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard lock(mutex_);
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        const auto sp1 = head.find(' ');
        const auto sp2 = head.find(' ', sp1 + 1);
        // "GET /a HTTP/1.1" has its spaces at 3 and 6, which gives "/a".
        const std::string path = sp1 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            size_t longest = 0;
            for (const auto& [prefix, h] : routes_)
                if (path.rfind(prefix, 0) == 0 && prefix.size() >= longest) {
                    longest = prefix.size();
                    // Copied, so that it runs outside the lock and on() can replace it meanwhile.
                    handler = h;
                }
        }
        RawConnection c(fd);
        if (handler) handler(c);
        else c.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        // let the client read what was sent before the socket goes
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        // Closing and forgetting the descriptor under one lock keeps the destructor from shutting
        // down a number the system has since given to another socket.
        std::lock_guard lock(mutex_);
        ::close(fd);
        std::erase(open_, fd);
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::map<std::string, Handler> routes_;
};

}  // namespace fakes
