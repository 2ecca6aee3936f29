// Stores that end on the next tick, so that callers meet the same order of
// events as with the icon manager.
#include "vusk/winm/common/placeholdericonstore.h"

#include "common/base/public/logging.h"
#include "windows.h"

namespace {

const int kSmallScreenLongestSide = 240;

class TickStore : public AsyncRequest, private AlarmCallback {
 public:
  explicit TickStore(AlarmList* alarms) : alarms_(alarms) {}

  // Sets the listener before scheduling with delay 0, so completion arrives from the alarm
  // callback and not from within this call.
  void Start(RequestListener* listener) override {
    listener_ = listener;
    alarm_ = alarms_->NewAlarm(0);
    alarm_->Schedule(this);
  }
  // Ends the request without telling the listener. The request deletes itself, here or after
  // OnComplete returns, so the caller must neither delete it nor use it afterwards.
  void Cancel() override {
    if (alarm_ != nullptr) alarm_->Cancel();
    delete this;
  }

 private:
  void OnAlarm(Alarm*) override {
    alarm_ = nullptr;
    listener_->OnComplete(this);
    delete this;
  }

  AlarmList* alarms_;
  Alarm* alarm_ = nullptr;
  RequestListener* listener_ = nullptr;
};

}  // namespace

AsyncRequest* PlaceholderIconStore::StoreIcon(const GString&, const GVector<uint8_t>&) {
  return new TickStore(alarms_);
}

void PlaceholderIconStore::FirstUnsupported() { KDASSERT(false, "not supported"); }

void PlaceholderIconStore::SecondUnsupported() { KDASSERT(false, "not supported"); }

void PlaceholderIconStore::ThirdUnsupported() { KDASSERT(false, "not supported"); }

// One long side is enough: 240 x 240 gives false, 240 x 320 gives true.
bool PlaceholderIconStore::IsLargeScreen() {
  return GetSystemMetrics(SM_CXSCREEN) > kSmallScreenLongestSide ||
         GetSystemMetrics(SM_CYSCREEN) > kSmallScreenLongestSide;
}
