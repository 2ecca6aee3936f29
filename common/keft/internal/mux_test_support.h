// Test support for the multiplexer: a listener that records every answer, an
// HTTP factory whose POSTs the test answers by hand, and the configuration
// block.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/keft/public/keftrecord.h"
#include "common/keft/public/keftresponse.h"
#include "common/net/http/winm/public/httpfactory.h"

// One HandleResponse as a listener saw it.
struct MuxAnswerSeen {
  std::string name;  // the listener's name
  int id = 0;
  int status = 0;
  bool error = false;
  std::string payload;
};

// Records every answer into a log; action, when set, runs inside
// HandleResponse (to cancel another request, or to refuse the answer).
class MuxRecordingListener : public KeftResponseListener {
 public:
  using Action = std::function<void(KeftRequest* request, KeftResponse* response, bool* ok)>;
  MuxRecordingListener(std::string name, std::vector<MuxAnswerSeen>* log, Action action = nullptr)
      : name_(std::move(name)), log_(log), action_(std::move(action)) {}

  void HandleResponse(KeftRequest* request, KeftResponse* response, bool* ok) override {
    MuxAnswerSeen seen;
    seen.name = name_;
    seen.id = response->id();
    seen.status = response->Status();
    seen.error = response->IsError();
    if (DataReader* reader = response->NewBodyReader()) {
      GVector<uint8_t> bytes = reader->ReadBytes(reader->size() - reader->position());
      seen.payload.assign(reinterpret_cast<const char*>(bytes.data()), bytes.count());
      delete reader;
    }
    log_->push_back(seen);
    if (action_) action_(request, response, ok);
  }

 private:
  std::string name_;
  std::vector<MuxAnswerSeen>* log_;
  Action action_;
};

// The senders' side of a test: they own their requests, each with a
// recording listener named after it.
struct MuxSenders {
  std::vector<MuxAnswerSeen> log;
  std::vector<std::unique_ptr<GVector<uint8_t>>> payloads;
  std::vector<std::unique_ptr<KeftServiceRequest>> requests;

  // A request for the service "g:x"; payload_bytes of payload make its record
  // that much larger.
  KeftServiceRequest* Request(const std::string& name, int payload_bytes = 0,
                              MuxRecordingListener::Action action = nullptr) {
    payloads.push_back(std::make_unique<GVector<uint8_t>>());
    payloads.back()->ResizeZeroFill(payload_bytes);
    requests.push_back(std::make_unique<KeftServiceRequest>(GString::FromUtf8("g:x"), 0, payloads.back().get()));
    requests.back()->SetListener(new MuxRecordingListener(name, &log, std::move(action)));
    return requests.back().get();
  }

  void Delete(KeftServiceRequest* request) {
    for (auto& owned : requests) {
      if (owned.get() == request) owned.reset();
    }
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& seen : log) names.push_back(seen.name);
    return names;
  }

  // How many answers the named request got.
  int AnswersOf(const std::string& name) const {
    int n = 0;
    for (const auto& seen : log) n += seen.name == name;
    return n;
  }
};

inline std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

inline KeftClientConfig* NewMuxTestConfig(const std::string& endpoint) {
  const char* values[KeftClientConfig::kCount] = {"kwx", "1.0", "en-US", "web", "", endpoint.c_str(), "WinMo"};
  KeftClientConfig* config = new KeftClientConfig;
  for (int i = 0; i < KeftClientConfig::kCount; ++i) config->strings[i] = GString::FromUtf8(values[i]);
  return config;
}

class FakeHttpFactory;

// A POST that the test finishes with Complete or Fail; like the real request
// it deletes itself after its final callback.
class FakeHttpRequest : public HttpRequest {
 public:
  FakeHttpRequest(FakeHttpFactory* factory, std::string url, const GVector<uint8_t>* body,
                  GVector<uint8_t>* response, HttpResponseInfo* info);
  ~FakeHttpRequest() override;

  void Start(HttpRequestListener* listener) override { listener_ = listener; }
  void Release() override { delete this; }
  void AddHeader(const GString& name, const GString& value) override {
    headers_.push_back(Utf8(name) + ": " + Utf8(value));
  }
  int32_t GetStatusCode() const override { return status_; }
  GString GetRedirectLocation() const override { return GString(); }
  HttpHeaderIterator* GetResponseHeaders() override { return response_headers_; }
  void Pause() override {}
  void Resume() override {}
  bool IsPaused() const override { return false; }

  // Fills the response as the server sent it, then calls OnComplete (status
  // 200 to 299) or OnFailed, then deletes itself.
  void Finish(int status, const std::string& content_type, const std::string& body);

  const std::string& url() const { return url_; }
  std::string body() const {
    return std::string(reinterpret_cast<const char*>(body_->data()), static_cast<size_t>(body_->count()));
  }
  const std::vector<std::string>& headers() const { return headers_; }
  bool started() const { return listener_ != nullptr; }

 private:
  FakeHttpFactory* factory_;
  std::string url_;
  const GVector<uint8_t>* body_;
  GVector<uint8_t>* response_;
  HttpResponseInfo* info_;
  HttpRequestListener* listener_ = nullptr;
  std::vector<std::string> headers_;
  int32_t status_ = 0;
  HttpHeaderIterator* response_headers_ = nullptr;
};

class FakeHttpFactory : public HttpFactory {
 public:
  void SetUserAgent(const GString&) override {}
  HttpRequest* CreateGet(const GString&, GVector<uint8_t>*, HttpResponseInfo*) override { return nullptr; }
  HttpRequest* CreatePost(const GString& url, const GVector<uint8_t>* body, GVector<uint8_t>* response,
                          HttpResponseInfo* info) override {
    FakeHttpRequest* request = new FakeHttpRequest(this, Utf8(url), body, response, info);
    live.push_back(request);
    return request;
  }
  HttpRequest* CreateGetStreaming(const GString&, GVector<uint8_t>*, HttpResponseInfo*) override { return nullptr; }

  // The POSTs not yet finished or released, oldest first.
  std::vector<FakeHttpRequest*> live;
  int released = 0;  // deleted before their final callback
  int created() const { return static_cast<int>(live.size()) + finished + released; }
  int finished = 0;
};

inline FakeHttpRequest::FakeHttpRequest(FakeHttpFactory* factory, std::string url, const GVector<uint8_t>* body,
                                        GVector<uint8_t>* response, HttpResponseInfo* info)
    : factory_(factory), url_(std::move(url)), body_(body), response_(response), info_(info) {}

inline FakeHttpRequest::~FakeHttpRequest() {
  delete response_headers_;
  std::vector<FakeHttpRequest*>& live = factory_->live;
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == this) {
      live.erase(live.begin() + static_cast<long>(i));
      ++factory_->released;
      break;
    }
  }
}

inline void FakeHttpRequest::Finish(int status, const std::string& content_type, const std::string& body) {
  std::string header_text = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  response_headers_ = new HttpHeaderIterator(
      GVector<uint8_t>(static_cast<int>(header_text.size()), reinterpret_cast<const uint8_t*>(header_text.data())));
  response_->Append(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
  status_ = status;
  info_->status_code = status;
  std::vector<FakeHttpRequest*>& live = factory_->live;
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == this) live.erase(live.begin() + static_cast<long>(i));
  }
  ++factory_->finished;
  if (status >= 200 && status <= 299) {
    listener_->OnComplete(this);
  } else {
    listener_->OnFailed(this);
  }
  delete this;
}
