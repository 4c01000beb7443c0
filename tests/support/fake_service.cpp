#include "support/fake_service.h"

#include <httplib.h>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace pw_test {

namespace {

// A connection holds its thread until it closes, idle keep-alive time and scripted pauses
// included, so this bounds how many connections are served at once; further ones wait in the
// pool's queue.
constexpr std::size_t kServerThreads = 16;

// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Counts the connections that the server accepts: every accepted socket is one queued task.
class CountingPool : public httplib::ThreadPool {
public:
    CountingPool(std::size_t threads, std::shared_ptr<std::atomic<std::size_t>> counter)
        : httplib::ThreadPool(threads), counter_(std::move(counter)) {}
    // Counts before the task is handed on, so a client that has its reply finds its connection
    // already counted. One kept-alive connection can carry several requests, so this is not a
    // count of requests.
    void enqueue(std::function<void()> fn) override {
        ++*counter_;
        httplib::ThreadPool::enqueue(std::move(fn));
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> counter_;
};

// Closes every accepted connection: before reading a byte, or after reading the request and sending
// the reply.
class ClosingServer : public httplib::Server {
public:
    ClosingServer(std::shared_ptr<std::atomic<std::size_t>> counter, std::string reply)
        : counter_(std::move(counter)), reply_(std::move(reply)) {}

private:
    // Replaces httplib's own handling of an accepted socket: no HTTP is parsed, no handler runs,
    // and the socket must be closed here.
    bool process_and_close_socket(socket_t sock) override {
        ++*counter_;
        if (!reply_.empty()) {
            // The request comes in one piece on the loopback; reading it first keeps the close
            // from resetting the connection before the client has read the reply.
            char request[8192];
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(sock, &readable);
            // Waits at most two seconds, so a client that connects and sends nothing cannot hold
            // the thread for good; the reply is then sent all the same.
            timeval wait{2, 0};
            if (::select(static_cast<int>(sock + 1), &readable, nullptr, nullptr, &wait) > 0)
                ::recv(sock, request, sizeof request, 0);
            std::size_t sent = 0;
            // send() may take only part of the bytes, so the loop goes on from `sent`; a result of
            // 0 or less ends it with the rest unsent.
            while (sent < reply_.size()) {
                auto n = ::send(sock, reply_.data() + sent, static_cast<int>(reply_.size() - sent), 0);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
#ifdef _WIN32
            ::shutdown(sock, SD_SEND);
#else
            ::shutdown(sock, SHUT_WR);
#endif
        }
        httplib::detail::close_socket(sock);
        return true;
    }
    std::shared_ptr<std::atomic<std::size_t>> counter_;
    std::string reply_;
};

// "bytes=a-b" → (a, b); nothing for any other form.
std::optional<std::pair<std::size_t, std::size_t>> parse_range(const std::string& value, std::size_t size) {
    if (value.rfind("bytes=", 0) != 0)
        return std::nullopt;
    std::string bounds = value.substr(6);
    // A dash at position 0 is the suffix form such as "bytes=-5", which gets no range here.
    std::size_t dash = bounds.find('-');
    if (dash == std::string::npos || dash == 0)
        return std::nullopt;
    // std::stoull throws when a bound does not start with a number or is too large; both cases
    // count as no range.
    try {
        std::size_t first = std::stoull(bounds.substr(0, dash));
        // An open end runs to the last byte: with size 10, "bytes=4-" gives (4, 9). "bytes=4-99"
        // gives the same pair through the clamp below, and "bytes=10-12" gives nothing. With size
        // 0 no `first` passes the next check, so the wrapped size - 1 is never returned.
        std::size_t last = dash + 1 < bounds.size() ? std::stoull(bounds.substr(dash + 1)) : size - 1;
        if (first > last || first >= size)
            return std::nullopt;
        return std::make_pair(first, std::min(last, size - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The listening thread has started; a server that does not come up within seconds fails the test.
// Binds `server` to a free port of 127.0.0.1, serves it on `listener` and returns the port once it
// accepts connections. `what` names the server in the errors.
int start_listening(httplib::Server& server, std::thread& listener, const std::string& what) {
    // Binding before the thread starts makes the port known here and lets a failed bind be
    // reported to the caller.
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("The " + what + " could not bind to 127.0.0.1.");
    // The thread holds a reference to `server`, so the owner must stop the server and join
    // `listener` before destroying it.
    listener = std::thread([&server] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running()) {
        // Destroying a std::thread that is still joinable ends the process, so the thread is
        // stopped and joined before the error is thrown.
        if (std::chrono::steady_clock::now() > deadline) {
            server.stop();
            listener.join();
            throw std::runtime_error("The " + what + " did not start listening.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    std::string wanted = ascii_lower(name);
    for (const auto& [key, value] : headers)
        if (ascii_lower(key) == wanted)
            return value;
    return std::nullopt;
}

// Splits first and decodes afterwards, so an encoded "&" or "=" stays inside its name or value.
// Only the first "=" of a pair separates: "a=b=c&d" gives ("a", "b=c") and ("d", ""). Repeated
// names are all kept.
std::vector<std::pair<std::string, std::string>> RecordedRequest::form() const {
    std::vector<std::pair<std::string, std::string>> fields;
    if (body.empty())
        return fields;
    std::size_t start = 0;
    // The bound includes body.size(), so a trailing "&" yields one more field with an empty name
    // and value: "a=1&" gives two fields.
    while (start <= body.size()) {
        std::size_t amp = body.find('&', start);
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        std::size_t eq = pair.find('=');
        std::string name = pair.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        fields.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return fields;
}

std::vector<std::string> RecordedRequest::form_names() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : form())
        names.push_back(name);
    return names;
}

// Decodes the whole body on each call and returns the first match; a field sent without a value
// gives an empty string, not nothing.
std::optional<std::string> RecordedRequest::form_value(std::string_view name) const {
    for (const auto& [key, value] : form())
        if (key == name)
            return value;
    return std::nullopt;
}

Reply Reply::json(const nlohmann::json& answer, int status) {
    Reply reply;
    reply.status = status;
    reply.body = answer.dump();
    return reply;
}

Reply Reply::text(int status, std::string body, std::string content_type) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.content_type = std::move(content_type);
    return reply;
}

// ---------------------------------------------------------------------------------------------

TlsIdentity make_self_signed_identity() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert)
        throw std::runtime_error("Could not make a test key and certificate.");
    // X.509 versions count from zero, so 2 means version 3, which extensions such as the one below
    // need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts an hour in the past, which leaves room for small clock differences, and ends
    // a day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    // This pointer belongs to the certificate: entries added through it change the subject in
    // place, and it must not be freed. Using the same name as issuer makes the certificate
    // self-issued.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    // The signature covers all the fields set above, so signing must stay the last change to the
    // certificate.
    X509_sign(cert, key, EVP_sha256());

    auto to_pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // `data` points into the BIO's own buffer, so the text is copied into `pem` before the BIO
        // is freed.
        long length = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return pem;
    };
    TlsIdentity identity;
    identity.certificate_pem = to_pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    identity.private_key_pem =
        to_pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(cert);
    EVP_PKEY_free(key);
    return identity;
#else
    throw std::runtime_error("This build has no TLS for the fake service.");
#endif
}

// ---------------------------------------------------------------------------------------------

FakeService::FakeService() {
    start(std::make_unique<httplib::Server>(), false);
}

FakeService::FakeService(const TlsIdentity& tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    // A memory BIO reads straight from the string without copying, so `tls` must stay alive until
    // both PEM texts are parsed.
    BIO* cert_bio = BIO_new_mem_buf(tls.certificate_pem.data(), static_cast<int>(tls.certificate_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(tls.private_key_pem.data(), static_cast<int>(tls.private_key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!cert || !key)
        throw std::runtime_error("The test certificate could not be read.");
    // The server's TLS context takes its own references to the certificate and key, so the local
    // ones are released right after.
    auto server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server->is_valid())
        throw std::runtime_error("The TLS test server could not start.");
    start(std::move(server), true);
#else
    (void)tls;
    throw std::runtime_error("This build has no TLS for the fake service.");
#endif
}

FakeService::~FakeService() {
    stop();
}

// Sets up everything the handlers use before the server listens. Until then no other thread knows
// this object, which is why fallback_ is set without the lock.
void FakeService::start(std::unique_ptr<httplib::Server> server, bool tls) {
    server_ = std::move(server);
    tls_ = tls;
    fallback_ = [](const RecordedRequest&) { return Reply::json(nlohmann::json::object(), 404); };
    auto counter = connections_;
    // httplib asks for the queue when it begins to listen and owns the returned pool; the shared
    // counter lets the pool and connection_count() use the same number.
    server_->new_task_queue = [counter] { return new CountingPool(kServerThreads, counter); };
    // An idle kept-alive connection gives its thread back after one second.
    server_->set_keep_alive_timeout(1);

    // Runs on a pool thread, possibly several at a time. It must not hold mutex_ when it calls
    // answer() or pause(), since both lock it.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record;
        record.time = std::chrono::steady_clock::now();
        record.method = req.method;
        record.target = req.target;
        record.path = req.path;
        record.body = req.body;
        record.remote_port = req.remote_port;
        for (const auto& [key, value] : req.headers)
            record.headers.emplace_back(key, value);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer is made, so a test that has received a reply finds its
            // request in requests().
            requests_.push_back(record);
        }
        Reply reply = answer(record);
        // The script decides about ranges, not the server library.
        const_cast<httplib::Request&>(req).ranges.clear();
        if (reply.delay_before_headers.count() > 0 && !pause(reply.delay_before_headers))
            return;

        res.status = reply.status;
        for (const auto& [key, value] : reply.headers)
            res.set_header(key, value);
        // set_header adds a header and does not replace one of the same name, so each cookie gets
        // its own Set-Cookie line.
        for (const std::string& cookie : reply.set_cookies)
            res.set_header("Set-Cookie", cookie);

        // The content providers run after this handler has returned and `reply` is gone, so they
        // capture their own copy of the body.
        std::string body = reply.body;
        // The slice is taken first, so chunking, pieces and cut_after apply to it and not to the
        // full body. With 10 bytes, "bytes=2-5" sends 4 bytes and "Content-Range: bytes 2-5/10".
        // When parse_range gives nothing, the scripted status and full body stay.
        if (reply.honour_range) {
            if (auto range = parse_range(record.header("Range").value_or(""), body.size())) {
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                    std::to_string(range->second) + "/" + std::to_string(body.size()));
                body = body.substr(range->first, range->second - range->first + 1);
            }
        }
        // Chunked wins over the options below: cut_after and declared_length have no effect with
        // it. A body of 10 bytes in pieces of 4 goes out as 4, 4 and 2, with a pause before the
        // second and third.
        if (reply.chunked) {
            std::size_t piece = reply.piece_size > 0 ? reply.piece_size : std::max<std::size_t>(body.size(), 1);
            auto pause_between = reply.piece_pause;
            res.set_chunked_content_provider(
                reply.content_type, [this, body, piece, pause_between](std::size_t, httplib::DataSink& sink) {
                    for (std::size_t pos = 0; pos < body.size(); pos += piece) {
                        if (pos > 0 && pause_between.count() > 0 && !pause(pause_between))
                            return false;
                        if (!sink.write(body.data() + pos, std::min(piece, body.size() - pos)))
                            return false;
                    }
                    // Writes the closing chunk. The early returns above leave it out, so a client
                    // sees an unfinished body when the service stops during a pause.
                    sink.done();
                    return true;
                });
            return;
        }
        bool shaped = reply.piece_size > 0 || reply.cut_after || reply.declared_length;
        if (!shaped) {
            res.set_content(body, reply.content_type.c_str());
            return;
        }
        // For a 100-byte body, cut_after 40 announces 100 and sends 40. A declared_length of 120
        // announces 120 and sends 100. In both cases `limit` is below `length`, so the provider
        // ends by returning false and httplib drops the connection.
        std::size_t length = reply.declared_length.value_or(body.size());
        if (reply.cut_after || reply.declared_length)
            res.set_header("Connection", "close");
        std::size_t limit = std::min(body.size(), reply.cut_after.value_or(body.size()));
        std::size_t piece = reply.piece_size > 0 ? reply.piece_size : body.size();
        auto pause_between = reply.piece_pause;
        res.set_content_provider(length, reply.content_type,
                                 [this, body, limit, piece, pause_between, length](std::size_t offset, std::size_t,
                                                                                   httplib::DataSink& sink) {
                                     // The first call sends all there is, starting at byte 0; a
                                     // call at another offset has nothing to add and ends the
                                     // transfer.
                                     if (offset != 0)
                                         return false;
                                     std::size_t pos = 0;
                                     while (pos < limit) {
                                         if (pos > 0 && pause_between.count() > 0 && !pause(pause_between))
                                             return false;
                                         std::size_t n = std::min(piece, limit - pos);
                                         if (!sink.write(body.data() + pos, n))
                                             return false;
                                         pos += n;
                                     }
                                     // Fewer bytes than announced: end the connection mid-body.
                                     return limit >= length;
                                 });
    };
    // The pattern matches every path, because answer() chooses by path. Only POST and GET, with
    // the HEAD requests that httplib passes to GET handlers, are recorded and scripted.
    server_->Post(".*", handler);
    server_->Get(".*", handler);

    port_ = start_listening(*server_, listener_, "fake service");
}

std::string FakeService::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void FakeService::on(const std::string& path, Reply reply) {
    on(path, Script([reply](const RecordedRequest&) { return reply; }));
}

void FakeService::on(const std::string& path, std::vector<Reply> replies) {
    if (replies.empty())
        throw std::invalid_argument("A script needs at least one reply.");
    // The position is held through a shared pointer, so copies of the std::function go on in the
    // same sequence. With two replies, requests get index 0, 1, 1 and so on. answer() calls the
    // script under mutex_, which keeps the count exact. An empty list is refused because size() -
    // 1 would wrap.
    auto next = std::make_shared<std::size_t>(0);
    on(path, Script([replies = std::move(replies), next](const RecordedRequest&) {
           std::size_t index = std::min(*next, replies.size() - 1);
           ++*next;
           return replies[index];
       }));
}

// The other overloads end here. A second call for the same path replaces its script, so a sequence
// of replies starts anew.
void FakeService::on(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
}

void FakeService::otherwise(Script script) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(script);
}

// Matches the whole path exactly, with no prefixes. A script must not call on(), otherwise(),
// requests() or stop() of the same service: they lock mutex_, which is held here and is not
// recursive.
Reply FakeService::answer(const RecordedRequest& request) {
    // Scripts run one at a time, so a script that counts needs no lock of its own.
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(request.path);
    return it != scripts_.end() ? it->second(request) : fallback_(request);
}

// Returns a copy made under the lock, so the caller can walk through it while further requests
// arrive.
std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> FakeService::requests_to(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& r : requests())
        if (r.path == path)
            matching.push_back(std::move(r));
    return matching;
}

// wait_for releases mutex_ while it waits, so other requests go on during a pause. It gives the
// predicate's value at the end: false after the full time, true as soon as stop() has set the
// flag.
bool FakeService::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopping_cv_.wait_for(lock, duration, [this] { return stopping_; });
}

// Runs its steps once; the destructor's call after an explicit stop() returns at the first check.
// Must not be called from a server thread, since the join waits for the handlers to end.
void FakeService::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    // Without this wake-up, a handler in a long scripted pause would hold up the join below for
    // the rest of that pause.
    stopping_cv_.notify_all();
    if (server_)
        server_->stop();
    if (listener_.joinable())
        listener_.join();
}

// ---------------------------------------------------------------------------------------------

ClosingListener::ClosingListener(std::string reply) {
    server_ = std::make_unique<ClosingServer>(connections_, std::move(reply));
    port_ = start_listening(*server_, listener_, "closing listener");
}

// The listening thread uses *server_, so it must have ended before the members are destroyed.
ClosingListener::~ClosingListener() {
    server_->stop();
    if (listener_.joinable())
        listener_.join();
}

std::string ClosingListener::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// ---------------------------------------------------------------------------------------------

SilentListener::SilentListener() {
    socket_t sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock == INVALID_SOCKET)
        throw std::runtime_error("The silent listener could not make a socket.");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
    // `address`, in network byte order.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // No accept() follows: the system completes connections into the queue of 16 by itself, and
    // clients beyond its room may not get connected.
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(sock, 16) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        httplib::detail::close_socket(sock);
        throw std::runtime_error("The silent listener could not listen on 127.0.0.1.");
    }
    socket_ = static_cast<std::intptr_t>(sock);
    port_ = ntohs(address.sin_port);
}

// Closing the listening socket also drops the connections still waiting in its queue.
SilentListener::~SilentListener() {
    httplib::detail::close_socket(static_cast<socket_t>(socket_));
}

std::string SilentListener::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// ---------------------------------------------------------------------------------------------

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str()))
        previous_ = old;
#ifdef _WIN32
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
#endif
}

// previous_ is empty when the variable did not exist, and then it is removed again.
ScopedEnv::~ScopedEnv() {
#ifdef _WIN32
    _putenv_s(name_.c_str(), previous_ ? previous_->c_str() : "");
#else
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
#endif
}

}  // namespace pw_test
