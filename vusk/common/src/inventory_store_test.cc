// Storing a server answer in the inventory file under failures: every file
// call of a store failing in turn, a full disk and a short write each leave
// the old list readable or the new one in place, never neither, and the
// answer says which.
#include <doctest/doctest.h>

#include "vusk/common/inc/inventoryproviders.h"
#include "vusk/common/src/inventory_test_support.h"
#include "wince_errors.h"

namespace {

typedef std::vector<std::string> Strings;

const char kFile[] = "inventory_en_US_de_DE.pb";
const std::vector<ItemSpec> kOld = {{"old1", "webapp", ""}, {"old2", "cab", ""}};
const std::vector<ItemSpec> kNew = {{"new1", "webapp", ""}, {"new2", "webapp", ""}, {"new3", "", ""}};

const char* const kFileCalls[] = {"CreateFileW", "WriteFile",      "SetFilePointer", "SetEndOfFile",
                                  "GetFileSize", "FlushFileBuffers", "MoveFileW",     "DeleteFileW",
                                  "_wfopen",     "GetFileAttributesW", "CloseHandle"};

bool StoreNew(InventoryFixture* f) {
  InventoryResponse answer;
  for (const ItemSpec& spec : kNew) AddItem(&answer, spec);
  return f->file.StoreResponse(G("en_US"), G("de_DE"), answer);
}

// The list another provider and manager of the device read from the file.
Strings Reopened(InventoryFixture* f) {
  FakeIconStore icons;
  FileInventoryProvider file(GString(), G("cached"), &f->files, &icons);
  DefaultInventoryProvider fallback;
  InventoryManager manager(G("cab"), &f->clock, &f->prefs);
  manager.AddProvider(&file);
  manager.AddProvider(&fallback);
  manager.Refresh(G("en_US"), G("de_DE"), false);
  GVector<GString> ids;
  manager.GetVisibleIds(&ids);
  Strings out;
  for (const GString& id : ids) out.push_back(Utf8(id));
  return out;
}

// The file holds the old list when the store failed and the new one when it
// succeeded, and a reader finds the same.
void CheckKeptOrReplaced(InventoryFixture* f, bool stored) {
  CHECK(f->ReadFile(kFile) == InventoryFileBytes(stored ? kNew : kOld));
  CHECK(Reopened(f) == (stored ? Strings{"new1", "new2", "new3"} : Strings{"old1", "old2"}));
}

}  // namespace

TEST_CASE("each file call of a store failing in turn keeps the old list or puts the new one in place") {
  int swept = 0;
  for (const char* call : kFileCalls) {
    int calls = 0;
    {
      InventoryFixture f;
      f.WriteFile(kFile, InventoryFileBytes(kOld));
      int before = WinceFaultCount(call);
      REQUIRE(StoreNew(&f));
      calls = WinceFaultCount(call) - before;
    }
    swept += calls;
    for (int nth = 1; nth <= calls; ++nth) {
      CAPTURE(call);
      CAPTURE(nth);
      InventoryFixture f;
      f.WriteFile(kFile, InventoryFileBytes(kOld));
      WinceFaultArm(call, nth, ERROR_WRITE_FAULT, false);
      bool stored = StoreNew(&f);
      WinceFaultClearAll();
      CheckKeptOrReplaced(&f, stored);
    }
  }
  // Opening, writing and moving at the least.
  CHECK(swept >= 5);
}

TEST_CASE("a store on a full disk fails and leaves the old list readable") {
  InventoryFixture f("disk.free_bytes = 0\n");
  f.WriteFile(kFile, InventoryFileBytes(kOld));
  CHECK_FALSE(StoreNew(&f));
  CheckKeptOrReplaced(&f, false);
  CHECK_FALSE(f.HasFile(std::string(kFile) + ".new"));
}

TEST_CASE("a short write fails the store and leaves the old list readable") {
  InventoryFixture f;
  f.WriteFile(kFile, InventoryFileBytes(kOld));
  WinceFaultArm("WriteFile.short", 1, 5, false);
  CHECK_FALSE(StoreNew(&f));
  CheckKeptOrReplaced(&f, false);
  CHECK_FALSE(f.HasFile(std::string(kFile) + ".new"));
  // The next store goes through.
  CHECK(StoreNew(&f));
  CheckKeptOrReplaced(&f, true);
}
