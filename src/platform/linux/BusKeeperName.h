#pragma once

// Where the keeper of Tarrowin's own session bus listens: an abstract Unix
// socket (nothing on disk to leave behind) named after the user and the
// folder the bus serves (the runtime folder, else the home folder), so
// that every start of Tarrowin in that place finds the same bus. Shared by
// the application and `tarrowin-bus-keeper`; the C library only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace BusKeeper {

// The variable whose value, the bus's address, marks a program that
// Tarrowin started on its own bus (Tarrowin sets it in its own environment
// once it has the bus, so everything it starts inherits it). Only a marked
// process keeps the bus once Tarrowin has ended: what the bus started for
// itself (the services it activates, and what those start or leave running
// on their own) never carries it, since the bus is started without it.
inline constexpr const char *holderVariable = "TARROWIN_BUS_HOLDER";

// The keeper's exit status when another process holds its socket's name.
inline constexpr int nameTakenStatus = 3;

// The address's name without its leading zero byte, for the bus serving
// `folder`.
inline std::string socketNameFor(const char *folder)
{
    // FNV-1a: a long folder path still fits a socket address.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char *c = folder; *c != '\0'; ++c) {
        hash ^= std::uint8_t(*c);
        hash *= 1099511628211ull;
    }
    char text[96];
    std::snprintf(text, sizeof text, "com.personal.Tarrowin.bus-keeper.%u.%016llx", unsigned(::getuid()),
                  static_cast<unsigned long long>(hash));
    return text;
}

// The name for this process's place.
inline std::string socketName()
{
    const char *folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || *folder == '\0')
        folder = std::getenv("HOME");
    return socketNameFor(folder == nullptr ? "" : folder);
}

// The abstract socket address for `name`; `length` receives its size.
inline sockaddr_un socketAddress(const std::string &name, socklen_t &length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t size = name.size() < sizeof address.sun_path - 1 ? name.size() : sizeof address.sun_path - 1;
    std::memcpy(address.sun_path + 1, name.data(), size);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

// Whether the process at the other end of `socket` runs as this user.
inline bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

} // namespace BusKeeper
