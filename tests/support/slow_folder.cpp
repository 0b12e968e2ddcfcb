// tarrowin_slow_folder SOURCE MOUNTPOINT DELAY_MS [uncached]
//
// A folder as a slow network mount shows it: SOURCE's files at MOUNTPOINT
// (FUSE, read only), each open and each read of a file answered DELAY_MS
// late, as over a slow or distant link. Listing and file status answer at
// once. A request the reader gives up (a signal, its process ending) is
// answered at once with EINTR, as a network file system does for a killed
// process. Runs until SIGTERM or SIGINT, then unmounts.
//
// With "uncached" nothing read is kept in the page cache: every read call
// of a reader reaches the folder and waits its delay (a stdio reader's
// every buffer), as on a share whose client caches nothing.
#define FUSE_USE_VERSION 31

#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string source;
long delayMs = 0;
bool uncached = false;

std::string real(const char *path)
{
    return source + path;
}

// Waits the delay; false when the request was given up meanwhile.
bool slowly()
{
    timespec left{delayMs / 1000, (delayMs % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
        if (errno != EINTR || fuse_interrupted())
            return false;
    }
    return !fuse_interrupted();
}

int getattr(const char *path, struct stat *st, fuse_file_info *)
{
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    DIR *dir = ::opendir(real(path).c_str());
    if (!dir)
        return -errno;
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int open(const char *path, fuse_file_info *info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    if (!slowly())
        return -EINTR;
    const int fd = ::open(real(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    if (!slowly())
        return -EINTR;
    const ssize_t got = ::pread(int(info->fh), buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

int release(const char *, fuse_file_info *info)
{
    ::close(int(info->fh));
    return 0;
}

// An interrupted request is signalled to the thread that serves it, which
// then stops waiting.
void *init(fuse_conn_info *, fuse_config *config)
{
    config->intr = 1;
    config->intr_signal = SIGUSR1;
    config->direct_io = uncached ? 1 : 0;
    return nullptr;
}

void wakeUp(int) {}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "uncached") == 0)) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS [uncached]\n", argv[0]);
        return 2;
    }
    uncached = argc == 5;
    char *resolved = ::realpath(argv[1], nullptr);
    if (!resolved) {
        std::perror(argv[1]);
        return 2;
    }
    source = resolved;
    std::free(resolved);
    delayMs = std::strtol(argv[3], nullptr, 10);
    fuse_operations operations{};
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    operations.release = release;
    operations.init = init;
    // Without SA_RESTART: the signal ends the wait of the request's thread.
    struct sigaction wake {};
    wake.sa_handler = wakeUp;
    sigemptyset(&wake.sa_mask);
    ::sigaction(SIGUSR1, &wake, nullptr);
    // Foreground, many requests at once.
    char options[] = "-o";
    char values[] = "ro,fsname=tarrowin-slow-folder,subtype=slow";
    char foreground[] = "-f";
    char *arguments[] = {argv[0], foreground, options, values, argv[2], nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
