#pragma once
// The operating system's services that the program uses, one interface per
// concern. Each backend (win32, linux, fake) fills one of these.
namespace platform {

class Desktop;
class Folders;
class Shell;

struct Platform {
  Folders& folders;
  Shell& shell;
  Desktop& desktop;
};

}  // namespace platform
