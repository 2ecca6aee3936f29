// The bodies that the file interfaces give their implementations.
#include "common/persistence/public/file.h"

File::~File() = default;
FileFactory::~FileFactory() = default;
bool FileFactory::GetFreeSpace(uint64_t*) { return false; }
bool FileFactory::Rename(const GString&, const GString&, bool) { return false; }
