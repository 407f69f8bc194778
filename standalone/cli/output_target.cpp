/*
 * Carries one save from a destination name to a file in place. Prepare checks the destination,
 * decides between a file and a stream, picks the name the module is given and makes the private
 * folder. Enter and Leave switch the current directory into that folder and back around the
 * module's save; Commit then renames the module's file onto the destination or copies it into the
 * stream, and FailureCause looks for a cause the host can see when the save failed. The destructor
 * restores the directory and removes the private folder, so Prepare must succeed before Enter, and
 * Commit only makes sense after a save while the object lives.
 */
#include "cli/output_target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#define ZEL_GETPID _getpid
#else
#include <unistd.h>
#define ZEL_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace zelcli {

namespace {

// A longer final name is refused up front with its size in the message, instead of failing later
// inside the private folder.
constexpr std::size_t kMaxNameBytes = 255;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty folder stands for the current directory and is shown as ".".
std::string Shown(const fs::path& p) { return p.empty() ? std::string(".") : p.string(); }

// Why a folder could not be written into, from the system's error.
std::string FolderProblem(const fs::path& folder, const std::error_code& ec) {
  // Only a few common causes get their own wording; any other error falls back to the system's
  // message.
  switch (ec.value()) {
    case EACCES:
    case EPERM:
      return "folder " + Shown(folder) + " is not writable";
#ifdef EROFS
    case EROFS:
      return "folder " + Shown(folder) + " is on a read-only file system";
#endif
    case ENOSPC:
      return "no space left on device";
    case ENAMETOOLONG:
      return "name too long";
    default:
      return "cannot write in folder " + Shown(folder) + ": " + ec.message();
  }
}

// Copies a file into a stream; false with the system's reason.
bool CopyInto(const fs::path& from, std::FILE* to, std::string* why) {
  std::ifstream in(from, std::ios::binary);
  char buffer[1 << 16];
  // errno is cleared so that a failure with no system error is reported as "write error" rather
  // than with a stale reason.
  errno = 0;
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    // A short write ends the loop before end of input, which the check below turns into a failure.
    if (n > 0 && std::fwrite(buffer, 1, n, to) != n) break;
  }
  // Reaching end of input is the only successful exit; an input that cannot be opened never
  // reaches it, so that is reported too.
  if (!in.eof() || std::fflush(to) != 0 || std::ferror(to)) {
    *why = errno != 0 ? std::strerror(errno) : "write error";
    return false;
  }
  return true;
}

}  // namespace

OutputTarget::~OutputTarget() {
  // Leave comes first because the current directory may be inside the folder about to be removed.
  Leave();
  if (!staging_.empty()) {
    std::error_code ec;
    fs::remove_all(staging_, ec);
  }
}

bool OutputTarget::Prepare(const std::string& output, const std::string& formatExtension,
                           std::string* error) {
  std::error_code ec;
  asked_ = output;
  toStdout_ = output == "-";
  const fs::file_status st = toStdout_ ? fs::file_status() : fs::status(output, ec);
  // A destination that exists but is neither a file nor a folder, such as a device or pipe, is
  // written as a stream; a missing path is an ordinary file.
  stream_ = toStdout_ || (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st));
  if (!toStdout_ && fs::is_directory(st)) {
    *error = output + " is a folder (several inputs go into a folder with --out-dir)";
    return false;
  }
  if (stream_) {
    // A stream's file is made in the system's temporary folder.
    folder_ = fs::temp_directory_path(ec);
    // If the temporary folder cannot be found, the current directory is used instead.
    if (ec) folder_ = ".";
    moduleName_ = "stream" + formatExtension;
    destination_ = toStdout_ ? fs::path() : fs::path(output);
  } else {
    const fs::path path(output);
    const std::string base = path.filename().string();
    if (base.empty() || base == "." || base == "..") {
      *error = "cannot save " + output + ": not a file name";
      return false;
    }
    if (base.size() > kMaxNameBytes) {
      *error = "cannot save " + output + ": name too long (" + std::to_string(base.size()) +
               " bytes, at most " + std::to_string(kMaxNameBytes) + ")";
      return false;
    }
    folder_ = path.parent_path();
    const fs::path folder = folder_.empty() ? fs::path(".") : folder_;
    const fs::file_status fst = fs::status(folder, ec);
    if (!fs::exists(fst)) {
      *error = "cannot save " + output + ": folder " + Shown(folder_) + " does not exist";
      return false;
    }
    if (!fs::is_directory(fst)) {
      *error = "cannot save " + output + ": " + Shown(folder_) + " is not a folder";
      return false;
    }
    // Example: with no format extension a destination Clipboard.png is handed over as
    // ./Clipboard.png, which names the same file in the private folder but no longer starts with
    // CLIPBOARD.
    destination_ = path;
    // The module takes a name starting with CLIPBOARD for the clipboard; a
    // format given as an extension is chosen by the name the module sees.
    if (!formatExtension.empty())
      moduleName_ = "output" + formatExtension;
    else
      moduleName_ = Lower(base).rfind("clipboard", 0) == 0 ? "./" + base : base;
  }
  // The private folder sits in the destination's own folder (or the temporary folder for a
  // stream), so the final rename stays within one folder.
  const fs::path folder = folder_.empty() ? fs::path(".") : folder_;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id and a random number keep concurrent runs apart; a name already taken makes
    // create_directory return false with no error and leads to another attempt, while a real error
    // stops at once.
    const fs::path candidate = folder / (".zelexport-" + std::to_string(ZEL_GETPID()) + "-" +
                                         std::to_string(random() % 1000000));
    if (fs::create_directory(candidate, ec)) {
      staging_ = candidate;
      return true;
    }
    if (ec) {
      *error = "cannot save " + output + ": " + FolderProblem(folder_, ec);
      return false;
    }
  }
  *error = "cannot save " + output + ": no private folder could be made in " + Shown(folder_);
  return false;
}

bool OutputTarget::Enter(std::string* error) {
  std::error_code ec;
  savedCwd_ = fs::current_path(ec);
  // The saved directory is what Leave returns to; if it cannot be read, the switch is not
  // attempted.
  if (!ec) fs::current_path(staging_, ec);
  if (ec) {
    *error = "cannot save " + asked_ + ": " + ec.message();
    return false;
  }
  entered_ = true;
  return true;
}

void OutputTarget::Leave() {
  if (!entered_) return;
  std::error_code ec;
  // A failure to return is ignored; entered_ is cleared either way, so Leave restores at most once
  // per Enter.
  fs::current_path(savedCwd_, ec);
  entered_ = false;
}

fs::path OutputTarget::WrittenFile() const {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(staging_, ec))
    if (e.is_regular_file(ec)) return e.path();
  return fs::path();
}

bool OutputTarget::Commit(std::string* note, std::string* error) {
  note->clear();
  const fs::path written = WrittenFile();
  if (written.empty()) {
    *error = "cannot save " + asked_ + ": the module reported success but wrote no file";
    return false;
  }
  if (stream_) {
    std::string why;
    bool ok;
    if (toStdout_) {
#ifdef _WIN32
      // Binary mode keeps Windows from translating line-end bytes in the picture data.
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      // Flushing cout first keeps any text already buffered there ahead of the picture bytes.
      std::cout.flush();
      ok = CopyInto(written, stdout, &why);
    } else {
      std::FILE* out = std::fopen(destination_.string().c_str(), "wb");
      ok = out && CopyInto(written, out, &why);
      if (!out) why = std::strerror(errno);
      // A close failure is reported only when the copy itself succeeded, so the first reason found
      // is kept.
      if (out && std::fclose(out) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
      }
    }
    if (!ok)
      *error = "cannot write " + (toStdout_ ? std::string("standard output") : asked_) + ": " + why;
    return ok;
  }
  // The module may have changed the extension (PNM): the rest of the name
  // stays the one asked.
  const std::string name = written.filename().string();
  fs::path target = destination_;
  // Example: if the module, given photo.pnm, writes photo.ppm, the names differ, so the
  // destination keeps its own stem and takes the .ppm extension.
  if (fs::path(moduleName_).filename().string() != name)
    target.replace_extension(written.extension());
  std::error_code ec;
  // std::filesystem::rename replaces an existing destination file, so the user's file changes only
  // here, after a successful save.
  fs::rename(written, target, ec);
  if (ec) {
    *error = "cannot save " + target.string() + ": " + ec.message();
    return false;
  }
  if (target != destination_) {
    *note = "zelexport: wrote " + target.string() + ", not " + asked_;
    const std::string ext = Lower(target.extension().string());
    if (ext == ".pbm" || ext == ".pgm" || ext == ".ppm")
      *note += " (a PNM file is named after its kind: .pbm 1 bit, .pgm grey, .ppm colour)";
  }
  return true;
}

std::string OutputTarget::FailureCause() const {
  std::error_code ec;
  const fs::space_info space = fs::space(folder_.empty() ? fs::path(".") : folder_, ec);
  // Fewer than 64 KiB (65,536 bytes) free in the destination's folder is taken as the cause;
  // otherwise no cause is claimed.
  if (!ec && space.available < 64 * 1024) return "no space left on device";
  return std::string();
}

}  // namespace zelcli
