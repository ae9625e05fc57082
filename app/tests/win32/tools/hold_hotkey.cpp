// Holds one global hot key for the tests, as another program would:
//   pelmoran_test_hotkey_holder <key> <ready event> <release event>
// registers Ctrl+Alt+<key>, sets the ready event, and lets the key go when the
// release event is set (or after a minute). Exit code 2: the key was taken.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[1]) != 1) return 1;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !release) return 1;
  if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, static_cast<UINT>(argv[1][0]))) return 2;
  SetEvent(ready);
  WaitForSingleObject(release, 60000);
  UnregisterHotKey(nullptr, 1);
  CloseHandle(ready);
  CloseHandle(release);
  return 0;
}
