// An output file made so that a failure never destroys what stood at its target and never
// leaves a half-written file under the target's name.
//
// Open picks where the bytes go:
// - a target that does not exist yet, or is a regular file: a new file beside it (same folder,
//   hidden name ".NAME.XXXXXX.part", created exclusively); Commit flushes it to the disk and
//   renames it over the target, so readers see either the old file or the whole new one, and a
//   reader that has the old file open goes on reading it. Without Commit the new file is removed
//   when the object goes (or on Abandon), and the target is left as it was; KeepPartial keeps a
//   file that is not whole without ever replacing one.
// - a target that exists and is not a regular file (a device such as /dev/null, a FIFO, a
//   terminal), and "-" (standard output): written directly, nothing is replaced or removed; or
//   refused, as the options say. Open never waits: a FIFO that nobody reads is refused.
// A symbolic link to a regular file is followed unless the options say otherwise: the file it
// names is replaced, the link kept.
//
// Use: Open(target), then write to Fd() (or with Write), then Commit(). Each failing call returns
// why ("No space left on device"). One thread uses an object; it is not copyable.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/Result.h"

namespace kestrune {

class AtomicOutputFile {
 public:
  struct Options {
    // The new file is readable and writable by its owner only, whatever stood at the target.
    // Otherwise it gets the mode of the regular file it replaces, or the mode any new file gets
    // (0666 less the umask).
    bool ownerOnly = false;
    // A target that is a device, a FIFO or a terminal is written directly; false: refused ("Not
    // a regular file").
    bool writeSpecialFiles = true;
    // A symbolic link at the target: false replaces the link itself, never what it names.
    bool followLinks = true;
  };

  AtomicOutputFile() = default;
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
  ~AtomicOutputFile() { Abandon(); }

  Result<> Open(const std::string& target) { return Open(target, Options{}); }
  Result<> Open(const std::string& target, const Options& options);

  // The descriptor to write to; -1 before Open and after Commit, KeepPartial or Abandon.
  int Fd() const { return fd_; }
  // The path being written: the new file, the target itself when written directly, or
  // "/dev/stdout" for "-".
  const std::string& Path() const { return path_; }
  // Whether the bytes go to a new file that Commit puts in place (false when written directly).
  bool Replaces() const { return !temporary_.empty(); }
  // A regular file stood at the target at Open: Commit replaces it, KeepPartial leaves it.
  bool TargetExisted() const { return existed_; }

  // Writes all of `data` to Fd(); the reason of a short or failed write.
  Result<> Write(const void* data, size_t size);

  // Puts the written file in place: flush, close, rename over the target. Fails (the new file
  // removed, the target untouched) when any step fails. Direct output is only closed.
  Result<> Commit();

  // Puts a file that is not whole (a save cut short) where it destroys nothing: under the
  // target's name when no file stood there at Open and none does now; otherwise beside it as
  // "STEM-partial.EXT" (then "STEM-partial-2.EXT" and so on, the first name that is free).
  // KeptPath() then names it. Fails (the new file removed) when it could not be renamed. Direct
  // output is only closed.
  Result<> KeepPartial();
  // Where Commit or KeepPartial put the file; empty before.
  const std::string& KeptPath() const { return kept_; }

  // Gives up: closes, and removes the new file if there is one. Safe to call more than once.
  void Abandon();

 private:
  Result<> OpenDirect(const std::string& target);
  // Closes the new file; the reason (the file removed) when the close fails.
  Result<> CloseNew();

  int fd_ = -1;
  bool ownsFd_ = false;  // false for standard output
  bool existed_ = false;
  std::string target_;     // where Commit renames to (a followed link's file)
  std::string temporary_;  // the new file; empty when written directly
  std::string path_;
  std::string kept_;
};

}  // namespace kestrune
