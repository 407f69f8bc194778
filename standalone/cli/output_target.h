// Where one saved picture goes. The module writes into a private folder made
// beside the destination, so that a failed save leaves the user's file as it
// was and the name the module really wrote is known; the file then replaces
// the destination, or is copied into a stream (standard output as "-", or an
// existing device or pipe such as /dev/stdout).
#pragma once
#include <filesystem>
#include <string>

namespace zelcli {

class OutputTarget {
 public:
  OutputTarget() = default;
  ~OutputTarget();  // removes the private folder and whatever is left in it
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // formatExtension: ".png" when the format is chosen by that extension
  // rather than by the destination's name (a stream has none). False with *error naming the
  // cause when the destination cannot be written.
  bool Prepare(const std::string& output, const std::string& formatExtension, std::string* error);
  bool IsStream() const { return stream_; }

  // The name to hand the module while the private folder is the current
  // directory (between Enter and Leave): the destination's own file name,
  // never one the module would take for the clipboard.
  const std::string& ModuleName() const { return moduleName_; }
  bool Enter(std::string* error);
  void Leave();

  // The file the module wrote, in the private folder; empty when none.
  std::filesystem::path WrittenFile() const;
  // After the module reported success: moves the file into place (or copies
  // it into the stream). *note is a line for standard error when the name
  // written differs from the one asked, else empty.
  bool Commit(std::string* note, std::string* error);
  // After a failed save: a cause the host can establish, or empty.
  std::string FailureCause() const;

 private:
  std::filesystem::path folder_;   // the destination's folder
  std::filesystem::path staging_;  // the private folder inside it
  std::filesystem::path destination_;
  std::filesystem::path savedCwd_;
  std::string asked_, moduleName_;
  bool stream_ = false, toStdout_ = false, entered_ = false;
};

}  // namespace zelcli
