// Access to the folders a person registered: which folders are registered, where each is now and
// whether it can be read. Registered folders are kept across launches and follow a folder that
// was renamed or whose disk is mounted elsewhere, with the library's records of its images. Folder paths and
// URLs are absolute paths; registered folders are keyed by their canonical path (canonical_folder_path.h).
//
// Thread safety: every member may be called from any thread; implementations serialise them.
#pragma once

#include <string>
#include <vector>

#include "model/image_library_scan_summary.h"
#include "model/library_error.h"
#include "model/registered_folder.h"

namespace lorvex {

class FolderAccessManagerError : public LibraryError {
 public:
  enum class Code {
    reauthorizationPathMismatch,  // the folder chosen again is not the registered one
    folderPathNotStorable,        // a folder path that is not valid UTF-8 cannot be recorded
  };

  static FolderAccessManagerError reauthorizationPathMismatch(const std::string& expected,
                                                              const std::string& selected);
  static FolderAccessManagerError folderPathNotStorable();

  Code code() const { return code_; }
  // The two folders of a reauthorizationPathMismatch (canonical paths); empty otherwise.
  const std::string& expectedPath() const { return expectedPath_; }
  const std::string& selectedPath() const { return selectedPath_; }

 private:
  FolderAccessManagerError(Code code, std::string description, std::string expectedPath = {},
                           std::string selectedPath = {})
      : LibraryError(Kind::folderAccess, std::move(description)),
        code_(code),
        expectedPath_(std::move(expectedPath)),
        selectedPath_(std::move(selectedPath)) {}
  Code code_;
  std::string expectedPath_;
  std::string selectedPath_;
};

// The registered folders that are away now, in the order given: those in the state `missing` (the
// path gone, or the disk the folder was read on not mounted there). Their images stay in the
// library as they were, for when the folder comes back.
inline std::vector<std::string> awayFolderPaths(const std::vector<RegisteredFolderAccess>& accesses) {
  std::vector<std::string> paths;
  for (const RegisteredFolderAccess& access : accesses) {
    if (access.state == RegisteredFolderAccessState::missing) paths.push_back(access.path);
  }
  return paths;
}

class FolderAccessManaging {
 public:
  virtual ~FolderAccessManaging() = default;

  // The reads below only read: they look at every registered folder as it is now, but neither move
  // a record, nor write the folder list, nor tell the library a folder is away or back. A folder
  // found elsewhere that no follow has taken there yet is read as `missing` at its registered path:
  // the library's records of its images are still there, and no scan or monitor may start at the
  // new place before they have moved.
  //
  // The locations of the registered folders that are available now.
  virtual std::vector<std::string> restoreAccess() = 0;
  // One access per registered folder, in stored order.
  virtual std::vector<RegisteredFolderAccess> registeredFolderAccesses() = 0;
  // Evaluates every registered folder and follows those found elsewhere: the library's records of
  // their images move to the new places and the folder list names them there; tells the library
  // which folders are away and which are back. Returns the records that moved, in the order they
  // moved: what a view showing one of them follows. Run when a launch begins, when the mount table
  // changes and when the person syncs every folder.
  virtual std::vector<RecordRelocation> followFolders() = 0;
  // Records the folders (replacing earlier records of the same folder); a folder that is proven to
  // be a registered one found elsewhere takes its records along, which are returned as by
  // followFolders. Throws what making a bookmark throws, or FolderAccessManagerError
  // (folderPathNotStorable); nothing is saved then.
  virtual std::vector<RecordRelocation> registerFolders(const std::vector<std::string>& urls) = 0;
  // Forgets the folder. Never fails.
  virtual void unregisterFolder(const std::string& path) = 0;
  // Replaces the record of the registered folder `path` with one made from the folder the person
  // chose again. Throws FolderAccessManagerError (reauthorizationPathMismatch when the chosen
  // folder is another one) or what making a bookmark throws; nothing changes then.
  virtual void reauthorizeFolder(const std::string& selectedURL, const std::string& path) = 0;
};

}  // namespace lorvex
