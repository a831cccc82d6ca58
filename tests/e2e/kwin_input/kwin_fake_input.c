/* Keys and pointer motion on KWin for the end-to-end tests, through KWin's fake input (KWin
 * offers no virtual keyboard protocol, and its virtual outputs have no input devices). KWin
 * shows the global only to a program whose desktop entry lists it.
 *
 *   kwin_fake_input      then lines on standard input: "key CODE" (a Linux key code, pressed
 *                        and released), "motion DX DY"; "ok" is written when each is done.
 *
 * It stays until its input ends: while the device lives the seat has a keyboard. */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;
static uint32_t fake_version;

static void on_global(void *data, struct wl_registry *registry, uint32_t name,
                      const char *interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !fake) {
    fake_version = version < 4 ? version : 4;
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fake_version);
  }
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "kwin_fake_input: no compositor\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!fake || fake_version < 4) {
    fprintf(stderr, "kwin_fake_input: the compositor offers no fake input of version 4 to us\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake, "tessary tests", "keys for the saver under test");
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[128];
  while (fgets(line, sizeof line, stdin)) {
    unsigned code;
    double dx, dy;
    if (sscanf(line, "key %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(fake, code, WL_KEYBOARD_KEY_STATE_PRESSED);
      org_kde_kwin_fake_input_keyboard_key(fake, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (sscanf(line, "motion %lf %lf", &dx, &dy) == 2) {
      org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_double(dx),
                                             wl_fixed_from_double(dy));
    } else {
      fprintf(stderr, "kwin_fake_input: what is \"%s\"?\n", line);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ok\n");
    fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
