#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin {

// A socket listening on a free port of 127.0.0.1; `port` receives the port.
inline int listen_on_loopback(int backlog, int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, which makes the kernel pick a free port; `getsockname`
  // then reads the chosen one back into `address`.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: no listening socket");
  }
  port = ntohs(address.sin_port);
  return listener;
}

// A one-request HTTP server on 127.0.0.1: keeps the request it receives and answers with
// `status` and `body`, or never answers when `answer` is false (until the client goes away).
class OneRequestServer {
 public:
  // A status of 0 closes the connection once the request has arrived, without an answer.
  OneRequestServer(int status, std::string body, bool answer = true, std::string extra_headers = {})
      : extra_headers_(std::move(extra_headers)) {
    listener_ = listen_on_loopback(1, port_);
    thread_ = std::thread(
        [this, status, body = std::move(body), answer] { serve(status, body, answer); });
  }
  ~OneRequestServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  OneRequestServer(const OneRequestServer&) = delete;
  OneRequestServer& operator=(const OneRequestServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The whole request once it has arrived.
  std::string request() { return received_.get_future().get(); }
  bool request_arrived() const { return arrived_; }

 private:
  void serve(int status, const std::string& body, bool answer) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      received_.set_value({});
      return;
    }
    std::string request;
    char buffer[65536];
    std::size_t wanted = std::string::npos;
    while (request.size() < wanted) {
      const auto got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      const auto end = request.find("\r\n\r\n");
      if (wanted == std::string::npos && end != std::string::npos) {
        std::smatch length;
        const std::string head = request.substr(0, end);
        wanted = std::regex_search(head, length,
                                   std::regex("Content-Length: ([0-9]+)", std::regex::icase))
                     ? end + 4 + std::stoul(length[1])
                     : end + 4;
      }
    }
    arrived_ = true;
    received_.set_value(request);
    if (answer && status != 0) {
      const std::string reply =
          "HTTP/1.1 " + std::to_string(status) +
          " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n" + extra_headers_ + "Connection: close\r\n\r\n" + body;
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    } else if (answer) {
      // The answer is lost: the connection ends without one.
    } else {
      // Holds the request until the client gives up on it.
      while (::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(client);
  }

  std::string extra_headers_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // A promise hands out its future once, so `request()` may be called only once per server; a
  // second call throws.
  std::promise<std::string> received_;
  std::atomic<bool> arrived_{false};
};

// An HTTP/1.1 server on 127.0.0.1 that keeps connections open and answers every request on them
// with a small JSON upload answer, or with what `answer_to` makes of the whole request (a whole
// reply when it starts with "HTTP/1.1 ", none when it is empty); counts the
// connections it was asked to open and the requests it answered. With `answers_per_connection`, it
// closes each connection after that many answers although each answer said the connection stays
// open.
class KeepAliveServer {
 public:
  explicit KeepAliveServer(int answers_per_connection = 0,
                           std::function<std::string(const std::string&)> answer_to = {})
      : answers_per_connection_(answers_per_connection), answer_to_(std::move(answer_to)) {
    listener_ = listen_on_loopback(8, port_);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  // The order matters: after the acceptor is joined, nothing more is added to `clients_` or
  // `handlers_`, so the shutdown reaches every connection and wakes its handler from `recv`.
  // Descriptors are closed last, when no thread uses them.
  ~KeepAliveServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      const std::lock_guard lock(mutex_);
      for (const int client : clients_) ::shutdown(client, SHUT_RDWR);
    }
    for (auto& handler : handlers_) handler.join();
    for (const int client : clients_) ::close(client);
    ::close(listener_);
  }
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  int answered() const { return answered_; }

 private:
  void accept_all() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      ++connections_;
      const std::lock_guard lock(mutex_);
      clients_.push_back(client);
      handlers_.emplace_back([this, client] { answer_all(client); });
    }
  }

  void answer_all(int client) {
    int answers = 0;
    std::string pending;
    char buffer[65536];
    for (;;) {
      const auto end = pending.find("\r\n\r\n");
      std::smatch length;
      const std::string head = end == std::string::npos ? "" : pending.substr(0, end);
      const std::size_t whole =
          end == std::string::npos ? std::string::npos
          : std::regex_search(head, length,
                              std::regex("Content-Length: ([0-9]+)", std::regex::icase))
              ? end + 4 + std::stoul(length[1])
              : end + 4;
      if (whole != std::string::npos && pending.size() >= whole) {
        const std::string request = pending.substr(0, whole);
        pending.erase(0, whole);
        const std::string body =
            answer_to_ ? answer_to_(request) : R"({"files":{"code":200,"name":"kept"}})";
        // An empty answer closes the connection unanswered; one that is a whole reply goes as
        // it is.
        if (body.empty()) {
          ::shutdown(client, SHUT_RDWR);
          return;
        }
        const std::string reply =
            body.starts_with("HTTP/1.1 ")
                ? body
                : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        ++answered_;
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (++answers == answers_per_connection_) {
          ::shutdown(client, SHUT_RDWR);
          return;
        }
        continue;
      }
      const auto got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int answers_per_connection_;
  // Called from the handler threads without `mutex_`, so it must cope with parallel calls when
  // several connections are open.
  std::function<std::string(const std::string&)> answer_to_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> answered_{0};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

// Returns the first match, ignoring case, or empty text when the header is absent. `name` goes
// into the pattern as it is, so regex characters in it keep their special meaning.
inline std::string header_value(const std::string& request, const std::string& name) {
  std::smatch found;
  if (!std::regex_search(request, found,
                         std::regex("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase)))
    return {};
  return found[1];
}

}  // namespace tavrin
