#include "platform/durable_file.h"

#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace durable_file {

bool write(const QString &path, const QByteArray &data) {
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
    // Whatever lies under the temporary name (a stale file, or a link to somewhere else) is removed,
    // and the file is made new: never written through a link, never shared with another writer.
    if (::unlink(tmp.constData()) != 0 && errno != ENOENT) return false;
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    qsizetype done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    // The data must be on disk before the rename makes it the file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) ok = false;
    if (!ok) {
        // A half-written or unused temporary file only takes room; the old file is untouched.
        ::unlink(tmp.constData());
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#ifdef __EMSCRIPTEN__
    // The browser's file system lives in memory; the page's storage keeps it across a reload.
    web_page::persist();
#endif
    return true;
}

std::optional<QByteArray> read(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

} // namespace durable_file
