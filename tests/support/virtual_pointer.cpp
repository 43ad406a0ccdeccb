// virtual_pointer.cpp - a pointer for tests on a wlroots compositor (sway),
// whose headless seat has no pointer device: a virtual pointer of the
// wlroots protocol (zwlr_virtual_pointer_manager_v1) that moves, presses and
// releases as the command line says, with a frame after every event, as a
// mouse would.
//
//   virtual_pointer WIDTH HEIGHT COMMAND...
//     to X Y        moves to the layout point (X, Y) of a WIDTH x HEIGHT output
//     by DX DY      moves by (DX, DY)
//     down | up     presses or releases the left button
//     wait MS       sleeps MS milliseconds
//
// The protocol's two interfaces are written out here (no generated code):
// their requests in the protocol's order.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

extern const wl_interface VirtualPointerInterface;

const wl_interface* CreateTypes[] = {&wl_seat_interface, &VirtualPointerInterface};
const wl_interface* NoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message ManagerRequests[] = {
    {"create_virtual_pointer", "?on", CreateTypes},
    {"destroy", "", NoTypes},
};
const wl_interface ManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, ManagerRequests, 0, nullptr};

const wl_message PointerRequests[] = {
    {"motion", "uff", NoTypes},   {"motion_absolute", "uuuuu", NoTypes},
    {"button", "uuu", NoTypes},   {"axis", "uuf", NoTypes},
    {"frame", "", NoTypes},       {"axis_source", "u", NoTypes},
    {"axis_stop", "uu", NoTypes}, {"axis_discrete", "uufi", NoTypes},
    {"destroy", "", NoTypes},
};
const wl_interface VirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              PointerRequests,           0, nullptr};

enum : uint32_t { MOTION = 0, MOTION_ABSOLUTE = 1, BUTTON = 2, FRAME = 4, DESTROY = 8 };
constexpr uint32_t BUTTON_LEFT = 0x110; // BTN_LEFT of linux/input-event-codes.h

// What the registry offered.
struct Globals {
    wl_seat* seat;     // the first seat
    wl_proxy* manager; // the virtual pointer manager, or null
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    Globals* globals = (Globals*)data;
    if (strcmp(interface, "wl_seat") == 0 && !globals->seat)
        globals->seat = (wl_seat*)wl_registry_bind(registry, name, &wl_seat_interface, 1);
    if (strcmp(interface, ManagerInterface.name) == 0)
        globals->manager = (wl_proxy*)wl_registry_bind(registry, name, &ManagerInterface, 1);
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// Milliseconds of a monotonic clock, as event times are.
uint32_t Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: virtual_pointer WIDTH HEIGHT [to X Y|by DX DY|down|up|wait MS]...\n");
        return 2;
    }
    uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "virtual_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals = {nullptr, nullptr};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        fprintf(stderr, "virtual_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &VirtualPointerInterface,
                                                     globals.seat, nullptr);
    for (int i = 3; i < argc; i++) {
        const char* word = argv[i];
        if (strcmp(word, "to") == 0 && i + 2 < argc) {
            uint32_t x = (uint32_t)atoi(argv[i + 1]), y = (uint32_t)atoi(argv[i + 2]);
            wl_proxy_marshal(pointer, MOTION_ABSOLUTE, Now(), x, y, width, height);
            i += 2;
        } else if (strcmp(word, "by") == 0 && i + 2 < argc) {
            wl_proxy_marshal(pointer, MOTION, Now(), wl_fixed_from_int(atoi(argv[i + 1])),
                             wl_fixed_from_int(atoi(argv[i + 2])));
            i += 2;
        } else if (strcmp(word, "down") == 0 || strcmp(word, "up") == 0) {
            wl_proxy_marshal(pointer, BUTTON, Now(), BUTTON_LEFT, word[0] == 'd' ? 1u : 0u);
        } else if (strcmp(word, "wait") == 0 && i + 1 < argc) {
            wl_display_roundtrip(display);
            usleep((useconds_t)atoi(argv[++i]) * 1000);
            continue;
        } else {
            fprintf(stderr, "virtual_pointer: unknown command '%s'\n", word);
            return 2;
        }
        wl_proxy_marshal(pointer, FRAME);
        wl_display_roundtrip(display);
    }
    wl_proxy_marshal(pointer, DESTROY);
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
