// Files of the device: WinmFile over a system file handle, WinmFileFactory
// over a folder below the application-data folder (on the storage card that
// holds the program, when it runs from one), and the directory helpers.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/persistence/public/file.h"
#include "windows.h"

class WinmFile : public File {
 public:
  // Takes ownership of an open handle.
  explicit WinmFile(HANDLE handle);
  ~WinmFile() override;
  WinmFile(const WinmFile&) = delete;
  WinmFile& operator=(const WinmFile&) = delete;

  bool Read(GVector<uint8_t>* bytes, int count, bool expect_short) override;
  bool Write(const GVector<uint8_t>& bytes) override;
  uint64_t GetLength() override;
  bool SetLength(uint64_t length) override;
  bool Seek(uint64_t position) override;
  bool Flush() override;
  int32_t GetLastError() override;

 private:
  // The current position, false when the system cannot tell it.
  bool Tell(uint64_t* position);

  HANDLE handle_;
  int32_t last_error_ = kFileErrorNone;
};

class WinmFileFactory : public FileFactory {
 public:
  // The folder folder_name of the data folder root, created with every
  // missing parent; a folder that cannot be created ends the process. owner
  // is the window handed to the special-folder lookup (the program has none).
  explicit WinmFileFactory(const GString& folder_name, HWND owner = nullptr);
  ~WinmFileFactory() override;

  File* Open(const GString& name, bool for_writing) override;
  bool Exists(const GString& name) override;
  bool Delete(const GString& name) override;
  // The base path, a backslash and name with '/' turned into '\'. A name that
  // is absolute or has a ".." component would reach outside the folder: it
  // gets the empty path, which every operation of the factory refuses.
  GString PathOf(const GString& name) override;
  bool GetFreeSpace(uint64_t* bytes) override;
  // An existing target is replaced only once the move succeeded: it is moved
  // aside first and put back when the move fails.
  bool Rename(const GString& from, const GString& to, bool overwrite) override;

  const GString& base_path() const { return base_path_; }

 private:
  HWND owner_;
  GString base_path_;
};

// The application-data folder, or the same path on the storage card whose
// folder holds the running program.
GString GetDataFolderRoot(HWND owner);
// The names of the storage-card folders, from the "note_prj" library when
// the device has it.
void EnumStorageCards(GVector<GString>* cards);

// A new WinmFile, or null (logged at INFO level). For writing, missing parent
// folders are created first and the file is opened or created empty.
File* OpenFile(const GString& path, bool for_writing);
// Creates every folder of path; existing ones count as created.
bool CreateDirectories(const GString& path);
// CreateDirectories of the part of path before its last '\'.
bool CreateParentDirectories(const GString& path);

// Lists the directory entries that match a wildcard pattern, one pending
// entry at a time.
class FileEnumerator {
 public:
  enum Kind { kFile = 0, kDirectory = 1, kNone = 2 };

  explicit FileEnumerator(const GString& pattern);
  virtual ~FileEnumerator();
  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;

  // Fetches the next entry unless one is pending; answers whether one is
  // pending now (false once the listing is finished).
  bool Next();
  Kind kind() const { return kind_; }
  const GString& name() const { return name_; }
  uint32_t size() const { return size_; }
  // Hands the pending entry over and clears it.
  void Take(Kind* kind, GString* name, uint32_t* size);

 private:
  void TakeFindData();

  GString pattern_;
  WIN32_FIND_DATAW find_data_;
  HANDLE find_handle_ = INVALID_HANDLE_VALUE;
  Kind kind_ = kNone;
  GString name_;
  uint32_t size_ = 0;
  bool started_ = false;
  bool finished_ = false;
};
