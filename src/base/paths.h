// Paths of the data files, taken apart, and the sync that makes a new name in a folder durable.
#pragma once

#include <string>

namespace stockhand {

// The folder of `path`: "." for a bare name, "/" for a name directly under the root.
std::string DirectoryOf(const std::string& path);
// The name after the last "/" (the whole path when there is none), for messages.
std::string FileNameOf(const std::string& path);
// Syncs the folder that holds `path`, so that a file created, renamed or removed there stays so
// after a power cut. 0, or the errno of the open or the sync that failed.
int SyncDirectoryOf(const std::string& path);

}  // namespace stockhand
