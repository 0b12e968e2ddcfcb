// tarrowin_slow_folder SOURCE MOUNTPOINT DELAY_MS [metadata] [writable] [uncached]
//
// A folder as a slow network mount shows it: SOURCE's files at MOUNTPOINT
// (FUSE, read only), each open and each read of a file answered DELAY_MS
// late, as over a slow or distant link. Listing and file status answer at
// once, unless "metadata" is given: then each status and each listing is
// as slow as a read, and none is kept by the kernel (as sshfs or NFS
// without their caches). "writable" lets files be created and written
// (as slowly) through the mount. A request the reader gives up (a signal,
// its process ending) is answered at once with EINTR, as a network file
// system does for a killed process. Runs until SIGTERM or SIGINT, then
// unmounts.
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
bool slowMetadata = false;
bool writable = false;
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
    if (slowMetadata && !slowly())
        return -EINTR;
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    if (slowMetadata && !slowly())
        return -EINTR;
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
    if (!writable && (info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    if (!slowly())
        return -EINTR;
    const int fd = ::open(real(path).c_str(), (info->flags & O_ACCMODE) | O_CLOEXEC);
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

int create(const char *path, mode_t mode, fuse_file_info *info)
{
    if (!slowly())
        return -EINTR;
    const int fd = ::open(real(path).c_str(), O_CREAT | O_EXCL | (info->flags & O_ACCMODE) | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    info->fh = uint64_t(fd);
    return 0;
}

int write(const char *, const char *buffer, size_t size, off_t offset, fuse_file_info *info)
{
    if (!slowly())
        return -EINTR;
    const ssize_t put = ::pwrite(int(info->fh), buffer, size, offset);
    return put < 0 ? -errno : int(put);
}

int truncate(const char *path, off_t size, fuse_file_info *info)
{
    if (!slowly())
        return -EINTR;
    const int done = info ? ::ftruncate(int(info->fh), size) : ::truncate(real(path).c_str(), size);
    return done == 0 ? 0 : -errno;
}

int utimens(const char *path, const timespec times[2], fuse_file_info *)
{
    if (!slowly())
        return -EINTR;
    return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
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
    if (slowMetadata) {
        // Every look-up and status a round trip, as without a cache.
        config->entry_timeout = 0;
        config->attr_timeout = 0;
        config->negative_timeout = 0;
    }
    config->direct_io = uncached ? 1 : 0;
    return nullptr;
}

void wakeUp(int) {}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_MS [metadata] [writable] [uncached]\n", argv[0]);
        return 2;
    }
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "metadata") {
            slowMetadata = true;
        } else if (option == "writable") {
            writable = true;
        } else if (option == "uncached") {
            uncached = true;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            return 2;
        }
    }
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
    if (writable) {
        operations.create = create;
        operations.write = write;
        operations.truncate = truncate;
        operations.utimens = utimens;
    }
    operations.init = init;
    // Without SA_RESTART: the signal ends the wait of the request's thread.
    struct sigaction wake {};
    wake.sa_handler = wakeUp;
    sigemptyset(&wake.sa_mask);
    ::sigaction(SIGUSR1, &wake, nullptr);
    // Foreground, many requests at once.
    char options[] = "-o";
    char readOnly[] = "ro,fsname=tarrowin-slow-folder,subtype=slow";
    char readWrite[] = "rw,fsname=tarrowin-slow-folder,subtype=slow";
    char *values = writable ? readWrite : readOnly;
    char foreground[] = "-f";
    char *arguments[] = {argv[0], foreground, options, values, argv[2], nullptr};
    return fuse_main(5, arguments, &operations, nullptr);
}
