#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

namespace tavrin {

// A socket listening on a free port of 127.0.0.1; `port` receives the port.
inline int listen_on_loopback(int backlog, int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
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
  OneRequestServer(int status, std::string body, bool answer = true) {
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
    if (answer) {
      const std::string reply =
          "HTTP/1.1 " + std::to_string(status) +
          " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    } else {
      // Holds the request until the client gives up on it.
      while (::recv(client, buffer, sizeof buffer, 0) > 0) {
      }
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::promise<std::string> received_;
  std::atomic<bool> arrived_{false};
};

inline std::string header_value(const std::string& request, const std::string& name) {
  std::smatch found;
  if (!std::regex_search(request, found,
                         std::regex("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase)))
    return {};
  return found[1];
}

}  // namespace tavrin
