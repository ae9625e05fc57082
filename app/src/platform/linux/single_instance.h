#pragma once
// One running instance per user and identifier. The first start holds a lock
// file for its whole life and listens on a Unix socket beside it; a later
// start finds the lock taken, sends one line to the socket and ends.
#include <filesystem>
#include <memory>
#include <string>

#include "host/result.h"
#include "platform/linux/fd.h"

namespace platform::linux_desktop {

class SingleInstance {
 public:
  // The folder for the lock and the socket: $XDG_RUNTIME_DIR, else a folder
  // of this user's own under the temporary folder.
  static host::Result<std::filesystem::path> runtime_dir(const std::string& identifier);

  // The claim of this process; null when another instance holds it (and has
  // been told of this start).
  static host::Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& dir,
                                                             const std::string& identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The listening socket: readable when a later start knocks.
  int listen_fd() const { return listen_.get(); }
  // Takes one waiting connection; true when it was a later start of the
  // same program.
  bool accept_knock();

 private:
  SingleInstance(std::string identifier, Fd lock, Fd listen, std::filesystem::path socket_path)
      : identifier_(std::move(identifier)),
        lock_(std::move(lock)),
        listen_(std::move(listen)),
        socket_path_(std::move(socket_path)) {}

  std::string identifier_;
  Fd lock_;  // held (flock) for the life of the claim
  Fd listen_;
  std::filesystem::path socket_path_;
};

}  // namespace platform::linux_desktop
