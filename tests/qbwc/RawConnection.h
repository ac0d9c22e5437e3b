#pragma once
// A connection to the service that sends exactly what a test says, as slowly
// as it says: TCP from a chosen loopback address (a stranger's, so that the
// office's Web Connector on 127.0.0.1 is another peer), with TLS when asked
// (the service's certificate trusted, the versions and ciphers the test
// names).
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace taxloom::testing {

class RawConnection {
public:
    RawConnection(int port, const std::string& from = "127.0.0.2") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
        connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    ~RawConnection() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // The TLS handshake; false when the service refuses it. `maxVersion` 0:
    // any; `ciphers` empty: OpenSSL's own list.
    bool startTls(const std::filesystem::path& trusted, int maxVersion = 0, const std::string& ciphers = {}) {
        if (!connected_) return false;
        ctx_ = SSL_CTX_new(TLS_client_method());
        // Old versions and ciphers are offered here only to see them refused.
        SSL_CTX_set_security_level(ctx_, 0);
        SSL_CTX_clear_mode(ctx_, SSL_MODE_AUTO_RETRY);
        SSL_CTX_set_min_proto_version(ctx_, TLS1_VERSION);
        if (maxVersion) SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        if (!ciphers.empty() && SSL_CTX_set_cipher_list(ctx_, ciphers.c_str()) != 1) return false;
        SSL_CTX_load_verify_locations(ctx_, trusted.c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        ERR_clear_error();
        bool ok = SSL_connect(ssl_) == 1;
        ERR_clear_error();
        return ok;
    }
    // The cipher agreed ("" before TLS).
    std::string cipher() const { return ssl_ ? SSL_get_cipher_name(ssl_) : ""; }

    // False once the service no longer takes what is sent.
    bool send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n;
            if (ssl_) {
                ERR_clear_error();
                n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            } else {
                n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            }
            if (n <= 0) return false;
            sent_ += static_cast<std::size_t>(n);
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    std::size_t sent() const { return sent_; }

    // Drops the connection at once with a reset, as a client that gives up
    // does: the service's next write to it fails.
    void reset() {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
        ended_ = true;
    }

    // What arrives within `wait`, up to the end of the connection.
    std::string receive(std::chrono::milliseconds wait) {
        std::string out;
        const auto until = std::chrono::steady_clock::now() + wait;
        char buf[4096];
        while (readable(until)) {
            ssize_t n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
            // A TLS record that held no data (a session ticket): read on.
            if (n <= 0 && ssl_ && SSL_get_error(ssl_, static_cast<int>(n)) == SSL_ERROR_WANT_READ) continue;
            if (n <= 0) {
                ended_ = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Whether the service ended the connection within `wait` (what it sent
    // before is read and dropped).
    bool closedWithin(std::chrono::milliseconds wait) {
        receive(wait);
        return ended_;
    }

private:
    bool readable(std::chrono::steady_clock::time_point until) {
        if (ended_) return false;
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
            if (r > 0) return true;
            if (r == 0 || errno != EINTR) return false;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::size_t sent_ = 0;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

}  // namespace taxloom::testing
