#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform::linux_desktop {

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

host::Result<sockaddr_un> address_of(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& p = socket_path.native();
  if (p.size() >= sizeof address.sun_path) return host::fail("the socket path is too long: " + p);
  std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
  return address;
}

// Tells the running instance of this start; false when it does not answer.
bool knock(const sockaddr_un& address, const std::string& line) {
  Fd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return false;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  return ::send(s.get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

}  // namespace

host::Result<std::filesystem::path> SingleInstance::runtime_dir(const std::string& identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && std::filesystem::is_directory(xdg)) {
    return std::filesystem::path(xdg);
  }
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  const auto dir = base / (identifier + "-" + std::to_string(::getuid()));
  ::mkdir(dir.c_str(), 0700);
  // Shared with every user: it must be ours alone.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return host::fail(errno_text(dir.c_str()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return host::fail(dir.string() + " is not a private folder of this user");
  }
  return dir;
}

host::Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::filesystem::path& dir,
                                                                    const std::string& identifier) {
  const auto lock_path = dir / (identifier + ".lock");
  const auto socket_path = dir / (identifier + ".socket");
  auto address = address_of(socket_path);
  if (!address) return host::fail(address.error());

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return host::fail(errno_text(lock_path.c_str()));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return host::fail(errno_text("flock"));
    // Another instance runs. It listens right after taking the lock: give it
    // a moment when it is starting at the same time.
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (knock(*address, identifier + "\n")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::unique_ptr<SingleInstance>();
  }

  // A socket left by an instance that ended without cleaning up.
  ::unlink(socket_path.c_str());
  Fd listen(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listen) return host::fail(errno_text("socket"));
  if (::bind(listen.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return host::fail(errno_text(socket_path.c_str()));
  }
  if (::listen(listen.get(), 8) != 0) return host::fail(errno_text("listen"));
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(identifier, std::move(lock), std::move(listen), socket_path));
}

SingleInstance::~SingleInstance() {
  // Removed while the lock is still held, so a new owner's socket is safe.
  ::unlink(socket_path_.c_str());
  listen_.reset();
  lock_.reset();
}

bool SingleInstance::accept_knock() {
  Fd peer(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer) return false;
  // The later start writes its line at once and ends: wait for it briefly.
  std::string got;
  char buffer[256];
  while (got.size() < 1024 && got.find('\n') == std::string::npos) {
    pollfd p{peer.get(), POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) break;
    const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got == identifier_ + "\n";
}

}  // namespace platform::linux_desktop
