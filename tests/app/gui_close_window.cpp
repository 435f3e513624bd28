// Asks an X window to close, the way a window manager's close button does: sends it
// the WM_DELETE_WINDOW message. The display test uses it, as no window manager runs
// there and destroying the window outright is no close.
//
// Usage: gui_close_window <window id>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_close_window <window id>\n");
    return 2;
  }
  const Window Target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  Display* Connection = XOpenDisplay(nullptr);
  if (Connection == nullptr) {
    std::fprintf(stderr, "gui_close_window: cannot open the display\n");
    return 1;
  }
  XEvent Message{};
  Message.xclient.type = ClientMessage;
  Message.xclient.window = Target;
  Message.xclient.message_type = XInternAtom(Connection, "WM_PROTOCOLS", False);
  Message.xclient.format = 32;
  Message.xclient.data.l[0] = static_cast<long>(XInternAtom(Connection, "WM_DELETE_WINDOW", False));
  Message.xclient.data.l[1] = CurrentTime;
  const Status Sent = XSendEvent(Connection, Target, False, NoEventMask, &Message);
  XSync(Connection, False);
  XCloseDisplay(Connection);
  return Sent != 0 ? 0 : 1;
}
