/*
 * Builds a temporary folder tree from short text entries and removes it again at the end. The
 * constructor hands each entry to add(), which reads its form and calls writeFile(), makeLink(),
 * makeFifo() or makeFolder(). Names travel as bytes through fullPath(), so those that are not
 * UTF-8 survive. The makers report trouble through failed(), which prints a warning and clears
 * `valid`, so a test can check once after building.
 */
#include "support/test_tree.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QByteArray &bytes)
{
    return fs::path(bytes.toStdString());
}

// Reads errno, so it must be asked before another call can overwrite it.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A short write is no error for write(2); a large file may need several.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since repeating a write that makes no progress might never
        // end.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

}

TestTree::TestTree(std::initializer_list<const char *> entries)
{
    // QTemporaryDir's own removal goes through names as text, which loses
    // the names that are not UTF-8; the destructor removes the tree by bytes.
    root.setAutoRemove(false);
    valid = root.isValid();
    if (!valid)
        qWarning("TestTree: could not make a temporary folder: %s", qUtf8Printable(root.errorString()));
    for (const char *entry : entries)
        add(entry);
}

TestTree::~TestTree()
{
    if (!root.isValid())
        return;
    // With an error code remove_all() reports trouble instead of throwing out of the destructor.
    // Links are removed themselves and not followed.
    std::error_code error;
    fs::remove_all(nativePath(QFile::encodeName(root.path())), error);
    if (error)
        qWarning("TestTree: could not remove %s: %s", qUtf8Printable(root.path()), error.message().c_str());
}

QString TestTree::path() const
{
    return root.path();
}

QString TestTree::filePath(const QString &relative) const
{
    return root.filePath(relative);
}

void TestTree::add(const QByteArray &entry)
{
    // The order of the tests matters: "a << b -> c" writes the file "a" with the content "b -> c",
    // because the content mark is looked for first. Otherwise "a -> b" is a link, "a |" a named
    // pipe, "a/" a folder and plain "a" an empty file.
    const qsizetype contentAt = entry.indexOf(" << ");
    const qsizetype linkAt = entry.indexOf(" -> ");
    if (contentAt >= 0)
        writeFile(entry.left(contentAt), entry.mid(contentAt + 4));
    else if (linkAt >= 0)
        makeLink(entry.left(linkAt), entry.mid(linkAt + 4));
    else if (entry.endsWith(" |"))
        makeFifo(entry.chopped(2));
    else if (entry.endsWith('/'))
        makeFolder(entry);
    else
        writeFile(entry, QByteArray());
}

bool TestTree::makeFolder(const TreePath &relative)
{
    std::error_code error;
    // A folder that already exists is no error, so entries may name it again.
    fs::create_directories(nativePath(fullPath(relative)), error);
    return !error || failed("make the folder", relative, QString::fromStdString(error.message()));
}

bool TestTree::writeFile(const TreePath &relative, const QByteArray &bytes)
{
    if (!makeParent(relative))
        return false;
    // A file that already exists is emptied and written anew.
    const int fd = ::open(fullPath(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed("open", relative, systemReason());
    const bool written = writeAll(fd, bytes);
    // Taken before close(), which may change errno.
    const QString reason = systemReason();
    ::close(fd);
    return written || failed("write", relative, reason);
}

bool TestTree::makeLink(const TreePath &relative, const TreePath &target)
{
    if (!makeParent(relative))
        return false;
    // The target is stored as given, so relative links stay relative.
    std::error_code error;
    // The target need not exist, so dangling links can be made.
    fs::create_symlink(nativePath(target.bytes), nativePath(fullPath(relative)), error);
    return !error || failed("make the link", relative, QString::fromStdString(error.message()));
}

bool TestTree::makeFifo(const TreePath &relative)
{
    if (!makeParent(relative))
        return false;
    return ::mkfifo(fullPath(relative).constData(), 0644) == 0
           || failed("make the named pipe", relative, systemReason());
}

QByteArray TestTree::fullPath(const TreePath &relative) const
{
    return QFile::encodeName(root.path()) + '/' + relative.bytes;
}

bool TestTree::makeParent(const TreePath &relative)
{
    std::error_code error;
    // Makes every missing folder on the way, so an entry "a/b/c" needs no entries for "a/" and
    // "a/b/" before it.
    fs::create_directories(nativePath(fullPath(relative)).parent_path(), error);
    return !error || failed("make the folder above", relative, QString::fromStdString(error.message()));
}

// Returns false in every case so that callers can end with `ok || failed(...)`. A later success
// does not set `valid` back.
bool TestTree::failed(const char *step, const TreePath &relative, const QString &reason)
{
    qWarning("TestTree: could not %s %s: %s", step, relative.bytes.constData(), qUtf8Printable(reason));
    valid = false;
    return false;
}
