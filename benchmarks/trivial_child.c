/* The smallest child worth timing: one result line on stdout, nothing else. It
   measures what starting a child costs, not what the child does. */
#include <unistd.h>

int main(void) {
  static const char Line[] = "1.25x3000@450\r\n";
  return write(STDOUT_FILENO, Line, sizeof Line - 1) == (ssize_t)(sizeof Line - 1) ? 0 : 1;
}
