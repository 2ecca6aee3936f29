// The registry hive in SQLite: keys and values as rows, names stored as
// written (UTF-16) beside their case-folded copy, every statement bound by
// parameters.
#include "wince/coredll/registry_hive.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// Long enough for any other process's single call to finish.
constexpr int kBusyTimeoutMs = 10000;

// A rollback journal rather than WAL: an idle connection then holds no lock
// and no shared memory, which keeps forked processes of the device safe.
// synchronous=FULL makes every call durable when it returns.
constexpr const char* kSchema =
    "PRAGMA synchronous=FULL;"
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, folded));";

// The process's single connection. db is null until the first transaction opens it and again after
// CloseRegistryHive; owner is the pid that opened it, which reveals a fork. A RegistryTransaction
// holds the mutex for its whole life, because one connection can carry only one transaction at a
// time.
struct Hive {
  std::mutex mutex;
  sqlite3* db = nullptr;
  pid_t owner = 0;
};
// Both live for the process: reset hooks and late calls may come at exit.
Hive* g_hive = new Hive();
// Connections a forked child inherited: never touched again, as SQLite
// requires, and kept reachable so that they are not reported as leaks.
std::vector<sqlite3*>* g_inherited = new std::vector<sqlite3*>();

LONG HiveError(int rc) {
  // Extended SQLite codes keep the primary code in their low byte: SQLITE_IOERR_READ is 266, and
  // 266 & 0xff is 10, SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ERROR_ACCESS_DENIED;
    case SQLITE_IOERR:
      return ERROR_CANTWRITE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Works on single UTF-16 units, so the length does not change. Lookups and the UNIQUE constraints
// use the folded copy, which makes "Software" and "SOFTWARE" one key. The result is stored in the
// database, so a different folding would no longer find names already written.
std::u16string Fold(const std::u16string& name) {
  std::u16string folded = name;
  for (char16_t& c : folded) c = WinceToLower(c);
  return folded;
}

// Carries the first error along: if preparing or binding fails, later binds do nothing and Step
// returns that error, so callers check only Step. The column readers may be used only after Step
// returned SQLITE_ROW. Bind indexes count from 1, columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void BindInt(int index, int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
  }
  // A zero-length blob, not NULL, when size is 0. The bytes are copied, so a
  // temporary may be bound.
  void BindBytes(int index, const void* data, size_t size) {
    if (rc_ != SQLITE_OK) return;
    rc_ = size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                    : sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
  }
  void BindName(int index, const std::u16string& name) {
    BindBytes(index, name.data(), name.size() * sizeof(char16_t));
  }
  // SQLITE_ROW, SQLITE_DONE or the error.
  int Step() { return rc_ == SQLITE_OK ? sqlite3_step(stmt_) : rc_; }

  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::vector<BYTE> Bytes(int column) {
    // The pointer belongs to SQLite and lasts only until the statement is stepped or finalized, so
    // the bytes are copied out. A zero-length blob comes back as null and becomes an empty vector.
    const BYTE* p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(p, p + n);
  }
  std::u16string Name(int column) {
    std::vector<BYTE> bytes = Bytes(column);
    std::u16string name(bytes.size() / sizeof(char16_t), u'\0');
    if (!name.empty()) std::memcpy(&name[0], bytes.data(), name.size() * sizeof(char16_t));
    return name;
  }

 private:
  // Has to be declared before rc_. Members are initialised in this order, and the initialiser of
  // rc_ calls prepare, which writes stmt_; the other way round, nullptr would overwrite the
  // prepared statement.
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// The result of a statement that returns no row, as a platform error.
LONG Run(Statement* statement) {
  int rc = statement->Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : HiveError(rc);
}

// Runs each time a connection is opened; IF NOT EXISTS and OR IGNORE leave an existing hive as it
// is. kSchema begins a transaction that it does not end, so tables and roots appear together at
// the COMMIT below.
LONG CreateSchema(sqlite3* db) {
  int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  static const struct {
    RegistryKeyId id;
    const char16_t* name;
  } kRoots[] = {{kClassesRootId, u"HKEY_CLASSES_ROOT"},
                {kCurrentUserId, u"HKEY_CURRENT_USER"},
                {kLocalMachineId, u"HKEY_LOCAL_MACHINE"}};
  for (const auto& root : kRoots) {
    if (rc != SQLITE_OK) break;
    Statement insert(db,
                     "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded) VALUES(?1, 0, ?2, ?3)");
    std::u16string name = root.name;
    // The roots have fixed ids, which ResolveHandle uses without a lookup, and parent 0, by which
    // RegDeleteKeyW recognises them.
    insert.BindInt(1, root.id);
    insert.BindName(2, name);
    insert.BindName(3, Fold(name));
    rc = insert.Step();
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Autocommit is off only while a transaction is open. If BEGIN itself failed, there is nothing
  // to roll back, and rc keeps the first error either way.
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return HiveError(rc);
}

// Called with the hive lock held.
LONG OpenHiveLocked(sqlite3** out) {
  // A different pid means this process was forked from the one that opened the connection. The
  // connection is set aside, not closed, and the child opens its own below.
  if (g_hive->db != nullptr && g_hive->owner != getpid()) {
    g_inherited->push_back(g_hive->db);
    g_hive->db = nullptr;
  }
  if (g_hive->db == nullptr) {
    std::string path = WinceStatePath("registry.sqlite3");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    LONG error = rc == SQLITE_OK ? CreateSchema(db) : HiveError(rc);
    if (error != ERROR_SUCCESS) {
      // sqlite3_open_v2 usually hands out a connection even when it fails, so it has to be closed
      // here too. g_hive is still unset at this point, so the next call tries again from the
      // start.
      sqlite3_close(db);
      return error;
    }
    g_hive->db = db;
    g_hive->owner = getpid();
  }
  *out = g_hive->db;
  return ERROR_SUCCESS;
}

void ResetHive() { CloseRegistryHive(); }

// After a reset the next transaction reopens the hive and asks WinceStatePath again, so it does
// not go on using the earlier connection.
struct RegisterReset {
  RegisterReset() { WinceAddResetHook(&ResetHive); }
} g_register_reset;

}  // namespace

// Waits for a running transaction, since that holds the same mutex. A thread must therefore not
// call this while it has a RegistryTransaction of its own.
void CloseRegistryHive() {
  std::lock_guard<std::mutex> lock(g_hive->mutex);
  if (g_hive->db == nullptr) return;
  if (g_hive->owner == getpid()) {
    sqlite3_close(g_hive->db);
  } else {
    g_inherited->push_back(g_hive->db);
  }
  g_hive->db = nullptr;
}

// lock_ takes the hive's mutex until destruction, so transactions of one process run one after
// another, and a thread must not begin a second one inside the first. A failure shows only in
// status(), which has to be checked before any other method is used.
RegistryTransaction::RegistryTransaction(Mode mode) : lock_(g_hive->mutex) {
  status_ = OpenHiveLocked(&db_);
  if (status_ != ERROR_SUCCESS) return;
  // A writer takes the write lock at once, so it waits its turn instead of
  // failing when another process wrote since it began.
  int rc = sqlite3_exec(db_, mode == Mode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
  status_ = HiveError(rc);
  open_ = status_ == ERROR_SUCCESS;
}

RegistryTransaction::~RegistryTransaction() {
  // Covers each path that did not commit. Members are destroyed after this body, so the mutex is
  // still held during the rollback.
  if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

LONG RegistryTransaction::Commit() {
  int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  // A COMMIT that fails as busy leaves the transaction open. open_ then stays true, and the
  // destructor rolls back.
  if (rc == SQLITE_OK) open_ = false;
  return HiveError(rc);
}

LONG RegistryTransaction::CheckKey(RegistryKeyId key) {
  RegistryKeyId parent = 0;
  LONG error = Parent(key, &parent);
  // A missing row means the handle has outlived its key, which must not look like a missing name.
  // AUTOINCREMENT does not reuse ids, so an old handle cannot come to mean a newer key.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : error;
}

LONG RegistryTransaction::Parent(RegistryKeyId key, RegistryKeyId* parent) {
  Statement select(db_, "SELECT parent FROM registry_keys WHERE id = ?1");
  select.BindInt(1, key);
  int rc = select.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return HiveError(rc);
  *parent = select.Int(0);
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::FindPath(RegistryKeyId key, const std::vector<std::u16string>& names,
                                   RegistryKeyId* found) {
  // Goes down one level per name: the id found for one name is the parent in the next lookup. An
  // empty list yields the starting key, and *found is written only on success.
  for (const std::u16string& name : names) {
    Statement select(db_, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
    select.BindInt(1, key);
    select.BindName(2, Fold(name));
    int rc = select.Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return HiveError(rc);
    key = select.Int(0);
  }
  *found = key;
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::CreatePath(RegistryKeyId key, const std::vector<std::u16string>& names,
                                     RegistryKeyId* found, bool* created) {
  *created = false;
  for (const std::u16string& name : names) {
    RegistryKeyId child = 0;
    // Looks up a single level, so that existing keys are walked through and only missing ones
    // inserted. An error further down leaves the levels already inserted in the transaction; the
    // caller must not commit then.
    LONG error = FindPath(key, {name}, &child);
    if (error == ERROR_FILE_NOT_FOUND) {
      Statement insert(db_, "INSERT INTO registry_keys(parent, name, folded) VALUES(?1, ?2, ?3)");
      insert.BindInt(1, key);
      insert.BindName(2, name);
      insert.BindName(3, Fold(name));
      error = Run(&insert);
      if (error != ERROR_SUCCESS) return error;
      // The id column is the rowid, so this is the new key's id. The hive's mutex keeps other
      // threads from inserting on this connection in between.
      child = sqlite3_last_insert_rowid(db_);
      *created = true;
    } else if (error != ERROR_SUCCESS) {
      return error;
    }
    key = child;
  }
  *found = key;
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::DeleteTree(RegistryKeyId key) {
  static const char* const kDeletes[] = {
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
      " SELECT registry_keys.id FROM registry_keys JOIN tree ON registry_keys.parent = tree.id)"
      " DELETE FROM registry_values WHERE key IN tree",
      "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
      " SELECT registry_keys.id FROM registry_keys JOIN tree ON registry_keys.parent = tree.id)"
      " DELETE FROM registry_keys WHERE id IN tree"};
  // Values go first: they are found by walking the key rows, which the second statement removes.
  // Both walks start with the key itself, and a root passed in would be deleted too, so the caller
  // has to rule that out.
  for (const char* sql : kDeletes) {
    Statement remove(db_, sql);
    remove.BindInt(1, key);
    LONG error = Run(&remove);
    if (error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::GetValue(RegistryKeyId key, const std::u16string& name, RegistryValue* value) {
  Statement select(db_, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
  select.BindInt(1, key);
  select.BindName(2, Fold(name));
  int rc = select.Step();
  // No row means the value does not exist, and *value stays untouched. A value with empty data
  // does have a row and succeeds.
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return HiveError(rc);
  value->type = static_cast<DWORD>(select.Int(0));
  value->data = select.Bytes(1);
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::SetValue(RegistryKeyId key, const std::u16string& name, DWORD type,
                                   const BYTE* data, DWORD size) {
  // A value keeps the spelling of its name from when it was first written.
  Statement upsert(db_,
                   "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                   " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.BindInt(1, key);
  upsert.BindName(2, name);
  upsert.BindName(3, Fold(name));
  upsert.BindInt(4, type);
  // With size 0 this binds an empty blob, which the NOT NULL column accepts; a null pointer bound
  // as a blob would be stored as NULL and rejected.
  upsert.BindBytes(5, data, size);
  return Run(&upsert);
}

LONG RegistryTransaction::DeleteValue(RegistryKeyId key, const std::u16string& name) {
  Statement remove(db_, "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2");
  remove.BindInt(1, key);
  remove.BindName(2, Fold(name));
  LONG error = Run(&remove);
  if (error != ERROR_SUCCESS) return error;
  // For SQLite a DELETE that matches nothing is a success, so only the count of changed rows shows
  // that the value was missing.
  return sqlite3_changes(db_) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

LONG RegistryTransaction::SubkeyName(RegistryKeyId key, DWORD index, std::u16string* name) {
  // Ids grow with each insert, so the order is that of creation, and index is an offset into it.
  // Deleting shifts the rest: with A, B and C, once A is gone, index 1 is C, and a loop counting
  // upwards skips B.
  Statement select(db_, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  select.BindInt(1, key);
  select.BindInt(2, index);
  int rc = select.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return HiveError(rc);
  *name = select.Name(0);
  return ERROR_SUCCESS;
}

LONG RegistryTransaction::Info(RegistryKeyId key, RegistryKeyInfo* info) {
  Statement keys(db_,
                 "SELECT count(*), coalesce(max(length(name)), 0) FROM registry_keys WHERE parent = ?1");
  keys.BindInt(1, key);
  int rc = keys.Step();
  // An aggregate without GROUP BY yields one row even for a key with no subkeys, so anything else
  // is an error. coalesce turns the NULL that max gives over no rows into 0.
  if (rc != SQLITE_ROW) return HiveError(rc);
  info->subkeys = static_cast<DWORD>(keys.Int(0));
  // length() of a blob counts bytes, and a UTF-16 unit has two: "Software" is stored in 16 bytes
  // and reported as 8.
  info->max_subkey_name = static_cast<DWORD>(keys.Int(1) / 2);

  Statement values(db_,
                   "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
                   " FROM registry_values WHERE key = ?1");
  values.BindInt(1, key);
  rc = values.Step();
  if (rc != SQLITE_ROW) return HiveError(rc);
  info->values = static_cast<DWORD>(values.Int(0));
  info->max_value_name = static_cast<DWORD>(values.Int(1) / 2);
  // Not halved: data lengths are reported in bytes, whatever the value's type.
  info->max_value_data = static_cast<DWORD>(values.Int(2));
  return ERROR_SUCCESS;
}
