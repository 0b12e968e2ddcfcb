// The peer of the applications benchmark: GLib's own listing of installed
// applications, timed on its first call in a fresh process. Prints the
// microseconds it took and how many applications it found.
#include <gio/gio.h>

#include <cstdio>
#include <ctime>

int main()
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    GList *all = g_app_info_get_all();
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long micros = (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
    std::printf("%lld %u\n", micros, g_list_length(all));
    g_list_free_full(all, g_object_unref);
    return 0;
}
