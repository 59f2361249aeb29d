// Saves the whole X screen of $DISPLAY as a PNG: a look at what the windows
// show when they run on a display nobody watches (Xvfb).
//   tavolyn_screenshot out.png
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "usage: tavolyn_screenshot out.png (with DISPLAY set)\n");
    return 2;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (shot == nullptr || !gdk_pixbuf_save(shot, argv[1], "png", nullptr, nullptr)) {
    std::fprintf(stderr, "could not save %s\n", argv[1]);
    return 1;
  }
  g_object_unref(shot);
  return 0;
}
