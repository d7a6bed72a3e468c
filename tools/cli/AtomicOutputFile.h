// The output file of a command that writes one, made so that a failure never leaves a partial
// file behind and never removes anything the command did not make.
//
// Open picks where the bytes go:
// - a target that does not exist yet, or is a regular file: a new file beside it (same folder,
//   hidden name ".NAME.XXXXXX.part", created exclusively, with the mode an existing target has);
//   Commit flushes it to the disk and renames it over the target, so readers see either the
//   old file or the whole new one. Without Commit the new file is removed when the object goes
//   (or on Abandon), and the target is left as it was.
// - a target that exists and is not a regular file (a device such as /dev/null, a FIFO, a
//   terminal), and "-" (standard output): written directly; nothing is replaced or removed.
// A symbolic link to a regular file is followed: the file it names is replaced, the link kept.
//
// Use: Open(target), then write to Fd() (or open Path() with a writer that takes a path), then
// Commit(). Each failing call returns false and ErrorString() says why ("No space left on
// device"). One thread uses an object; it is not copyable.
#pragma once

#include <cstddef>
#include <string>

class AtomicOutputFile {
 public:
  AtomicOutputFile() = default;
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
  ~AtomicOutputFile() { Abandon(); }

  [[nodiscard]] bool Open(const std::string& target);

  // The descriptor to write to; -1 before Open and after Commit or Abandon.
  int Fd() const { return fd_; }
  // The path being written: the new file, the target itself when written directly, or
  // "/dev/stdout" for "-".
  const std::string& Path() const { return path_; }
  // Whether the bytes go to a new file that Commit puts in place (false when written directly).
  bool Replaces() const { return !temporary_.empty(); }

  // Writes all of `data` to Fd(); false with the reason on a short or failed write.
  [[nodiscard]] bool Write(const void* data, size_t size);

  // Puts the written file in place: flush, close, rename over the target. False (the new file
  // removed, the target untouched) when any step fails. Direct output is only closed.
  [[nodiscard]] bool Commit();

  // Gives up: closes, and removes the new file if there is one. Safe to call more than once.
  void Abandon();

  const std::string& ErrorString() const { return error_; }

 private:
  bool Fail(const std::string& what);

  int fd_ = -1;
  bool ownsFd_ = false;     // false for standard output
  std::string target_;      // where Commit renames to (a followed link's file)
  std::string temporary_;   // the new file; empty when written directly
  std::string path_;
  std::string error_;
};
