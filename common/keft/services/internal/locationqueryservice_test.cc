// The location query over the loopback server: the reply kept, the item
// positions merged field by field, failures, and a cancelled query.
#include "common/keft/services/public/locationqueryservice.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>

#include "common/keft/internal/loopback_mux_test_support.h"
#include "server/services/service_bytes.h"

using ombrix::server::LocationFix;
using ombrix::server::LocationRequestSeen;

namespace {

// How the query ended, and which one.
class QueryEndListener : public RequestListener {
 public:
  void OnComplete(AsyncRequest* request) override { Note("complete", request); }
  void OnFailed(AsyncRequest* request) override { Note("failed", request); }
  std::string ended;
  AsyncRequest* ended_request = nullptr;

 private:
  // Appends instead of assigning, so a query that ended twice would read "completecomplete" and
  // fail the comparison with a single word.
  void Note(const char* what, AsyncRequest* request) {
    ended += what;
    ended_request = request;
  }
};

// A radio request for the serving cell (area code, cell id).
struct CellQuery {
  CellQuery(int area_code, int cell_id) {
    LocCellTowerProto* tower = message.AddQuery()->cell_scan.Mutable()->serving_tower.Mutable();
    tower->location_area_code.Set(area_code);
    tower->cell_id.Set(cell_id);
    // The factory is a temporary and is gone after this line; the query does not need it. The
    // query does keep using message, so a CellQuery must stay where it was built.
    query.reset(LocationQueryFactory().CreateQuery(&message));
  }
  void Start() { query->Start(&listener); }

  // Declared before query so that it is destroyed after it, as the query needs its request message
  // for its whole life.
  LocRequestProto message;
  std::unique_ptr<LocationQueryService> query;
  QueryEndListener listener;
};

}  // namespace

TEST_CASE("location query a known cell's position comes back merged with the state text") {
  LoopbackMuxDevice d;
  // The fix is registered for the same area code and cell id that the query below sends. Degrees
  // come back multiplied by 10^7: 51.5 becomes 515000000 and -0.12 becomes -1200000.
  d.net.location.SetCellFix(310, 4711, LocationFix{51.5, -0.12});
  d.net.location.SetStateText("state-7");
  CellQuery q(310, 4711);
  CHECK(q.query->GetReply() == nullptr);
  q.Start();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(q.listener.ended == "complete");
  // The request reported must be the query itself, not the adapter that ran inside it.
  CHECK(q.listener.ended_request == q.query.get());
  REQUIRE(q.query->GetReply() != nullptr);
  CHECK(q.query->GetReply()->items.count() == 1);
  const LocLatLngProto& at = q.query->GetPosition().lat_lng.value();
  CHECK(q.query->GetPosition().lat_lng.has());
  CHECK(at.latitude_e7.value() == 515000000);
  CHECK(at.longitude_e7.value() == -1200000);
  CHECK(Utf8(q.query->reply_text()) == "state-7");

  // The server's view of the request shows that the area code and cell id arrived in their own
  // fields and were not swapped.
  std::vector<LocationRequestSeen> seen = d.net.location.Requests();
  REQUIRE(seen.size() == 1);
  CHECK(seen[0].parsed);
  CHECK(seen[0].area_code == 310);
  CHECK(seen[0].cell_id == 4711);
}

TEST_CASE("location query of two items only the second carries a position, which is the merged one") {
  LoopbackMuxDevice d;
  LocQueryReplyProto reply;
  // This item carries a field but no position, so TakeReply passes over it and the merged values
  // can come only from the second.
  reply.items.Add()->field1.Set(1);
  LocPositionProto* second = reply.items.Add()->position.Mutable();
  second->lat_lng.Mutable()->latitude_e7.Set(10);
  second->lat_lng.Mutable()->longitude_e7.Set(20);
  second->field3.Set(30);
  d.net.location.SetRawPayload(ombrix::server::Serialize(reply));
  CellQuery q(1, 2);
  q.Start();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(q.listener.ended == "complete");
  const LocPositionProto& merged = q.query->GetPosition();
  CHECK(merged.lat_lng.value().latitude_e7.value() == 10);
  CHECK(merged.lat_lng.value().longitude_e7.value() == 20);
  CHECK(merged.field3.value() == 30);
  // The reply was built without a state text, so the query's text stays empty although the reply
  // itself arrived.
  CHECK(q.query->reply_text().IsEmpty());
}

TEST_CASE("location query later items overwrite earlier ones field by field, field 13 included") {
  LoopbackMuxDevice d;
  LocQueryReplyProto reply;
  LocPositionProto* first = reply.items.Add()->position.Mutable();
  first->lat_lng.Mutable()->latitude_e7.Set(1);
  first->lat_lng.Mutable()->longitude_e7.Set(2);
  // Set only in the first item, like the coordinates, to show that a nested message missing from a
  // later item does not wipe the merged one.
  first->cell_id.Mutable()->cell_id.Set(99);
  first->field13.Set(5);
  // Features are left out of the merge; they remain readable in the reply from GetReply.
  first->features.Add()->name.Set(GString::FromUtf8("not merged"));
  LocPositionProto* second = reply.items.Add()->position.Mutable();
  second->field13.Set(6);
  second->field9.Set(GString::FromUtf8("nine"));
  d.net.location.SetRawPayload(ombrix::server::Serialize(reply));
  CellQuery q(1, 2);
  q.Start();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  REQUIRE(q.listener.ended == "complete");
  const LocPositionProto& merged = q.query->GetPosition();
  // The second item has no field 1 nor 14: the first's stay.
  CHECK(merged.lat_lng.value().latitude_e7.value() == 1);
  CHECK(merged.cell_id.has());
  CHECK(merged.cell_id.value().cell_id.value() == 99);
  // Both items set field 13, first to 5 and then to 6, so the later one must win.
  CHECK(merged.field13.value() == 6);
  CHECK(Utf8(merged.field9.value()) == "nine");
  CHECK(merged.features.count() == 0);
}

TEST_CASE("location query a failure status or an unreadable reply fails the query") {
  struct Case {
    const char* name;
    int status;
    std::string payload;
  };
  // Each case fails in its own way: the first by its status, the second by a payload that breaks
  // off inside an item.
  const Case cases[] = {
      {"status 503", 503, ""},
      {"cut inside an item", 0, std::string("\x12\x05\x12\x03\x0a", 5)},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    LoopbackMuxDevice d;
    d.net.location.SetFailureStatus(c.status);
    d.net.location.SetRawPayload(c.payload);
    CellQuery q(1, 2);
    q.Start();
    REQUIRE(d.PumpUntilAnsweredInHostTime());
    CHECK(q.listener.ended == "failed");
    CHECK(q.listener.ended_request == q.query.get());
    // Only a completed request reaches TakeReply, so a failure leaves the merged position as it
    // was constructed.
    CHECK_FALSE(q.query->GetPosition().lat_lng.has());
  }
}

TEST_CASE("location query a cancelled query tells no one") {
  LoopbackMuxDevice d;
  d.net.location.SetCellFix(1, 2, LocationFix{1.0, 2.0});
  CellQuery q(1, 2);
  q.Start();
  q.query->Cancel();
  // The loop is still pumped after the cancel, so that an end wrongly passed on would have the
  // chance to reach the listener before the checks.
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(q.listener.ended.empty());
  CHECK(q.query->GetReply() == nullptr);

  // Deleting a started query withdraws it too.
  CellQuery running(1, 2);
  running.Start();
  // Takes the destructor's path, which cancels the adapter still running. The listener outlives
  // the query here, so it can be checked afterwards.
  running.query.reset();
  REQUIRE(d.PumpUntilAnsweredInHostTime());
  CHECK(running.listener.ended.empty());
}

TEST_CASE("location query without a multiplexer fails at once") {
  LocRequestProto message;
  message.AddQuery();
  LocationQueryService query(&message);
  QueryEndListener listener;
  // No loop is pumped in this test: the failure has to reach the listener before Start returns,
  // which is why Start stores the listener before sending.
  query.Start(&listener);
  CHECK(listener.ended == "failed");
}
