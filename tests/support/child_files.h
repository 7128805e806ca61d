// Servers that tests and benchmarks start may outlive them (a run killed by a time-out leaves its
// children behind): they must not keep open what the run inherited, such as the lock file a
// benchmark holds through flock, or nobody gets the lock again until they are stopped by hand.
#pragma once

#include <QProcess>
#include <fcntl.h>

namespace test_support {

// Every descriptor above standard error closes when p's program starts.
inline void no_inherited_files(QProcess &p) {
    p.setChildProcessModifier([] {
        for (int fd = 3; fd < 1024; ++fd) {
            const int flags = fcntl(fd, F_GETFD);
            if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    });
}

} // namespace test_support
