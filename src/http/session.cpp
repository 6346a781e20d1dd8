#include "http/session.hpp"

#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "http/server.hpp"

namespace stowbox::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using Parser = bhttp::request_parser<bhttp::string_body>;

constexpr auto awaitable_tuple = asio::as_tuple(asio::use_awaitable);

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

// One connection. Lives in the frame of its coroutine and registers itself
// with its worker so that a graceful stop can reach it.
class Session {
 public:
  Session(WorkerState& worker, asio::ip::tcp::socket socket) : worker_(worker), stream_(std::move(socket)) {
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = remote.address();
    worker_.sessions.insert(this);
  }
  ~Session() { worker_.sessions.erase(this); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] bool idle() const noexcept { return idle_; }
  void close() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  asio::awaitable<void> run();

 private:
  class Body;

  asio::awaitable<void> answer_and_close(unsigned status, std::string text, unsigned version);
  asio::awaitable<void> drain_unread_body();

  WorkerState& worker_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<asio::ip::address> peer_;
  bool idle_ = true;
};

// The body of the request in progress, read from the connection only when a
// route asks for it.
class Session::Body final : public BodySource {
 public:
  Body(Session& session, Parser& parser) : session_(session), parser_(parser) {}

  [[nodiscard]] std::optional<std::uint64_t> declared_length() const override {
    const auto length = parser_.content_length();
    if (!length) return std::nullopt;
    return *length;
  }

  asio::awaitable<std::expected<std::string, BodyReadFailure>> read(std::uint64_t limit) override {
    if (!parser_.is_done()) {
      // A client that waits for leave to send its body gets it now, and only
      // now: a refused request never invites the body.
      if (const auto expect = parser_.get().find(bhttp::field::expect);
          expect != parser_.get().end() && iequals(expect->value(), "100-continue")) {
        bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, parser_.get().version()};
        session_.stream_.expires_after(session_.worker_.limits.transfer_timeout);
        auto [ec, written] = co_await bhttp::async_write(session_.stream_, go_on, awaitable_tuple);
        if (ec) {
          failed_ = true;
          co_return std::unexpected(BodyReadFailure{false, ec.message()});
        }
      }
      parser_.body_limit(limit);
      session_.stream_.expires_after(session_.worker_.limits.transfer_timeout);
      auto [ec, read] = co_await bhttp::async_read(session_.stream_, session_.buffer_, parser_, awaitable_tuple);
      if (ec) {
        failed_ = true;
        co_return std::unexpected(BodyReadFailure{ec == bhttp::error::body_limit, ec.message()});
      }
    }
    co_return std::move(parser_.get().body());
  }

  [[nodiscard]] bool failed() const noexcept { return failed_; }

 private:
  Session& session_;
  Parser& parser_;
  bool failed_ = false;
};

asio::awaitable<void> Session::run() {
  const ServerLimits& limits = worker_.limits;
  for (;;) {
    if (worker_.stopping) break;
    // A new parser for every message, as the parser keeps per-message state.
    Parser parser;
    parser.header_limit(limits.header_limit);
    // The body reader enforces the body limit itself, after the route and the
    // guard have had their say.
    parser.body_limit(boost::none);

    idle_ = true;
    stream_.expires_after(limits.head_timeout);
    auto [ec, read] = co_await bhttp::async_read_header(stream_, buffer_, parser, awaitable_tuple);
    idle_ = false;
    if (ec) {
      if (ec == bhttp::error::header_limit) {
        co_await answer_and_close(431, "request header fields too large", 11);
      } else if (ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() && ec != bhttp::error::end_of_stream &&
                 ec != bhttp::error::partial_message) {
        co_await answer_and_close(400, "bad request: " + ec.message(), 11);
      }
      break;  // end of stream, timeout, reset, or a stop
    }

    Body body(*this, parser);
    Request request(parser.get().base(), peer_, body);
    Response response = co_await worker_.application.handle(request);

    const bool unread_body = !parser.is_done();
    const bool keep_alive = parser.get().keep_alive() && !worker_.stopping && !body.failed() && !unread_body;
    response.message.version(parser.get().version());
    response.message.keep_alive(keep_alive);
    stream_.expires_after(limits.transfer_timeout);
    auto [write_ec, written] = co_await bhttp::async_write(stream_, response.message, awaitable_tuple);
    if (write_ec || !keep_alive) {
      if (!write_ec && unread_body && !body.failed()) co_await drain_unread_body();
      break;
    }
  }
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  stream_.socket().close(ignored);
}

asio::awaitable<void> Session::answer_and_close(unsigned status, std::string text, unsigned version) {
  Response response = bare_text(status, std::move(text));
  response.message.version(version);
  response.message.keep_alive(false);
  stream_.expires_after(worker_.limits.transfer_timeout);
  co_await bhttp::async_write(stream_, response.message, awaitable_tuple);
}

// Closing a socket with unread bytes in its receive queue resets the
// connection, and a client still sending its body may then lose the answer
// it was sent. So after answering, stop sending and read what is still in
// flight for a while before closing.
asio::awaitable<void> Session::drain_unread_body() {
  beast::error_code ignored;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  std::array<char, 16 * 1024> scratch;
  std::uint64_t drained = 0;
  constexpr std::uint64_t drain_limit = 64 * 1024 * 1024;
  stream_.expires_after(worker_.limits.transfer_timeout);
  while (drained < drain_limit) {
    auto [ec, n] = co_await stream_.async_read_some(asio::buffer(scratch), awaitable_tuple);
    if (ec) break;
    drained += n;
  }
}

void WorkerState::begin_stop() {
  stopping = true;
  // Copy first: closing a session may end its coroutine and unregister it.
  const std::vector<Session*> current(sessions.begin(), sessions.end());
  for (Session* session : current) {
    if (session->idle()) session->close();
  }
}

asio::awaitable<void> serve_connection(WorkerState& worker, asio::ip::tcp::socket socket) {
  Session session(worker, std::move(socket));
  co_await session.run();
}

}  // namespace stowbox::http
