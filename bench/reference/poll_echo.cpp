// The least a program that waits on more than one thing can do per key: sleep in poll()
// on the terminal and a signal pipe, as the door does, read the key, write it back. The
// bench times it beside the door and cat, to show what the wait alone costs over cat's
// blocking read.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int main() {
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  int wake[2];
  if (pipe(wake) != 0) return 1;
  if (write(STDOUT_FILENO, "READY\r\n", 7) != 7) return 1;
  char bytes[256];
  for (;;) {
    pollfd waits[2] = {{wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    poll(waits, 2, 60000);
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) return 0;
    if (write(STDOUT_FILENO, bytes, static_cast<size_t>(got)) != got) return 0;
  }
}
